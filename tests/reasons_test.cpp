// The register's reasons told in Russian: the cause is taken from the driver's code or the
// errno where there is one, else from the reason's words, and the sentence names the user's
// own file or server, never a temporary file the English reason may name.
#include "register/Register.h"
#include "register/RussianReasons.h"
#include "register/SharedRegister.h"
#include "tests/support/LocaleFromEnvironment.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Builds the facts of a failed SQL statement as a driver reports it. The driver name goes along
// with the code because the two drivers number errors differently: the table pairs QSQLITE with
// short integers such as "13" and QPSQL with five-character SQLSTATE values such as "53100".
FailureFacts Sql(const char* driver, const char* code, const char* text = "")
{
    FailureFacts facts;
    facts.text = QString::fromUtf8(text);
    // The arguments are driver text, database text, type and native code, so the empty first
    // string leaves the words in the database text alone. The last one is what nativeErrorCode()
    // returns for the label in the table test.
    facts.sqlError = QSqlError(QString(), QString::fromUtf8(text), QSqlError::StatementError, QString::fromLatin1(code));
    facts.driver = QString::fromLatin1(driver);
    return facts;
}

// Leaves sqlError as constructed, without a native code. The table's errno rows give no text
// either, so their cause can come from the number alone.
FailureFacts Errno(int value, const char* text = "")
{
    FailureFacts facts;
    facts.text = QString::fromUtf8(text);
    facts.errnoValue = value;
    return facts;
}

FailureFacts Found(FailureCause cause, const char* text)
{
    FailureFacts facts;
    facts.text = QString::fromUtf8(text);
    facts.cause = cause;
    return facts;
}

// Sets neither a code nor an errno, which forces the classification to rest on the wording.
FailureFacts Words(const char* text)
{
    FailureFacts facts;
    facts.text = QString::fromUtf8(text);
    return facts;
}

const QString File = QStringLiteral("/home/psy/Документы/register.sqlite");
// Holds a user, a host with port and a database name, because different causes must name different
// parts: a refused password «tintoral», an absent database «practice», an unreachable server
// db.school.local:5433.
const QString Server = QStringLiteral("postgresql://tintoral@db.school.local:5433/practice");

struct Case {
    FailureFacts facts;
    // Handed to RussianReason separately from the facts, since the path inside the English text
    // may be another one: the "cannot create" rows speak of .register.sqlite.new-fc306e5a37db, yet
    // the sentence must name register.sqlite.
    QString where;
    FailureCause cause;
    const char* named; // what the sentence must name
};

