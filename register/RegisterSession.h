// The register a program keeps open for as long as it runs: the one owner of the open
// register (a file or a server), its outbox, and the news about it. Windows and list models
// never keep the register itself: they ask the session for it whenever they use it (on a
// server it may be a new connection since the last time) and read their lists again on its
// signals. Another program writing the same register (tintoral-cli, tintoral-server, a
// second workstation) is seen by a poll: the file's data_version, a server's counts.
// Links Qt Core and Qt SQL only.
#pragma once

#include "register/SharedRegister.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class QThread;
class QTimer;

class RegisterSession : public QObject {
    Q_OBJECT
public:
    explicit RegisterSession(QObject* parent = nullptr);
    ~RegisterSession() override;

    // Opens the register at `location` (a file or a postgresql:// address), closing the one
    // before; `localLocation` is the file whose outbox keeps tests for a server. A file that
    // cannot be used is not tried again until the next Open. Emits replaced().
    void Open(const QString& location, const QString& localLocation = Register::DefaultLocation());
    // Closes the register (nothing is open afterwards). Emits replaced() when one was open.
    void Close();

    bool IsOpened() const { return m_opened; }
    QString Location() const { return m_location; }
    bool IsServer() const { return m_server; }
    // Why the register cannot be used at all (empty while it can).
    QString Problem() const { return m_problem; }
    // The same with the codes it came from, for RussianReason.
    FailureFacts ProblemFacts() const;

    // The register, connected again on a server when the connection was lost; null (with
    // Problem()) when it cannot be used. Valid until control returns to the event loop or
    // the next call of the session; never to be kept.
    Register* Current();
    // The register as it is open now, never connecting again (what a window asks while it
    // draws its state); null when it is not open.
    Register* Peek() const { return m_shared && !m_unusable ? m_shared->Opened() : nullptr; }
    // The place that stores and queues tests; null before Open.
    SharedRegister* Shared() { return m_shared.get(); }

    // Stores a finished test as SharedRegister::Store does; a stored test emits testStored.
    SharedRegister::Outcome Store(const StoredTest& test, std::optional<Subject> subject = std::nullopt);

    // Why a test finished now would not be stored: the register cannot be used, is
    // read-only, or refused a write when last tried (the last failed store or a refusal
    // told through WriteFailed, until a write succeeds again); empty when it would be
    // stored. A server counts as able while the outbox can keep what it cannot take.
    QString CannotStore();
    // The same with the codes it came from, for RussianReason; an empty text when it would be
    // stored.
    FailureFacts CannotStoreFacts();

    // What this program changed through Current(), for the other windows to follow.
    void TestsChanged();
    void SubjectsChanged();
    // A write through Current() refused for a reason that stays (not a momentary lock):
    // CannotStore tells it until a write succeeds. A succeeding write clears it.
    void WriteFailed(const QString& reason);
    void WriteSucceeded() { m_writeProblem = FailureFacts(); }
    // A read through Current() failed: a damaged file or a failing disk (not a lock) is
    // told by CannotStore as well, since no test would be stored there either.
    void ReadFailed(const QSqlError& error, const QString& reason);

    // How often another program's changes are looked for (milliseconds; 0: never). The file
    // is looked at every half second by default, a server every two seconds.
    void SetWatchInterval(int milliseconds);
    // Looks once now; true (and changedElsewhere emitted) when another program changed it.
    // Only a register that is open is looked at: a lost server is not connected again here.
    bool CheckForChanges();

    // Reopens the same location (after a restore, say): emits replaced().
    void Reopen();

    // A copy of a register file each day into `folder`, the newest `keep` kept (empty
    // folder: none): made in a thread of its own with its own connection when a file
    // register opens and again when the day changes, never holding up the window.
    void SetDailyCopies(const QString& folder, int keep);
    // Waits for a daily copy under way (at the end, and in tests).
    void WaitForDailyCopy();
    // Why the last daily copy failed; empty when it was made (or none was due).
    QString DailyCopyProblem() const { return m_copyProblem; }

signals:
    // A daily copy was made (`path`) or failed (`error`).
    void dailyCopyDone(const QString& path, const QString& error);

    // Another register (or none) is in use, or the same one was opened afresh: every list
    // is to be read again.
    void replaced();
    // A test was stored, changed or deleted by this program; testStored names a new one.
    void testStored(const QUuid& id);
    void testsChanged();
    void subjectsChanged();
    // Another program (or another workstation) changed the register.
    void changedElsewhere();

private:
    // What tells a change of the register by others: the file's data_version, a server's
    // counts and latest moments. Empty when it cannot be read.
    QString Fingerprint(Register& reg);
    void Watch();
    void Rebase();
    void StartDailyCopy();

    std::unique_ptr<SharedRegister> m_shared;
    QString m_location;
    QString m_localLocation;
    QString m_problem;
    FailureFacts m_writeProblem; // text empty: none
    bool m_opened = false;
    bool m_server = false;
    bool m_unusable = false;
    const Register* m_seen = nullptr; // the register object the fingerprint was read from
    QString m_fingerprint;
    QTimer* m_watch;
    int m_interval = -1; // -1: the default for the back end
    QString m_copyFolder;
    QString m_copyProblem;
    int m_copiesKept = 7;
    QDate m_copyDay;             // the day a daily copy was last started for
    QThread* m_copying = nullptr; // the daily copy under way
};
