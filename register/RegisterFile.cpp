// The register in an SQLite file: what is checked before a file is used (a file that is
// not a sound register is never written), how a new one is made, and a copy of it.
#include "register/Register_p.h"

#include "platform/FileReplace.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// POSIX record locks belong to a process and a file, not to a descriptor: closing any
// descriptor of the database file in this process drops the locks of every SQLite connection
// of this process on it. Another program then believes itself alone, checkpoints and deletes
// the write-ahead log that this process still reads and writes, and the file is damaged.
// SQLite itself keeps its connections of one process apart; outside SQLite, the file (and
// its -wal and -shm) is opened only while this process holds no connection to it. These are
// the files (by device and inode) that connections of this process have open, with how many.
std::mutex& ClaimsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::pair<quint64, quint64>, int>& Claims()
{
    static std::map<std::pair<quint64, quint64>, int> claims;
    return claims;
}

std::optional<std::pair<quint64, quint64>> FileIdentity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(quint64(st.st_dev), quint64(st.st_ino));
}

// A file larger than this is not read whole by PRAGMA quick_check on every opening: the
// check reads every page, about 0.65 ms a megabyte here, and a register of 10,000 tests
// (28 MB) would open six times slower for it; up to 16 MB (some 5,000 tests) it costs
// under 11 ms. A larger file still has its header, size and schema checked, and a damaged
// page met later fails the call that reads it. tools/cli/QuickList.cpp keeps the same limit.
constexpr qint64 QuickCheckLimit = 16 * 1024 * 1024;

std::atomic<int> busyTimeout{5000};

quint32 BigEndian32(const QByteArray& b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

// What can be told of a file without opening it as a database: empty, not SQLite at
// all, or shorter than its own header says. Empty when none of these. Reads the file
// outside SQLite: only while no connection of this process has it open (FileClaim).
QString HeaderProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    const qint64 size = file.size();
    if (size == 0)
        return QStringLiteral("an empty file, not a register");
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return QStringLiteral("not a register (not an SQLite database)");
    quint32 pageSize = (quint32(quint8(header[16])) << 8) | quint8(header[17]);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("damaged (its header gives no valid page size)");
    // The page count in the header holds only while the change counter matches.
    const quint32 pages = BigEndian32(header, 28);
    const qint64 expected = qint64(pages) * pageSize;
    // While a write-ahead log holds pages, the main file may lag behind its own header
    // (a checkpoint cut short by a full disk): the log completes it.
    const bool logHoldsPages = QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    if (size % pageSize != 0
        || (!logHoldsPages && pages > 0 && BigEndian32(header, 24) == BigEndian32(header, 92) && size < expected))
        return QStringLiteral("truncated (%1 bytes, its header needs %2)").arg(size).arg(qMax(expected, qint64(pageSize)));
    return {};
}

} // namespace

int RegisterBusyTimeout() { return busyTimeout; }
void SetRegisterBusyTimeout(int milliseconds) { busyTimeout = milliseconds; }

bool IsSqliteBusy(const QSqlError& error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (!error.isValid() || !number)
        return false;
    switch (code & 0xff) {
    case 5:  // SQLITE_BUSY, with _RECOVERY, _SNAPSHOT, _TIMEOUT: a lock held, or the log being recovered
    case 6:  // SQLITE_LOCKED
    case 15: // SQLITE_PROTOCOL: the log's index kept changing under the reader
        return true;
    default:
        return false;
    }
}

QString FileClaim::Take(const QString& path)
{
    const std::lock_guard<std::mutex> lock(ClaimsMutex());
    const std::optional<std::pair<quint64, quint64>> file = FileIdentity(path);
    QString problem;
    if (!file || Claims().count(*file) == 0)
        problem = HeaderProblem(path); // no connection of this process has the file open
    else if (QFileInfo(path).size() == 0) // a stat: it opens nothing
        problem = QStringLiteral("an empty file, not a register");
    if (problem.isEmpty() && file) {
        ++Claims()[*file];
        m_file = file;
    }
    return problem;
}

