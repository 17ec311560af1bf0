// Saving a report where the file system says no: a missing folder, a folder that is a
// file, a read-only folder, a full disk, a file size limit. Every failure must come back
// as a message that names the file and the reason, leave an existing report as it was
// and leave no temporary file behind.
//
// Root is not stopped by permission bits, so the read-only folder and the full disk are
// real file systems: small tmpfs mounts made by the test (read-only, or filled up). The
// test moves itself into a private mount namespace first where the machine allows it, so
// no mount outlives the process even if it dies; every mount is also undone when its
// test ends. Where mounting is not allowed those cases are skipped with the reason.
#include "report/ReportLines.h"
#include "report/ReportFile.h"
#include "tests/support/Tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A report of about 24 KiB, more than a few pages of any file system.
QList<QByteArray> BigReport()
{
    QList<QByteArray> lines;
    for (int i = 0; i < 400; ++i)
        lines.append(ToCp1251(QStringLiteral("Строка %1 отчёта: проверка записи на диск при сбое").arg(i)));
    return lines;
}

const QByteArray OldReport = ToCp1251(QStringLiteral("[05-Jan-2011 09:07:03]\r\n\r\nПрежний отчёт\r\n"));

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every name in a folder, hidden ones included, so a left-over temporary file shows.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

std::string S(const QString& s) { return s.toStdString(); }

// What a failed save must look like: a message naming the absolute path and the reason.
void ExpectClearMessage(const QString& message, const QString& path, int err)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    ASSERT_FALSE(message.isEmpty()) << "the save did not fail: " << S(path);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot "))) << S(message);
    EXPECT_TRUE(message.contains(absolute)) << S(message) << "\n  does not name " << S(absolute);
    const QString reason = QString::fromLocal8Bit(std::strerror(err));
    EXPECT_TRUE(message.contains(reason)) << S(message) << "\n  does not give the reason '" << S(reason) << "'";
    EXPECT_FALSE(message.contains(QStringLiteral("Unknown error"))) << S(message);
}

class SaveFault : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString In(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    const QList<QByteArray> report = BigReport();
};

// Folders that cannot hold the file: nothing is created anywhere on the way.
TEST_F(SaveFault, FolderThatIsMissingOrNotAFolder)
{
    ASSERT_TRUE(WriteFile(In(QStringLiteral("plain file")), OldReport));
    struct Case {
        QString path;
        int err;
    };
    const Case cases[] = {
        {In(QStringLiteral("missing/r.TXT")), ENOENT},
        {In(QStringLiteral("missing/deeper/r.TXT")), ENOENT},
        {In(QStringLiteral("Нет такой папки/Отчёт №1.TXT")), ENOENT},
        {In(QStringLiteral("plain file/r.TXT")), ENOTDIR},
        {In(QStringLiteral("plain file/sub/r.TXT")), ENOTDIR},
    };
    const QStringList before = Entries(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.path));
        ExpectClearMessage(SaveReport(c.path, report), c.path, c.err);
        EXPECT_EQ(Entries(dir.path()), before);
    }
    EXPECT_EQ(ReadAll(In(QStringLiteral("plain file"))), OldReport);
}

// A relative name is reported as the absolute path it stood for.
TEST_F(SaveFault, RelativePathIsNamedInFull)
{
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString message = SaveReport(QStringLiteral("missing/r.TXT"), report);
    QDir::setCurrent(cwd);
    ExpectClearMessage(message, In(QStringLiteral("missing/r.TXT")), ENOENT);
}

// Read-only folder: as an ordinary user by permission bits, as root (whom permission
// bits do not stop) by a read-only mount.
TEST_F(SaveFault, ReadOnlyFolderKeepsTheOldReport)
{
    const QString folder = In(QStringLiteral("только чтение"));
    const QString existing = QDir(folder).filePath(QStringLiteral("Отчёт.TXT"));
    const QString fresh = QDir(folder).filePath(QStringLiteral("new.TXT"));
    std::optional<Tmpfs> mount;
    // Gives the folder its write bit back however the test ends, so it can be removed.
    struct Writable {
        QString folder;
        ~Writable() { ::chmod(QFile::encodeName(folder).constData(), 0755); }
    };
    std::optional<Writable> restore;
    int err = EACCES;
    if (::geteuid() != 0) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(WriteFile(existing, OldReport));
        restore.emplace(Writable{folder});
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    } else {
        mount.emplace(folder, 1 << 20);
        if (!mount->Mounted())
            GTEST_SKIP() << "running as root, a read-only folder needs a read-only mount: " << mount->Error();
        ASSERT_TRUE(WriteFile(existing, OldReport));
        ASSERT_TRUE(mount->MakeReadOnly()) << std::strerror(errno);
        err = EROFS;
    }
    const QStringList before = Entries(folder);
    for (const QString& path : {existing, fresh}) {
        SCOPED_TRACE(S(path));
        const QString message = SaveReport(path, report);
        ASSERT_FALSE(message.isEmpty());
        EXPECT_TRUE(message.contains(path)) << S(message);
        // Over an existing file the save may refuse before it tries: "not writable".
        if (path == fresh || !message.contains(QStringLiteral("not writable")))
            ExpectClearMessage(message, path, err);
        EXPECT_EQ(ReadAll(existing), OldReport);
        EXPECT_EQ(Entries(folder), before);
    }
}

