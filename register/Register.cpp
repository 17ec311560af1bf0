// The register's statements: storing, finding, listing and counting tests; subjects.
#include "register/Register_p.h"

#include "register/FailureFacts.h"
#include "register/NameOrder.h"
#include "register/PgAddress.h"
#include "report/ReportFile.h"

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Keeps tests and subjects in an SQLite file or on a PostgreSQL server, chosen by how the location
// begins, and works on the one connection held in `d`. A write checks its input, opens a
// transaction, runs its statements and commits, so a change spread over two tables is kept whole
// or not at all. A test's record and report are packed before they are bound, and reading them
// needs the register's dictionaries loaded first. Absence and failure can both come back as
// nullopt; `lastError`, cleared when a request starts, tells them apart. Subject lists, counts and
// places build their conditions in one filter, so their numbers agree.
Register::Register(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

Register::~Register() = default;

QString Register::DefaultLocation()
{
    // The application's data folder by its own name, also when the command-line tool
    // (another application name) asks.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tintoral/register.sqlite");
}

// Wraps the overload with facts for callers that want words alone: `error` is written when opening
// failed and is left as it was otherwise.
std::unique_ptr<Register> Register::Open(const QString& location, QString* error)
{
    FailureFacts failure;
    std::unique_ptr<Register> reg = Open(location, &failure);
    if (!reg && error)
        *error = failure.text;
    return reg;
}

// Tries the location once on a server, or repeatedly on a file while it is busy. Returns null with
// the gathered facts in `failure`; on success `failure` is not touched, so a caller must go by the
// returned pointer.
std::unique_ptr<Register> Register::Open(const QString& location, FailureFacts* failure)
{
    FailureFacts facts;
    if (location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"))) {
        // The driver is noted before the attempt, so that the facts name it even if opening fails
        // at once.
        facts.driver = QStringLiteral("QPSQL");
        if (std::unique_ptr<Impl> impl = Impl::OpenPostgres(location, &facts.text, &facts))
            return std::unique_ptr<Register>(new Register(std::move(impl)));
    } else {
        facts.driver = QStringLiteral("QSQLITE");
        // The folder is made for the default location alone. For a path somebody chose, a missing
        // folder is not created here, so a mistyped path does not leave new folders behind.
        if (location == DefaultLocation())
            QDir().mkpath(QFileInfo(location).absolutePath());
        // SQLite waits for a lock itself; a reader that meets the log in the middle of a
        // change gets no such wait, and tries again, for as long as that timeout at most.
        QElapsedTimer waited;
        // Started before the first attempt, so the time spent inside the attempts counts towards
        // the limit as well as the pauses between them.
        waited.start();
        for (int attempt = 1;; ++attempt) {
            if (std::unique_ptr<Impl> impl = Impl::OpenSqlite(location, &facts.text, &facts.sqlError))
                return std::unique_ptr<Register>(new Register(std::move(impl)));
            // The pause grows by 50 ms an attempt: 50, 100, 150, 200, which makes 500 ms of sleep
            // after four failures. The coming pause is counted in, so the loop stops rather than
            // sleep past the timeout. An error other than a busy database ends it at once, since
            // waiting would not cure it.
            if (!IsSqliteBusy(facts.sqlError) || waited.elapsed() + 50 * attempt >= RegisterBusyTimeout())
                break;
            QThread::msleep(50 * attempt);
        }
    }
    if (failure)
        *failure = facts;
    return nullptr;
}

QString Register::Location() const { return d->location; }
bool Register::IsReadOnly() const { return d->readOnly; }
QString Register::ReadOnlyReason() const { return d->readOnlyReason; }
QString Register::LastError() const { return d->lastError; }
// The database's error is shown only while there is a message beside it. Clearing `lastError` at
// the start of a request is therefore enough to hide an older SQL error.
QSqlError Register::LastSqlError() const { return d->lastError.isEmpty() ? QSqlError() : d->lastSqlError; }

// The handle returned is a copy that shares the register's connection, so statements run on it
// fall into whatever transaction the register has open.
QSqlDatabase RegisterConnection(const Register& reg) { return reg.d->db; }

bool Register::SetDurableCommits(bool durable)
{
    d->lastError.clear();
    QString error;
    // The right side runs only when the dialect could not make the change; it records the reason,
    // and its result becomes the method's.
    return d->dialect->setDurable(d->db, durable, &error) || d->Fail(QStringLiteral("%1: %2").arg(d->location, error));
}

namespace {

// Why a test cannot be stored at all, before the database is asked; empty when it can.
QString Unstorable(const StoredTest& test)
{
    if (test.id.isNull())
        return QStringLiteral("a test without an id");
    // Checked here so that the refusal names the test and the reason, and comes before a
    // transaction has been opened.
    if (const QString why = Sql::UnkeepableText(test.conclusion); !why.isEmpty())
        return QStringLiteral("the conclusion of test %1 %2").arg(Sql::IdText(test.id), why);
    return {};
}

// The two statements that store a test, prepared once for any number of tests.
struct TestInserts {
    // Both queries are bound to the connection given to the constructor and are used again for
    // each test. The pointer that Insert returns is to one of them, so its error must be read
    // before the next Insert and while this object lives.
    QSqlQuery row, body;

    explicit TestInserts(QSqlDatabase& db) : row(db), body(db)
    {
        // A test whose id is already kept is skipped without an error: storing it again changes
        // neither its row nor its body, even if the given copy differs. The 22 placeholders are
        // filled by position, 18 from the test and then 4 from its answers' facts.
        row.prepare(QStringLiteral(
            "INSERT INTO tests (id, subject_id, moment, utc_offset, program_version, catalogue_version, locale,"
            " grey_order, ranking, wins, four_rows, contradictory, keys, choice_ms, median_choice_ms, origin,"
            " conclusion, conclusion_edited, repeated_sections, choices, fast_choices, fast_choice_ms)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"));
        // The old `record` column gets an empty text as a literal, which is why six columns have
        // only five placeholders. The frames go into the packed columns.
        body.prepare(QStringLiteral("INSERT INTO test_bodies (test_id, record, report, dictionary_id, packed_record,"
                                    " packed_report) VALUES (?, '', ?, ?, ?, ?) ON CONFLICT (test_id) DO NOTHING"));
    }

    // The failed statement, or null when the test is stored with its record and report
    // packed (the report against `dictionary`).
    const QSqlQuery* Insert(const StoredTest& test, const QByteArray& packedRecord, const QByteArray& packedReport,
                            qint64 dictionary)
    {
        QStringList rows;
        for (const auto& row : test.fourRows)
            rows.append(Sql::DigitText(row, 4));
        int ranking[8], wins[8];
        // Both arrays follow the places of the ranking, not the colours: `wins[i]` belongs to the
        // colour in `ranking[i]`. Sorting or changing one without the other would give colours the
        // wrong wins.
        for (int i = 0; i < 8; ++i) {
            ranking[i] = test.ranking[i].colour;
            wins[i] = test.ranking[i].wins;
        }
        QStringList keys;
        for (const QByteArray& k : test.keys)
            keys.append(QString::fromLatin1(k));
        // Taken from the record itself, whatever the caller filled in.
        const ChoiceTimes times = ChoiceTimesOf(test.record);
        // The order must be that of the column list in the INSERT above, up to
        // `conclusion_edited`. Nothing checks the match by name, so a new column has to go into
        // the same place in both lists.
        const QVariant values[] = {
            Sql::IdText(test.id), Sql::NullableId(test.subjectId), Sql::MomentText(test.moment), test.utcOffsetSeconds,
            Sql::TextValue(test.programVersion), Sql::TextValue(test.catalogueVersion), Sql::TextValue(test.localeName), Sql::DigitText(test.greyOrder, 5),
            Sql::DigitText(ranking, 8), Sql::DigitText(wins, 8), rows.join(u' '), int(test.contradictory), keys.join(u' '),
            Sql::NullableId(times.totalMilliseconds), Sql::NullableId(times.medianMilliseconds),
            test.origin.IsLink() ? QVariant(QString::fromUtf8(QJsonDocument(OriginToJson(test.origin).toObject()).toJson(QJsonDocument::Compact)))
                                 : QVariant(QMetaType::fromType<QString>()),
            Sql::TextValue(test.conclusion), Sql::NullableMoment(test.conclusionEdited)};
        for (int k = 0; k < int(std::size(values)); ++k)
            row.bindValue(k, values[k]);
        // The answers' facts as well, from the record.
        const QVariantList facts = FactValues(AnswerFactsOf(test.record));
        // The facts continue where the values ended, at placeholders 18 to 21, and fill the last
        // four columns from `repeated_sections` on.
        for (int k = 0; k < int(facts.size()); ++k)
            row.bindValue(int(std::size(values)) + k, facts[k]);
        if (!row.exec())
            return &row;
        // The same id text as in the row, which is what later reads join the two tables by.
        body.bindValue(0, Sql::IdText(test.id));
        body.bindValue(1, QByteArray("")); // the unpacked columns of the bodies stored before
        body.bindValue(2, dictionary);
        body.bindValue(3, packedRecord);
        body.bindValue(4, packedReport);
        if (!body.exec())
            return &body;
        return nullptr;
    }
};

} // namespace

bool Register::Store(const StoredTest& test)
{
    // A list of one goes the same way as a batch: the same checks, one transaction, and packing on
    // the calling thread.
    return StoreAll({test});
}

namespace {

// The packed record and report of each test, packed on `threads` threads.
void PackBodies(const QList<StoredTest>& tests, Packer& packer, qint64 dictionary, int threads,
                std::vector<QByteArray>* records, std::vector<QByteArray>* reports)
{
    const qsizetype count = tests.size();
    // Both vectors get their full size before a thread starts. Each slot is then written by the
    // one thread that took its number, and no growth can move the slots meanwhile.
    records->resize(size_t(count));
    reports->resize(size_t(count));
    // Record text that came with the test is packed as it stands; it is composed from the record
    // only when there is none.
    auto record = [](const StoredTest& test) {
        return test.recordJson.isEmpty() ? RecordJsonText(test.record) : test.recordJson;
    };
    // A thread packs a few hundred tests at least: fewer are not worth starting one for.
    const int used = int(std::clamp<qsizetype>(count / 256, 1, std::max(threads, 1)));
    // One thread for each full 256 tests, between one and `threads`. With 8 threads allowed, 511
    // tests give 1, 512 give 2, and 10000 give 39, cut to 8. A `threads` of zero or less counts as
    // one.
    if (used == 1) { // the packer's own context, kept from store to store
        for (qsizetype k = 0; k < count; ++k) {
            (*records)[size_t(k)] = packer.Pack(record(tests[k]), std::nullopt);
            (*reports)[size_t(k)] = packer.Pack(ReportFileBytes(tests[k].reportLines), dictionary);
        }
        return;
    }
    // The number of the next test not yet taken. Threads draw from it one by one instead of
    // getting fixed shares, so one that meets long reports does not leave the others idle.
    std::atomic<qsizetype> next{0};
    // Seen as const, the packer offers only the overload that takes a context of the caller's, the
    // one several threads may use at once. No dictionary may be added until the helpers are
    // joined.
    const Packer& shared = packer;
    auto pack = [&] {
        Packer::Context context;
        // Taking the number and moving the counter on is one atomic step, so two threads cannot
        // get the same test. Each thread ends on the first number at or past `count`.
        for (qsizetype k; (k = next++) < count;) {
            (*records)[size_t(k)] = shared.Pack(record(tests[k]), std::nullopt, context);
            (*reports)[size_t(k)] = shared.Pack(ReportFileBytes(tests[k].reportLines), dictionary, context);
        }
    };
    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread packs too: for four threads, three helpers are
    // started.
    for (int t = 1; t < used; ++t)
        helpers.emplace_back(pack);
    pack();
    // The helpers write into the caller's vectors and use locals of this function by reference, so
    // they must be finished before it returns. A std::thread destroyed while still joinable would
    // also end the program.
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

// Stores the whole list or none of it: a single test that cannot be stored fails the call. Success
// also covers tests that were already in the register and were passed over.
bool Register::StoreAll(const QList<StoredTest>& tests, int threads)
{
    d->lastError.clear();
    if (!d->Writable())
        return false;
    // The whole list is looked through before the transaction begins, so an unstorable test at its
    // end costs no packing and nothing has to be undone.
    for (const StoredTest& test : tests)
        if (const QString why = Unstorable(test); !why.isEmpty())
            return d->Fail(QStringLiteral("%1: %2").arg(d->location, why));
    if (!d->Begin())
        return false;
    QString error;
    // Done inside the transaction, so that what it writes to the database is committed together
    // with the frames that need it. It must also come before PackBodies, whose threads may not run
    // while a dictionary is added.
    const std::optional<qint64> dictionary = EnsureDictionary(d->db, *d->packer, &error);
    if (!dictionary) {
        d->Rollback();
        return d->Fail(QStringLiteral("%1: storing tests: %2").arg(d->location, error));
    }
    std::vector<QByteArray> records, reports;
    PackBodies(tests, *d->packer, *dictionary, threads, &records, &reports);
    TestInserts inserts(d->db);
    // `records[k]` and `reports[k]` belong to `tests[k]` whichever thread packed them, so the
    // statements run in the list's order and an error names the right test.
    for (qsizetype k = 0; k < tests.size(); ++k)
        if (const QSqlQuery* failed = inserts.Insert(tests[k], records[size_t(k)], reports[size_t(k)], *dictionary))
            return d->Abort(*failed, QStringLiteral("storing test %1").arg(Sql::IdText(tests[k].id)));
    return d->Commit();
}

// Returns nullopt both for an id that is not in the register and for a failure; after the former
// `lastError` is still empty.
std::optional<StoredTest> Register::Find(const QUuid& id)
{
    d->lastError.clear();
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    QString error;
    // Loaded before the row is read, because a frame cannot be unpacked without the dictionary it
    // was packed against, and that may be one another program left in the register.
    if (!LoadDictionaries(d->db, *d->packer, &error)) {
        d->Fail(QStringLiteral("%1: reading test %2: %3").arg(d->location, Sql::IdText(id), error));
        return std::nullopt;
    }
    q.prepare(TestSelect(QStringLiteral("b.record, b.report"), QLatin1String(PackedColumns), TestsWithBodies)
              + QStringLiteral(" WHERE t.id = ?"));
    q.addBindValue(Sql::IdText(id));
    if (!q.exec()) {
        d->FailQuery(q, QStringLiteral("reading test %1").arg(Sql::IdText(id)));
        return std::nullopt;
    }
    // `next` gives false at the end of the rows and on an error alike, and only the query's error
    // tells which it was.
    if (!q.next()) {
        if (q.lastError().isValid())
            d->FailQuery(q, QStringLiteral("reading test %1").arg(Sql::IdText(id)));
        return std::nullopt;
    }
    return d->TestOfRow(q, TestParts::Whole);
}

// Runs one statement on one test inside a transaction the caller has begun. The statement must end
// in the id's placeholder, since the id is bound after `values`. On true the transaction is still
// open and the caller commits; on false there is nothing left to commit.
bool Register::Impl::ChangeTest(QSqlQuery& q, const QUuid& id, const QString& sql, const QVariantList& values,
                                const char* what)
{
    q.prepare(sql);
    for (const QVariant& value : values)
        q.addBindValue(value);
    q.addBindValue(Sql::IdText(id));
    if (!q.exec())
        return Abort(q, QStringLiteral("%1 %2").arg(QLatin1String(what), Sql::IdText(id)));
    // Both databases count the rows the condition matched, not those whose values differ, so
    // writing the same value again is not taken for a missing test.
    if (q.numRowsAffected() == 0) {
        Rollback();
        return Fail(QStringLiteral("not found: %1").arg(Sql::IdText(id)));
    }
    return true;
}

bool Register::DeleteTest(const QUuid& id)
{
    d->lastError.clear();
    QSqlQuery q(d->db);
    // Each step runs only if the one before it succeeded, so the commit is reached only when a
    // test was really deleted.
    return d->Writable() && d->Begin()
           && d->ChangeTest(q, id, QStringLiteral("DELETE FROM tests WHERE id = ?"), {}, "deleting test") && d->Commit();
}

// Moves a test to another subject; nullopt stands for no subject and takes it from the one it had.
// An unknown test id fails with "not found".
bool Register::AssignTest(const QUuid& id, std::optional<qint64> subjectId)
{
    d->lastError.clear();
    QSqlQuery q(d->db);
    return d->Writable() && d->Begin()
           && d->ChangeTest(q, id, QStringLiteral("UPDATE tests SET subject_id = ? WHERE id = ?"),
                            {Sql::NullableId(subjectId)}, "assigning test")
           && d->Commit();
}

// Replaces the conclusion and stamps it with the present moment in one statement, so text and time
// cannot come apart.
bool Register::SetConclusion(const QUuid& id, const QString& text, QDateTime* edited)
{
    d->lastError.clear();
    if (!d->Writable())
        return false;
    if (const QString why = Sql::UnkeepableText(text); !why.isEmpty())
        return d->Fail(QStringLiteral("%1: the conclusion of test %2 %3").arg(d->location, Sql::IdText(id), why));
    // Kept to the millisecond, as it is read back.
    const QDateTime now = QDateTime::fromString(Sql::MomentText(QDateTime::currentDateTimeUtc()), Qt::ISODateWithMs).toUTC();
    if (!d->Begin())
        return false;
    QSqlQuery q(d->db);
    if (!d->ChangeTest(q, id, QStringLiteral("UPDATE tests SET conclusion = ?, conclusion_edited = ? WHERE id = ?"),
                       {Sql::TextValue(text), Sql::MomentText(now)}, "setting the conclusion of test")
        || !d->Commit())
        return false;
    // Handed out only after the commit, so a caller never shows an edit time that the register
    // does not hold. It equals what a later read gives, digits past the millisecond included.
    if (edited)
        *edited = now;
    return true;
}

// Writes a report composed anew, with its keys, the versions that made it and the answers' facts.
// The record, the conclusion, the ranking and the subject stay as stored, even if `recomposed`
// holds others.
bool Register::ReplaceReport(const StoredTest& recomposed)
{
    d->lastError.clear();
    if (!d->Writable() || !d->Begin())
        return false;
    QStringList keys;
    for (const QByteArray& k : recomposed.keys)
        keys.append(QString::fromLatin1(k));
    QSqlQuery q(d->db);
    // The answers' facts are worked out again too: a test whose record could not be read
    // when they were first kept has them now.
    QVariantList values = {keys.join(u' '), Sql::TextValue(recomposed.programVersion),
                           Sql::TextValue(recomposed.catalogueVersion)};
    // Adds four values to the three above, in the order of the SET list; ChangeTest binds the id
    // after them as the eighth.
    values += FactValues(AnswerFactsOf(recomposed.record));
    if (!d->ChangeTest(q, recomposed.id,
                       QStringLiteral("UPDATE tests SET keys = ?, program_version = ?, catalogue_version = ?,"
                                      " repeated_sections = ?, choices = ?, fast_choices = ?, fast_choice_ms = ? WHERE id = ?"),
                       values, "replacing the report of test"))
        return false;
    QString error;
    // Comes after ChangeTest, so for a test that does not exist no dictionary is looked for and no
    // report is packed.
    const std::optional<qint64> dictionary = EnsureDictionary(d->db, *d->packer, &error);
    if (!dictionary) {
        d->Rollback();
        return d->Fail(QStringLiteral("%1: replacing the report of test %2: %3").arg(d->location, Sql::IdText(recomposed.id), error));
    }
    QSqlQuery body(d->db);
    // The dictionary's id and the frame change in one statement: a frame left beside the id of
    // another dictionary could not be unpacked. The record's columns are not named, as the answers
    // are the same.
    body.prepare(QStringLiteral("UPDATE test_bodies SET report = ?, dictionary_id = ?, packed_report = ? WHERE test_id = ?"));
    body.addBindValue(QByteArray("")); // the unpacked column of the bodies stored before
    body.addBindValue(*dictionary);
    body.addBindValue(d->packer->Pack(ReportFileBytes(recomposed.reportLines), dictionary));
    body.addBindValue(Sql::IdText(recomposed.id));
    if (!body.exec())
        return d->Abort(body, QStringLiteral("replacing the report of test %1").arg(Sql::IdText(recomposed.id)));
    return d->Commit();
}

// Hands the chosen tests to `visit` one at a time, newest first, without holding the whole list. A
// `visit` that returns false ends the listing early, and that still counts as success; false from
// here means a failure, possibly after some tests were already visited.
bool Register::ForEachTest(const TestSelection& which, TestParts parts, const std::function<bool(const StoredTest&)>& visit)
{
    d->lastError.clear();
    QVariantList values;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    // The record as its bytes where the database can give them so: no trip through UTF-16.
    const QString body = parts == TestParts::Summary      ? QStringLiteral("NULL, NULL")
                         : parts == TestParts::RecordText ? d->dialect->textBytes.arg(QLatin1String("b.record")) + QStringLiteral(", NULL")
                                                          : QStringLiteral("b.record, b.report");
    // `body` always makes two columns and this three, with NULL for what is not wanted. The
    // positions in the row thus stay the same for TestOfRow, whichever parts were asked for.
    const QString packed = parts == TestParts::Summary      ? QStringLiteral("NULL, NULL, NULL")
                           : parts == TestParts::RecordText ? QStringLiteral("b.dictionary_id, b.packed_record, NULL")
                                                            : QLatin1String(PackedColumns);
    // A summary has no frames to unpack, so it loads no dictionaries; below it also leaves out the
    // table of bodies.
    if (parts != TestParts::Summary) {
        QString error;
        if (!LoadDictionaries(d->db, *d->packer, &error))
            return d->Fail(QStringLiteral("%1: listing tests: %2").arg(d->location, error));
    }
    // The id settles the order of tests with the same moment. Without it their order could differ
    // between two queries, and a page taken after a given test could repeat or miss some. Where
    // also fills `values` in the order of its placeholders.
    QString sql = TestSelect(body, packed, parts == TestParts::Summary ? TestsAlone : TestsWithBodies) + d->Where(which, &values)
                  + QStringLiteral(" ORDER BY t.moment DESC, t.id DESC");
    // Zero or less means no limit.
    if (which.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(which.limit);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return d->FailQuery(q, QStringLiteral("listing tests"));
    while (q.next()) {
        const std::optional<StoredTest> test = d->TestOfRow(q, parts);
        if (!test)
            return false;
        // The visitor has seen enough. This is not an error, so `lastError` stays empty.
        if (!visit(*test))
            return true;
    }
    if (q.lastError().isValid())
        return d->FailQuery(q, QStringLiteral("listing tests"));
    return true;
}

std::optional<qint64> Register::CountTests(const TestSelection& which)
{
    d->lastError.clear();
    TestSelection all = which; // a count takes no page
    // With `after` left set, the count would cover only the tests beyond the page's start; with
    // both cleared it is the total the pages are taken from.
    all.after.reset();
    all.limit = 0;
    QVariantList values;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    // The tests alone: a count of many tests stays a scan of an index.
    q.prepare(QStringLiteral("SELECT count(*) FROM tests t") + d->Where(all, &values));
    for (const QVariant& v : values)
        q.addBindValue(v);
    // A count yields one row even when nothing matches, so a missing row is treated as a failure
    // and not as zero.
    if (!q.exec() || !q.next()) {
        d->FailQuery(q, QStringLiteral("counting tests"));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

namespace {

// The conditions of a list of subjects (every word of `search` in the name, membership of
// `group`) joined by AND, and the values they bind, in order.
struct SubjectFilter {
    // Each condition's placeholders are matched by entries of `values` in the same order, so the
    // two lists must grow together.
    QStringList conditions;
    QVariantList values;

    SubjectFilter(const QString& search, const QString& group)
    {
        // Every word of the search is found somewhere in the name, in any order, case and ё
        // or е alike: "ива пет" finds "Иванов Пётр".
        const QStringList words = search.toCaseFolded().replace(u'ё', u'е').split(u' ', Qt::SkipEmptyParts);
        for (QString word : words) {
            // Takes three values: the two letters for the replacement and the pattern. The name is
            // changed in the query just as the search was changed above, so the two sides can
            // meet.
            conditions.append(QStringLiteral("replace(name_folded, ?, ?) LIKE ? ESCAPE '\\'"));
            // The backslash is doubled first; done last, it would also double those put before %
            // and _. A search for "50%" becomes the pattern "%50\%%" and finds a real percent sign
            // instead of anything after "50".
            word.replace(u'\\', QLatin1String("\\\\")).replace(u'%', QLatin1String("\\%")).replace(u'_', QLatin1String("\\_"));
            values << QStringLiteral("ё") << QStringLiteral("е") << QString(u'%' + word + u'%');
        }
        if (!group.isEmpty()) {
            conditions.append(QStringLiteral("id IN (SELECT subject_id FROM subject_groups WHERE name = ?)"));
            values << group;
        }
    }
    // " WHERE …" of the conditions and `more`, or nothing.
    QString Where(const QString& more = {}) const
    {
        // `more` goes last, so its values have to be bound after Bind. With two search words and
        // "id = ?", Bind fills placeholders 1 to 6 and the caller's id is the seventh.
        QStringList all = conditions;
        if (!more.isEmpty())
            all.append(more);
        return all.isEmpty() ? QString() : QStringLiteral(" WHERE ") + all.join(QStringLiteral(" AND "));
    }
    void Bind(QSqlQuery& q) const
    {
        for (const QVariant& v : values)
            q.addBindValue(v);
    }
};

} // namespace

std::optional<qint64> Register::CountSubjects(const QString& search, const QString& group)
{
    d->lastError.clear();
    const SubjectFilter filter(search, group);
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT count(*) FROM subjects") + filter.Where());
    filter.Bind(q);
    if (!q.exec() || !q.next()) {
        d->FailQuery(q, QStringLiteral("counting subjects"));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// One page of the list, with only id and name filled in. It uses the filter of CountSubjects and
// the order of SubjectPlace, so the three can serve one scrolling list together.
std::optional<QList<Subject>> Register::SubjectsPage(const QString& search, const QString& group, qint64 offset, int limit)
{
    d->lastError.clear();
    const SubjectFilter filter(search, group);
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, name FROM subjects") + filter.Where()
              + QStringLiteral(" ORDER BY name_key, id LIMIT ? OFFSET ?"));
    filter.Bind(q);
    // A negative limit means no limit to SQLite and is an error to PostgreSQL; raised to 0 it
    // gives an empty page on both.
    q.addBindValue(qint64(std::max(limit, 0)));
    q.addBindValue(std::max<qint64>(offset, 0));
    if (!q.exec()) {
        d->FailQuery(q, QStringLiteral("listing subjects"));
        return std::nullopt;
    }
    QList<Subject> subjects;
    subjects.reserve(std::max(limit, 0));
    while (q.next()) {
        Subject& s = subjects.emplace_back();
        s.id = q.value(0).toLongLong();
        s.name = q.value(1).toString();
    }
    if (q.lastError().isValid()) {
        d->FailQuery(q, QStringLiteral("listing subjects"));
        return std::nullopt;
    }
    return subjects;
}

// The place of a subject in the filtered list, counted from 0, or -1 when it is not there; nullopt
// is left for failures. It fits the offsets of SubjectsPage: place 57 in pages of 20 lies on the
// page at offset 40.
std::optional<qint64> Register::SubjectPlace(const QString& search, const QString& group, qint64 id)
{
    d->lastError.clear();
    const SubjectFilter filter(search, group);
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    // The filter applies here too, so a subject that exists but does not match the search or group
    // is reported as not in the list.
    q.prepare(QStringLiteral("SELECT name_key FROM subjects") + filter.Where(QStringLiteral("id = ?")));
    filter.Bind(q);
    q.addBindValue(id);
    if (!q.exec()) {
        d->FailQuery(q, QStringLiteral("finding a subject in the list"));
        return std::nullopt;
    }
    if (!q.next())
        return q.lastError().isValid() ? (d->FailQuery(q, QStringLiteral("finding a subject in the list")), std::nullopt)
                                       : std::optional<qint64>(-1);
    const QVariant key = q.value(0);
    // Those before it in the list's order, counted along the index of that order. A name
    // without its key (written by another program) comes first in SQLite's order and last
    // in PostgreSQL's.
    const bool nullsFirst = d->dialect != &PostgresDialect();
    QString before;
    // The pair is compared by key first and by id among equal keys. For keys A with id 5, B with
    // id 2 and B with id 7, the last has two before it, so its place is 2. A comparison with a
    // NULL key is never true in SQL, so such rows need their own condition.
    if (!key.isNull())
        before = nullsFirst ? QStringLiteral("(name_key IS NULL OR (name_key, id) < (?, ?))")
                            : QStringLiteral("(name_key, id) < (?, ?)");
    else
        before = nullsFirst ? QStringLiteral("(name_key IS NULL AND id < ?)")
                            : QStringLiteral("(name_key IS NOT NULL OR (name_key IS NULL AND id < ?))");
    // Closes the first query, whose key has been copied out, before the same object is prepared
    // with the count.
    q.finish();
    q.prepare(QStringLiteral("SELECT count(*) FROM subjects") + filter.Where(before));
    filter.Bind(q);
    // The conditions for a missing key hold a single placeholder, the id's; binding the key as
    // well would shift the values.
    if (!key.isNull())
        q.addBindValue(key);
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        d->FailQuery(q, QStringLiteral("finding a subject in the list"));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// The whole list without pages. With NamesOnly just id and name are filled, and the groups are not
// read, so an empty group list then says nothing about the subject.
std::optional<QList<Subject>> Register::Subjects(const QString& search, SubjectDetail detail, const QString& group)
{
    d->lastError.clear();
    const SubjectFilter filter(search, group);
    const bool namesOnly = detail == SubjectDetail::NamesOnly;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1").arg(QLatin1String(namesOnly ? "id, name FROM subjects" : SubjectColumns))
              + filter.Where()
              // The names' order comes from an index on their keys (NameOrderKey).
              + QStringLiteral(" ORDER BY name_key, id"));
    filter.Bind(q);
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
    if (q.lastError().isValid()) {
        d->FailQuery(q, QStringLiteral("listing subjects"));
        return std::nullopt;
    }
    if (!namesOnly && !subjects.isEmpty()) {
        // The groups of all subjects at once: a list of thousands asks once, not a time each.
        QHash<qint64, QStringList> groups;
        // Reads the groups of all subjects, also when the filter chose a few; the ones not in the
        // list are simply not looked up.
        if (!ReadGroups(std::nullopt, &groups))
            return std::nullopt;
        for (Subject& s : subjects)
            s.groups = groups.value(s.id);
    }
    return subjects;
}

// Appends to `groups` and does not clear it, so it expects an empty hash. It does not clear
// `lastError` either, being a step within other requests. A subject without groups gets no entry,
// and looking it up gives an empty list.
bool Register::ReadGroups(std::optional<qint64> subjectId, QHash<qint64, QStringList>* groups)
{
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT subject_id, name FROM subject_groups%1 ORDER BY subject_id, name")
                  .arg(subjectId ? QStringLiteral(" WHERE subject_id = ?") : QString()));
    if (subjectId)
        q.addBindValue(*subjectId);
    if (!q.exec())
        return d->FailQuery(q, QStringLiteral("reading the subjects' groups"));
    while (q.next())
        (*groups)[q.value(0).toLongLong()].append(q.value(1).toString());
    if (q.lastError().isValid())
        return d->FailQuery(q, QStringLiteral("reading the subjects' groups"));
    return true;
}

// Completes a card read from its own row. If the groups cannot be read, the card is withheld
// altogether, since one with its groups missing could be saved back and lose them.
std::optional<Subject> Register::WithGroups(Subject subject)
{
    QHash<qint64, QStringList> groups;
    if (!ReadGroups(subject.id, &groups))
        return std::nullopt;
    subject.groups = groups.value(subject.id);
    return subject;
}

std::optional<QStringList> Register::Groups()
{
    d->lastError.clear();
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT DISTINCT name FROM subject_groups"))) {
        d->FailQuery(q, QStringLiteral("listing groups"));
        return std::nullopt;
    }
    QStringList names;
    while (q.next())
        names.append(q.value(0).toString());
    // Sorted here rather than by the query, so the order follows Russian rules and does not depend
    // on the collation of the database in use.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

std::optional<Subject> Register::Impl::FindOneSubject(const QString& where, const QVariant& value, const QString& what)
{
    lastError.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // `SubjectColumns` brings its own FROM clause, so `where` follows it directly and may carry an
    // ORDER BY and LIMIT too. It must hold exactly one placeholder, for `value`.
    q.prepare(QStringLiteral("SELECT %1 %2").arg(QLatin1String(SubjectColumns), where));
    q.addBindValue(value);
    if (!q.exec()) {
        FailQuery(q, QStringLiteral("reading subject %1").arg(what));
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return SubjectOfRow(q);
}

std::optional<Subject> Register::FindSubject(qint64 id)
{
    const std::optional<Subject> found = d->FindOneSubject(QStringLiteral("WHERE id = ?"), id, QString::number(id));
    return found ? WithGroups(*found) : std::nullopt;
}

// Compares whole names regardless of case and takes the lowest id among equals. Unlike the list's
// search it keeps ё and е apart: "Иванов Петр" does not find "Иванов Пётр".
std::optional<Subject> Register::FindSubjectByName(const QString& name)
{
    const std::optional<Subject> found
        = d->FindOneSubject(QStringLiteral("WHERE name_folded = ? ORDER BY id LIMIT 1"), name.toCaseFolded(), name);
    return found ? WithGroups(*found) : std::nullopt;
}

// Returns the id of the subject with this name, adding the card only if there is none. A card
// already there is left as it is: the other fields of `subject` are not compared or written.
std::optional<qint64> Register::FindOrAddSubject(const Subject& subject, bool* added)
{
    if (added)
        *added = false;
    if (const std::optional<Subject> found = FindSubjectByName(subject.name))
        return found->id;
    // An error here means the search failed, not that the name is free; going on could add the
    // same subject a second time.
    if (!d->lastError.isEmpty())
        return std::nullopt;
    // AddSubject writes the id and the normalised fields back into its argument, so it gets a copy
    // and the caller's card stays unchanged.
    Subject copy = subject;
    copy.id = 0;
    if (!AddSubject(copy))
        return std::nullopt;
    if (added)
        *added = true;
    return copy.id;
}

namespace {

QVariant NullableYear(const std::optional<int>& year)
{
    // A null that still has the column's type: an unknown year is kept as NULL and not as the year
    // 0.
    return year ? QVariant(*year) : QVariant(QMetaType::fromType<int>());
}

QVariant NullableDate(const std::optional<QDate>& date)
{
    return date ? QVariant(date->toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>());
}

// The card's values in the order of the columns the statements below name after the name,
// then the name's order key.
QVariantList CardValues(const Subject& s)
{
    // The folded name and the order key are worked out from the name here, for adding and changing
    // alike. A statement that changed the name without them would leave search and order following
    // the old one. There are 13 values; each caller binds the fourteenth itself.
    return {s.name, s.name.toCaseFolded(), NullableYear(s.birthYear), Sql::TextValue(s.sex), Sql::TextValue(s.note), Sql::TextValue(s.surname),
            Sql::TextValue(s.firstName), Sql::TextValue(s.patronymic), NullableDate(s.birthDate), Sql::TextValue(s.education), Sql::TextValue(s.occupation),
            Sql::TextValue(s.referral), NameOrderKey(s.name)};
}

} // namespace

// Makes the stored groups equal to the given list by deleting the old ones and inserting the new,
// so an empty list takes the subject out of all groups. It needs an open transaction, without
// which a failure halfway would lose groups, and a subject that already has its id.
bool Register::WriteGroups(const Subject& subject)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("DELETE FROM subject_groups WHERE subject_id = ?"));
    q.addBindValue(subject.id);
    if (!q.exec())
        return d->Abort(q, QStringLiteral("changing the groups of subject %1").arg(subject.id));
    q.prepare(QStringLiteral("INSERT INTO subject_groups (subject_id, name) VALUES (?, ?)"));
    for (const QString& group : subject.groups) {
        q.addBindValue(subject.id);
        q.addBindValue(group);
        if (!q.exec())
            return d->Abort(q, QStringLiteral("changing the groups of subject %1").arg(subject.id));
    }
    return true;
}

// The common start of adding and changing a card. When it returns a subject, a transaction is open
// that the caller has to finish; on nullopt there is none. Callers must write the returned card,
// not the one they passed in.
std::optional<Subject> Register::Impl::BeginSubjectWrite(const Subject& given)
{
    lastError.clear();
    if (!Writable())
        return std::nullopt;
    Subject subject = NormalizedSubject(given);
    // Refused before the transaction begins, so there is nothing to undo. A name of spaces alone
    // counts as empty.
    if (subject.name.trimmed().isEmpty()) {
        Fail(QStringLiteral("a subject needs a name or code"));
        return std::nullopt;
    }
    if (!Begin())
        return std::nullopt;
    return subject;
}

// Adds the card and its groups in one transaction. Only after the commit does `given` receive the
// new id, the normalised fields and the time of creation; on failure it is as the caller left it.
bool Register::AddSubject(Subject& given)
{
    const QDateTime created = QDateTime::currentDateTimeUtc();
    std::optional<Subject> written = d->BeginSubjectWrite(given);
    if (!written)
        return false;
    Subject& subject = *written;
    QSqlQuery q(d->db);
    // RETURNING hands back the new id as a row on both databases, so the query must be stepped
    // with `next` as a SELECT would be.
    q.prepare(QStringLiteral("INSERT INTO subjects (name, name_folded, birth_year, sex, note, surname, first_name,"
                             " patronymic, birth_date, education, occupation, referral, name_key, created)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    for (const QVariant& v : CardValues(subject))
        q.addBindValue(v);
    q.addBindValue(Sql::MomentText(created));
    if (!q.exec() || !q.next())
        return d->Abort(q, QStringLiteral("adding subject %1").arg(subject.name));
    subject.id = q.value(0).toLongLong();
    // Ends the statement that returned the id, so that it is not still open when the transaction
    // commits.
    q.finish();
    if (!WriteGroups(subject) || !d->Commit())
        return false;
    // Goes through the stored text, so the caller gets the same milliseconds a later read would
    // give.
    subject.created = QDateTime::fromString(Sql::MomentText(created), Qt::ISODateWithMs);
    given = subject;
    return true;
}

// Overwrites the whole card and its group list with what is given: a field left empty in `given`
// is emptied in the register as well. The time of creation is not touched.
bool Register::UpdateSubject(const Subject& given)
{
    const std::optional<Subject> written = d->BeginSubjectWrite(given);
    if (!written)
        return false;
    const Subject& subject = *written;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE subjects SET name = ?, name_folded = ?, birth_year = ?, sex = ?, note = ?,"
                             " surname = ?, first_name = ?, patronymic = ?, birth_date = ?, education = ?,"
                             " occupation = ?, referral = ?, name_key = ? WHERE id = ?"));
    for (const QVariant& v : CardValues(subject))
        q.addBindValue(v);
    q.addBindValue(subject.id);
    if (!q.exec())
        return d->Abort(q, QStringLiteral("changing subject %1").arg(subject.id));
    // Checked before the groups are written, so none are inserted for a subject that is not there.
    if (q.numRowsAffected() == 0) {
        d->Rollback();
        return d->Fail(QStringLiteral("not found: subject %1").arg(subject.id));
    }
    if (!WriteGroups(subject))
        return false;
    return d->Commit();
}

// Deletes a subject together with the tests assigned to it, which cannot be undone once committed.
// Tests that should stay have to be assigned elsewhere first.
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
    // No such subject: the transaction is closed before the failure is reported, so the next
    // request can begin its own.
    if (q.numRowsAffected() == 0) {
        d->Rollback();
        return d->Fail(QStringLiteral("not found: subject %1").arg(id));
    }
    return d->Commit();
}
