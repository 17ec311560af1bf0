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

// The register named by --register, or the application's own, for every command but
// storing (which goes through SharedRegister and makes a register file that is not there);
// throws CliFailure (2) with the file and the reason when it cannot be used, and refuses a
// file that does not exist ("no such register: PATH"), so that a mistyped path neither
// creates a file nor reads as an empty register.
std::unique_ptr<Register> OpenCliRegister(const QCommandLineParser& parser);

// `register SUBCOMMAND [ID]`: positional[0] is "register".
CliResult RunRegisterCommand(const QCommandLineParser& parser, const QStringList& positional);

// A test id given on the command line; throws CliFailure (2) when it is not a UUID.
QUuid CliTestId(const QString& text);

// `register show ID --format pdf|odt`, which draws with Qt Gui: a program that links the
// protocol sets it (tintoral-cli-documents, the tests); tintoral-cli itself hands such a
// command to that program, so that its other commands start without Qt Gui.
using ProtocolCommand = CliResult (*)(Register& reg, const QCommandLineParser& parser, const QString& id,
                                      const QString& format);
void SetProtocolCommand(ProtocolCommand command);
