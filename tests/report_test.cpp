/*
 * Checks the report from its single lines up to the saved file. The first tests drive ReportLines,
 * AppendText, SplitLines and TimestampLine directly. WholeTestReport then plays a fixed test
 * through a headless host and hands the session's results to ComposeReportOf, so that chapter
 * order, keys, texts and footer can be compared with known answers; FinishTest is run on the same
 * session for both renderings. Other tests compose from tallies set by hand, and the last group
 * writes lines with SaveReport and reads the bytes back.
 */
#include "session/Sequencer.h"
#include "register/FinishedTest.h"
#include "report/ReportComposer.h"
#include "report/ReportFile.h"
#include "report/ReportLines.h"
#include "scoring/Lusher.h"
#include "tests/support/TestHosts.h"
#include "texts/Text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

namespace {

// Expected strings keep the letters exactly as typed. Many report words hold a Latin p, byte 0x70,
// where Russian has р, byte 0xF0, so retyping a literal in pure Cyrillic makes the comparison
// fail.
QByteArray Cp(const char* utf8) { return ToCp1251(QString::fromUtf8(utf8)); }

TEST(AppendText, MissingKeyAddsTheContradictionLineAndAnEmptyLine)
{
    // One line is added first, so the count of 3 shows that AppendText adds to what is there: the
    // heading, the contradiction line and the closing empty line.
    ReportLines report;
    report.Add("heading");
    AppendText(report, "6|+3+3");
    ASSERT_EQ(report.Lines().size(), 3);
    EXPECT_EQ(report.Lines()[1], Cp("*** Пpотивоpечивые pезультаты! ***"));
    EXPECT_EQ(report.Lines()[2], QByteArray());
}

TEST(AppendText, OneAndTwoLineFeedTextsEndWithOneAndTwoEmptyLines)
{
    for (const char* key : {"6|+3+4", "9|-3-4"}) {
        ReportLines report;
        AppendText(report, key);
        const QList<QByteArray> text = SplitLines(FindText(key));
        // SplitLines drops the final line end, so a text ending in one feed yields no empty line
        // of its own and gets just the one AppendText adds. With two feeds the split already ends
        // in an empty line, and the report then ends in two.
        const bool twoFeeds = QByteArray(FindText(key)).endsWith("\n\n");
        ASSERT_EQ(report.Lines().size(), text.size() + 1) << key;
        EXPECT_EQ(report.Lines().mid(0, text.size()), text);
        EXPECT_TRUE(report.Lines().last().isEmpty());
        // The line before the last tells the two cases apart: empty after two feeds, the text's
        // last words after one.
        EXPECT_EQ(report.Lines()[report.Lines().size() - 2].isEmpty(), twoFeeds) << key;
    }
}

TEST(AppendText, SplitsADirectLineHoldingALineFeedAndKeepsOtherLines)
{
    ReportLines report;
    report.Add("");
    report.Add("{ 0 1 2 3 4 5 6 7 }\n");
    report.Add("plain");
    AppendText(report, "no such key");
    // The feed inside the second line and the line's own end count separately, hence the empty
    // string between the braces and "plain". The first empty line is kept, and an unknown key
    // closes the list with the contradiction line and an empty one.
    const QList<QByteArray> expected = {"", "{ 0 1 2 3 4 5 6 7 }", "", "plain", SplitLines(ContradictionLine)[0], ""};
    EXPECT_EQ(report.Lines(), expected);
}

// Every line end a line added directly may hold splits as if the whole list were joined with
// CR LF and split again.
TEST(AppendText, SplitsDirectLinesAsTheWholeListJoinedAndSplitAgain)
{
    // Line ends at the edge of a direct line are the hard cases, as they meet the CR LF that joins
    // it to the next. "a\r" becomes "a\r\r\n", a lone CR followed by CR LF, so it gives "a" and an
    // empty line.
    for (const QByteArray& direct : {QByteArray("a\r"), QByteArray("\r\n"), QByteArray("x\r\ny\rz"), QByteArray("\n\n"),
                                     QByteArray("\r"), QByteArray("end\n\r")}) {
        ReportLines report;
        report.Add("first");
        report.Add(direct);
        report.Add("");
        AppendText(report, "6|+3+4");
        report.Add(direct + "tail");
        AppendText(report, "no such key");
        // Of the two CR LF pairs after the direct line, the first ends that line and the second
        // ends the empty line added after it.
        QByteArray joined = "first\r\n" + direct + "\r\n\r\n" + FindText("6|+3+4");
        QList<QByteArray> expected = SplitLines(joined);
        expected.append("");
        joined.clear();
        // The lines so far are joined again with CR LF after each, as the second AppendText meets
        // a list that has already been split. Splitting it once more must not change those lines;
        // only the new direct line can still break up.
        for (const QByteArray& line : expected)
            joined += line + "\r\n";
        expected = SplitLines(joined + direct + "tail\r\n" + ContradictionLine);
        expected.append("");
        EXPECT_EQ(report.Lines(), expected) << direct.toStdString();
    }
}

TEST(SplitLines, TreatsCrLfCrAndLfEachAsOneLineEnd)
{
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (QList<QByteArray>{"a", "b", "c", "d"}));
    // A line end closes a line and does not open another, so two feeds after "a" give two lines,
    // not three. Empty input gives no line at all.
    EXPECT_EQ(SplitLines("a\n\n"), (QList<QByteArray>{"a", ""}));
    EXPECT_TRUE(SplitLines("").isEmpty());
}

