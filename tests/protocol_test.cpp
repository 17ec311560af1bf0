// The protocol as its readers get it: the PDF's text as pdftotext extracts it, its pages as
// pdftoppm draws them, the ODT's content.xml; and the files as the file system keeps them.
#include "cards/Palette.h"
#include "protocol/DocumentFiles.h"
#include "protocol/Protocol.h"
#include "protocol/ProtocolDocument.h"
#include "cards/CardColours.h"
#include "report/ReportChapters.h"
#include "register/Export.h"
#include "report/Lookalikes.h"
#include "report/ReportFile.h"
#include "tests/support/CliTestKit.h"
#include "tests/support/RegisterTestKit.h"
#include "tests/support/TestHosts.h"
#include "tests/support/Tmpfs.h"
#include "tools/cli/CliProtocol.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// GoogleTest has no printer for QString's text, so failure messages go through this conversion;
// toStdString gives UTF-8, which keeps the Cyrillic readable in the log.
std::string S(const QString& s) { return s.toStdString(); }

// A program's standard output; fails the test when it does not run cleanly.
QByteArray Tool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    // waitForFinished returns false both when the program could not be started and when a minute
    // has passed, so a missing tool is reported here too. ADD_FAILURE marks the test as failed
    // without leaving it: the caller gets empty bytes and goes on, and its own checks then run on
    // empty text.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << S(program) << " " << S(args.join(u' ')) << ": " << process.readAllStandardError().constData();
        return {};
    }
    return process.readAllStandardOutput();
}

// The text in the order the pages draw it (pdftotext -raw), which is the document's order.
QString PdfText(const QString& pdf, int page = 0)
{
    // Page 0 stands for the whole document. A positive page is passed as both the first (-f) and
    // the last (-l) page, so that just this one is extracted. The closing "-" makes pdftotext
    // write to standard output, where Tool picks the text up.
    QStringList args{QStringLiteral("-raw")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return QString::fromUtf8(Tool(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-")));
}

int PdfPages(const QString& pdf)
{
    // The count is taken from pdfinfo's "Pages:" line. When pdfinfo fails or prints no such line
    // the result is 0, which the callers' minimum page counts turn down before they loop over
    // pages.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(Tool(QStringLiteral("pdfinfo"), {pdf})));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The text of every paragraph and heading of an ODT's content.xml, in order.
QStringList OdtParagraphs(const QString& odt)
{
    // unzip -p writes the archive's member to standard output, so nothing is unpacked into the
    // test's folder. If unzip fails the reader gets no bytes, and the error check after the loop
    // reports the document as incomplete.
    QXmlStreamReader xml(Tool(QStringLiteral("unzip"), {QStringLiteral("-p"), odt, QStringLiteral("content.xml")}));
    QStringList paragraphs;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // name() is the tag without its namespace prefix, so text:p and text:h are seen here as
        // "p" and "h".
        const bool block = xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h");
        // The depth is raised inside the condition, after the test for a block start, so it
        // changes for each opening p or h and for no other token. Only an outermost one opens a
        // new entry: <p>a<p>b</p></p> raises the depth to 2, and gives the single paragraph "ab".
        // An ODF blank written as an empty <text:s/> carries no characters, which is why the last
        // branch adds one by hand.
        if (xml.isStartElement() && block && depth++ == 0)
            paragraphs.append(QString());
        else if (xml.isEndElement() && block)
            --depth;
        else if (xml.isCharacters() && depth > 0)
            paragraphs.last() += xml.text();
        else if (xml.isStartElement() && xml.name() == QLatin1String("s") && depth > 0)
            paragraphs.last() += u' ';
    }
    // A syntax error also ends the loop, since atEnd() is true after one. Without this check a
    // document cut short would pass for one with fewer paragraphs.
    EXPECT_FALSE(xml.hasError()) << S(xml.errorString());
    return paragraphs;
}

// Words that mix Latin and Cyrillic letters.
QStringList MixedWords(const QString& text)
{
    // A word is a run of letters of any script; digits, hyphens and blanks end it. «Норм-фактор»
    // is therefore looked at as two words, and a Latin term joined by a hyphen to a Russian one
    // does not count as mixed.
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    QStringList mixed;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        // Several Latin and Cyrillic letters are drawn alike, so a word with one wrong letter
        // looks right on the page but is not found by a search. The letters ё and Ё are named
        // apart because they lie outside the ranges а-я and А-Я in Unicode.
        if (w.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) && w.contains(QRegularExpression(QStringLiteral("[а-яА-ЯёЁ]"))))
            mixed.append(w);
    }
    return mixed;
}

// A whole test answered at random (the seed decides), so that reports differ in length.
StoredTest RandomTest(quint32 seed, const QDateTime& moment)
{
    // The seed decides both host.seconds and the clicks, so a failing seed can be played again
    // with the same answers. The moment is passed separately because the tests print and compare
    // it.
    HeadlessHost host;
    host.seconds = seed;
    host.moment = moment;
    host.locale = QLocale(QLocale::Russian, QLocale::Russia);
    host.answers = QList<ContradictionAnswer>(12, AnswerContinue);
    StartTest(host);
    QRandomGenerator random(seed);
    // The five numbers are shuffled and the first four are clicked, so one of them is left out, a
    // different one from seed to seed.
    QList<int> greys = {0, 1, 2, 3, 4};
    std::shuffle(greys.begin(), greys.end(), random);
    // After the four opening clicks each click is 0 or 1, as bounded(2) excludes its upper end.
    // The limit of 400 clicks keeps a host that does not get to its report from looping for good;
    // the check below then names the seed.
    for (int k = 0; k < 400 && host.state != HeadlessHost::State::Report; ++k)
        host.Click(k < 4 ? greys[k] : int(random.bounded(2)));
    EXPECT_EQ(host.state, HeadlessHost::State::Report) << "seed " << seed;
    return Finished(host).stored;
}

// Written in Cyrillic letters alone, so that finding it in extracted text also shows that the
// letters came through unchanged. It must stay different from the examiner's name, because a test
// finds the start of the second protocol by looking for it.
const QString Name = QStringLiteral("Смирнова Анна Викторовна");
// The second line holds guillemets, a dash and the № sign besides letters, so the checks on the
// conclusion also cover these characters in the extracted text. Sample joins the lines with a line
// break.
const QStringList ConclusionLines = {QStringLiteral("Эмоциональное состояние в целом устойчивое, напряжение умеренное."),
                                     QStringLiteral("Рекомендована повторная встреча через месяц; «ресурс» есть — № 2.")};

// The subject is put in two places, as input.subject and as the id and name in the test itself,
// and the two must agree. Only the year of birth is filled, not the date, and the history stays
// empty; tests that need more of the card or a picture add it to the returned copy.
ProtocolInput Sample(const StoredTest& test)
{
    ProtocolInput input;
    input.test = test;
    Subject subject;
    subject.id = 1;
    subject.name = Name;
    subject.birthYear = 1985;
    subject.sex = QStringLiteral("ж");
    input.test.subjectId = subject.id;
    input.test.subjectName = subject.name;
    input.test.conclusion = ConclusionLines.join(u'\n');
    input.subject = subject;
    return input;
}

// ExpectProtocolText depends on this moment: it looks for "05.03.2025 10:08" and for the age 2025
// - 1985 = 40. A test that plays at another moment cannot use that helper without changing it.
ProtocolInput Sample() { return Sample(PlayedTestWithRepeats(77, At(2025, 3, 5, 10, 8, 9, 3))); }

// The thirteen chapter headings as the screen writes them: Cyrillic letters only.
QStringList Headings(const StoredTest& test)
{
    // KeysByChapter is given the ranking as a plain array of colour numbers, so the colours are
    // copied out of the stored places first. The headings come back in chapter order, which
    // ExpectProtocolText relies on when it moves forward through the text.
    int ranking[8];
    for (int k = 0; k < 8; ++k)
        ranking[k] = test.ranking[k].colour;
    QStringList headings;
    for (const ChapterKeys& chapter : KeysByChapter(test.keys, ranking))
        headings.append(chapter.heading);
    return headings;
}

// What every protocol holds, in the order it holds it: the name, the results with the
// indicators and their explanations, the thirteen headings, the conclusion.
void ExpectProtocolText(const QString& extracted, const ProtocolInput& input)
{
    // Line breaks and runs of blanks become single blanks, so a phrase is found even where the
    // page wrapped it. From here `at` works as a cursor: a part of the protocol is looked for
    // after the one before it, which is how the order is checked.
    const QString text = extracted.simplified();
    qsizetype at = text.indexOf(Name);
    EXPECT_GE(at, 0) << "the name";
    // The card has a year and no date, so the age is the difference of the years, 2025 - 1985 =
    // 40, and the text says that it holds for the year of the test.
    EXPECT_TRUE(text.contains(QStringLiteral("1985 (в год теста — 40 лет)")));
    EXPECT_TRUE(text.contains(QStringLiteral("05.03.2025 10:08"))) << "the local moment";
    EXPECT_TRUE(text.contains(QStringLiteral("женский")));
    ColourRanking ranking;
    for (int k = 0; k < 8; ++k)
        ranking[size_t(k)] = input.test.ranking[k].colour;
    // The result is dereferenced without a check, so the input must carry a complete ranking, one
    // for which the indicators can be computed.
    const Indicators indicators = *ComputeIndicators(ranking);
    // The values stand in the order of IndicatorKind 0, 1 and 2, because the loop below uses one
    // index for both. The second is asked for with a comma as its decimal sign, as Russian text
    // writes it.
    const QString values[3] = {QString::number(indicators.deviation), indicators.VegetativeText(u','),
                               QString::number(indicators.anxiety)};
    // The indicators' part: each one's name, value and explanation.
    const qsizetype from = text.indexOf(QStringLiteral("Показатели"), at);
    const qsizetype to = text.indexOf(QStringLiteral("Интерпретация"), from);
    // A part that is missing gives -1, which fails here even when the name was missing too, as -1
    // is not greater than -1. ASSERT leaves this helper alone; the calling test goes on after it.
    ASSERT_GT(from, at);
    ASSERT_GT(to, from);
    // The added blank lets a value at the very end of the part match. The values are looked for
    // with a blank on either side, so that 1 is not found inside 12.
    const QString part = text.mid(from, to - from) + u' ';
    for (int k = 0; k < 3; ++k) {
        const auto kind = IndicatorKind(k);
        EXPECT_TRUE(part.contains(IndicatorCode(kind) + QStringLiteral(" — ") + IndicatorName(kind))) << S(part);
        EXPECT_TRUE(part.contains(IndicatorExplanation(kind))) << S(IndicatorExplanation(kind));
        EXPECT_TRUE(part.contains(u' ' + values[k] + u' ')) << S(values[k]) << " in " << S(part);
    }
    // The headings are sought from the word «Интерпретация» on, so a heading's words in the
    // indicators' part are not taken for the chapter.
    at = to;
    for (const QString& heading : Headings(input.test)) {
        // The search starts at the previous heading itself and the result must lie beyond it. When
        // a heading is missing, indexOf gives -1 and the cursor stays where it was, so one lost
        // heading does not make the following ones fail as well.
        const qsizetype found = text.indexOf(heading, at);
        EXPECT_GT(found, at) << "heading in order: " << S(heading);
        at = std::max(at, found);
    }
    const qsizetype conclusion = text.indexOf(QStringLiteral("Заключение психолога"), at);
    EXPECT_GT(conclusion, at) << "the conclusion follows the chapters";
    for (const QString& line : ConclusionLines)
        EXPECT_TRUE(text.indexOf(line, conclusion) > conclusion) << S(line);
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // offending words.
    EXPECT_EQ(MixedWords(text), QStringList()) << "no word mixes Latin and Cyrillic letters";
    EXPECT_TRUE(text.contains(QStringLiteral("Норм-фактор")));
    EXPECT_TRUE(text.contains(QStringLiteral("Tintoral")));
}

// GoogleTest builds a new fixture object for each test, so the tests may change `options` freely,
// and files of the same name in different tests do not meet. The temporary folder and all that a
// test put into it go when the fixture is destroyed.
class Protocol : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test's body from running, so the bodies can build paths
    // with In() without asking whether the folder exists.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString In(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    // The first value is the examiner's name. The server name is empty and the dynamics picture is
    // off; tests that need either turn it on in their own copy.
    ProtocolOptions options{QStringLiteral("Иванова Мария Петровна"), QString(), false};
};

