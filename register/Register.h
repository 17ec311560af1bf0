// The register: every finished test with its subject, in an embedded SQLite file or on a
// shared PostgreSQL server. Links Qt Core and Qt SQL only.
#pragma once

#include "register/StoredTest.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// Which tests a listing or an export takes.
struct TestFilter {
    std::optional<qint64> subjectId;  // one subject's tests
    bool withoutSubject = false;      // only tests under "Без имени"
    QString subjectName;              // exact name, compared case-insensitively
    std::optional<QDate> from, to;    // local dates, inclusive
    QList<QUuid> ids;                 // only these tests (a selection)
    bool summaryOnly = false;         // leave out the answer record and the report: a listing
    bool withoutReport = false;       // leave out the report: an export of answer records
    bool recordAsJson = false;        // give the record as its JSON text (recordJson), unparsed
};

class Register {
public:
    // The application's own file: register.sqlite in QStandardPaths::AppDataLocation.
    static QString DefaultLocation();

    // Opens (and on first use creates) the register at `location`: a file path, or a
    // postgresql://USER@HOST[:PORT]/DBNAME address. Null with a one-line reason in
    // `error` when it cannot be used at all; a register of a newer schema opens
    // read-only (ReadOnlyReason says why). A damaged file is never written.
    static std::unique_ptr<Register> Open(const QString& location, QString* error);

    virtual ~Register();

    QString Location() const;
    bool IsReadOnly() const;
    QString ReadOnlyReason() const;

    // Every call below returns false (or nullopt) on failure and leaves the reason in
    // LastError(), one line naming what failed.
    QString LastError() const;
    // The driver's error behind LastError, when a statement failed (its nativeErrorCode: an
    // SQLite result code, a PostgreSQL SQLSTATE); invalid for the register's own reasons.
    QSqlError LastSqlError() const;

    // One transaction: the test is either wholly in the register or not at all. Storing a
    // test whose id is already there changes nothing and succeeds.
    bool Store(const StoredTest& test);
    std::optional<StoredTest> Find(const QUuid& id);  // nullopt and empty LastError: no such test
    bool DeleteTest(const QUuid& id);                 // false with LastError "not found: ID" if absent
    bool AssignTest(const QUuid& id, std::optional<qint64> subjectId);
    // Sets the psychologist's conclusion of a test (empty: none) and stamps the time of the
    // edit, given back in `edited` (UTC). Any text is kept exactly but for U+0000 and
    // unpaired surrogates, which no database keeps as text: those are refused.
    bool SetConclusion(const QUuid& id, const QString& text, QDateTime* edited = nullptr);

    // Newest first; stops when `visit` returns false. Reads row by row: memory stays
    // constant however many tests match.
    bool ForEachTest(const TestFilter& filter, const std::function<bool(const StoredTest&)>& visit);
    std::optional<qint64> CountTests(const TestFilter& filter);

    // Subjects whose name contains `search` (case-insensitively, Russian included), by name.
    // `NamesOnly` fills just the id and the name: a list of thousands to show.
    enum class SubjectDetail { Whole, NamesOnly };
    std::optional<QList<Subject>> Subjects(const QString& search = {}, SubjectDetail detail = SubjectDetail::Whole);
    std::optional<Subject> FindSubject(qint64 id);
    std::optional<Subject> FindSubjectByName(const QString& name);
    bool AddSubject(Subject& subject);        // fills id and created
    bool UpdateSubject(const Subject& subject);
    bool DeleteSubject(qint64 id);            // with all its tests

    // A consistent copy of the whole register while it is open (SQLite: VACUUM INTO).
    bool SaveCopy(const QString& path);

    // The connection, for the windows' models (QSqlQueryModel).
    QSqlDatabase Database() const;

private:
    struct Impl;
    explicit Register(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