void FileClaim::Hold(const QString& path)
{
    const std::lock_guard<std::mutex> lock(ClaimsMutex());
    if (m_file)
        return;
    m_file = FileIdentity(path);
    if (m_file)
        ++Claims()[*m_file];
}

FileClaim::~FileClaim()
{
    if (!m_file)
        return;
    const std::lock_guard<std::mutex> lock(ClaimsMutex());
    auto held = Claims().find(*m_file);
    if (held != Claims().end() && --held->second == 0)
        Claims().erase(held);
}

namespace {

// How a connection may touch the file: write, only read, or only read a file that nothing can
// change (in a folder nobody may write: no write-ahead log can be made beside it, which a
// connection in that mode would need even to read, so SQLite is told to take no locks).
enum class Access { Write, Read, ReadUnchangeable };

QSqlDatabase OpenSqliteConnection(const QString& name, const QString& path, Access access, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(RegisterBusyTimeout());
    if (access != Access::Write)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    if (access == Access::ReadUnchangeable) {
        options += QStringLiteral(";QSQLITE_OPEN_URI");
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1"));
    } else {
        db.setDatabaseName(path);
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        *error = SqlErrorLine(db.lastError());
        LastStatementError() = db.lastError();
    }
    return db;
}

// The settings of a connection that writes: write-ahead log, foreign keys, durable commits.
bool PrepareWriting(QSqlDatabase& db, QString* error)
{
    const std::optional<QVariant> mode = Sql::FirstValue(db, QStringLiteral("PRAGMA journal_mode = WAL"), error);
    if (!mode)
        return false;
    if (mode->toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("cannot use a write-ahead log (journal mode %1)").arg(mode->toString());
        return false;
    }
    return Sql::Run(db, QStringLiteral("PRAGMA synchronous = FULL"), error)
           && Sql::Run(db, QStringLiteral("PRAGMA foreign_keys = ON"), error);
}

// Makes a register file at `path` that did not exist: built whole under another name and
// linked into place, so that no other program ever sees it half made, and two programs
// creating it at once both end with the same one.
bool CreateSqliteRegister(const QString& path, QString* error)
{
    const QString temporary = SiblingTemporary(path);
    if (!CreatePrivateFile(temporary, error))
        return false;
    const QString name = NewConnectionName();
    QSqlDatabase db = OpenSqliteConnection(name, temporary, Access::Write, error);
    bool made = db.isOpen() && PrepareWriting(db, error);
    bool newer = false;
    int stored = 0;
    made = made && MigrateSchema(db, SqliteDialect(), &newer, &stored, error);
    DropConnection(db, name);
    if (made) {
        QString reason;
        // Exists: another program made it first, and that one is used.
        if (platform::LinkNew(temporary, path, &reason) == platform::LinkResult::Failed
            && !QFile::rename(temporary, path)) {
            *error = QStringLiteral("cannot create (%1)").arg(reason);
            made = false;
        }
    }
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-wal"));
    QFile::remove(temporary + QStringLiteral("-shm"));
    if (!made && !error->startsWith(path))
        *error = QStringLiteral("%1: %2").arg(path, *error);
    return made;
}

} // namespace

