// A file of personal data readable by its owner only. On Linux its mode (0600) does it, set
// when the file is made; on Windows the mode is only the read-only flag, so the finished file
// gets an access list of the owner alone, not inherited from its folder.
#pragma once

#include <QString>

namespace platform {

// Makes the existing file at `path` its owner's alone where the mode cannot (Windows); true
// on Linux, where the program sets the mode itself. *reason says why it failed.
bool RestrictToOwner(const QString& path, QString* reason);

// Whether only the file's owner may open it (the access list read back, or the mode).
bool OnlyOwnerMayOpen(const QString& path);

} // namespace platform
