// Faults that must lose nothing: a register whose process is killed while it stores, a
// full disk, a file size limit, a file that turns read-only, two processes storing at
// once, files that are not a register of ours, and values that look like SQL.
//
// Where a process must die or be limited, the real programs run as children: the
// generator (fillregister, which stores through Register::Store exactly as the
// application does) and tintoral-cli. Elsewhere the Register class is used directly.
//
// Root is not stopped by permission bits, so as root a read-only file is made with
// `chattr +i` and a full disk is a small tmpfs mounted in a private mount namespace;
// where either is not allowed the case is skipped with the reason.
#include "session/HeadlessHost.h"
#include "register/FinishedTest.h"
#include "register/Register.h"
#include "register/Register_p.h"
#include "register/RussianReasons.h"
#include "tests/support/Tmpfs.h"
#include "tools/fill/Generator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

const QString Cli = QStringLiteral(TINTORAL_CLI);
const QString Fill = QStringLiteral(FILLREGISTER);

std::string S(const QString& s) { return s.toStdString(); }

QByteArray Hash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// What is in a folder, less SQLite's own log and shared-memory files (-wal, -shm), which
// a connection to a file in write-ahead mode makes beside it even to read.
QStringList Entries(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& n) { return n.endsWith(QLatin1String("-wal")) || n.endsWith(QLatin1String("-shm")); });
    return names;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool IsOneLine(const QString& s) { return !s.trimmed().isEmpty() && !s.trimmed().contains(u'\n'); }

struct Outcome {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QByteArray out, err;
};

Outcome RunProgram(const QString& program, const QStringList& args, const std::function<void()>& inChild = {})
{
    QProcess p;
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitCode(), p.exitStatus(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The ids a child printed, each on a whole line: the tests it was told are stored.
QSet<QUuid> Acknowledged(const QByteArray& out)
{
    QSet<QUuid> ids;
    const QList<QByteArray> lines = out.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) // the last piece has no line end yet
        ids.insert(QUuid::fromString(QString::fromLatin1(lines[i])));
    return ids;
}

std::unique_ptr<Register> OpenOrFail(const QString& path)
{
    QString error;
    auto reg = Register::Open(path, &error);
    EXPECT_TRUE(reg) << "cannot open " << S(path) << ": " << S(error);
    return reg;
}

QString IntegrityCheck(Register& reg)
{
    QSqlQuery q(RegisterConnection(reg));
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
        return QStringLiteral("integrity_check did not run");
    QStringList rows;
    while (q.next())
        rows.append(q.value(0).toString());
    return rows.join(u'\n');
}

QSet<QUuid> StoredIds(Register& reg)
{
    QSet<QUuid> ids;
    EXPECT_TRUE(reg.ForEachTest({}, TestParts::Whole, [&](const StoredTest& t) {
        ids.insert(t.id);
        return true;
    })) << S(reg.LastError());
    return ids;
}

// A stored test is whole when its answer record plays through the sequencer to exactly
// the report and keys it was stored with.
std::string WholeTestProblem(const StoredTest& t)
{
    HeadlessHost host;
    host.moment = t.LocalMoment();
    host.locale = QLocale(t.localeName);
    const QString replay = ReplayRecord(host, t.record);
    if (!replay.isEmpty())
        return "the record does not replay: " + S(replay);
    const FinishedTest again = FinishTest(host.Session, host.ReportMoment(), host.locale, GenderOfStoredReport(t));
    if (again.report.Lines() != t.reportLines)
        return "the replayed report differs from the stored one";
    if (again.report.Keys() != t.keys)
        return "the replayed keys differ from the stored ones";
    if (t.reportLines.isEmpty())
        return "no report stored";
    return {};
}

void ExpectAllWhole(Register& reg)
{
    int n = 0;
    reg.ForEachTest({}, TestParts::Whole, [&](const StoredTest& t) {
        EXPECT_EQ(WholeTestProblem(t), "") << "test " << S(t.id.toString());
        ++n;
        return true;
    });
    EXPECT_GT(n, 0);
}

// A register with a few realistic tests, closed again; returns their ids.
QSet<QUuid> MakeRegister(const QString& path, int count, std::uint32_t seed = 7)
{
    QSet<QUuid> ids;
    auto reg = OpenOrFail(path);
    if (!reg)
        return ids;
    FillOptions options;
    options.count = count;
    options.subjects = 3;
    options.seed = seed;
    QString error;
    EXPECT_TRUE(FillRegister(*reg, options, [&](const StoredTest& t) { ids.insert(t.id); }, &error)) << S(error);
    return ids;
}

// A fill in batches, played on threads while the batch before is stored, gives the register
// a fill on one thread gives: the same tests (but for their new ids) in the same order, each
// acknowledged once, each replaying to the report it was stored with.
TEST(Fill, ThreadedBatchesStoreWhatOneThreadStoresAndEveryTestReplays)
{
    QTemporaryDir dir;
    std::vector<QByteArray> order[2]; // each test as it was acknowledged: its record and report
    QSet<QUuid> ids[2];
    QList<StoredTest> kept;
    for (int run = 0; run < 2; ++run) {
        QString error;
        std::unique_ptr<Register> reg = Register::Open(dir.filePath(QStringLiteral("fill%1.sqlite").arg(run)), &error);
        ASSERT_TRUE(reg) << error.toStdString();
        FillOptions options;
        options.count = 4321; // two whole batches and a part
        options.subjects = 12;
        options.seed = 11;
        options.threads = run == 0 ? 1 : 4;
        ASSERT_TRUE(FillRegister(*reg, options, [&](const StoredTest& t) {
            order[run].push_back(t.recordJson + '\n' + t.reportLines.join('\n'));
            ids[run].insert(t.id);
        }, &error)) << error.toStdString();
        ASSERT_TRUE(reg->ForEachTest({}, TestParts::Whole, [&](const StoredTest& t) {
            if (run == 1)
                kept.append(t);
            return true;
        })) << reg->LastError().toStdString();
    }
    EXPECT_TRUE(order[0] == order[1]) << "the same tests in the same order";
    EXPECT_EQ(ids[1].size(), 4321) << "each test acknowledged once";
    ASSERT_EQ(kept.size(), 4321);
    for (qsizetype k = 0; k < kept.size(); k += 97) {
        const StoredTest& t = kept[k];
        EXPECT_TRUE(ids[1].contains(t.id));
        QString why;
        const std::optional<StoredTest> again = RecomposeReport(t, GenderOfStoredReport(t), &why);
        ASSERT_TRUE(again) << why.toStdString();
        EXPECT_EQ(again->reportLines, t.reportLines) << k;
        EXPECT_EQ(again->keys, t.keys) << k;
    }
}

// One realistic test not yet stored.
StoredTest OneTest(std::uint32_t seed, std::optional<qint64> subjectId = std::nullopt)
{
    TestGenerator gen(seed);
    return gen.MakeTest(gen.MakePerson(), gen.MakeMoment(), subjectId);
}

// The command line that plays `t` through tintoral-cli.
QStringList CliRunArgs(const StoredTest& t)
{
    QStringList clicks, answers;
    std::uint32_t seconds = 0;
    for (const TRecordEvent& e : t.record.events) {
        if (e.kind == TRecordEvent::Choice)
            clicks.append(QString::number(e.value));
        else if (e.kind == TRecordEvent::Dialog)
            answers.append(QString::number(e.value));
        else if (e.kind == TRecordEvent::Clock)
            seconds = e.seconds;
    }
    QStringList args{QStringLiteral("run"), QStringLiteral("--time"), QString::number(seconds), QStringLiteral("--clicks"),
                     clicks.join(u',')};
    if (!answers.isEmpty())
        args += {QStringLiteral("--answers"), answers.join(u',')};
    return args;
}

// `chattr +i`: a file that nobody, root included, may write, even through a descriptor
// opened before. Undone when the object goes.
class Immutable {
public:
    explicit Immutable(QStringList paths) : m_paths(std::move(paths))
    {
        for (const QString& p : m_paths) {
            if (!QFile::exists(p))
                continue;
            const Outcome r = RunProgram(QStringLiteral("chattr"), {QStringLiteral("+i"), p});
            if (r.exitCode != 0) {
                m_error = "chattr +i is not allowed here: " + r.err.trimmed().toStdString();
                return;
            }
            m_done.append(p);
        }
    }
    ~Immutable()
    {
        for (const QString& p : m_done)
            RunProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), p});
    }
    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    QStringList m_paths, m_done;
    std::string m_error;
};

