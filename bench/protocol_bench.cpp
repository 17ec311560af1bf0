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
// Each beside its floor, run alternately with it: the same pages' text in the same faces at the
// same places through QPdfWriter alone (bench/PdfFloor.h; pdf_floor, a process of its own).
#include "bench/ChildProcess.h"
#include "bench/PdfFloor.h"
#include "protocol/Protocol.h"
#include "protocol/ProtocolDocument.h"
#include "tools/fill/Generator.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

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

// The floor's pages of the protocols: each protocol composed and broken into pages as the
// program does it, then every line's text, by the runs of one face, at its place on its page,
// with the bands' lines above and below.
QList<FloorPage> FloorPagesOf(Register& reg, const QList<QUuid>& ids, const ProtocolOptions& options)
{
    using namespace protocolpage;
    QList<FloorPage> pages;
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter writer(&scratch);
    writer.setPageLayout(ProtocolPageLayout());
    writer.setResolution(1200);
    const qreal perMmX = writer.logicalDpiX() / 25.4, perMmY = writer.logicalDpiY() / 25.4;
    const QPointF origin(MarginMillimetres.left() * perMmX, (MarginMillimetres.top() + HeaderBandMillimetres) * perMmY);
    const qreal insideWidth = (PageMillimetres.width() - MarginMillimetres.left() - MarginMillimetres.right()) * perMmX;
    const qreal insideBottom = (PageMillimetres.height() - MarginMillimetres.bottom()) * perMmY;
    QFont bandFont(QStringLiteral("Liberation Sans"));
    bandFont.setPointSizeF(8);
    bandFont = QFont(bandFont, &writer);
    const QFontMetricsF band(bandFont, &writer);
    for (const QUuid& id : ids) {
        QString error;
        const std::optional<ProtocolInput> input = ReadProtocolInput(reg, id, options.dynamics, &error);
        if (!input)
            continue;
        QTextDocument document;
        QTextCursor cursor(&document);
        AppendProtocol(cursor, *input, options, false);
        const int count = PaginateProtocol(document, &writer);
        const qreal height = document.pageSize().height();
        const qsizetype first = pages.size();
        for (int page = 0; page < count; ++page) {
            const QStringList header = page == 0 ? QStringList{QStringLiteral("Протокол обследования"),
                                                               QStringLiteral("Полный цветовой тест Люшера")}
                                                 : RunningHeader(*input).split(u'\t');
            const qreal top = MarginMillimetres.top() * perMmY + band.ascent();
            const QString number = QStringLiteral("стр. %1 из %2").arg(page + 1).arg(count);
            pages.append({{bandFont, QPointF(origin.x(), top), header.value(0)},
                          {bandFont, QPointF(origin.x() + insideWidth - band.horizontalAdvance(header.value(1)), top), header.value(1)},
                          {bandFont, QPointF(origin.x() + (insideWidth - band.horizontalAdvance(number)) / 2,
                                             insideBottom - band.descent()), number}});
        }
        QAbstractTextDocumentLayout* layout = document.documentLayout();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QRectF box = layout->blockBoundingRect(block);
            const QTextLayout* lines = block.layout();
            const QString text = block.text();
            for (int i = 0; lines && i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const int page = std::clamp(int(std::floor((box.top() + line.y() + 1) / height)), 0, count - 1);
                const qreal baseline = origin.y() + box.top() + line.y() + line.ascent() - page * height;
                for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    const int from = std::max(fragment.position() - block.position(), line.textStart());
                    const int to = std::min(fragment.position() - block.position() + fragment.length(),
                                            line.textStart() + line.textLength());
                    QString run = text.mid(from, to - from);
                    run.remove(QChar::ObjectReplacementCharacter).replace(QChar::LineSeparator, u' ');
                    if (run.trimmed().isEmpty())
                        continue;
                    const QFont face = fragment.charFormat().font().resolve(document.defaultFont());
                    pages[first + page].append({face, QPointF(origin.x() + box.left() + line.cursorToX(from), baseline), run});
                }
            }
        }
    }
    return pages;
}

bool SaveFloorPages(const QString& path, const QList<FloorPage>& pages)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out << pages;
    return out.status() == QDataStream::Ok;
}

