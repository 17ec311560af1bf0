// The links of tests by link as the register keeps them: which subject a link is for, its
// token's hash, its dates, and the answers given through it so far. The SQL of links lives
// here; what the answers mean is the business of link/. Links Qt Core and Qt SQL only.
#pragma once

#include "register/Register.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// One answer given through a link's page, in the order given.
struct LinkAnswer {
    enum Kind { Choice = 0, Dialog = 1, Restart = 2 };
    int sequence = 0;          // 1, 2, ...: the page's number of the answer
    Kind kind = Choice;
    int value = 0;             // Choice: the slot; Dialog: the answer (ContradictionAnswer)
    qint64 milliseconds = 0;   // from showing to choosing, measured in the page
    bool fullScreen = false;   // the page was in full screen when it was given
    QDateTime given;           // UTC, when the register took it
    QByteArray browser;        // adding: what the page says of its browser (JSON), kept with
                               // the link for its test's origin; not read back per answer

    // The same answer, whenever it was taken.
    bool SameAs(const LinkAnswer& other) const
    {
        return sequence == other.sequence && kind == other.kind && value == other.value
               && milliseconds == other.milliseconds && fullScreen == other.fullScreen;
    }
};

// Not opened (no answer yet), started, finished (the test is stored), expired, revoked.
enum class LinkState { Unopened, Started, Finished, Expired, Revoked };

// The names the command-line tool prints: unopened, started, finished, expired, revoked.
QString LinkStateName(LinkState state);
// The names a window shows: не открыта, начата, завершена, истекла, отозвана.
QString LinkStateRussian(LinkState state);

struct Link {
    qint64 id = 0;
    qint64 subjectId = 0;
    QString subjectName;           // filled by listings
    QUuid testId;                  // the id the finished test is stored under
    QDateTime created;             // UTC
    QDateTime expires;             // UTC
    std::optional<QDateTime> revoked;
    std::optional<QDateTime> finished;
    QByteArray browser;            // what the page last said of its browser (JSON), if anything
    int answers = 0;               // how many answers it holds

    LinkState StateAt(const QDateTime& now) const;
};

class LinkTable {
public:
    // Works on the register's own connection; the register must outlive it.
    explicit LinkTable(Register& reg) : m_register(reg) {}

    // Every call below returns false (or nullopt) on failure and leaves one line in LastError().
    QString LastError() const { return m_error; }

    // A new link for a subject, kept under the hash of its token.
    std::optional<Link> Create(qint64 subjectId, const QByteArray& tokenHash, const QDateTime& expires);
    // Every link, or one subject's, newest first.
    std::optional<QList<Link>> List(std::optional<qint64> subjectId = std::nullopt);
    std::optional<Link> Find(qint64 id); // nullopt and empty LastError: no such link
    // Refuses a link that is finished or already revoked, with the reason.
    bool Revoke(qint64 id);

    // The link of a token's hash, by one indexed lookup; nullopt and empty LastError: none.
    std::optional<Link> FindByHash(const QByteArray& tokenHash);
    std::optional<QList<LinkAnswer>> Answers(qint64 linkId);

    // One write transaction: the link of the hash is locked, its answers are read, and
    // `decide` sees them; the answer it returns (if any) is added before the transaction
    // ends. Nullopt with empty LastError: no such link. Otherwise the link as read and
    // whether an answer was added.
    struct Taken {
        Link link;
        bool added = false;
    };
    using Decide = std::function<std::optional<LinkAnswer>(const Link&, const QList<LinkAnswer>&)>;
    std::optional<Taken> TakeAnswer(const QByteArray& tokenHash, const Decide& decide);

    // The link's test has been stored: it is finished.
    bool MarkFinished(qint64 linkId, const QDateTime& when);

private:
    bool Fail(const QString& what, const QString& reason);
    QSqlDatabase Db() const;

    Register& m_register;
    QString m_error;
};
