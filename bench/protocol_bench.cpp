// Figures for the protocol, each printed beside its target; asserts nothing.
//   protocol_bench [--register PATH] [--cli PATH/tintoral-cli]
// The register (default: a temporary file) is filled with 100 realistic tests on first use.
// Each figure is a wall time with its processor time beside it, which the load of other work
// on a shared machine does not change. Each measurement runs in a process of its own (this
// program again, with --child), so that its peak memory (maxrss from wait4) is that of the
// work alone, side by side in one run:
//   - one protocol as PDF: read from the register, laid out, written (median of 20 in one
//     process; the peak memory of a process that writes it once);
//   - 100 protocols in one PDF, the same way (median of 3 processes; their highest peak);
//   - `tintoral-cli register show ID --format pdf --output FILE` whole, process start included.
#include "bench/ChildProcess.h"
#include "protocol/Protocol.h"
#include "tools/fill/Generator.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Figures {
    double milliseconds = 0;    // as the child measured its work, or the whole process
    double cpuMilliseconds = 0; // the processor time of that work (the child's measure only)
    long maxrssKb = 0;
    bool ok = false;
};

// The processor time this process has used, in ms: on a machine shared with other work the
// wall time of a measurement grows with the others' load, this does not.
double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Figures RunProcess(const QStringList& arguments)
{
    const ChildFigures run = RunChildProcess(arguments);
    return {run.seconds * 1000, 0, run.maxrssKb, run.ok};
}

// This program as a child that writes `count` protocols `repeat` times and leaves the median
// time of one writing in `timing`.
Figures RunChild(const QString& registerPath, int count, int repeat, const QString& output, const QString& timing)
{
    Figures f = RunProcess({QCoreApplication::applicationFilePath(), QStringLiteral("--child"), QString::number(count),
                            QStringLiteral("--repeat"), QString::number(repeat), QStringLiteral("--register"),
                            registerPath, QStringLiteral("--output"), output, QStringLiteral("--timing"), timing});
    QFile file(timing);
    f.ok = f.ok && file.open(QIODevice::ReadOnly);
    const QList<QByteArray> medians = f.ok ? file.readAll().split(' ') : QList<QByteArray>();
    f.milliseconds = medians.value(0).toDouble();
    f.cpuMilliseconds = medians.value(1).toDouble();
    return f;
}

QList<QUuid> TestIds(Register& reg, int count)
{
    QList<QUuid> ids;
    reg.ForEachTest(TestSelection{}, TestParts::Summary, [&](const StoredTest& test) {
        ids.append(test.id);
        return ids.size() < count;
    });
    return ids;
}