TEST_F(Protocol, PdfHoldsTheNameIndicatorsHeadingsAndConclusionInOrder)
{
    ProtocolInput input = Sample();
    // The flag is set by hand because the played test need not end in contradiction. Together with
    // the repeated sections of the sample it makes the protocol print both findings that are
    // looked for below.
    input.test.contradictory = true;
    const QString pdf = In(QStringLiteral("protocol.pdf"));
    // An empty string means that the file was saved; any other result is the message for the user.
    // The tests compare with QString() so that this message shows up in a failure.
    ASSERT_EQ(SaveProtocols(pdf, ProtocolFormat::Pdf, {input}, options), QString());
    const QString text = PdfText(pdf);
    ExpectProtocolText(text, input);
    EXPECT_TRUE(text.contains(options.examiner));
    EXPECT_TRUE(text.contains(QStringLiteral("на этом компьютере")));
    // The answers' findings, each with what it means for the reading.
    EXPECT_TRUE(text.contains(QStringLiteral("Достоверность ответов")));
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("Ответы на пары восьми цветов остались противоречивыми")));
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("Повторно заданы секции 2 и 3"))) << "the sample repeats both";

    const QString info = QString::fromUtf8(Tool(QStringLiteral("pdfinfo"), {pdf}));
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << S(info);
    // Every font is embedded, and the text is in the proportional faces.
    const QString fonts = QString::fromUtf8(Tool(QStringLiteral("pdffonts"), {pdf}));
    // pdffonts prints two lines of table head, and the fonts follow, one in a row.
    const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty());
    // The pattern is anchored at the row's end, because the font names and types before it vary. A
    // row that ends in "yes no yes 12 0" passes: embedded, not a subset, with a Unicode map. One
    // that ends in "no yes yes 12 0" does not, as the first yes is missing.
    for (const QString& row : rows) {
        // The columns emb, sub, uni, object, generation: embedded, with Unicode for search.
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("\\byes\\s+(yes|no)\\s+yes\\s+\\d+\\s+\\d+$"))))
            << "embedded: " << S(row);
        EXPECT_TRUE(row.contains(QStringLiteral("Liberation"))) << S(row);
    }

    // Every page: its number of the whole; from the second on, the name and the moment on top.
    const int pages = PdfPages(pdf);
    // With a single page the branch for the running header below would not be tried at all.
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        // pdftotext closes a page with a form feed, which trimmed() takes away together with the
        // line ends. The first page opens with the document's title, the later ones with the name
        // and the moment, so the two cases are told apart by the start of the text.
        const QString onPage = PdfText(pdf, page).trimmed();
        EXPECT_TRUE(onPage.contains(QStringLiteral("стр. %1 из %2").arg(page).arg(pages))) << page;
        if (page > 1)
            EXPECT_TRUE(onPage.simplified().startsWith(Name + QStringLiteral(" 05.03.2025 10:08"))) << S(onPage.left(80));
        else
            EXPECT_TRUE(onPage.startsWith(QStringLiteral("Протокол обследования"))) << S(onPage.left(80));
    }
}

// The header prints the card's fields that are filled, and nothing of those that are not;
// a full date of birth gives the age on the day of the test.
TEST_F(Protocol, TheHeaderPrintsWhatTheCardHolds)
{
    ProtocolInput input = Sample();
    // The birthday, 10 June, comes after the test's day, 5 March, so the exact age is 39, while
    // the year alone would give 2025 - 1985 = 40. The sample keeps its birthYear as well; the date
    // must take its place in the header, which the check for «Год рождения» confirms.
    input.subject->birthDate = QDate(1985, 6, 10);
    input.subject->education = QStringLiteral("высшее");
    input.subject->referral = QStringLiteral("нарушения сна");
    input.subject->groups = {QStringLiteral("9 Б"), QStringLiteral("Отдел кадров")};
    const QString pdf = In(QStringLiteral("card.pdf"));
    ASSERT_EQ(SaveProtocols(pdf, ProtocolFormat::Pdf, {input}, options), QString());
    const QString text = PdfText(pdf, 1).simplified();
    for (const char* shown : {"Дата рождения 10.06.1985 (в день теста — 39 лет)", "Образование высшее",
                              "Причина обращения нарушения сна", "Группы 9 Б, Отдел кадров"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << " in " << S(text.left(600));
    EXPECT_FALSE(text.contains(QStringLiteral("Род занятий"))) << "not filled, not printed";
    EXPECT_FALSE(text.contains(QStringLiteral("Год рождения")));

    const QString plain = In(QStringLiteral("plain.pdf"));
    ASSERT_EQ(SaveProtocols(plain, ProtocolFormat::Pdf, {Sample()}, options), QString());
    // The same page from a card with no more than name, year and sex. It shows that the labels
    // found above come from the filled fields and are not part of every header.
    const QString bare = PdfText(plain, 1).simplified();
    for (const char* absent : {"Образование", "Род занятий", "Причина обращения", "Группы", "Дата рождения"})
        EXPECT_FALSE(bare.contains(QString::fromUtf8(absent))) << absent;
}

// Rendered, no page has ink within 20 mm of any edge.
TEST_F(Protocol, PagesKeepTheirMarginsClear)
{
    // Two protocols in one file bring in the material most likely to run over an edge: an ordinary
    // test, and one with long unbroken words, a long conclusion and the dynamics picture.
    QList<ProtocolInput> inputs = {Sample(), Sample(RandomTest(5, At(2025, 4, 1, 9, 0, 0, 3)))};
    // A blank goes in after each 37 letters, so 3000 letters become 81 words of 37 and a rest of
    // 3. This makes the text wrap at the right edge over many lines.
    inputs[1].test.conclusion = QString(3000, u'ж').replace(QRegularExpression(QStringLiteral("(.{37})")), QStringLiteral("\\1 "));
    options.dynamics = true;
    // The picture needs at least two tests, so the history gets two points with opposite rankings,
    // the later one at this test's own moment. That draws lines across the whole height.
    inputs[1].history = {{At(2025, 1, 1, 9, 0, 0, 3), {0, 1, 2, 3, 4, 5, 6, 7}}, {At(2025, 4, 1, 9, 0, 0, 3), {7, 6, 5, 4, 3, 2, 1, 0}}};
    const QString pdf = In(QStringLiteral("margins.pdf"));
    ASSERT_EQ(SaveProtocols(pdf, ProtocolFormat::Pdf, inputs, options), QString());
    const int dpi = 72;
    // pdftoppm numbers its files and pads the numbers to one width, so sorting by name gives the
    // order of the pages.
    Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, In(QStringLiteral("page"))});
    const QStringList pages = QDir(folder.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), PdfPages(pdf));
    // At 72 dpi 20 mm are 56.69 pixels, cut to 56. Pixel 56 lies partly outside the margin and may
    // hold the edge of a letter, so it is not counted as margin.
    const int margin = int(20 / 25.4 * dpi); // whole pixels inside the 20 mm
    for (const QString& name : pages) {
        const QImage page = QImage(In(name)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(page.isNull()) << S(name);
        // An A4 page is 210 / 25.4 * 72 = 595.3 pixels wide. If the page had another size or
        // scale, the margin worked out in pixels would mean something else.
        EXPECT_NEAR(page.width(), 210 / 25.4 * dpi, 1.5);
        int inked = 0, inkedInside = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                // Near-white counts as paper, which leaves room for a faint trace of smoothing.
                // What is darker is ink and is counted by where it lies.
                if (qGray(page.pixel(x, y)) > 250)
                    continue;
                const bool inMargin = x < margin || y < margin || x >= page.width() - margin || y >= page.height() - margin;
                (inMargin ? inked : inkedInside)++;
            }
        }
        EXPECT_EQ(inked, 0) << S(name) << ": ink in the margins";
        // Without this a blank page would pass, since it has no ink in its margins either.
        EXPECT_GT(inkedInside, 1000) << S(name) << ": the page holds text";
    }
}

