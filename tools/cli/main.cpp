/*
 * Runs a command and prints its result, but first hands commands that draw documents to another
 * program with argv as received.
 */
#include "tools/cli/CliRun.h"
#include "tools/cli/HandOver.h"

#include "platform/Console.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    platform::BinaryStandardStreams();
    QStringList args;
    for (int k = 0; k < argc; ++k)
        args.append(QString::fromLocal8Bit(argv[k]));
    if (CliDrawsDocuments(args))
        return HandToDocuments(argv);
    QCoreApplication app(argc, argv);
    CliResult result = RunCli(app.arguments());
    std::fwrite(result.out.constData(), 1, size_t(result.out.size()), stdout);
    if (result.stream) {
        std::fflush(stdout);
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        // The stream decides the final exit code and is given result.err, so standard error is
        // written only afterwards.
        result.exitCode = result.stream(out, result.err);
    }
    std::fwrite(result.err.constData(), 1, size_t(result.err.size()), stderr);
    return result.exitCode;
}
