// tintoral-cli's register commands: `register list|show|delete|subjects` and storing a run.
#pragma once

#include "register/Register.h"
#include "tools/cli/CliRun.h"

#include <QCommandLineParser>

#include <memory>

// A command that cannot go on: the exit code and one line for standard error.
struct CliFailure {
    int exitCode;
    QString message;
};

// The register named by --register, or the application's own; throws CliFailure (2) with
// the file and the reason when it cannot be used. Only storing (`create`) makes a register
// file that is not there; every other command refuses it ("no such register: PATH"), so that
// a mistyped path neither creates a file nor reads as an empty register.
std::unique_ptr<Register> OpenCliRegister(const QCommandLineParser& parser, bool create = false);

// Stores a finished test, under the subject of that name (made when new) if one is given;
// returns the test's id. Throws CliFailure (2) when the register cannot take it.
QString StoreTest(Register& reg, StoredTest test, const QString& subjectName);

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
