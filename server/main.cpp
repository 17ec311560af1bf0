// tintoral-server: the page of tests by link and the answers it sends, over a register.
#include "server/ConnectionGuard.h"
#include "server/LinkHttpServer.h"

#include "register/Register.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// Returns 2, so that main can print the reason and leave with that exit status in one statement.
int Fail(const QString& message)
{
    std::fprintf(stderr, "tintoral-server: %s\n", qPrintable(message));
    return 2;
}

} // namespace

// The steps run from the cheapest check to the lasting one: options, address, limits, register,
// then the port. Each failure returns through Fail before the event loop starts.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tintoral-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the page of the colour test by link and takes its answers into the register.\n"
        "Listens on loopback behind nginx, which terminates TLS and faces the network."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("register"), QStringLiteral("the register: a file, or postgresql://USER@HOST[:PORT]/DBNAME (its password from ~/.pgpass, PGPASSFILE or PGPASSWORD)."), QStringLiteral("path")},
        {QStringLiteral("listen"), QStringLiteral("address and port to listen on, default 127.0.0.1:8480."), QStringLiteral("address:port")},
        {QStringLiteral("idle-timeout"), QStringLiteral("seconds a connection may take to bring a whole request (and may stay idle between requests), default 10."), QStringLiteral("seconds")},
    });
    // On --help or an unknown option process() ends the program itself, so the code below sees
    // only options that parsed.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return Fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    const QString location = parser.isSet(QStringLiteral("register")) ? parser.value(QStringLiteral("register")) : Register::DefaultLocation();
    const QString listen = parser.isSet(QStringLiteral("listen")) ? parser.value(QStringLiteral("listen")) : QStringLiteral("127.0.0.1:8480");
    // The last colon is the one before the port, since an IPv6 address has colons of its own:
    // "[::1]:8480" gives port 8480 and "[::1]", whose brackets are removed before setAddress. With
    // no colon, or nothing before it, portOk stays false and the address is refused.
    const qsizetype colon = listen.lastIndexOf(u':');
    bool portOk = false;
    const uint port = colon > 0 ? listen.mid(colon + 1).toUInt(&portOk) : 0;
    QHostAddress address;
    if (!portOk || port > 65535 || !address.setAddress(listen.left(colon).remove(u'[').remove(u']')))
        return Fail(QStringLiteral("--listen '%1': not ADDRESS:PORT").arg(listen));

    ConnectionLimits limits;
    if (parser.isSet(QStringLiteral("idle-timeout"))) {
        bool ok = false;
        const double seconds = parser.value(QStringLiteral("idle-timeout")).toDouble(&ok);
        if (!ok || seconds < 0.1 || seconds > 3600)
            return Fail(QStringLiteral("--idle-timeout '%1': not a number of seconds from 0.1 to 3600").arg(parser.value(QStringLiteral("idle-timeout"))));
        // Fractions count: 2.5 seconds become 2500 milliseconds.
        limits.idleMilliseconds = int(seconds * 1000);
    }
    // As many connections as the process has descriptors for, less a reserve for the
    // register's files and the process's own.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // The soft limit is raised to the hard one, then read again: should setrlimit fail, the
        // count below still rests on the limit in force. If the first getrlimit fails, the default
        // number of connections stays.
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        // Clamped before the 64 are taken off, as rlim_t is unsigned and a small limit would wrap
        // round. A limit of 1024 gives 960 connections, one of 80 or less gives 16, an unlimited
        // one 65536.
        limits.connections = int(std::clamp<rlim_t>(files.rlim_cur, 80, 65536 + 64) - 64);
    }

    // The register is opened now, so that a wrong one stops the start with its reason.
    QString error;
    if (!Register::Open(location, &error))
        return Fail(error);
    // Declared before the server, which keeps a reference to it and so must be destroyed first.
    LinkService service(location);
    LinkHttpServer server(service);
    // Owned by the server as its parent; it keeps its own copy of the limits.
    auto* tcp = new GuardedTcpServer(limits, &server);
    if (!tcp->listen(address, quint16(port)))
        return Fail(QStringLiteral("cannot listen on %1: %2").arg(listen, tcp->errorString()));
    // Qt wants the TCP server to be listening already when it is bound.
    server.bind(tcp);
    std::fprintf(stderr, "tintoral-server: listening on %s:%u\n", qPrintable(address.toString()), unsigned(tcp->serverPort()));
    return app.exec();
}