class RegisterFault : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString In(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------------------
// SIGKILL at random moments

// The generator stores test after test (one fsync'd transaction each) and prints each
// id once Store has returned; it is killed after a random delay, again and again on the
// same file. Each time the register must be sound and hold exactly the acknowledged
// tests, perhaps plus the one in flight, and every test in it must be whole.
TEST_F(RegisterFault, KilledWhileStoringLosesNothingAcknowledged)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    std::mt19937 rng(std::random_device{}());
    const std::uint32_t seed = rng();
    SCOPED_TRACE("seed " + std::to_string(seed));
    rng.seed(seed);

    QSet<QUuid> expected; // acknowledged so far
    int inFlightKept = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess child;
        child.start(Fill, {QStringLiteral("--register"), path, QStringLiteral("--count"), QStringLiteral("-1"),
                           QStringLiteral("--subjects"), QStringLiteral("2"), QStringLiteral("--seed"),
                           QString::number(rng()), QStringLiteral("--durable"), QStringLiteral("--ids")});
        ASSERT_TRUE(child.waitForStarted());
        // Most of a child's life is spent storing once it has started up.
        const int delayMs = 150 + int(rng() % 900);
        child.waitForFinished(delayMs);
        ASSERT_EQ(child.state(), QProcess::Running) << "the generator ended by itself: " << child.readAllStandardError().toStdString();
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        const QSet<QUuid> acked = Acknowledged(child.readAllStandardOutput());
        expected.unite(acked);

        auto reg = OpenOrFail(path);
        ASSERT_TRUE(reg);
        EXPECT_EQ(IntegrityCheck(*reg), QStringLiteral("ok"));
        const QSet<QUuid> stored = StoredIds(*reg);
        for (const QUuid& id : expected)
            EXPECT_TRUE(stored.contains(id)) << "acknowledged test lost: " << S(id.toString());
        const QSet<QUuid> extra = QSet<QUuid>(stored).subtract(expected);
        EXPECT_LE(extra.size(), 1) << "more than the one test in flight appeared";
        inFlightKept += int(extra.size());
        expected.unite(extra); // the one in flight is in the register from now on
        for (const QUuid& id : acked + extra) {
            const std::optional<StoredTest> t = reg->Find(id);
            ASSERT_TRUE(t) << S(reg->LastError());
            EXPECT_EQ(WholeTestProblem(*t), "") << "test " << S(id.toString());
        }
        std::printf("round %d: killed after %d ms, %lld acknowledged, %lld in flight kept\n", round, delayMs,
                    qint64(acked.size()), qint64(extra.size()));
    }
    EXPECT_GT(expected.size(), 8) << "the children hardly stored anything before they were killed";
    std::printf("%lld tests in the register, %d of them stored in flight\n", qint64(expected.size()), inFlightKept);
}

