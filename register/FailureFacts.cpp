/*
 * Turns the codes kept with a failure into one cause, trying the sources in a fixed order: a cause
 * already set, the SQL driver's native code, then errno. CauseOfCodes is the way in and picks the
 * SQLite or the PostgreSQL mapping by the driver's name. Each mapping answers Unknown for a code
 * it does not list, and that answer is what lets the next source be tried. No state is kept
 * between calls.
 */
#include "register/FailureFacts.h"

#include <cerrno>

namespace {

// SQLite's primary result codes (the low byte of an extended one).
FailureCause CauseOfSqlite(int code)
{
    // Extended codes carry detail above the low byte, so the mask folds them into their primary
    // code: 261 (0x105) becomes 5 and is Busy like a plain 5.
    switch (code & 0xff) {
    case 3: return FailureCause::PermissionDenied; // SQLITE_PERM
    case 5:                                        // SQLITE_BUSY
    case 6:                                        // SQLITE_LOCKED
    case 15: return FailureCause::Busy;            // SQLITE_PROTOCOL: the log changing under a reader
    case 8: return FailureCause::ReadOnly;         // SQLITE_READONLY
    case 11: return FailureCause::Damaged;         // SQLITE_CORRUPT
    case 13: return FailureCause::DiskFull;        // SQLITE_FULL
    case 14: return FailureCause::NoSuchFile;      // SQLITE_CANTOPEN
    case 23: return FailureCause::PermissionDenied; // SQLITE_AUTH
    case 26: return FailureCause::NotARegister;    // SQLITE_NOTADB
    default: return FailureCause::Unknown;
    }
}

// PostgreSQL's SQLSTATE: a few exact codes, then their classes.
FailureCause CauseOfSqlState(const QString& state)
{
    struct Code {
        const char* state;
        FailureCause cause;
    };
    static const Code codes[] = {
        {"28P01", FailureCause::AuthenticationFailed}, // invalid_password
        {"28000", FailureCause::NotAllowed},           // invalid_authorization_specification
        {"3D000", FailureCause::NoDatabase},           // invalid_catalog_name
        {"42501", FailureCause::PermissionDenied},     // insufficient_privilege
        {"53100", FailureCause::DiskFull},             // disk_full
        {"25006", FailureCause::ReadOnly},             // read_only_sql_transaction
        {"57014", FailureCause::Timeout},              // query_canceled (statement_timeout)
        {"53300", FailureCause::Busy},                 // too_many_connections
        {"55P03", FailureCause::Busy},                 // lock_not_available
        {"40P01", FailureCause::Busy},                 // deadlock_detected
        {"40001", FailureCause::Busy},                 // serialization_failure
        {"57P01", FailureCause::ServerStarting},       // admin_shutdown
        {"57P02", FailureCause::ServerStarting},       // crash_shutdown
        {"57P03", FailureCause::ServerStarting},       // cannot_connect_now
        {"XX001", FailureCause::Damaged},              // data_corrupted
        {"XX002", FailureCause::Damaged},              // index_corrupted
    };
    // The whole state must match here, so a neighbour of a listed code, such as 53200 beside
    // 53100, does not take its cause.
    for (const Code& code : codes)
        if (state == QLatin1String(code.state))
            return code.cause;
    // Only the two class characters count: 08001 and 08006 both end as Unreachable.
    if (state.startsWith(QLatin1String("08"))) // connection_exception
        return FailureCause::Unreachable;
    return FailureCause::Unknown;
}

FailureCause CauseOfErrno(int value)
{
    switch (value) {
    case ENOENT:
    case ENOTDIR: return FailureCause::NoSuchFile;
    case EACCES:
    case EPERM: return FailureCause::PermissionDenied;
    case ENOSPC:
#ifdef EDQUOT // not on Windows
    // The guard covers the label alone, so ENOSPC still runs on to the shared return where the
    // macro is absent.
    case EDQUOT:
#endif
    case EFBIG: return FailureCause::DiskFull;
    case EROFS: return FailureCause::ReadOnly;
    case EISDIR: return FailureCause::NotARegister;
    case ETIMEDOUT: return FailureCause::Timeout;
    case ECONNREFUSED: return FailureCause::ConnectionRefused;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ECONNRESET: return FailureCause::Unreachable;
    default: return FailureCause::Unknown;
    }
}

} // namespace

FailureCause CauseOfCodes(const FailureFacts& facts)
{
    FailureCause cause = facts.cause;
    const QString code = facts.sqlError.nativeErrorCode();
    // A cause found out earlier skips both lookups and is returned as it came.
    if (cause == FailureCause::Unknown && facts.sqlError.isValid() && !code.isEmpty()) {
        if (facts.driver == QLatin1String("QSQLITE")) {
            bool number = false;
            // Text that is not a number converts to 0; the flag keeps that 0 from being looked up
            // as a result code.
            const int value = code.toInt(&number);
            if (number)
                cause = CauseOfSqlite(value);
        } else if (facts.driver == QLatin1String("QPSQL")) {
            cause = CauseOfSqlState(code);
        }
    }
    // Reached also when the driver gave a code its mapping does not list: SQLite's 10 with errno
    // ENOSPC ends as DiskFull. An errno of 0 means none was recorded.
    if (cause == FailureCause::Unknown && facts.errnoValue)
        cause = CauseOfErrno(facts.errnoValue);
    return cause;
}
