#include "register/Register.h"

#include "register/PgAddress.h"
#include "register/RegisterSql.h"
#include "report/Diag.h"

#include <QCollator>

#include <vector>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// A file larger than this is not read whole by PRAGMA quick_check on every opening (that
// would take seconds on a register of many thousand tests); its header, size and schema
// are still checked, and a damaged page met later fails the call that reads it.
constexpr qint64 QuickCheckLimit = 64 * 1024 * 1024;

constexpr int BusyTimeoutMilliseconds = 5000;

// The schema, step by step. A step is never changed once released: a new column or
// index is a new step. {BIGINT}, {AUTO_ID} and {BYTES} are the dialect's words.
struct SchemaStep {
    int version;
    std::initializer_list<const char*> statements;
};

const SchemaStep SchemaSteps[] = {
    {1,
     {"CREATE TABLE subjects ("
      " id {AUTO_ID},"
      " name TEXT NOT NULL,"
      " name_folded TEXT NOT NULL," // QString::toCaseFolded of the name: search and lookup
      " birth_year INTEGER,"
      " sex TEXT NOT NULL DEFAULT '',"
      " note TEXT NOT NULL DEFAULT '',"
      " created TEXT NOT NULL)", // UTC, ISO 8601 with milliseconds
      "CREATE INDEX subjects_by_name ON subjects (name_folded)",
      "CREATE TABLE tests ("
      " id TEXT PRIMARY KEY," // UUID without braces
      " subject_id {BIGINT} REFERENCES subjects (id) ON DELETE CASCADE,"
      " moment TEXT NOT NULL," // UTC, ISO 8601 with milliseconds: sorts as text
      " utc_offset INTEGER NOT NULL,"
      " program_version TEXT NOT NULL,"
      " catalogue_version TEXT NOT NULL,"
      " locale TEXT NOT NULL,"
      " grey_order TEXT NOT NULL,"  // "01234"
      " ranking TEXT NOT NULL,"     // "34215067"
      " wins TEXT NOT NULL,"        // "76544310", by the ranking
      " four_rows TEXT NOT NULL,"   // "3120 3210 3120 2130 0123"
      " contradictory INTEGER NOT NULL,"
      " keys TEXT NOT NULL,"        // the report's keys, space-separated
      " choice_ms {BIGINT},"        // all choices' times summed, from the record
      " median_choice_ms {BIGINT})",
      // The two large parts of a test live apart, so that listings and exports scan
      // short rows.
      "CREATE TABLE test_bodies ("
      " test_id TEXT PRIMARY KEY REFERENCES tests (id) ON DELETE CASCADE,"
      " record TEXT NOT NULL,"      // the answer record as JSON
      " report {BYTES} NOT NULL)",  // the report file's bytes: windows-1251, CR LF
      "CREATE INDEX tests_by_subject ON tests (subject_id, moment)",
      "CREATE INDEX tests_by_moment ON tests (moment)"}},
    // The outbox: in the local file, tests finished while the shared register on a server
    // could not be reached, until they are sent there (see SharedRegister).
    {2,
     {"CREATE TABLE outbox ("
      " id TEXT PRIMARY KEY,"     // the test's UUID: queued twice, kept once
      " address TEXT NOT NULL,"   // the server register it waits for
      " subject TEXT,"            // the subject by value as JSON; NULL: "Без имени"
      " test TEXT NOT NULL,"      // the whole stored test as JSON
      " queued TEXT NOT NULL)"}}, // UTC, ISO 8601 with milliseconds
    // The psychologist's conclusion of a test, kept in the short row so that an export of
    // summaries carries it, and the moment of its last edit.
    {3,
     {"ALTER TABLE tests ADD COLUMN conclusion TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE tests ADD COLUMN conclusion_edited TEXT"}}, // UTC, ISO 8601 with milliseconds; NULL: never
    // Tests by link: where a test was taken, the links given out, and the answers given so
    // far by link, which rebuild the test at every request of its page (see link/).
    {4,
     {"ALTER TABLE tests ADD COLUMN origin TEXT", // JSON (OriginToJson); NULL: at this program
      "CREATE TABLE links ("
      " id {AUTO_ID},"
      " token_hash TEXT NOT NULL UNIQUE," // SHA-256 of the token, hex: the token itself is never kept
      " subject_id {BIGINT} NOT NULL REFERENCES subjects (id) ON DELETE CASCADE,"
      " test_id TEXT NOT NULL,"           // the UUID the finished test is stored under
      " created TEXT NOT NULL,"           // UTC, ISO 8601 with milliseconds
      " expires TEXT NOT NULL,"
      " revoked TEXT,"                    // when revoked; NULL: not
      " finished TEXT,"                   // when the test was stored; NULL: not yet
      " browser TEXT)",                   // what the page last said of its browser (JSON)
      "CREATE INDEX links_by_subject ON links (subject_id)",
      "CREATE TABLE link_answers ("
      " link_id {BIGINT} NOT NULL REFERENCES links (id) ON DELETE CASCADE,"
      " sequence INTEGER NOT NULL,"       // 1, 2, ...: the page's number of the answer
      " kind INTEGER NOT NULL,"           // LinkAnswer::Kind
      " value INTEGER NOT NULL,"          // the slot chosen, the dialog's answer
      " milliseconds {BIGINT} NOT NULL,"  // showing to choosing, measured in the page
      " full_screen INTEGER NOT NULL,"
      " given TEXT NOT NULL,"             // UTC, ISO 8601 with milliseconds
      " PRIMARY KEY (link_id, sequence))"}},
};

