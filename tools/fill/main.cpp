// fillregister: fills a register with realistic tests played through the real sequencer,
// for the benchmarks, the fault tests and for trying the register window on a big file.
//   fillregister --register PATH [--count N] [--subjects M] [--seed S] [--durable] [--ids] [--threads T]
#include "tools/fill/Generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

// Options are all checked before the register is opened, so a bad command line creates no file.
// The exit code is 0 after a complete fill and 2 for a bad option, a register that does not open
// or a store that is refused. Only the ids go to stdout; messages and the closing summary go to
// stderr, so a caller can read the ids by themselves.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a register with realistic tests played through the sequencer."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("register"), QStringLiteral("The register file (created if absent)."), QStringLiteral("path")},
        {QStringLiteral("count"), QStringLiteral("Tests to store; -1: until killed (default 1000)."), QStringLiteral("n"), QStringLiteral("1000")},
        {QStringLiteral("subjects"), QStringLiteral("Subjects to create (default 100)."), QStringLiteral("m"), QStringLiteral("100")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the generator (default 1)."), QStringLiteral("s"), QStringLiteral("1")},
        {QStringLiteral("durable"), QStringLiteral("Wait for the disk at every commit, as the application does.")},
        {QStringLiteral("ids"), QStringLiteral("Print each test's id once the register has acknowledged it.")},
        {QStringLiteral("threads"), QStringLiteral("Threads that play the tests (default 4; a durable fill uses one)."), QStringLiteral("n"), QStringLiteral("4")},
    });
    // This ends the process itself for --help and for an unknown option, so the code below sees
    // only options that parsed.
    parser.process(app);
    auto fail = [](const QString& message) {
        std::fprintf(stderr, "fillregister: %s\n", qPrintable(message));
        return 2;
    };
    // The conversions return 0 on failure, which is also a valid count or seed; only these flags
    // tell the two apart.
    bool okCount = false, okSubjects = false, okSeed = false, okThreads = false;
    FillOptions options;
    options.count = parser.value(QStringLiteral("count")).toInt(&okCount);
    options.subjects = parser.value(QStringLiteral("subjects")).toInt(&okSubjects);
    options.seed = parser.value(QStringLiteral("seed")).toUInt(&okSeed);
    options.durable = parser.isSet(QStringLiteral("durable"));
    options.threads = parser.value(QStringLiteral("threads")).toInt(&okThreads);
    // The options hold just a pointer to this, so it must live until the fill has returned and the
    // summary is printed.
    FillOptions::Timings timings;
    options.timings = &timings;
    if (!parser.isSet(QStringLiteral("register")))
        return fail(QStringLiteral("--register PATH is required"));
    // A negative count passes on purpose, since it means an endless fill. Zero subjects are
    // accepted, but at least one thread is needed.
    if (!okCount || !okSubjects || options.subjects < 0 || !okSeed || !okThreads || options.threads < 1)
        return fail(QStringLiteral("--count, --subjects, --seed and --threads take whole numbers"));

    QString error;
    const std::unique_ptr<Register> reg = Register::Open(parser.value(QStringLiteral("register")), &error);
    if (!reg)
        return fail(error);
    const bool printIds = parser.isSet(QStringLiteral("ids"));
    QElapsedTimer timer;
    timer.start();
    qint64 stored = 0;
    const bool ok = FillRegister(*reg, options, [&](const StoredTest& test) {
        ++stored;
        if (printIds) {
            std::printf("%s\n", qPrintable(test.id.toString(QUuid::WithoutBraces)));
            // Output to a pipe is buffered in blocks, so a killed process would lose the ids of
            // tests already acknowledged. Flushing after each id keeps the printed list level with
            // the register.
            std::fflush(stdout);
        }
    }, &error);
    if (!ok)
        return fail(error);
    std::fprintf(stderr, "fillregister: %lld tests, %d subjects in %.1f s (playing beyond the storing %.1f s, storing %.1f s)\n", stored,
                 options.subjects, timer.elapsed() / 1000.0, timings.playingNs / 1e9, timings.storingNs / 1e9);
    return 0;
}
