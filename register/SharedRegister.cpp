/*
 * Stores tests in a register that may be a file or a server, and keeps those a server could not
 * take in an outbox table of a local register. Open connects on first need and, once a writable
 * server answers, sends what is waiting. Store tries the register first; when a server fails, it
 * drops the connection and queues the test, so the next call connects afresh. The open connection,
 * the local register and the mark of tests queued since the last contact are shared by these
 * methods. CheckRegisterLocation stands apart and tries a location without storing anything in it.
 */
#include "register/SharedRegister.h"

#include "register/PgAddress.h"
#include "register/Register_p.h"
#include "register/RussianReasons.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cerrno>
#include <utility>

namespace {

// Writes the outbox's subject column; DecodeSubject must read the same keys. Fields that are not
// set are left out, and an id of 0 counts as not set.
QByteArray EncodeSubject(const Subject& s)
{
    QJsonObject o{{"name", s.name}, {"sex", s.sex}, {"note", s.note}};
    if (s.id != 0)
        o.insert("id", s.id);
    if (s.birthYear)
        o.insert("birthYear", *s.birthYear);
    // The card's other fields only when filled: a queued subject of an older card reads the same.
    const std::pair<const char*, const QString*> texts[] = {
        {"surname", &s.surname},       {"firstName", &s.firstName},   {"patronymic", &s.patronymic},
        {"education", &s.education}, {"occupation", &s.occupation}, {"referral", &s.referral}};
    for (const auto& [key, value] : texts)
        if (!value->isEmpty())
            o.insert(QLatin1String(key), *value);
    if (s.birthDate)
        o.insert("birthDate", s.birthDate->toString(Qt::ISODate));
    if (!s.groups.isEmpty())
        o.insert("groups", QJsonArray::fromStringList(s.groups));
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
    // The check of the type tells a missing year from a stored one: toInt alone would turn a
    // missing year into 0.
    if (o.value("birthYear").isDouble())
        s.birthYear = o.value("birthYear").toInt();
    s.surname = o.value("surname").toString();
    s.firstName = o.value("firstName").toString();
    s.patronymic = o.value("patronymic").toString();
    s.education = o.value("education").toString();
    s.occupation = o.value("occupation").toString();
    s.referral = o.value("referral").toString();
    // A missing or unreadable date parses as invalid and leaves birthDate empty.
    if (const QDate date = QDate::fromString(o.value("birthDate").toString(), Qt::ISODate); date.isValid())
        s.birthDate = date;
    for (const QJsonValue& g : o.value("groups").toArray())
        s.groups.append(g.toString());
    // Without an id or a name there is nothing to find the subject by. Broken JSON ends here too:
    // it gives an empty object, hence id 0 and an empty name.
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
    // Cleared first, because an empty error beside an empty result is what tells a subject that is
    // gone from a lookup that failed.
    error->clear();
    if (subject.id != 0) {
        // For id 7 and the name "Anna", where 7 was deleted, the search goes on by name and may
        // return another id. With no name the result is nullopt and no error.
        if (reg.FindSubject(subject.id))
            return subject.id;
        // An empty result with an error set means that the lookup itself failed. Going on to the
        // name could then add a second subject for one that is still there.
        if (!reg.LastError().isEmpty()) {
            *error = reg.LastError();
            return std::nullopt;
        }
    }
    if (subject.name.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<qint64> id = reg.FindOrAddSubject(subject);
    if (!id)
        *error = reg.LastError();
    return id;
}

// Changes `test`: its subjectId becomes the id valid in `reg`, or none. A failure to find or add
// the subject stops before the test is stored, so the test does not silently lose its subject.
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

// Opens nothing; both registers are opened when first needed.
SharedRegister::SharedRegister(QString location, QString localLocation)
    : m_location(std::move(location)), m_localLocation(std::move(localLocation))
{
}

SharedRegister::~SharedRegister() = default;

bool SharedRegister::IsServer() const { return PgAddress::IsServerAddress(m_location); }

QString SharedRegister::OutboxKey() const
{
    // The canonical address, so that the same server written two ways is one server.
    const std::optional<PgAddress> address = PgAddress::Parse(m_location, nullptr);
    // Queue, SendOutbox and Waiting must use this same key, or queued tests would not be found
    // again. An address that does not parse is its own key.
    return address ? address->ToString() : m_location;
}

// A failed open leaves m_local empty, so the next call tries again. The pointer stays owned by
// this object.
Register* SharedRegister::Local(QString* error)
{
    if (!m_local)
        m_local = Register::Open(m_localLocation, error);
    return m_local.get();
}

// The pointer is owned by this object and is good until Store or SendOutbox resets m_register, so
// do not keep it across those calls.
Register* SharedRegister::Open(QString* error)
{
    if (m_register)
        return m_register.get();
    // Emptied so that Store does not report the codes of an earlier attempt.
    m_openFailure = FailureFacts();
    m_register = Register::Open(m_location, &m_openFailure);
    if (!m_register) {
        if (error)
            *error = m_openFailure.text;
        return nullptr;
    }
    // A read-only server cannot take the waiting tests. Contact with a writable one starts a new
    // count for firstQueued.
    if (IsServer() && !m_register->IsReadOnly()) {
        m_queuedSinceContact = false;
        QString ignored;
        // m_register is already set, so SendOutbox uses it and does not call Open again. An error
        // here does not fail the opening as long as the connection is kept; the tests that were
        // not sent go on waiting.
        SendOutbox(&ignored);
        if (!m_register) { // the connection was lost while sending
            if (error)
                *error = ignored;
            return nullptr;
        }
    }
    return m_register.get();
}

SharedRegister::Outcome SharedRegister::Store(StoredTest test, std::optional<Subject> subject)
{
    // StoreUnder clears test.subjectId and Queue writes the subject in a column of its own, so an
    // id given just in the test has to become a Subject here or it would be lost.
    if (!subject && test.subjectId) {
        subject.emplace();
        subject->id = *test.subjectId;
        subject->name = test.subjectName;
    }
    Outcome outcome;
    QString why;
    Register* reg = Open(&why);
    if (reg && reg->IsReadOnly()) {
        why = reg->ReadOnlyReason();
        outcome.failure = FailureOfReason(why);
    } else if (reg && StoreUnder(*reg, test, subject, &why)) {
        outcome.kind = Outcome::Stored;
        return outcome;
    } else {
        // The facts must be read before m_register is reset below, as they come from that
        // connection.
        outcome.failure = reg ? FailureOf(*reg) : m_openFailure;
    }
    outcome.failure.text = why;
    // A file register has no outbox: the failure goes straight back to the caller.
    if (!IsServer()) {
        outcome.message = why;
        return outcome;
    }
    // The server could not take it: a fresh connection next time, the test into the outbox.
    m_register.reset();
    QString queueError;
    Register* local = Local(&queueError);
    // When the local register fails as well, the test is stored nowhere, and the message gives
    // both reasons.
    if (!local || !Queue(*local, test, subject, OutboxKey(), &queueError)) {
        outcome.message = QStringLiteral("the test could not be stored: %1; nor kept on this computer: %2").arg(why, queueError);
        return outcome;
    }
    outcome.kind = Outcome::Queued;
    outcome.reason = why;
    // True for the first test queued since the last contact. If the server stays unreachable for
    // three tests, the first gives true and the other two false, so a caller can tell the user
    // once.
    outcome.firstQueued = !m_queuedSinceContact;
    m_queuedSinceContact = true;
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
    QSqlQuery q(RegisterConnection(local));
    // The test's id is the key: queuing it again keeps one.
    q.prepare(QStringLiteral("INSERT INTO outbox (id, address, subject, test, queued) VALUES (?, ?, ?, ?, ?)"
                             " ON CONFLICT (id) DO NOTHING"));
    q.addBindValue(test.id.toString(QUuid::WithoutBraces));
    q.addBindValue(serverAddress);
    // No subject is written as a NULL string, which SendOutbox reads back as empty and does not
    // decode.
    q.addBindValue(subject ? QVariant(QString::fromUtf8(EncodeSubject(*subject))) : QVariant(QMetaType::fromType<QString>()));
    q.addBindValue(QString::fromUtf8(QJsonDocument(StoredTestToJson(test, JsonDetail::Exact)).toJson(QJsonDocument::Compact)));
    // UTC in a fixed-width ISO form sorts as text in the order of time, and SendOutbox's ORDER BY
    // relies on that.
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // A test that is already queued is no error: the statement succeeds, the earlier row stays as
    // it was and the caller gets true.
    if (!q.exec()) {
        *error = QStringLiteral("%1: queuing test %2 failed (%3)").arg(local.Location(), test.id.toString(QUuid::WithoutBraces), SqlErrorLine(q.lastError()));
        return false;
    }
    return true;
}

int SharedRegister::SendOutbox(QString* error)
{
    // Without a local file nothing is queued, so neither register is opened.
    if (!IsServer() || !QFileInfo::exists(m_localLocation))
        return 0;
    // Open calls this method with m_register set; using it directly keeps the two from calling
    // each other without end.
    Register* server = m_register ? m_register.get() : Open(error);
    if (!server)
        return 0;
    Register* local = Local(error);
    if (!local)
        return 0;
    struct Waiting {
        QString id;
        QByteArray subject, test;
    };
    // The rows are read in full and the query is closed by the inner block before the loop deletes
    // from the same table.
    QList<Waiting> waiting;
    {
        QSqlQuery q(RegisterConnection(*local));
        q.setForwardOnly(true);
        // The oldest go first, and the id settles equal times.
        q.prepare(QStringLiteral("SELECT id, subject, test FROM outbox WHERE address = ? ORDER BY queued, id"));
        q.addBindValue(OutboxKey());
        if (!q.exec()) {
            *error = QStringLiteral("%1: reading the outbox failed (%2)").arg(local->Location(), SqlErrorLine(q.lastError()));
            return 0;
        }
        while (q.next())
            waiting.append({q.value(0).toString(), q.value(1).toString().toUtf8(), q.value(2).toString().toUtf8()});
    }
    int sent = 0;
    for (const Waiting& w : waiting) {
        QString damaged;
        std::optional<StoredTest> test = StoredTestFromJson(QJsonDocument::fromJson(w.test).object(), &damaged);
        if (!test) {
            // A damaged entry stays where it is, for a person to look at.
            *error = QStringLiteral("a queued test is damaged (%1)").arg(damaged);
            continue;
        }
        std::optional<Subject> subject;
        if (!w.subject.isEmpty())
            subject = DecodeSubject(w.subject);
        // Stored on the server first, then taken out of the outbox: if the answer is lost in
        // between, the next send finds the test already there and stores nothing twice.
        if (!StoreUnder(*server, *test, subject, error)) {
            // `server` points into m_register, so the loop cannot go on after the reset. With
            // three tests waiting and the second failing, the result is 1 and the last two stay
            // queued.
            m_register.reset();
            return sent;
        }
        QSqlQuery remove(RegisterConnection(*local));
        remove.prepare(QStringLiteral("DELETE FROM outbox WHERE id = ?"));
        remove.addBindValue(w.id);
        // The test is on the server but its row stays, so it will be sent again; it is not counted
        // now.
        if (!remove.exec()) {
            *error = QStringLiteral("%1: clearing the outbox failed (%2)").arg(local->Location(), SqlErrorLine(remove.lastError()));
            return sent;
        }
        ++sent;
    }
    return sent;
}

// Counts without contacting the server. Nullopt means that the outbox could not be read, which is
// not the same as 0.
std::optional<qint64> SharedRegister::Waiting(QString* error)
{
    if (!IsServer() || !QFileInfo::exists(m_localLocation))
        return 0;
    Register* local = Local(error);
    if (!local)
        return std::nullopt;
    QSqlQuery q(RegisterConnection(*local));
    q.prepare(QStringLiteral("SELECT count(*) FROM outbox WHERE address = ?"));
    q.addBindValue(OutboxKey());
    if (!q.exec() || !q.next()) {
        *error = QStringLiteral("%1: reading the outbox failed (%2)").arg(local->Location(), SqlErrorLine(q.lastError()));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// Opens the local register just for this call. A missing file gives an empty list, and nullopt is
// kept for failures.
std::optional<QList<std::pair<QString, qint64>>> SharedRegister::OutboxServers(const QString& localLocation, QString* error)
{
    QList<std::pair<QString, qint64>> servers;
    if (!QFileInfo::exists(localLocation))
        return servers;
    const std::unique_ptr<Register> local = Register::Open(localLocation, error);
    if (!local)
        return std::nullopt;
    return OutboxServersIn(*local, error);
}

// For a caller that has the local register open already. Two tests queued for server A and one for
// B give (A, 2) and (B, 1).
std::optional<QList<std::pair<QString, qint64>>> SharedRegister::OutboxServersIn(Register& local, QString* error)
{
    QList<std::pair<QString, qint64>> servers;
    QSqlQuery q(RegisterConnection(local));
    if (!q.exec(QStringLiteral("SELECT address, count(*) FROM outbox GROUP BY address ORDER BY address"))) {
        *error = QStringLiteral("%1: reading the outbox failed (%2)").arg(local.Location(), SqlErrorLine(q.lastError()));
        return std::nullopt;
    }
    while (q.next())
        servers.append({q.value(0).toString(), q.value(1).toLongLong()});
    return servers;
}

LocationCheck CheckRegisterLocation(const QString& location)
{
    LocationCheck check;
    check.server = PgAddress::IsServerAddress(location);
    if (!check.server) {
        const QFileInfo file(location);
        check.exists = file.exists();
        // A file that does not exist yet is fine if its folder can take it; the check returns
        // before Register::Open.
        if (!check.exists) {
            const QFileInfo folder(file.absolutePath());
            check.ok = folder.isDir() && folder.isWritable();
            if (!check.ok) {
                check.reason = QStringLiteral("%1: the folder %2 is missing or not writable").arg(location, folder.filePath());
                check.failure.text = check.reason;
                check.failure.driver = QStringLiteral("QSQLITE");
                check.failure.errnoValue = folder.isDir() ? EACCES : ENOENT;
            }
            return check;
        }
        std::unique_ptr<Register> reg = Register::Open(location, &check.failure);
        check.reason = check.failure.text;
        check.ok = reg != nullptr;
        // A read-only register still counts as ok; the reason then says why it cannot be written.
        if (reg && reg->IsReadOnly())
            check.reason = reg->ReadOnlyReason();
        return check;
    }
    check.failure.driver = QStringLiteral("QPSQL");
    const std::optional<PgAddress> address = PgAddress::Parse(location, &check.reason);
    if (!address) {
        check.failure.text = check.reason;
        return check;
    }
    // Qt knows connections by name, and adding one under a name in use replaces it. The atomic
    // counter gives each check its own, such as tintoral-check-1, in whatever thread it runs.
    static std::atomic<int> checks{0};
    const QString name = QStringLiteral("tintoral-check-%1").arg(++checks);
    {
        std::optional<QSqlDatabase> db = ConnectPg(*address, name, &check.reason, &check.failure);
        if (!db) {
            check.failure.text = check.reason;
            return check;
        }
        QSqlQuery q(*db);
        // to_regclass gives NULL for a missing table where a SELECT from it would fail, so a
        // database with no register in it yet passes as ok.
        if (q.exec(QStringLiteral("SELECT current_setting('server_version'), to_regclass('register_schema') IS NOT NULL"))
            && q.next()) {
            check.serverVersion = q.value(0).toString();
            const bool hasSchema = q.value(1).toBool();
            check.ok = true;
            if (hasSchema) {
                check.ok = q.exec(QStringLiteral("SELECT coalesce(max(version), 0) FROM register_schema")) && q.next();
                check.schemaVersion = check.ok ? q.value(0).toInt() : 0;
                // A newer schema does not clear ok: with version 9 on the server and 8 the latest
                // known here, ok and newerSchema are both true.
                check.newerSchema = check.schemaVersion > LatestSchemaVersion();
            }
        }
        // Covers a failure of either query, as both leave their error in q; it has to be read
        // before q is finished.
        if (!check.ok) {
            check.reason = QStringLiteral("%1: %2").arg(address->ServerName(), SqlErrorLine(q.lastError()));
            check.failure.text = check.reason;
            check.failure.sqlError = q.lastError();
        }
        q.finish();
        db->close();
    }
    // Must come after the block: the query and the database handle have to be gone before Qt
    // removes the connection, else it warns that it is still in use.
    QSqlDatabase::removeDatabase(name);
    return check;
}