TEST(Timestamp, FollowsTheLocalesMonthAndSeparator)
{
    // Day and hour have one digit, so the expected stamps also show the padding to two. The locale
    // supplies the month name, with its own full stop where it has one, and the time separator:
    // Finnish writes 09.07.03.
    const QDateTime moment(QDate(2011, 1, 5), QTime(9, 7, 3));
    EXPECT_EQ(TimestampLine(moment, QLocale(QLocale::English, QLocale::UnitedStates)), "[05-Jan-2011 09:07:03]");
    EXPECT_EQ(TimestampLine(moment, QLocale(QLocale::Russian, QLocale::Russia)), Cp("[05-янв.-2011 09:07:03]"));
    EXPECT_EQ(TimestampLine(moment, QLocale(QLocale::Finnish, QLocale::Finland)), Cp("[05-tammik.-2011 09.07.03]"));
    // A month name the report's code page cannot hold falls back to English.
    EXPECT_EQ(TimestampLine(moment, QLocale(QLocale::Chinese, QLocale::China)), "[05-Jan-2011 09:07:03]");
}

// A whole test played through the sequencer, with the report composed at its end.
class WholeTestReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time, moment and locale are fixed so that the stamp does not depend on the machine
        // running the tests. Composing reads the moment and locale from the host again below.
        host.seconds = 0;
        host.moment = QDateTime(QDate(2011, 1, 5), QTime(9, 7, 3));
        host.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        StartTest(host);
        // The first two picks, 2 and 4, and the number not picked, 3, come back in the first
        // chapter's key 11|+2+4-3.
        const int greys[4] = {2, 4, 0, 1};
        PlayGreys(host, greys);
        // The keys of the next chapters follow from this order: the pairs 3 4, 2 1, 5 0 and 6 7
        // give 6|+3+4, 7|21, 8|50 and 9|-6-7, and the first with the last gives 10|+3-7. A change
        // here needs new expected keys in the tests below.
        const int preference[8] = {3, 4, 2, 1, 5, 0, 6, 7};
        PlayEightColours(host, preference);
        // The first row gives key 12|3120 and the other four give the B, G, R and Y keys of 13,
        // each ending in 3210. The first row differs from the rest, so mixing up the sections
        // would show.
        const int ranks[5][4] = {{3, 1, 2, 0}, {3, 2, 1, 0}, {3, 2, 1, 0}, {3, 2, 1, 0}, {3, 2, 1, 0}};
        for (const auto& r : ranks)
            PlayFourColourSection(host, r);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test reads an
        // unfinished report.
        ASSERT_EQ(host.state, HeadlessHost::State::Report);
        composed = ComposeReportOf(host.Session.TestResults, host.moment, host.locale);
        lines = composed.lines.Lines();
    }

    qsizetype IndexOf(const char* utf8) const { return lines.indexOf(Cp(utf8)); }

    // The lines of a chapter's content: from after its underline to before the next heading.
    QList<QByteArray> Expect(const char* key) const
    {
        // Mirrors what AppendText does with a key: the text's lines, or the contradiction line
        // when the lookup finds nothing, then one empty line.
        QList<QByteArray> text = FindText(key) ? SplitLines(FindText(key)) : SplitLines(ContradictionLine);
        text.append(QByteArray());
        return text;
    }

    HeadlessHost host;
    ComposedReport composed;
    QList<QByteArray> lines;
};

