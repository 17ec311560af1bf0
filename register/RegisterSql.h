// Inside the register: what differs between its databases, and the schema steps that
// every database runs. Only the register's own sources include this.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// The few things the schema steps and the register's statements need to say differently
// on each database. Everything else is the same SQL on all of them.
struct SqlDialect {
    QString name;       // "SQLite", "PostgreSQL"
    QString bigint;     // {BIGINT}: a 64-bit whole number
    QString autoId;     // {AUTO_ID}: a primary key the database numbers itself
    QString bytes;      // {BYTES}: a string of bytes
    QString beginWrite; // opens a transaction that will write, waiting for other writers
    QString textBytes;  // a text column (%1) read as its UTF-8 bytes, where the driver can
    // Where the schema version is kept; read and written inside the migrating transaction.
    std::function<std::optional<int>(QSqlDatabase&, QString* error)> readVersion;
    std::function<bool(QSqlDatabase&, int version, QString* error)> writeVersion;
    // A consistent copy of the whole register into a new file; empty when impossible.
    std::function<bool(QSqlDatabase&, const QString& path, QString* error)> saveCopy;
};

const SqlDialect& SqliteDialect();
const SqlDialect& PostgresDialect();

// The schema version this program writes; a newer one is only read.
int LatestSchemaVersion();

// The step's statements with the dialect's words put in.
QStringList SchemaStatements(const SqlDialect& dialect, int version);

// Brings the schema from its stored version up to LatestSchemaVersion in one transaction.
// Sets `newer` (and changes nothing) when the stored version is beyond it.
bool MigrateSchema(QSqlDatabase& db, const SqlDialect& dialect, bool* newer, int* stored, QString* error);

// A name no other connection of this process uses.
QString NewConnectionName();
