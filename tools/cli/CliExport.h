// tintoral-cli's `register export`: the register's tests as CSV or JSON Lines.
#pragma once

#include "tools/cli/CliResult.h"

#include <QCommandLineParser>

// `register export [--format csv|jsonl] [--subject NAME] [--from DATE] [--to DATE]
// [--output FILE] [--register PATH]`; positional[0..1] are "register", "export". With
// --output the file is replaced only once the whole export is written; without, the
// export streams to standard output (CliResult::stream). Throws CliFailure on bad input.
CliResult RunRegisterExport(const QCommandLineParser& parser, const QStringList& positional);

// Lets `register export --format xlsx` write a workbook (CliWorkbook.h): only the program that
// draws documents links the workbook library, so that no other command loads it.
class Register;
struct TestSelection;
using WorkbookCommand = QString (*)(Register& reg, const TestSelection& which, const QString& path);
void SetWorkbookCommand(WorkbookCommand command);
