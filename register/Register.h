// The register: every finished test with its subject, in an embedded SQLite file or on a
// shared PostgreSQL server. Links Qt Core and Qt SQL only.
#pragma once

#include "register/StoredTest.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QSqlError>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QSqlDatabase;
struct FailureFacts; // register/FailureFacts.h

// Whose tests a selection takes: everyone's, one subject's, or those under "Без имени".
struct SubjectChoice {
    enum class Kind { Everyone, OneSubject, NoSubject };
    Kind kind = Kind::Everyone;
    qint64 id = 0; // OneSubject

    static SubjectChoice Everyone() { return {}; }
    static SubjectChoice Of(qint64 subjectId) { return {Kind::OneSubject, subjectId}; }
    static SubjectChoice Nobody() { return {Kind::NoSubject, 0}; }
    // A subject's tests, or with none the tests under "Без имени": an entry of the
    // register window's list of subjects.
    static SubjectChoice Listed(std::optional<qint64> subjectId) { return subjectId ? Of(*subjectId) : Nobody(); }
};

// Where a listing stands: a test's moment and id, the order a listing goes by.
struct TestPosition {
    QDateTime moment; // UTC
    QUuid id;
};

// Which tests a listing, a count or an export takes. What to read of each is TestParts.
struct TestSelection {
    SubjectChoice subject;
    std::optional<QDate> from, to;   // local dates, inclusive
    QList<QUuid> ids;                // only these tests (a selection)
    // A page of a listing: only the tests listed after this one (newest first), and at most
    // `limit` of them (0: all). A count takes neither.
    std::optional<TestPosition> after;
    int limit = 0;
};

// How much of each test a listing reads.
enum class TestParts {
    Summary,    // all but the answer record and the report: listings, the CSV export, the dynamics
    RecordText, // the summary and the answer record as its stored JSON text (recordJson), unparsed:
                // the JSON-lines export
    Whole,      // everything, the record parsed: a test opened or replayed
};

class Register {
public:
    // The application's own file: register.sqlite in QStandardPaths::AppDataLocation.
    static QString DefaultLocation();

    // Opens (and on first use creates) the register at `location`: a file path, or a
    // postgresql://USER@HOST[:PORT]/DBNAME address. Null with a one-line reason in
    // `error` when it cannot be used at all; a register of a newer schema opens
    // read-only (ReadOnlyReason says why). A damaged file is never written.
    // A file that another program holds locked (or changes so that it cannot be read for a
    // moment) is waited for, within SQLite's busy timeout, and tried again; it is then said
    // to be busy, never damaged.
    static std::unique_ptr<Register> Open(const QString& location, QString* error);
    // The same with what is known of a failure: its reason (text) and the driver's error or
    // errno behind it, for RussianReason.
    static std::unique_ptr<Register> Open(const QString& location, FailureFacts* failure);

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
    // Stores many tests in one transaction, each as Store does: all of them or none. For
    // filling a register in bulk, where a transaction a test would cost most of the time.
    // The bodies are packed on `threads` threads first (the rows then stored on this one).
    bool StoreAll(const QList<StoredTest>& tests, int threads = 1);
    std::optional<StoredTest> Find(const QUuid& id);  // nullopt and empty LastError: no such test
    bool DeleteTest(const QUuid& id);                 // false with LastError "not found: ID" if absent
    bool AssignTest(const QUuid& id, std::optional<qint64> subjectId);
    // Sets the psychologist's conclusion of a test (empty: none) and stamps the time of the
    // edit, given back in `edited` (UTC). Any text is kept exactly but for U+0000 and
    // unpaired surrogates, which no database keeps as text: those are refused.
    bool SetConclusion(const QUuid& id, const QString& text, QDateTime* edited = nullptr);
    // Replaces the report of a stored test with one composed again from its answers (see
    // RecomposeReport): its lines, keys, and the program and catalogue versions that made
    // it. The answers, the moment and the conclusion stay. One transaction.
    bool ReplaceReport(const StoredTest& recomposed);

    // The tests `which` takes, newest first (by moment, then id), with `parts` of each read;
    // stops when `visit` returns false. Reads row by row: memory stays constant however many
    // tests match.
    bool ForEachTest(const TestSelection& which, TestParts parts, const std::function<bool(const StoredTest&)>& visit);
    std::optional<qint64> CountTests(const TestSelection& which);

    // Subjects whose name contains every word of `search` (case-insensitively, Russian
    // included, ё read as е), by name; with `group`, only the members of that group. The
    // name is built from the surname, first name and patronymic, so a search finds any part.
    // `NamesOnly` fills just the id and the name: a list of thousands to show.
    enum class SubjectDetail { Whole, NamesOnly };
    std::optional<QList<Subject>> Subjects(const QString& search = {}, SubjectDetail detail = SubjectDetail::Whole,
                                           const QString& group = {});
    // The same list of names a page at a time, for a list of tens of thousands that shows
    // only the rows in view: how many it holds, `limit` of them from `offset` on, and the
    // place of subject `id` in it (-1 when the search or the group leaves it out).
    std::optional<qint64> CountSubjects(const QString& search = {}, const QString& group = {});
    std::optional<QList<Subject>> SubjectsPage(const QString& search, const QString& group, qint64 offset, int limit);
    std::optional<qint64> SubjectPlace(const QString& search, const QString& group, qint64 id);
    // Every group some subject belongs to, by name.
    std::optional<QStringList> Groups();
    std::optional<Subject> FindSubject(qint64 id);
    std::optional<Subject> FindSubjectByName(const QString& name);
    // The id of the subject of this subject's name, which is added (a copy, under a new id)
    // when the register has none; `added` says which. Nullopt with the reason in LastError.
    std::optional<qint64> FindOrAddSubject(const Subject& subject, bool* added = nullptr);
    // Both keep the subject as NormalizedSubject makes it (AddSubject gives it back so, with
    // its id and created), its groups with it, in one transaction.
    bool AddSubject(Subject& subject);
    bool UpdateSubject(const Subject& subject);
    bool DeleteSubject(qint64 id);            // with all its tests

    // A consistent copy of the whole register while it is open (SQLite: VACUUM INTO).
    bool SaveCopy(const QString& path);

    // Whether `path` names the register's own file or its -wal, -shm or -journal (also by
    // another name of the same file): a file saved there would take the register's place
    // under the programs that have it open. Always false for a server register.
    bool IsOwnFile(const QString& path) const;

    // Whether commits wait for the disk: they do unless a generator that fills a register
    // for a benchmark says otherwise. A test is whole or absent either way; without the
    // wait the last ones may be lost if the machine itself stops.
    bool SetDurableCommits(bool durable);

private:
    bool ReadGroups(std::optional<qint64> subjectId, QHash<qint64, QStringList>* groups);
    std::optional<Subject> WithGroups(Subject subject);
    bool WriteGroups(const Subject& subject); // within a transaction begun; aborts it on failure

    struct Impl; // register/Register_p.h
    explicit Register(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;

    friend QSqlDatabase RegisterConnection(const Register& reg);
};
