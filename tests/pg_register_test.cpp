// The shared register on a real PostgreSQL server: the address, the reasons a connection
// fails, and the faults of a server that goes away. The cases that need a server run
// against the throwaway cluster that ctest starts (see PgTestServer.h) and are skipped
// when none is configured.
#include "tests/support/LocaleFromEnvironment.h"
#include "register/PgAddress.h"
#include "register/Register_p.h"
#include "register/SharedRegister.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/RegisterTestKit.h"
#include "tests/support/TestHosts.h"
#include "tests/support/CliTestKit.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

#define REQUIRE_PG_SERVER()                                                                \
    do {                                                                                   \
        QString why;                                                                       \
        if (!PgTestServer::Get(&why)) {                                                    \
            if (!why.isEmpty())                                                            \
                FAIL() << why.toStdString();                                               \
            GTEST_SKIP() << "no PostgreSQL server for the tests (TINTORAL_TEST_PG_CLUSTER)"; \
        }                                                                                  \
    } while (false)

struct AddressCase {
    const char* text;
    const char* user; // null: the address is refused
    const char* host;
    int port;
    const char* database;
    const char* sslmode;
    const char* reasonPart; // for refused addresses: a part of the reason
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.text; }

class AddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, ParsesOrRefusesWithReason)
{
    const AddressCase& c = GetParam();
    QString error;
    const auto address = PgAddress::Parse(QString::fromUtf8(c.text), &error);
    if (!c.user) {
        ASSERT_FALSE(address.has_value());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reasonPart))) << error.toStdString();
        EXPECT_FALSE(error.contains(u'\n'));
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << "the password leaks into the reason";
        return;
    }
    ASSERT_TRUE(address.has_value()) << error.toStdString();
    EXPECT_EQ(address->user, QString::fromUtf8(c.user));
    EXPECT_EQ(address->host, QString::fromUtf8(c.host));
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->database, QString::fromUtf8(c.database));
    EXPECT_EQ(address->sslmode, QString::fromUtf8(c.sslmode));
    // The canonical form reads back the same.
    const auto again = PgAddress::Parse(address->ToString(), &error);
    ASSERT_TRUE(again.has_value()) << address->ToString().toStdString();
    EXPECT_EQ(again->ToString(), address->ToString());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressTest,
    testing::Values(
        AddressCase{"postgresql://anna@db.school.local/register", "anna", "db.school.local", 5432, "register", "", nullptr},
        AddressCase{"postgresql://anna@10.0.0.5:6543/reg?sslmode=require", "anna", "10.0.0.5", 6543, "reg", "require", nullptr},
        AddressCase{"postgres://anna@[::1]:5433/reg", "anna", "::1", 5433, "reg", "", nullptr},
        AddressCase{"postgresql://%D0%B0%D0%BD%D0%BD%D0%B0@host/%D0%BA%D0%B0%D1%80%D1%82", "анна", "host", 5432, "карт", "", nullptr},
        AddressCase{"postgresql://anna:s3cret@host/reg", nullptr, nullptr, 0, nullptr, nullptr, "must not hold a password"},
        AddressCase{"postgresql://host/reg", nullptr, nullptr, 0, nullptr, nullptr, "no user"},
        AddressCase{"postgresql://anna@host", nullptr, nullptr, 0, nullptr, nullptr, "no database"},
        AddressCase{"postgresql://anna@host/reg?sslmode=sometimes", nullptr, nullptr, 0, nullptr, nullptr, "unknown sslmode"},
        AddressCase{"postgresql://anna@host/reg?password=s3cret", nullptr, nullptr, 0, nullptr, nullptr, "only carry sslmode"},
        AddressCase{"/home/anna/register.sqlite", nullptr, nullptr, 0, nullptr, nullptr, "not a server address"}));

