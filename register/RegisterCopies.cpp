/*
 * Checks a register file for soundness, puts a saved copy back into the open register, and keeps a
 * dated set of copies in a folder. Files that are only read go through a short-lived
 * ReadOnlyConnection, while a restore writes through the connection the Register already holds.
 * The same check serves twice in a restore: on the copy offered, and on the snapshot of the
 * current register taken before a page is overwritten. Daily copies are written under a temporary
 * name and moved into place, and older ones are pruned only after that has gone well.
 */
#include "register/RegisterCopies.h"

#include "register/Register_p.h"

#include "platform/FileReplace.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// How long SQLite waits here for another program's lock before a statement fails as busy.
constexpr int BusyMilliseconds = 5000;

// A connection that cannot write the file, for as long as it lives.
class ReadOnlyConnection {
public:
    explicit ReadOnlyConnection(const QString& path) : m_name(NewConnectionName())
    {
        // Claimed before open(), so there is no moment when the connection exists uncounted. A
        // path that does not exist yields no claim.
        m_claim.Hold(path); // while it is open, nothing of this process reads the file outside SQLite
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        // Read-only mode also means a missing file makes open() fail; by default SQLite would
        // create an empty database there. The options count only when set before open().
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyMilliseconds));
        if (!m_db.open())
            m_error = SqlErrorLine(m_db.lastError());
    }
    // Queries on Db() must be gone by now, since Qt cannot cleanly remove a connection still in
    // use. Declaring them after this object is enough.
    ~ReadOnlyConnection() { DropConnection(m_db, m_name); }
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;

    bool IsOpen() const { return m_db.isOpen(); }
    const QString& Error() const { return m_error; }
    QSqlDatabase& Db() { return m_db; }

private:
    FileClaim m_claim; // first: released only after the connection is closed
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

// SQLite's own handle behind a Qt connection: the online backup is not in Qt's driver.
sqlite3* Handle(QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    // The variant holds the pointer itself, so constData() is the address of a sqlite3*. Another
    // driver gives another type name and so null, which is how a restore recognises a register
    // that is not a file. The handle still belongs to the Qt connection and must not be closed
    // here.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

const QRegularExpression& DailyName()
{
    // Anchored at both ends because matching files may be deleted: "register-2027-01-01.sqlite"
    // matches, "register-2027-01-01 (2).sqlite" does not. Only the digits are checked, not that
    // the date exists.
    static const QRegularExpression name(QStringLiteral("^register-(\\d{4}-\\d{2}-\\d{2})\\.sqlite$"));
    return name;
}

} // namespace

CopyCheck CheckRegisterCopy(const QString& path)
{
    CopyCheck check;
    const QFileInfo info(path);
    // Returns check as filled so far with ok still false, so a copy with a newer schema also
    // reports its schema number.
    auto fail = [&](const QString& reason, FailureCause cause = FailureCause::Damaged) {
        check.reason = QStringLiteral("%1: %2").arg(info.absoluteFilePath(), reason);
        check.failure.text = check.reason;
        check.failure.driver = QStringLiteral("QSQLITE");
        check.failure.cause = cause;
        return check;
    };
    if (!info.exists())
        return fail(QStringLiteral("no such file"), FailureCause::NoSuchFile);
    if (info.isDir())
        return fail(QStringLiteral("a directory, not a register file"), FailureCause::NotARegister);
    if (info.size() == 0)
        return fail(QStringLiteral("an empty file, not a register"), FailureCause::NotARegister);
    ReadOnlyConnection copy(info.absoluteFilePath());
    if (!copy.IsOpen())
        return fail(QStringLiteral("cannot be opened (%1)").arg(copy.Error()),
                    info.isReadable() ? FailureCause::Unknown : FailureCause::PermissionDenied);
    QString reason;
    // The whole file is read: a copy is restored only when every page of it is sound.
    const std::optional<QVariant> integrity = Sql::FirstValue(copy.Db(), QStringLiteral("PRAGMA integrity_check"), &reason);
    // SQLite reads the file's header only at the first statement, so a file of another kind can
    // open without error and is found out here.
    if (!integrity)
        return reason.contains(QLatin1String("not a database"), Qt::CaseInsensitive)
                   ? fail(QStringLiteral("not a register (not an SQLite database)"), FailureCause::NotARegister)
                   : fail(QStringLiteral("damaged (%1)").arg(reason));
    // A sound database gives the single row "ok"; otherwise the first problem found becomes the
    // reason, put on one line by simplified().
    if (integrity->toString() != QLatin1String("ok"))
        return fail(QStringLiteral("damaged (%1)").arg(integrity->toString().simplified()));
    const std::optional<QVariant> version = Sql::FirstValue(copy.Db(), QStringLiteral("PRAGMA user_version"), &reason);
    const std::optional<QVariant> tables = Sql::FirstValue(
        copy.Db(),
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('subjects', 'tests', 'test_bodies')"),
        &reason);
    if (!version || !tables)
        return fail(QStringLiteral("damaged (%1)").arg(reason));
    check.schema = version->toInt();
    // A database whose user_version was never set has 0, so zero counts as no register even if the
    // three tables are there.
    if (check.schema <= 0 || tables->toInt() != 3)
        return fail(QStringLiteral("not a register (its tables are missing)"), FailureCause::NotARegister);
    if (check.schema > LatestSchemaVersion())
        return fail(QStringLiteral("written by a newer version of the program (schema %1, this one knows %2)")
                        .arg(check.schema)
                        .arg(LatestSchemaVersion()),
                    FailureCause::NewerSchema);
    const std::optional<QVariant> tests = Sql::FirstValue(copy.Db(), QStringLiteral("SELECT count(*) FROM tests"), &reason);
    const std::optional<QVariant> subjects = Sql::FirstValue(copy.Db(), QStringLiteral("SELECT count(*) FROM subjects"), &reason);
    if (!tests || !subjects)
        return fail(QStringLiteral("damaged (%1)").arg(reason));
    check.tests = tests->toLongLong();
    check.subjects = subjects->toLongLong();
    check.ok = true;
    return check;
}