struct FullDiskCase {
    const char* label;
    const char* name;
    std::size_t freeBytes; // left free after filling, less than the report needs
    bool existing;         // an older report is already there
};

class FullDisk : public SaveFault, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, FailsCleanlyAndKeepsTheOldReport)
{
    const FullDiskCase& c = GetParam();
    Tmpfs disk(In(QStringLiteral("диск")), 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "a full disk needs a small tmpfs: " << disk.Error();
    const QString path = QDir(disk.Path()).filePath(QString::fromUtf8(c.name));
    if (c.existing) {
        ASSERT_TRUE(WriteFile(path, OldReport));
    }
    ASSERT_EQ(disk.Fill(QStringLiteral("filler"), c.freeBytes), ENOSPC);
    ASSERT_LT(c.freeBytes, std::size_t(ReportFileBytes(report).size()));
    const QStringList before = Entries(disk.Path());

    ExpectClearMessage(SaveReport(path, report), path, ENOSPC);
    if (c.existing) {
        EXPECT_EQ(ReadAll(path), OldReport);
    } else {
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_EQ(Entries(disk.Path()), before);

    // Once there is room again the same save goes through.
    ASSERT_TRUE(QFile::remove(QDir(disk.Path()).filePath(QStringLiteral("filler"))));
    EXPECT_EQ(SaveReport(path, report), QString());
    EXPECT_EQ(ReadAll(path), ReportFileBytes(report));
}

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.name << ", " << c.freeBytes << " bytes free" << (c.existing ? ", over an older report" : "");
}

// The report needs about 24 KiB: none free, or a few pages so the write stops part way.
INSTANTIATE_TEST_SUITE_P(Cases, FullDisk,
                         ::testing::Values(FullDiskCase{"NoRoomOverOld", "r.TXT", 0, true},
                                           FullDiskCase{"NoRoomNew", "r.TXT", 0, false},
                                           FullDiskCase{"SomeRoomOverOld", "r.TXT", 8192, true},
                                           FullDiskCase{"SomeRoomOverOldNonAscii", "Отчёт №2.TXT", 8192, true},
                                           FullDiskCase{"SomeRoomNewNonAscii", "Отчёт №3.TXT", 4096, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A file size limit stops the write part way, as a full disk does, on any machine.
TEST_F(SaveFault, FileSizeLimitKeepsTheOldReport)
{
    const QString path = In(QStringLiteral("Отчёт.TXT"));
    ASSERT_TRUE(WriteFile(path, OldReport));
    const QStringList before = Entries(dir.path());

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString message = SaveReport(path, report);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ExpectClearMessage(message, path, EFBIG);
    EXPECT_EQ(ReadAll(path), OldReport);
    EXPECT_EQ(Entries(dir.path()), before);
}

// Names outside ASCII are written as UTF-8 on disk, and a message keeps them intact.
TEST_F(SaveFault, NonAsciiPathsSaveAndFailByTheirRealName)
{
    const QString folder = In(QStringLiteral("Отчёты — ü 日本"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : {QStringLiteral("Результат №1.TXT"), QStringLiteral("é😀.txt"), QStringLiteral("ё")}) {
        SCOPED_TRACE(S(name));
        const QString path = QDir(folder).filePath(name);
        ASSERT_EQ(SaveReport(path, report), QString());
        EXPECT_EQ(ReadAll(path), ReportFileBytes(report));
        // The bytes on disk are the name's UTF-8, whatever the locale of the process.
        struct stat st {};
        EXPECT_EQ(::stat((folder + u'/' + name).toUtf8().constData(), &st), 0);

        // Saving again over it replaces it whole.
        const QList<QByteArray> shorter = {"short"};
        ASSERT_EQ(SaveReport(path, shorter), QString());
        EXPECT_EQ(ReadAll(path), "short\r\n");
    }
    EXPECT_EQ(Entries(folder).size(), 3);

    const QString missing = QDir(folder).filePath(QStringLiteral("нет/Отчёт.TXT"));
    ExpectClearMessage(SaveReport(missing, report), missing, ENOENT);
}

} // namespace