// The composer notes each chapter's keys as it looks them up; the register keeps them as
// one list, which KeysByChapter hands back to the same chapters.
TEST_F(WholeTestReport, NotesTheKeysOfEachChapterAsTheRegistersListReadsBack)
{
    const QList<ChapterKeys>& chapters = composed.chapters;
    ASSERT_EQ(chapters.size(), 13);
    // Each chapter has one key except the last, which has three. The second entry is the colour
    // order itself written out, not the key of a text.
    const QList<QList<QByteArray>> expected = {
        {"11|+2+4-3"}, {"3 4 2 1 5 0 6 7"}, {"6|+3+4"},   {"7|21"},     {"8|50"},     {"9|-6-7"},
        {"10|+3-7"},   {"12|3120"},         {"13|B3210"}, {"13|G3210"}, {"13|R3210"}, {"13|Y3210"},
        {"14|+1-3", "14|+1-4", "14|-3-4"}};
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(chapters[k].keys, expected[k]) << k;
    EXPECT_EQ(chapters[0].heading, QStringLiteral("Результаты по выбору серого цвета")) << "Cyrillic р on screen";
    EXPECT_EQ(chapters[12].heading, QStringLiteral("Общая эмоциональная структура"));

    const int ranking[8] = {3, 4, 2, 1, 5, 0, 6, 7};
    // The ranking is passed beside the key list, and the second chapter's entry must come back as
    // that order written out.
    const QList<ChapterKeys> readBack = KeysByChapter(composed.lines.Keys(), ranking);
    ASSERT_EQ(readBack.size(), 13);
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(readBack[k].heading, chapters[k].heading) << k;
        EXPECT_EQ(readBack[k].keys, chapters[k].keys) << k;
    }
    // A short list leaves the last chapters empty instead of reading past it.
    EXPECT_TRUE(KeysByChapter(composed.lines.Keys().mid(0, 3), ranking)[5].keys.isEmpty());
}

