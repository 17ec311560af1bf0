// Figures for the export, each printed beside its target; asserts nothing.
//   export_bench [--small SMALL.sqlite] [--big BIG.sqlite] [--cli PATH/tintoral-cli]
// SMALL and BIG are filled with 10,000 and 100,000 realistic tests on first use and reused
// afterwards (default: files in the temporary folder, removed at the end). Each export runs
// `tintoral-cli register export` as its own process, so that its peak memory (maxrss of
// that process alone, from wait4) is the export's: the same peak at 10,000 and at 100,000
// tests is constant memory.
#include "bench/ChildProcess.h"
#include "tools/fill/Generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Figures {
    double seconds = 0;
    long maxrssKb = 0;
    qint64 bytes = 0;
    bool ok = false;
};

// One export in a process of its own, its output into `output`.
Figures RunExport(const QString& cli, const QString& registerPath, const QString& format, const QString& output)
{
    const ChildFigures run = RunChildProcess({cli, QStringLiteral("register"), QStringLiteral("export"), QStringLiteral("--format"),
                                              format, QStringLiteral("--register"), registerPath, QStringLiteral("--output"), output});
    return {run.seconds, run.maxrssKb, QFileInfo(output).size(), run.ok};
}

bool Ensure(const QString& path, int count, std::uint32_t seed)
{
    if (QFileInfo::exists(path))
        return true;
    std::fprintf(stderr, "filling %s with %d tests through the sequencer...\n", qPrintable(path), count);
    QString error;
    const std::unique_ptr<Register> reg = Register::Open(path, &error);
    FillOptions options;
    options.count = count;
    options.subjects = count / 20;
    options.seed = seed;
    if (!reg || !FillRegister(*reg, options, [](const StoredTest&) {}, &error)) {
        std::fprintf(stderr, "export_bench: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("small"), QStringLiteral("Register of 10,000 tests."), QStringLiteral("path")},
                       {QStringLiteral("big"), QStringLiteral("Register of 100,000 tests."), QStringLiteral("path")},
                       {QStringLiteral("cli"), QStringLiteral("tintoral-cli to run."), QStringLiteral("path")}});
    parser.process(app);
    QTemporaryDir folder;
    const QString small = parser.isSet(QStringLiteral("small")) ? parser.value(QStringLiteral("small"))
                                                                : folder.filePath(QStringLiteral("small.sqlite"));
    const QString big = parser.isSet(QStringLiteral("big")) ? parser.value(QStringLiteral("big"))
                                                            : folder.filePath(QStringLiteral("big.sqlite"));
    const QString cli = parser.isSet(QStringLiteral("cli")) ? parser.value(QStringLiteral("cli"))
                                                            : QStringLiteral(TINTORAL_CLI);
    if (!Ensure(small, 10000, 3) || !Ensure(big, 100000, 4))
        return 1;

    std::printf("%-8s %9s %9s %12s %12s\n", "format", "tests", "seconds", "peak memory", "output");
    for (const QString& format : {QStringLiteral("csv"), QStringLiteral("jsonl"), QStringLiteral("xlsx")}) {
        Figures at[2];
        const QString paths[2] = {small, big};
        const int counts[2] = {10000, 100000};
        for (int k = 0; k < 2; ++k) {
            at[k] = RunExport(cli, paths[k], format, folder.filePath(QStringLiteral("export.") + format));
            std::printf("%-8s %9d %9.2f %9.1f MB %9.1f MB%s\n", qPrintable(format), counts[k], at[k].seconds,
                        at[k].maxrssKb / 1024.0, at[k].bytes / 1048576.0, at[k].ok ? "" : "  (FAILED)");
        }
        std::printf("%-8s 100,000 tests in %.2f s (target <= 5 s); peak memory 100,000 / 10,000 tests: %.2fx "
                    "(constant memory: about 1x)\n",
                    qPrintable(format), at[1].seconds, double(at[1].maxrssKb) / double(std::max(1L, at[0].maxrssKb)));
    }
    return 0;
}
