// Writes the floor PDF of pages of lines that protocol_bench took from a laid-out protocol:
//   pdf_floor LINES OUTPUT.pdf [REPEAT TIMING]
// as a whole process (a tintoral-cli run's yardstick), or REPEAT times with the median time of
// one writing (wall and processor ms) left in TIMING.
#include "bench/PdfFloor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 5) {
        std::fprintf(stderr, "usage: pdf_floor LINES OUTPUT.pdf [REPEAT TIMING]\n");
        return 2;
    }
    QFile linesFile(args[1]);
    if (!linesFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "pdf_floor: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QList<FloorPage> pages;
    QDataStream in(&linesFile);
    in >> pages;
    if (in.status() != QDataStream::Ok || pages.isEmpty()) {
        std::fprintf(stderr, "pdf_floor: %s holds no pages\n", qPrintable(args[1]));
        return 1;
    }
    const int repeat = args.size() == 5 ? std::max(1, args[3].toInt()) : 1;
    std::vector<double> times, cpuTimes;
    for (int k = 0; k < repeat; ++k) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = CpuMilliseconds();
        QFile out(args[2]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !WriteFloorPdf(out, pages)) {
            std::fprintf(stderr, "pdf_floor: cannot write %s\n", qPrintable(args[2]));
            return 1;
        }
        out.close();
        times.push_back(timer.nsecsElapsed() / 1e6);
        cpuTimes.push_back(CpuMilliseconds() - cpu);
    }
    if (args.size() == 5) {
        QFile timing(args[4]);
        if (!timing.open(QIODevice::WriteOnly))
            return 1;
        timing.write(QByteArray::number(Median(times), 'f', 3) + ' ' + QByteArray::number(Median(cpuTimes), 'f', 3));
    }
    return 0;
}
