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
#include <vector>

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
    FailureFacts failure;
    std::unique_ptr<Register> reg = Open(location, &failure);
    if (!reg && error)
        *error = failure.text;
    return reg;
}

std::unique_ptr<Register> Register::Open(const QString& location, FailureFacts* failure)
{
    FailureFacts facts;
    if (location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"))) {
        facts.driver = QStringLiteral("QPSQL");
        if (std::unique_ptr<Impl> impl = Impl::OpenPostgres(location, &facts.text, &facts))
            return std::unique_ptr<Register>(new Register(std::move(impl)));
    } else {
        facts.driver = QStringLiteral("QSQLITE");
        if (location == DefaultLocation())
            QDir().mkpath(QFileInfo(location).absolutePath());
        // SQLite waits for a lock itself; a reader that meets the log in the middle of a
        // change gets no such wait, and tries again, for as long as that timeout at most.
        QElapsedTimer waited;
        waited.start();
        for (int attempt = 1;; ++attempt) {
            if (std::unique_ptr<Impl> impl = Impl::OpenSqlite(location, &facts.text, &facts.sqlError))
                return std::unique_ptr<Register>(new Register(std::move(impl)));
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
QSqlError Register::LastSqlError() const { return d->lastError.isEmpty() ? QSqlError() : d->lastSqlError; }

QSqlDatabase RegisterConnection(const Register& reg) { return reg.d->db; }

bool Register::SetDurableCommits(bool durable)
{
    d->lastError.clear();
    QString error;
    return d->dialect->setDurable(d->db, durable, &error) || d->Fail(QStringLiteral("%1: %2").arg(d->location, error));
}

namespace {

// Why a test cannot be stored at all, before the database is asked; empty when it can.
QString Unstorable(const StoredTest& test)
{
    if (test.id.isNull())
        return QStringLiteral("a test without an id");
    if (const QString why = UnkeepableText(test.conclusion); !why.isEmpty())
        return QStringLiteral("the conclusion of test %1 %2").arg(IdText(test.id), why);
    return {};
}

// The two statements that store a test, prepared once for any number of tests.
struct TestInserts {
    QSqlQuery row, body;

    explicit TestInserts(QSqlDatabase& db) : row(db), body(db)
    {
        row.prepare(QStringLiteral(
            "INSERT INTO tests (id, subject_id, moment, utc_offset, program_version, catalogue_version, locale,"
            " grey_order, ranking, wins, four_rows, contradictory, keys, choice_ms, median_choice_ms, origin,"
            " conclusion, conclusion_edited, repeated_sections, choices, fast_choices, fast_choice_ms)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"));
        body.prepare(QStringLiteral("INSERT INTO test_bodies (test_id, record, report, dictionary_id, packed_record,"
                                    " packed_report) VALUES (?, '', ?, ?, ?, ?) ON CONFLICT (test_id) DO NOTHING"));
    }

    // The failed statement, or null when the test is stored: its record and report packed,
    // the report against `dictionary`.
    const QSqlQuery* Insert(const StoredTest& test, Packer& packer, qint64 dictionary)
    {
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
        // Taken from the record itself, whatever the caller filled in.
        const ChoiceTimes times = ChoiceTimesOf(test.record);
        const QVariant values[] = {
            IdText(test.id), NullableId(test.subjectId), Iso(test.moment), test.utcOffsetSeconds,
            Text(test.programVersion), Text(test.catalogueVersion), Text(test.localeName), Digits(test.greyOrder, 5),
            Digits(ranking, 8), Digits(wins, 8), rows.join(u' '), int(test.contradictory), keys.join(u' '),
            NullableId(times.totalMilliseconds), NullableId(times.medianMilliseconds),
            test.origin.IsLink() ? QVariant(QString::fromUtf8(QJsonDocument(OriginToJson(test.origin).toObject()).toJson(QJsonDocument::Compact)))
                                 : QVariant(QMetaType::fromType<QString>()),
            Text(test.conclusion), NullableMoment(test.conclusionEdited)};
        for (int k = 0; k < int(std::size(values)); ++k)
            row.bindValue(k, values[k]);
        // The answers' facts as well, from the record.
        const QVariantList facts = FactValues(AnswerFactsOf(test.record));
        for (int k = 0; k < int(facts.size()); ++k)
            row.bindValue(int(std::size(values)) + k, facts[k]);
        if (!row.exec())
            return &row;
        body.bindValue(0, IdText(test.id));
        body.bindValue(1, QByteArray("")); // the unpacked columns of the bodies stored before
        body.bindValue(2, dictionary);
        body.bindValue(3, packer.Pack(test.recordJson.isEmpty() ? RecordJsonText(test.record) : test.recordJson, std::nullopt));
        body.bindValue(4, packer.Pack(ReportFileBytes(test.reportLines), dictionary));
        if (!body.exec())
            return &body;
        return nullptr;
    }
};

} // namespace

bool Register::Store(const StoredTest& test)
{
    return StoreAll({test});
}

bool Register::StoreAll(const QList<StoredTest>& tests)
{
    d->lastError.clear();
    if (!d->Writable())
        return false;
    for (const StoredTest& test : tests)
        if (const QString why = Unstorable(test); !why.isEmpty())
            return d->Fail(QStringLiteral("%1: %2").arg(d->location, why));
    if (!d->Begin())
        return false;
    QString error;
    const std::optional<qint64> dictionary = EnsureDictionary(d->db, *d->packer, &error);
    if (!dictionary) {
        d->Rollback();
        return d->Fail(QStringLiteral("%1: storing tests: %2").arg(d->location, error));
    }
    TestInserts inserts(d->db);
    for (const StoredTest& test : tests)
        if (const QSqlQuery* failed = inserts.Insert(test, *d->packer, *dictionary))
            return d->Abort(*failed, QStringLiteral("storing test %1").arg(IdText(test.id)));
    return d->Commit();
}

std::optional<StoredTest> Register::Find(const QUuid& id)
{
    d->lastError.clear();
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    QString error;
    if (!LoadDictionaries(d->db, *d->packer, &error)) {
        d->Fail(QStringLiteral("%1: reading test %2: %3").arg(d->location, IdText(id), error));
        return std::nullopt;
    }
    q.prepare(TestSelect(QStringLiteral("b.record, b.report"), QLatin1String(PackedColumns), TestsWithBodies)
              + QStringLiteral(" WHERE t.id = ?"));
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
    return d->TestOfRow(q, TestParts::Whole);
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
    q.prepare(QStringLiteral("UPDATE tests SET keys = ?, program_version = ?, catalogue_version = ?,"
                             " repeated_sections = ?, choices = ?, fast_choices = ?, fast_choice_ms = ? WHERE id = ?"));
    q.addBindValue(keys.join(u' '));
    q.addBindValue(Text(recomposed.programVersion));
    q.addBindValue(Text(recomposed.catalogueVersion));
    for (const QVariant& v : FactValues(AnswerFactsOf(recomposed.record)))
        q.addBindValue(v);
    q.addBindValue(IdText(recomposed.id));
    if (!q.exec())
        return d->Abort(q, QStringLiteral("replacing the report of test %1").arg(IdText(recomposed.id)));
    if (q.numRowsAffected() == 0) {
        d->Rollback();
        return d->Fail(QStringLiteral("not found: %1").arg(IdText(recomposed.id)));
    }
    QString error;
    const std::optional<qint64> dictionary = EnsureDictionary(d->db, *d->packer, &error);
    if (!dictionary) {
        d->Rollback();
        return d->Fail(QStringLiteral("%1: replacing the report of test %2: %3").arg(d->location, IdText(recomposed.id), error));
    }
    QSqlQuery body(d->db);
    body.prepare(QStringLiteral("UPDATE test_bodies SET report = ?, dictionary_id = ?, packed_report = ? WHERE test_id = ?"));
    body.addBindValue(QByteArray("")); // the unpacked column of the bodies stored before
    body.addBindValue(*dictionary);
    body.addBindValue(d->packer->Pack(ReportFileBytes(recomposed.reportLines), dictionary));
    body.addBindValue(IdText(recomposed.id));
    if (!body.exec())
        return d->Abort(body, QStringLiteral("replacing the report of test %1").arg(IdText(recomposed.id)));
    return d->Commit();
}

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
    const QString packed = parts == TestParts::Summary      ? QStringLiteral("NULL, NULL, NULL")
                           : parts == TestParts::RecordText ? QStringLiteral("b.dictionary_id, b.packed_record, NULL")
                                                            : QLatin1String(PackedColumns);
    if (parts != TestParts::Summary) {
        QString error;
        if (!LoadDictionaries(d->db, *d->packer, &error))
            return d->Fail(QStringLiteral("%1: listing tests: %2").arg(d->location, error));
    }
    QString sql = TestSelect(body, packed, parts == TestParts::Summary ? TestsAlone : TestsWithBodies) + d->Where(which, &values)
                  + QStringLiteral(" ORDER BY t.moment DESC, t.id DESC");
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
    all.after.reset();
    all.limit = 0;
    QVariantList values;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    // The tests alone: a count of many tests stays a scan of an index.
    q.prepare(QStringLiteral("SELECT count(*) FROM tests t") + d->Where(all, &values));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        d->FailQuery(q, QStringLiteral("counting tests"));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<QList<Subject>> Register::Subjects(const QString& search, SubjectDetail detail, const QString& group)
{
    d->lastError.clear();
    // Every word of the search is found somewhere in the name, in any order, case and ё
    // or е alike: "ива пет" finds "Иванов Пётр".
    const QStringList words = search.toCaseFolded().replace(u'ё', u'е').split(u' ', Qt::SkipEmptyParts);
    QStringList conditions;
    for (qsizetype k = 0; k < words.size(); ++k)
        conditions.append(QStringLiteral("replace(name_folded, ?, ?) LIKE ? ESCAPE '\\'"));
    if (!group.isEmpty())
        conditions.append(QStringLiteral("id IN (SELECT subject_id FROM subject_groups WHERE name = ?)"));
    const bool namesOnly = detail == SubjectDetail::NamesOnly;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1%2%3")
                  .arg(QLatin1String(namesOnly ? "id, name FROM subjects" : SubjectColumns),
                       conditions.isEmpty() ? QString() : QStringLiteral(" WHERE "), conditions.join(QStringLiteral(" AND ")))
              // The names' order comes from an index on their keys (NameOrderKey).
              + QStringLiteral(" ORDER BY name_key, id"));
    for (QString word : words) {
        word.replace(u'\\', QLatin1String("\\\\")).replace(u'%', QLatin1String("\\%")).replace(u'_', QLatin1String("\\_"));
        q.addBindValue(QStringLiteral("ё"));
        q.addBindValue(QStringLiteral("е"));
        q.addBindValue(u'%' + word + u'%');
    }
    if (!group.isEmpty())
        q.addBindValue(group);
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
        if (!ReadGroups(std::nullopt, &groups))
            return std::nullopt;
        for (Subject& s : subjects)
            s.groups = groups.value(s.id);
    }
    return subjects;
}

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
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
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
    const Subject found = SubjectOfRow(q);
    q.finish();
    return WithGroups(found);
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
    const Subject found = SubjectOfRow(q);
    q.finish();
    return WithGroups(found);
}

