// What Windows does differently, tested on Windows (under Wine): files that replace others,
// the owner-only access list of the files with personal data read back, a register and an
// XLSX export in folders with Cyrillic names, the code page of the reports.
#include "platform/FileReplace.h"
#include "platform/PrivateFile.h"
#include "register/Register.h"
#include "register/XlsxExport.h"
#include "report/ReportFile.h"
#include "tests/support/RegisterTestKit.h"
#include "texts/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Wine keeps no access list of a file: it answers with one made from the Unix mode, and turns
// a list it is given into a mode. What the lists say is then seen only on Windows itself.
bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

class WindowsFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A folder with a Cyrillic name and a blank, as users name theirs.
    QString folder() const { return dir.filePath(QStringLiteral("Протоколы Иванова")); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
};

TEST_F(WindowsFiles, AFinishedFileReplacesAnOlderOneWhole)
{
    const QString target = folder() + QStringLiteral("/отчёт.txt");
    const QString fresh = folder() + QStringLiteral("/.отчёт.new");
    Write(target, "older");
    Write(fresh, "newer");
    QString reason;
    ASSERT_TRUE(platform::MoveOver(fresh, target, &reason)) << reason.toStdString();
    EXPECT_EQ(ReadAll(target), "newer");
    EXPECT_FALSE(QFile::exists(fresh));
    // A missing source fails with the system's reason and leaves the target as it was.
    EXPECT_FALSE(platform::MoveOver(fresh, target, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(ReadAll(target), "newer");
}

TEST_F(WindowsFiles, ASecondNameIsGivenOnlyWhereNoneIs)
{
    const QString made = folder() + QStringLiteral("/.регистр.new");
    const QString name = folder() + QStringLiteral("/регистр.sqlite");
    Write(made, "first");
    QString reason;
    ASSERT_EQ(platform::LinkNew(made, name, &reason), platform::LinkResult::Linked) << reason.toStdString();
    EXPECT_EQ(ReadAll(name), "first");
    const QString other = folder() + QStringLiteral("/.другой.new");
    Write(other, "second");
    EXPECT_EQ(platform::LinkNew(other, name, &reason), platform::LinkResult::Exists);
    EXPECT_EQ(ReadAll(name), "first");
    EXPECT_TRUE(platform::SyncFile(name, &reason)) << reason.toStdString();
}

// The list read back: a plain file lets others in (so the check sees a difference), a saved
// report, a CSV and an XLSX export let only their owner in.
TEST_F(WindowsFiles, SavedReportsAndExportsHaveTheirOwnersAccessListAlone)
{
    const bool lists = !UnderWine();
    const QString plain = folder() + QStringLiteral("/обычный.txt");
    Write(plain, "anyone");
    if (lists) {
        EXPECT_FALSE(platform::OnlyOwnerMayOpen(plain));
    }

    const QString report = folder() + QStringLiteral("/отчёт.txt");
    Write(report, "an older report that others could read");
    ASSERT_EQ(SaveReport(report, {cp1251::Encode(u"Строка отчёта")}), QString());
    if (lists) {
        EXPECT_TRUE(platform::OnlyOwnerMayOpen(report));
    }
    EXPECT_EQ(ReadAll(report), cp1251::Encode(u"Строка отчёта") + "\r\n");

    QString error;
    std::unique_ptr<Register> reg = Register::Open(folder() + QStringLiteral("/регистр.sqlite"), &error);
    ASSERT_TRUE(reg) << error.toStdString();
    ASSERT_TRUE(reg->Store(PlayedTest(77, At(2026, 5, 4, 10, 0, 0, 3)))) << reg->LastError().toStdString();
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Xlsx}) {
        ExportOptions options;
        options.format = format;
        const QString path = folder() + (format == ExportFormat::Csv ? QStringLiteral("/тесты.csv")
                                                                     : QStringLiteral("/тесты.xlsx"));
        Write(path, "an older export");
        qint64 written = 0;
        ASSERT_EQ(SaveExport(*reg, {}, options, path, &written), QString());
        EXPECT_EQ(written, 1);
        if (lists) {
            EXPECT_TRUE(platform::OnlyOwnerMayOpen(path)) << path.toStdString();
        }
    }
    EXPECT_TRUE(ReadAll(folder() + QStringLiteral("/тесты.xlsx")).startsWith("PK\x03\x04"));
    if (!lists)
        GTEST_SKIP() << "the files are written; their access lists are read back on Windows only (Wine keeps none)";
}

// The register in a folder with a Cyrillic name: made, written, opened again and read back,
// and its copy put over an older file of the same name.
TEST_F(WindowsFiles, ARegisterInACyrillicFolderKeepsItsTests)
{
    const QString path = folder() + QStringLiteral("/Регистр тестов.sqlite");
    const StoredTest test = PlayedTest(1234, At(2026, 1, 2, 3, 4, 5, 3));
    QString error;
    {
        std::unique_ptr<Register> reg = Register::Open(path, &error);
        ASSERT_TRUE(reg) << error.toStdString();
        ASSERT_TRUE(reg->Store(test)) << reg->LastError().toStdString();
        const QString copy = folder() + QStringLiteral("/копия.sqlite");
        Write(copy, "an older copy");
        ASSERT_TRUE(reg->SaveCopy(copy));
        EXPECT_TRUE(ReadAll(copy).startsWith("SQLite format 3"));
        if (!UnderWine()) {
            EXPECT_TRUE(platform::OnlyOwnerMayOpen(copy));
        }
    }
    std::unique_ptr<Register> again = Register::Open(path, &error);
    ASSERT_TRUE(again) << error.toStdString();
    const std::optional<StoredTest> found = again->Find(test.id);
    ASSERT_TRUE(found);
    ExpectSameTest(*found, test);
}

} // namespace