QString Iso(const QDateTime& utc) { return utc.toUTC().toString(Qt::ISODateWithMs); }

QString IdText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Text as a value, never NULL: an empty QString binds as NULL otherwise.
QVariant Text(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant NullableId(std::optional<qint64> id)
{
    return id ? QVariant(*id) : QVariant(QMetaType::fromType<qint64>());
}

QVariant NullableMoment(const QDateTime& utc)
{
    return utc.isValid() ? QVariant(Iso(utc)) : QVariant(QMetaType::fromType<QString>());
}

// Why a text cannot be kept exactly as text by every database: PostgreSQL refuses U+0000,
// and an unpaired surrogate has no UTF-8 form. Empty when it can.
QString UnkeepableText(const QString& text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c.isNull())
            return QStringLiteral("holds the character U+0000");
        if (c.isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
            ++k;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("holds an unpaired surrogate (U+%1)").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return {};
}

// What the database said, on one line.
QString SqlReason(const QSqlError& error)
{
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.simplified();
}

// "01234" -> {0,1,2,3,4}: exactly `count` digits 0..`max`.
bool ParseDigits(const QString& text, int* out, int count, int max)
{
    if (text.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        const int d = text[i].unicode() - u'0';
        if (d < 0 || d > max)
            return false;
        out[i] = d;
    }
    return true;
}

QString Digits(const int* values, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + values[i]);
    return s;
}

// The report's lines back from the bytes of its file: every line ends with CR LF.
QList<QByteArray> LinesOfReportFile(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", start);
        if (end < 0) {
            lines.append(bytes.mid(start));
            break;
        }
        lines.append(bytes.mid(start, end - start));
        start = end + 2;
    }
    return lines;
}

quint32 BigEndian32(const QByteArray& b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

// What can be told of a file without opening it as a database: empty, not SQLite at
// all, or shorter than its own header says. Empty when none of these.
QString FileProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    const qint64 size = file.size();
    if (size == 0)
        return QStringLiteral("an empty file, not a register");
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return QStringLiteral("not a register (not an SQLite database)");
    quint32 pageSize = (quint32(quint8(header[16])) << 8) | quint8(header[17]);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("damaged (its header gives no valid page size)");
    // The page count in the header holds only while the change counter matches.
    const quint32 pages = BigEndian32(header, 28);
    const qint64 expected = qint64(pages) * pageSize;
    // While a write-ahead log holds pages, the main file may lag behind its own header
    // (a checkpoint cut short by a full disk): the log completes it.
    const bool logHoldsPages = QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    if (size % pageSize != 0
        || (!logHoldsPages && pages > 0 && BigEndian32(header, 24) == BigEndian32(header, 92) && size < expected))
        return QStringLiteral("truncated (%1 bytes, its header needs %2)").arg(size).arg(qMax(expected, qint64(pageSize)));
    return {};
}

// A new empty file that only its owner may read and write.
bool CreatePrivateFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("%1: cannot create (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

// A name beside `path` for a file that becomes `path` once it is whole.
QString SiblingTemporary(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".new-")
           + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

bool Exec(QSqlDatabase& db, const QString& sql, QString* error, QSqlError* sqlError = nullptr)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = SqlReason(q.lastError());
    if (sqlError)
        *sqlError = q.lastError();
    return false;
}

// The first column of the first row of a statement without parameters.
std::optional<QVariant> Scalar(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        *error = SqlReason(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) {
        *error = SqlReason(q.lastError());
        if (error->isEmpty())
            *error = QStringLiteral("no answer to %1").arg(sql);
        return std::nullopt;
    }
    return q.value(0);
}

QSqlDatabase OpenSqliteConnection(const QString& name, const QString& path, bool readOnly, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMilliseconds);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open())
        *error = SqlReason(db.lastError());
    return db;
}

void DropConnection(QSqlDatabase& db, const QString& name)
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

// The settings of a connection that writes: write-ahead log, foreign keys, durable commits.
bool PrepareWriting(QSqlDatabase& db, QString* error)
{
    const std::optional<QVariant> mode = Scalar(db, QStringLiteral("PRAGMA journal_mode = WAL"), error);
    if (!mode)
        return false;
    if (mode->toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("cannot use a write-ahead log (journal mode %1)").arg(mode->toString());
        return false;
    }
    return Exec(db, QStringLiteral("PRAGMA synchronous = FULL"), error)
           && Exec(db, QStringLiteral("PRAGMA foreign_keys = ON"), error);
}

// Makes a register file at `path` that did not exist: built whole under another name and
// linked into place, so that no other program ever sees it half made, and two programs
// creating it at once both end with the same one.
bool CreateSqliteRegister(const QString& path, QString* error)
{
    const QString temporary = SiblingTemporary(path);
    if (!CreatePrivateFile(temporary, error))
        return false;
    const QString name = NewConnectionName();
    QSqlDatabase db = OpenSqliteConnection(name, temporary, false, error);
    bool made = db.isOpen() && PrepareWriting(db, error);
    bool newer = false;
    int stored = 0;
    made = made && MigrateSchema(db, SqliteDialect(), &newer, &stored, error);
    DropConnection(db, name);
    if (made) {
        if (::link(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
            const int e = errno;
            // EEXIST: another program made it first, and that one is used.
            if (e != EEXIST && !QFile::rename(temporary, path)) {
                *error = QStringLiteral("cannot create (%1)").arg(QString::fromLocal8Bit(std::strerror(e)));
                made = false;
            }
        }
    }
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-wal"));
    QFile::remove(temporary + QStringLiteral("-shm"));
    if (!made && !error->startsWith(path))
        *error = QStringLiteral("%1: %2").arg(path, *error);
    return made;
}

} // namespace