namespace {

QVariant NullableYear(const std::optional<int>& year)
{
    return year ? QVariant(*year) : QVariant(QMetaType::fromType<int>());
}

QVariant NullableDate(const std::optional<QDate>& date)
{
    return date ? QVariant(date->toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>());
}

// The card's values in the order of the columns the statements below name after the name.
QVariantList CardValues(const Subject& s)
{
    return {s.name, s.name.toCaseFolded(), NullableYear(s.birthYear), Text(s.sex), Text(s.note), Text(s.surname),
            Text(s.firstName), Text(s.patronymic), NullableDate(s.birthDate), Text(s.education), Text(s.occupation),
            Text(s.referral)};
}

} // namespace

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

bool Register::AddSubject(Subject& given)
{
    d->lastError.clear();
    if (!d->Writable())
        return false;
    Subject subject = NormalizedSubject(given);
    if (subject.name.trimmed().isEmpty())
        return d->Fail(QStringLiteral("a subject needs a name or code"));
    const QDateTime created = QDateTime::currentDateTimeUtc();
    if (!d->Begin())
        return false;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("INSERT INTO subjects (name, name_folded, birth_year, sex, note, surname, first_name,"
                             " patronymic, birth_date, education, occupation, referral, name_key, created)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    for (const QVariant& v : CardValues(subject))
        q.addBindValue(v);
    q.addBindValue(NameOrderKey(subject.name));
    q.addBindValue(Iso(created));
    if (!q.exec() || !q.next())
        return d->Abort(q, QStringLiteral("adding subject %1").arg(subject.name));
    subject.id = q.value(0).toLongLong();
    q.finish();
    if (!WriteGroups(subject) || !d->Commit())
        return false;
    subject.created = QDateTime::fromString(Iso(created), Qt::ISODateWithMs);
    given = subject;
    return true;
}

bool Register::UpdateSubject(const Subject& given)
{
    d->lastError.clear();
    if (!d->Writable())
        return false;
    const Subject subject = NormalizedSubject(given);
    if (subject.name.trimmed().isEmpty())
        return d->Fail(QStringLiteral("a subject needs a name or code"));
    if (!d->Begin())
        return false;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE subjects SET name = ?, name_folded = ?, birth_year = ?, sex = ?, note = ?,"
                             " surname = ?, first_name = ?, patronymic = ?, birth_date = ?, education = ?,"
                             " occupation = ?, referral = ?, name_key = ? WHERE id = ?"));
    for (const QVariant& v : CardValues(subject))
        q.addBindValue(v);
    q.addBindValue(NameOrderKey(subject.name));
    q.addBindValue(subject.id);
    if (!q.exec())
        return d->Abort(q, QStringLiteral("changing subject %1").arg(subject.id));
    if (q.numRowsAffected() == 0) {
        d->Rollback();
        return d->Fail(QStringLiteral("not found: subject %1").arg(subject.id));
    }
    if (!WriteGroups(subject))
        return false;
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