// The same through tintoral-cli, one process per test as a script would run it: every
// third process is killed at a random moment of its life, mostly late, when it stores.
TEST_F(RegisterFault, CliKilledWhileStoringLosesNothingAcknowledged)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    std::mt19937 rng(std::random_device{}());
    const std::uint32_t seed = rng();
    SCOPED_TRACE("seed " + std::to_string(seed));
    rng.seed(seed);

    QSet<QUuid> acked;
    int killed = 0;
    double lifeMs = 0; // of a whole run: the shorter of the first two
    for (int i = 0; i < 18; ++i) {
        const QStringList args = CliRunArgs(OneTest(rng())) + QStringList{QStringLiteral("--store"), QStringLiteral("--register"), path};
        QElapsedTimer timer;
        timer.start();
        QProcess child;
        child.start(Cli, args);
        ASSERT_TRUE(child.waitForStarted());
        if (i % 3 == 2 && lifeMs > 0) {
            child.waitForFinished(int(lifeMs * std::uniform_real_distribution<double>(0.1, 0.9)(rng)));
            if (child.state() == QProcess::Running) {
                ::kill(pid_t(child.processId()), SIGKILL);
                ++killed;
            }
        }
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(30000));
        if (child.exitStatus() == QProcess::NormalExit) {
            ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
            const QJsonObject out = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
            acked.insert(QUuid::fromString(out.value(QStringLiteral("stored")).toString()));
            if (i < 2)
                lifeMs = lifeMs > 0 ? std::min(lifeMs, timer.nsecsElapsed() / 1e6) : timer.nsecsElapsed() / 1e6;
        }
    }
    ASSERT_GT(killed, 0) << "every process ended before it could be killed";

    auto reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    EXPECT_EQ(IntegrityCheck(*reg), QStringLiteral("ok"));
    const QSet<QUuid> stored = StoredIds(*reg);
    for (const QUuid& id : acked)
        EXPECT_TRUE(stored.contains(id)) << "acknowledged test lost: " << S(id.toString());
    EXPECT_LE(QSet<QUuid>(stored).subtract(acked).size(), killed);
    ExpectAllWhole(*reg);
    std::printf("%d processes killed, %lld acknowledged, %lld in the register\n", killed, qint64(acked.size()),
                qint64(stored.size()));
}

// ---------------------------------------------------------------------------------------
// Disk full, file size limit, read-only file

// A register on a small tmpfs that fills up: Store fails with a one-line reason, the
// register stays sound with every test stored before, and once there is room the same
// connection stores again.
TEST_F(RegisterFault, FullDiskFailsClearlyAndKeepsTheOldTests)
{
    Tmpfs disk(In(QStringLiteral("диск")), 4 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "a full disk needs a small tmpfs: " << disk.Error();
    const QString path = In(QStringLiteral("диск/register.sqlite"));
    const QSet<QUuid> old = MakeRegister(path, 20);
    ASSERT_EQ(old.size(), 20);

    auto reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    ASSERT_EQ(disk.Fill(QStringLiteral("filler")), ENOSPC);
    QSet<QUuid> stored = old;
    QString error;
    for (std::uint32_t seed = 100; seed < 400 && error.isEmpty(); ++seed) {
        const StoredTest t = OneTest(seed);
        if (reg->Store(t))
            stored.insert(t.id); // the last free pages may still take one
        else
            error = reg->LastError();
    }
    ASSERT_FALSE(error.isEmpty()) << "300 tests were stored on a full disk";
    EXPECT_TRUE(IsOneLine(error)) << S(error);
    EXPECT_TRUE(error.contains(QStringLiteral("full"), Qt::CaseInsensitive)) << "the reason does not say the disk is full: " << S(error);
    EXPECT_EQ(StoredIds(*reg), stored);

    ASSERT_TRUE(QFile::remove(In(QStringLiteral("диск/filler"))));
    const StoredTest after = OneTest(999);
    EXPECT_TRUE(reg->Store(after)) << S(reg->LastError());
    reg.reset();

    reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    EXPECT_EQ(IntegrityCheck(*reg), QStringLiteral("ok"));
    EXPECT_EQ(StoredIds(*reg), stored + QSet<QUuid>{after.id});
    ExpectAllWhole(*reg);
}

// A file size limit (RLIMIT_FSIZE, SIGXFSZ ignored) stops the generator's writes part
// way, as a full disk does, on any machine and for any user.
TEST_F(RegisterFault, FileSizeLimitFailsClearlyAndKeepsTheOldTests)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    const QSet<QUuid> old = MakeRegister(path, 30);
    ASSERT_EQ(old.size(), 30);
    const qint64 size = QFileInfo(path).size();

    const Outcome r = RunProgram(Fill,
                             {QStringLiteral("--register"), path, QStringLiteral("--count"), QStringLiteral("100000"),
                              QStringLiteral("--subjects"), QStringLiteral("0"), QStringLiteral("--durable"), QStringLiteral("--ids")},
                             [size] {
                                 ::signal(SIGXFSZ, SIG_IGN);
                                 struct rlimit limit {};
                                 ::getrlimit(RLIMIT_FSIZE, &limit);
                                 limit.rlim_cur = rlim_t(size + 64 * 1024);
                                 ::setrlimit(RLIMIT_FSIZE, &limit);
                             });
    ASSERT_EQ(r.status, QProcess::NormalExit) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(IsOneLine(QString::fromUtf8(r.err))) << r.err.toStdString();
    const QSet<QUuid> acked = Acknowledged(r.out);
    EXPECT_LT(acked.size(), 100000);

    auto reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    EXPECT_EQ(IntegrityCheck(*reg), QStringLiteral("ok"));
    EXPECT_EQ(StoredIds(*reg), old + acked);
    ExpectAllWhole(*reg);
}

