#include "tools/cli/CliRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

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
    QStringList args;
    for (int k = 0; k < argc; ++k)
        args.append(QString::fromLocal8Bit(argv[k]));
    // A protocol is laid out with fonts, which need a QGuiApplication; it draws nothing on
    // a screen, so the offscreen platform serves where no other is asked for. Every other
    // command starts without Qt Gui.
    std::unique_ptr<QCoreApplication> app;
    if (CliDrawsDocuments(args)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qtHandler = qInstallMessageHandler(QuietAboutRuntimeFolder);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    CliResult result = RunCli(app->arguments());
    std::fwrite(result.out.constData(), 1, size_t(result.out.size()), stdout);
    if (result.stream) {
        std::fflush(stdout);
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        result.exitCode = result.stream(out, result.err);
    }
    std::fwrite(result.err.constData(), 1, size_t(result.err.size()), stderr);
    return result.exitCode;
}