TEST_F(WholeTestReport, ChaptersComeInOrderWithUnderlinesAndTheirTexts)
{
    EXPECT_EQ(lines[0], "[05-Jan-2011 09:07:03]");
    EXPECT_EQ(lines[1], "");
    qsizetype at = 2;
    // Checks one chapter at the current position and moves past it, so the calls must follow the
    // report's order and leave no line between chapters unchecked. ASSERT_EQ leaves only the
    // lambda; the position then stays put and the later chapters fail as well. value() yields an
    // empty line past the end, so a short report fails without an index out of range.
    auto chapter = [&](const char* heading, char underline, const QList<QByteArray>& content) {
        const QByteArray h = Cp(heading);
        ASSERT_EQ(lines.value(at), h) << heading;
        EXPECT_EQ(lines.value(at + 1), QByteArray(h.size(), underline)) << heading;
        EXPECT_EQ(lines.mid(at + 2, content.size()), content) << heading;
        // Two for the heading and its underline, plus the content with its closing empty lines.
        // The grey chapter starts at 2, so its content starts at 4.
        at += 2 + content.size();
    };
    // Headings in the report's lines keep the Latin p, unlike those in the chapter list, which are
    // Cyrillic.
    chapter("Результаты по выбоpу сеpого цвета", '=', Expect("11|+2+4-3"));
    chapter("Результаты по выбоpу 8 цветов", '=', {"{ 3 4 2 1 5 0 6 7 }", ""});
    chapter("По устpемлению:", '-', Expect("6|+3+4"));
    chapter("По состоянию:", '-', Expect("7|21"));
    chapter("По индифеpентности:", '-', Expect("8|50"));
    chapter("По сознательно затоpможенной потpебности:", '-', Expect("9|-6-7"));
    chapter("Актуальная пpоблема:", '-', Expect("10|+3-7"));
    chapter("Стpемления мотивиpованные самопониманием", '-', Expect("12|3120"));
    chapter("Эмоциональная настpоенность к опpеделенному лицу", '-', Expect("13|B3210"));
    chapter("Оценка своего \"я\", твеpдость воли", '-', Expect("13|G3210"));
    chapter("Возбудимость, импульсивность", '-', Expect("13|R3210"));
    chapter("Ожидание, отношение к окpужению", '-', Expect("13|Y3210"));
    // The three structure texts stand under one heading, each followed by its own empty line.
    QList<QByteArray> structure;
    for (const char* key : {"14|+1-3", "14|+1-4", "14|-3-4"})
        structure += Expect(key);
    chapter("Общая эмоциональная стpуктуpа", '=', structure);
    // The footer is five lines: two empty ones and three that start with a bar. Asserting the
    // exact size also keeps the indexes below in range.
    ASSERT_EQ(lines.size(), at + 5);
    EXPECT_EQ(lines[at], "");
    EXPECT_EQ(lines[at + 1], "");
    EXPECT_EQ(lines[at + 2], Cp("| Tintoral - Полный Тест Люшеpа"));
    EXPECT_TRUE(lines[at + 3].startsWith("|        "));
    EXPECT_TRUE(lines[at + 4].startsWith("|"));
}

// A female subject's report prints the feminine text of every key, and otherwise the same
// lines; FinishTest takes the rendering from the subject's recorded sex, and a stored
// report tells which one it was composed in.
TEST_F(WholeTestReport, AFemaleSubjectsReportPrintsTheFeminineTextOfEveryKey)
{
    const FinishedTest female = FinishTest(host.Session, host.moment, host.locale, GenderOfSex(QStringLiteral("ж")));
    // The keys come from the answers alone; the subject's sex only selects which text is printed
    // for a key.
    EXPECT_EQ(female.report.Keys(), composed.lines.Keys());
    QByteArray masculine, feminine;
    for (const QByteArray& key : composed.lines.Keys()) {
        masculine += FindText(key.constData());
        feminine += FindText(key.constData(), TextGender::Feminine);
    }
    // If both renderings were equal, the checks below would pass without proving anything.
    ASSERT_NE(masculine, feminine) << "this report holds texts that speak of the subject";
    QByteArray printed;
    // Lines are joined with a plain feed to match the line ends inside the texts, so a text of
    // several lines can be found as one piece.
    for (const QByteArray& line : female.report.Lines())
        printed += line + '\n';
    for (const QByteArray& key : composed.lines.Keys())
        EXPECT_TRUE(printed.contains(FindText(key.constData(), TextGender::Feminine))) << key.constData();
    // The two reports may differ in length only by the line feeds the texts themselves gain or
    // lose. If the feminine texts hold one more feed in all, that report is one line longer.
    EXPECT_EQ(female.report.Lines().size() - lines.size(), feminine.count('\n') - masculine.count('\n'));
    EXPECT_EQ(female.stored.reportLines, female.report.Lines()) << "stored as shown";

    struct Case {
        const char* sex;
        TextGender gender;
    };
    // An empty sex gives the masculine rendering, as does a missing subject below.
    for (const Case& c : {Case{"ж", TextGender::Feminine}, Case{"м", TextGender::Masculine}, Case{"", TextGender::Masculine}})
        EXPECT_EQ(GenderOfSex(QString::fromUtf8(c.sex)), c.gender) << c.sex;
    EXPECT_EQ(GenderOfSubject(std::nullopt), TextGender::Masculine);
    EXPECT_EQ(GenderOfStoredReport(female.stored), TextGender::Feminine);
    // The same session is finished a second time. That this gives the masculine lines again shows
    // the first, feminine report left nothing behind in it.
    const FinishedTest male = FinishTest(host.Session, host.moment, host.locale, GenderOfSex(QStringLiteral("м")));
    EXPECT_EQ(male.report.Lines(), lines) << "a male subject's report is the one the texts always gave";
    EXPECT_EQ(GenderOfStoredReport(male.stored), TextGender::Masculine);
}