TEST(RussianReasons, EachReasonIsOneRussianSentenceAboutTheUsersOwnPlace)
{
    const Case cases[] = {
        // SQLite's result codes, primary or extended; the code wins over the words.
        {Sql("QSQLITE", "13", "disk I/O error"), File, FailureCause::DiskFull, "«/home/psy/Документы/register.sqlite»"},
        {Sql("QSQLITE", "8", "attempt to write a readonly database"), File, FailureCause::ReadOnly, "«/home/psy/Документы/register.sqlite»"},
        {Sql("QSQLITE", "1032", "attempt to write a readonly database"), File, FailureCause::ReadOnly, "register.sqlite"},
        {Sql("QSQLITE", "11", "database disk image is malformed"), File, FailureCause::Damaged, "register.sqlite"},
        {Sql("QSQLITE", "26", "file is not a database"), File, FailureCause::NotARegister, "register.sqlite"},
        {Sql("QSQLITE", "5", "database is locked"), File, FailureCause::Busy, "register.sqlite"},
        // Busy however SQLite words it: the log recovered by another program, a snapshot
        // gone, the log's index changing under a reader. Never damage.
        {Sql("QSQLITE", "261", "database is locked"), File, FailureCause::Busy, "register.sqlite"},
        {Sql("QSQLITE", "517", "database is locked"), File, FailureCause::Busy, "register.sqlite"},
        {Sql("QSQLITE", "15", "locking protocol"), File, FailureCause::Busy, "register.sqlite"},
        {Sql("QSQLITE", "5", "/home/psy/Документы/register.sqlite: damaged (database is locked)"), File, FailureCause::Busy, "register.sqlite"},
        {Sql("QSQLITE", "3", "read-only"), File, FailureCause::PermissionDenied, "register.sqlite"},
        // PostgreSQL's SQLSTATE.
        {Sql("QPSQL", "53100", "could not extend file"), Server, FailureCause::DiskFull, "db.school.local:5433"},
        {Sql("QPSQL", "25006", "cannot execute INSERT in a read-only transaction"), Server, FailureCause::ReadOnly, "db.school.local:5433"},
        {Sql("QPSQL", "42501", "permission denied for table tests"), Server, FailureCause::PermissionDenied, "«tintoral»"},
        {Sql("QPSQL", "28P01", ""), Server, FailureCause::AuthenticationFailed, "«tintoral»"},
        {Sql("QPSQL", "3D000", ""), Server, FailureCause::NoDatabase, "«practice»"},
        {Sql("QPSQL", "08006", "server closed the connection unexpectedly"), Server, FailureCause::Unreachable, "db.school.local:5433"},
        {Sql("QPSQL", "57P01", "terminating connection due to administrator command"), Server, FailureCause::ServerStarting, "db.school.local:5433"},
        {Sql("QPSQL", "XX001", "invalid page in block 3"), Server, FailureCause::Damaged, "db.school.local:5433"},
        // errno.
        {Errno(ENOSPC), File, FailureCause::DiskFull, "register.sqlite"},
        {Errno(EACCES), File, FailureCause::PermissionDenied, "register.sqlite"},
        {Errno(EROFS), File, FailureCause::ReadOnly, "register.sqlite"},
        {Errno(ECONNREFUSED), Server, FailureCause::ConnectionRefused, "db.school.local:5433"},
        {Errno(ETIMEDOUT), Server, FailureCause::Timeout, "db.school.local:5433"},
        {Errno(EHOSTUNREACH), Server, FailureCause::Unreachable, "db.school.local:5433"},
        // A cause found out from codes on the way to a server wins over any words.
        {Found(FailureCause::NoSuchHost, "не удалось преобразовать имя «db.school.local» в адрес"), Server,
         FailureCause::NoSuchHost, "«db.school.local»"},
        // The register's own words, where no code exists (libpq gives none for a connection).
        {Words("no PostgreSQL server is listening at db.school.local:5433 (connection refused)"), Server,
         FailureCause::ConnectionRefused, "db.school.local:5433"},
        {Words("the host \"db.school.local\" is unknown"), Server, FailureCause::NoSuchHost, "«db.school.local»"},
        {Words("the server db.school.local:5433 did not answer within 4 s"), Server, FailureCause::Timeout, "db.school.local:5433"},
        {Words("the server db.school.local:5433 refused the password of \"tintoral\" (the password comes from ~/.pgpass)"),
         Server, FailureCause::AuthenticationFailed, "«tintoral»"},
        {Words("the server db.school.local:5433 does not let \"tintoral\" in from this computer (pg_hba.conf)"), Server,
         FailureCause::NotAllowed, "«tintoral»"},
        {Words("the server db.school.local:5433 has no database \"practice\""), Server, FailureCause::NoDatabase, "«practice»"},
        {Words("Qt's PostgreSQL driver is not installed (Debian: libqt6sql6-psql)"), Server, FailureCause::NoDriver, "libqt6sql6-psql"},
        {Words("/home/psy/Документы/.register.sqlite.new-fc306e5a37db: cannot create (Доступ запрещён)"), File,
         FailureCause::PermissionDenied, "«/home/psy/Документы/register.sqlite»"},
        {Words("/home/psy/Документы/.register.sqlite.new-fc306e5a37db: cannot create (Permission denied)"), File,
         FailureCause::PermissionDenied, "«/home/psy/Документы/register.sqlite»"},
        {Words("/home/psy/Документы/register.sqlite: cannot write (No space left on device)"), File, FailureCause::DiskFull, "register.sqlite"},
        {Words("/home/psy/Документы/register.sqlite: written by a newer version of the program (schema 9, this one knows 4); read-only"),
         File, FailureCause::NewerSchema, "register.sqlite"},
        {Words("/home/psy/Документы/register.sqlite: the file is read-only"), File, FailureCause::ReadOnly, "register.sqlite"},
        {Words("/home/psy/Документы/register.sqlite: damaged (database disk image is malformed)"), File, FailureCause::Damaged, "register.sqlite"},
        {Words("/home/psy/Документы/register.sqlite: truncated (1000 bytes, its header needs 4096)"), File, FailureCause::Damaged, "register.sqlite"},
        {Words("/home/psy/Документы/register.sqlite: not a register (not an SQLite database)"), File, FailureCause::NotARegister, "register.sqlite"},
        {Words("/home/psy/Документы/register.sqlite: a directory, not a register file"), File, FailureCause::NotARegister, "register.sqlite"},
        {Words("no such register: /home/psy/Документы/register.sqlite"), File, FailureCause::NoSuchFile, "register.sqlite"},
        {Words("something nobody foresaw"), File, FailureCause::Unknown, "register.sqlite"},
        {Words("something nobody foresaw"), Server, FailureCause::Unknown, "db.school.local:5433"},
    };
    for (const Case& c : cases) {
        const std::string label = c.facts.text.toStdString() + " [" + c.facts.sqlError.nativeErrorCode().toStdString() + "]";
        EXPECT_EQ(ClassifyFailure(c.facts), c.cause) << label;
        const QString sentence = RussianReason(c.facts, c.where);
        EXPECT_TRUE(sentence.contains(QString::fromUtf8(c.named))) << label << ": " << sentence.toStdString();
        EXPECT_FALSE(sentence.contains(QStringLiteral(".new-"))) << sentence.toStdString();
        EXPECT_TRUE(sentence.endsWith(u'.')) << sentence.toStdString();
        EXPECT_EQ(sentence.count(QStringLiteral(". ")), 0) << "one sentence: " << sentence.toStdString();
        EXPECT_TRUE(sentence.contains(QStringLiteral(" — "))) << "what to do: " << sentence.toStdString();
        // Russian: none of the reason's English words is carried over (the names of the
        // place, «…» and HOST:PORT, and of a package aside).
        QString words = sentence;
        words.remove(QRegularExpression(QStringLiteral("«[^»]*»|\\S+:\\d+|libqt6sql6-psql|pg_hba.conf|~/\\.pgpass|PostgreSQL|Tintoral")));
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        EXPECT_FALSE(words.contains(latin)) << sentence.toStdString();
    }
}