const SqlDialect& SqliteDialect()
{
    static const SqlDialect dialect{
        QStringLiteral("SQLite"),
        QStringLiteral("INTEGER"),
        QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
        QStringLiteral("BLOB"),
        QStringLiteral("BEGIN IMMEDIATE"),
        QStringLiteral("CAST(%1 AS BLOB)"),
        [](QSqlDatabase& db, QString* error) -> std::optional<int> {
            const std::optional<QVariant> v = Scalar(db, QStringLiteral("PRAGMA user_version"), error);
            return v ? std::optional<int>(v->toInt()) : std::nullopt;
        },
        [](QSqlDatabase& db, int version, QString* error) {
            return Exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version), error);
        },
        [](QSqlDatabase& db, const QString& path, QString* error) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("VACUUM INTO ?"));
            q.addBindValue(path);
            if (q.exec())
                return true;
            *error = SqlReason(q.lastError());
            return false;
        },
    };
    return dialect;
}

int LatestSchemaVersion()
{
    return std::end(SchemaSteps)[-1].version;
}

QStringList SchemaStatements(const SqlDialect& dialect, int version)
{
    QStringList out;
    for (const SchemaStep& step : SchemaSteps)
        if (step.version == version)
            for (const char* statement : step.statements)
                out.append(QString::fromUtf8(statement)
                               .replace(QLatin1String("{BIGINT}"), dialect.bigint)
                               .replace(QLatin1String("{AUTO_ID}"), dialect.autoId)
                               .replace(QLatin1String("{BYTES}"), dialect.bytes));
    return out;
}

bool MigrateSchema(QSqlDatabase& db, const SqlDialect& dialect, bool* newer, int* stored, QString* error)
{
    *newer = false;
    if (!Exec(db, dialect.beginWrite, error))
        return false;
    const std::optional<int> version = dialect.readVersion(db, error);
    bool done = version.has_value();
    if (done) {
        *stored = *version;
        *newer = *version > LatestSchemaVersion();
        if (!*newer && *version < LatestSchemaVersion()) {
            for (const SchemaStep& step : SchemaSteps) {
                if (step.version <= *version)
                    continue;
                for (const QString& statement : SchemaStatements(dialect, step.version))
                    if (!(done = Exec(db, statement, error)))
                        break;
                if (!done)
                    break;
            }
            done = done && dialect.writeVersion(db, LatestSchemaVersion(), error);
        }
    }
    QString ignored;
    if (done && Exec(db, QStringLiteral("COMMIT"), error))
        return true;
    Exec(db, QStringLiteral("ROLLBACK"), &ignored);
    return false;
}

QString NewConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("tintoral-register-%1").arg(++counter);
}

struct Register::Impl {
    QString location;
    QString connectionName;
    QSqlDatabase db;
    const SqlDialect* dialect = &SqliteDialect();
    bool readOnly = false;
    QString readOnlyReason;
    QString lastError;
    QSqlError lastSqlError; // the driver's error behind lastError, when there was one

    ~Impl()
    {
        if (!connectionName.isEmpty())
            DropConnection(db, connectionName);
    }

    bool Fail(const QString& reason, const QSqlError& sqlError = QSqlError())
    {
        lastError = reason;
        lastSqlError = sqlError;
        return false;
    }
    bool FailQuery(const QSqlQuery& q, const QString& what)
    {
        return Fail(QStringLiteral("%1: %2 failed (%3)").arg(location, what, SqlReason(q.lastError())), q.lastError());
    }
    bool Writable()
    {
        return !readOnly || Fail(readOnlyReason);
    }
    bool Begin()
    {
        QString error;
        QSqlError sqlError;
        return Exec(db, dialect->beginWrite, &error, &sqlError) || Fail(QStringLiteral("%1: %2").arg(location, error), sqlError);
    }
    bool Commit()
    {
        QString error;
        QSqlError sqlError;
        if (Exec(db, QStringLiteral("COMMIT"), &error, &sqlError))
            return true;
        Rollback();
        return Fail(QStringLiteral("%1: %2").arg(location, error), sqlError);
    }
    void Rollback()
    {
        QString ignored;
        Exec(db, QStringLiteral("ROLLBACK"), &ignored);
    }
    // A failed statement inside a transaction: undone, with its reason.
    bool Abort(const QSqlQuery& q, const QString& what)
    {
        FailQuery(q, what);
        Rollback();
        return false;
    }

    static std::unique_ptr<Impl> OpenSqlite(const QString& path, QString* error);
    static std::unique_ptr<Impl> OpenPostgres(const QString& address, QString* error);
    std::optional<StoredTest> TestOfRow(const QSqlQuery& q, bool summaryOnly = false, bool recordAsJson = false);
    QString Where(const TestFilter& filter, QVariantList* values) const;
};

