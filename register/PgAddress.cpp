/*
 * Turns the text of a PostgreSQL address into checked parts, opens a Qt connection from them, and
 * puts libpq's failures into one readable line. Parse refuses anything it cannot carry over in
 * full, passwords above all, and ConnectPg uses the parts without checking them again. When
 * opening fails, ConnectPg passes the driver's message through PgConnectReason and removes the
 * connection it had registered.
 */
#include "register/PgAddress.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr const char* kSslModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};

// A value for libpq's conninfo string: quoted, with its quotes and backslashes escaped.
QString ConninfoValue(const QString& value)
{
    // Backslashes are doubled first; in the other order the backslash put before a quote would
    // itself be doubled. For example, a'b becomes 'a\'b'.
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

} // namespace

bool PgAddress::IsServerAddress(const QString& location)
{
    return location.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

// Writes the reason to `error` only when the pointer is not null, and stops at the first problem
// found.
std::optional<PgAddress> PgAddress::Parse(const QString& text, QString* error)
{
    const auto fail = [&](const QString& reason) -> std::optional<PgAddress> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!IsServerAddress(text))
        return fail(QStringLiteral("not a server address (postgresql://USER@HOST[:PORT]/DBNAME): %1").arg(text));
    // A password in the address would end up in settings files and logs: refuse it before
    // anything else, and never repeat the address in the message.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.password().isEmpty() || text.section(u'@', 0, 0).count(u':') > 1)
        return fail(QStringLiteral("the server address must not hold a password: libpq takes it from "
                                   "~/.pgpass, PGPASSFILE, PGPASSWORD or a service file"));
    if (!url.isValid())
        return fail(QStringLiteral("not a valid server address: %1").arg(url.errorString()));

    PgAddress address;
    address.user = url.userName(QUrl::FullyDecoded);
    address.host = url.host(QUrl::FullyDecoded);
    address.port = url.port(5432);
    // Drops the leading slash of the path: "/tests" gives "tests", and a missing path gives an
    // empty name. A slash that remains means more than one path segment, which is refused below.
    address.database = url.path(QUrl::FullyDecoded).mid(1);
    if (address.user.isEmpty())
        return fail(QStringLiteral("the server address names no user: postgresql://USER@HOST[:PORT]/DBNAME"));
    if (address.host.isEmpty())
        return fail(QStringLiteral("the server address names no host: postgresql://USER@HOST[:PORT]/DBNAME"));
    if (address.database.isEmpty() || address.database.contains(u'/'))
        return fail(QStringLiteral("the server address names no database: postgresql://USER@HOST[:PORT]/DBNAME"));
    if (url.port() == 0)
        return fail(QStringLiteral("the server address has port 0"));

    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Any other parameter is refused rather than ignored, so a setting that would have no
        // effect does not go unnoticed.
        if (key != QLatin1String("sslmode"))
            return fail(QStringLiteral("the server address may only carry sslmode, not \"%1\"").arg(key));
        if (std::find(std::begin(kSslModes), std::end(kSslModes), value) == std::end(kSslModes))
            return fail(QStringLiteral("unknown sslmode \"%1\" (disable, allow, prefer, require, verify-ca, verify-full)")
                            .arg(value));
        // Stays empty when the address has no sslmode, and libpq's own default then applies. If it
        // is given twice, the last one counts.
        address.sslmode = value;
    }
    return address;
}

// The port is always written, so an address parsed without one comes back with 5432. An empty
// sslmode is left out, since Parse would refuse an empty value.
QString PgAddress::ToString() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    url.setHost(host);
    url.setPort(port);
    url.setPath(u'/' + database);
    if (!sslmode.isEmpty())
        url.setQuery(QStringLiteral("sslmode=") + sslmode);
    return url.toString();
}

QString PgAddress::ServerName() const
{
    // An IPv6 host contains colons, so it is put in brackets to keep the port apart from it.
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return shownHost + u':' + QString::number(port);
}

