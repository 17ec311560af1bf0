// Shared by the tests that drive the command-line tool in process.
#pragma once

#include "tools/cli/CliRun.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The tool run with these arguments, as if from a shell.
CliResult Cli(QStringList args);

// The clicks of a whole test without repeats for the shuffle of `seconds`, as `run --clicks` takes them.
QString FullTestClicks(std::uint32_t seconds);