// pdf_floor over the pages in `lines`: `repeat` writings with the median of one in `timing`, or
// (repeat 0) once as a whole process, its wall time.
Figures RunFloor(const QString& lines, const QString& output, int repeat, const QString& timing)
{
    if (repeat == 0)
        return RunProcess({QStringLiteral(TINTORAL_PDF_FLOOR), lines, output});
    Figures f = RunProcess({QStringLiteral(TINTORAL_PDF_FLOOR), lines, output, QString::number(repeat), timing});
    QFile file(timing);
    f.ok = f.ok && file.open(QIODevice::ReadOnly);
    const QList<QByteArray> medians = f.ok ? file.readAll().split(' ') : QList<QByteArray>();
    f.milliseconds = medians.value(0).toDouble();
    f.cpuMilliseconds = medians.value(1).toDouble();
    return f;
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
    const QString floorPdf = folder.filePath(QStringLiteral("floor.pdf"));
    const QString timing = folder.filePath(QStringLiteral("timing"));
    const QString oneLines = folder.filePath(QStringLiteral("one.lines"));
    const QString hundredLines = folder.filePath(QStringLiteral("hundred.lines"));
    ProtocolOptions floorOptions;
    floorOptions.examiner = QStringLiteral("Иванова Мария Петровна");
    qsizetype onePages = 0, hundredPages = 0;
    {
        std::unique_ptr<Register> reg = Register::Open(registerPath, &error);
        const QList<FloorPage> one = FloorPagesOf(*reg, TestIds(*reg, 1), floorOptions);
        const QList<FloorPage> hundred = FloorPagesOf(*reg, TestIds(*reg, 100), floorOptions);
        onePages = one.size();
        hundredPages = hundred.size();
        if (!SaveFloorPages(oneLines, one) || !SaveFloorPages(hundredLines, hundred)) {
            std::fprintf(stderr, "protocol_bench: cannot write the floor's lines\n");
            return 1;
        }
    }

    // Each measurement alternates with its floor's; medians of each side.
    std::vector<double> oneTimes, oneCpuTimes, oneFloorTimes, oneFloorCpuTimes;
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        const Figures one = RunChild(registerPath, 1, 20, pdf, timing);
        const Figures floor = RunFloor(oneLines, floorPdf, 20, timing);
        ok = ok && one.ok && floor.ok;
        oneTimes.push_back(one.milliseconds);
        oneCpuTimes.push_back(one.cpuMilliseconds);
        oneFloorTimes.push_back(floor.milliseconds);
        oneFloorCpuTimes.push_back(floor.cpuMilliseconds);
    }
    const Figures oneMemory = RunChild(registerPath, 1, 1, pdf, timing);
    const qint64 oneBytes = QFileInfo(pdf).size();
    std::vector<double> hundredTimes, hundredCpuTimes, hundredFloorTimes, hundredFloorCpuTimes;
    long hundredMaxrss = 0;
    ok = ok && oneMemory.ok;
    for (int k = 0; k < 3; ++k) {
        const Figures hundred = RunChild(registerPath, 100, 1, pdf, timing);
        const Figures floor = RunFloor(hundredLines, floorPdf, 1, timing);
        ok = ok && hundred.ok && floor.ok;
        hundredTimes.push_back(hundred.milliseconds);
        hundredCpuTimes.push_back(hundred.cpuMilliseconds);
        hundredFloorTimes.push_back(floor.milliseconds);
        hundredFloorCpuTimes.push_back(floor.cpuMilliseconds);
        hundredMaxrss = std::max(hundredMaxrss, hundred.maxrssKb);
    }
    const qint64 hundredBytes = QFileInfo(pdf).size();

    // The whole command, as a user runs it.
    QString firstId;
    {
        std::unique_ptr<Register> reg = Register::Open(registerPath, &error);
        firstId = TestIds(*reg, 1).value(0).toString(QUuid::WithoutBraces);
    }
    std::vector<double> commandTimes, floorProcessTimes;
    for (int k = 0; k < 5; ++k) {
        const Figures command = RunProcess({cli, QStringLiteral("register"), QStringLiteral("show"), firstId,
                                            QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"),
                                            pdf, QStringLiteral("--register"), registerPath});
        const Figures floor = RunFloor(oneLines, floorPdf, 0, timing);
        ok = ok && command.ok && floor.ok;
        commandTimes.push_back(command.milliseconds);
        floorProcessTimes.push_back(floor.milliseconds);
    }

    const double one = Median(oneTimes), oneFloor = Median(oneFloorTimes);
    std::printf("one protocol as PDF:        %8.1f ms  (target <= 100 ms; medians of 3 x 20; processor time %.1f ms; %.0f KB; %lld pages)\n",
                one, Median(oneCpuTimes), oneBytes / 1024.0, static_cast<long long>(onePages));
    std::printf("  its floor, QPdfWriter:    %8.1f ms  (processor time %.1f ms): %.2fx (target <= 1.2x; processor time %.2fx)\n",
                oneFloor, Median(oneFloorCpuTimes), one / std::max(oneFloor, 1e-9),
                Median(oneCpuTimes) / std::max(Median(oneFloorCpuTimes), 1e-9));
    const double hundred = Median(hundredTimes), hundredFloor = Median(hundredFloorTimes);
    std::printf("100 protocols in one PDF:   %8.2f s   (target <= 5 s; median of 3; processor time %.2f s; %.1f MB; %lld pages)\n",
                hundred / 1000.0, Median(hundredCpuTimes) / 1000.0, hundredBytes / 1048576.0,
                static_cast<long long>(hundredPages));
    std::printf("  per page %.2f ms, its floor %.2f ms (processor time %.2f against %.2f): %.2fx (target <= 1.2x)\n",
                hundred / std::max<qsizetype>(hundredPages, 1), hundredFloor / std::max<qsizetype>(hundredPages, 1),
                Median(hundredCpuTimes) / std::max<qsizetype>(hundredPages, 1),
                Median(hundredFloorCpuTimes) / std::max<qsizetype>(hundredPages, 1), hundred / std::max(hundredFloor, 1e-9));
    std::printf("peak memory, one protocol:  %8.1f MB\n", oneMemory.maxrssKb / 1024.0);
    std::printf("peak memory, 100 protocols: %8.1f MB  = %.2fx one protocol (target <= 2x)\n", hundredMaxrss / 1024.0,
                double(hundredMaxrss) / double(std::max(1L, oneMemory.maxrssKb)));
    std::printf("tintoral-cli register show --format pdf, process start included: %.0f ms (median of 5)\n",
                Median(commandTimes));
    std::printf("  pdf_floor of the same pages as a process: %.0f ms: %.2fx (target <= 1.2x)\n", Median(floorProcessTimes),
                Median(commandTimes) / std::max(Median(floorProcessTimes), 1e-9));
    if (!ok)
        std::printf("(FAILED: a run did not finish; see above)\n");
    return ok ? 0 : 1;
}
