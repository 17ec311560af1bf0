/*
 * Finds the PostgreSQL test server from the environment once per process and gives each test a
 * database of its own there. Creating and dropping go through short-lived connections to the test
 * role's database, while stopping and starting go through a shell script that needs the cluster
 * folder. PgTestDatabase ties one database to its own lifetime and keeps the error text when there
 * is none.
 */
#include "tests/support/PgTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#ifndef TINTORAL_PG_CLUSTER_SCRIPT
#error "TINTORAL_PG_CLUSTER_SCRIPT must name tools/pg-test-cluster.sh"
#endif

// The first call decides for the whole process; later calls return the same pointer and the same
// failure text. The server is never deleted, so the pointer stays valid until exit. An address in
// TINTORAL_TEST_PG wins over the one in the cluster folder.
PgTestServer* PgTestServer::Get(QString* error)
{
    static PgTestServer* server = nullptr;
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        QString text = qEnvironmentVariable("TINTORAL_TEST_PG");
        const QString dir = qEnvironmentVariable("TINTORAL_TEST_PG_CLUSTER");
        if (text.isEmpty() && !dir.isEmpty()) {
            QFile file(QDir(dir).filePath(QStringLiteral("address")));
            if (!file.open(QIODevice::ReadOnly)) {
                failure = QStringLiteral("the test cluster in %1 has no address: did its start fail?").arg(dir);
            } else {
                text = QString::fromUtf8(file.readAll()).trimmed();
                // The password of the throwaway role is in the cluster's own pgpass file.
                qputenv("PGPASSFILE", QDir(dir).filePath(QStringLiteral("pgpass")).toLocal8Bit());
            }
        }
        if (!text.isEmpty()) {
            if (const auto parsed = PgAddress::Parse(text, &failure)) {
                server = new PgTestServer;
                server->m_address = *parsed;
                server->m_clusterDir = dir;
            }
        }
    }
    // Null with an empty text means that nothing is configured; PgTestDatabase relies on this to
    // choose its message.
    if (error)
        *error = failure;
    return server;
}

bool PgTestServer::Exec(const QString& sql, QString* error)
{
    // Qt replaces an open connection when its name is used again, hence a fresh name per call.
    const QString name = QStringLiteral("pg-test-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    bool done = false;
    {
        auto db = ConnectPg(m_address, name, error);
        if (!db)
            return false;
        QSqlQuery query(*db);
        done = query.exec(sql);
        if (!done && error)
            *error = query.lastError().text();
        db->close();
    }
    // The query and the database handle ended with the block above; Qt requires that before a
    // connection is removed.
    QSqlDatabase::removeDatabase(name);
    return done;
}

std::optional<PgAddress> PgTestServer::CreateDatabase(QString* error)
{
    PgAddress address = m_address;
    // The name goes into the SQL unquoted, so it keeps to lowercase letters, digits and
    // underscores: 11 characters of prefix and 16 hex digits, 27 in all.
    address.database = QStringLiteral("tintoral_t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    // Template0 with its own encoding and collation, as a practice would create it.
    if (!Exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(address.database), error))
        return std::nullopt;
    return address;
}

bool PgTestServer::DropDatabase(const PgAddress& address, QString* error)
{
    return Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(address.database), error);
}

bool PgTestServer::RunClusterScript(const QString& command, QString* error)
{
    if (m_clusterDir.isEmpty()) {
        if (error)
            *error = QStringLiteral("the test server is not a throwaway cluster: it cannot be stopped");
        return false;
    }
    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral(TINTORAL_PG_CLUSTER_SCRIPT), command, m_clusterDir});
    // waitForFinished is also false when `sh` could not be started, not only after 90 seconds.
    if (!process.waitForFinished(90000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pg-test-cluster.sh %1 failed: %2")
                         .arg(command, QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

bool PgTestServer::Halt(QString* error) { return RunClusterScript(QStringLiteral("halt"), error); }
bool PgTestServer::Resume(QString* error) { return RunClusterScript(QStringLiteral("resume"), error); }

PgTestDatabase::PgTestDatabase()
{
    if (PgTestServer* server = PgTestServer::Get(&m_error))
        m_address = server->CreateDatabase(&m_error);
    else if (m_error.isEmpty())
        m_error = QStringLiteral("no PostgreSQL server for the tests (TINTORAL_TEST_PG or TINTORAL_TEST_PG_CLUSTER)");
}

PgTestDatabase::~PgTestDatabase()
{
    // An address exists only if Get found a server, so the pointer cannot be null here.
    if (m_address)
        PgTestServer::Get(nullptr)->DropDatabase(*m_address, nullptr);
}
