// The report's look-alike Latin letters: kept, byte for byte, where files and programs read
// the report (the .TXT file, the tool's report and text formats); Cyrillic in the UTF-8 text
// file that people read.
#include "report/Lookalikes.h"
#include "report/ReportFile.h"
#include "report/ReportLines.h"
#include "tests/support/CliTestKit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ReadableCyrillic, MapsTheLookAlikesOfCyrillicWordsOnly)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Ноpм-фактоp : 2", "Норм-фактор : 2"},
        {"Результаты по выбоpу сеpого цвета", "Результаты по выбору серого цвета"},
        {"Актуальная пpоблема:", "Актуальная проблема:"},
        {"| Tintoral - Полный Тест Люшеpа", "| Tintoral - Полный Тест Люшера"},
        {"*** Пpотивоpечивые pезультаты! ***", "*** Противоречивые результаты! ***"},
        // Every look-alike, each inside a Cyrillic word.
        {"жa жc жe жo жp жx жy жA жB жC жE жH жK жM жO жP жT жX",
         "жа жс же жо жр жх жу жА жВ жС жЕ жН жК жМ жО жР жТ жХ"},
        // Latin words, and words with a Latin letter that has no Cyrillic twin, stay.
        {"Tintoral pop OK 13|B3210 XP", "Tintoral pop OK 13|B3210 XP"},
        {"Люшеpb", "Люшеpb"},
        {"Windows-1251 и UTF-8", "Windows-1251 и UTF-8"},
        // Digits and marks end a word; a word of look-alikes alone is Latin.
        {"p1р cp.ж", "p1р cp.ж"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadableCyrillic(QString::fromUtf8(c.text)).toStdString(), std::string(c.expected)) << c.text;
}

// Words that mix Latin and Cyrillic letters.
QStringList MixedWords(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    QStringList mixed;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        const bool latin = w.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
        const bool cyrillic = w.contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]")));
        if (latin && cyrillic)
            mixed.append(w);
    }
    return mixed;
}

// Runs of the tool whose report bytes (the .TXT file and `--format report`) and text
// (`--format text`) are fixed: SHA-256 of what the program wrote, with the catalogue's
// present texts, before the readable documents came. Three different shuffles and answer
// patterns, contradictions answered. All three print texts written again since (tables 6 to
// 14): their figures are those of the new texts, and with the old texts
// put back the reports give the old figures.
struct FixedRun {
    const char* time;
    const char* clicks;
    const char* reportSha256;
    const char* textSha256;
};

const FixedRun FixedRuns[] = {
    {"7919",
     "2,3,4,0,1,1,1,1,0,0,1,0,1,1,0,1,1,0,0,1,0,0,0,0,1,0,1,0,0,1,1,0,1,0,0,1,1,0,1,0,0,1,0,1,1,0,1,1,1,1,0,1,0,1,1,0,"
     "1,1,0,1,0,0,1,1,1,0,1,0,1,1,0,0,0,0,0,0,1,1,1,1,1,0,1,0,0,1,0,1,1,0,1,1,1,1,1,0,1,1,0,0,0,0,0,1,0,0,0,0,1,0,1,0,1,"
     "0,0,1",
     "208030d14aa151a0e004ee7d0f6752fc124ffda6346704ecd978cf42ee0da4c0",
     "2d1bf8085c7d40fcdc32de32b5a3cce9ace35d31c74c31a6a9b2f6167611127c"},
    {"15838",
     "2,1,3,4,0,1,1,0,0,0,1,1,1,1,1,0,0,1,1,1,1,1,0,0,0,0,0,0,1,0,0,1,0,1,1,1,1,1,1,0,1,1,0,1,1,1,1,1,1,1,1,1,0,1,0,1,"
     "1,1,1,1,1,0,1,1,0,1,0,0,0,0,0,1,0,0,0,1,0,0,0,1,0,0,1,1,0,0",
     "0d9a230f6f273ff82debfb702d5e43284f38d38e028775c2132c8b317b29113a",
     "25498388d0464ea8acc4309362aa633947b6a8d99be15ec1f6349a7980bab9bd"},
    {"23757",
     "0,2,3,4,0,0,1,1,0,0,1,1,1,0,0,0,1,0,0,0,0,1,0,1,1,1,1,1,1,0,1,0,0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,1,0,0,1,1,0,0,1,"
     "1,0,1,0,1,0,0,1,1,1,0,0,0,1,1,1,0,0,1,0,0,0,0,0,1,1,1,0,0,1,1,1,0,1,1,1,1,0,1,1,0,1,1,1,1,1,0,1,1,0,1,0,0,1",
     "f4bae28d5e65a4a321fa4a6b0bfbd1c3bc518800581ee4260024f821739407f5",
     "1228f16d249feaaa456f4ea030d5eca13c88ebdd38e9fd6f02f09436c0dbf275"},
};

QByteArray Sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

TEST(ReportBytes, TheTxtFileAndTheToolsFormatsKeepTheirBytesAndTheUtf8FileReadsAsCyrillic)
{
    QTemporaryDir folder;
    for (const FixedRun& run : FixedRuns) {
        SCOPED_TRACE(run.time);
        const QStringList common = {"run", "--time", run.time, "--clicks", run.clicks, "--answers", "2,2,2,2,2,2,2,2,2,2"};
        const QString saved = folder.filePath(QStringLiteral("report %1.TXT").arg(QLatin1String(run.time)));
        const CliResult report = Cli(common + QStringList{"--format", "report", "--output", saved});
        ASSERT_EQ(report.exitCode, 0) << report.err.constData();
        EXPECT_EQ(Sha256(report.out), run.reportSha256);
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), report.out) << "the saved .TXT is the report's bytes";
        const CliResult text = Cli(common + QStringList{"--format", "text"});
        EXPECT_EQ(Sha256(text.out), run.textSha256);
        EXPECT_TRUE(report.out.contains(ToCp1251(QStringLiteral("Ноpм-фактоp")))) << "the .TXT keeps its Latin p's";

        QList<QByteArray> lines = report.out.split('\n');
        lines.removeLast();
        for (QByteArray& line : lines)
            line.chop(1); // CR
        EXPECT_EQ(ReportTextBytes(ReportFileType::Windows, lines), report.out);
        const QString utf8 = QString::fromUtf8(ReportTextBytes(ReportFileType::Utf8, lines));
        EXPECT_EQ(MixedWords(utf8), QStringList()) << "no word of the UTF-8 file mixes Latin and Cyrillic letters";
        EXPECT_TRUE(utf8.contains(QStringLiteral("Норм-фактор")));
        EXPECT_TRUE(utf8.contains(QStringLiteral("по выбору серого цвета")));
        EXPECT_TRUE(utf8.contains(QStringLiteral("Tintoral - Полный Тест Люшера"))) << "Latin words stay Latin";
        // Nothing else changes: the same text once the look-alikes are read as Cyrillic.
        EXPECT_EQ(utf8, ReadableCyrillic(QString::fromUtf8(text.out)));
        EXPECT_EQ(utf8.size(), QString::fromUtf8(text.out).size());
    }
}

} // namespace