namespace {

// The columns TestOfRow reads, from a select of tests; `body` gives the record and the report
// (or NULL in their place) and `from` what follows FROM.
QString TestSelect(const QString& body, const char* from)
{
    return QStringLiteral("SELECT t.id, t.subject_id, s.name, t.moment, t.utc_offset, t.program_version,"
                          " t.catalogue_version, t.locale, t.grey_order, t.ranking, t.wins, t.four_rows,"
                          " t.contradictory, t.keys, %1, t.choice_ms, t.median_choice_ms, t.origin, t.conclusion,"
                          " t.conclusion_edited FROM %2")
        .arg(body, QLatin1String(from));
}

const char* const TestsWithBodies =
    "tests t LEFT JOIN subjects s ON s.id = t.subject_id JOIN test_bodies b ON b.test_id = t.id";
// Listings read no bodies at all.
const char* const TestsAlone = "tests t LEFT JOIN subjects s ON s.id = t.subject_id";

const char* const SubjectColumns = "id, name, birth_year, sex, note, created FROM subjects";

Subject SubjectOfRow(const QSqlQuery& q)
{
    Subject s;
    s.id = q.value(0).toLongLong();
    s.name = q.value(1).toString();
    if (!q.value(2).isNull())
        s.birthYear = q.value(2).toInt();
    s.sex = q.value(3).toString();
    s.note = q.value(4).toString();
    s.created = QDateTime::fromString(q.value(5).toString(), Qt::ISODateWithMs);
    return s;
}

} // namespace

std::unique_ptr<Register::Impl> Register::Impl::OpenSqlite(const QString& location, QString* error)
{
    const QString path = QFileInfo(location).absoluteFilePath();
    auto fail = [&](const QString& reason) -> std::unique_ptr<Impl> {
        *error = QStringLiteral("%1: %2").arg(path, reason);
        return nullptr;
    };
    QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("a directory, not a register file"));
    if (!info.exists()) {
        if (!QFileInfo(info.absolutePath()).isDir())
            return fail(QStringLiteral("cannot create (no directory %1)").arg(info.absolutePath()));
        if (!CreateSqliteRegister(path, error))
            return nullptr;
        info.refresh();
    }

    // Everything is checked through a connection that cannot write, so that a file that
    // is not a sound register stays byte for byte as it was.
    if (const QString problem = FileProblem(path); !problem.isEmpty())
        return fail(problem);
    auto d = std::make_unique<Impl>();
    d->location = path;
    d->connectionName = NewConnectionName();
    QString reason;
    d->db = OpenSqliteConnection(d->connectionName, path, true, &reason);
    if (!d->db.isOpen())
        return fail(QStringLiteral("cannot be opened (%1)").arg(reason));
    if (info.size() <= QuickCheckLimit) {
        const std::optional<QVariant> check = Scalar(d->db, QStringLiteral("PRAGMA quick_check"), &reason);
        if (!check)
            return fail(QStringLiteral("damaged (%1)").arg(reason));
        if (check->toString() != QLatin1String("ok"))
            return fail(QStringLiteral("damaged (%1)").arg(check->toString().simplified()));
    }
    const std::optional<int> version = d->dialect->readVersion(d->db, &reason);
    if (!version)
        return fail(QStringLiteral("damaged (%1)").arg(reason));
    const std::optional<QVariant> tables = Scalar(
        d->db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('subjects', 'tests', 'test_bodies')"),
        &reason);
    if (!tables)
        return fail(QStringLiteral("damaged (%1)").arg(reason));
    if (*version > 0 && tables->toInt() != 3)
        return fail(QStringLiteral("not a register (its tables are missing)"));
    if (*version == 0) {
        const std::optional<QVariant> any = Scalar(d->db, QStringLiteral("SELECT count(*) FROM sqlite_master"), &reason);
        if (!any)
            return fail(QStringLiteral("damaged (%1)").arg(reason));
        if (any->toInt() != 0)
            return fail(QStringLiteral("not a register (a database of another kind)"));
    }

    if (*version > LatestSchemaVersion()) {
        d->readOnly = true;
        d->readOnlyReason = QStringLiteral("%1: written by a newer version of the program (schema %2, this one knows %3); read-only")
                                .arg(path)
                                .arg(*version)
                                .arg(LatestSchemaVersion());
        return d;
    }
    if (!info.isWritable()) {
        if (*version < LatestSchemaVersion())
            return fail(QStringLiteral("read-only, and its schema needs updating"));
        d->readOnly = true;
        d->readOnlyReason = QStringLiteral("%1: the file is read-only").arg(path);
        return d;
    }

    DropConnection(d->db, d->connectionName);
    d->db = OpenSqliteConnection(d->connectionName, path, false, &reason);
    if (!d->db.isOpen())
        return fail(QStringLiteral("cannot be opened (%1)").arg(reason));
    bool newer = false;
    int stored = 0;
    if (!PrepareWriting(d->db, &reason) || !MigrateSchema(d->db, *d->dialect, &newer, &stored, &reason))
        return fail(reason);
    if (newer) // a newer program migrated it in the meantime: nothing was written
        return OpenSqlite(location, error);
    return d;
}