// The register file and its journal become read-only while the register is open (as
// root by `chattr +i`, which stops writes even through descriptors already open): Store
// fails with a one-line reason; once writable again, every old test is there and whole.
TEST_F(RegisterFault, FileTurnedReadOnlyWhileOpenFailsClearly)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    const QSet<QUuid> old = MakeRegister(path, 10);
    auto reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    ASSERT_TRUE(reg->Store(OneTest(50))) << S(reg->LastError()); // the journal is open now
    QSet<QUuid> stored = StoredIds(*reg);
    {
        Immutable frozen({path, path + QStringLiteral("-wal"), path + QStringLiteral("-journal")});
        if (!frozen.Ok())
            GTEST_SKIP() << frozen.Error();
        const QByteArray before = Hash(path);
        EXPECT_FALSE(reg->Store(OneTest(51))) << "a test was stored into a read-only file";
        EXPECT_TRUE(IsOneLine(reg->LastError())) << S(reg->LastError());
        EXPECT_EQ(Hash(path), before);
    }
    reg.reset();
    reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    EXPECT_EQ(IntegrityCheck(*reg), QStringLiteral("ok"));
    EXPECT_EQ(StoredIds(*reg), stored);
    ExpectAllWhole(*reg);
}

// A register that is read-only before it is opened (chmod 0400 for an ordinary user; as
// root `chattr +i`): either Open refuses with a reason or Store does, and the file is
// left byte for byte as it was, both through the class and through tintoral-cli.
TEST_F(RegisterFault, ReadOnlyFileIsNeverWritten)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    const QSet<QUuid> old = MakeRegister(path, 10);
    std::optional<Immutable> frozen;
    if (::geteuid() == 0) {
        frozen.emplace(QStringList{path});
        if (!frozen->Ok())
            GTEST_SKIP() << "running as root, a read-only file needs chattr +i: " << frozen->Error();
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
    }
    const QByteArray before = Hash(path);

    QString error;
    auto reg = Register::Open(path, &error);
    if (reg) {
        EXPECT_FALSE(reg->Store(OneTest(60))) << "a test was stored into a read-only file";
        EXPECT_TRUE(IsOneLine(reg->LastError())) << S(reg->LastError());
        EXPECT_EQ(StoredIds(*reg), old) << "the old tests cannot be read";
        reg.reset();
    } else {
        EXPECT_TRUE(IsOneLine(error)) << S(error);
    }
    const Outcome r = RunProgram(Cli, CliRunArgs(OneTest(61)) + QStringList{QStringLiteral("--store"), QStringLiteral("--register"), path});
    EXPECT_NE(r.exitCode, 0) << "tintoral-cli stored into a read-only file";
    EXPECT_TRUE(IsOneLine(QString::fromUtf8(r.err))) << r.err.toStdString();
    EXPECT_EQ(Hash(path), before);

    frozen.reset();
    ::chmod(QFile::encodeName(path).constData(), 0600);
    reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    EXPECT_EQ(StoredIds(*reg), old);
}

// A register that cannot be written, because of the file or of its folder (as root: `chattr
// +i`): it is browsed, searched, exported and its protocols saved through tintoral-cli as
// any other; each write is refused with the reason, and nothing in it or beside it changes.
struct ReadOnlyPlace {
    const char* label;
    bool folder; // the folder is read-only, else the file
};

class ReadOnlyRegister : public RegisterFault, public ::testing::WithParamInterface<ReadOnlyPlace> {};

