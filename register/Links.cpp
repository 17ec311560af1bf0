/*
 * Keeps the links table and its answers through the register's own connection, on SQLite or
 * PostgreSQL. Reads share one column list and one row reader, so a link looks the same whichever
 * call fetched it. Each call clears the error line first, which lets a caller tell "no such link"
 * (nullopt, empty error) from a failed query. An answer goes in through TakeAnswer, which locks
 * the link, reads its answers, asks the caller's function and stores the outcome in one
 * transaction.
 */
#include "register/Links.h"

#include "register/Register_p.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The result is in UTC whatever offset the text carries; a NULL column gives an invalid moment, so
// columns that may be NULL go through OptionalIso.
QDateTime FromIso(const QVariant& v) { return QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toUTC(); }

std::optional<QDateTime> OptionalIso(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<QDateTime>(FromIso(v));
}

// The order here is the order of the indexes 0 to 8 in LinkOfRow, and a query using it must name
// its tables l and s. List and Find add the answer count behind it, as column 9.
const char* const LinkColumns = "l.id, l.subject_id, s.name, l.test_id, l.created, l.expires, l.revoked, l.finished, l.browser";

// Leaves `answers` at 0, since the shared columns hold no count; callers that know the number set
// it themselves.
Link LinkOfRow(const QSqlQuery& q)
{
    Link link;
    link.id = q.value(0).toLongLong();
    link.subjectId = q.value(1).toLongLong();
    link.subjectName = q.value(2).toString();
    link.testId = QUuid::fromString(q.value(3).toString());
    link.created = FromIso(q.value(4));
    link.expires = FromIso(q.value(5));
    link.revoked = OptionalIso(q.value(6));
    link.finished = OptionalIso(q.value(7));
    link.browser = q.value(8).toString().toUtf8();
    return link;
}

} // namespace

QString LinkStateName(LinkState state)
{
    // Indexed by the enum's value (Expired is 3, "expired"), so a new or moved state needs the
    // same change here and in LinkStateRussian.
    static const char* const names[] = {"unopened", "started", "finished", "expired", "revoked"};
    return QString::fromLatin1(names[int(state)]);
}

QString LinkStateRussian(LinkState state)
{
    static const char* const names[] = {"не открыта", "начата", "завершена", "истекла", "отозвана"};
    return QString::fromUtf8(names[int(state)]);
}

LinkState Link::StateAt(const QDateTime& now) const
{
    // The order of the checks decides when several hold: a finished link stays finished after its
    // expiry, and a revoked one stays revoked. The expiry moment itself already counts as expired,
    // and so does a link with three answers once that moment has come.
    if (finished)
        return LinkState::Finished;
    if (revoked)
        return LinkState::Revoked;
    if (now >= expires)
        return LinkState::Expired;
    return answers > 0 ? LinkState::Started : LinkState::Unopened;
}

QSqlDatabase LinkTable::Db() const { return RegisterConnection(m_register); }

bool LinkTable::Fail(const QString& what, const QString& reason)
{
    // simplified() folds line breaks into spaces, which keeps the error to one line. The result is
    // always false, so that bool methods can return the call directly.
    m_error = QStringLiteral("%1: %2 failed (%3)").arg(m_register.Location(), what, reason.simplified());
    return false;
}

namespace {

QString Reason(const QSqlQuery& q) { return SqlErrorLine(q.lastError()); }

bool IsServer(const QSqlDatabase& db) { return db.driverName() == QLatin1String("QPSQL"); }

} // namespace

