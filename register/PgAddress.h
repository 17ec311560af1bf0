// The address of a shared register on a PostgreSQL server and the connection to it.
//
//   postgresql://USER@HOST[:PORT]/DBNAME[?sslmode=MODE]
//
// The address never holds a password: libpq finds it itself (~/.pgpass, PGPASSFILE,
// PGPASSWORD, a service file), so it never reaches a command line, a settings file or a log.
#pragma once

#include "register/FailureFacts.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

struct PgAddress {
    QString user;
    QString host;
    int port = 5432;
    QString database;
    QString sslmode; // empty: libpq's default

    // True for the locations that name a server rather than a file.
    static bool IsServerAddress(const QString& location);
    // nullopt with a one-line reason when `text` is not such an address (or holds a password).
    static std::optional<PgAddress> Parse(const QString& text, QString* error);

    QString ToString() const;   // the address again, in its canonical form
    QString ServerName() const; // HOST:PORT, for messages
};

// Seconds libpq waits for the server before it gives up.
inline constexpr int kPgConnectTimeoutSeconds = 4;

// Opens a QPSQL connection named `connectionName` to `address`. On failure the connection
// is removed again and `error` gets one line that tells the reasons apart: a wrong or
// missing password, a server that does not answer, no server at that port, an unknown
// host, no such database. libpq gives no code for a failed connection and words its
// messages in the user's language, so the cause is found out with codes of its own
// (PgProbe) and goes into `failure` (its text is left to the caller).
std::optional<QSqlDatabase> ConnectPg(const PgAddress& address, const QString& connectionName, QString* error,
                                      FailureFacts* failure = nullptr);

// What the way to a server shows, told by codes, never by words: the resolver's answer for
// the host, the TCP connection to its port (errno), and the server's first reply to a
// startup message for the address's user and database (its SQLSTATE, or that it asks for a
// password). Within `timeoutMilliseconds`.
struct PgProbe {
    FailureCause cause = FailureCause::Unknown; // Unknown: the server took the user and database
    int errnoValue = 0;                         // the TCP connection's, when it failed
    QString sqlState;                           // the server's refusal, when it refused
};
PgProbe ProbePgServer(const PgAddress& address, int timeoutMilliseconds);

// The one-line reason for a cause at `address`; empty for the causes it has no words for.
QString PgCauseReason(const PgAddress& address, FailureCause cause);
// The one-line reason for libpq's (possibly multi-line) message about `address`.
QString PgConnectReason(const PgAddress& address, const QString& libpqMessage);