TEST_P(ReadOnlyRegister, IsReadAsAnyOtherAndOnlyWritingIsRefused)
{
    QTemporaryDir out; // where the exports and protocols go
    const QString folder = In(QStringLiteral("картотека"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/register.sqlite");
    MakeRegister(path, 6);
    std::unique_ptr<Register> before = OpenOrFail(path);
    ASSERT_TRUE(before);
    const std::optional<QList<Subject>> subjects = before->Subjects();
    ASSERT_TRUE(subjects && !subjects->isEmpty());
    const Subject someone = subjects->first();
    const QSet<QUuid> ids = StoredIds(*before);
    const QUuid one = *ids.begin();
    before.reset();

    std::optional<Immutable> frozen;
    if (::geteuid() == 0) {
        frozen.emplace(QStringList{GetParam().folder ? folder : path});
        if (!frozen->Ok())
            GTEST_SKIP() << "running as root, a read-only place needs chattr +i: " << frozen->Error();
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(GetParam().folder ? folder : path).constData(), GetParam().folder ? 0500 : 0400), 0);
    }
    const QByteArray hash = Hash(path);
    const QStringList inFolder = Entries(folder);

    auto cli = [&](QStringList args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(Cli, args << QStringLiteral("--register") << path);
        p.waitForFinished(60000);
        return Outcome{p.exitCode(), p.exitStatus(), p.readAllStandardOutput(), p.readAllStandardError()};
    };
    // Reading.
    const Outcome list = cli({QStringLiteral("register"), QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("text")});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.out.count('\n'), ids.size());
    const Outcome found = cli({QStringLiteral("register"), QStringLiteral("list"), QStringLiteral("--subject"), someone.name.toLower()});
    EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.contains(someone.name.toUtf8())) << found.out.toStdString();
    const Outcome shown = cli({QStringLiteral("register"), QStringLiteral("show"), one.toString(QUuid::WithoutBraces),
                               QStringLiteral("--format"), QStringLiteral("text")});
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_FALSE(shown.out.isEmpty());
    const QString csv = out.filePath(QStringLiteral("tests.csv")), xlsx = out.filePath(QStringLiteral("tests.xlsx")),
                  pdf = out.filePath(QStringLiteral("protocol.pdf"));
    const Outcome exported = cli({QStringLiteral("register"), QStringLiteral("export"), QStringLiteral("--output"), csv});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_GT(QFileInfo(csv).size(), 0);
    const Outcome book = cli({QStringLiteral("register"), QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("xlsx"),
                              QStringLiteral("--output"), xlsx});
    EXPECT_EQ(book.exitCode, 0) << book.err.toStdString();
    const Outcome protocol = cli({QStringLiteral("register"), QStringLiteral("show"), one.toString(QUuid::WithoutBraces),
                                  QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"), pdf});
    EXPECT_EQ(protocol.exitCode, 0) << protocol.err.toStdString();
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);

    // Writing: refused, the reason names the file and what is read-only.
    const QString reason = GetParam().folder ? QStringLiteral("the folder %1 is read-only").arg(folder) : QStringLiteral("the file is read-only");
    const QList<QStringList> writes = {
        {QStringLiteral("register"), QStringLiteral("conclude"), one.toString(QUuid::WithoutBraces), QStringLiteral("--text"), QStringLiteral("x")},
        {QStringLiteral("register"), QStringLiteral("delete"), one.toString(QUuid::WithoutBraces)},
        CliRunArgs(OneTest(70)) << QStringLiteral("--store"),
    };
    for (const QStringList& write : writes) {
        const Outcome r = cli(write);
        EXPECT_EQ(r.exitCode, 2) << write.join(u' ').toStdString();
        EXPECT_EQ(QString::fromUtf8(r.err).trimmed(), QStringLiteral("tintoral-cli: %1: %2").arg(path, reason)) << r.err.toStdString();
    }
    EXPECT_EQ(Hash(path), hash);
    EXPECT_EQ(Entries(folder), inFolder) << "nothing made beside it";
    frozen.reset();
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

INSTANTIATE_TEST_SUITE_P(Place, ReadOnlyRegister,
                         ::testing::Values(ReadOnlyPlace{"File", false}, ReadOnlyPlace{"Folder", true}),
                         [](const ::testing::TestParamInfo<ReadOnlyPlace>& info) { return std::string(info.param.label); });

// A report, an export, a protocol or a copy named with the register's own file (or its
// -wal, or another name of it) would take the register's place under every program that
// has it open, and a test stored meanwhile would go into a file that is gone: each is
// refused, with the reason, and the register keeps everything.
TEST_F(RegisterFault, NothingIsSavedInTheRegistersPlace)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    const QSet<QUuid> old = MakeRegister(path, 3);
    const QString other = In(QStringLiteral("another name.sqlite"));
    ASSERT_TRUE(QFile::link(path, other));
    const QString id = old.begin()->toString(QUuid::WithoutBraces);
    const QList<QStringList> saves = {
        CliRunArgs(OneTest(90)) << QStringLiteral("--store") << QStringLiteral("--output") << path,
        {QStringLiteral("register"), QStringLiteral("export"), QStringLiteral("--output"), path + QStringLiteral("-wal")},
        {QStringLiteral("register"), QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("xlsx"), QStringLiteral("--output"), other},
        {QStringLiteral("register"), QStringLiteral("show"), id, QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"), path},
    };
    for (const QStringList& save : saves) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(Cli, QStringList(save) << QStringLiteral("--register") << path);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_NE(p.exitCode(), 0) << S(save.join(u' '));
        EXPECT_TRUE(err.contains(QStringLiteral("it is the register itself"))) << S(err);
        EXPECT_TRUE(IsOneLine(err)) << S(err);
    }
    std::unique_ptr<Register> reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    EXPECT_FALSE(reg->SaveCopy(other));
    EXPECT_TRUE(reg->LastError().contains(QStringLiteral("cannot replace the register itself"))) << S(reg->LastError());
    EXPECT_EQ(IntegrityCheck(*reg), QStringLiteral("ok"));
    EXPECT_EQ(StoredIds(*reg), old);
}

// ---------------------------------------------------------------------------------------
// Busy: another program's lock

