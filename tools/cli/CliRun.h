// tintoral-cli: the test and the catalogue from the command line, over the same core as
// the application. RunCli is the whole tool minus the process: arguments in, bytes out.
#pragma once

#include "tools/cli/CliResult.h"

#include <QStringList>

// args[0] is the program name, as in main's argv. A protocol (`--format pdf|odt`) is drawn
// only where the protocol is linked and enabled (tools/cli/CliProtocol.h), in a process with
// a QGuiApplication.
CliResult RunCli(const QStringList& args);

// The arguments ask for a document that is drawn (a PDF or ODT protocol) or a workbook (XLSX):
// tintoral-cli hands such a command to tintoral-cli-documents.
bool CliDrawsDocuments(const QStringList& args);
