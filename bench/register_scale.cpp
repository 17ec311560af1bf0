// The register window's opening and first list at any size, against the database's own shell
// (sqlite3, psql) reading the same rows through the same index: prints both sides and their
// ratio for each register given, the median of alternated runs. Asserts nothing.
//   register_scale [--runs N] [--cli PATH/tintoral-cli] REGISTER.sqlite|postgresql://USER@HOST[:PORT]/DBNAME...
// For a register file it also times `tintoral-cli register list --subject` of the newest
// test's subject, a whole process, against sqlite3 printing the same rows as JSON; with
// --export, `tintoral-cli register export` (CSV) of every test against the shell writing
// the same rows' columns as CSV (sqlite3 -csv, psql's COPY … TO STDOUT).
// A server's password comes from libpq's own places (PGPASSFILE), for both sides.
// The opening is what the window asks of the register: the file opened, the newest test,
// the list of subjects counted and the page of it that holds the newest test's subject
// (found in the list's order), that subject and its count of tests, and the first page of
// its tests.
#include "register/Export.h"
#include "register/Register.h"
#include "register/SubjectPages.h"
#include "register/TestListModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QBuffer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds of the window's opening, or a negative number when the register fails.
double OpenAndList(const QString& path, qint64* tests, int* rows)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    std::unique_ptr<Register> reg = Register::Open(path, &error);
    if (!reg) {
        std::fprintf(stderr, "register_scale: %s\n", qPrintable(error));
        return -1;
    }
    TestSelection newest;
    newest.limit = 1;
    std::optional<qint64> subject;
    reg->ForEachTest(newest, TestParts::Summary, [&](const StoredTest& test) {
        subject = test.subjectId;
        return false;
    });
    SubjectPages subjects([&] { return reg.get(); });
    const std::optional<qint64> listed = subjects.CountOf(QString(), QString());
    bool read = false;
    if (listed) {
        subjects.Take(QString(), QString(), *listed);
        const std::optional<qint64> row = subject ? subjects.RowOf(*subject) : std::nullopt;
        read = subjects.Error().isEmpty() && (*listed == 0 || subjects.At(row.value_or(0)));
    }
    if (subject)
        reg->FindSubject(*subject);
    TestSelection shown;
    shown.subject = SubjectChoice::Listed(subject);
    *tests = reg->CountTests(shown).value_or(-1);
    TestListModel list;
    if (!read || !list.ShowTests(*reg, subject, &error)) {
        std::fprintf(stderr, "register_scale: %s\n", qPrintable(error.isEmpty() ? reg->LastError() : error));
        return -1;
    }
    *rows = list.rowCount();
    return timer.nsecsElapsed() / 1e6;
}

// Milliseconds of the database's own shell (sqlite3, or psql for a server) printing the
// newest test's subject's first page of tests through the index, the subject found through
// the index too.
double ShellAnchor(const QString& path, int rows)
{
    const bool server = path.startsWith(QLatin1String("postgres"));
    const QString sql = QStringLiteral(
        "SELECT t.id, t.moment, t.ranking FROM tests t WHERE t.subject_id %1 (SELECT subject_id FROM tests"
        " ORDER BY moment DESC, id DESC LIMIT 1) ORDER BY t.moment DESC, t.id DESC LIMIT %2;")
                            .arg(server ? QStringLiteral("IS NOT DISTINCT FROM") : QStringLiteral("IS"))
                            .arg(rows + 1);
    QElapsedTimer timer;
    timer.start();
    QProcess shell;
    if (server)
        shell.start(QStringLiteral("psql"), {QStringLiteral("-Atq"), QStringLiteral("-d"), path, QStringLiteral("-c"), sql});
    else
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), path, sql});
    shell.waitForFinished(60000);
    return shell.exitCode() == 0 ? timer.nsecsElapsed() / 1e6 : -1;
}

// Milliseconds of a whole process, or a negative number when it fails.
double Process(const QString& program, const QStringList& args, qint64* bytes = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (bytes)
        *bytes = p.readAllStandardOutput().size();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

// tintoral-cli's listing of the newest test's subject against sqlite3 printing the same
// fields of the same rows as JSON through the same indexes.
void ListAgainstShell(const QString& cli, const QString& path, int runs)
{
    QString error;
    std::unique_ptr<Register> reg = Register::Open(path, &error);
    if (!reg)
        return;
    TestSelection newest;
    newest.limit = 1;
    std::optional<qint64> subject;
    reg->ForEachTest(newest, TestParts::Summary, [&](const StoredTest& test) {
        subject = test.subjectId;
        return false;
    });
    const std::optional<Subject> found = subject ? reg->FindSubject(*subject) : std::nullopt;
    reg.reset();
    if (!found)
        return;
    const QStringList list{QStringLiteral("register"), QStringLiteral("list"), QStringLiteral("--subject"), found->name,
                           QStringLiteral("--register"), path};
    QString folded = found->name.toCaseFolded();
    folded.replace(u'\'', QLatin1String("''"));
    const QString sql = QStringLiteral(
        "SELECT t.four_rows AS fourRows, t.grey_order AS greyOrder, t.id, t.keys, t.moment, t.utc_offset, t.origin,"
        " t.ranking, s.name AS subject, t.conclusion FROM tests t LEFT JOIN subjects s ON s.id = t.subject_id"
        " WHERE t.subject_id = (SELECT id FROM subjects WHERE name_folded = '%1' ORDER BY id LIMIT 1)"
        " ORDER BY t.moment DESC, t.id DESC;").arg(folded);
    const QStringList shell{QStringLiteral("-readonly"), QStringLiteral("-json"), path, sql};
    qint64 ourBytes = 0, shellBytes = 0;
    Process(cli, list, &ourBytes); // the page cache warm for both
    Process(QStringLiteral("sqlite3"), shell, &shellBytes);
    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(Process(cli, list));
        theirs.push_back(Process(QStringLiteral("sqlite3"), shell));
    }
    const double a = Median(ours), b = Median(theirs);
    std::printf("%s: tintoral-cli register list --subject %.1f ms (%lld bytes); sqlite3 -json of the same rows %.1f ms"
                " (%lld bytes): %.2fx (target <= 1.5x), median of %d\n",
                qPrintable(path), a, ourBytes, b, shellBytes, a / b, runs);
}

