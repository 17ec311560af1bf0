#include "register/SharedRegister.h"

#include "register/PgAddress.h"
#include "register/RegisterSql.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <utility>

namespace {

QString Reason(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    return (e.databaseText().isEmpty() ? e.text() : e.databaseText()).simplified();
}

QJsonArray IntArray(const int* values, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(values[i]);
    return a;
}

bool ReadInts(const QJsonValue& value, int* out, int count, int low, int high)
{
    const QJsonArray a = value.toArray();
    if (a.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!a[i].isDouble() || a[i].toDouble() != a[i].toInt() || a[i].toInt() < low || a[i].toInt() > high)
            return false;
        out[i] = a[i].toInt();
    }
    return true;
}

QByteArray EncodeSubject(const Subject& s)
{
    QJsonObject o{{"name", s.name}, {"sex", s.sex}, {"note", s.note}};
    if (s.id != 0)
        o.insert("id", s.id);
    if (s.birthYear)
        o.insert("birthYear", *s.birthYear);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Subject> DecodeSubject(const QByteArray& json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    Subject s;
    s.id = qint64(o.value("id").toDouble());
    s.name = o.value("name").toString();
    s.sex = o.value("sex").toString();
    s.note = o.value("note").toString();
    if (o.value("birthYear").isDouble())
        s.birthYear = o.value("birthYear").toInt();
    if (s.id == 0 && s.name.trimmed().isEmpty())
        return std::nullopt;
    return s;
}

// The subject's id in `reg`: its own id when the register still has it (the outbox sends
// to the server the id came from), else the subject of that name, added when there is none,
// so that a test sent twice never makes two subjects. Nullopt with an empty `error`: the
// subject is gone and had no name to find it by; the test is then kept without one.
std::optional<qint64> SubjectIn(Register& reg, const Subject& subject, QString* error)
{
    error->clear();
    if (subject.id != 0) {
        if (reg.FindSubject(subject.id))
            return subject.id;
        if (!reg.LastError().isEmpty()) {
            *error = reg.LastError();
            return std::nullopt;
        }
    }
    if (subject.name.trimmed().isEmpty())
        return std::nullopt;
    if (const std::optional<Subject> found = reg.FindSubjectByName(subject.name))
        return found->id;
    if (!reg.LastError().isEmpty()) {
        *error = reg.LastError();
        return std::nullopt;
    }
    Subject added = subject;
    added.id = 0;
    if (!reg.AddSubject(added)) {
        *error = reg.LastError();
        return std::nullopt;
    }
    return added.id;
}

bool StoreUnder(Register& reg, StoredTest& test, const std::optional<Subject>& subject, QString* error)
{
    test.subjectId.reset();
    if (subject) {
        const std::optional<qint64> id = SubjectIn(reg, *subject, error);
        if (!id && !error->isEmpty())
            return false;
        test.subjectId = id;
    }
    if (reg.Store(test))
        return true;
    *error = reg.LastError();
    return false;
}

} // namespace