// Each cause that can happen at a file or at a server has a sentence of its own there; the
// others fall back to the sentence of an unforeseen reason.
TEST(RussianReasons, EveryCauseHasASentenceOfItsOwn)
{
    // Declared outside the loop over places, so a sentence used for a file may not turn up again
    // for a server.
    std::set<QString> sentences;
    for (const QString& where : {File, Server}) {
        // This overload takes the cause directly, with no facts to classify. Its result for
        // Unknown is the baseline that shows which causes fall back.
        const QString unforeseen = RussianReason(FailureCause::Unknown, where);
        int own = 0;
        // Walks the enumerators as integers, which needs them contiguous, with Unknown before the
        // rest and NoSuchFile last. A cause added after NoSuchFile would not be visited until this
        // bound is moved.
        for (int k = int(FailureCause::Unknown) + 1; k <= int(FailureCause::NoSuchFile); ++k) {
            const QString sentence = RussianReason(FailureCause(k), where);
            // Checked before the comparison with the baseline, so it covers the causes that fall
            // back too.
            EXPECT_FALSE(sentence.contains(u'{')) << sentence.toStdString();
            if (sentence != unforeseen) {
                // insert().second is false when the same text is already in the set, which means
                // two causes, or two places, share a sentence.
                EXPECT_TRUE(sentences.insert(sentence).second) << sentence.toStdString();
                ++own;
            }
        }
        // Pins how many causes differ from the fallback at each place: 9 for a file, 15 for a
        // server. Giving a cause its own sentence, or taking one away, changes these numbers, and
        // they must be updated along with it.
        EXPECT_EQ(own, where == File ? 9 : 15) << where.toStdString();
    }
}