// "Проверить" in the connection dialog: the server's version and whether the register is
// there yet, with the password from libpq's own places; checking creates nothing.
TEST(PgServer, ACheckTellsTheServersVersionAndCreatesNothing)
{
    REQUIRE_PG_SERVER();
    PgTestDatabase database;
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    LocationCheck check = CheckRegisterLocation(database.Address());
    ASSERT_TRUE(check.ok) << check.reason.toStdString();
    EXPECT_TRUE(check.server);
    EXPECT_TRUE(!check.serverVersion.isEmpty() && check.serverVersion[0].isDigit()) << check.serverVersion.toStdString();
    EXPECT_EQ(check.schemaVersion, 0) << "the check made no schema";

    QString error;
    ASSERT_TRUE(Register::Open(database.Address(), &error)) << error.toStdString();
    check = CheckRegisterLocation(database.Address());
    EXPECT_EQ(check.schemaVersion, LatestSchemaVersion());
}

// A subject's name that a pasted-together statement would choke on.
const QString AwkwardName = QStringLiteral("О'Коннор \"Ёжик\"; DROP TABLE tests; -- Ωmega");

// The ids in the server register, each as often as it is there.
QList<QUuid> IdsOn(Register& reg)
{
    QList<QUuid> ids;
    EXPECT_TRUE(reg.ForEachTest({}, TestParts::Whole, [&](const StoredTest& t) {
        ids.append(t.id);
        return true;
    })) << reg.LastError().toStdString();
    return ids;
}

// The server stopped in the middle of a series of stores: what it could not take waits in
// the outbox, the user is told once, and after a restart every test is there exactly once,
// as it was finished (its origin and conclusion too).
TEST(PgServer, TestsFinishedWhileTheServerIsDownWaitAndArriveOnce)
{
    REQUIRE_PG_SERVER();
    PgTestDatabase database;
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("register.sqlite"));
    PgTestServer* server = PgTestServer::Get(nullptr);

    Subject subject;
    subject.name = AwkwardName;
    subject.birthYear = 1990;
    subject.note = QStringLiteral("примечание с 'кавычками'");
    QList<StoredTest> finished;
    int told = 0;
    {
        SharedRegister shared(database.Address(), local);
        for (int i = 0; i < 8; ++i) {
            if (i == 3) {
                QString error;
                ASSERT_TRUE(server->Halt(&error)) << error.toStdString();
            }
            StoredTest test = PlayedTest(1000 + i, At(2026, 7, 1, 9, i, 0, 3));
            if (i == 5) { // waits in the outbox with what only some tests have
                test.origin = {LinkOriginKind(), QStringLiteral("Mozilla/5.0 (Android 13)"), 360, 640, 24, false};
                test.conclusion = QStringLiteral("Заключение ждёт вместе с тестом 😀");
                test.conclusionEdited = QDateTime(QDate(2026, 7, 1), QTime(9, 30, 0, 125), Qt::UTC);
            }
            finished.append(test);
            QElapsedTimer clock;
            clock.start();
            const SharedRegister::Outcome outcome = shared.Store(test, subject);
            EXPECT_LT(clock.elapsed(), 5000) << "test " << i;
            if (i < 3) {
                EXPECT_EQ(outcome.kind, SharedRegister::Outcome::Stored) << outcome.message.toStdString();
            } else {
                EXPECT_EQ(outcome.kind, SharedRegister::Outcome::Queued) << outcome.message.toStdString();
                EXPECT_FALSE(outcome.message.contains(u'\n'));
                EXPECT_TRUE(outcome.message.contains(QStringLiteral("sent later"))) << outcome.message.toStdString();
                told += outcome.firstQueued;
            }
        }
        EXPECT_EQ(told, 1) << "the user is told once, not for every test";
        QString error;
        EXPECT_EQ(shared.Waiting(&error), 5) << error.toStdString();
    }

    QString error;
    ASSERT_TRUE(server->Resume(&error)) << error.toStdString();
    // The next start sends what waits, on its first connection.
    SharedRegister restarted(database.Address(), local);
    Register* reg = restarted.Open(&error);
    ASSERT_TRUE(reg) << error.toStdString();
    EXPECT_EQ(restarted.Waiting(&error), 0) << error.toStdString();
    const QList<QUuid> ids = IdsOn(*reg);
    EXPECT_EQ(ids.size(), finished.size()) << "every test once, none twice";
    EXPECT_EQ(QSet<QUuid>(ids.begin(), ids.end()).size(), finished.size());
    const auto subjects = reg->Subjects();
    ASSERT_TRUE(subjects && subjects->size() == 1) << "the queued tests found their subject by name";
    EXPECT_EQ(subjects->front().name, AwkwardName);
    EXPECT_EQ(subjects->front().note, subject.note);
    for (StoredTest expected : finished) {
        expected.subjectId = subjects->front().id;
        expected.subjectName = AwkwardName;
        const std::optional<StoredTest> found = reg->Find(expected.id);
        ASSERT_TRUE(found) << reg->LastError().toStdString();
        ExpectSameTest(*found, expected);
    }
    // Nothing more to send: a second start sends nothing again.
    SharedRegister again(database.Address(), local);
    ASSERT_TRUE(again.Open(&error)) << error.toStdString();
    EXPECT_EQ(IdsOn(*again.Open(&error)).size(), finished.size());
}