std::optional<Link> LinkTable::Create(qint64 subjectId, const QByteArray& tokenHash, const QDateTime& expires)
{
    m_error.clear();
    if (m_register.IsReadOnly()) {
        m_error = m_register.ReadOnlyReason();
        return std::nullopt;
    }
    Link link;
    link.subjectId = subjectId;
    // The id of the future test is settled with the link, before any answer is given.
    link.testId = QUuid::createUuid();
    // Both moments go through their stored text and back, so the link returned here equals the one
    // a later read gives, without digits that the text does not keep.
    link.created = QDateTime::fromString(Sql::MomentText(QDateTime::currentDateTimeUtc()), Qt::ISODateWithMs).toUTC();
    link.expires = QDateTime::fromString(Sql::MomentText(expires), Qt::ISODateWithMs).toUTC();
    QSqlDatabase db = Db();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO links (token_hash, subject_id, test_id, created, expires)"
                             " VALUES (?, ?, ?, ?, ?) RETURNING id"));
    q.addBindValue(QString::fromLatin1(tokenHash));
    q.addBindValue(subjectId);
    q.addBindValue(link.testId.toString(QUuid::WithoutBraces));
    q.addBindValue(Sql::MomentText(link.created));
    q.addBindValue(Sql::MomentText(link.expires));
    // RETURNING makes the insert yield a row, so success needs both the execution and a row to
    // read the id from.
    if (!q.exec() || !q.next()) {
        Fail(QStringLiteral("creating a link"), Reason(q));
        return std::nullopt;
    }
    link.id = q.value(0).toLongLong();
    return link;
}

std::optional<QList<Link>> LinkTable::List(std::optional<qint64> subjectId)
{
    m_error.clear();
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    // The filter's placeholder is in the statement only when a subject is given, so the bind below
    // stands under the same condition. The id settles the order of links created at the same
    // moment.
    q.prepare(QStringLiteral("SELECT %1, (SELECT count(*) FROM link_answers a WHERE a.link_id = l.id)"
                             " FROM links l JOIN subjects s ON s.id = l.subject_id%2 ORDER BY l.created DESC, l.id DESC")
                  .arg(QLatin1String(LinkColumns), subjectId ? QStringLiteral(" WHERE l.subject_id = ?") : QString()));
    if (subjectId)
        q.addBindValue(*subjectId);
    if (!q.exec()) {
        Fail(QStringLiteral("listing links"), Reason(q));
        return std::nullopt;
    }
    QList<Link> links;
    while (q.next()) {
        links.append(LinkOfRow(q));
        links.last().answers = q.value(9).toInt();
    }
    return links;
}

std::optional<Link> LinkTable::Find(qint64 id)
{
    m_error.clear();
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1, (SELECT count(*) FROM link_answers a WHERE a.link_id = l.id)"
                             " FROM links l JOIN subjects s ON s.id = l.subject_id WHERE l.id = ?")
                  .arg(QLatin1String(LinkColumns)));
    q.addBindValue(id);
    if (!q.exec()) {
        Fail(QStringLiteral("reading link %1").arg(id), Reason(q));
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    Link link = LinkOfRow(q);
    link.answers = q.value(9).toInt();
    return link;
}

bool LinkTable::Revoke(qint64 id)
{
    m_error.clear();
    const std::optional<Link> link = Find(id);
    if (!link) {
        // Find leaves the error empty only when the row does not exist; a failed query has already
        // written its reason, which must not be overwritten.
        if (m_error.isEmpty())
            m_error = QStringLiteral("not found: link %1").arg(id);
        return false;
    }
    if (link->finished) {
        m_error = QStringLiteral("link %1 is finished: its test is in the register").arg(id);
        return false;
    }
    if (link->revoked) {
        m_error = QStringLiteral("link %1 is already revoked").arg(id);
        return false;
    }
    QSqlQuery q(Db());
    // The conditions repeat the checks above because another process may finish or revoke the link
    // between the read and this update. Then no row changes, and the call reports that instead of
    // success.
    q.prepare(QStringLiteral("UPDATE links SET revoked = ? WHERE id = ? AND finished IS NULL AND revoked IS NULL"));
    q.addBindValue(Sql::MomentText(QDateTime::currentDateTimeUtc()));
    q.addBindValue(id);
    if (!q.exec())
        return Fail(QStringLiteral("revoking link %1").arg(id), Reason(q));
    if (q.numRowsAffected() == 0) {
        m_error = QStringLiteral("link %1 was finished or revoked meanwhile").arg(id);
        return false;
    }
    return true;
}

