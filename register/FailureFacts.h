// What is known of a failure of the register, and its cause as its codes tell it: SQLite's
// extended result codes, PostgreSQL's SQLSTATE, errno. Qt Core and Qt SQL only; the
// sentence for the user is RussianReason (register/RussianReasons.h).
#pragma once

#include <QSqlError>
#include <QString>

// The causes a user can act on.
enum class FailureCause {
    Unknown,
    NoSuchHost,           // the server's name is not known
    ConnectionRefused,    // nothing listens at the server's port
    Timeout,              // the server did not answer in time
    Unreachable,          // no route to the server, or the connection was lost
    ServerStarting,       // the server is starting up or shutting down
    AuthenticationFailed, // the password was refused or none was found
    NotAllowed,           // the server lets no such user in from this computer (pg_hba.conf)
    NoDatabase,           // the server has no such database
    NoDriver,             // Qt's PostgreSQL driver is not installed
    PermissionDenied,     // no right to the file, its folder, or the server's tables
    DiskFull,
    ReadOnly,             // a read-only file, file system or server
    Busy,                 // locked by another program or transaction
    Damaged,              // the file or the data is damaged
    NotARegister,         // a file of another kind, or a folder
    NewerSchema,          // written by a newer version of the program
    NoSuchFile,           // the file or its folder is not there
};

// What is known of a failure: the English one-line reason (the register's LastError) and,
// where there was one, the structured error it came from: the driver's error (an SQLite
// result code or a PostgreSQL SQLSTATE in nativeErrorCode; `driver` is "QSQLITE" or
// "QPSQL") or an errno.
struct FailureFacts {
    QString text;
    QSqlError sqlError;
    QString driver;
    int errnoValue = 0;
    // A cause the register found out itself from codes where the driver gives none: the
    // resolver's and the TCP connection's on the way to a server, the server's own reply.
    FailureCause cause = FailureCause::Unknown;
};

// The cause as the codes of `facts` tell it (the one found out already first); Unknown when
// they tell none. Never from the words of the reason.
FailureCause CauseOfCodes(const FailureFacts& facts);
