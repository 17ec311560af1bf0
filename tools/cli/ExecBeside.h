// Handing a command on to another program beside this one (POSIX): the quick tool to the whole
// tool, the whole tool to the documents' helper. No Qt: the quick tool links only SQLite.
#pragma once

#include <initializer_list>
#include <string>

// The process becomes the first of `names` (paths relative to the folder of this program's
// own file, or of argv[0] when the system does not say) that can be started, with `argv`;
// argv[0] becomes the started program's path when `nameIt`, else stays as it was typed.
// Returns only when none could be started: why, as errno (ENOENT when none is there).
int ExecBeside(std::initializer_list<std::string> names, char** argv, bool nameIt);
