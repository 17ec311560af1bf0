#include "register/PgAddress.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

QString PgCauseReason(const PgAddress& address, FailureCause cause)
{
    const QString server = address.ServerName();
    switch (cause) {
    case FailureCause::AuthenticationFailed:
        return QStringLiteral("the server %1 refused the password of \"%2\" (the password comes from ~/.pgpass, "
                              "PGPASSFILE, PGPASSWORD or a service file)")
            .arg(server, address.user);
    case FailureCause::Timeout:
        return QStringLiteral("the server %1 did not answer within %2 s").arg(server).arg(kPgConnectTimeoutSeconds);
    case FailureCause::ConnectionRefused:
        return QStringLiteral("no PostgreSQL server is listening at %1 (connection refused)").arg(server);
    case FailureCause::NoSuchHost:
        return QStringLiteral("the host \"%1\" is unknown").arg(address.host);
    case FailureCause::Unreachable:
        return QStringLiteral("the server %1 cannot be reached (no route to the host)").arg(server);
    case FailureCause::NoDatabase:
        return QStringLiteral("the server %1 has no database \"%2\"").arg(server, address.database);
    case FailureCause::NotAllowed:
        return QStringLiteral("the server %1 does not let \"%2\" in from this computer (pg_hba.conf)").arg(server, address.user);
    case FailureCause::ServerStarting:
        return QStringLiteral("the server %1 is starting or stopping").arg(server);
    default:
        return {};
    }
}

QString PgConnectReason(const PgAddress& address, const QString& libpqMessage)
{
    const QString server = address.ServerName();
    const auto has = [&](const char* text) { return libpqMessage.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("password authentication failed") || has("no password supplied") || has("SASL authentication failed"))
        return PgCauseReason(address, FailureCause::AuthenticationFailed);
    if (has("timeout expired"))
        return PgCauseReason(address, FailureCause::Timeout);
    if (has("Connection refused"))
        return PgCauseReason(address, FailureCause::ConnectionRefused);
    if (has("could not translate host name"))
        return PgCauseReason(address, FailureCause::NoSuchHost);
    if (has("Network is unreachable") || has("No route to host"))
        return PgCauseReason(address, FailureCause::Unreachable);
    if (has("does not exist") && has("database"))
        return PgCauseReason(address, FailureCause::NoDatabase);
    if (has("no pg_hba.conf entry"))
        return PgCauseReason(address, FailureCause::NotAllowed);
    if (has("shutting down") || has("starting up") || has("in recovery mode"))
        return PgCauseReason(address, FailureCause::ServerStarting);

    // Anything else: libpq's own words, on one line, without its "connection to server at"
    // preamble.
    QString line = libpqMessage.simplified();
    static const QRegularExpression preamble(QStringLiteral("^connection to server at .*? failed: (FATAL: +)?"));
    line.remove(preamble);
    if (line.isEmpty())
        line = QStringLiteral("no reason given");
    return QStringLiteral("cannot connect to %1: %2").arg(server, line);
}

#ifdef _WIN32
// Windows: the way to the server is not looked at again with codes (that takes Winsock); the
// reason is told from libpq's words.
PgProbe ProbePgServer(const PgAddress&, int)
{
    return {};
}
#else
namespace {

// A socket that closes itself.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Waits for `events` on the socket until `deadline` (milliseconds of `clock`); false on timeout.
bool WaitFor(int fd, short events, const QElapsedTimer& clock, int deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(std::max<qint64>(0, deadline - clock.elapsed())));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Reads exactly `size` bytes; false on a timeout, an error or the end of the stream.
bool ReadExactly(int fd, char* into, qsizetype size, const QElapsedTimer& clock, int deadline)
{
    while (size > 0) {
        if (!WaitFor(fd, POLLIN, clock, deadline))
            return false;
        const ssize_t got = ::recv(fd, into, size_t(size), 0);
        if (got <= 0 && !(got < 0 && (errno == EINTR || errno == EAGAIN)))
            return false;
        if (got > 0) {
            into += got;
            size -= got;
        }
    }
    return true;
}

} // namespace

