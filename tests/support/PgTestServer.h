// The PostgreSQL server the register's tests run against: the throwaway cluster that ctest
// starts with tools/pg-test-cluster.sh (TINTORAL_TEST_PG_CLUSTER names its folder), or any
// server named by TINTORAL_TEST_PG (an address; the password from libpq's usual places).
#pragma once

#include "register/PgAddress.h"

#include <QString>

class PgTestServer {
public:
    // Null when neither variable is set: the PostgreSQL cases are then skipped. A cluster
    // folder without an address (its start failed) is an error in `error`, not a skip.
    static PgTestServer* Get(QString* error);

    // The test role's own database.
    const PgAddress& Address() const { return m_address; }
    bool IsThrowawayCluster() const { return !m_clusterDir.isEmpty(); }

    // A new empty database for one test, and its address; dropped again by DropDatabase.
    std::optional<PgAddress> CreateDatabase(QString* error);
    bool DropDatabase(const PgAddress& address, QString* error);

    // Only on the throwaway cluster: stop the server (keeping its data), start it again.
    bool Halt(QString* error);
    bool Resume(QString* error);

private:
    bool RunClusterScript(const QString& command, QString* error);
    bool Exec(const QString& sql, QString* error);

    PgAddress m_address;
    QString m_clusterDir;
};

// One database of the test server for the life of a test: created on construction, dropped
// (with whatever connections are left) on destruction.
class PgTestDatabase {
public:
    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    bool ok() const { return m_address.has_value(); }
    const QString& error() const { return m_error; }
    QString Address() const { return m_address ? m_address->ToString() : QString(); }
    const PgAddress& Parsed() const { return *m_address; }

private:
    std::optional<PgAddress> m_address;
    QString m_error;
};
