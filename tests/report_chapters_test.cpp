/*
 * Checks how a report's stored Windows-1251 lines are read back into chapters and paragraphs, and
 * how two texts are compared word by word. Small builders turn UTF-8 literals into the byte lines
 * that ReadReportContents and ChapterTexts take. Those two readers cut text differently: the first
 * ends a paragraph at a short line, the second runs on until an indent or an empty line.
 * WordDifference works on plain strings and yields ranges into them, which its test cuts out again
 * before comparing. The tests share no state, since Report builds its lines afresh on each call.
 */
#include "report/ReportChapters.h"
#include "report/ReportLines.h"
#include "report/WordDifference.h"
#include "texts/TextRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// In Windows-1251 each letter is one byte, so a line's size() is also its width in characters.
// Underline and fill-width checks depend on that and would fail on UTF-8 bytes.
QList<QByteArray> Lines(std::initializer_list<const char*> utf8)
{
    QList<QByteArray> lines;
    for (const char* line : utf8)
        lines.append(ToCp1251(QString::fromUtf8(line)));
    return lines;
}

// A line of the report's fill width, its words spread by runs of blanks as the report
// justifies them.
QByteArray Filled(const char* utf8)
{
    QByteArray line = ToCp1251(QString::fromUtf8(utf8));
    // The inserted blank pushes the old one to at + 1, so the search goes on from at + 2 and each
    // gap between words grows once at most. The loop makes a single pass: a sentence with too few
    // gaps stays short of the width. The one used here has 63 characters and 11 gaps, so it can
    // reach 74 at the most.
    for (qsizetype at = line.indexOf(' '); line.size() < textrules::LineWidth && at >= 0; at = line.indexOf(' ', at + 2))
        line.insert(at, ' ');
    return line;
}

std::string S(const QString& text) { return text.toStdString(); }

// A report of three chapters: a main one, one whose underline is of the wrong length (so
// it is none and its lines are text), and a lesser one with a list; the time stamp above and
// the footer below.
QList<QByteArray> Report()
{
    // The main heading has 33 characters and so has its row of '='. A change to the heading needs
    // the same change to the underline, or the chapter is lost.
    QList<QByteArray> lines = Lines({"01.02.2025 10:00", "Результаты по выбоpу сеpого цвета",
                                     "================================="});
    lines.append(Filled("Спокоен и уверен в себе, открыт новому и ждёт от людей участия,"));
    // "Хочет покоя:" and its dashes are both 12 long and make a heading, while "Устал" has 5
    // letters over 4 dashes and stays text. The empty line before the heading yields no paragraph
    // of its own.
    lines += Lines({"но держится ровно.", "   Ищет опору в близких.", "", "Хочет покоя:", "------------",
                    "Устал", "----", "сон;", "отдых;", "   тишина.", "| Tintoral - Полный Тест Люшера", "|   выбоpу"});
    return lines;
}

TEST(ReportContents, TakesHeadingsParagraphsAndTheFooterFromTheReportsLines)
{
    const ReportContents contents = ReadReportContents(Report(), ReportLetters::AsStored);
    // The size is asserted, not just expected, because the references below index into the list.
    ASSERT_EQ(contents.chapters.size(), 2) << "the time stamp is no chapter, a short underline no heading";
    const ReportChapter& grey = contents.chapters[0];
    EXPECT_EQ(S(grey.heading), "Результаты по выбоpу сеpого цвета");
    EXPECT_TRUE(grey.main);
    ASSERT_EQ(grey.paragraphs.size(), 2);
    // The justified line and the short one after it: one paragraph, single blanks.
    EXPECT_EQ(S(grey.paragraphs[0].text),
              "Спокоен и уверен в себе, открыт новому и ждёт от людей участия, но держится ровно.");
    EXPECT_EQ(grey.paragraphs[0].lines, 2);
    // A section opens at the first paragraph under a heading. An indent alone does not open one,
    // as the second paragraph shows by being indented without the flag.
    EXPECT_TRUE(grey.paragraphs[0].opensSection);
    EXPECT_FALSE(grey.paragraphs[0].indented);
    EXPECT_EQ(S(grey.paragraphs[1].text), "Ищет опору в близких.");
    EXPECT_TRUE(grey.paragraphs[1].indented);
    EXPECT_FALSE(grey.paragraphs[1].opensSection);

    const ReportChapter& calm = contents.chapters[1];
    EXPECT_EQ(S(calm.heading), "Хочет покоя:");
    EXPECT_FALSE(calm.main);
    // Each short line ends its paragraph; an indented one starts its own.
    QStringList texts;
    for (const ReportParagraph& paragraph : calm.paragraphs)
        texts.append(paragraph.text);
    // Joining with a bar checks the texts, their order and their boundaries in one comparison; the
    // five parts also show that the indent is stripped.
    EXPECT_EQ(S(texts.join(u'|')), "Устал|----|сон;|отдых;|тишина.");
    EXPECT_TRUE(calm.paragraphs[0].opensSection);
    EXPECT_FALSE(calm.paragraphs[1].opensSection);

    // The leading bar and the blanks after it are dropped from footer lines, while the Latin p in
    // the last word stays under AsStored.
    EXPECT_EQ(S(contents.footer.join(u'|')), "Tintoral - Полный Тест Люшера|выбоpу");
}

