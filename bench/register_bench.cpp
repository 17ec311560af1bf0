// Figures for the register, each printed beside its target; asserts nothing.
//   register_bench [--register BIG.sqlite] [--cli PATH/tintoral-cli] [--runs N]
// BIG.sqlite is filled with 100,000 realistic tests on first use and reused afterwards
// (default: a file in the temporary folder, removed at the end).
#include "register/Register_p.h"
#include "tools/fill/Generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Measures how fast the register stores, searches, lists and migrates tests, printing medians in
// milliseconds. main first times single stores in a scratch file, then EnsureBig prepares the big
// register that SubjectSearch, CliList and FactsBackFill work on. EnsureBig has to run before them
// because it also stores the subject named HeavySubject, which the search and the listing look up
// by name. Given a server address, main repeats the storing and listing figures there, after
// filling that register itself. A missed target changes nothing in the exit code; a register that
// cannot be opened or filled for the later figures ends the run with 1.
constexpr int BigCount = 100000;
// Serves as a lookup key as well as a label. A big file filled earlier keeps the name it was
// filled with, since EnsureBig judges an existing file by its count alone.
const QString HeavySubject = QStringLiteral("Контрольный испытуемый");
// Subtracted from BigCount and ServerCount when the other tests are made, so that adding these
// brings the totals back to those figures.
constexpr int HeavyCount = 200;
const QStringList SynchronousNames = {QStringLiteral("OFF"), QStringLiteral("NORMAL"), QStringLiteral("FULL"), QStringLiteral("EXTRA")};
constexpr int ServerCount = 4200; // tests in the server register of the list figure

// Takes a copy, so sorting leaves the caller's run order alone. An even count averages the two
// middle values: 1, 2, 4, 10 gives 3. An empty vector gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Picks an existing value without interpolating: for 100 values and p = 0.9 the index is 90, the
// 91st smallest. The min keeps p = 1 from indexing past the end.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

QString Pragma(Register& reg, const char* name)
{
    QSqlQuery q(RegisterConnection(reg));
    return q.exec(QStringLiteral("PRAGMA ") + QLatin1String(name)) && q.next() ? q.value(0).toString() : QStringLiteral("?");
}

// Store one test, each Store its own fsync'd transaction, into a register that grows.
void StoreOne(const QString& path, int runs)
{
    QString error;
    auto reg = Register::Open(path, &error);
    if (!reg) {
        std::printf("store one test: cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return;
    }
    TestGenerator gen(11);
    Subject s = gen.MakeSubject();
    reg->AddSubject(s);
    const Person person = gen.MakePerson();
    // All tests are built before the timed loop, so generating them does not count towards the
    // cost of a store.
    std::vector<StoredTest> tests;
    for (int i = 0; i < runs; ++i)
        tests.push_back(gen.MakeTest(person, gen.MakeMoment(), i % 4 ? std::optional<qint64>(s.id) : std::nullopt));
    // Every fourth test, i = 0, 4, 8 and so on, goes in without a subject: 25 of 100.
    std::vector<double> ms;
    for (const StoredTest& t : tests) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = reg->Store(t);
        // The clock is read before the result is looked at, which keeps the error printing out of
        // the figure.
        ms.push_back(timer.nsecsElapsed() / 1e6);
        if (!ok) {
            std::printf("store one test: %s\n", qPrintable(reg->LastError()));
            return;
        }
    }
    if (path.startsWith(QLatin1String("postgres")))
        std::printf("store one test on the server: median %.2f ms, 90th percentile %.2f ms over %d (target: median <= 10 ms)\n",
                    Median(ms), Percentile(ms, 0.9), runs);
    else
        std::printf("store one test (journal_mode=%s, synchronous=%s): median %.2f ms, 90th percentile %.2f ms over %d "
                    "(target: median <= 5 ms)\n",
                    qPrintable(Pragma(*reg, "journal_mode")), qPrintable(SynchronousNames.value(Pragma(*reg, "synchronous").toInt())), Median(ms),
                    Percentile(ms, 0.9), runs);
}

