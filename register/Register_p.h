// Inside the register (its private header, as Qt names one): what its own sources share and
// no other part of the program includes. The connection and what differs between its
// databases, the schema steps, the one way an SQL error is worded, how a row becomes a
// test, and the register's private state. The register's tests and benchmarks include it
// too, to reach the connection past the register's class (to damage a file, or to check
// what the server refuses).
//
// The register's sources, by their job:
//   Register.cpp        the statements: storing, finding, listing, counting, subjects
//   RegisterSchema.cpp  the schema, step by step, and the migration to its latest step
//   RegisterFile.cpp    the SQLite file: its checks before it is used, its creation, a copy
//   RegisterRows.cpp    rows to tests and subjects, and which rows a selection takes
//   RegisterBodies.cpp  the packed records and reports: the dictionaries, the migration
//   RegisterPg.cpp      the PostgreSQL server: its dialect and its connection
#pragma once

#include "register/Packing.h"
#include "register/Register.h"
#include "register/FailureFacts.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// What the database said, on one line: every part of the register words an SQL error so.
QString SqlErrorLine(const QSqlError& error);

// The driver's error of the last statement of this thread that failed in Sql::Run,
// Sql::FirstValue or a connection's opening: what an opening that failed went by, code and all.
QSqlError& LastStatementError();

// How long a connection to a register file waits for another program's lock before its
// statement fails as busy (SQLite's busy timeout); the register's tests shorten it.
int RegisterBusyTimeout();
void SetRegisterBusyTimeout(int milliseconds);

// Whether an SQLite error is another program's lock, or the file momentarily unreadable
// while another program changes it: said as busy and tried again, never as damage.
bool IsSqliteBusy(const QSqlError& error);

// The register's own statements and the values its columns keep.
namespace Sql {

// Runs a statement without parameters; false with the reason in `error`.
bool Run(QSqlDatabase& db, const QString& sql, QString* error, QSqlError* sqlError = nullptr);
// The first column of the first row of a statement without parameters.
std::optional<QVariant> FirstValue(QSqlDatabase& db, const QString& sql, QString* error);

} // namespace Sql

// The few things the schema steps and the register's statements need to say differently
// on each database. Everything else is the same SQL on all of them.
struct SqlDialect {
    QString name;       // "SQLite", "PostgreSQL"
    QString bigint;     // {BIGINT}: a 64-bit whole number
    QString autoId;     // {AUTO_ID}: a primary key the database numbers itself
    QString bytes;      // {BYTES}: a string of bytes
    QString beginWrite; // opens a transaction that will write, waiting for other writers
    QString textBytes;  // a text column (%1) read so that the driver gives its UTF-8 bytes
                        // (SQLite: cast to a BLOB); where it cannot, the column as it is
    // Where the schema version is kept; read and written inside the migrating transaction.
    std::function<std::optional<int>(QSqlDatabase&, QString* error)> readVersion;
    std::function<bool(QSqlDatabase&, int version, QString* error)> writeVersion;
    // A consistent copy of the whole register into a new file; empty when impossible.
    std::function<bool(QSqlDatabase&, const QString& path, QString* error)> saveCopy;
    // Whether commits wait for the disk (SQLite's synchronous, PostgreSQL's synchronous_commit).
    std::function<bool(QSqlDatabase&, bool durable, QString* error)> setDurable;
};

const SqlDialect& SqliteDialect();   // RegisterFile.cpp
const SqlDialect& PostgresDialect(); // RegisterPg.cpp

// The schema version this program writes; a newer one is only read.
int LatestSchemaVersion();

// The step's statements with the dialect's words put in.
QStringList SchemaStatements(const SqlDialect& dialect, int version);

// Brings the schema from its stored version up to LatestSchemaVersion in one transaction.
// Sets `newer` (and changes nothing) when the stored version is beyond it.
bool MigrateSchema(QSqlDatabase& db, const SqlDialect& dialect, bool* newer, int* stored, QString* error);

// A name no other connection of this process uses.
QString NewConnectionName();
// Closes and forgets a connection of this process.
void DropConnection(QSqlDatabase& db, const QString& name);

// A new empty file that only its owner may read and write, and a name beside `path` for a
// file that becomes `path` once it is whole (RegisterFile.cpp).
bool CreatePrivateFile(const QString& path, QString* error);
QString SiblingTemporary(const QString& path);

// Values as the register keeps them (RegisterRows.cpp).
namespace Sql {

QString MomentText(const QDateTime& utc); // UTC, ISO 8601 with milliseconds: sorts as text
QString IdText(const QUuid& id);          // a UUID without braces
QVariant TextValue(const QString& text);  // never NULL: an empty QString binds as NULL otherwise
QVariant NullableId(std::optional<qint64> id);
QVariant NullableMoment(const QDateTime& utc); // MomentText, or NULL for an invalid moment
// Why a text cannot be kept exactly as text by every database: PostgreSQL refuses U+0000,
// and an unpaired surrogate has no UTF-8 form. Empty when it can.
QString UnkeepableText(const QString& text);
QString DigitText(const int* values, int count); // {0,1,2,3,4} -> "01234"

} // namespace Sql

// The columns TestOfRow reads, from a select of tests; `body` gives the record and the
// report as they were kept unpacked (or NULL in their place), `packed` the dictionary and
// the two packed frames (or NULL in their place), and `from` what follows FROM.
QString TestSelect(const QString& body, const QString& packed, const char* from);
extern const char* const PackedColumns; // the dictionary and both frames
extern const char* const TestsWithBodies; // the tests with their subjects and bodies
extern const char* const TestsAlone;      // the tests with their subjects: listings read no bodies
extern const char* const SubjectColumns;  // "…, created FROM subjects": what SubjectOfRow reads
Subject SubjectOfRow(const QSqlQuery& q);
// " WHERE …" over `tests t` for the tests a selection takes, its values added in order.
QString TestsWhere(const TestSelection& which, QVariantList* values);

