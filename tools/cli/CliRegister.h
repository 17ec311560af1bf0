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
// the file and the reason when it cannot be used.
std::unique_ptr<Register> OpenCliRegister(const QCommandLineParser& parser);

// Stores a finished test, under the subject of that name (made when new) if one is given;
// returns the test's id. Throws CliFailure (2) when the register cannot take it.
QString StoreTest(Register& reg, StoredTest test, const QString& subjectName);

// `register SUBCOMMAND [ID]`: positional[0] is "register".
CliResult RunRegisterCommand(const QCommandLineParser& parser, const QStringList& positional);