std::optional<Link> LinkTable::FindByHash(const QByteArray& tokenHash)
{
    m_error.clear();
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    // One row at most is read, and no answers are counted, so `answers` keeps its default here.
    q.prepare(QStringLiteral("SELECT %1 FROM links l JOIN subjects s ON s.id = l.subject_id WHERE l.token_hash = ?")
                  .arg(QLatin1String(LinkColumns)));
    q.addBindValue(QString::fromLatin1(tokenHash));
    if (!q.exec()) {
        Fail(QStringLiteral("reading a link"), Reason(q));
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return LinkOfRow(q);
}

// A link without answers gives an empty list, not nullopt. TakeAnswer calls this inside its
// transaction, so it must begin none of its own.
std::optional<QList<LinkAnswer>> LinkTable::Answers(qint64 linkId)
{
    m_error.clear();
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT sequence, kind, value, milliseconds, full_screen, given FROM link_answers"
                             " WHERE link_id = ? ORDER BY sequence"));
    q.addBindValue(linkId);
    if (!q.exec()) {
        Fail(QStringLiteral("reading the answers of link %1").arg(linkId), Reason(q));
        return std::nullopt;
    }
    QList<LinkAnswer> answers;
    while (q.next()) {
        LinkAnswer& a = answers.emplace_back();
        a.sequence = q.value(0).toInt();
        a.kind = LinkAnswer::Kind(q.value(1).toInt());
        a.value = q.value(2).toInt();
        a.milliseconds = q.value(3).toLongLong();
        a.fullScreen = q.value(4).toInt() != 0;
        a.given = FromIso(q.value(5));
    }
    return answers;
}