// tintoral-cli's CSV export of every test against the database's shell writing the same
// columns of the same rows, joined to their subjects, in the same order, as CSV.
void ExportAgainstShell(const QString& cli, const QString& path, int runs)
{
    const bool server = path.startsWith(QLatin1String("postgres"));
    const QString select = QStringLiteral(
        "SELECT t.id, s.name, s.birth_year, s.sex, t.moment, t.utc_offset, t.grey_order, t.ranking, t.wins, t.four_rows,"
        " t.contradictory, t.keys, t.choice_ms, t.median_choice_ms, t.origin, t.conclusion, s.surname, s.first_name,"
        " s.patronymic, s.birth_date, s.education, s.occupation, s.referral FROM tests t LEFT JOIN subjects s"
        " ON s.id = t.subject_id ORDER BY t.moment DESC, t.id DESC");
    const QStringList ours{QStringLiteral("register"), QStringLiteral("export"), QStringLiteral("--register"), path};
    const QString shellProgram = server ? QStringLiteral("psql") : QStringLiteral("sqlite3");
    const QStringList shell = server ? QStringList{QStringLiteral("-Atq"), QStringLiteral("-d"), path, QStringLiteral("-c"),
                                                   QStringLiteral("COPY (%1) TO STDOUT WITH (FORMAT csv)").arg(select)}
                                     : QStringList{QStringLiteral("-readonly"), QStringLiteral("-csv"), path, select + u';'};
    qint64 ourBytes = 0, shellBytes = 0;
    Process(cli, ours, &ourBytes);
    Process(shellProgram, shell, &shellBytes);
    std::vector<double> a, b;
    for (int run = 0; run < runs; ++run) {
        a.push_back(Process(cli, ours));
        b.push_back(Process(shellProgram, shell));
    }
    std::printf("%s: tintoral-cli register export (CSV) %.0f ms (%lld bytes); %s, the same rows as CSV, %.0f ms (%lld bytes):"
                " %.2fx (target <= 1.5x), median of %d\n",
                qPrintable(path), Median(a), ourBytes, server ? "psql COPY" : "sqlite3 -csv", Median(b), shellBytes,
                Median(a) / Median(b), runs);

    // In this process: the export from the database's rows against the export written from
    // the tests as the register reads them (the way every server register was exported).
    QString error;
    std::unique_ptr<Register> reg = Register::Open(path, &error);
    if (!reg)
        return;
    const ExportOptions csv{ExportFormat::Csv, false, CsvLocale::Standard};
    auto fromRows = [&] {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString why;
        ExportTests(*reg, {}, csv, out, &why);
        return out.data();
    };
    auto fromTests = [&] {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ExportWriter writer(out, csv);
        QString why;
        writer.WriteStart();
        ForEachExportedTest(*reg, {}, false, [&](const StoredTest& test, const Subject* subject) {
            return writer.WriteTest(test, subject);
        }, &why);
        return out.data();
    };
    std::vector<double> rowsMs, testsMs;
    bool same = true;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray x = fromRows();
        rowsMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const QByteArray y = fromTests();
        testsMs.push_back(timer.nsecsElapsed() / 1e6);
        same = same && x == y;
    }
    std::printf("%s: the CSV in the process from the rows %.0f ms, from the tests %.0f ms (%s bytes), median of %d\n",
                qPrintable(path), Median(rowsMs), Median(testsMs), same ? "the same" : "NOT the same", runs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs of each side (default 15)."), QStringLiteral("n"), QStringLiteral("15")});
    parser.addOption({QStringLiteral("export"), QStringLiteral("Also time the CSV export of every test (runs: a fifth).")});
    parser.addOption({QStringLiteral("cli"), QStringLiteral("tintoral-cli to time (default: the build's)."), QStringLiteral("path")});
    parser.addPositionalArgument(QStringLiteral("registers"), QStringLiteral("Register files."));
    parser.process(app);
    const QString cli = parser.isSet(QStringLiteral("cli"))
                            ? parser.value(QStringLiteral("cli"))
                            : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tintoral-cli"));
    const int runs = std::clamp(parser.value(QStringLiteral("runs")).toInt(), 1, 200);
    for (const QString& path : parser.positionalArguments()) {
        std::vector<double> ours, shell;
        qint64 tests = 0;
        int rows = 0;
        OpenAndList(path, &tests, &rows); // the file in the page cache, the driver loaded
        for (int run = 0; run < runs; ++run) {
            ours.push_back(OpenAndList(path, &tests, &rows));
            shell.push_back(ShellAnchor(path, rows));
        }
        const double a = Median(ours), b = Median(shell);
        std::printf("%s: window open + first list %.1f ms (%d rows of the subject's %lld tests); %s, the same"
                    " page through the index, %.1f ms: %.2fx (target <= 1.5x), median of %d\n",
                    qPrintable(path), a, rows, tests, path.startsWith(QLatin1String("postgres")) ? "psql" : "sqlite3 shell",
                    b, a / b, runs);
        if (!path.startsWith(QLatin1String("postgres")))
            ListAgainstShell(cli, path, runs);
        if (parser.isSet(QStringLiteral("export")))
            ExportAgainstShell(cli, path, std::max(3, runs / 5));
    }
    return 0;
}