// However the chapters fall on the pages, no heading ends a page or stands at its foot
// without at least two lines of its text.
TEST_F(Protocol, HeadingsStayWithTheFirstLinesOfTheirText)
{
    // Counts headings that were given a page break before them. If none were, the loops would have
    // passed without the situation they are meant to try, so the test ends by asking for at least
    // one.
    int moved = 0;
    for (quint32 seed = 1; seed <= 6; ++seed) {
        const StoredTest played = RandomTest(seed, At(2025, 5, 1, 12, 0, 0, 3));
        // Conclusions of 0, 3, ... 39 lines shift the end of the document in small steps. With six
        // seeds this gives 6 * 14 = 84 layouts, so headings and page ends meet in many ways.
        for (int extra = 0; extra < 40; extra += 3) {
            ProtocolInput input = Sample(played);
            input.test.conclusion = QStringList(extra, QStringLiteral("Строка заключения.")).join(u'\n');
            // The writer serves as the paint device whose resolution the layout is made for;
            // nothing is painted, and its output goes to memory. The buffer is declared before the
            // writer so that it is destroyed after it.
            QBuffer sink;
            sink.open(QIODevice::WriteOnly);
            QPdfWriter device(&sink);
            device.setResolution(1200);
            QTextDocument document;
            QTextCursor cursor(&document);
            AppendProtocol(cursor, input, options, false);
            // The pages must be made before anything is measured: the page height and the block
            // positions read below are those that PaginateProtocol leaves in the document.
            const int pages = PaginateProtocol(document, &device);
            ASSERT_GE(pages, 2);
            const qreal height = document.pageSize().height();
            QAbstractTextDocumentLayout* layout = document.documentLayout();
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                // Heading level 0 is an ordinary paragraph.
                if (block.blockFormat().headingLevel() == 0)
                    continue;
                if (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                    ++moved;
                // A heading may be followed directly by a lower one, such as a chapter's title by
                // a section's. All of them have to stay with the first real text, so further
                // headings are stepped over until a paragraph comes. A heading with no text after
                // it fails the test.
                QTextBlock text = block.next();
                while (text.isValid() && text.blockFormat().headingLevel() > 0)
                    text = text.next();
                ASSERT_TRUE(text.isValid());
                // Positions run down through the whole document, so dividing by the page height
                // gives the page, counted from 0. With a height of 1000, a heading at 1990 is on
                // page 1 and text that ends at 2030 on page 2, which fails.
                const qreal top = layout->blockBoundingRect(block).top();
                const QRectF textRect = layout->blockBoundingRect(text);
                // A paragraph of one line cannot give two, so that one line is enough. The line's
                // rectangle is relative to its block, which is why the block's top is added to it
                // below.
                const int lines = std::min(2, text.layout()->lineCount());
                ASSERT_GT(lines, 0) << S(text.text());
                const qreal bottom = textRect.top() + text.layout()->lineAt(lines - 1).rect().bottom();
                // One unit is taken off the bottom edge because a line may end exactly where its
                // page does: with a height of 1000, a bottom at 2000 would count as the next page,
                // while 1999 stays on its own.
                EXPECT_EQ(int(top / height), int((bottom - 1) / height))
                    << "seed " << seed << ", " << extra << " lines: " << S(block.text());
            }
        }
    }
    EXPECT_GT(moved, 0) << "some heading met the foot of a page and was moved";
}

// However the text falls on the pages: a paragraph that runs over a page's end leaves at
// least two of its lines on each page; the signature's line stands with the conclusion's
// last lines and the credit with it, never alone on a last page.
TEST_F(Protocol, ParagraphsKeepTwoLinesOnEachPageAndTheCreditItsCompany)
{
    // Counts the paragraphs that run over a page's end, so that the test can show at its close
    // that its rule was really tried.
    int split = 0;
    for (quint32 seed = 1; seed <= 5; ++seed) {
        const StoredTest played = RandomTest(seed, At(2025, 5, 1, 12, 0, 0, 3));
        for (int extra = 0; extra < 48; extra += 4) {
            // Lengths that are multiples of 8 give that many one-line paragraphs, the others one
            // long paragraph to be split. At length 0 the conclusion is empty, and the signature's
            // line is still required to be there.
            ProtocolInput input = Sample(played);
            // Conclusions of one long paragraph or of many short lines, of every length.
            input.test.conclusion = extra % 8 == 0 ? QStringList(extra, QStringLiteral("Строка заключения.")).join(u'\n')
                                                   : QStringList(extra, QStringLiteral("Одна длинная фраза заключения,")).join(u' ');
            QBuffer sink;
            sink.open(QIODevice::WriteOnly);
            QPdfWriter device(&sink);
            device.setResolution(1200);
            QTextDocument document;
            QTextCursor cursor(&document);
            AppendProtocol(cursor, input, options, false);
            PaginateProtocol(document, &device);
            const qreal height = document.pageSize().height();
            QAbstractTextDocumentLayout* layout = document.documentLayout();
            // Adding 1 keeps a line that starts at a page's top from falling on the page before
            // through rounding: with a height of 1000, a top at 1999.6 becomes 2000.6 and gives
            // page 2.
            auto pageOfLine = [&](const QTextBlock& block, int i) {
                return int((layout->blockBoundingRect(block).top() + block.layout()->lineAt(i).rect().top() + 1) / height);
            };
            const std::string where = "seed " + std::to_string(seed) + ", " + std::to_string(extra);
            QTextBlock signature;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                if (block.text().startsWith(QStringLiteral("Психолог ")))
                    signature = block;
                // A single line cannot be divided between pages. Blocks in table cells are passed
                // over, since the rule is about running text.
                const int n = block.layout()->lineCount();
                if (n < 2 || QTextCursor(block).currentTable())
                    continue;
                const int first = pageOfLine(block, 0), last = pageOfLine(block, n - 1);
                if (first == last)
                    continue;
                // The lines on the first and on the last of the paragraph's pages are counted.
                // Five lines divided 3 and 2 pass, 4 and 1 do not. For a paragraph over three
                // pages the lines in the middle count for neither end.
                ++split;
                int onFirst = 0, onLast = 0;
                for (int i = 0; i < n; ++i) {
                    onFirst += pageOfLine(block, i) == first;
                    onLast += pageOfLine(block, i) == last;
                }
                EXPECT_GE(onFirst, 2) << where << ": a lone first line of " << S(block.text().left(60));
                EXPECT_GE(onLast, 2) << where << ": a lone last line of " << S(block.text().left(60));
            }
            ASSERT_TRUE(signature.isValid()) << where;
            // The last line of the block above is compared, not its first, because a long
            // conclusion may itself begin a page earlier.
            const QTextBlock above = signature.previous();
            EXPECT_EQ(pageOfLine(above, above.layout()->lineCount() - 1), pageOfLine(signature, 0))
                << where << ": the signature apart from the conclusion";
            // The credit is taken to be the document's last block, so text appended after it would
            // have to change this check as well.
            const QTextBlock credit = document.lastBlock();
            EXPECT_EQ(pageOfLine(credit, 0), pageOfLine(signature, 0)) << where << ": the credit apart from the signature";
        }
    }
    EXPECT_GT(split, 20) << "paragraphs met the pages' ends";
}

