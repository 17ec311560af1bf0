// tintoral-cli: the test and the catalogue from the command line, over the same core as
// the application. RunCli is the whole tool minus the process: arguments in, bytes out.
#pragma once

#include "tools/cli/CliResult.h"

#include <QStringList>

// args[0] is the program name, as in main's argv.
CliResult RunCli(const QStringList& args);