// Looks for known phrases in the message, ignoring case, and the first match decides. A message
// that matches none is passed on in shortened form.
QString PgConnectReason(const PgAddress& address, const QString& libpqMessage)
{
    const QString server = address.ServerName();
    const auto has = [&](const char* text) { return libpqMessage.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("password authentication failed") || has("no password supplied") || has("SASL authentication failed"))
        return QStringLiteral("the server %1 refused the password of \"%2\" (the password comes from ~/.pgpass, "
                              "PGPASSFILE, PGPASSWORD or a service file)")
            .arg(server, address.user);
    if (has("timeout expired"))
        return QStringLiteral("the server %1 did not answer within %2 s").arg(server).arg(kPgConnectTimeoutSeconds);
    if (has("Connection refused"))
        return QStringLiteral("no PostgreSQL server is listening at %1 (connection refused)").arg(server);
    if (has("could not translate host name"))
        return QStringLiteral("the host \"%1\" is unknown").arg(address.host);
    if (has("Network is unreachable") || has("No route to host"))
        return QStringLiteral("the server %1 cannot be reached (no route to the host)").arg(server);
    // Both phrases are required because a missing role "does not exist" as well, and that must not
    // be reported as a missing database.
    if (has("does not exist") && has("database"))
        return QStringLiteral("the server %1 has no database \"%2\"").arg(server, address.database);
    if (has("no pg_hba.conf entry"))
        return QStringLiteral("the server %1 does not let \"%2\" in from this computer (pg_hba.conf)")
            .arg(server, address.user);
    if (has("shutting down") || has("starting up") || has("in recovery mode"))
        return QStringLiteral("the server %1 is starting or stopping").arg(server);

    // Anything else: libpq's own words, on one line, without its "connection to server at"
    // preamble.
    QString line = libpqMessage.simplified();
    // Matches up to the first "failed: " and takes a following "FATAL: " with it, so that
    // "connection to server at ... failed: FATAL: role ... does not exist" keeps only the part
    // from "role" on.
    static const QRegularExpression preamble(QStringLiteral("^connection to server at .*? failed: (FATAL: +)?"));
    line.remove(preamble);
    if (line.isEmpty())
        line = QStringLiteral("no reason given");
    return QStringLiteral("cannot connect to %1: %2").arg(server, line);
}

// On success the connection stays registered in Qt under `connectionName`, and removing it is left
// to the caller. On failure nothing stays registered under that name.
std::optional<QSqlDatabase> ConnectPg(const PgAddress& address, const QString& connectionName, QString* error)
{
    // Checked before addDatabase, so a missing driver gets a message that says what to install and
    // leaves no connection behind.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        if (error)
            *error = QStringLiteral("Qt's PostgreSQL driver is not installed (Debian: libqt6sql6-psql)");
        return std::nullopt;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    db.setDatabaseName(address.database);
    // No password is set: libpq reads ~/.pgpass, PGPASSFILE, PGPASSWORD or a service file.
    QStringList options{QStringLiteral("connect_timeout=%1").arg(kPgConnectTimeoutSeconds),
                        QStringLiteral("application_name=%1").arg(ConninfoValue(QStringLiteral("tintoral"))),
                        // A network that goes silent must not hang a store for minutes.
                        QStringLiteral("keepalives_idle=10"), QStringLiteral("keepalives_interval=3"),
                        QStringLiteral("keepalives_count=3"), QStringLiteral("tcp_user_timeout=10000")};
    if (!address.sslmode.isEmpty())
        options << QStringLiteral("sslmode=") + address.sslmode;
    // Qt expects the options separated by semicolons and passes them on to libpq.
    db.setConnectOptions(options.join(u';'));
    if (!db.open()) {
        // The reason is read while the handle still exists. The handle is then cleared before
        // removeDatabase, because Qt warns about a connection still in use when a copy of it is
        // alive.
        const QString reason = PgConnectReason(address, db.lastError().databaseText());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        if (error)
            *error = reason;
        return std::nullopt;
    }
    return db;
}