// The structure chapter's sections are headed by their titles; the psychologist signs and
// dates under the conclusion; a line at a page's end is in the text of that page only.
TEST_F(Protocol, SectionTitlesAreHeadingsAndEveryLineIsOnOnePage)
{
    ProtocolInput input = Sample(RandomTest(3, At(2025, 5, 1, 12, 0, 0, 3)));
    QTextDocument document;
    QTextCursor cursor(&document);
    AppendProtocol(cursor, input, options, false);
    // Walks the document once and remembers whether it is inside the last chapter. A second-level
    // heading switches the mark on or off, and third-level headings are collected only while it is
    // on, so titles in other chapters do not count.
    QStringList titles;
    bool inStructure = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 2)
            inStructure = block.text() == Headings(input.test).last();
        else if (inStructure && block.blockFormat().headingLevel() == 3)
            titles.append(block.text());
    }
    ASSERT_FALSE(titles.isEmpty()) << "the structure chapter's sections have headings";
    for (const QString& title : titles) {
        EXPECT_FALSE(title.endsWith(u'.')) << S(title);
        // A title must come from the report itself, not be made up by the protocol. It is accepted
        // in the report's own letters or in those that ReadableCyrillic gives, as the protocol
        // writes words without mixed scripts.
        EXPECT_TRUE(FromCp1251(ReportFileBytes(input.test.reportLines)).contains(title)
                    || ReadableCyrillic(FromCp1251(ReportFileBytes(input.test.reportLines))).contains(title))
            << "the report's own words: " << S(title);
    }

    const QString pdf = In(QStringLiteral("sections.pdf"));
    ASSERT_EQ(SaveProtocols(pdf, ProtocolFormat::Pdf, {input}, options), QString());
    const QString text = PdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Психолог Иванова Мария Петровна Подпись ________________ Дата «____» ____________ 20____ г.")))
        << "the signature's line";
    EXPECT_LT(text.indexOf(ConclusionLines.last()), text.indexOf(QStringLiteral("Подпись ________________")));
    const int pages = PdfPages(pdf);
    ASSERT_GE(pages, 3);
    // The body's lines of each page, without the bands on top and below.
    QList<QStringList> bodies;
    for (int page = 1; page <= pages; ++page) {
        QStringList lines = PdfText(pdf, page).split(u'\n', Qt::SkipEmptyParts);
        // Empty lines go, and with them the page's closing form feed; so does the page number's
        // line. What stands first then is the band on top, or the title on the first page, and it
        // is dropped next.
        lines.removeIf([](const QString& line) { return line.trimmed().isEmpty() || line.startsWith(QStringLiteral("стр. ")); });
        if (!lines.isEmpty())
            lines.removeFirst(); // the band on top
        bodies.append(lines);
    }
    // A line that crosses the page's edge can be drawn on both pages, cut in half on each, and
    // pdftotext would then give it twice. So the first body line of a page must not be the last of
    // the page before, nor stand anywhere else on it.
    for (int page = 1; page < pages; ++page) {
        ASSERT_FALSE(bodies[page - 1].isEmpty());
        ASSERT_FALSE(bodies[page].isEmpty());
        EXPECT_NE(bodies[page - 1].last().trimmed(), bodies[page].first().trimmed())
            << "page " << page << " and the next both hold " << S(bodies[page].first());
        EXPECT_FALSE(bodies[page - 1].contains(bodies[page].first())) << "page " << page + 1 << "'s first line on page " << page;
    }
}

TEST_F(Protocol, OdtHoldsTheSameInOrderAsOpenDocumentText)
{
    const ProtocolInput input = Sample();
    ProtocolInput second = Sample(PlayedTest(3, At(2025, 3, 6, 11, 0, 0, 3)));
    // An empty conclusion in the second protocol lets one file show both cases: the heading with
    // text under it, and no heading at all.
    second.test.conclusion.clear();
    const QString odt = In(QStringLiteral("protocol.odt"));
    ASSERT_EQ(SaveProtocols(odt, ProtocolFormat::Odt, {input, second}, options), QString());
    // Compared as a whole, since the mimetype entry of an OpenDocument file holds the type and
    // nothing else, not even a line end.
    EXPECT_EQ(Tool(QStringLiteral("unzip"), {QStringLiteral("-p"), odt, QStringLiteral("mimetype")}),
              "application/vnd.oasis.opendocument.text");
    const QStringList paragraphs = OdtParagraphs(odt);
    const QString text = paragraphs.join(u'\n');
    // The first protocol, up to where the second begins.
    const qsizetype second_at = text.indexOf(Name, text.indexOf(QStringLiteral("Заключение психолога")));
    ASSERT_GT(second_at, 0);
    ExpectProtocolText(text.left(second_at), input);
    EXPECT_FALSE(text.mid(second_at).contains(QStringLiteral("Заключение психолога"))) << "no conclusion, no heading";
    EXPECT_EQ(text.count(QStringLiteral("Интерпретация")), 2);
    const QByteArray content = Tool(QStringLiteral("unzip"), {QStringLiteral("-p"), odt, QStringLiteral("content.xml")});
    EXPECT_TRUE(content.contains("fo:break-before=\"page\"")) << "the second protocol starts on a new page";
}

// The ODT as LibreOffice lays it out and prints it (one conversion to PDF): A4 pages with
// their margins clear, the running header and "стр. N из M" on each, and the ranking as
// eight squares in the cards' colours, left to right in the ranking's order.
TEST_F(Protocol, OdtIsLaidOutByLibreOfficeWithItsPagesAndColouredSquares)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice (libreoffice-writer-nogui) lays the ODT out; it is not installed";
    const ProtocolInput input = Sample();
    const QString odt = In(QStringLiteral("protocol.odt"));
    ASSERT_EQ(SaveProtocols(odt, ProtocolFormat::Odt, {input}, options), QString());
    EXPECT_TRUE(Tool(QStringLiteral("unzip"), {QStringLiteral("-l"), odt}).contains("styles.xml"));
    // Its own profile, made and removed with the test's folder.
    QProcess convert;
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + In(QStringLiteral("profile")), QStringLiteral("--headless"),
                            QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), In(QStringLiteral("lo")), odt});
    // Laying out with LibreOffice may include its start with a new profile, hence two minutes.
    // Success is judged by the PDF being there, and what soffice wrote to its error output is
    // shown if it is not.
    ASSERT_TRUE(convert.waitForFinished(120000)) << "soffice did not finish";
    const QString pdf = In(QStringLiteral("lo/protocol.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf)) << convert.readAllStandardError().constData();

    EXPECT_TRUE(QString::fromUtf8(Tool(QStringLiteral("pdfinfo"), {pdf})).contains(QStringLiteral("(A4)")));
    const int pages = PdfPages(pdf);
    ASSERT_GE(pages, 3);
    // The lambda saves the same input as the protocol's own PDF and returns its path, so that both
    // page counts come from PdfPages. One page more is allowed, as the two programs break lines
    // and pages differently.
    EXPECT_LE(pages, PdfPages([&] {
                  const QString ours = In(QStringLiteral("ours.pdf"));
                  EXPECT_EQ(SaveProtocols(ours, ProtocolFormat::Pdf, {input}, options), QString());
                  return ours;
              }()) + 1)
        << "about as many pages as the protocol's PDF";
    // Here the running header is on the first page too, unlike in the protocol's own PDF, which
    // opens with its title. The page count is the one that LibreOffice arrived at, so the fields
    // have to be filled by it.
    for (int page = 1; page <= pages; ++page) {
        const QString onPage = PdfText(pdf, page).simplified();
        EXPECT_TRUE(onPage.startsWith(Name + QStringLiteral(" 05.03.2025 10:08"))) << page << ": " << S(onPage.left(80));
        EXPECT_TRUE(onPage.contains(QStringLiteral("стр. %1 из %2").arg(page).arg(pages))) << page;
    }
    ExpectProtocolText(PdfText(pdf), input);

    const int dpi = 72;
    Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, In(QStringLiteral("lo/page"))});
    const QStringList files = QDir(In(QStringLiteral("lo"))).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), pages);
    // The same measure as for the protocol's own PDF: 56 whole pixels lie inside 20 mm at 72 dpi.
    const int margin = int(20 / 25.4 * dpi);
    for (const QString& name : files) {
        const QImage page = QImage(In(QStringLiteral("lo/") + name)).convertToFormat(QImage::Format_RGB32);
        int inMargin = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) <= 250
                    && (x < margin || y < margin || x >= page.width() - margin || y >= page.height() - margin))
                    ++inMargin;
        EXPECT_EQ(inMargin, 0) << S(name) << ": ink in the margins";
    }

    // The ranking's squares: each colour's first run of 15 pixels across, all on one line,
    // in the ranking's order.
    const QImage first = QImage(In(QStringLiteral("lo/") + files.first())).convertToFormat(QImage::Format_RGB32);
    QList<QPoint> found;
    for (int k = 0; k < 8; ++k) {
        const TColor c = EightColours[size_t(input.test.ranking[k].colour)];
        // Red is in the lowest byte of a TColor and blue in the third, the reverse of #rrggbb: the
        // orange-red #ff6100 is 0x0061ff, which gives 255, 97 and 0.
        const QColor colour(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        // A channel may be off by 8 to either side, so that small differences in how colours are
        // converted and drawn do not matter.
        auto near = [&](QRgb p) {
            return std::abs(qRed(p) - colour.red()) <= 8 && std::abs(qGreen(p) - colour.green()) <= 8
                   && std::abs(qBlue(p) - colour.blue()) <= 8;
        };
        // The page is read line by line and the first match ends the search. The point kept is the
        // 15th pixel of the run, not the square's corner; the shift is equal for all eight, so it
        // does not disturb the comparison below. At 72 dpi 15 pixels are about 5.3 mm, so a square
        // must be at least that wide.
        QPoint at(-1, -1);
        for (int y = 0; y < first.height() && at.x() < 0; ++y) {
            int run = 0;
            for (int x = 0; x < first.width(); ++x) {
                run = near(first.pixel(x, y)) ? run + 1 : 0;
                if (run == 15) {
                    at = QPoint(x, y);
                    break;
                }
            }
        }
        ASSERT_GE(at.x(), 0) << "no square of colour " << input.test.ranking[k].colour << " " << S(colour.name());
        found.append(at);
    }
    // A growing x shows the ranking's order from left to right. The y may differ by three pixels,
    // since a square's first row can be blended with the paper and matched one or two rows later.
    for (int k = 1; k < 8; ++k) {
        EXPECT_GT(found[k].x(), found[k - 1].x()) << "square " << k << " left of the one before";
        EXPECT_NEAR(found[k].y(), found[0].y(), 3) << "square " << k << " off the line";
    }
}