// The server took a test but its answer never came back, so the test was also queued:
// sending it again stores nothing twice and empties the outbox.
TEST(PgServer, AResendAfterALostAcknowledgementDoesNotDuplicate)
{
    REQUIRE_PG_SERVER();
    PgTestDatabase database;
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("register.sqlite"));
    const StoredTest test = PlayedTest(2001, At(2026, 7, 2, 10, 0, 0, 5));
    Subject subject;
    subject.name = QStringLiteral("Сидорова");

    SharedRegister shared(database.Address(), local);
    ASSERT_EQ(shared.Store(test, subject).kind, SharedRegister::Outcome::Stored);
    QString error;
    std::unique_ptr<Register> localRegister = Register::Open(local, &error);
    ASSERT_TRUE(localRegister) << error.toStdString();
    ASSERT_TRUE(SharedRegister::Queue(*localRegister, test, subject, database.Parsed().ToString(), &error))
        << error.toStdString();
    ASSERT_TRUE(SharedRegister::Queue(*localRegister, test, subject, database.Parsed().ToString(), &error))
        << "queued twice, kept once";
    EXPECT_EQ(shared.Waiting(&error), 1);

    EXPECT_EQ(shared.SendOutbox(&error), 1) << error.toStdString();
    EXPECT_EQ(shared.Waiting(&error), 0);
    Register* reg = shared.Open(&error);
    ASSERT_TRUE(reg) << error.toStdString();
    EXPECT_EQ(IdsOn(*reg), QList<QUuid>{test.id});
    EXPECT_EQ(reg->Subjects()->size(), 1) << "the subject is found again by name, not added twice";
}

// Two workstations start on an empty database at the same moment and store at the same
// time: the schema is made once (the other waits for the schema lock), nothing is lost.
TEST(PgServer, TwoClientsStartAndStoreAtTheSameTime)
{
    REQUIRE_PG_SERVER();
    PgTestDatabase database;
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    constexpr int PerClient = 15;
    QList<StoredTest> tests[2];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < PerClient; ++i)
            tests[c].append(PlayedTest(3000 + 100 * c + i, At(2026, 7, 3, 8 + c, i, 0, 3)));
    QString failures[2];
    auto client = [&](int c) {
        QString error;
        std::unique_ptr<Register> reg = Register::Open(database.Address(), &error);
        if (!reg) {
            failures[c] = QStringLiteral("open: ") + error;
            return;
        }
        Subject own;
        own.name = QStringLiteral("Клиент %1").arg(c);
        if (!reg->AddSubject(own)) {
            failures[c] = reg->LastError();
            return;
        }
        for (StoredTest test : tests[c]) {
            test.subjectId = own.id;
            if (!reg->Store(test)) {
                failures[c] = reg->LastError();
                return;
            }
        }
    };
    std::thread first(client, 0), second(client, 1);
    first.join();
    second.join();
    EXPECT_TRUE(failures[0].isEmpty()) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].isEmpty()) << failures[1].toStdString();

    QString error;
    std::unique_ptr<Register> reg = Register::Open(database.Address(), &error);
    ASSERT_TRUE(reg) << error.toStdString();
    const QList<QUuid> ids = IdsOn(*reg);
    EXPECT_EQ(ids.size(), 2 * PerClient);
    EXPECT_EQ(QSet<QUuid>(ids.begin(), ids.end()).size(), 2 * PerClient);
    for (int c = 0; c < 2; ++c) {
        const std::optional<Subject> client = reg->FindSubjectByName(QStringLiteral("клиент %1").arg(c));
        ASSERT_TRUE(client) << c;
        TestSelection theirs;
        theirs.subject = SubjectChoice::Of(client->id);
        EXPECT_EQ(reg->CountTests(theirs), PerClient);
    }
}