// The big register: 100,000 tests of about 2,000 subjects and "Без имени", plus one
// subject with exactly 200 tests.
bool EnsureBig(const QString& path)
{
    QString error;
    auto reg = Register::Open(path, &error);
    if (!reg) {
        std::printf("cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    // The empty selection counts the tests of the whole register. A count that cannot be read
    // leads to filling, like one that is too low.
    const std::optional<qint64> have = reg->CountTests({});
    if (have && *have >= BigCount) {
        std::printf("big register: %lld tests already in %s\n", *have, qPrintable(path));
        return true;
    }
    QElapsedTimer timer;
    timer.start();
    FillOptions options;
    // 100,000 - 200 = 99,800 here; the loop below stores the other 200 for the heavy subject.
    options.count = BigCount - HeavyCount;
    options.subjects = 2000;
    options.seed = 2024;
    if (!FillRegister(*reg, options, {}, &error)) {
        std::printf("filling: %s\n", qPrintable(error));
        return false;
    }
    TestGenerator gen(77);
    Subject heavy = gen.MakeSubject();
    heavy.name = HeavySubject;
    // Has to precede the loop, whose tests refer to heavy.id.
    if (!reg->AddSubject(heavy)) {
        std::printf("filling: %s\n", qPrintable(reg->LastError()));
        return false;
    }
    const Person person = gen.MakePerson();
    for (int i = 0; i < HeavyCount; ++i)
        if (!reg->Store(gen.MakeTest(person, gen.MakeMoment(), heavy.id))) {
            std::printf("filling: %s\n", qPrintable(reg->LastError()));
            return false;
        }
    // The time covers FillRegister and the 200 single stores together. The size is in decimal
    // megabytes.
    std::printf("big register: %d tests generated through the sequencer and stored in %.1f s (%s, %.0f MB)\n", BigCount,
                timer.elapsed() / 1000.0, qPrintable(path), QFileInfo(path).size() / 1e6);
    return true;
}

// Calls f repeatedly and returns one time per call, in run order. Whatever f writes to captured
// variables therefore holds the last run's result afterwards.
template <class F>
std::vector<double> Times(int runs, F&& f)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return ms;
}

// Returns without printing when the register does not open, and leaves out the second figure when
// the heavy subject is not found.
void SubjectSearch(const QString& path, int runs)
{
    QString error;
    auto reg = Register::Open(path, &error);
    if (!reg)
        return;
    // What the register window does as one types: the subjects matching, then the tests
    // of the one chosen.
    for (const QString& search : {QStringLiteral("ова"), QStringLiteral("Контрольный"), QStringLiteral("нет такого")}) {
        // -1 in the printed line means the search itself failed; 0 means it ran and matched
        // nobody.
        int found = 0;
        const auto ms = Times(runs, [&] {
            const auto subjects = reg->Subjects(search);
            found = subjects ? int(subjects->size()) : -1;
        });
        std::printf("subject search '%s' over %d tests: median %.2f ms, %d subjects found (target <= 50 ms)\n",
                    qPrintable(search), BigCount, Median(ms), found);
    }
    const std::optional<Subject> heavy = reg->FindSubjectByName(HeavySubject);
    if (!heavy)
        return;
    TestSelection hers;
    hers.subject = SubjectChoice::Of(heavy->id);
    int read = 0;
    const auto ms = Times(runs, [&] {
        // Reset in each run, or the count would carry over: at 200 tests a run the fifth would
        // reach the cap of 1000.
        read = 0;
        reg->ForEachTest(hers, TestParts::Whole, [&](const StoredTest&) { return ++read < 1000; });
    });
    std::printf("one subject's tests read whole (%d of %d): median %.2f ms\n", read, BigCount, Median(ms));
}

// Wall time of whole processes, the two commands alternating so drift hits both alike.
void CliList(const QString& cli, const QString& path, int runs, int total, int target)
{
    // The clock starts before the process is created and stops after it ends, so start-up is
    // included. A nonzero exit code is returned as -1 in place of a time.
    auto wall = [&](const QStringList& args) {
        QElapsedTimer timer;
        timer.start();
        QProcess p;
        p.start(cli, args);
        p.waitForFinished(60000);
        const double ms = timer.nsecsElapsed() / 1e6;
        return p.exitCode() == 0 ? ms : -1.0;
    };
    // Passed as a list of arguments, so the space in the subject's name needs no quoting.
    const QStringList list{QStringLiteral("register"), QStringLiteral("list"), QStringLiteral("--subject"), HeavySubject,
                           QStringLiteral("--register"), path};
    wall(list); // warm the page cache
    std::vector<double> listMs, helpMs;
    for (int i = 0; i < runs; ++i) {
        listMs.push_back(wall(list));
        helpMs.push_back(wall({QStringLiteral("--help")}));
    }
    // Failed runs are recorded as -1, so a listing that fails each time has a median of -1 and
    // gets no figure.
    if (Median(listMs) < 0) {
        std::printf("tintoral-cli register list failed\n");
        return;
    }
    // The target applies to the difference, not to the listing's own time: 45 ms against 30 ms for
    // --help counts as 15 ms.
    std::printf("tintoral-cli register list --subject (%d tests) of %d%s: median %.1f ms, --help %.1f ms: %.1f ms beyond "
                "process start (target <= %d ms)\n",
                HeavyCount, total, path.startsWith(QLatin1String("postgres")) ? " on the server" : "", Median(listMs),
                Median(helpMs), Median(listMs) - Median(helpMs), target);
}

// The migration that gives the tests of a register of the step before their answers'
// facts: a copy of the big register made into that step's (the facts' columns dropped, its
// version put back), opened by this program. Every record is unpacked and read once.
void FactsBackFill(const QString& big, const QString& scratch)
{
    QString error;
    // The columns are dropped from this copy in the scratch folder, so the big register keeps its
    // own and can be reused.
    const QString copy = scratch + QStringLiteral("/older.sqlite");
    {
        auto reg = Register::Open(big, &error);
        if (!reg || !reg->SaveCopy(copy)) {
            std::printf("back-fill: cannot copy %s: %s\n", qPrintable(big), qPrintable(reg ? reg->LastError() : error));
            return;
        }
    }
    {
        // Qt wants every QSqlDatabase and QSqlQuery of a connection gone before removeDatabase,
        // hence the inner block that destroys db and q first.
        const QString connection = NewConnectionName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(copy);
            QSqlQuery q(db);
            const bool made = db.open() && q.exec(QStringLiteral("ALTER TABLE tests DROP COLUMN repeated_sections"))
                              && q.exec(QStringLiteral("ALTER TABLE tests DROP COLUMN choices"))
                              && q.exec(QStringLiteral("ALTER TABLE tests DROP COLUMN fast_choices"))
                              && q.exec(QStringLiteral("ALTER TABLE tests DROP COLUMN fast_choice_ms"))
                              && q.exec(QStringLiteral("PRAGMA user_version = %1").arg(LatestSchemaVersion() - 1));
            if (!made) {
                std::printf("back-fill: cannot make the older register: %s\n", qPrintable(q.lastError().text()));
                return;
            }
        }
        QSqlDatabase::removeDatabase(connection);
    }
    // Only Register::Open is timed, since the migration runs inside it; copying and altering the
    // file are already done.
    QElapsedTimer timer;
    timer.start();
    auto reg = Register::Open(copy, &error);
    const double seconds = timer.elapsed() / 1000.0;
    if (!reg) {
        std::printf("back-fill: %s\n", qPrintable(error));
        return;
    }
    // Seconds are spread over the tests as microseconds: 5 s over 100,000 tests is 50 us each.
    std::printf("an older register of %d tests opened with their answers' facts worked out: %.1f s (%.0f us a test)\n",
                BigCount, seconds, seconds * 1e6 / BigCount);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("register"), QStringLiteral("The big register, filled on first use."), QStringLiteral("path")},
        {QStringLiteral("cli"), QStringLiteral("tintoral-cli to time."), QStringLiteral("path")},
        {QStringLiteral("runs"), QStringLiteral("Runs of each figure (default 50)."), QStringLiteral("n"), QStringLiteral("50")},
        {QStringLiteral("server-only"), QStringLiteral("With --server: skip the big register file.")},
        {QStringLiteral("server"), QStringLiteral("Also on a server register: postgresql://USER@HOST[:PORT]/DBNAME of an empty database."),
         QStringLiteral("address")},
    });
    parser.process(app);
    // Text that is not a number converts to 0 and is raised to 3, as is anything lower.
    const int runs = std::max(3, parser.value(QStringLiteral("runs")).toInt());
    // Deleted with its contents when main returns, so it must outlive every call that uses a path
    // inside it.
    QTemporaryDir scratch;
    // At least 100 stores, so that the 90th percentile still has values above it.
    StoreOne(scratch.filePath(QStringLiteral("store.sqlite")), std::max(runs, 100));
    const QString cli = parser.isSet(QStringLiteral("cli"))
                            ? parser.value(QStringLiteral("cli"))
                            : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tintoral-cli"));
    if (!parser.isSet(QStringLiteral("server-only"))) {
        const QString big = parser.isSet(QStringLiteral("register")) ? parser.value(QStringLiteral("register"))
                                                                     : scratch.filePath(QStringLiteral("big.sqlite"));
        if (!EnsureBig(big))
            return 1;
        SubjectSearch(big, runs);
        // Each run starts two processes, so the count is capped: the default 50 becomes 20.
        CliList(cli, big, std::min(runs, 20), BigCount, 20);
        FactsBackFill(big, scratch.path());
    }

    // The same figures on a shared register on a server (an empty database of it): the
    // password from libpq's own places, as the program takes it.
    if (parser.isSet(QStringLiteral("server"))) {
        const QString server = parser.value(QStringLiteral("server"));
        StoreOne(server, std::max(runs, 100));
        QString error;
        auto reg = Register::Open(server, &error);
        if (!reg) {
            std::printf("server: %s\n", qPrintable(error));
            return 1;
        }
        // Filled through the register class (the file's filler tunes SQLite itself).
        TestGenerator gen(78);
        // 4200 - 200 = 4000 tests in steps of 20, which makes 200 subjects with 20 tests each.
        for (int k = 0; k < ServerCount - HeavyCount; k += 20) {
            Subject other = gen.MakeSubject();
            reg->AddSubject(other);
            const Person person = gen.MakePerson();
            for (int i = 0; i < 20; ++i)
                if (!reg->Store(gen.MakeTest(person, gen.MakeMoment(), other.id))) {
                    std::printf("filling the server: %s\n", qPrintable(reg->LastError()));
                    return 1;
                }
        }
        Subject heavy = gen.MakeSubject();
        heavy.name = HeavySubject;
        reg->AddSubject(heavy);
        const Person person = gen.MakePerson();
        for (int i = 0; i < HeavyCount; ++i)
            reg->Store(gen.MakeTest(person, gen.MakeMoment(), heavy.id));
        // The total is counted, not taken from ServerCount, because StoreOne's tests stay in this
        // register too: an empty database ends with 4300 at the default runs.
        CliList(cli, server, std::min(runs, 20), int(reg->CountTests({}).value_or(0)), 30);
    }
    return 0;
}