TEST_F(Protocol, SeveralTestsInOnePdfEachStartOnANewPageWithTheirOwnNumbers)
{
    QList<ProtocolInput> inputs;
    // Each test is first saved alone and its pages are added up. If the protocols in the common
    // file did not each start on a new page, two of them could share one and the sum would not be
    // met.
    int expectedPages = 0;
    for (quint32 seed = 11; seed <= 13; ++seed) {
        inputs.append(Sample(RandomTest(seed, At(2025, 6, int(seed), 9, 0, 0, 3))));
        const QString single = In(QStringLiteral("single%1.pdf").arg(seed));
        ASSERT_EQ(SaveProtocols(single, ProtocolFormat::Pdf, {inputs.last()}, options), QString());
        expectedPages += PdfPages(single);
    }
    // Both the subject and the id in the test are taken away, while the name kept inside the test
    // stays. The protocol is expected to say «Без имени» all the same, so the card decides and not
    // that copy of the name.
    inputs[1].subject.reset(); // a test of no one
    inputs[1].test.subjectId.reset();
    const QString pdf = In(QStringLiteral("three.pdf"));
    ASSERT_EQ(SaveProtocols(pdf, ProtocolFormat::Pdf, inputs, options), QString());
    EXPECT_EQ(PdfPages(pdf), expectedPages);
    QStringList firsts;
    for (int page = 1; page <= expectedPages; ++page) {
        const QString text = PdfText(pdf, page);
        // The numbering starts again with each protocol, so a page numbered 1 marks the start of
        // one. The first five words of such pages are kept only to be shown in a failure.
        if (text.contains(QRegularExpression(QStringLiteral("стр\\. 1 из \\d"))))
            firsts.append(text.simplified().section(u' ', 0, 4));
    }
    EXPECT_EQ(firsts.size(), 3) << S(firsts.join(u'|'));
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Без имени")));
}

TEST_F(Protocol, TheDynamicsPictureIsThereOnlyWhenAskedForAndTheSubjectHasTwoTests)
{
    QString error;
    std::unique_ptr<Register> reg = Register::Open(In(QStringLiteral("register.sqlite")), &error);
    ASSERT_TRUE(reg) << S(error);
    Subject anna;
    anna.name = Name;
    ASSERT_TRUE(reg->AddSubject(anna));
    QList<QUuid> ids;
    for (int k = 0; k < 3; ++k) {
        // The tests fall on the 10th of January, February and March, so the middle one has one
        // test before it and one after it.
        StoredTest test = RandomTest(30 + k, At(2025, 1 + k, 10, 9, 0, 0, 3));
        test.subjectId = anna.id;
        ASSERT_TRUE(reg->Store(test));
        ids.append(test.id);
    }
    const std::optional<ProtocolInput> middle = ReadProtocolInput(*reg, ids[1], true, &error);
    ASSERT_TRUE(middle) << S(error);
    // January and February are in the history, March is not: a protocol shows what was known at
    // its own test, and later tests do not change it.
    ASSERT_EQ(middle->history.size(), 2) << "the tests up to this one";
    EXPECT_LT(middle->history[0].moment, middle->history[1].moment) << "oldest first";
    EXPECT_EQ(middle->subject->name, Name);

    // The cases use the index of a test. Test 1 has two points in its history and is drawn when
    // asked for; test 0 has only itself, so asking for the picture gives none.
    struct Case {
        int test;
        bool dynamics;
        bool pictured;
    };
    for (const Case& c : {Case{1, true, true}, Case{1, false, false}, Case{0, true, false}}) {
        options.dynamics = c.dynamics;
        const QString pdf = In(QStringLiteral("dynamics.pdf"));
        ASSERT_EQ(SaveRegisterProtocols(*reg, {ids[c.test]}, pdf, ProtocolFormat::Pdf, options), QString());
        EXPECT_EQ(PdfText(pdf).contains(QStringLiteral("Динамика")), c.pictured) << c.test << c.dynamics;
        // pdfimages lists one image in a row under two lines of table head. The expected count is
        // 1 or 0, so the picture is the one image in the file, and the rest of the protocol, the
        // coloured squares included, must not be embedded as images.
        const QStringList images = QString::fromUtf8(Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
                                       .split(u'\n', Qt::SkipEmptyParts)
                                       .mid(2);
        EXPECT_EQ(images.size(), c.pictured ? 1 : 0) << c.test << c.dynamics;
    }
    EXPECT_FALSE(ReadProtocolInput(*reg, QUuid::createUuid(), false, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("not found: "))) << S(error);
}

// A test taken by link tells, from the stored test itself, where and in what browser; a
// test taken here on a server register names the server.
TEST_F(Protocol, ALinkTestTellsItsBrowserAndAServerRegisterItsServer)
{
    QString error;
    std::unique_ptr<Register> reg = Register::Open(In(QStringLiteral("register.sqlite")), &error);
    ASSERT_TRUE(reg) << S(error);
    StoredTest byLink = Sample().test;
    // The register is new and holds no card, so the test must not point to one when it is stored.
    byLink.subjectId.reset();
    // After the kind and the browser's own description come the numbers that the text below
    // repeats: a window of 390×844, 24 bits of colour and the full screen.
    byLink.origin = {LinkOriginKind(), QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0"), 390, 844, 24, true};
    ASSERT_TRUE(reg->Store(byLink)) << S(reg->LastError());
    // A server is named and the examiner cleared before the link test is saved. The same options
    // then serve both halves: the link test must leave the server out, the test taken here must
    // print it.
    options.serverName = QStringLiteral("db.school.local");
    options.examiner.clear();
    const QString pdf = In(QStringLiteral("link.pdf"));
    ASSERT_EQ(SaveRegisterProtocols(*reg, {byLink.id}, pdf, ProtocolFormat::Pdf, options), QString());
    const QString text = PdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("по ссылке, в браузере испытуемого"))) << S(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Браузер: Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0; окно 390×844; цвет 24 бит; во весь экран.")))
        << S(text);
    EXPECT_FALSE(text.contains(QStringLiteral("db.school.local"))) << "taken by link, not at the server's workstation";
    EXPECT_TRUE(text.contains(QStringLiteral("Психолог ____"))) << "a line to sign when no examiner is set";

    ProtocolInput here = Sample();
    ASSERT_FALSE(here.test.origin.IsLink());
    ASSERT_EQ(SaveProtocols(pdf, ProtocolFormat::Pdf, {here}, options), QString());
    const QString hereText = PdfText(pdf).simplified();
    EXPECT_TRUE(hereText.contains(QStringLiteral("картотека на сервере db.school.local")));
    EXPECT_FALSE(hereText.contains(QStringLiteral("Браузер:")));
}

// The report read as chapters: the thirteen headings of the screen, the paragraphs with the
// report's words, the footer apart.
TEST(ReportContents, GivesTheThirteenChaptersAndParagraphsWithTheReportsWords)
{
    const StoredTest test = RandomTest(7, At(2025, 5, 1, 12, 0, 0, 3));
    const ReportContents contents = ReadReportContents(test.reportLines, ReportLetters::Readable);
    QStringList headings;
    for (const ReportChapter& chapter : contents.chapters)
        headings.append(chapter.heading);
    EXPECT_EQ(headings, Headings(test));
    // The first two chapters and the last are the main ones; the third is checked as an example of
    // the others.
    EXPECT_TRUE(contents.chapters[0].main && contents.chapters[1].main && contents.chapters[12].main);
    EXPECT_FALSE(contents.chapters[2].main);
    ASSERT_EQ(contents.footer.size(), 3);
    EXPECT_EQ(contents.footer[0], QStringLiteral("Tintoral - Полный Тест Люшера"));

    // The words of every chapter, in order, are the report's.
    QString words;
    for (const ReportChapter& chapter : contents.chapters) {
        words += chapter.heading + u' ';
        for (const ReportParagraph& paragraph : chapter.paragraphs)
            words += paragraph.text + u' ';
    }
    QString report;
    // The first two lines, and those that begin with '|', "==" or "--", have no counterpart among
    // the chapters' words. The rest must come out complete and in order, so a paragraph lost,
    // doubled or moved shows up here. simplified() then levels the blanks that the report uses for
    // its layout.
    for (const QByteArray& line : test.reportLines.mid(2))
        if (!line.startsWith('|') && !line.startsWith("==") && !line.startsWith("--"))
            report += FromCp1251(line) + u' ';
    EXPECT_EQ(words.simplified(), ReadableCyrillic(report).simplified());

    // A justified paragraph becomes one paragraph, with single blanks.
    const ReportChapter& aim = contents.chapters[2];
    ASSERT_GE(aim.paragraphs.size(), 2);
    EXPECT_TRUE(aim.paragraphs[0].text.startsWith(QStringLiteral("Норм-фактор : ")));
    EXPECT_TRUE(aim.paragraphs[1].indented);
    EXPECT_FALSE(aim.paragraphs[1].text.contains(QStringLiteral("  ")));
}

// The windows and the protocol draw a card with Qt's colour, the page with its #rrggbb: the
// same colour for every card, red in the fill's lowest byte.
TEST(CardColours, TheWindowsAndThePageGiveEveryCardTheSameColour)
{
    // QColor::name() gives lower-case "#rrggbb", so CardFillHex has to write its digits in lower
    // case too for the strings to be equal.
    for (const TColor fill : Palette)
        EXPECT_EQ(CardFill(fill).name().toStdString(), CardFillHex(fill).toStdString()) << std::hex << fill;
    // ColourFill takes the number of a colour, while CardFill and CardFillHex take a fill from the
    // tables. The two fixed colours pin the byte order, which the comparison above could not tell
    // if both sides had it reversed.
    EXPECT_EQ(ColourFill(5), QColor(0x8d, 0x2c, 0x65)) << "violet";
    EXPECT_EQ(CardFillHex(EightColours[3]).toStdString(), "#ff6100") << "orange-red";
}

TEST(SuggestedFileName, IsAValidNameWhateverTheSubjectIsCalled)
{
    const QDate date(2025, 3, 5);
    struct Case {
        QString name;
        QString expected; // empty: only checked to be a valid name
    };
    // A character that file systems do not take becomes one underscore each, control characters
    // and a lone surrogate included, and blanks stay. A leading dot gets an underscore before it,
    // so that the file is not hidden. A name with nothing left to use, such as blanks or "..",
    // becomes «Без имени».
    const Case cases[] = {
        {QStringLiteral("Смирнова Анна"), QStringLiteral("Смирнова Анна 2025-03-05.pdf")},
        {QString(), QStringLiteral("Без имени 2025-03-05.pdf")},
        {QStringLiteral("   "), QStringLiteral("Без имени 2025-03-05.pdf")},
        {QStringLiteral("Иванов/Петров \\ \"Ваня\" <a>|b?*:"), QStringLiteral("Иванов_Петров _ _Ваня_ _a__b___ 2025-03-05.pdf")},
        {QStringLiteral(".."), QStringLiteral("Без имени 2025-03-05.pdf")},
        {QStringLiteral(".скрытый"), QStringLiteral("_.скрытый 2025-03-05.pdf")},
        {QStringLiteral("таб\tи\nстрока"), QStringLiteral("таб_и_строка 2025-03-05.pdf")},
        {QString(300, u'я'), {}},
        {QString(300, u'x'), {}},
        {QString(130, u'я') + QStringLiteral("😀😀😀😀😀😀"), {}},
        {QString(QChar(0xD800)) + QStringLiteral("x"), QStringLiteral("_x 2025-03-05.pdf")},
    };
    EXPECT_EQ(SuggestedFileName(QStringLiteral("Смирнова Анна"), date, QStringLiteral("odt"), ProtocolWord()),
              QStringLiteral("Смирнова Анна 2025-03-05 протокол.odt"));
    // The limit of 255 counts bytes, and a Cyrillic letter takes two in UTF-8, so 300 letters are
    // 600 bytes. The date and the extension, " 2025-03-05.pdf", take 15, which leaves room for 120
    // letters at most; with the protocol's word added there is less.
    EXPECT_LE(SuggestedFileName(QString(300, u'я'), date, QStringLiteral("pdf"), ProtocolWord()).toUtf8().size(), 255);
    QTemporaryDir folder;
    for (const Case& c : cases) {
        const QString name = SuggestedFileName(c.name, date, QStringLiteral("pdf"));
        SCOPED_TRACE(S(name));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(name, c.expected);
        }
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_TRUE(name.endsWith(QStringLiteral(" 2025-03-05.pdf")));
        EXPECT_FALSE(name.contains(u'/'));
        EXPECT_EQ(name.toUtf8(), QString::fromUtf8(name.toUtf8()).toUtf8()) << "whole characters only";
        // The file system takes it as one file in the folder.
        QFile file(folder.filePath(name));
        // Opening the file tries the name on the real file system, and the comparison of folders
        // shows that no part of the name was read as a directory.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << S(file.errorString());
        file.close();
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    }
}