// A password file for libpq for the life of a test, then the one before it again.
class ScopedPassFile {
public:
    explicit ScopedPassFile(const QByteArray& contents) : m_old(qgetenv("PGPASSFILE")), m_oldPassword(qgetenv("PGPASSWORD"))
    {
        QFile file(m_dir.filePath(QStringLiteral("pgpass")));
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(file.fileName()));
        qunsetenv("PGPASSWORD");
    }
    ~ScopedPassFile()
    {
        qputenv("PGPASSFILE", m_old);
        if (!m_oldPassword.isNull())
            qputenv("PGPASSWORD", m_oldPassword);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old, m_oldPassword;
};

// A port of 127.0.0.1 where the connection is taken but nothing ever answers: a host on a
// network that has gone silent, without depending on how this machine routes the world.
int SilentPort()
{
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&where), size) != 0 || ::listen(fd, 16) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) != 0)
            return 1;
        return int(ntohs(where.sin_port)); // never accepted, never closed: the kernel holds the line
    }();
    return port;
}

struct UnreachableCase {
    const char* name;
    std::function<QString(const PgAddress& good)> address;
    const char* reasonPart;
};

void PrintTo(const UnreachableCase& c, std::ostream* os) { *os << c.name; }

class PgServerRefuses : public testing::TestWithParam<UnreachableCase> {};

// Each way of not getting in has its own one-line reason, within five seconds.
TEST_P(PgServerRefuses, WithItsOwnReasonWithinFiveSeconds)
{
    REQUIRE_PG_SERVER();
    const PgAddress good = PgTestServer::Get(nullptr)->Address();
    std::optional<ScopedPassFile> wrongPassword;
    if (std::string(GetParam().name) == "wrong_password")
        wrongPassword.emplace(QStringLiteral("*:*:*:%1:not-the-password\n").arg(good.user).toUtf8());
    const QString address = GetParam().address(good);
    QString error;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<Register> reg = Register::Open(address, &error);
    const qint64 elapsed = clock.elapsed();
    EXPECT_FALSE(reg);
    EXPECT_LT(elapsed, 5000);
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().reasonPart))) << error.toStdString();
    EXPECT_FALSE(error.contains(u'\n')) << error.toStdString();

    // The shared register keeps the test for later, with the same reason.
    QTemporaryDir folder;
    SharedRegister shared(address, folder.filePath(QStringLiteral("register.sqlite")));
    const SharedRegister::Outcome outcome = shared.Store(PlayedTest(4001, At(2026, 7, 4, 12, 0, 0, 3)), std::nullopt);
    EXPECT_EQ(outcome.kind, SharedRegister::Outcome::Queued) << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(GetParam().reasonPart))) << outcome.message.toStdString();
    EXPECT_EQ(shared.Waiting(&error), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, PgServerRefuses,
    testing::Values(
        UnreachableCase{"wrong_password", [](const PgAddress& a) { return a.ToString(); }, "refused the password"},
        UnreachableCase{"nothing_listening",
                        [](const PgAddress& a) {
                            PgAddress closed = a;
                            closed.port = 1; // a port where no server listens
                            return closed.ToString();
                        },
                        "no PostgreSQL server is listening"},
        UnreachableCase{"host_not_answering",
                        [](const PgAddress& a) {
                            PgAddress silent = a;
                            silent.port = SilentPort();
                            return silent.ToString();
                        },
                        "did not answer within"},
        UnreachableCase{"unknown_host",
                        [](const PgAddress& a) {
                            PgAddress nowhere = a;
                            nowhere.host = QStringLiteral("no-such-host.invalid");
                            return nowhere.ToString();
                        },
                        "is unknown"}),
    [](const testing::TestParamInfo<UnreachableCase>& info) { return std::string(info.param.name); });