std::optional<LinkTable::Taken> LinkTable::TakeAnswer(const QByteArray& tokenHash, const Decide& decide)
{
    m_error.clear();
    if (m_register.IsReadOnly()) {
        m_error = m_register.ReadOnlyReason();
        return std::nullopt;
    }
    QSqlDatabase db = Db();
    const bool server = IsServer(db);
    // An answer is on disk once the process has it: a server killed after taking it loses
    // nothing. Only a crash of the whole machine may lose the last answers (the page then
    // shows the screen the register has, and the subject gives them again); they are not
    // synced one by one, which would hold every other subject up. The stored test of a
    // finished link is synced as every stored test is.
    struct Durability {
        QSqlDatabase db;
        bool server;
        Durability(QSqlDatabase d, bool s) : db(d), server(s)
        {
            // Set before the transaction begins, because SQLite does not change this setting
            // inside one. The destructor puts FULL back on every way out, after the COMMIT or
            // ROLLBACK has run. PostgreSQL needs no restoring: its SET LOCAL ends with the
            // transaction.
            if (!server)
                QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
        ~Durability()
        {
            if (!server)
                QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = FULL"));
        }
    } durability(db, server);
    // Leaves m_error alone, so the reason written before it survives. Every early return after the
    // transaction has begun must call it, or the connection stays inside the transaction.
    auto rollback = [&] {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    };
    {
        QSqlQuery begin(db);
        // SET LOCAL takes effect only within a transaction, hence after the begin.
        if (!begin.exec((server ? PostgresDialect() : SqliteDialect()).beginWrite)
            || (server && !begin.exec(QStringLiteral("SET LOCAL synchronous_commit = off")))) {
            Fail(QStringLiteral("taking an answer"), Reason(begin));
            rollback();
            return std::nullopt;
        }
    }
    // The link's row is locked until the transaction ends (SQLite: the whole file is), so
    // that two processes answering for one link take turns and neither doubles nor loses
    // an answer.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // OF l locks the link's row alone and leaves the joined subject's row free for others. SQLite
    // has no such clause.
    q.prepare(QStringLiteral("SELECT %1 FROM links l JOIN subjects s ON s.id = l.subject_id WHERE l.token_hash = ?%2")
                  .arg(QLatin1String(LinkColumns), server ? QStringLiteral(" FOR UPDATE OF l") : QString()));
    q.addBindValue(QString::fromLatin1(tokenHash));
    if (!q.exec()) {
        Fail(QStringLiteral("reading a link"), Reason(q));
        rollback();
        return std::nullopt;
    }
    if (!q.next()) {
        q.finish();
        rollback();
        return std::nullopt;
    }
    Taken taken;
    taken.link = LinkOfRow(q);
    // Closes the SELECT, which on SQLite would otherwise keep its read open past the end of the
    // transaction.
    q.finish();
    const std::optional<QList<LinkAnswer>> answers = Answers(taken.link.id);
    if (!answers) {
        rollback();
        return std::nullopt;
    }
    taken.link.answers = int(answers->size());
    // Called with the lock held, so a slow `decide` holds up others who answer for this link, and
    // on SQLite every other writer. When it returns nothing, the transaction still commits and
    // `added` stays false.
    const std::optional<LinkAnswer> answer = decide(taken.link, *answers);
    if (answer) {
        QSqlQuery insert(db);
        // A sequence number the link already has leaves the first answer in place. With four
        // answers stored, number 5 changes one row and the count becomes 5; number 4 again changes
        // none and the count stays 4.
        insert.prepare(QStringLiteral("INSERT INTO link_answers (link_id, sequence, kind, value, milliseconds, full_screen, given)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (link_id, sequence) DO NOTHING"));
        // The values follow the column list of the statement above; an answer without a valid
        // moment gets the present one.
        for (const QVariant& v : QVariantList{taken.link.id, answer->sequence, int(answer->kind), answer->value,
                                              answer->milliseconds, int(answer->fullScreen),
                                              Sql::MomentText(answer->given.isValid() ? answer->given : QDateTime::currentDateTimeUtc())})
            insert.addBindValue(v);
        if (!insert.exec()) {
            Fail(QStringLiteral("storing an answer"), Reason(insert));
            rollback();
            return std::nullopt;
        }
        taken.added = insert.numRowsAffected() == 1;
        taken.link.answers += taken.added;
        // Written only when the answer was added and the text differs from the one kept, which
        // spares a second write for most answers of one browser.
        if (taken.added && !answer->browser.isEmpty() && answer->browser != taken.link.browser) {
            QSqlQuery browser(db);
            browser.prepare(QStringLiteral("UPDATE links SET browser = ? WHERE id = ?"));
            browser.addBindValue(QString::fromUtf8(answer->browser));
            browser.addBindValue(taken.link.id);
            if (!browser.exec()) {
                Fail(QStringLiteral("storing an answer"), Reason(browser));
                rollback();
                return std::nullopt;
            }
            taken.link.browser = answer->browser;
        }
    }
    QSqlQuery commit(db);
    // Until this succeeds nothing is stored, so a failed commit returns nullopt rather than a
    // Taken that claims an added answer.
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        Fail(QStringLiteral("storing an answer"), Reason(commit));
        rollback();
        return std::nullopt;
    }
    return taken;
}

bool LinkTable::MarkFinished(qint64 linkId, const QDateTime& when)
{
    m_error.clear();
    QSqlQuery q(Db());
    // The first finishing moment stands: a repeated call matches no row, changes nothing and still
    // returns true.
    q.prepare(QStringLiteral("UPDATE links SET finished = ? WHERE id = ? AND finished IS NULL"));
    q.addBindValue(Sql::MomentText(when));
    q.addBindValue(linkId);
    if (!q.exec())
        return Fail(QStringLiteral("finishing link %1").arg(linkId), Reason(q));
    return true;
}