// The child: the protocols of the register's first `count` tests, `repeat` times.
int Child(const QString& registerPath, int count, int repeat, const QString& output, const QString& timing)
{
    QString error;
    std::unique_ptr<Register> reg = Register::Open(registerPath, &error);
    if (!reg) {
        std::fprintf(stderr, "protocol_bench: %s\n", qPrintable(error));
        return 1;
    }
    const QList<QUuid> ids = TestIds(*reg, count);
    ProtocolOptions options;
    options.examiner = QStringLiteral("Иванова Мария Петровна");
    std::vector<double> times, cpuTimes;
    for (int k = 0; k < repeat; ++k) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = CpuMilliseconds();
        error = SaveRegisterProtocols(*reg, ids, output, ProtocolFormat::Pdf, options);
        times.push_back(timer.nsecsElapsed() / 1e6);
        cpuTimes.push_back(CpuMilliseconds() - cpu);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "protocol_bench: %s\n", qPrintable(error));
            return 1;
        }
    }
    QFile file(timing);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QByteArray::number(Median(times), 'f', 3) + ' ' + QByteArray::number(Median(cpuTimes), 'f', 3));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("register"), QStringLiteral("Register of 100 tests (filled when new)."), QStringLiteral("path")},
                       {QStringLiteral("cli"), QStringLiteral("tintoral-cli to run."), QStringLiteral("path")},
                       {QStringLiteral("child"), QStringLiteral("Internal: write this many protocols."), QStringLiteral("count")},
                       {QStringLiteral("repeat"), QStringLiteral("Internal: this many times."), QStringLiteral("n")},
                       {QStringLiteral("output"), QStringLiteral("Internal: the PDF."), QStringLiteral("path")},
                       {QStringLiteral("timing"), QStringLiteral("Internal: where the median goes."), QStringLiteral("path")}});
    parser.process(app);
    if (parser.isSet(QStringLiteral("child")))
        return Child(parser.value(QStringLiteral("register")), parser.value(QStringLiteral("child")).toInt(),
                     parser.value(QStringLiteral("repeat")).toInt(), parser.value(QStringLiteral("output")),
                     parser.value(QStringLiteral("timing")));

    QTemporaryDir folder;
    const QString registerPath = parser.isSet(QStringLiteral("register")) ? parser.value(QStringLiteral("register"))
                                                                          : folder.filePath(QStringLiteral("register.sqlite"));
    const QString cli = parser.isSet(QStringLiteral("cli")) ? parser.value(QStringLiteral("cli")) : QStringLiteral(TINTORAL_CLI);
    QString error;
    {
        const bool fresh = !QFileInfo::exists(registerPath);
        std::unique_ptr<Register> reg = Register::Open(registerPath, &error);
        FillOptions fill;
        fill.count = 100;
        fill.subjects = 10;
        fill.seed = 23;
        if (!reg || (fresh && !FillRegister(*reg, fill, [](const StoredTest&) {}, &error))) {
            std::fprintf(stderr, "protocol_bench: %s\n", qPrintable(error));
            return 1;
        }
        if (TestIds(*reg, 100).size() < 100) {
            std::fprintf(stderr, "protocol_bench: %s holds fewer than 100 tests\n", qPrintable(registerPath));
            return 1;
        }
    }
    const QString pdf = folder.filePath(QStringLiteral("protocol.pdf"));
    const QString timing = folder.filePath(QStringLiteral("timing"));

    const Figures oneTime = RunChild(registerPath, 1, 20, pdf, timing);
    const Figures oneMemory = RunChild(registerPath, 1, 1, pdf, timing);
    const qint64 oneBytes = QFileInfo(pdf).size();
    std::vector<double> hundredTimes, hundredCpuTimes;
    long hundredMaxrss = 0;
    bool ok = oneTime.ok && oneMemory.ok;
    for (int k = 0; k < 3; ++k) {
        const Figures hundred = RunChild(registerPath, 100, 1, pdf, timing);
        ok = ok && hundred.ok;
        hundredTimes.push_back(hundred.milliseconds);
        hundredCpuTimes.push_back(hundred.cpuMilliseconds);
        hundredMaxrss = std::max(hundredMaxrss, hundred.maxrssKb);
    }
    const qint64 hundredBytes = QFileInfo(pdf).size();

    // The whole command, as a user runs it.
    QString firstId;
    {
        std::unique_ptr<Register> reg = Register::Open(registerPath, &error);
        firstId = TestIds(*reg, 1).value(0).toString(QUuid::WithoutBraces);
    }
    std::vector<double> commandTimes;
    for (int k = 0; k < 5; ++k) {
        const Figures command = RunProcess({cli, QStringLiteral("register"), QStringLiteral("show"), firstId,
                                            QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"),
                                            pdf, QStringLiteral("--register"), registerPath});
        ok = ok && command.ok;
        commandTimes.push_back(command.milliseconds);
    }

    std::printf("one protocol as PDF:        %8.1f ms  (target <= 100 ms; median of 20; processor time %.1f ms; %.0f KB)\n",
                oneTime.milliseconds, oneTime.cpuMilliseconds, oneBytes / 1024.0);
    std::printf("100 protocols in one PDF:   %8.2f s   (target <= 5 s; median of 3; processor time %.2f s; %.1f MB)\n",
                Median(hundredTimes) / 1000.0, Median(hundredCpuTimes) / 1000.0, hundredBytes / 1048576.0);
    std::printf("peak memory, one protocol:  %8.1f MB\n", oneMemory.maxrssKb / 1024.0);
    std::printf("peak memory, 100 protocols: %8.1f MB  = %.2fx one protocol (target <= 2x)\n", hundredMaxrss / 1024.0,
                double(hundredMaxrss) / double(std::max(1L, oneMemory.maxrssKb)));
    std::printf("tintoral-cli register show --format pdf, process start included: %.0f ms (median of 5)\n",
                Median(commandTimes));
    if (!ok)
        std::printf("(FAILED: a run did not finish; see above)\n");
    return ok ? 0 : 1;
}