// Another program that holds the register locked until it is released: Python's sqlite3
// (the system's SQLite, as every program here) in a child process. `Exclusive`: SQLite's
// exclusive locking mode, which keeps even readers out; else a write begun, which keeps
// other writers out.
class Locker {
public:
    enum Kind { Exclusive, Writing };
    Locker(const QString& path, Kind kind)
    {
        const QString begin = kind == Exclusive ? QStringLiteral("db.execute('PRAGMA locking_mode = EXCLUSIVE'); db.execute('BEGIN EXCLUSIVE')")
                                                : QStringLiteral("db.execute('BEGIN IMMEDIATE')");
        m_child.start(QStringLiteral(TINTORAL_PYTHON),
                      {QStringLiteral("-c"), QStringLiteral("import sqlite3, sys\n"
                                                            "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                                            "%1\n"
                                                            "db.execute('SELECT count(*) FROM tests').fetchall()\n"
                                                            "print('locked', flush=True)\n"
                                                            "sys.stdin.read()\n")
                                             .arg(begin),
                       path});
        m_ok = m_child.waitForReadyRead(30000) && m_child.readLine().trimmed() == "locked";
    }
    ~Locker() { Release(); }
    bool Ok() const { return m_ok; }
    qint64 Pid() const { return m_child.processId(); }
    void Release()
    {
        if (m_child.state() == QProcess::NotRunning)
            return;
        m_child.closeWriteChannel();
        m_child.waitForFinished(30000);
    }

private:
    QProcess m_child;
    bool m_ok = false;
};

class BusyRegister : public RegisterFault {
protected:
    void SetUp() override
    {
        RegisterFault::SetUp();
        SetRegisterBusyTimeout(300);
    }
    void TearDown() override { SetRegisterBusyTimeout(5000); }
};

// Opening a register another program holds locked: after the wait, said to be busy (the
// code, the English reason and the Russian sentence), never damaged; once the lock is gone
// it opens and holds everything. A lock released within the wait is simply waited for.
TEST_F(BusyRegister, ALockedFileIsBusyNeverDamaged)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    const QSet<QUuid> old = MakeRegister(path, 4);
    {
        Locker locker(path, Locker::Exclusive);
        ASSERT_TRUE(locker.Ok());
        FailureFacts failure;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(Register::Open(path, &failure));
        EXPECT_LT(clock.elapsed(), 5000) << "the wait is bounded";
        EXPECT_EQ(ClassifyFailure(failure), FailureCause::Busy) << S(failure.text);
        EXPECT_EQ(failure.sqlError.nativeErrorCode().toInt() & 0xff, 5) << S(failure.text);
        EXPECT_TRUE(failure.text.contains(QStringLiteral("busy"))) << S(failure.text);
        EXPECT_FALSE(failure.text.contains(QStringLiteral("damaged"))) << S(failure.text);
        const QString sentence = RussianReason(failure, path);
        EXPECT_TRUE(sentence.contains(QStringLiteral("«%1» сейчас занята другой программой").arg(path))) << S(sentence);
        EXPECT_FALSE(sentence.contains(QStringLiteral("повреждён"))) << S(sentence);
        // The command-line tool says the same, in one line, and changes nothing.
        SetRegisterBusyTimeout(5000);
        const Outcome r = RunProgram(Cli, {QStringLiteral("register"), QStringLiteral("list"), QStringLiteral("--register"), path});
        SetRegisterBusyTimeout(300);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains("busy: another program is using it, try again")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("damaged")) << r.err.toStdString();
    }
    std::unique_ptr<Register> reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    EXPECT_EQ(StoredIds(*reg), old);
    reg.reset();

    SetRegisterBusyTimeout(3000);
    Locker brief(path, Locker::Exclusive);
    ASSERT_TRUE(brief.Ok());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(pid_t(brief.Pid()), SIGKILL);
    });
    QString error;
    reg = Register::Open(path, &error);
    release.join();
    EXPECT_TRUE(reg) << "a lock of a moment is waited for: " << S(error);
}

// A store while another program holds the lock fails as busy (its code kept for the
// message), leaves the register as it was, and the same store goes through once it is free.
TEST_F(BusyRegister, AStoreMetByALockIsBusyAndGoesThroughAfter)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    const QSet<QUuid> old = MakeRegister(path, 3);
    std::unique_ptr<Register> reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    const StoredTest test = OneTest(80);
    {
        Locker locker(path, Locker::Writing);
        ASSERT_TRUE(locker.Ok());
        EXPECT_FALSE(reg->Store(test));
        EXPECT_EQ(ClassifyFailure(FailureOf(*reg)), FailureCause::Busy) << S(reg->LastError());
        EXPECT_TRUE(RussianReason(FailureOf(*reg), path).contains(QStringLiteral("занята"))) << S(reg->LastError());
    }
    EXPECT_EQ(StoredIds(*reg), old);
    EXPECT_TRUE(reg->Store(test)) << S(reg->LastError());
    EXPECT_EQ(StoredIds(*reg), old + QSet<QUuid>{test.id});
    EXPECT_EQ(IntegrityCheck(*reg), QStringLiteral("ok"));
}

// ---------------------------------------------------------------------------------------
// Two processes at once

