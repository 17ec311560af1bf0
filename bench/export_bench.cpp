// Figures for the export, each printed beside its target; asserts nothing.
//   export_bench [--small SMALL.sqlite] [--big BIG.sqlite] [--cli PATH/tintoral-cli]
// SMALL and BIG are filled with 10,000 and 100,000 realistic tests on first use and reused
// afterwards (default: files in the temporary folder, removed at the end). Each export runs
// `tintoral-cli register export` as its own process, so that its peak memory (maxrss of
// that process alone, from wait4) is the export's: the same peak at 10,000 and at 100,000
// tests is constant memory. Last, the CSV export of the 100,000 tests and SQLite's own
// shell (`sqlite3 -csv`) printing the same rows from the same file run in turn five times,
// and the medians are compared.
#include "bench/ChildProcess.h"
#include "tools/fill/Generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double seconds = 0;
    long maxrssKb = 0;
    qint64 bytes = 0;
    bool ok = false;
};

// A program in a process of its own; with `stdoutPath`, its standard output goes there.
// `output` is the file whose size is the figure's.
Figures RunProcess(const QStringList& args, const QString& output, const QString& stdoutPath = {})
{
    const ChildFigures run = RunChildProcess(args, stdoutPath);
    return {run.seconds, run.maxrssKb, QFileInfo(output).size(), run.ok};
}

// One export by tintoral-cli.
Figures RunExport(const QString& cli, const QString& registerPath, const QString& format, const QString& output)
{
    return RunProcess({cli, QStringLiteral("register"), QStringLiteral("export"), QStringLiteral("--format"), format,
                       QStringLiteral("--register"), registerPath, QStringLiteral("--output"), output},
                      output);
}

// SQLite's own shell printing the same rows as CSV from the same file: the columns the CSV
// export is made of (id, subject, birth year, sex, moment, grey order, ranking, the rows,
// the verdict, the keys, the times), in the export's order.
Figures RunSqliteCsv(const QString& registerPath, const QString& output)
{
    const QString select = QStringLiteral(
        "SELECT t.id, s.name, s.birth_year, s.sex, t.moment, t.utc_offset, t.grey_order, t.ranking, t.wins,"
        " t.four_rows, t.contradictory, t.keys, t.choice_ms, t.median_choice_ms"
        " FROM tests t LEFT JOIN subjects s ON s.id = t.subject_id ORDER BY t.moment DESC, t.id DESC");
    return RunProcess({QStringLiteral("sqlite3"), QStringLiteral("-csv"), QStringLiteral("-header"), QStringLiteral("-readonly"),
                       registerPath, select},
                      output, output);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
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

    // Side by side, each five times in turn on the 100,000 tests, the medians compared.
    std::vector<double> ours, shell;
    bool ok = true;
    for (int run = 0; run < 5; ++run) {
        const Figures a = RunExport(cli, big, QStringLiteral("csv"), folder.filePath(QStringLiteral("export.csv")));
        const Figures b = RunSqliteCsv(big, folder.filePath(QStringLiteral("shell.csv")));
        ok = ok && a.ok && b.ok;
        ours.push_back(a.seconds);
        shell.push_back(b.seconds);
    }
    const double mine = Median(ours), theirs = Median(shell);
    std::printf("csv      100,000 tests, median of 5: tintoral-cli %.2f s, sqlite3 -csv %.2f s: %.2fx "
                "(target <= 1.5x)%s\n",
                mine, theirs, mine / std::max(theirs, 1e-9), ok ? "" : "  (A RUN FAILED)");
    return 0;
}