// The packed bodies (RegisterBodies.cpp). The dictionary of this program's catalogue in the
// register, added inside the caller's write transaction when absent, and held by `packer`.
std::optional<qint64> EnsureDictionary(QSqlDatabase& db, Packer& packer, QString* error);
// Every dictionary of the register that `packer` does not hold yet, read into it; run before
// a statement that reads packed bodies (no statement may run while one reads rows).
bool LoadDictionaries(QSqlDatabase& db, Packer& packer, QString* error);
// The migration that packs every body kept unpacked, and empties its old columns.
bool PackStoredBodies(QSqlDatabase& db, const SqlDialect& dialect, QString* error);
// The migration's rewrite that gives every stored subject its name's order key.
bool KeyStoredNames(QSqlDatabase& db, const SqlDialect& dialect, QString* error);
// The migration's rewrite that gives every stored test the facts of its answers, read from
// its record (RegisterBodies.cpp); a record that cannot be read leaves them NULL.
bool FactsOfStoredTests(QSqlDatabase& db, const SqlDialect& dialect, QString* error);
// The values of the facts' columns (repeated_sections, choices, fast_choices,
// fast_choice_ms), NULL for none, and the facts back from a row's four columns from `first`.
QVariantList FactValues(const std::optional<AnswerFacts>& facts);
std::optional<AnswerFacts> FactsOfRow(const QSqlQuery& q, int first);

// A connection's hold on its register file (RegisterFile.cpp). While this process holds one
// on a file, nothing in it opens that file outside SQLite: closing such a descriptor would
// drop the locks of the process's connections to it.
class FileClaim {
public:
    FileClaim() = default;
    ~FileClaim();
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

    // Claims the file at `path`, before its first connection: what is wrong with it as a
    // register file (empty, not SQLite, its header against its size), read from its header
    // when this process holds no other claim on it, else only its size; empty when nothing
    // is, and the claim is then held.
    QString Take(const QString& path);
    // Claims the file at `path` without looking at it: for a connection that checks the file
    // itself through SQLite.
    void Hold(const QString& path);

private:
    std::optional<std::pair<quint64, quint64>> m_file; // device, inode
};

struct Register::Impl {
    QString location;
    FileClaim claim; // a file's: taken before the connection opens, released after it closes
    QString connectionName;
    QSqlDatabase db;
    const SqlDialect* dialect = &SqliteDialect();
    bool readOnly = false;
    QString readOnlyReason;
    QString lastError;
    QSqlError lastSqlError; // the driver's error behind lastError, when there was one
    std::unique_ptr<Packer> packer = std::make_unique<Packer>();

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
        return Fail(QStringLiteral("%1: %2 failed (%3)").arg(location, what, SqlErrorLine(q.lastError())), q.lastError());
    }
    bool Writable()
    {
        return !readOnly || Fail(readOnlyReason);
    }
    bool Begin()
    {
        QString error;
        QSqlError sqlError;
        return Sql::Run(db, dialect->beginWrite, &error, &sqlError) || Fail(QStringLiteral("%1: %2").arg(location, error), sqlError);
    }
    bool Commit()
    {
        QString error;
        QSqlError sqlError;
        if (Sql::Run(db, QStringLiteral("COMMIT"), &error, &sqlError))
            return true;
        Rollback();
        return Fail(QStringLiteral("%1: %2").arg(location, error), sqlError);
    }
    void Rollback()
    {
        QString ignored;
        Sql::Run(db, QStringLiteral("ROLLBACK"), &ignored);
    }
    // A failed statement inside a transaction: undone, with its reason.
    bool Abort(const QSqlQuery& q, const QString& what)
    {
        FailQuery(q, what);
        Rollback();
        return false;
    }

    // Runs a statement that changes the one test `id` names (its last parameter, after
    // `values`) inside the transaction begun: false, the transaction undone, with the reason
    // ("<what> <id>: …", or "not found: <id>") when it fails or finds no such test.
    bool ChangeTest(QSqlQuery& q, const QUuid& id, const QString& sql, const QVariantList& values, const char* what);

    // The first subject that "SELECT <SubjectColumns> <where>" with one parameter finds,
    // without its groups (the query is done with before they are read); `what` names it in
    // the reason of a failure.
    std::optional<Subject> FindOneSubject(const QString& where, const QVariant& value, const QString& what);

    // The subject as the register keeps it (NormalizedSubject), in a write transaction begun
    // for it; nullopt with the reason when the register cannot be written or it has no name.
    std::optional<Subject> BeginSubjectWrite(const Subject& given);

    // Null with the reason in `error` and the driver's error behind it, if any, in `sqlError`.
    static std::unique_ptr<Impl> OpenSqlite(const QString& path, QString* error, QSqlError* sqlError); // RegisterFile.cpp
    static std::unique_ptr<Impl> OpenPostgres(const QString& address, QString* error, FailureFacts* failure); // RegisterPg.cpp
    // The test of a row of TestSelect, with the parts read (RegisterRows.cpp).
    std::optional<StoredTest> TestOfRow(const QSqlQuery& q, TestParts parts);
    // " WHERE …" for the tests a selection takes, its values added in order (RegisterRows.cpp).
    QString Where(const TestSelection& which, QVariantList* values) const;
};

// The register's own connection, for the outbox of SharedRegister and the register's tests.
QSqlDatabase RegisterConnection(const Register& reg);
