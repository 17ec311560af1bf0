// The register window's first paint over a register of 100,000 tests (of 2,000 subjects)
// against one of 10 tests (of 3 subjects), alternating, in the same process; and, to tell
// what grows with the tests from what grows with the subjects, against 10 tests of the
// same 2,000 subjects. Run under a display (xvfb-run); prints figures, asserts nothing.
//   register_window_paint [--register BIG.sqlite] [--runs N] [--server-big ADDRESS --server-small ADDRESS]
// BIG.sqlite is filled with 100,000 realistic tests on first use and kept for later runs
// (default: a file in the temporary folder, removed at the end).
#include "bench/WindowWatch.h"
#include "gui/common/Application.h"
#include "gui/main/MainWindow.h"
#include "gui/register/AppRegister.h"
#include "gui/register/RegisterWindow.h"
#include "gui/report/ReportWindow.h"
#include "register/TestListModel.h"
#include "tools/fill/Generator.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Fills a register on first use: a file that does not exist yet, or an empty server database.
bool Fill(const QString& path, int count, int subjects, QString* error)
{
    const bool server = path.startsWith(QLatin1String("postgres"));
    if (!server && QFileInfo::exists(path))
        return true;
    auto reg = Register::Open(path, error);
    if (!reg)
        return false;
    if (server && reg->CountTests({}).value_or(0) > 0)
        return true;
    FillOptions options;
    options.count = count;
    options.subjects = subjects;
    options.seed = 1;
    std::fprintf(stderr, "filling %s with %d tests...\n", qPrintable(path), count);
    return FillRegister(*reg, options, {}, error);
}

struct Paint {
    double openMs = 0;      // from the menu item to the window's test table painted
    double withoutMs = 0;   // "Без имени" chosen, to its tests painted
    int rows = 0;           // rows the table holds after the first paint
};

// Opens the register window as the menu item does (without waiting in its modal loop) and
// times it to the first paint of its test table.
Paint OpenOnce(MainWindow& main, const QString& path)
{
    Paint result;
    OpenAppRegister(path);
    auto* window = new RegisterWindow(main.Report(), &main);
    PaintWatch watch;
    window->findChild<QTableView*>(QStringLiteral("Tests"))->viewport()->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    window->Reload();
    window->show();
    if (!QTest::qWaitFor([&] { return watch.painted; }, 10000))
        std::fputs("the register window was never painted\n", stderr);
    result.openMs = timer.nsecsElapsed() / 1e6;
    result.rows = window->Tests()->rowCount();

    // From the first named subject to "Без имени".
    window->SelectSubjectRow(1);
    QTest::qWait(20);
    watch.painted = false;
    timer.restart();
    window->SelectSubject(std::nullopt);
    if (!QTest::qWaitFor([&] { return watch.painted; }, 10000))
        std::fputs("the tests of no one were never painted\n", stderr);
    result.withoutMs = timer.nsecsElapsed() / 1e6;

    window->Tests()->Clear();
    delete window;
    CloseAppRegister();
    return result;
}

} // namespace

// The figures for one back end: its register of 100,000 tests against one of 10 tests, and
// (where given) one of 10 tests of the same 2,000 subjects.
void Measure(MainWindow& main, const char* where, const QString& big, const QString& small, const QString& crowd, int runs)
{
    OpenOnce(main, small); // fonts, styles and the database driver loaded once, outside the figures
    std::vector<double> bigOpen, smallOpen, crowdOpen, bigWithout, smallWithout;
    int bigRows = 0, smallRows = 0;
    for (int run = 0; run < runs; ++run) {
        const Paint s = OpenOnce(main, small);
        const Paint b = OpenOnce(main, big);
        if (!crowd.isEmpty())
            crowdOpen.push_back(OpenOnce(main, crowd).openMs);
        smallOpen.push_back(s.openMs);
        bigOpen.push_back(b.openMs);
        smallWithout.push_back(s.withoutMs);
        bigWithout.push_back(b.withoutMs);
        smallRows = s.rows;
        bigRows = b.rows;
    }
    const double bo = Median(bigOpen), so = Median(smallOpen);
    std::printf("register window first paint%s: 100,000 tests %.1f ms (%d rows read), 10 tests %.1f ms (%d rows): "
                "%.2fx (target <= 1.5x), median of %d\n",
                where, bo, bigRows, so, smallRows, bo / so, runs);
    if (!crowd.isEmpty()) {
        const double co = Median(crowdOpen);
        std::printf("register window first paint%s: 100,000 tests %.1f ms, 10 tests of the same 2,000 subjects %.1f ms: "
                    "%.2fx\n",
                    where, bo, co, bo / co);
    }
    const double bw = Median(bigWithout), sw = Median(smallWithout);
    std::printf("register window%s, \"Без имени\" chosen: 100,000 tests %.1f ms, 10 tests %.1f ms: %.2fx\n", where, bw,
                sw, bw / sw);
}

int main(int argc, char** argv)
{
    TintoralApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // a server register's outbox file is not the user's
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("register"), QStringLiteral("The register of 100,000 tests."), QStringLiteral("path")},
                       {QStringLiteral("runs"), QStringLiteral("Openings of each register."), QStringLiteral("n"), QStringLiteral("15")},
                       {QStringLiteral("server-big"),
                        QStringLiteral("Also on a server: postgresql://USER@HOST[:PORT]/DBNAME of a database for the "
                                       "100,000 tests (filled when empty)."),
                        QStringLiteral("address")},
                       {QStringLiteral("server-small"),
                        QStringLiteral("With --server-big: a database for the 10 tests (filled when empty)."),
                        QStringLiteral("address")}});
    parser.process(app);
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());

    QTemporaryDir folder;
    const QString big = parser.isSet(QStringLiteral("register")) ? parser.value(QStringLiteral("register"))
                                                                 : folder.filePath(QStringLiteral("big.sqlite"));
    const QString small = folder.filePath(QStringLiteral("small.sqlite"));
    const QString crowd = folder.filePath(QStringLiteral("crowd.sqlite"));
    QString error;
    if (!Fill(big, 100000, 2000, &error) || !Fill(small, 10, 3, &error) || !Fill(crowd, 10, 2000, &error)) {
        std::fprintf(stderr, "register_window_paint: %s\n", qPrintable(error));
        return 2;
    }

    ClosingDialogs dialogs;
    UseDialogs(&dialogs);
    MainWindow main;
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return 1;
    Measure(main, "", big, small, crowd, runs);

    // The same on a server register, the password from libpq's own places.
    const QString serverBig = parser.value(QStringLiteral("server-big"));
    const QString serverSmall = parser.value(QStringLiteral("server-small"));
    if (!serverBig.isEmpty() && !serverSmall.isEmpty()) {
        if (!Fill(serverBig, 100000, 2000, &error) || !Fill(serverSmall, 10, 3, &error)) {
            std::fprintf(stderr, "register_window_paint: %s\n", qPrintable(error));
            return 2;
        }
        Measure(main, " on the server", serverBig, serverSmall, QString(), runs);
    }
    return 0;
}
