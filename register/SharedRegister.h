// Where finished tests go: the register the settings name (a local file or a shared server)
// and, for a server, the outbox in the local file that keeps what the server could not take
// until it can. The application and the command-line tool both store through this class.
// Links Qt Core and Qt SQL only.
#pragma once

#include "register/Register.h"
#include "register/FailureFacts.h"

#include <QString>

#include <memory>
#include <optional>

class SharedRegister {
public:
    // `location`: a register file or a postgresql:// address. `localLocation`: the file whose
    // outbox keeps tests for a server that cannot be reached.
    explicit SharedRegister(QString location, QString localLocation = Register::DefaultLocation());
    ~SharedRegister();

    const QString& Location() const { return m_location; }
    bool IsServer() const;

    // The register itself, opened on first use and again after a failure; on a server, every
    // successful connection first sends what waits in the outbox. Null with a one-line reason.
    Register* Open(QString* error);
    // What is known of the last failure to open it (for RussianReason): its reason and codes.
    const FailureFacts& OpenFailure() const { return m_openFailure; }
    // The register as it is open now, without connecting again; null when it is not.
    Register* Opened() const { return m_register.get(); }

    struct Outcome {
        enum Kind { Stored, Queued, Failed } kind = Failed;
        QString message;      // Queued, Failed: one line for the user
        QString reason;       // Queued: why the server could not take it
        FailureFacts failure; // Queued, Failed: the register's failure with its codes, for RussianReason
        bool firstQueued = false; // the first test queued since the server was last reached:
                                  // the moment to tell the user (once) that it will be sent later
    };
    // Stores a finished test under `subject` (its id when the register has it, else found by
    // name or added; none: the test's own subjectId and subjectName; neither: "Без имени").
    // A test the server cannot take goes to the outbox with its subject by value: nothing is
    // lost. Failed only when neither the register nor the outbox could keep it.
    Outcome Store(StoredTest test, std::optional<Subject> subject = std::nullopt);

    // Sends the tests that wait for this server, oldest first, each once (a test the server
    // already has is not stored again). Returns how many went; `error` says why it stopped.
    int SendOutbox(QString* error);
    // Tests waiting in the outbox for this server; 0 for a local register.
    std::optional<qint64> Waiting(QString* error);
    // The server's address as the outbox keeps it (the canonical form).
    QString OutboxAddress() const { return OutboxKey(); }
    // The servers tests wait for in the outbox of this local register file, with how many
    // wait for each; none when the file does not exist (it is not created).
    static std::optional<QList<std::pair<QString, qint64>>> OutboxServers(const QString& localLocation, QString* error);
    // The same of a local register already open (no second connection to its file).
    static std::optional<QList<std::pair<QString, qint64>>> OutboxServersIn(Register& local, QString* error);

    // The outbox of a local register file, for tests queued for any server.
    static bool Queue(Register& local, const StoredTest& test, const std::optional<Subject>& subject,
                      const QString& serverAddress, QString* error);

private:
    Register* Local(QString* error);
    QString OutboxKey() const;

    QString m_location;
    QString m_localLocation;
    std::unique_ptr<Register> m_register;
    std::unique_ptr<Register> m_local;
    bool m_queuedSinceContact = false;
    FailureFacts m_openFailure;
};

// What a check of a register's location found, before anything is stored there.
struct LocationCheck {
    bool ok = false;
    bool server = false;
    QString serverVersion; // a server's own version, e.g. "15.18 (Debian 15.18-0+deb12u1)"
    int schemaVersion = 0; // the register's schema there; 0: none yet (made on first use)
    bool newerSchema = false; // written by a newer program: it will only be read
    bool exists = false;   // a file: it is already there
    QString reason;        // not ok: the one-line reason
    FailureFacts failure;  // not ok: the reason with its codes, for RussianReason
};
// Connects (or opens the file read-only) and looks; creates nothing.
LocationCheck CheckRegisterLocation(const QString& location);