TEST_F(WholeTestReport, ColourRankIsFilledFromTheScores)
{
    const int expected[8] = {3, 4, 2, 1, 5, 0, 6, 7};
    // The played order must come back from the composed results, where composing fills the
    // ranking.
    EXPECT_TRUE(std::equal(expected, expected + 8, composed.results.ColorRank));
}

// The report reads a copy: the results given stay as answered, while the copy it read has
// its ranking filled and each column of the shade rows sorted by the structure analysis.
TEST(ComposedReportCopy, LeavesTheAnsweredResultsAsTheyWere)
{
    TestSession session;
    // Each column holds 0 to 3 once, out of order: the first reads 0, 3, 1, 2 downwards. Sorted,
    // it becomes 3, 2, 1, 0, so the first row must end up with 3 in each column.
    const int rows[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 3, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            session.TestResults.FourTally[BlueRow + r][k] = rows[r][k];
    for (int c = 0; c < 8; ++c)
        session.TestResults.Scores[c] = {7 - c, c};
    const TestSession before = session;
    const ComposedReport composed = ComposeReportOf(session.TestResults, QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6)), QLocale::c());
    // Comparing raw bytes covers the whole struct without naming its fields. This works while the
    // results hold their data directly; a pointer member would be compared by address, not by
    // content.
    EXPECT_EQ(std::memcmp(&session.TestResults, &before.TestResults, sizeof(TTestResults)), 0);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(composed.results.ColorRank[c], 7 - c);
    for (int k = 0; k < 4; ++k) {
        // Neighbouring rows are compared, so the row constants from blue to yellow must stay
        // consecutive.
        for (int row = BlueRow; row < YellowRow; ++row)
            EXPECT_GE(composed.results.FourTally[row][k], composed.results.FourTally[row + 1][k]) << "column " << k;
        EXPECT_EQ(composed.results.FourTally[BlueRow][k], 3) << "column " << k;
    }
}

TEST(ComposedReportEmptyStructure, LastUnderlineIsFollowedByTheFooter)
{
    TestSession session;
    for (int r = 1; r <= 4; ++r)
        for (int k = 0; k < 4; ++k)
            session.TestResults.FourTally[r][k] = (k + r) % 2 ? 1 : 2; // sums 6: no marks, no key
    const QList<QByteArray> lines
        = ComposeReportOf(session.TestResults, QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6)), QLocale::c()).lines.Lines();
    const qsizetype last = lines.indexOf(Cp("Общая эмоциональная стpуктуpа"));
    // Two lines for the heading and underline, five for the footer, and nothing between. Having no
    // structure key differs from looking up an unknown one: no contradiction line is printed.
    ASSERT_EQ(lines.size(), last + 2 + 5);
    EXPECT_EQ(lines[last + 2], "");
    EXPECT_EQ(lines[last + 3], "");
    EXPECT_EQ(lines[last + 4], Cp("| Tintoral - Полный Тест Люшеpа"));
}

