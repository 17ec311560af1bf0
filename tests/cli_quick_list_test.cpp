// tintoral-cli lists a register file itself, without Qt, and hands everything else to the
// whole tool: for every listing the two must print the same bytes, say the same on standard
// error and end with the same code, and the quick listing must really answer the listings
// it takes on.
#include "register/Register.h"
#include "register/Register_p.h"
#include "tests/support/RegisterTestKit.h"
#include "tools/cli/QuickList.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
    QByteArray out, err;
    int exitCode = -1;
};

Outcome RunTool(const char* program, const QStringList& args)
{
    QProcess p;
    p.start(QString::fromUtf8(program), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program;
    return {p.readAllStandardOutput(), p.readAllStandardError(), p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

// QuickList in this process, with the arguments as a shell gives them.
std::optional<std::string> Quick(const QStringList& args)
{
    std::vector<QByteArray> bytes{QByteArrayLiteral("tintoral-cli")};
    for (const QString& a : args)
        bytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::string out;
    if (!QuickList(int(bytes.size()), argv.data(), &out))
        return std::nullopt;
    return out;
}

TEST(CliQuickList, KnowsTheRegistersSchema) { EXPECT_EQ(QuickListSchemaVersion, LatestSchemaVersion()); }

TEST(CliQuickList, PrintsWhatTheWholeToolPrintsOrHandsTheListingToIt)
{
    QTemporaryDir folder;
    const QString plain = folder.filePath(QStringLiteral("plain.sqlite"));
    const QString withLink = folder.filePath(QStringLiteral("link.sqlite"));
    {
        QString error;
        std::unique_ptr<Register> reg = Register::Open(plain, &error);
        ASSERT_TRUE(reg) << error.toStdString();
        std::vector<Subject> subjects;
        for (const char* name : {"Иванов", "Пётр Ёжиков", "Smith \"Jr\" \\ 😀", "Ёлкина"}) {
            Subject s;
            s.name = QString::fromUtf8(name);
            ASSERT_TRUE(reg->AddSubject(s)) << reg->LastError().toStdString();
            subjects.push_back(s);
        }
        // Offsets east, west, none and of minutes; a test of nobody; conclusions of every kind.
        const int offsets[] = {3 * 3600, -5 * 3600, 0, 5 * 3600 + 45 * 60, 10 * 3600, -(3 * 3600 + 30 * 60)};
        const char* conclusions[] = {nullptr, "строка 1\nстрока\t2 «цитата» \"так\" \\ 😀\r\n", "", nullptr, "коротко", nullptr};
        for (int k = 0; k < 6; ++k) {
            StoredTest test = PlayedTest(300 + k, At(2026, 1 + k, 28, 23, 59, 30, 0));
            test.utcOffsetSeconds = offsets[k];
            if (k != 4)
                test.subjectId = subjects[size_t(k % 4)].id;
            ASSERT_TRUE(reg->Store(test)) << reg->LastError().toStdString();
            if (conclusions[k])
                ASSERT_TRUE(reg->SetConclusion(test.id, QString::fromUtf8(conclusions[k])));
        }
    }
    ASSERT_TRUE(QFile::copy(plain, withLink));
    {
        QString error;
        std::unique_ptr<Register> reg = Register::Open(withLink, &error);
        ASSERT_TRUE(reg) << error.toStdString();
        StoredTest byLink = PlayedTest(400, At(2026, 8, 4, 9, 0, 0, 3));
        byLink.origin = {LinkOriginKind(), QStringLiteral("Mozilla/5.0"), 360, 640, 24, true};
        ASSERT_TRUE(reg->Store(byLink)) << reg->LastError().toStdString();
    }
    // A few bytes beyond its last page: the whole tool calls it truncated.
    const QString ragged = folder.filePath(QStringLiteral("ragged.sqlite"));
    ASSERT_TRUE(QFile::copy(plain, ragged));
    {
        QFile f(ragged);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(100, '\0'));
    }
    const QString damaged = folder.filePath(QStringLiteral("damaged.sqlite"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3") + QByteArray(4096, '\x01'));
    }

    struct Case {
        QString file;
        QStringList args;
        bool quick; // QuickList answers it itself
    } cases[] = {
        {plain, {"register", "list"}, true},
        {plain, {"register", "list", "--format", "text"}, true},
        {plain, {"register", "list", "--format=json", "--subject", "иванов"}, true},
        {plain, {"--subject=ПЁТР ЕЖИКОВ", "register", "list"}, false}, // ё and е differ in a name
        {plain, {"register", "list", "--subject", "ПЁТР ЁЖИКОВ", "--format", "text"}, true},
        {plain, {"register", "list", "--subject", "smith \"jr\" \\ 😀"}, false}, // a name beyond Russian and Latin letters
        {plain, {"register", "list", "--subject", "Петров"}, false},              // not found
        {plain, {"register", "list", "--format", "xml"}, false},
        {plain, {"register", "list", "--format", "json", "--format", "text"}, false},
        {plain, {"register", "list", "extra"}, false},
        {plain, {"register", "subjects"}, false},
        {withLink, {"register", "list"}, false}, // a test by link: its origin
        {withLink, {"register", "list", "--subject", "ёлкина", "--format", "text"}, true},
        {damaged, {"register", "list"}, false},
        {ragged, {"register", "list"}, false},
        {folder.filePath(QStringLiteral("absent.sqlite")), {"register", "list"}, false},
    };
    for (const Case& c : cases) {
        const QStringList args = c.args + QStringList{QStringLiteral("--register"), c.file};
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Outcome quick = RunTool(TINTORAL_CLI, args), whole = RunTool(TINTORAL_WHOLE_CLI, args);
        EXPECT_EQ(quick.out, whole.out);
        EXPECT_EQ(quick.err, whole.err);
        EXPECT_EQ(quick.exitCode, whole.exitCode);
        const std::optional<std::string> inProcess = Quick(args);
        EXPECT_EQ(inProcess.has_value(), c.quick);
        if (inProcess) {
            EXPECT_EQ(QByteArray::fromStdString(*inProcess), whole.out);
            EXPECT_EQ(whole.exitCode, 0);
        }
    }
    // The listing of everything holds every kind of row above.
    const QByteArray all = RunTool(TINTORAL_WHOLE_CLI, {"register", "list", "--register", plain}).out;
    for (const char* part : {"\"subject\":null", "+05:45\"", "-03:30\"", "Z\"", "\\n", "\\t", "\\\"так\\\"", "\"conclusion\":\"\""})
        EXPECT_TRUE(all.contains(part)) << part << "\n" << all.constData();
}

} // namespace