QString AsideName(const QString& location, const QDateTime& moment)
{
    const QFileInfo info(location);
    // The base name runs to the last dot: "my.register.sqlite" gives "my.register 2027-01-01
    // 20-15-30.sqlite". A location with no extension gets ".sqlite".
    const QString stem = info.absolutePath() + u'/' + info.completeBaseName() + u' '
                         + moment.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral(".sqlite") : u'.' + info.suffix();
    QString name = stem + suffix;
    // Counting starts at 2, so the first name already taken leads to "register 2027-01-01 20-15-30
    // (2).sqlite".
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    return name;
}

bool RestoreRegister(Register& reg, const QString& copy, QString* aside, QString* error)
{
    // Cleared first, so that a path in it on return means a checked snapshot exists, even when the
    // restore then fails.
    aside->clear();
    if (reg.IsReadOnly()) {
        *error = reg.ReadOnlyReason();
        return false;
    }
    QSqlDatabase db = RegisterConnection(reg);
    sqlite3* target = Handle(db);
    if (!target) {
        *error = QStringLiteral("%1: a register on a server is restored on the server").arg(reg.Location());
        return false;
    }
    const QFileInfo source(copy);
    // The canonical paths also catch a symbolic link to the register. They are empty for a missing
    // file, hence the exists() test before comparing them.
    if (source.absoluteFilePath() == QFileInfo(reg.Location()).absoluteFilePath()
        || (source.exists() && source.canonicalFilePath() == QFileInfo(reg.Location()).canonicalFilePath())) {
        *error = QStringLiteral("%1: this is the register itself, not a copy of it").arg(copy);
        return false;
    }
    const CopyCheck check = CheckRegisterCopy(copy);
    if (!check.ok) {
        *error = check.reason;
        return false;
    }

    // The register as it is now, whole, beside it: nothing of it is lost whatever follows.
    const QString kept = AsideName(reg.Location(), QDateTime::currentDateTime());
    if (!reg.SaveCopy(kept)) {
        *error = reg.LastError();
        return false;
    }
    if (const CopyCheck keptCheck = CheckRegisterCopy(kept); !keptCheck.ok) {
        *error = QStringLiteral("the register could not be kept aside before the restore: %1").arg(keptCheck.reason);
        // A snapshot that fails its check is removed and aside stays empty, so the caller is never
        // pointed to it.
        QFile::remove(kept);
        return false;
    }
    *aside = kept;

    ReadOnlyConnection from(source.absoluteFilePath());
    sqlite3* origin = from.IsOpen() ? Handle(from.Db()) : nullptr;
    if (!origin) {
        *error = QStringLiteral("%1: cannot be opened (%2)").arg(source.absoluteFilePath(), from.Error());
        return false;
    }
    // The destination comes first, the source second. SQLite leaves an error of this call on the
    // destination connection, so the message is read from target.
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", origin, "main");
    if (!backup) {
        *error = QStringLiteral("%1: the restore could not start (%2)")
                     .arg(reg.Location(), QString::fromUtf8(sqlite3_errmsg(target)));
        return false;
    }
    // All pages in one step, under the register's write lock; another program writing at
    // that moment is waited for a while, then the restore gives up whole.
    int rc = SQLITE_OK;
    // The pauses add up to 5 seconds at most, besides what SQLite waits by itself. Any result
    // other than busy or locked ends the loop, success and hard errors alike.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // -1 copies all remaining pages in one call, and SQLITE_DONE is the only result that means
        // the copy is complete.
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        QThread::msleep(100);
    }
    // Needed on every outcome: it frees the backup and rolls back an unfinished one, which is what
    // makes "the register is unchanged" true below.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const QString why = rc == SQLITE_BUSY || rc == SQLITE_LOCKED
                                ? QStringLiteral("the register is busy with another program (%1)").arg(QString::fromUtf8(sqlite3_errstr(rc)))
                                : QString::fromUtf8(sqlite3_errstr(rc));
        *error = QStringLiteral("%1: the copy %2 was not restored (%3); the register is unchanged")
                     .arg(reg.Location(), source.absoluteFilePath(), why);
        return false;
    }
    return true;
}

