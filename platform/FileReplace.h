// Putting a finished file in place under its name, where the systems differ: a rename over an
// existing file, a second name for a file that must not exist yet, and the bytes on the disk.
#pragma once

#include <QString>

namespace platform {

// `from` takes the name `to`, replacing a file of that name whole. On failure *reason says why
// in the system's words.
bool MoveOver(const QString& from, const QString& to, QString* reason);

enum class LinkResult { Linked, Exists, Failed };

// `to` becomes a second name of the finished file `from`, only if nothing has that name yet:
// two programs doing it at once both end with the same file. *reason on Failed.
LinkResult LinkNew(const QString& from, const QString& to, QString* reason);

// Whether this process may make files in the folder (the name in any characters).
bool MayWriteIn(const QString& folder);

// The file's bytes on the disk, not only in the system's cache.
bool SyncFile(const QString& path, QString* reason);

} // namespace platform