TEST(DocumentSettings, TheFolderIsTheLastOneUsedWhileItExistsAndTheExaminerIsKept)
{
    QTemporaryDir folder;
    // The settings live in a file in the temporary folder, so the test neither reads nor changes
    // those of the user who runs it.
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Mirrors the rule that is expected of SaveFolder: the documents folder if there is one,
    // otherwise the home directory. Build machines often have no documents folder, so both
    // outcomes must be allowed for.
    const QString fallback = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    EXPECT_EQ(SaveFolder(settings), fallback) << "nothing saved yet";
    const QString used = folder.filePath(QStringLiteral("протоколы"));
    ASSERT_TRUE(QDir().mkpath(used));
    // The path of a saved file goes in, and its folder is what comes back. The file itself need
    // not exist; the folder must, as the check after its removal shows.
    RememberSaveFolder(settings, used + QStringLiteral("/a.pdf"));
    EXPECT_EQ(SaveFolder(settings), used);
    ASSERT_TRUE(QDir(used).removeRecursively());
    EXPECT_EQ(SaveFolder(settings), fallback) << "a folder that is gone";

    EXPECT_EQ(ExaminerName(settings), QString());
    SetExaminerName(settings, QStringLiteral("  Иванова М. П. "));
    EXPECT_EQ(ExaminerName(settings), QStringLiteral("Иванова М. П."));
    EXPECT_EQ(settings.value(QStringLiteral("protocol/examiner")).toString(), QStringLiteral("Иванова М. П."));
    // An empty name removes the key instead of storing an empty value, so "not set" has a single
    // form in the settings.
    SetExaminerName(settings, QString());
    EXPECT_FALSE(settings.contains(QStringLiteral("protocol/examiner")));
}

mode_t Mode(const QString& path)
{
    struct stat st {};
    // The file type is masked off and the permission bits remain. A path that cannot be read gives
    // 0, which differs from 0600, so a missing file fails the comparison instead of slipping
    // through.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Reports, protocols and exports hold personal data: only their owner may read them, also
// when they replace a file that others could.
TEST_F(Protocol, EveryDocumentIsForItsOwnerOnly)
{
    QString error;
    std::unique_ptr<Register> reg = Register::Open(In(QStringLiteral("register.sqlite")), &error);
    ASSERT_TRUE(reg) << S(error);
    const ProtocolInput input = Sample();
    StoredTest stored = input.test;
    stored.subjectId.reset();
    ASSERT_TRUE(reg->Store(stored)) << S(reg->LastError());
    // The ways of saving are wrapped into one shape, a path in and an empty string or an error
    // out, so that the same checks run on all of them. ExportToFile returns a bool with its reason
    // apart and is turned round to fit.
    const std::function<QString(const QString&)> writers[] = {
        [&](const QString& path) { return SaveReport(path, input.test.reportLines); },
        [&](const QString& path) { return SaveFileBytes(path, ReportTextBytes(ReportFileType::Utf8, input.test.reportLines)); },
        [&](const QString& path) { return SaveProtocols(path, ProtocolFormat::Pdf, {input}, options); },
        [&](const QString& path) { return SaveProtocols(path, ProtocolFormat::Odt, {input}, options); },
        [&](const QString& path) {
            QString why;
            return ExportToFile(*reg, {}, {}, path, &why) ? QString() : why;
        },
    };
    // With this mask a file created in the usual way gets 0644. A writer that forgets to restrict
    // its file is then found out whatever mask the tests were started with; the old mask is put
    // back at the end.
    const ::mode_t mask = ::umask(022);
    int k = 0;
    for (const auto& write : writers) {
        const QString fresh = In(QStringLiteral("fresh%1").arg(k));
        // The counter goes up here, after both names are built, so fresh0 and older0 belong
        // together and the numbers in the messages below count from 1.
        const QString older = In(QStringLiteral("older%1").arg(k++));
        QFile old(older);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();
        // The older file is readable for all before it is replaced. A writer that kept the
        // permissions of the file it replaces would leave 0644 and fail. The file is also empty,
        // so its size shows that it was really written.
        ASSERT_EQ(::chmod(QFile::encodeName(older).constData(), 0644), 0);
        EXPECT_EQ(write(fresh), QString());
        EXPECT_EQ(write(older), QString());
        EXPECT_EQ(Mode(fresh), 0600u) << k;
        EXPECT_EQ(Mode(older), 0600u) << k;
        EXPECT_GT(QFileInfo(older).size(), 0);
    }
    ::umask(mask);
}

// Every name in a folder, hidden ones included, so that a left-over temporary file shows.
QStringList Entries(const QString& dir)
{
    // Sorted by name, so that lists taken before and after a save can be compared directly.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // The marker sets a file that cannot be opened apart from an empty one, so a lost file does
    // not pass for an emptied one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void ExpectOneLineNaming(const QString& message, const QString& path, int err)
{
    ASSERT_FALSE(message.isEmpty()) << "the save did not fail: " << S(path);
    EXPECT_FALSE(message.contains(u'\n')) << S(message);
    EXPECT_TRUE(message.contains(QFileInfo(path).absoluteFilePath())) << S(message);
    // The system's reason is taken from strerror in the running locale, so the comparison does not
    // depend on the language of the messages.
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(err)))) << S(message) << " / " << std::strerror(err);
}

