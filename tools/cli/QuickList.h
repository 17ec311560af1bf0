#pragma once

#include <string>

// The schema version of the registers QuickList reads; a register of any other version is
// listed by the whole tool. Kept equal to the register's latest (cli_quick_list_test).
inline constexpr int QuickListSchemaVersion = 8;

// `register list` of a register file straight through SQLite, without Qt: the same bytes on
// standard output as the whole tool prints. True with the output in `out` when it could;
// false for anything it does not take on (another command or option, a server, a file the
// whole tool would refuse or check further, a row it would have to read otherwise): the
// whole tool then runs the command and says what it says.
bool QuickList(int argc, char** argv, std::string* out);