std::unique_ptr<Register::Impl> Register::Impl::OpenPostgres(const QString& location, QString* error)
{
    const std::optional<PgAddress> address = PgAddress::Parse(location, error);
    if (!address)
        return nullptr;
    auto d = std::make_unique<Impl>();
    d->location = address->ToString();
    d->dialect = &PostgresDialect();
    d->connectionName = NewConnectionName();
    std::optional<QSqlDatabase> db = ConnectPg(*address, d->connectionName, error);
    if (!db) {
        d->connectionName.clear(); // ConnectPg took its connection away again
        return nullptr;
    }
    d->db = *db;
    // The schema is made or brought up to date in one transaction under the schema lock.
    QString reason;
    bool newer = false;
    int stored = 0;
    if (!MigrateSchema(d->db, *d->dialect, &newer, &stored, &reason)) {
        *error = QStringLiteral("%1: %2").arg(d->location, reason);
        return nullptr;
    }
    if (newer) {
        d->readOnly = true;
        d->readOnlyReason = QStringLiteral("%1: written by a newer version of the program (schema %2, this one knows %3); read-only")
                                .arg(d->location)
                                .arg(stored)
                                .arg(LatestSchemaVersion());
        // The server itself then refuses every write of this connection.
        if (!Exec(d->db, QStringLiteral("SET default_transaction_read_only = on"), &reason)) {
            *error = QStringLiteral("%1: %2").arg(d->location, reason);
            return nullptr;
        }
    }
    return d;
}

