// tintoral-cli's link commands: `link create|list|revoke` for tests by link.
#pragma once

#include "tools/cli/CliResult.h"

#include <QCommandLineParser>

// `link SUBCOMMAND [ID]`: positional[0] is "link".
CliResult RunLinkCommand(const QCommandLineParser& parser, const QStringList& positional);
