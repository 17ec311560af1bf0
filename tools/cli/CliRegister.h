// tintoral-cli's register commands: `register list|show|delete|subjects`, and the register
// the tool works on.
#pragma once

#include "register/Register.h"
#include "tools/cli/CliResult.h"

#include <QCommandLineParser>

#include <memory>

// Where --register points, or the application's own register; throws CliFailure (2) when
// it names nothing.
QString CliRegisterLocation(const QCommandLineParser& parser);

// The register named by --register, or the application's own; throws CliFailure (2) with
// the file and the reason when it cannot be used.
std::unique_ptr<Register> OpenCliRegister(const QCommandLineParser& parser);

// `register SUBCOMMAND [ID]`: positional[0] is "register".
CliResult RunRegisterCommand(const QCommandLineParser& parser, const QStringList& positional);