// A file the user saves (a protocol, an export, a picture) is told of as a file, never as a
// register, and its cause comes from where it was to go when the reason has no code.
TEST(RussianReasons, AFileTheUserSavesIsToldOfAsAFile)
{
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone/протокол.pdf"));
    const struct {
        FailureFacts facts;
        QString where;
        FailureCause cause;
        const char* words;
    } cases[] = {
        {FileFailureOf(gone, QStringLiteral("Cannot create file %1: something").arg(gone)), gone, FailureCause::NoSuchFile,
         "его папки нет"},
        {FileFailureOf(dir.path(), QStringLiteral("Cannot write file %1").arg(dir.path())), dir.path(),
         FailureCause::NotARegister, "это папка, а не файл"},
        {FailureOfReason(QStringLiteral("/x/y.pdf: No space left on device")), QStringLiteral("/x/y.pdf"),
         FailureCause::DiskFull, "заполнен"},
        {FailureOfReason(QStringLiteral("/x/y.pdf: the PDF could not be made")), QStringLiteral("/x/y.pdf"),
         FailureCause::Unknown, "не записан по непредвиденной причине"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyFailure(c.facts), c.cause) << c.facts.text.toStdString();
        const QString sentence = RussianReason(c.facts, c.where, FailurePlace::File);
        EXPECT_TRUE(sentence.contains(QString::fromUtf8(c.words))) << sentence.toStdString();
        EXPECT_TRUE(sentence.contains(c.where)) << sentence.toStdString();
        EXPECT_FALSE(sentence.contains(QStringLiteral("артотек"))) << sentence.toStdString();
    }
}

// A port of 127.0.0.1 where nothing listens: bound, then closed again.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    int port = 1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&where), size) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) == 0)
        port = ntohs(where.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// The connection check of a server that is not there, as the connection dialog makes it:
// the cause comes from the resolver's and the TCP connection's codes, so the sentence is
// the right one in every locale (ctest runs this under C and under ru_RU.UTF-8, where
// libpq's own words are Russian), and the English reason stays English.
TEST(ConnectionCheck, ARefusedPortAndAnUnknownHostAreToldByTheirCodes)
{
    struct Case {
        QString address;
        FailureCause cause;
        QString sentence, english;
    };
    const int port = ClosedPort();
    const Case cases[] = {
        {QStringLiteral("postgresql://tintoral@127.0.0.1:%1/practice").arg(port), FailureCause::ConnectionRefused,
         QStringLiteral("Сервер картотеки 127.0.0.1:%1 не принимает подключения").arg(port),
         QStringLiteral("no PostgreSQL server is listening at 127.0.0.1:%1 (connection refused)").arg(port)},
        {QStringLiteral("postgresql://tintoral@no-such-host.invalid/practice"), FailureCause::NoSuchHost,
         QStringLiteral("Сервер картотеки «no-such-host.invalid» не найден"),
         QStringLiteral("the host \"no-such-host.invalid\" is unknown")},
    };
    for (const Case& c : cases) {
        const LocationCheck check = CheckRegisterLocation(c.address);
        EXPECT_FALSE(check.ok) << c.address.toStdString();
        EXPECT_EQ(ClassifyFailure(check.failure), c.cause) << check.reason.toStdString();
        EXPECT_TRUE(RussianReason(check.failure, c.address).startsWith(c.sentence))
            << RussianReason(check.failure, c.address).toStdString();
        EXPECT_EQ(check.reason, c.english);
        // The register itself fails the same way.
        FailureFacts failure;
        EXPECT_FALSE(Register::Open(c.address, &failure));
        EXPECT_EQ(ClassifyFailure(failure), c.cause) << failure.text.toStdString();
        EXPECT_EQ(failure.text, c.english);
    }
}

} // namespace