// A save that cannot be done says which file and why, in one line, and leaves no part of a
// file behind and an older file as it was.
TEST_F(Protocol, ASaveThatFailsNamesTheFileAndLeavesNothingBehind)
{
    const QList<ProtocolInput> inputs = {Sample()};
    const QByteArray old = "an older protocol";
    for (ProtocolFormat format : {ProtocolFormat::Pdf, ProtocolFormat::Odt}) {
        SCOPED_TRACE(format == ProtocolFormat::Pdf ? "pdf" : "odt");
        // No such folder; a folder where the file should be; a name too long for the disk.
        const QString directory = In(QStringLiteral("a folder"));
        ASSERT_TRUE(QDir().mkpath(directory));
        // 300 Cyrillic letters are 600 bytes, over the 255 that a name may have on the usual Linux
        // file systems.
        const QString tooLong = In(QString(300, u'я') + QStringLiteral(".pdf"));
        const std::pair<QString, QString> cases[] = {
            {In(QStringLiteral("нет такой папки/протокол.pdf")), QString::fromLocal8Bit(std::strerror(ENOENT))},
            {directory, QStringLiteral("directory")},
            {tooLong, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))}};
        // Taken after the obstacle folder has been made, so this list is the state that each
        // failed save has to leave unchanged, hidden temporary files included.
        const QStringList before = Entries(folder.path());
        for (const auto& [path, reason] : cases) {
            const QString message = SaveProtocols(path, format, inputs, options);
            EXPECT_FALSE(message.contains(u'\n')) << S(message);
            EXPECT_TRUE(message.contains(QFileInfo(path).absoluteFilePath())) << S(message);
            EXPECT_TRUE(message.contains(reason)) << S(message) << " / " << S(reason);
            EXPECT_EQ(Entries(folder.path()), before);
        }

        // A full disk, with an older protocol in the file: stops part way, keeps the old one.
        Tmpfs disk(In(QStringLiteral("диск")), 64 * 1024);
        // Mounting a file system needs rights that not every machine gives. Where it is refused,
        // the rest of this round is left out and the loop goes on, so the three path cases above
        // are still tried for both formats.
        if (!disk.Mounted()) {
            std::cerr << "skipping the full disk and the read-only folder: " << disk.Error() << "\n";
            continue;
        }
        const QString full = QDir(disk.Path()).filePath(QStringLiteral("Смирнова 2025-03-05.pdf"));
        QFile file(full);
        // The older protocol has to be written before the disk is filled, as there is no room for
        // it afterwards.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        file.close();
        ASSERT_EQ(disk.Fill(QStringLiteral("filler")), ENOSPC);
        // The list includes the filler, so a temporary file that a failed save leaves on the full
        // disk shows as a difference.
        const QStringList onDisk = Entries(disk.Path());
        ExpectOneLineNaming(SaveProtocols(full, format, inputs, options), full, ENOSPC);
        EXPECT_EQ(ReadAll(full), old);
        EXPECT_EQ(Entries(disk.Path()), onDisk);

        // The same disk read-only.
        ASSERT_TRUE(QFile::remove(QDir(disk.Path()).filePath(QStringLiteral("filler"))));
        // The filler is removed before the disk becomes read-only, since it could not be
        // afterwards. With space free again, a save can fail only because of the write protection,
        // not for lack of room.
        ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);
        const QString fresh = QDir(disk.Path()).filePath(QStringLiteral("новый.odt"));
        for (const QString& path : {full, fresh}) {
            const QString message = SaveProtocols(path, format, inputs, options);
            ASSERT_FALSE(message.isEmpty());
            EXPECT_FALSE(message.contains(u'\n'));
            EXPECT_TRUE(message.contains(path)) << S(message);
            // Over an existing file the save may refuse before it tries: "not writable".
            if (!message.contains(QStringLiteral("not writable")))
                ExpectOneLineNaming(message, path, EROFS);
        }
        EXPECT_EQ(ReadAll(full), old);
        EXPECT_FALSE(QFile::exists(fresh));
    }
}

// A feed that cannot give a test stops the save with its reason and leaves no file.
TEST_F(Protocol, AFailedReadOfATestLeavesNoFile)
{
    const QString pdf = In(QStringLiteral("half.pdf"));
    const ProtocolInput first = Sample();
    const QString message = SaveProtocols(pdf, ProtocolFormat::Pdf, 2,
                                          [&](qsizetype k, QString* error) -> std::optional<ProtocolInput> {
                                              // The first test is delivered and the second is not,
                                              // so the failure comes when a part of the document
                                              // already exists. The feed gives its reason through
                                              // `error`, and that text must reach the user's
                                              // message unchanged.
                                              if (k == 0)
                                                  return first;
                                              *error = QStringLiteral("register.sqlite: test 2 is damaged (moment)");
                                              return std::nullopt;
                                          },
                                          options);
    EXPECT_EQ(message, QStringLiteral("Cannot write file %1: register.sqlite: test 2 is damaged (moment)")
                           .arg(QFileInfo(pdf).absoluteFilePath()));
    // The folder was empty before and must be so again, which rules out a temporary file as well
    // as the PDF. A list with no tests at all is refused in the same way, with a message.
    EXPECT_EQ(Entries(folder.path()), QStringList());
    EXPECT_FALSE(SaveProtocols(pdf, ProtocolFormat::Pdf, QList<ProtocolInput>{}, options).isEmpty());
}

// The command line: `register show ID --format pdf|odt --output FILE`, and the conclusion.
class CliProtocol : public Protocol {
protected:
    void SetUp() override
    {
        // The base class checks the temporary folder first, as the register is created in it. The
        // register object is local to SetUp, so it is closed before a command opens the same file.
        Protocol::SetUp();
        std::unique_ptr<Register> reg = Register::Open(file, &error);
        ASSERT_TRUE(reg) << S(error);
        Subject subject;
        subject.name = Name;
        subject.birthYear = 1985;
        subject.sex = QStringLiteral("ж");
        ASSERT_TRUE(reg->AddSubject(subject));
        StoredTest test = PlayedTest(9, At(2025, 3, 5, 10, 8, 9, 3));
        test.subjectId = subject.id;
        ASSERT_TRUE(reg->Store(test));
        id = test.id.toString(QUuid::WithoutBraces);
    }
    // The register option is added to each command here, so the tests give only what is particular
    // to them, and no command falls back on another register.
    CliResult Run(QStringList args) { return Cli(args << QStringLiteral("--register") << file); }

    // The initialiser calls In(), which works because the base class, and with it the temporary
    // folder, is built before the members of this one.
    const QString file = In(QStringLiteral("register.sqlite"));
    QString error, id;
};

TEST_F(CliProtocol, ShowWritesTheProtocolAndConcludeKeepsTheConclusion)
{
    const QString conclusion = ConclusionLines.join(u'\n');
    const CliResult concluded = Run({"register", "conclude", id, "--text", conclusion});
    ASSERT_EQ(concluded.exitCode, 0) << concluded.err.constData();
    // On success `conclude` prints a moment in ISO form with milliseconds and nothing else, so a
    // script can parse its output as it is.
    EXPECT_TRUE(QDateTime::fromString(QString::fromUtf8(concluded.out).trimmed(), Qt::ISODateWithMs).isValid());
    const CliResult json = Run({"register", "show", id, "--format", "json"});
    EXPECT_TRUE(QString::fromUtf8(json.out).contains(QStringLiteral("\"conclusion\": \"") + ConclusionLines[0]));
    const QJsonArray listed = QJsonDocument::fromJson(Run({"register", "list"}).out).array();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0][QStringLiteral("conclusion")].toString(), conclusion) << "the list tells it too";

    const QString pdf = In(QStringLiteral("cli.pdf")), odt = In(QStringLiteral("cli.odt"));
    const CliResult shown = Run({"register", "show", id, "--format", "pdf", "--output", pdf, "--examiner", "Иванова М. П."});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.constData();
    EXPECT_TRUE(shown.out.isEmpty() && shown.err.isEmpty());
    const QString text = PdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(Name));
    EXPECT_TRUE(text.contains(QStringLiteral("Иванова М. П.")));
    EXPECT_TRUE(text.contains(ConclusionLines[1]));
    EXPECT_EQ(Mode(pdf), 0600u);
    ASSERT_EQ(Run({"register", "show", id, "--format", "odt", "--output", odt}).exitCode, 0);
    EXPECT_TRUE(OdtParagraphs(odt).join(u'\n').contains(ConclusionLines[1]));

    // From a file, UTF-8; an empty text clears it.
    const QString textFile = In(QStringLiteral("conclusion.txt"));
    QFile f(textFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts with the three bytes of a UTF-8 byte order mark. The JSON below shows that
    // the mark is not kept while the closing line break is, and that a character outside the basic
    // plane survives.
    f.write("\xEF\xBB\xBFИз файла: 😀\n");
    f.close();
    ASSERT_EQ(Run({"register", "conclude", id, "--text-file", textFile}).exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(Run({"register", "show", id, "--format", "json"}).out)
                    .contains(QStringLiteral("\"conclusion\": \"Из файла: 😀\\n\"")));
    // An empty text is a valid argument and clears the conclusion, unlike a missing one. The PDF
    // then has no heading for it either.
    ASSERT_EQ(Run({"register", "conclude", id, "--text", ""}).exitCode, 0);
    ASSERT_EQ(Run({"register", "show", id, "--format", "pdf", "--output", pdf}).exitCode, 0);
    EXPECT_FALSE(PdfText(pdf).contains(QStringLiteral("Заключение психолога")));
}