Register::Register(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

Register::~Register() = default;

QString Register::DefaultLocation()
{
    // The application's data folder by its own name, also when the command-line tool
    // (another application name) asks.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tintoral/register.sqlite");
}

std::unique_ptr<Register> Register::Open(const QString& location, QString* error)
{
    QString reason;
    if (location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"))) {
        if (std::unique_ptr<Impl> impl = Impl::OpenPostgres(location, &reason))
            return std::unique_ptr<Register>(new Register(std::move(impl)));
    } else {
        if (location == DefaultLocation())
            QDir().mkpath(QFileInfo(location).absolutePath());
        if (std::unique_ptr<Impl> impl = Impl::OpenSqlite(location, &reason))
            return std::unique_ptr<Register>(new Register(std::move(impl)));
    }
    if (error)
        *error = reason;
    return nullptr;
}

QString Register::Location() const { return d->location; }
bool Register::IsReadOnly() const { return d->readOnly; }
QString Register::ReadOnlyReason() const { return d->readOnlyReason; }
QString Register::LastError() const { return d->lastError; }
QSqlError Register::LastSqlError() const { return d->lastError.isEmpty() ? QSqlError() : d->lastSqlError; }
QSqlDatabase Register::Database() const { return d->db; }

bool Register::Store(const StoredTest& test)
{
    d->lastError.clear();
    if (!d->Writable())
        return false;
    if (test.id.isNull())
        return d->Fail(QStringLiteral("%1: a test without an id").arg(d->location));
    if (const QString why = UnkeepableText(test.conclusion); !why.isEmpty())
        return d->Fail(QStringLiteral("%1: the conclusion of test %2 %3").arg(d->location, IdText(test.id), why));
    QStringList rows;
    for (const auto& row : test.fourRows)
        rows.append(Digits(row, 4));
    int ranking[8], wins[8];
    for (int i = 0; i < 8; ++i) {
        ranking[i] = test.ranking[i].colour;
        wins[i] = test.ranking[i].wins;
    }
    QStringList keys;
    for (const QByteArray& k : test.keys)
        keys.append(QString::fromLatin1(k));

    if (!d->Begin())
        return false;
    QSqlQuery q(d->db);
    // Taken from the record itself, whatever the caller filled in.
    const ChoiceTimes times = ChoiceTimesOf(test.record);
    q.prepare(QStringLiteral(
        "INSERT INTO tests (id, subject_id, moment, utc_offset, program_version, catalogue_version, locale,"
        " grey_order, ranking, wins, four_rows, contradictory, keys, choice_ms, median_choice_ms, origin,"
        " conclusion, conclusion_edited)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"));
    for (const QVariant& v : QVariantList{IdText(test.id), NullableId(test.subjectId), Iso(test.moment),
                                          test.utcOffsetSeconds, Text(test.programVersion), Text(test.catalogueVersion),
                                          Text(test.localeName), Digits(test.greyOrder, 5), Digits(ranking, 8),
                                          Digits(wins, 8), rows.join(u' '), int(test.contradictory),
                                          keys.join(u' '), NullableId(times.totalMilliseconds),
                                          NullableId(times.medianMilliseconds),
                                          test.origin.IsLink() ? QVariant(QString::fromUtf8(QJsonDocument(OriginToJson(test.origin).toObject()).toJson(QJsonDocument::Compact)))
                                                               : QVariant(QMetaType::fromType<QString>()),
                                          Text(test.conclusion), NullableMoment(test.conclusionEdited)})
        q.addBindValue(v);
    if (!q.exec())
        return d->Abort(q, QStringLiteral("storing test %1").arg(IdText(test.id)));
    QSqlQuery body(d->db);
    body.prepare(QStringLiteral("INSERT INTO test_bodies (test_id, record, report) VALUES (?, ?, ?)"
                                " ON CONFLICT (test_id) DO NOTHING"));
    body.addBindValue(IdText(test.id));
    body.addBindValue(QString::fromUtf8(RecordJsonText(test.record)));
    body.addBindValue(ReportFileBytes(test.reportLines));
    if (!body.exec())
        return d->Abort(body, QStringLiteral("storing test %1").arg(IdText(test.id)));
    return d->Commit();
}

std::optional<StoredTest> Register::Impl::TestOfRow(const QSqlQuery& q, bool summaryOnly, bool recordAsJson)
{
    StoredTest t;
    const QString id = q.value(0).toString();
    auto damaged = [&](const char* what) -> std::optional<StoredTest> {
        Fail(QStringLiteral("%1: test %2 is damaged (%3)").arg(location, id, QLatin1String(what)));
        return std::nullopt;
    };
    t.id = QUuid::fromString(id);
    if (t.id.isNull())
        return damaged("id");
    if (!q.value(1).isNull())
        t.subjectId = q.value(1).toLongLong();
    t.subjectName = q.value(2).toString();
    t.moment = QDateTime::fromString(q.value(3).toString(), Qt::ISODateWithMs);
    if (!t.moment.isValid())
        return damaged("moment");
    t.moment = t.moment.toUTC();
    t.utcOffsetSeconds = q.value(4).toInt();
    t.programVersion = q.value(5).toString();
    t.catalogueVersion = q.value(6).toString();
    t.localeName = q.value(7).toString();
    if (!ParseDigits(q.value(8).toString(), t.greyOrder, 5, 4))
        return damaged("grey order");
    int ranking[8], wins[8];
    if (!ParseDigits(q.value(9).toString(), ranking, 8, 7))
        return damaged("ranking");
    if (!ParseDigits(q.value(10).toString(), wins, 8, 7))
        return damaged("wins");
    for (int i = 0; i < 8; ++i)
        t.ranking[i] = {ranking[i], wins[i]};
    const QStringList rows = q.value(11).toString().split(u' ');
    if (rows.size() != 5)
        return damaged("four-colour rows");
    for (int r = 0; r < 5; ++r)
        if (!ParseDigits(rows[r], t.fourRows[r], 4, 6))
            return damaged("four-colour rows");
    t.contradictory = q.value(12).toInt() != 0;
    for (const QString& k : q.value(13).toString().split(u' ', Qt::SkipEmptyParts))
        t.keys.append(k.toLatin1());
    if (!q.value(16).isNull())
        t.choiceTimes.totalMilliseconds = q.value(16).toLongLong();
    if (!q.value(17).isNull())
        t.choiceTimes.medianMilliseconds = q.value(17).toLongLong();
    if (!q.value(18).isNull())
        t.origin = OriginFromJson(QJsonDocument::fromJson(q.value(18).toString().toUtf8()).object());
    t.conclusion = q.value(19).toString();
    if (!q.value(20).isNull()) {
        t.conclusionEdited = QDateTime::fromString(q.value(20).toString(), Qt::ISODateWithMs).toUTC();
        if (!t.conclusionEdited.isValid())
            return damaged("time of the conclusion");
    }
    if (summaryOnly)
        return t;
    t.reportLines = LinesOfReportFile(q.value(15).toByteArray());
    if (recordAsJson) {
        // Kept as stored (RecordJsonText): only its shape is checked, not parsed.
        const QVariant record = q.value(14);
        t.recordJson = record.typeId() == QMetaType::QByteArray ? record.toByteArray() : record.toString().toUtf8();
        if (!t.recordJson.startsWith('{') || !t.recordJson.endsWith('}') || t.recordJson.contains('\n'))
            return damaged("answer record");
        return t;
    }
    QJsonParseError parseError;
    const QJsonDocument record = QJsonDocument::fromJson(q.value(14).toString().toUtf8(), &parseError);
    if (!record.isObject())
        return damaged("answer record");
    QString why;
    std::optional<TAnswerRecord> events = RecordFromJson(record.object(), &why);
    if (!events)
        return damaged("answer record");
    t.record = std::move(*events);
    return t;
}

std::optional<StoredTest> Register::Find(const QUuid& id)
{
    d->lastError.clear();
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(TestSelect(QStringLiteral("b.record, b.report"), TestsWithBodies) + QStringLiteral(" WHERE t.id = ?"));
    q.addBindValue(IdText(id));
    if (!q.exec()) {
        d->FailQuery(q, QStringLiteral("reading test %1").arg(IdText(id)));
        return std::nullopt;
    }
    if (!q.next()) {
        if (q.lastError().isValid())
            d->FailQuery(q, QStringLiteral("reading test %1").arg(IdText(id)));
        return std::nullopt;
    }
    return d->TestOfRow(q);
}

bool Register::DeleteTest(const QUuid& id)
{
    d->lastError.clear();
    if (!d->Writable() || !d->Begin())
        return false;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("DELETE FROM tests WHERE id = ?"));
    q.addBindValue(IdText(id));
    if (!q.exec())
        return d->Abort(q, QStringLiteral("deleting test %1").arg(IdText(id)));
    if (q.numRowsAffected() == 0) {
        d->Rollback();
        return d->Fail(QStringLiteral("not found: %1").arg(IdText(id)));
    }
    return d->Commit();
}

bool Register::AssignTest(const QUuid& id, std::optional<qint64> subjectId)
{
    d->lastError.clear();
    if (!d->Writable() || !d->Begin())
        return false;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE tests SET subject_id = ? WHERE id = ?"));
    q.addBindValue(NullableId(subjectId));
    q.addBindValue(IdText(id));
    if (!q.exec())
        return d->Abort(q, QStringLiteral("assigning test %1").arg(IdText(id)));
    if (q.numRowsAffected() == 0) {
        d->Rollback();
        return d->Fail(QStringLiteral("not found: %1").arg(IdText(id)));
    }
    return d->Commit();
}