// Two generators store into one file at the same time (each commit waits for the other's
// lock): both finish, and every test either acknowledged is there, none more.
TEST_F(RegisterFault, TwoProcessesStoringAtOnceBothSucceed)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    MakeRegister(path, 1); // both start on an existing register
    const QSet<QUuid> first = StoredIds(*OpenOrFail(path));
    QProcess a, b;
    a.start(Fill, {QStringLiteral("--register"), path, QStringLiteral("--count"), QStringLiteral("150"), QStringLiteral("--subjects"),
                   QStringLiteral("2"), QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--durable"), QStringLiteral("--ids")});
    b.start(Fill,
            {QStringLiteral("--register"), path, QStringLiteral("--count"), QStringLiteral("150"), QStringLiteral("--subjects"),
             QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("2"), QStringLiteral("--durable"), QStringLiteral("--ids")});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    const QSet<QUuid> fromA = Acknowledged(a.readAllStandardOutput());
    const QSet<QUuid> fromB = Acknowledged(b.readAllStandardOutput());
    EXPECT_EQ(fromA.size(), 150);
    EXPECT_EQ(fromB.size(), 150);

    auto reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    EXPECT_EQ(IntegrityCheck(*reg), QStringLiteral("ok"));
    EXPECT_EQ(StoredIds(*reg), first + fromA + fromB);
    EXPECT_EQ(reg->CountTests({}), 301);
}

// ---------------------------------------------------------------------------------------
// Files that are not a register of ours

struct NotARegister {
    const char* label;
    std::function<void(const QString& path)> make;
};

class Unusable : public RegisterFault, public ::testing::WithParamInterface<NotARegister> {};

// Open refuses with one line of reason, tintoral-cli with one line naming the file and
// exit code 2, and neither changes a byte of it or leaves anything beside it.
TEST_P(Unusable, IsRefusedAndLeftUntouched)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    GetParam().make(path);
    const QByteArray before = QFileInfo(path).isDir() ? QByteArray("<dir>") : Hash(path);
    const QStringList entries = Entries(dir.path());

    QString error;
    auto reg = Register::Open(path, &error);
    EXPECT_FALSE(reg) << "opened";
    EXPECT_TRUE(IsOneLine(error)) << S(error);
    reg.reset();
    EXPECT_EQ(QFileInfo(path).isDir() ? QByteArray("<dir>") : Hash(path), before);
    EXPECT_EQ(Entries(dir.path()), entries);

    for (const QStringList& args : {QStringList{QStringLiteral("register"), QStringLiteral("list")},
                                    CliRunArgs(OneTest(3)) + QStringList{QStringLiteral("--store")}}) {
        SCOPED_TRACE(S(args.join(u' ')));
        const Outcome r = RunProgram(Cli, args + QStringList{QStringLiteral("--register"), path});
        EXPECT_EQ(r.exitCode, 2);
        const QString err = QString::fromUtf8(r.err);
        EXPECT_TRUE(IsOneLine(err)) << S(err);
        EXPECT_TRUE(err.contains(path)) << "does not name the file: " << S(err);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_EQ(QFileInfo(path).isDir() ? QByteArray("<dir>") : Hash(path), before);
    EXPECT_EQ(Entries(dir.path()), entries);
}

// A real register of a few tests, then damaged.
QByteArray RealRegisterBytes(const QString& path)
{
    const QString scratch = path + QStringLiteral(".real");
    MakeRegister(scratch, 40);
    QFile f(scratch);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(scratch + suffix);
    return bytes;
}

QByteArray RandomBytes(int size)
{
    std::mt19937 rng(size);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(rng());
    return bytes;
}

void PrintTo(const NotARegister& c, std::ostream* os) { *os << c.label; }

INSTANTIATE_TEST_SUITE_P(
    Files, Unusable,
    ::testing::Values(
        NotARegister{"RandomBytes", [](const QString& p) { WriteFile(p, RandomBytes(64 * 1024)); }},
        NotARegister{"Text", [](const QString& p) { WriteFile(p, "Это не картотека, а письмо.\n"); }},
        // Empty: SQLite would take it for a new database and write a schema into it.
        NotARegister{"Empty", [](const QString& p) { WriteFile(p, {}); }},
        NotARegister{"TruncatedRegister",
                     [](const QString& p) {
                         const QByteArray real = RealRegisterBytes(p);
                         WriteFile(p, real.left(real.size() / 2));
                     }},
        NotARegister{"RegisterWithPagesOverwritten",
                     [](const QString& p) {
                         QByteArray real = RealRegisterBytes(p);
                         const QByteArray noise = RandomBytes(8192);
                         real.replace(4096, noise.size(), noise); // the header page stays sound
                         WriteFile(p, real);
                     }},
        NotARegister{"Directory", [](const QString& p) { QDir().mkpath(p); }}),
    [](const auto& info) { return std::string(info.param.label); });

// A register written by a newer program: opened read-only with one line of reason, its
// tests readable, nothing stored, the file unchanged.
TEST_F(RegisterFault, NewerSchemaOpensReadOnlyAndUnchanged)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    const QSet<QUuid> old = MakeRegister(path, 5);
    {
        auto reg = OpenOrFail(path);
        ASSERT_TRUE(reg);
        QSqlQuery q(RegisterConnection(*reg));
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = 9999")));
    }
    const QByteArray before = Hash(path);
    const QStringList entries = Entries(dir.path());

    QString error;
    auto reg = Register::Open(path, &error);
    ASSERT_TRUE(reg) << S(error);
    EXPECT_TRUE(reg->IsReadOnly());
    EXPECT_TRUE(IsOneLine(reg->ReadOnlyReason())) << S(reg->ReadOnlyReason());
    EXPECT_EQ(StoredIds(*reg), old);
    EXPECT_FALSE(reg->Store(OneTest(70)));
    EXPECT_TRUE(IsOneLine(reg->LastError())) << S(reg->LastError());
    Subject s;
    s.name = QStringLiteral("Новый");
    EXPECT_FALSE(reg->AddSubject(s));
    EXPECT_FALSE(reg->DeleteTest(*old.begin()));
    reg.reset();
    EXPECT_EQ(Hash(path), before);

    const Outcome list = RunProgram(Cli, {QStringLiteral("register"), QStringLiteral("list"), QStringLiteral("--register"), path});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(list.out).array().size(), old.size());
    const Outcome store = RunProgram(Cli, CliRunArgs(OneTest(71)) + QStringList{QStringLiteral("--store"), QStringLiteral("--register"), path});
    EXPECT_EQ(store.exitCode, 2);
    EXPECT_TRUE(IsOneLine(QString::fromUtf8(store.err))) << store.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(store.err).contains(path)) << store.err.toStdString();
    EXPECT_EQ(Hash(path), before);
    EXPECT_EQ(Entries(dir.path()), entries);
}