bool CreatePrivateFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("%1: cannot create (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString SiblingTemporary(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".new-")
           + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

void DropConnection(QSqlDatabase& db, const QString& name)
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

const SqlDialect& SqliteDialect()
{
    static const SqlDialect dialect{
        QStringLiteral("SQLite"),
        QStringLiteral("INTEGER"),
        QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
        QStringLiteral("BLOB"),
        QStringLiteral("BEGIN IMMEDIATE"),
        QStringLiteral("CAST(%1 AS BLOB)"),
        [](QSqlDatabase& db, QString* error) -> std::optional<int> {
            const std::optional<QVariant> v = Sql::FirstValue(db, QStringLiteral("PRAGMA user_version"), error);
            return v ? std::optional<int>(v->toInt()) : std::nullopt;
        },
        [](QSqlDatabase& db, int version, QString* error) {
            return Sql::Run(db, QStringLiteral("PRAGMA user_version = %1").arg(version), error);
        },
        [](QSqlDatabase& db, const QString& path, QString* error) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("VACUUM INTO ?"));
            q.addBindValue(path);
            if (q.exec())
                return true;
            *error = SqlErrorLine(q.lastError());
            return false;
        },
        [](QSqlDatabase& db, bool durable, QString* error) {
            // A bulk fill also keeps up to 256 MiB of pages: its tests go to random places of
            // the indexes of ids, which at a million tests outgrow SQLite's default cache.
            return Sql::Run(db, durable ? QStringLiteral("PRAGMA synchronous = FULL") : QStringLiteral("PRAGMA synchronous = OFF"),
                        error)
                   && Sql::Run(db, durable ? QStringLiteral("PRAGMA cache_size = -2000") : QStringLiteral("PRAGMA cache_size = -262144"),
                           error);
        },
    };
    return dialect;
}

std::unique_ptr<Register::Impl> Register::Impl::OpenSqlite(const QString& location, QString* error, QSqlError* sqlError)
{
    const QString path = QFileInfo(location).absoluteFilePath();
    *sqlError = QSqlError();
    auto fail = [&](const QString& reason) -> std::unique_ptr<Impl> {
        *error = QStringLiteral("%1: %2").arg(path, reason);
        return nullptr;
    };
    // A statement that failed: its error kept; another program's lock is not damage.
    auto failRead = [&](const QString& reason, const char* word = "damaged") -> std::unique_ptr<Impl> {
        *sqlError = LastStatementError();
        if (IsSqliteBusy(*sqlError))
            return fail(QStringLiteral("busy: another program is using it, try again (%1)").arg(reason));
        return fail(QStringLiteral("%1 (%2)").arg(QLatin1String(word), reason));
    };
    QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("a directory, not a register file"));
    if (!info.exists()) {
        if (!QFileInfo(info.absolutePath()).isDir())
            return fail(QStringLiteral("cannot create (no directory %1)").arg(info.absolutePath()));
        if (!CreateSqliteRegister(path, error)) {
            *sqlError = LastStatementError();
            return nullptr;
        }
        info.refresh();
    }

    // Everything is checked through a connection that cannot write, so that a file that
    // is not a sound register stays byte for byte as it was.
    auto d = std::make_unique<Impl>();
    if (const QString problem = d->claim.Take(path); !problem.isEmpty())
        return fail(problem);
    d->location = path;
    d->connectionName = NewConnectionName();
    QString reason;
    const QString folder = info.absolutePath();
    const bool folderReadOnly = !platform::MayWriteIn(folder);
    const bool unchangeable = folderReadOnly && !QFileInfo::exists(path + QStringLiteral("-wal"));
    d->db = OpenSqliteConnection(d->connectionName, path, unchangeable ? Access::ReadUnchangeable : Access::Read, &reason);
    if (!d->db.isOpen())
        return failRead(reason, "cannot be opened");
    if (info.size() <= QuickCheckLimit) {
        const std::optional<QVariant> check = Sql::FirstValue(d->db, QStringLiteral("PRAGMA quick_check"), &reason);
        if (!check)
            return failRead(reason);
        if (check->toString() != QLatin1String("ok"))
            return fail(QStringLiteral("damaged (%1)").arg(check->toString().simplified()));
    }
    const std::optional<int> version = d->dialect->readVersion(d->db, &reason);
    if (!version)
        return failRead(reason);
    const std::optional<QVariant> tables = Sql::FirstValue(
        d->db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('subjects', 'tests', 'test_bodies')"),
        &reason);
    if (!tables)
        return failRead(reason);
    if (*version > 0 && tables->toInt() != 3)
        return fail(QStringLiteral("not a register (its tables are missing)"));
    if (*version == 0) {
        const std::optional<QVariant> any = Sql::FirstValue(d->db, QStringLiteral("SELECT count(*) FROM sqlite_master"), &reason);
        if (!any)
            return failRead(reason);
        if (any->toInt() != 0)
            return fail(QStringLiteral("not a register (a database of another kind)"));
    }

    if (*version > LatestSchemaVersion()) {
        d->readOnly = true;
        d->readOnlyReason = QStringLiteral("%1: written by a newer version of the program (schema %2, this one knows %3); read-only")
                                .arg(path)
                                .arg(*version)
                                .arg(LatestSchemaVersion());
        return d;
    }
    if (!info.isWritable() || folderReadOnly) {
        if (*version < LatestSchemaVersion())
            return fail(QStringLiteral("read-only, and its schema needs updating"));
        d->readOnly = true;
        d->readOnlyReason = !info.isWritable()
                                ? QStringLiteral("%1: the file is read-only").arg(path)
                                : QStringLiteral("%1: the folder %2 is read-only").arg(path, folder);
        return d;
    }

    DropConnection(d->db, d->connectionName);
    d->db = OpenSqliteConnection(d->connectionName, path, Access::Write, &reason);
    if (!d->db.isOpen())
        return failRead(reason, "cannot be opened");
    bool newer = false;
    int stored = 0;
    if (!PrepareWriting(d->db, &reason) || !MigrateSchema(d->db, *d->dialect, &newer, &stored, &reason)) {
        *sqlError = LastStatementError();
        if (IsSqliteBusy(*sqlError))
            return fail(QStringLiteral("busy: another program is using it, try again (%1)").arg(reason));
        return fail(reason);
    }
    if (newer) // a newer program migrated it in the meantime: nothing was written
        return OpenSqlite(location, error, sqlError);
    return d;
}

