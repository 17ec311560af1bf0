// tintoral-cli-documents: tintoral-cli with the protocols, which need Qt Gui for their fonts,
// and the workbooks, which need libxlsxwriter.
// tintoral-cli hands it the commands that draw a document, with the same arguments.
#include "tools/cli/CliProtocol.h"
#include "tools/cli/CliRun.h"
#include "tools/cli/CliWorkbook.h"

#include "platform/Console.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

QtMessageHandler qtHandler = nullptr;

// A session without a runtime folder (a cron job, a remote shell) makes Qt Gui say so when it
// starts; it matters to no document, and the tool's standard error holds its own one line.
void QuietAboutRuntimeFolder(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    qtHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    platform::BinaryStandardStreams();
    // Nothing is shown: the offscreen platform serves where no other is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(QuietAboutRuntimeFolder);
    QGuiApplication app(argc, argv);
    EnableCliProtocols();
    EnableCliWorkbooks();
    const CliResult result = RunCli(app.arguments());
    std::fwrite(result.out.constData(), 1, size_t(result.out.size()), stdout);
    std::fwrite(result.err.constData(), 1, size_t(result.err.size()), stderr);
    return result.exitCode;
}
