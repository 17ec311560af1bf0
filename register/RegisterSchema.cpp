// The register's schema, step by step, and the migration that brings a database to its
// latest step; the statements every part of the register runs without parameters.
#include "register/NameOrder.h"
#include "register/Register_p.h"

#include <atomic>
#include <utility>
#include <vector>

namespace {

// The names kept before the subject's card had its parts: each one that is a full name
// beyond doubt (SplitFullName) gains its surname, first name and patronymic; any other
// stays whole in the name.
bool SplitStoredNames(QSqlDatabase& db, const SqlDialect&, QString* error)
{
    QList<std::pair<qint64, NameParts>> splits;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id, name FROM subjects"))) {
            *error = SqlErrorLine(q.lastError());
            LastStatementError() = q.lastError();
            return false;
        }
        while (q.next())
            if (const std::optional<NameParts> parts = SplitFullName(q.value(1).toString()))
                splits.append({q.value(0).toLongLong(), *parts});
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "UPDATE subjects SET surname = ?, first_name = ?, patronymic = ?, name = ?, name_folded = ? WHERE id = ?"));
    for (const auto& [id, parts] : splits) {
        const QString name = parts.surname + u' ' + parts.firstName + u' ' + parts.patronymic;
        for (const QVariant& v : QVariantList{parts.surname, parts.firstName, parts.patronymic, name, name.toCaseFolded(), id})
            q.addBindValue(v);
        if (!q.exec()) {
            *error = SqlErrorLine(q.lastError());
            LastStatementError() = q.lastError();
            return false;
        }
    }
    return true;
}

// The schema, step by step. A step is never changed once released: a new column or
// index is a new step. {BIGINT}, {AUTO_ID} and {BYTES} are the dialect's words.
struct SchemaStep {
    int version;
    std::initializer_list<const char*> statements;
    // What the step does to the rows already there, after its statements, in the same
    // transaction; null when nothing.
    bool (*rewrite)(QSqlDatabase& db, const SqlDialect& dialect, QString* error) = nullptr;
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
    // Listings go newest first by moment, then id: indexes in that very order let the
    // window's first page, a subject's tests and an export read from the index's end
    // instead of sorting every test. They take the place of the indexes by moment alone.
    // The record and the report are kept packed (see Packing.h), the report against a
    // dictionary kept once in the register; the bodies stored before are packed in the
    // same migration (PackStoredBodies), and their old columns emptied.
    {5,
     {"CREATE INDEX tests_by_moment_id ON tests (moment, id)",
      "CREATE INDEX tests_by_subject_moment_id ON tests (subject_id, moment, id)",
      "DROP INDEX tests_by_moment",
      "DROP INDEX tests_by_subject",
      // The latest edit of a conclusion, which a window watching a server asks for often.
      "CREATE INDEX tests_by_conclusion_edited ON tests (conclusion_edited)",
      "CREATE TABLE packing_dictionaries ("
      " id {AUTO_ID},"
      " name TEXT NOT NULL UNIQUE," // the catalogue version whose texts it holds
      " bytes {BYTES} NOT NULL)",
      "ALTER TABLE test_bodies ADD COLUMN dictionary_id {BIGINT} REFERENCES packing_dictionaries (id)",
      "ALTER TABLE test_bodies ADD COLUMN packed_record {BYTES}", // a zstd frame of the record's JSON
      "ALTER TABLE test_bodies ADD COLUMN packed_report {BYTES}"}, // a zstd frame of the report file's bytes
     PackStoredBodies},
    // The subject's card: the name's parts, the full date of birth (the year stays for a
    // subject whose date is not known), education, occupation, the reason for referral, and
    // the named groups a subject belongs to. The names kept before are split where that is
    // beyond doubt (SplitStoredNames).
    {6,
     {"ALTER TABLE subjects ADD COLUMN surname TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE subjects ADD COLUMN first_name TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE subjects ADD COLUMN patronymic TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE subjects ADD COLUMN birth_date TEXT", // yyyy-MM-dd; NULL: not known (birth_year may be)
      "ALTER TABLE subjects ADD COLUMN education TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE subjects ADD COLUMN occupation TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE subjects ADD COLUMN referral TEXT NOT NULL DEFAULT ''",
      "CREATE TABLE subject_groups ("
      " subject_id {BIGINT} NOT NULL REFERENCES subjects (id) ON DELETE CASCADE,"
      " name TEXT NOT NULL,"
      " PRIMARY KEY (subject_id, name))",
      "CREATE INDEX subject_groups_by_name ON subject_groups (name)"},
     SplitStoredNames},
    // The subjects' list comes in the order of their names from an index (NameOrderKey),
    // instead of being sorted at every opening; the index holds the names too, so that the
    // window's list reads the index alone. The names stored before get their keys in the
    // same migration.
    {7,
     {"ALTER TABLE subjects ADD COLUMN name_key {BYTES}", // NameOrderKey of the name
      "CREATE INDEX subjects_by_name_key ON subjects (name_key, id, name)"},
     KeyStoredNames},
    // The answers' facts beside the summary (AnswerFacts), so that the test list and the
    // exports say a test's findings without reading its record: the sections asked again,
    // the choices, and the fast ones with the limit they were counted under. NULL: not known
    // (a record that could not be read). The tests stored before get theirs from their
    // records in the same migration (FactsOfStoredTests).
    {8,
     {"ALTER TABLE tests ADD COLUMN repeated_sections TEXT", // SectionDigits: "233", "" for none
      "ALTER TABLE tests ADD COLUMN choices INTEGER",
      "ALTER TABLE tests ADD COLUMN fast_choices INTEGER",
      "ALTER TABLE tests ADD COLUMN fast_choice_ms INTEGER"}, // the limit fast_choices was counted under
     FactsOfStoredTests},
};

} // namespace