bool Register::IsOwnFile(const QString& path) const
{
    if (d->dialect != &SqliteDialect() || path.isEmpty())
        return false;
    const QFileInfo target(path), own(d->location);
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    const std::optional<std::pair<quint64, quint64>> file = FileIdentity(path);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString name = own.fileName() + QLatin1String(suffix);
        if (!folder.isEmpty() && folder == QFileInfo(own.absolutePath()).canonicalFilePath() && target.fileName() == name)
            return true;
        if (file && file == FileIdentity(own.absolutePath() + u'/' + name))
            return true;
    }
    return false;
}

bool Register::SaveCopy(const QString& path)
{
    d->lastError.clear();
    if (!d->dialect->saveCopy)
        return d->Fail(QStringLiteral("%1: a copy of a server register is made on the server").arg(d->location));
    const QFileInfo target(path);
    if (IsOwnFile(path))
        return d->Fail(QStringLiteral("%1: a copy cannot replace the register itself").arg(path));
    if (target.isDir())
        return d->Fail(QStringLiteral("%1: a directory").arg(path));
    // The copy holds the same personal data: made 0600 under another name, then put in
    // place whole, so that an existing file is replaced only by a finished copy.
    const QString temporary = SiblingTemporary(target.absoluteFilePath());
    QString error;
    if (!CreatePrivateFile(temporary, &error))
        return d->Fail(error);
    if (!d->dialect->saveCopy(d->db, temporary, &error)) {
        QFile::remove(temporary);
        return d->Fail(QStringLiteral("%1: copying the register failed (%2)").arg(path, error));
    }
    QString reason;
    if (!platform::MoveOver(temporary, target.absoluteFilePath(), &reason)) {
        QFile::remove(temporary);
        return d->Fail(QStringLiteral("%1: cannot write (%2)").arg(path, reason));
    }
    if (!platform::RestrictToOwner(target.absoluteFilePath(), &reason))
        return d->Fail(QStringLiteral("%1: cannot write (%2)").arg(path, reason));
    return true;
}