// A server register of a newer schema is read, never written: not even the outbox writes
// to it; the test waits until a program that knows the schema sends it.
TEST(PgServer, ANewerServerSchemaIsNotWritten)
{
    REQUIRE_PG_SERVER();
    PgTestDatabase database;
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    QString error;
    {
        std::unique_ptr<Register> reg = Register::Open(database.Address(), &error);
        ASSERT_TRUE(reg) << error.toStdString();
        QSqlQuery q(RegisterConnection(*reg));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE register_schema SET version = version + 1")));
    }
    QTemporaryDir folder;
    SharedRegister shared(database.Address(), folder.filePath(QStringLiteral("register.sqlite")));
    const SharedRegister::Outcome outcome = shared.Store(PlayedTest(5001, At(2026, 7, 5, 12, 0, 0, 3)), std::nullopt);
    EXPECT_EQ(outcome.kind, SharedRegister::Outcome::Queued);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("newer"))) << outcome.message.toStdString();
    Register* reg = shared.Open(&error);
    ASSERT_TRUE(reg) << error.toStdString();
    EXPECT_TRUE(reg->IsReadOnly());
    EXPECT_EQ(reg->CountTests({}), 0);
    // Even a statement past the register class is refused by the server.
    QSqlQuery q(RegisterConnection(*reg));
    EXPECT_FALSE(q.exec(QStringLiteral("DELETE FROM register_schema")));
}

// The command-line tool on a server register: a run stored while the server is down waits
// in the outbox of the application's own file (one line on stderr, exit 0) and goes with
// the next store; `register list` then finds both under their subject.
TEST(PgServer, TheCommandLineToolStoresThroughTheOutbox)
{
    REQUIRE_PG_SERVER();
    PgTestDatabase database;
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    QTemporaryDir home;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    PgTestServer* server = PgTestServer::Get(nullptr);
    const QStringList store{"--store", "--subject", AwkwardName, "--register", database.Address()};

    QString error;
    ASSERT_TRUE(server->Halt(&error)) << error.toStdString();
    const CliResult queued = Cli(QStringList{"run", "--time", "501", "--clicks", FullTestClicks(501)} + store);
    ASSERT_TRUE(server->Resume(&error)) << error.toStdString();
    EXPECT_EQ(queued.exitCode, 0) << queued.err.toStdString();
    const QJsonObject first = QJsonDocument::fromJson(queued.out).object();
    EXPECT_TRUE(first.value("queued").toBool());
    EXPECT_TRUE(queued.err.contains("sent later")) << queued.err.toStdString();
    EXPECT_EQ(queued.err.count('\n'), 1);

    const CliResult stored = Cli(QStringList{"run", "--time", "502", "--clicks", FullTestClicks(502)} + store);
    EXPECT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    EXPECT_TRUE(stored.err.isEmpty()) << stored.err.toStdString();
    const QJsonObject second = QJsonDocument::fromJson(stored.out).object();
    EXPECT_FALSE(second.contains("queued"));

    const CliResult list = Cli({"register", "list", "--subject", AwkwardName, "--register", database.Address()});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    QStringList ids;
    for (const QJsonValue& entry : QJsonDocument::fromJson(list.out).array())
        ids.append(entry.toObject().value("id").toString());
    EXPECT_EQ(ids.size(), 2);
    EXPECT_TRUE(ids.contains(first.value("stored").toString()));
    EXPECT_TRUE(ids.contains(second.value("stored").toString()));

    const CliResult withPassword = Cli({"run", "--time", "503", "--clicks", FullTestClicks(503), "--store",
                                        "--register", "postgresql://anna:s3cret@127.0.0.1/db"});
    EXPECT_EQ(withPassword.exitCode, 2);
    EXPECT_FALSE(withPassword.err.contains("s3cret"));
    qputenv("XDG_DATA_HOME", oldDataHome);
}

} // namespace