PgProbe ProbePgServer(const PgAddress& address, int timeoutMilliseconds)
{
    PgProbe probe;
    QElapsedTimer clock;
    clock.start();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = address.host.toUtf8(), port = QByteArray::number(address.port);
    switch (const int resolved = ::getaddrinfo(host.constData(), port.constData(), &hints, &found)) {
    case 0:
        break;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_FAIL:
        probe.cause = FailureCause::NoSuchHost;
        return probe;
    case EAI_AGAIN: // no name server answered
        probe.cause = FailureCause::Unreachable;
        return probe;
    default:
        probe.errnoValue = resolved == EAI_SYSTEM ? errno : 0;
        return probe;
    }

    // Each address in turn, as libpq tries them, until one takes the connection.
    Socket socket;
    int lastErrno = ETIMEDOUT;
    for (const addrinfo* a = found; a && socket.fd < 0; a = a->ai_next) {
        Socket s;
        s.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s.fd < 0) {
            lastErrno = errno;
            continue;
        }
        if (::connect(s.fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            lastErrno = errno;
            continue;
        }
        if (!WaitFor(s.fd, POLLOUT, clock, timeoutMilliseconds)) {
            lastErrno = ETIMEDOUT;
            continue;
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0) {
            lastErrno = soError ? soError : errno;
            continue;
        }
        std::swap(socket.fd, s.fd);
    }
    ::freeaddrinfo(found);
    if (socket.fd < 0) {
        probe.errnoValue = lastErrno;
        return probe;
    }

    // The startup message of protocol 3.0 for the user and the database; the server answers
    // with a refusal (ErrorResponse, with its SQLSTATE), a request for a password, or, when
    // it asks none, what follows a successful start.
    QByteArray body;
    body.append(char(0)).append(char(3)).append(char(0)).append(char(0));
    for (const auto& [key, value] : {std::pair<const char*, QString>{"user", address.user}, {"database", address.database}})
        body.append(key).append(char(0)).append(value.toUtf8()).append(char(0));
    body.append(char(0));
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(body.size() + 4), message.data());
    message += body;
    for (qsizetype sent = 0; sent < message.size();) {
        if (!WaitFor(socket.fd, POLLOUT, clock, timeoutMilliseconds)) {
            probe.cause = FailureCause::Timeout;
            return probe;
        }
        const ssize_t n = ::send(socket.fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            probe.errnoValue = errno;
            return probe;
        }
        sent += std::max<ssize_t>(n, 0);
    }
    for (int replies = 0; replies < 32; ++replies) {
        char head[5];
        if (!ReadExactly(socket.fd, head, 5, clock, timeoutMilliseconds)) {
            probe.cause = clock.elapsed() >= timeoutMilliseconds ? FailureCause::Timeout : FailureCause::Unreachable;
            return probe;
        }
        const qint32 length = qFromBigEndian<qint32>(head + 1);
        if (length < 4 || length > 65536)
            return probe; // not a PostgreSQL server's reply
        QByteArray payload(length - 4, Qt::Uninitialized);
        if (!ReadExactly(socket.fd, payload.data(), payload.size(), clock, timeoutMilliseconds))
            return probe;
        if (head[0] == 'E') { // fields: a code byte and a text each, the SQLSTATE under 'C'
            for (qsizetype at = 0; at < payload.size() && payload[at] != 0;) {
                const char field = payload[at];
                const qsizetype end = payload.indexOf('\0', at + 1);
                if (end < 0)
                    break;
                if (field == 'C')
                    probe.sqlState = QString::fromLatin1(payload.mid(at + 1, end - at - 1));
                at = end + 1;
            }
            return probe;
        }
        if (head[0] == 'R' && payload.size() >= 4 && qFromBigEndian<qint32>(payload.constData()) != 0) {
            probe.cause = FailureCause::AuthenticationFailed; // it wants a password: libpq's was refused or missing
            return probe;
        }
        if (head[0] == 'Z') // ready for a query: the server takes this user and database now
            return probe;
    }
    return probe;
}
#endif

std::optional<QSqlDatabase> ConnectPg(const PgAddress& address, const QString& connectionName, QString* error,
                                      FailureFacts* failure)
{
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
    db.setConnectOptions(options.join(u';'));
    QElapsedTimer connecting;
    connecting.start();
    if (!db.open()) {
        const QString libpqMessage = db.lastError().databaseText();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        // libpq's message is in the user's language and carries no code: the way to the
        // server is looked at again with codes, and the cause told by them.
        FailureFacts facts;
        facts.driver = QStringLiteral("QPSQL");
        // libpq gives up early on every cause but silence: a failure at its timeout is one.
        if (connecting.elapsed() >= kPgConnectTimeoutSeconds * 1000 - 250) {
            facts.cause = FailureCause::Timeout;
        } else {
            const PgProbe probe = ProbePgServer(address, kPgConnectTimeoutSeconds * 1000);
            facts.cause = probe.cause;
            facts.errnoValue = probe.errnoValue;
            if (!probe.sqlState.isEmpty())
                facts.sqlError = QSqlError(QString(), libpqMessage, QSqlError::ConnectionError, probe.sqlState);
        }
        facts.cause = CauseOfCodes(facts);
        // Past its request for a password the server's reasons reach this process only as
        // its own words, which libpq passes on as the server wrote them (not translated):
        // a database that is not there is told from a refused password by them.
        if (facts.cause == FailureCause::AuthenticationFailed
            && PgConnectReason(address, libpqMessage) == PgCauseReason(address, FailureCause::NoDatabase))
            facts.cause = FailureCause::NoDatabase;
        QString reason = PgCauseReason(address, facts.cause);
        if (reason.isEmpty())
            reason = PgConnectReason(address, libpqMessage);
        if (failure) {
            const QString text = failure->text;
            *failure = facts;
            failure->text = text;
        }
        if (error)
            *error = reason;
        return std::nullopt;
    }
    return db;
}