QStringList DailyCopies(const QString& folder)
{
    QStringList copies;
    const QStringList names = QDir(folder).entryList({QStringLiteral("register-*.sqlite")}, QDir::Files, QDir::Name);
    // Names come in ascending order, so prepending each one leaves the newest at index 0, the
    // order that pruning relies on.
    for (const QString& name : names)
        if (DailyName().match(name).hasMatch())
            copies.prepend(QDir(folder).filePath(name)); // the dates sort as text
    return copies;
}

QString MakeDailyCopy(const QString& location, const QString& folder, int keep, const QDate& today, QString* error)
{
    error->clear();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: the folder of the daily copies cannot be made").arg(folder);
        return {};
    }
    // Applied on every run, so a folder that already existed is narrowed to its owner too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // ISODate writes yyyy-MM-dd, the form DailyName() accepts; a name in another form would never
    // be listed or pruned.
    const QString target = QDir(folder).filePath(QStringLiteral("register-%1.sqlite").arg(today.toString(Qt::ISODate)));
    QString made;
    if (!QFileInfo::exists(target)) {
        // Qt ties a connection to the thread that opened it, so this one is made here and the
        // function can run on a worker thread.
        ReadOnlyConnection reg(location);
        if (!reg.IsOpen()) {
            *error = QStringLiteral("%1: cannot be opened (%2)").arg(location, reg.Error());
            return {};
        }
        // The copy holds personal data: made 0600 under another name, then put in place whole.
        const QString temporary = SiblingTemporary(target);
        if (!CreatePrivateFile(temporary, error))
            return {};
        QSqlQuery q(reg.Db());
        // VACUUM INTO accepts an existing target only if it is empty, so it can fill the private
        // file just created and keep its permissions.
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(temporary);
        if (!q.exec()) {
            *error = QStringLiteral("%1: the daily copy failed (%2)").arg(location, SqlErrorLine(q.lastError()));
            QFile::remove(temporary);
            return {};
        }
        q.finish();
        QString reason;
        if (!platform::MoveOver(temporary, target, &reason)) {
            *error = QStringLiteral("%1: cannot write (%2)").arg(target, reason);
            QFile::remove(temporary);
            return {};
        }
        if (!platform::RestrictToOwner(target, &reason)) {
            *error = QStringLiteral("%1: cannot write (%2)").arg(target, reason);
            return {};
        }
        made = target;
    }
    const QStringList copies = DailyCopies(folder);
    // With keep 7 and nine copies, indexes 7 and 8, the two oldest, are removed. A keep of zero or
    // less counts as 1, so the newest stays. This also runs when today's copy already existed, but
    // not after a failure, which returns earlier.
    for (qsizetype k = qMax(keep, 1); k < copies.size(); ++k)
        QFile::remove(copies[k]);
    return made;
}