TEST(ComposedReportTwice, TheSecondReportHoldsNothingOfTheFirst)
{
    // The structure marks of the first report must not leak into the second.
    TestSession session;
    // Three equal tallies in one column and zeros elsewhere make the column sums uneven, so the
    // structure has something to mark.
    session.TestResults.FourTally[BlueRow][0] = 3;
    session.TestResults.FourTally[GreenRow][0] = 3;
    session.TestResults.FourTally[RedRow][0] = 3;
    const QDateTime moment(QDate(2020, 2, 3), QTime(4, 5, 6));
    // Both calls get the same results and moment, so even the stamps are equal and a difference
    // can only come from state kept between calls.
    const QList<QByteArray> first = ComposeReportOf(session.TestResults, moment, QLocale::c()).lines.Lines();
    const QList<QByteArray> second = ComposeReportOf(session.TestResults, moment, QLocale::c()).lines.Lines();
    EXPECT_EQ(first, second);
}

// Each test gets its own temporary folder, which is deleted with its contents when the fixture
// goes. The sample lines include an empty one and one with letters outside ASCII, the two that a
// wrong line end or encoding would spoil first.
class SavedReport : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QList<QByteArray> lines = {"[05-Jan-2011 09:07:03]", "", Cp("Пpимеp"), "| end"};
};

TEST_F(SavedReport, HoldsEveryLineInWindows1251WithCrLfAfterEachOne)
{
    const QString path = dir.filePath(QStringLiteral("report.TXT"));
    // SaveReport returns an empty string on success and the error's text on failure.
    ASSERT_EQ(SaveReport(path, lines), QString());
    QFile f(path);
    // Opened without the Text flag, so Qt does not turn CR LF into LF on Windows and the bytes are
    // compared as written.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "[05-Jan-2011 09:07:03]\r\n\r\n" + Cp("Пpимеp") + "\r\n| end\r\n");
}

TEST_F(SavedReport, AMissingFolderIsNamedInTheError)
{
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/r.TXT"));
    const QString error = SaveReport(missingFolder, lines);
    // The folder is not created on the way, and the message carries the full path that was asked
    // for.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create file ") + missingFolder)) << error.toStdString();
}

TEST_F(SavedReport, AReadOnlyFolderFailsAndLeavesTheExistingFileIntact)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows ignores a folder's read-only flag; its access lists are tested apart";
#else
    // Permission bits do not stop root from writing, so the save would succeed and the check would
    // fail for the wrong reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder; the save fault matrix covers a failed save as root";
#endif
    const QString existing = dir.filePath(QStringLiteral("keep.TXT"));
    {
        // The block closes the file, so the old content is on disk before the folder's permissions
        // change.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old report\r\n");
    }
    // The execute bit stays, as without it files inside the folder could not be reached at all;
    // only writing is taken away.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QString readOnly = SaveReport(existing, lines);
    // Permissions come back before anything is checked, so a failed check cannot leave a folder
    // that the temporary directory is unable to remove.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(readOnly.startsWith(QStringLiteral("Cannot "))) << readOnly.toStdString();
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old content must be whole: a save that cannot finish may neither truncate nor replace
    // the file already there.
    EXPECT_EQ(f.readAll(), "old report\r\n");
}

TEST_F(SavedReport, NonAsciiPathsWork)
{
    // The name has Cyrillic letters and a blank, so it must reach the file system without passing
    // through a narrower encoding.
    const QString path = dir.filePath(QStringLiteral("отчёт пробный.TXT"));
    ASSERT_EQ(SaveReport(path, lines), QString());
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