TEST(ReportContents, MakesTheLookAlikeLettersCyrillicOnlyWhenAskedFor)
{
    const ReportContents stored = ReadReportContents(Report(), ReportLetters::AsStored);
    const ReportContents readable = ReadReportContents(Report(), ReportLetters::Readable);
    EXPECT_EQ(S(readable.chapters[0].heading), "Результаты по выбору серого цвета");
    // The Latin name at the start must survive Readable: only look-alikes inside Russian words
    // change, so replacing every Latin letter would fail here.
    EXPECT_EQ(S(readable.footer.join(u'|')), "Tintoral - Полный Тест Люшера|выбору");
    EXPECT_TRUE(stored.chapters[0].heading.contains(u'p')) << "the Latin p as the report stores it";
    // The same paragraphs either way.
    ASSERT_EQ(readable.chapters.size(), stored.chapters.size());
    for (qsizetype k = 0; k < stored.chapters.size(); ++k)
        EXPECT_EQ(readable.chapters[k].paragraphs.size(), stored.chapters[k].paragraphs.size());
}

TEST(ChapterTexts, GivesEachChapterAsPassagesThatStartAtAnIndentOrAnEmptyLine)
{
    struct Case {
        const char* what;
        QList<QByteArray> lines;
        // One string per chapter, with '\n' between its passages and a single blank where lines of
        // one passage were joined.
        QStringList texts;
    };
    const QByteArray filled = Filled("Спокоен и уверен в себе, открыт новому и ждёт от людей участия,");
    const QByteArray heading = ToCp1251(QStringLiteral("По состоянию:"));
    // Built from the heading's own size, so the lengths match and the heading is recognised in
    // each case below.
    const QByteArray underline(heading.size(), '-');
    // Note "сон;" and "отдых;": here they run together as one passage, where ReadReportContents
    // gives two paragraphs. A chapter without text still yields an empty entry, so positions in
    // the result keep matching the chapters.
    const Case cases[] = {
        {"a justified paragraph is one passage",
         QList<QByteArray>{heading, underline, filled} + Lines({"но держится ровно."}),
         {QStringLiteral("Спокоен и уверен в себе, открыт новому и ждёт от людей участия, но держится ровно.")}},
        {"short lines without an indent run on",
         QList<QByteArray>{heading, underline} + Lines({"сон;", "отдых;"}), {QStringLiteral("сон; отдых;")}},
        {"an indent and an empty line start a passage",
         QList<QByteArray>{heading, underline} + Lines({"Устал.", "   Ждёт.", "", "Молчит."}),
         {QStringLiteral("Устал.\nЖдёт.\nМолчит.")}},
        {"a chapter without text, and the footer in none",
         QList<QByteArray>{heading, underline, heading, underline} + Lines({"Ровно.", "| Tintoral"}),
         {QString(), QStringLiteral("Ровно.")}},
        {"the letters as stored", QList<QByteArray>{heading, underline} + Lines({"по выбоpу"}),
         {QStringLiteral("по выбоpу")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChapterTexts(c.lines), c.texts) << c.what;
}

TEST(WordDifference, MarksTheWordsAndSignsEachTextLacks)
{
    struct Case {
        const char* what;
        QString first, second;
        QStringList onlyFirst, onlySecond;
    };
    // Signs count as units of their own, so a comma turned into a semicolon is marked without its
    // neighbours. Letter case matters too: "два" and "ДВА" differ. In "two places" the three
    // unchanged words between the changes keep them apart, while the single "и" in "a short run
    // between" is absorbed.
    const Case cases[] = {
        {"the same", QStringLiteral("Спокоен и уверен."), QStringLiteral("Спокоен и уверен."), {}, {}},
        {"words replaced", QStringLiteral("Спокоен и уверен в себе, открыт."), QStringLiteral("Спокоен и тревожен, открыт."),
         {QStringLiteral("уверен в себе")}, {QStringLiteral("тревожен")}},
        {"a sentence added", QStringLiteral("Ждёт перемен."), QStringLiteral("Ждёт перемен. Ищет опору."), {},
         {QStringLiteral("Ищет опору.")}},
        {"a sign changed", QStringLiteral("Устал, ждёт."), QStringLiteral("Устал; ждёт."), {QStringLiteral(",")},
         {QStringLiteral(";")}},
        {"two places", QStringLiteral("раз два три четыре пять шесть"), QStringLiteral("раз ДВА три четыре пять ШЕСТЬ"),
         {QStringLiteral("два"), QStringLiteral("шесть")}, {QStringLiteral("ДВА"), QStringLiteral("ШЕСТЬ")}},
        // A word or two in common between changes: one changed passage, not scattered words.
        {"a short run between", QStringLiteral("Тревожен и устал, а он ждёт."), QStringLiteral("Спокоен и бодр, а он ждёт."),
         {QStringLiteral("Тревожен и устал")}, {QStringLiteral("Спокоен и бодр")}},
        {"all different", QStringLiteral("Ищет покоя и тишины."), QStringLiteral("Рвётся к делу и к людям."),
         {QStringLiteral("Ищет покоя и тишины")}, {QStringLiteral("Рвётся к делу и к людям")}},
        {"one side empty", QString(), QStringLiteral("Ищет опору."), {}, {QStringLiteral("Ищет опору.")}},
    };
    // Ranges are start and length in QString units. For "words replaced" the first text gives 10
    // and 13, which cuts out "уверен в себе" and leaves the comma after it unmarked; the second
    // gives 10 and 8 for "тревожен".
    const auto cut = [](const QString& text, const QList<std::pair<int, int>>& ranges) {
        QStringList parts;
        for (const auto& [start, length] : ranges)
            parts.append(text.mid(start, length));
        return parts;
    };
    for (const Case& c : cases) {
        const TextDifference difference = WordDifference(c.first, c.second);
        EXPECT_EQ(cut(c.first, difference.first), c.onlyFirst) << c.what;
        EXPECT_EQ(cut(c.second, difference.second), c.onlySecond) << c.what;
    }
}

} // namespace