// ---------------------------------------------------------------------------------------
// Values that look like SQL, or are simply unusual

const QString StrangeNames[] = {
    QStringLiteral("'); DROP TABLE tests; --"),
    QStringLiteral("\" OR 1=1 --"),
    QStringLiteral("O'Brien \"Шутник\""),
    QStringLiteral("100% _всех_ \\ звёзд"),
    QStringLiteral("ЁЛКИНА Жанна Фёдоровна"),
    QStringLiteral("王小明 😀 Ελένη"),
    QStringLiteral("  пробелы по краям  "),
};

// Every value is bound, never pasted into SQL: subjects with such names and a 100 KB
// note come back unchanged, are found by their exact name, and the tables survive.
TEST_F(RegisterFault, StrangeNamesAndLongNotesRoundTrip)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    auto reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    QString longNote;
    while (longNote.size() < 100 * 1024)
        longNote += QStringLiteral("Заметка «с кавычками» 'и' \"такими\"; DELETE FROM subjects; -- ");
    std::uint32_t seed = 200;
    for (const QString& name : StrangeNames) {
        SCOPED_TRACE(S(name));
        Subject s;
        s.name = name;
        s.note = longNote;
        s.birthYear = 1990;
        s.sex = QStringLiteral("ж");
        ASSERT_TRUE(reg->AddSubject(s)) << S(reg->LastError());
        ASSERT_NE(s.id, 0);
        const StoredTest t = OneTest(seed++, s.id);
        ASSERT_TRUE(reg->Store(t)) << S(reg->LastError());

        const std::optional<Subject> back = reg->FindSubject(s.id);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name, name);
        EXPECT_EQ(back->note, longNote);
        const std::optional<Subject> byName = reg->FindSubjectByName(name);
        ASSERT_TRUE(byName);
        EXPECT_EQ(byName->id, s.id);
        const std::optional<StoredTest> test = reg->Find(t.id);
        ASSERT_TRUE(test);
        EXPECT_EQ(test->subjectName, name);
        TestSelection hers;
        hers.subject = SubjectChoice::Of(byName->id);
        EXPECT_EQ(reg->CountTests(hers), 1);
    }
    // LIKE's wildcards in a search are plain characters.
    const auto percent = reg->Subjects(QStringLiteral("%"));
    ASSERT_TRUE(percent);
    ASSERT_EQ(percent->size(), 1);
    EXPECT_EQ(percent->first().name, StrangeNames[3]);
    const auto underscore = reg->Subjects(QStringLiteral("_"));
    ASSERT_TRUE(underscore);
    EXPECT_EQ(underscore->size(), 1);
    EXPECT_EQ(reg->CountTests({}), qint64(std::size(StrangeNames)));
    EXPECT_EQ(IntegrityCheck(*reg), QStringLiteral("ok"));
}

// The same names through tintoral-cli: stored with --subject, listed by --subject.
TEST_F(RegisterFault, StrangeNamesThroughTheCli)
{
    const QString path = In(QStringLiteral("register.sqlite"));
    std::uint32_t seed = 300;
    for (const QString& name : StrangeNames) {
        SCOPED_TRACE(S(name));
        const Outcome store = RunProgram(Cli, CliRunArgs(OneTest(seed++)) + QStringList{QStringLiteral("--store"), QStringLiteral("--subject"),
                                                                                   name, QStringLiteral("--register"), path});
        ASSERT_EQ(store.exitCode, 0) << store.err.toStdString();
        const QString id = QJsonDocument::fromJson(store.out).object().value(QStringLiteral("stored")).toString();
        EXPECT_FALSE(id.isEmpty()) << store.out.toStdString();

        const Outcome list = RunProgram(Cli, {QStringLiteral("register"), QStringLiteral("list"), QStringLiteral("--subject"), name,
                                          QStringLiteral("--register"), path});
        ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
        const QJsonArray tests = QJsonDocument::fromJson(list.out).array();
        ASSERT_EQ(tests.size(), 1) << list.out.toStdString();
        EXPECT_EQ(tests[0].toObject().value(QStringLiteral("subject")).toString(), name);
        EXPECT_EQ(QUuid::fromString(tests[0].toObject().value(QStringLiteral("id")).toString()), QUuid::fromString(id));
    }
    const Outcome subjects = RunProgram(Cli, {QStringLiteral("register"), QStringLiteral("subjects"), QStringLiteral("--register"), path});
    ASSERT_EQ(subjects.exitCode, 0) << subjects.err.toStdString();
    QStringList names;
    for (const QJsonValue& v : QJsonDocument::fromJson(subjects.out).array())
        names.append(v.toObject().value(QStringLiteral("name")).toString());
    for (const QString& name : StrangeNames)
        EXPECT_TRUE(names.contains(name)) << S(name);
    auto reg = OpenOrFail(path);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->CountTests({}), qint64(std::size(StrangeNames)));
}

} // namespace