bool Register::SetConclusion(const QUuid& id, const QString& text, QDateTime* edited)
{
    d->lastError.clear();
    if (!d->Writable())
        return false;
    if (const QString why = UnkeepableText(text); !why.isEmpty())
        return d->Fail(QStringLiteral("%1: the conclusion of test %2 %3").arg(d->location, IdText(id), why));
    // Kept to the millisecond, as it is read back.
    const QDateTime now = QDateTime::fromString(Iso(QDateTime::currentDateTimeUtc()), Qt::ISODateWithMs).toUTC();
    if (!d->Begin())
        return false;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE tests SET conclusion = ?, conclusion_edited = ? WHERE id = ?"));
    q.addBindValue(Text(text));
    q.addBindValue(Iso(now));
    q.addBindValue(IdText(id));
    if (!q.exec())
        return d->Abort(q, QStringLiteral("setting the conclusion of test %1").arg(IdText(id)));
    if (q.numRowsAffected() == 0) {
        d->Rollback();
        return d->Fail(QStringLiteral("not found: %1").arg(IdText(id)));
    }
    if (!d->Commit())
        return false;
    if (edited)
        *edited = now;
    return true;
}

QString Register::Impl::Where(const TestFilter& filter, QVariantList* values) const
{
    QStringList conditions;
    if (filter.subjectId) {
        conditions.append(QStringLiteral("t.subject_id = ?"));
        values->append(*filter.subjectId);
    }
    if (filter.withoutSubject)
        conditions.append(QStringLiteral("t.subject_id IS NULL"));
    if (!filter.subjectName.isEmpty()) {
        conditions.append(QStringLiteral("s.name_folded = ?"));
        values->append(filter.subjectName.toCaseFolded());
    }
    // Dates are this computer's local dates, turned into the UTC moments that bound them.
    if (filter.from) {
        conditions.append(QStringLiteral("t.moment >= ?"));
        values->append(Iso(QDateTime(*filter.from, QTime(0, 0))));
    }
    if (filter.to) {
        conditions.append(QStringLiteral("t.moment < ?"));
        values->append(Iso(QDateTime(filter.to->addDays(1), QTime(0, 0))));
    }
    if (!filter.ids.isEmpty()) {
        QStringList marks;
        for (const QUuid& id : filter.ids) {
            marks.append(QStringLiteral("?"));
            values->append(IdText(id));
        }
        conditions.append(QStringLiteral("t.id IN (%1)").arg(marks.join(u',')));
    }
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
}

bool Register::ForEachTest(const TestFilter& filter, const std::function<bool(const StoredTest&)>& visit)
{
    d->lastError.clear();
    QVariantList values;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    // The record as its bytes where the database can give them so: no trip through UTF-16.
    const QString record = filter.recordAsJson ? d->dialect->textBytes.arg(QLatin1String("b.record")) : QStringLiteral("b.record");
    const QString body = filter.summaryOnly     ? QStringLiteral("NULL, NULL")
                         : filter.withoutReport ? record + QStringLiteral(", NULL")
                                                : record + QStringLiteral(", b.report");
    q.prepare(TestSelect(body, filter.summaryOnly ? TestsAlone : TestsWithBodies) + d->Where(filter, &values)
              + QStringLiteral(" ORDER BY t.moment DESC, t.id DESC"));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return d->FailQuery(q, QStringLiteral("listing tests"));
    while (q.next()) {
        const std::optional<StoredTest> test = d->TestOfRow(q, filter.summaryOnly, filter.recordAsJson);
        if (!test)
            return false;
        if (!visit(*test))
            return true;
    }
    if (q.lastError().isValid())
        return d->FailQuery(q, QStringLiteral("listing tests"));
    return true;
}