QString SqlErrorLine(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.simplified();
}

QSqlError& LastStatementError()
{
    thread_local QSqlError last;
    return last;
}

bool Sql::Run(QSqlDatabase& db, const QString& sql, QString* error, QSqlError* sqlError)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = SqlErrorLine(q.lastError());
    LastStatementError() = q.lastError();
    if (sqlError)
        *sqlError = q.lastError();
    return false;
}

// The first column of the first row of a statement without parameters.
std::optional<QVariant> Sql::FirstValue(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        *error = SqlErrorLine(q.lastError());
        LastStatementError() = q.lastError();
        return std::nullopt;
    }
    if (!q.next()) {
        *error = SqlErrorLine(q.lastError());
        LastStatementError() = q.lastError();
        if (error->isEmpty())
            *error = QStringLiteral("no answer to %1").arg(sql);
        return std::nullopt;
    }
    return q.value(0);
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
    if (!Sql::Run(db, dialect.beginWrite, error))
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
                    if (!(done = Sql::Run(db, statement, error)))
                        break;
                if (done && step.rewrite)
                    done = step.rewrite(db, dialect, error);
                if (!done)
                    break;
            }
            done = done && dialect.writeVersion(db, LatestSchemaVersion(), error);
        }
    }
    QString ignored;
    if (done && Sql::Run(db, QStringLiteral("COMMIT"), error))
        return true;
    Sql::Run(db, QStringLiteral("ROLLBACK"), &ignored);
    return false;
}

QString NewConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("tintoral-register-%1").arg(++counter);
}

bool KeyStoredNames(QSqlDatabase& db, const SqlDialect&, QString* error)
{
    qint64 last = 0;
    for (;;) {
        // A thousand names at a time, read whole before they are written: a server sends
        // rows on the same connection as it takes the updates.
        std::vector<std::pair<qint64, QString>> names;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT id, name FROM subjects WHERE id > ? ORDER BY id LIMIT 1000"));
            q.addBindValue(last);
            if (!q.exec()) {
                *error = SqlErrorLine(q.lastError());
                return false;
            }
            while (q.next())
                names.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
            if (q.lastError().isValid()) {
                *error = SqlErrorLine(q.lastError());
                return false;
            }
        }
        if (names.empty())
            return true;
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE subjects SET name_key = ? WHERE id = ?"));
        for (const auto& [id, name] : names) {
            update.addBindValue(NameOrderKey(name));
            update.addBindValue(id);
            if (!update.exec()) {
                *error = SqlErrorLine(update.lastError());
                return false;
            }
        }
        last = names.back().first;
    }
}