QByteArray EncodeStoredTest(const StoredTest& test)
{
    int ranking[8], wins[8];
    for (int i = 0; i < 8; ++i) {
        ranking[i] = test.ranking[i].colour;
        wins[i] = test.ranking[i].wins;
    }
    QJsonArray rows, keys, report;
    for (const auto& row : test.fourRows)
        rows.append(IntArray(row, 4));
    for (const QByteArray& k : test.keys)
        keys.append(QString::fromLatin1(k.toBase64()));
    for (const QByteArray& line : test.reportLines)
        report.append(QString::fromLatin1(line.toBase64()));
    QJsonObject o{{"id", test.id.toString(QUuid::WithoutBraces)},
                  {"moment", test.moment.toUTC().toString(Qt::ISODateWithMs)},
                  {"utcOffset", test.utcOffsetSeconds},
                  {"programVersion", test.programVersion},
                  {"catalogueVersion", test.catalogueVersion},
                  {"locale", test.localeName},
                  {"greyOrder", IntArray(test.greyOrder, 5)},
                  {"ranking", IntArray(ranking, 8)},
                  {"wins", IntArray(wins, 8)},
                  {"fourRows", rows},
                  {"contradictory", test.contradictory},
                  {"keys", keys},
                  {"origin", OriginToJson(test.origin)},
                  {"record", RecordToJson(test.record)},
                  {"report", report}};
    InsertConclusionJson(o, test);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<StoredTest> DecodeStoredTest(const QByteArray& json, QString* error)
{
    const auto fail = [&](const char* what) -> std::optional<StoredTest> {
        *error = QStringLiteral("a queued test is damaged (%1)").arg(QLatin1String(what));
        return std::nullopt;
    };
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    StoredTest t;
    t.id = QUuid::fromString(o.value("id").toString());
    if (t.id.isNull())
        return fail("id");
    t.moment = QDateTime::fromString(o.value("moment").toString(), Qt::ISODateWithMs);
    if (!t.moment.isValid())
        return fail("moment");
    t.moment = t.moment.toUTC();
    t.utcOffsetSeconds = o.value("utcOffset").toInt();
    t.programVersion = o.value("programVersion").toString();
    t.catalogueVersion = o.value("catalogueVersion").toString();
    t.localeName = o.value("locale").toString();
    int ranking[8], wins[8];
    if (!ReadInts(o.value("greyOrder"), t.greyOrder, 5, 0, 4) || !ReadInts(o.value("ranking"), ranking, 8, 0, 7)
        || !ReadInts(o.value("wins"), wins, 8, 0, 7))
        return fail("results");
    for (int i = 0; i < 8; ++i)
        t.ranking[i] = {ranking[i], wins[i]};
    const QJsonArray rows = o.value("fourRows").toArray();
    if (rows.size() != 5)
        return fail("four-colour rows");
    for (int r = 0; r < 5; ++r)
        if (!ReadInts(rows[r], t.fourRows[r], 4, 0, 6))
            return fail("four-colour rows");
    t.contradictory = o.value("contradictory").toBool();
    t.origin = OriginFromJson(o.value("origin"));
    if (o.contains(QStringLiteral("conclusionEdited"))) {
        t.conclusion = o.value("conclusion").toString();
        t.conclusionEdited = QDateTime::fromString(o.value("conclusionEdited").toString(), Qt::ISODateWithMs).toUTC();
        if (!t.conclusionEdited.isValid())
            return fail("time of the conclusion");
    }
    for (const QJsonValue& k : o.value("keys").toArray())
        t.keys.append(QByteArray::fromBase64(k.toString().toLatin1()));
    for (const QJsonValue& line : o.value("report").toArray())
        t.reportLines.append(QByteArray::fromBase64(line.toString().toLatin1()));
    QString why;
    std::optional<TAnswerRecord> record = RecordFromJson(o.value("record").toObject(), &why);
    if (!record)
        return fail("answer record");
    t.record = std::move(*record);
    return t;
}

SharedRegister::SharedRegister(QString location, QString localLocation)
    : location_(std::move(location)), localLocation_(std::move(localLocation))
{
}

SharedRegister::~SharedRegister() = default;

bool SharedRegister::IsServer() const { return PgAddress::IsServerAddress(location_); }

QString SharedRegister::OutboxKey() const
{
    // The canonical address, so that the same server written two ways is one server.
    const std::optional<PgAddress> address = PgAddress::Parse(location_, nullptr);
    return address ? address->ToString() : location_;
}

Register* SharedRegister::Local(QString* error)
{
    if (!local_)
        local_ = Register::Open(localLocation_, error);
    return local_.get();
}

Register* SharedRegister::Open(QString* error)
{
    if (register_)
        return register_.get();
    QString reason;
    register_ = Register::Open(location_, &reason);
    if (!register_) {
        if (error)
            *error = reason;
        return nullptr;
    }
    if (IsServer() && !register_->IsReadOnly()) {
        queuedSinceContact_ = false;
        QString ignored;
        SendOutbox(&ignored);
        if (!register_) { // the connection was lost while sending
            if (error)
                *error = ignored;
            return nullptr;
        }
    }
    return register_.get();
}

SharedRegister::Outcome SharedRegister::Store(StoredTest test, std::optional<Subject> subject)
{
    if (!subject && test.subjectId) {
        subject.emplace();
        subject->id = *test.subjectId;
        subject->name = test.subjectName;
    }
    Outcome outcome;
    QString why;
    Register* reg = Open(&why);
    if (reg && reg->IsReadOnly())
        why = reg->ReadOnlyReason();
    else if (reg && StoreUnder(*reg, test, subject, &why)) {
        outcome.kind = Outcome::Stored;
        return outcome;
    }
    if (!IsServer()) {
        outcome.message = why;
        return outcome;
    }
    // The server could not take it: a fresh connection next time, the test into the outbox.
    register_.reset();
    QString queueError;
    Register* local = Local(&queueError);
    if (!local || !Queue(*local, test, subject, OutboxKey(), &queueError)) {
        outcome.message = QStringLiteral("the test could not be stored: %1; nor kept on this computer: %2").arg(why, queueError);
        return outcome;
    }
    outcome.kind = Outcome::Queued;
    outcome.reason = why;
    outcome.firstQueued = !queuedSinceContact_;
    queuedSinceContact_ = true;
    outcome.message = QStringLiteral("The shared register cannot be reached (%1); the test is kept on this computer and "
                                     "will be sent later.")
                          .arg(why);
    return outcome;
}

bool SharedRegister::Queue(Register& local, const StoredTest& test, const std::optional<Subject>& subject,
                           const QString& serverAddress, QString* error)
{
    if (local.IsReadOnly()) {
        *error = local.ReadOnlyReason();
        return false;
    }
    QSqlQuery q(local.Database());
    // The test's id is the key: queuing it again keeps one.
    q.prepare(QStringLiteral("INSERT INTO outbox (id, address, subject, test, queued) VALUES (?, ?, ?, ?, ?)"
                             " ON CONFLICT (id) DO NOTHING"));
    q.addBindValue(test.id.toString(QUuid::WithoutBraces));
    q.addBindValue(serverAddress);
    q.addBindValue(subject ? QVariant(QString::fromUtf8(EncodeSubject(*subject))) : QVariant(QMetaType::fromType<QString>()));
    q.addBindValue(QString::fromUtf8(EncodeStoredTest(test)));
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (!q.exec()) {
        *error = QStringLiteral("%1: queuing test %2 failed (%3)").arg(local.Location(), test.id.toString(QUuid::WithoutBraces), Reason(q));
        return false;
    }
    return true;
}

int SharedRegister::SendOutbox(QString* error)
{
    if (!IsServer() || !QFileInfo::exists(localLocation_))
        return 0;
    Register* server = register_ ? register_.get() : Open(error);
    if (!server)
        return 0;
    Register* local = Local(error);
    if (!local)
        return 0;
    struct Waiting {
        QString id;
        QByteArray subject, test;
    };
    QList<Waiting> waiting;
    {
        QSqlQuery q(local->Database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT id, subject, test FROM outbox WHERE address = ? ORDER BY queued, id"));
        q.addBindValue(OutboxKey());
        if (!q.exec()) {
            *error = QStringLiteral("%1: reading the outbox failed (%2)").arg(local->Location(), Reason(q));
            return 0;
        }
        while (q.next())
            waiting.append({q.value(0).toString(), q.value(1).toString().toUtf8(), q.value(2).toString().toUtf8()});
    }
    int sent = 0;
    for (const Waiting& w : waiting) {
        std::optional<StoredTest> test = DecodeStoredTest(w.test, error);
        if (!test)
            continue; // a damaged entry stays where it is, for a person to look at
        std::optional<Subject> subject;
        if (!w.subject.isEmpty())
            subject = DecodeSubject(w.subject);
        // Stored on the server first, then taken out of the outbox: if the answer is lost in
        // between, the next send finds the test already there and stores nothing twice.
        if (!StoreUnder(*server, *test, subject, error)) {
            register_.reset();
            return sent;
        }
        QSqlQuery remove(local->Database());
        remove.prepare(QStringLiteral("DELETE FROM outbox WHERE id = ?"));
        remove.addBindValue(w.id);
        if (!remove.exec()) {
            *error = QStringLiteral("%1: clearing the outbox failed (%2)").arg(local->Location(), Reason(remove));
            return sent;
        }
        ++sent;
    }
    return sent;
}

std::optional<qint64> SharedRegister::Waiting(QString* error)
{
    if (!IsServer() || !QFileInfo::exists(localLocation_))
        return 0;
    Register* local = Local(error);
    if (!local)
        return std::nullopt;
    QSqlQuery q(local->Database());
    q.prepare(QStringLiteral("SELECT count(*) FROM outbox WHERE address = ?"));
    q.addBindValue(OutboxKey());
    if (!q.exec() || !q.next()) {
        *error = QStringLiteral("%1: reading the outbox failed (%2)").arg(local->Location(), Reason(q));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

LocationCheck CheckRegisterLocation(const QString& location)
{
    LocationCheck check;
    check.server = PgAddress::IsServerAddress(location);
    if (!check.server) {
        const QFileInfo file(location);
        check.exists = file.exists();
        if (!check.exists) {
            const QFileInfo folder(file.absolutePath());
            check.ok = folder.isDir() && folder.isWritable();
            if (!check.ok)
                check.reason = QStringLiteral("%1: the folder %2 is missing or not writable").arg(location, folder.filePath());
            return check;
        }
        std::unique_ptr<Register> reg = Register::Open(location, &check.reason);
        check.ok = reg != nullptr;
        if (reg && reg->IsReadOnly())
            check.reason = reg->ReadOnlyReason();
        return check;
    }
    const std::optional<PgAddress> address = PgAddress::Parse(location, &check.reason);
    if (!address)
        return check;
    static std::atomic<int> checks{0};
    const QString name = QStringLiteral("tintoral-check-%1").arg(++checks);
    {
        std::optional<QSqlDatabase> db = ConnectPg(*address, name, &check.reason);
        if (!db)
            return check;
        QSqlQuery q(*db);
        if (q.exec(QStringLiteral("SELECT current_setting('server_version'), to_regclass('register_schema') IS NOT NULL"))
            && q.next()) {
            check.serverVersion = q.value(0).toString();
            const bool hasSchema = q.value(1).toBool();
            check.ok = true;
            if (hasSchema) {
                check.ok = q.exec(QStringLiteral("SELECT coalesce(max(version), 0) FROM register_schema")) && q.next();
                check.schemaVersion = check.ok ? q.value(0).toInt() : 0;
                check.newerSchema = check.schemaVersion > LatestSchemaVersion();
            }
        }
        if (!check.ok)
            check.reason = QStringLiteral("%1: %2").arg(address->ServerName(), Reason(q));
        q.finish();
        db->close();
    }
    QSqlDatabase::removeDatabase(name);
    return check;
}