std::optional<qint64> Register::CountTests(const TestFilter& filter)
{
    d->lastError.clear();
    QVariantList values;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    // The subjects are joined only when the filter names one: a count of many tests stays a
    // scan of an index.
    q.prepare(QStringLiteral("SELECT count(*) FROM %1%2")
                  .arg(filter.subjectName.isEmpty() ? QLatin1String("tests t") : QLatin1String(TestsAlone),
                       d->Where(filter, &values)));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        d->FailQuery(q, QStringLiteral("counting tests"));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<QList<Subject>> Register::Subjects(const QString& search, SubjectDetail detail)
{
    d->lastError.clear();
    QString pattern = search.toCaseFolded();
    pattern.replace(u'\\', QLatin1String("\\\\")).replace(u'%', QLatin1String("\\%")).replace(u'_', QLatin1String("\\_"));
    const bool namesOnly = detail == SubjectDetail::NamesOnly;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 WHERE name_folded LIKE ? ESCAPE '\\'")
                  .arg(QLatin1String(namesOnly ? "id, name FROM subjects" : SubjectColumns)));
    q.addBindValue(u'%' + pattern + u'%');
    if (!q.exec()) {
        d->FailQuery(q, QStringLiteral("listing subjects"));
        return std::nullopt;
    }
    QList<Subject> subjects;
    while (q.next()) {
        if (namesOnly) {
            Subject& s = subjects.emplace_back();
            s.id = q.value(0).toLongLong();
            s.name = q.value(1).toString();
        } else {
            subjects.append(SubjectOfRow(q));
        }
    }
    // Each name's sort key is made once: comparing keys is far cheaper than collating
    // two names at every step of the sort.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(size_t(subjects.size()));
    for (qsizetype i = 0; i < subjects.size(); ++i)
        keys.emplace_back(collator.sortKey(subjects[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : subjects[a.second].id < subjects[b.second].id;
    });
    QList<Subject> sorted;
    sorted.reserve(subjects.size());
    for (const auto& key : keys)
        sorted.append(std::move(subjects[key.second]));
    return sorted;
}

std::optional<Subject> Register::FindSubject(qint64 id)
{
    d->lastError.clear();
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 WHERE id = ?").arg(QLatin1String(SubjectColumns)));
    q.addBindValue(id);
    if (!q.exec()) {
        d->FailQuery(q, QStringLiteral("reading subject %1").arg(id));
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return SubjectOfRow(q);
}

std::optional<Subject> Register::FindSubjectByName(const QString& name)
{
    d->lastError.clear();
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 WHERE name_folded = ? ORDER BY id LIMIT 1").arg(QLatin1String(SubjectColumns)));
    q.addBindValue(name.toCaseFolded());
    if (!q.exec()) {
        d->FailQuery(q, QStringLiteral("reading subject %1").arg(name));
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return SubjectOfRow(q);
}

bool Register::AddSubject(Subject& subject)
{
    d->lastError.clear();
    if (!d->Writable())
        return false;
    if (subject.name.trimmed().isEmpty())
        return d->Fail(QStringLiteral("a subject needs a name or code"));
    const QDateTime created = QDateTime::currentDateTimeUtc();
    if (!d->Begin())
        return false;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("INSERT INTO subjects (name, name_folded, birth_year, sex, note, created)"
                             " VALUES (?, ?, ?, ?, ?, ?) RETURNING id"));
    q.addBindValue(subject.name);
    q.addBindValue(subject.name.toCaseFolded());
    q.addBindValue(subject.birthYear ? QVariant(*subject.birthYear) : QVariant(QMetaType::fromType<int>()));
    q.addBindValue(Text(subject.sex));
    q.addBindValue(Text(subject.note));
    q.addBindValue(Iso(created));
    if (!q.exec() || !q.next())
        return d->Abort(q, QStringLiteral("adding subject %1").arg(subject.name));
    const qint64 id = q.value(0).toLongLong();
    q.finish();
    if (!d->Commit())
        return false;
    subject.id = id;
    subject.created = QDateTime::fromString(Iso(created), Qt::ISODateWithMs);
    return true;
}

bool Register::UpdateSubject(const Subject& subject)
{
    d->lastError.clear();
    if (!d->Writable())
        return false;
    if (subject.name.trimmed().isEmpty())
        return d->Fail(QStringLiteral("a subject needs a name or code"));
    if (!d->Begin())
        return false;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE subjects SET name = ?, name_folded = ?, birth_year = ?, sex = ?, note = ? WHERE id = ?"));
    q.addBindValue(subject.name);
    q.addBindValue(subject.name.toCaseFolded());
    q.addBindValue(subject.birthYear ? QVariant(*subject.birthYear) : QVariant(QMetaType::fromType<int>()));
    q.addBindValue(Text(subject.sex));
    q.addBindValue(Text(subject.note));
    q.addBindValue(subject.id);
    if (!q.exec())
        return d->Abort(q, QStringLiteral("changing subject %1").arg(subject.id));
    if (q.numRowsAffected() == 0) {
        d->Rollback();
        return d->Fail(QStringLiteral("not found: subject %1").arg(subject.id));
    }
    return d->Commit();
}

bool Register::DeleteSubject(qint64 id)
{
    d->lastError.clear();
    if (!d->Writable() || !d->Begin())
        return false;
    QSqlQuery q(d->db);
    // The foreign key takes the subject's tests with it.
    q.prepare(QStringLiteral("DELETE FROM subjects WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return d->Abort(q, QStringLiteral("deleting subject %1").arg(id));
    if (q.numRowsAffected() == 0) {
        d->Rollback();
        return d->Fail(QStringLiteral("not found: subject %1").arg(id));
    }
    return d->Commit();
}

bool Register::SaveCopy(const QString& path)
{
    d->lastError.clear();
    if (!d->dialect->saveCopy)
        return d->Fail(QStringLiteral("%1: a copy of a server register is made on the server").arg(d->location));
    const QFileInfo target(path);
    if (target.absoluteFilePath() == d->location
        || (target.exists() && target.canonicalFilePath() == QFileInfo(d->location).canonicalFilePath()))
        return d->Fail(QStringLiteral("%1: a copy cannot replace the register itself").arg(path));
    if (target.isDir())
        return d->Fail(QStringLiteral("%1: a directory").arg(path));
    // The copy holds the same personal data: made 0600 under another name, then put in
    // place whole, so that an existing file is replaced only by a finished copy.
    const QString temporary = SiblingTemporary(target.absoluteFilePath());
    QString error;
    if (!CreatePrivateFile(temporary, &error))
        return d->Fail(error);
    if (!d->dialect->saveCopy(d->db, temporary, &error)) {
        QFile::remove(temporary);
        return d->Fail(QStringLiteral("%1: copying the register failed (%2)").arg(path, error));
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int e = errno;
        QFile::remove(temporary);
        return d->Fail(QStringLiteral("%1: cannot write (%2)").arg(path, QString::fromLocal8Bit(std::strerror(e))));
    }
    return true;
}