TEST_F(CliProtocol, BadInputIsOneLineAndWritesNothing)
{
    const QString pdf = In(QStringLiteral("never.pdf"));
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    struct Case {
        QStringList args;
        int exitCode;
        QString message;
    };
    // The exit code tells two kinds of failure apart: 1 when the id is not in the register, 2 when
    // the command cannot be carried out as given, be it a wrong option or a file that cannot be
    // read or created. The expected messages are fragments, so that wording around them may
    // change.
    const Case cases[] = {
        {{"register", "show", id, "--format", "pdf"}, 2, QStringLiteral("--format pdf: 'register show' writes it to a file: give --output FILE")},
        {{"register", "show", id, "--format", "odt", "--output", ""}, 2, QStringLiteral("--format odt: 'register show' writes it to a file")},
        {{"register", "show", id, "--format", "report", "--output", pdf}, 2, QStringLiteral("option --output does not apply to 'register show'")},
        {{"register", "show", id, "--format", "pdf", "--output", pdf, "--time", "1"}, 2, QStringLiteral("option --time does not apply")},
        {{"register", "show", other, "--format", "pdf", "--output", pdf}, 1, QStringLiteral("not found: ") + other},
        {{"register", "show", id, "--format", "pdf", "--output", In(QStringLiteral("нет/x.pdf"))}, 2,
         QStringLiteral("Cannot create file ") + In(QStringLiteral("нет/x.pdf"))},
        {{"register", "conclude", id}, 2, QStringLiteral("either --text TEXT or --text-file FILE")},
        {{"register", "conclude", id, "--text", "a", "--text-file", pdf}, 2, QStringLiteral("either --text")},
        {{"register", "conclude", id, "--text-file", In(QStringLiteral("нет.txt"))}, 2, QStringLiteral("--text-file")},
        {{"register", "conclude", other, "--text", "a"}, 1, QStringLiteral("not found: ") + other},
        {{"register", "conclude", id, "--text", QStringLiteral("a") + QChar(0) + QStringLiteral("b")}, 2, QStringLiteral("U+0000")},
    };
    for (const Case& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << S(c.message);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.message)) << r.err.constData();
        // One line end means one line of message, which keeps a failure easy to read and to log.
        // Standard output stays empty, so a script does not take an error for a result.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

// The installed tool as a user runs it: tintoral-cli hands the command to the program that
// draws documents, whose output, exit code and file are the command's.
TEST_F(CliProtocol, TheToolHandsDocumentsToItsDrawingProgram)
{
    const QString pdf = In(QStringLiteral("tool.pdf"));
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // main() sets the offscreen platform for this process, and a child would inherit it. The tool
    // is started without it, and without a runtime directory, so that it has to manage on a
    // machine with no display and still write nothing to its error output.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TINTORAL_CLI), {"register", "show", id, "--format", "pdf", "--output", pdf, "--register", file});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(tool.readAllStandardError(), QByteArray()) << "nothing but the command's own line ever";
    EXPECT_TRUE(PdfText(pdf).contains(Name));

    // The same process object is started again once the first run has finished, and it keeps its
    // environment. This time the format is joined to its option by an equals sign, and a refusal
    // must reach the user as a single line with the tool's name and exit code 2.
    tool.start(QStringLiteral(TINTORAL_CLI), {"register", "show", id, "--format=odt", "--register", file});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 2);
    EXPECT_EQ(tool.readAllStandardError(),
              "tintoral-cli: --format odt: 'register show' writes it to a file: give --output FILE\n");
}

// The picture of a protocol's first page, for the README, drawn from the PDF as a reader's
// program draws it: TINTORAL_SCREENSHOTS=DIR.
TEST_F(Protocol, DrawsItsPictureWhenAsked)
{
    const QString target = qEnvironmentVariable("TINTORAL_SCREENSHOTS");
    if (target.isEmpty())
        GTEST_SKIP() << "TINTORAL_SCREENSHOTS names no folder";
    // A test as a person takes it: each choice in a second or two.
    ProtocolInput input = Sample(RandomTest(2, At(2025, 3, 5, 10, 8, 9, 3)));
    // A fixed seed gives the same picture on each run, so the image changes only when the protocol
    // does.
    QRandomGenerator random(5);
    for (TRecordEvent& event : input.test.record.events)
        if (event.kind == TRecordEvent::Choice)
            event.milliseconds = 700 + random.bounded(1800);
    // The choice times are derived from the record, so they must be computed again after its
    // events were changed; otherwise the protocol would show the times of the played test. The new
    // times run from 700 to 2499 ms.
    input.test.choiceTimes = ChoiceTimesOf(input.test.record);
    // Earlier tests of the subject: this one's ranking with a few neighbours swapped.
    for (int k = 0; k < 5; ++k) {
        // The points are two months apart: June, August, October and December 2024 for the first
        // four. The moment of the fifth is replaced after the loop.
        HistoryPoint point{At(2024, 6 + 2 * k, 5, 10, 0, 0, 3), {}};
        for (int place = 0; place < 8; ++place)
            point.ranking[size_t(place)] = input.test.ranking[place].colour;
        // The number of swaps falls from four to none, so the rankings approach this test's own
        // and the last point equals it. The index goes up to 6, so its neighbour is at most 7, the
        // last place.
        for (int swap = 0; swap < 4 - k; ++swap) {
            const int at = int(random.bounded(7));
            std::swap(point.ranking[size_t(at)], point.ranking[size_t(at + 1)]);
        }
        input.history.append(point);
    }
    // The history has to end with the test that the protocol is about, so the last point takes
    // that test's moment.
    input.history.last().moment = input.test.LocalMoment();
    options.dynamics = true;
    const QString pdf = In(QStringLiteral("picture.pdf"));
    ASSERT_EQ(SaveProtocols(pdf, ProtocolFormat::Pdf, {input}, options), QString());
    const int pages = PdfPages(pdf);
    Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), pdf, In(QStringLiteral("shot"))});
    const std::pair<int, QString> shots[] = {{1, QStringLiteral("protocol.png")}, {pages, QStringLiteral("protocol-last.png")}};
    for (const auto& [page, file] : shots) {
        const QString shot = In(QStringLiteral("shot-%1.png").arg(page));
        const QString name = QDir(target).filePath(file);
        // QFile::copy does not overwrite, so a picture from an earlier run has to be removed
        // first.
        QFile::remove(name);
        ASSERT_TRUE(QFile::copy(shot, name)) << S(shot);
    }
    // The same protocol's ODT as LibreOffice prints its first page.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The pictures of the PDF are already in the target folder at this point, so a machine without
    // LibreOffice still gets those.
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice (libreoffice-writer-nogui) draws the ODT; it is not installed";
    const QString odt = In(QStringLiteral("picture.odt"));
    ASSERT_EQ(SaveProtocols(odt, ProtocolFormat::Odt, {input}, options), QString());
    QProcess convert;
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + In(QStringLiteral("profile")), QStringLiteral("--headless"),
                            QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), In(QStringLiteral("lo")), odt});
    ASSERT_TRUE(convert.waitForFinished(120000));
    Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"),
                                      QStringLiteral("-l"), QStringLiteral("1"), In(QStringLiteral("lo/picture.pdf")), In(QStringLiteral("odt"))});
    const QString name = QDir(target).filePath(QStringLiteral("protocol-odt.png"));
    QFile::remove(name);
    ASSERT_TRUE(QFile::copy(In(QStringLiteral("odt-1.png")), name));
}

} // namespace

int main(int argc, char** argv)
{
    // The documents are laid out with fonts, which need a QGuiApplication; nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform has to be chosen before this object is made, because Qt reads the variable
    // during its construction. A value that the caller has set is respected.
    QGuiApplication app(argc, argv);
    EnableCliProtocols();
    // The tool's own settings (the examiner) and data folder are those of a test.
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
