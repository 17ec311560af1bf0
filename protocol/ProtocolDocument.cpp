#include "protocol/ProtocolDocument.h"

#include "cards/CardColours.h"
#include "chart/LineChart.h"
#include "fonts/Fonts.h"
#include "report/ReportChapters.h"
#include "report/ReportComposer.h"
#include "texts/Plural.h"
#include "validity/Validity.h"
#include "version/Version.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The faces: a serif for the text, a sans-serif for headings, labels and small print. Both
// come with the program's package (fonts-liberation2) and are embedded in the PDF.
const QString SerifFace = QStringLiteral("Liberation Serif");
const QString SansFace = QStringLiteral("Liberation Sans");

// Also the palette's text colour in PaintProtocolPage, for text whose own format names no colour.
const QColor Ink(0x1b, 0x1b, 0x1b);
const QColor Accent(0x1f, 0x3a, 0x5f); // headings
const QColor Muted(0x5f, 0x6b, 0x7a);  // labels and small print
// The thin line under the band at the top of a page.
const QColor Rule(0xc5, 0xcc, 0xd6);

// A block format property that marks a block to be kept on one page with the start of the
// next one: headings, the labels above tables and pictures.
constexpr int KeepWithNextProperty = QTextFormat::UserProperty + 1;
// A block kept on one page with the last two lines of the block before it: the signature
// line under the conclusion.
constexpr int KeepWithPreviousProperty = QTextFormat::UserProperty + 2;

// Millimetres in the document's pixels of 96 per inch.
constexpr qreal Mm(qreal millimetres) { return millimetres * 96.0 / 25.4; }

// One name for each row of a test's fourRows, in the same order.
const char* const FourRowNames[5] = {"Основные цвета", "Синие оттенки", "Зелёные оттенки", "Красные оттенки",
                                     "Жёлтые оттенки"};

// Black or white, whichever reads better on the colour.
QColor TextOn(const QColor& fill)
{
    // A weighted brightness from 0 to 255, green counting most. Pure yellow gives 0.299·255 +
    // 0.587·255 ≈ 226, so black text; pure red gives about 76, so white.
    return 0.299 * fill.red() + 0.587 * fill.green() + 0.114 * fill.blue() > 140 ? QColor(Qt::black) : QColor(Qt::white);
}

// The size is in points, not pixels, so it stays the same on paper whatever the device's
// resolution.
QTextCharFormat Chars(const QString& face, qreal points, const QColor& colour, bool bold = false, bool italic = false)
{
    QTextCharFormat format;
    format.setFontFamilies({face});
    // Qt's OpenDocument writer reads the face from the property of the one family name.
    format.setProperty(QTextFormat::OldFontFamily, face);
    format.setFontPointSize(points);
    format.setForeground(colour);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    // Paper needs no hinting for the screen's pixels, and laying out without it is faster.
    format.setFontHintingPreference(QFont::PreferNoHinting);
    return format;
}

// Margins are in pixels of 96 per inch, hence the Mm() at the callers; the layout scales them to
// the device.
QTextBlockFormat Block(qreal top, qreal bottom, Qt::Alignment alignment = Qt::AlignLeft)
{
    QTextBlockFormat format;
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    format.setAlignment(alignment);
    return format;
}

// An age: "1 год", "2 года", "5 лет", "11 лет", "21 год".
QString Years(int n) { return CountOf(n, QStringLiteral("год"), QStringLiteral("года"), QStringLiteral("лет")); }

QString MomentText(const QDateTime& local) { return local.toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

QString SubjectName(const ProtocolInput& input)
{
    // A name of spaces alone counts as none. The title and the running header both take the name
    // from here, so they agree.
    return input.subject && !input.subject->name.trimmed().isEmpty() ? input.subject->name : QStringLiteral("Без имени");
}

// Writes paragraphs and tables one after another at the end of the document.
class Composer {
public:
    // The page break is only remembered here; Start puts it on the first block written. The cursor
    // is held by reference, so the caller's cursor moves along with the writing.
    Composer(QTextCursor& cursor, bool newPage) : m_cursor(cursor), m_pageBreak(newPage)
    {
        // An empty block has length 1, its separator alone. Without this check the first paragraph
        // would leave an empty line above it.
        m_cursor.movePosition(QTextCursor::End);
        // A document starts with an empty block, which the first paragraph takes.
        m_blockFree = m_cursor.block().length() <= 1 && !m_cursor.currentTable();
    }

    // A paragraph kept on one page with the start of what follows it.
    void Lead(QTextBlockFormat block, const QTextCharFormat& chars, const QString& text)
    {
        block.setProperty(KeepWithNextProperty, true);
        Paragraph(block, chars, text);
    }

    void Paragraph(QTextBlockFormat block, const QTextCharFormat& chars, const QString& text)
    {
        Start(block, chars);
        m_cursor.insertText(text, chars);
    }

    // The image is found by the name in its format, so the picture has to be among the document's
    // resources under that name.
    void Image(QTextBlockFormat block, const QTextImageFormat& image)
    {
        Start(block, QTextCharFormat());
        m_cursor.insertImage(image);
    }

    // Runs of differently formatted text in one paragraph.
    void Runs(QTextBlockFormat block, const QList<std::pair<QTextCharFormat, QString>>& runs)
    {
        // The first run's format also becomes the block's own, which sets the height of a
        // paragraph without text. An empty list leaves an empty paragraph.
        Start(block, runs.isEmpty() ? QTextCharFormat() : runs.first().first);
        for (const auto& [chars, text] : runs)
            m_cursor.insertText(text, chars);
    }

    void Heading(int level, const QString& text)
    {
        QTextBlockFormat block;
        QTextCharFormat chars;
        // The look comes from this switch alone: any level other than 1 and 2 looks like a
        // third-level heading, while the level passed in is stored on the block as it is.
        switch (level) {
        case 1:
            block = Block(Mm(7), Mm(2.5));
            chars = Chars(SansFace, 14, Accent, true);
            break;
        case 2:
            block = Block(Mm(5), Mm(1.5));
            chars = Chars(SansFace, 12, Accent, true);
            break;
        default:
            block = Block(Mm(4), Mm(1));
            chars = Chars(SansFace, 10.5, Ink, true);
        }
        block.setHeadingLevel(level);
        // PaginateProtocol looks for this mark to keep the heading with the first lines below it.
        block.setProperty(KeepWithNextProperty, true);
        Paragraph(block, chars, text);
    }

    // A table at the end of the document; the paragraph after it starts a new block.
    QTextTable* Table(int rows, int columns, const QList<qreal>& widths, qreal top = Mm(1), qreal bottom = Mm(2))
    {
        // The block before the table carries the page break and the space above it, and
        // stays with the table's first row.
        QTextBlockFormat spacer = Block(top, 0);
        spacer.setProperty(KeepWithNextProperty, true);
        // A one-point font keeps the empty spacer block from adding a line's height: the gap above
        // the table is then nearly `top` alone.
        QTextCharFormat tiny = Chars(SansFace, 1, Ink);
        Start(spacer, tiny);
        QTextTableFormat format;
        format.setBorder(0);
        format.setCellSpacing(0);
        format.setCellPadding(0);
        format.setBottomMargin(bottom);
        format.setAlignment(Qt::AlignLeft);
        // A width above zero is fixed; zero lets the column take what the others leave. There
        // should be one width for each column.
        QList<QTextLength> constraints;
        for (qreal width : widths)
            constraints.append(width > 0 ? QTextLength(QTextLength::FixedLength, width)
                                         : QTextLength(QTextLength::VariableLength, 0));
        format.setColumnWidthConstraints(constraints);
        QTextTable* table = m_cursor.insertTable(rows, columns, format);
        // After insertTable the cursor stands in the first cell. Moving to the end takes it to the
        // empty block behind the table, which is marked free so that the next paragraph fills it
        // instead of leaving a blank line.
        m_cursor.movePosition(QTextCursor::End);
        m_blockFree = true;
        return table;
    }

private:
    // Opens the block for whatever is written next; paragraphs, images and the spacers above
    // tables all come through here. That is why one pending break is enough: it lands on the first
    // of them and is cleared at once.
    void Start(QTextBlockFormat block, const QTextCharFormat& chars)
    {

        if (m_pageBreak) {
            block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            m_pageBreak = false;
        }
        if (m_blockFree) {
            // The free block exists already, so its format is replaced instead of a block being
            // inserted. The cursor's character format is set as well, since the block may have
            // been left by a table or a new document.
            m_cursor.setBlockFormat(block);
            m_cursor.setBlockCharFormat(chars);
            m_cursor.setCharFormat(chars);
            m_blockFree = false;
        } else {
            m_cursor.insertBlock(block, chars);
        }
    }

    QTextCursor& m_cursor;
    // A page break still waiting for its block.
    bool m_pageBreak;
    // True while the last block is empty and meant to be filled: at the start of a document and
    // right after a table.
    bool m_blockFree = false;
};

// One cell's text, its padding and its fill.
void Cell(QTextTable* table, int row, int column, const QString& text, const QTextCharFormat& chars,
          Qt::Alignment alignment = Qt::AlignLeft, const QColor& fill = QColor(), qreal verticalPadding = Mm(0.8),
          qreal horizontalPadding = Mm(1.2), QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignMiddle)
{
    QTextTableCell cell = table->cellAt(row, column);
    // Text goes in at the cell's start, so the cell is expected to be empty; text added later goes
    // to its last position, as Results does for the indicator names.
    QTextCursor cursor = cell.firstCursorPosition();
    QTextBlockFormat block;
    block.setAlignment(alignment);
    cursor.setBlockFormat(block);
    cursor.insertText(text, chars);
    // The cell's own format lives where its first block's character format would: set
    // after the text, so that nothing written into the cell replaces it.
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    format.setTopPadding(verticalPadding);
    format.setBottomPadding(verticalPadding);
    format.setLeftPadding(horizontalPadding);
    format.setRightPadding(horizontalPadding);
    format.setVerticalAlignment(vertical);
    // A default QColor is invalid and means no fill.
    if (fill.isValid())
        format.setBackground(fill);
    cell.setFormat(format);
}

// Coloured squares with a number each, and a line of names under them where given.
void Squares(Composer& out, const QList<QColor>& fills, const QStringList& numbers, const QStringList& names, qreal width,
             qreal gap)
{
    // Gaps are columns of their own, as the table has no cell spacing: 8 squares make 15 columns,
    // and square k stands in column 2k. There is no gap after the last square.
    QList<qreal> widths;
    for (qsizetype k = 0; k < fills.size(); ++k) {
        widths.append(width);
        if (k + 1 < fills.size())
            widths.append(gap);
    }
    const int columns = int(widths.size());
    // `numbers` needs an entry for each fill, and so does `names` unless it is empty, which leaves
    // the second row out.
    QTextTable* table = out.Table(names.isEmpty() ? 1 : 2, columns, widths);
    const QTextCharFormat nameChars = Chars(SansFace, 7.5, Muted);
    for (qsizetype k = 0; k < fills.size(); ++k) {
        QTextCharFormat number = Chars(SansFace, 13, TextOn(fills[k]), true);
        // Qt's OpenDocument writer leaves a cell's fill out: the number keeps its colour then.
        number.setBackground(fills[k]);
        Cell(table, 0, int(2 * k), numbers[k], number, Qt::AlignHCenter, fills[k], Mm(2.6));
        // No side padding, so that a long colour name has the column's whole width.
        if (!names.isEmpty())
            Cell(table, 1, int(2 * k), names[k], nameChars, Qt::AlignHCenter, QColor(), Mm(0.8), 0);
    }
}

// The mark works as a chain. The block after a label is usually a table's spacer, marked too, so
// pagination keeps label, spacer and the table's first cell together.
void Label(Composer& out, const QString& text, const QString& note = {})
{
    QList<std::pair<QTextCharFormat, QString>> runs{{Chars(SansFace, 9.5, Ink, true), text}};
    if (!note.isEmpty())
        runs.append({Chars(SansFace, 9, Muted), QStringLiteral(" — ") + note});
    QTextBlockFormat block = Block(Mm(3), Mm(0.5));
    block.setProperty(KeepWithNextProperty, true);
    out.Runs(block, runs);
}

void Header(Composer& out, const ProtocolInput& input, const ProtocolOptions& options)
{
    const StoredTest& test = input.test;
    const QDateTime local = test.LocalMoment();
    out.Paragraph(Block(0, Mm(3)), Chars(SansFace, 20, Accent, true), SubjectName(input));

    QString birth = QStringLiteral("не указан");
    const std::optional<QDate> born = input.subject ? input.subject->birthDate : std::nullopt;
    if (born) {
        // The age on the day of the test, from the full date.
        const QDate day = local.date();
        const int age = day.year() - born->year() - ((day.month() < born->month()
                                                      || (day.month() == born->month() && day.day() < born->day())) ? 1 : 0);
        birth = born->toString(QStringLiteral("dd.MM.yyyy"));
        if (age >= 0 && age < 150)
            birth += QStringLiteral(" (в день теста — %1)").arg(Years(age));
    } else if (input.subject && input.subject->birthYear) {
        const int year = *input.subject->birthYear;
        const int age = local.date().year() - year;
        birth = age >= 0 && age < 150 ? QStringLiteral("%1 (в год теста — %2)").arg(year).arg(Years(age)) : QString::number(year);
    }
    QString sex = QStringLiteral("не указан");
    if (input.subject && input.subject->sex == QStringLiteral("м"))
        sex = QStringLiteral("мужской");
    else if (input.subject && input.subject->sex == QStringLiteral("ж"))
        sex = QStringLiteral("женский");
    else if (input.subject && !input.subject->sex.isEmpty())
        sex = input.subject->sex;
    const std::optional<qint64> took = test.choiceTimes.totalMilliseconds ? test.choiceTimes.totalMilliseconds
                                                                           : ChoiceTimesOf(test.record).totalMilliseconds;
    const QString place = test.origin.IsLink()           ? QStringLiteral("по ссылке, в браузере испытуемого")
                          : options.serverName.isEmpty() ? QStringLiteral("на этом компьютере")
                                                         : QStringLiteral("картотека на сервере %1").arg(options.serverName);
    const QString examiner = options.examiner.trimmed().isEmpty() ? QStringLiteral("____________________")
                                                                  : options.examiner.trimmed();
    QList<std::array<QString, 2>> fields = {
        {born ? QStringLiteral("Дата рождения") : QStringLiteral("Год рождения"), birth},
        {QStringLiteral("Дата теста"), MomentText(local)},
        {QStringLiteral("Пол"), sex},
        {QStringLiteral("Длительность"), DurationText(took)},
        {QStringLiteral("Психолог"), examiner},
        {QStringLiteral("Где проведён"), place},
    };
    // The rest of the subject's card, only what is filled.
    if (const Subject* s = input.subject ? &*input.subject : nullptr) {
        const std::pair<const char*, QString> card[] = {{"Образование", s->education},
                                                         {"Род занятий", s->occupation},
                                                         {"Причина обращения", s->referral},
                                                         {"Группы", s->groups.join(QStringLiteral(", "))}};
        for (const auto& [name, text] : card)
            if (!text.trimmed().isEmpty())
                fields.append({QString::fromUtf8(name), text.trimmed()});
    }
    const QTextCharFormat label = Chars(SansFace, 9, Muted);
    const QTextCharFormat value = Chars(SerifFace, 11, Ink);
    QTextTable* table = out.Table(int(fields.size() + 1) / 2, 4, {Mm(27), Mm(55), Mm(27), 0}, 0, Mm(1));
    for (int k = 0; k < int(fields.size()); ++k) {
        Cell(table, k / 2, 2 * (k % 2), fields[k][0], label, Qt::AlignLeft, QColor(), Mm(0.8), 0,
             QTextCharFormat::AlignTop);
        Cell(table, k / 2, 2 * (k % 2) + 1, fields[k][1], value, Qt::AlignLeft, QColor(), Mm(0.8), Mm(1),
             QTextCharFormat::AlignTop);
        // The smaller label lower by the difference of the ascents: one baseline.
        QTextTableCell cell = table->cellAt(k / 2, 2 * (k % 2));
        QTextTableCellFormat lower = cell.format().toTableCellFormat();
        lower.setTopPadding(Mm(0.8) + QFontMetricsF(value.font()).ascent() - QFontMetricsF(label.font()).ascent());
        cell.setFormat(lower);
    }
    const QTextCharFormat small = Chars(SansFace, 7.5, Muted);
    if (const TestOrigin& link = test.origin; link.IsLink()) {
        QStringList parts{QStringLiteral("Браузер: %1").arg(link.userAgent.isEmpty() ? QStringLiteral("не сообщён") : link.userAgent)};
        if (link.viewportWidth > 0 && link.viewportHeight > 0)
            parts.append(QStringLiteral("окно %1×%2").arg(link.viewportWidth).arg(link.viewportHeight));
        if (link.colourDepth > 0)
            parts.append(QStringLiteral("цвет %1 бит").arg(link.colourDepth));
        parts.append(link.fullScreen ? QStringLiteral("во весь экран") : QStringLiteral("не во весь экран"));
        out.Paragraph(Block(Mm(1), 0), small, parts.join(QStringLiteral("; ")) + u'.');
    }
    QString versions = QStringLiteral("Отчёт составлен программой Tintoral %1 по текстам интерпретаций %2. Номер теста %3.")
                           .arg(test.programVersion, test.catalogueVersion, test.id.toString(QUuid::WithoutBraces));
    if (test.programVersion != QStringLiteral(TINTORAL_VERSION))
        versions += QStringLiteral(" Протокол составлен программой Tintoral %1.").arg(QStringLiteral(TINTORAL_VERSION));
    out.Paragraph(Block(Mm(1), 0), small, versions);
}

void Results(Composer& out, const StoredTest& test, const ValidityLimits& limits)
{
    out.Heading(1, QStringLiteral("Результаты"));
    const ColourRanking ranking = test.Ranking();

    Label(out, QStringLiteral("Ряд восьми цветов"), QStringLiteral("от самого приятного к самому неприятному"));
    QList<QColor> fills;
    QStringList numbers, names;
    for (int colour : ranking) {
        fills.append(ColourFill(colour));
        numbers.append(QString::number(colour));
        names.append(ColourName(colour));
    }
    Squares(out, fills, numbers, names, Mm(17.5), Mm(2));

    Label(out, QStringLiteral("Порядок серых"), QStringLiteral("в порядке выбора, последним — оставшийся"));
    fills.clear();
    numbers.clear();
    for (int grey : test.greyOrder) {
        fills.append(CardFill(Palette[size_t(grey)]));
        numbers.append(QString::number(grey));
    }
    Squares(out, fills, numbers, {}, Mm(11), Mm(2));

    Label(out, QStringLiteral("Четыре цвета"),
          QStringLiteral("сколько раз предпочтён каждый из четырёх цветов раздела: от 3 до 0"));
    QTextTable* rows = out.Table(6, 5, {Mm(38), Mm(14), Mm(14), Mm(14), Mm(14)});
    const QTextCharFormat rowName = Chars(SansFace, 9.5, Ink);
    const QTextCharFormat tally = Chars(SerifFace, 11, Ink);
    for (int k = 1; k <= 4; ++k) {
        const QColor fill = ColourFill(k);
        QTextCharFormat number = Chars(SansFace, 9, TextOn(fill), true);
        number.setBackground(fill);
        Cell(rows, 0, k, QString::number(k), number, Qt::AlignHCenter, fill, Mm(0.6));
    }
    for (int r = 0; r < 5; ++r) {
        Cell(rows, r + 1, 0, QString::fromUtf8(FourRowNames[r]), rowName, Qt::AlignLeft, QColor(), Mm(0.6), 0);
        for (int k = 0; k < 4; ++k)
            Cell(rows, r + 1, k + 1, QString::number(test.fourRows[r][k]), tally, Qt::AlignHCenter, QColor(), Mm(0.6));
    }

    if (const std::optional<Indicators> found = ComputeIndicators(ranking)) {
        Label(out, QStringLiteral("Показатели"));
        const QString values[3] = {QString::number(found->deviation), found->VegetativeText(u','),
                                   QString::number(found->anxiety)};
        QTextTable* table = out.Table(3, 3, {Mm(52), Mm(16), 0});
        for (int k = 0; k < 3; ++k) {
            const auto kind = IndicatorKind(k);
            QTextTableCell name = table->cellAt(k, 0);
            Cell(table, k, 0, IndicatorCode(kind), Chars(SansFace, 9.5, Ink, true), Qt::AlignLeft, QColor(), Mm(1), 0);
            QTextCursor more = name.lastCursorPosition();
            more.insertText(QStringLiteral(" — ") + IndicatorName(kind), Chars(SansFace, 9.5, Ink));
            Cell(table, k, 1, values[k], Chars(SansFace, 13, Accent, true), Qt::AlignHCenter, QColor(), Mm(1));
            Cell(table, k, 2, IndicatorExplanation(kind), Chars(SerifFace, 9.5, Muted), Qt::AlignLeft, QColor(), Mm(1), 0);
        }
    }
    const Validity validity = ValidityOf(test.record, test.contradictory, limits);
    if (!validity.Sound()) {
        Label(out, QStringLiteral("Достоверность ответов"));
        for (const QString& line : validity.Lines())
            out.Paragraph(Block(Mm(0.5), Mm(0.5)), Chars(SerifFace, 10, Muted, false, true), line);
    }
}

// The heading of the structure chapter, whose sections open with a one-line title.
QString StructureHeading()
{
    const int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const QList<ChapterKeys> chapters = KeysByChapter({}, order);
    return chapters.isEmpty() ? QString() : chapters.last().heading;
}

// A section's title in the structure chapter: one line of its own that opens the section,
// with the section's text after it.
bool SectionTitle(const ReportChapter& chapter, qsizetype k)
{
    const ReportParagraph& paragraph = chapter.paragraphs[k];
    return paragraph.opensSection && paragraph.lines == 1 && paragraph.text.size() < 64 && k + 1 < chapter.paragraphs.size()
           && !chapter.paragraphs[k + 1].opensSection;
}

void Report(Composer& out, const StoredTest& test, QStringList* footer)
{
    const ReportContents contents = ReadReportContents(test.reportLines, ReportLetters::Readable);
    static const QString structure = StructureHeading();
    out.Heading(1, QStringLiteral("Интерпретация"));
    const QTextCharFormat text = Chars(SerifFace, 11, Ink);
    const QTextCharFormat norm = Chars(SansFace, 8.5, Muted);
    const QTextCharFormat subheading = Chars(SerifFace, 11, Ink, false, true);
    for (const ReportChapter& chapter : contents.chapters) {
        out.Heading(chapter.main ? 2 : 3, chapter.heading);
        const bool sections = chapter.heading == structure;
        for (qsizetype k = 0; k < chapter.paragraphs.size(); ++k) {
            const ReportParagraph& paragraph = chapter.paragraphs[k];
            if (sections && SectionTitle(chapter, k)) {
                QString title = paragraph.text;
                if (title.endsWith(u'.') && !title.endsWith(QStringLiteral("..")))
                    title.chop(1); // a heading takes no full stop
                out.Heading(3, title);
                continue;
            }
            QTextBlockFormat block = Block(0, Mm(1.2), Qt::AlignJustify);
            block.setLineHeight(115, QTextBlockFormat::ProportionalHeight);
            if (paragraph.indented)
                block.setTextIndent(Mm(5));
            if (paragraph.text.startsWith(QStringLiteral("Норм-фактор"))) {
                block.setAlignment(Qt::AlignLeft);
                out.Lead(block, norm, paragraph.text); // with the text it rates
            } else if (paragraph.text.endsWith(u':') && paragraph.text.size() < 48) {
                block.setAlignment(Qt::AlignLeft);
                out.Paragraph(block, subheading, paragraph.text);
            } else {
                out.Paragraph(block, text, paragraph.text);
            }
        }
    }
    *footer = contents.footer;
}

// The line the psychologist signs and dates, under the conclusion; kept with the last
// lines above it and with the credit below, so that neither stands alone on a page.
void Signature(Composer& out, const QString& examiner, bool underConclusion, bool withCredit)
{
    QTextBlockFormat block = Block(Mm(8), Mm(1));
    if (withCredit)
        block.setProperty(KeepWithNextProperty, true);
    if (underConclusion)
        block.setProperty(KeepWithPreviousProperty, true);
    const QTextCharFormat label = Chars(SansFace, 9, Muted);
    const QTextCharFormat value = Chars(SerifFace, 11, Ink);
    const QString name = examiner.trimmed();
    out.Runs(block, {{label, QStringLiteral("Психолог ")},
                     {value, name.isEmpty() ? QStringLiteral("________________________") : name},
                     {label, QStringLiteral("    Подпись ")},
                     {value, QStringLiteral("________________")},
                     {label, QStringLiteral("    Дата ")},
                     {value, QStringLiteral("«____» ____________ 20____ г.")}});
}

void Conclusion(Composer& out, const QString& conclusion)
{
    // Nothing but white space leaves out the heading as well.
    if (conclusion.trimmed().isEmpty())
        return;
    out.Heading(1, QStringLiteral("Заключение психолога"));
    QTextBlockFormat block = Block(0, Mm(1.2));
    block.setLineHeight(115, QTextBlockFormat::ProportionalHeight);
    QString text = conclusion;
    // Pairs are replaced before single carriage returns; the other way round each "\r\n" would
    // become two line ends and add an empty paragraph.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Empty lines are kept and become empty paragraphs, so the psychologist's spacing survives.
    for (const QString& line : text.split(u'\n'))
        out.Paragraph(block, Chars(SerifFace, 11, Ink), line);
}

void Dynamics(Composer& out, QTextDocument& document, const QList<HistoryPoint>& history, int index)
{
    if (history.size() < 2)
        return;
    out.Heading(1, QStringLiteral("Динамика"));
    out.Lead(Block(0, Mm(1.5)), Chars(SansFace, 9, Muted),
             QStringLiteral("Места восьми цветов в тестах испытуемого до этого теста включительно: "
                            "место 1 (самый приятный цвет) наверху."));
    // Drawn at 300 dots per inch for print.
    const qreal widthMm = 165, heightMm = 72;
    const QImage picture = DynamicsPicture(history, int(widthMm / 25.4 * 300), int(heightMm / 25.4 * 300));
    const QString name = QStringLiteral("tintoral-dynamics-%1.png").arg(index);
    document.addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat image;
    image.setName(name);
    image.setWidth(Mm(widthMm));
    image.setHeight(Mm(heightMm));
    // The credit follows the picture onto its page.
    QTextBlockFormat block = Block(0, Mm(2));
    block.setProperty(KeepWithNextProperty, true);
    out.Image(block, image);
}

void Footer(Composer& out, const QStringList& footer)
{
    // Every line but the last kept with the next: the credit goes whole, and with what is
    // above it (the signature's line keeps with it), never alone on a page.
    for (qsizetype k = 0; k < footer.size(); ++k) {
        QTextBlockFormat block = Block(k == 0 ? Mm(6) : 0, 0);
        if (k + 1 < footer.size())
            block.setProperty(KeepWithNextProperty, true);
        out.Paragraph(block, Chars(SansFace, 7.5, Muted), footer[k]);
    }
}

// The texts at the two ends of a page's top band.
struct Band {
    QString left, right;
};

} // namespace

void AppendProtocol(QTextCursor& cursor, const ProtocolInput& input, const ProtocolOptions& options, bool newPage, int index)
{
    RegisterProgramFonts();
    QTextDocument& document = *cursor.document();
    document.setDocumentMargin(0);
    document.setUseDesignMetrics(true);
    Composer out(cursor, newPage);
    Header(out, input, options);
    Results(out, input.test, options.validity);
    QStringList footer;
    Report(out, input.test, &footer);
    Conclusion(out, input.test.conclusion);
    const bool dynamics = options.dynamics && input.history.size() >= 2;
    Signature(out, options.examiner, !input.test.conclusion.trimmed().isEmpty(), !dynamics);
    if (dynamics)
        Dynamics(out, document, input.history, index);
    Footer(out, footer);
}

void MarkKeptForOdt(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().hasProperty(KeepWithNextProperty))
            continue;
        QTextBlockFormat format;
        format.setNonBreakableLines(true);
        QTextCursor(block).mergeBlockFormat(format);
    }
}

QString RunningHeader(const ProtocolInput& input)
{
    // PaintProtocolPage splits at the tab: the name goes to the left of the band and the moment to
    // the right.
    return SubjectName(input) + u'\t' + MomentText(input.test.LocalMoment());
}

int PaginateProtocol(QTextDocument& document, QPaintDevice* device)
{
    using namespace protocolpage;
    // The document is laid out once, on the device and at the page's width: a document
    // without a page size is not laid out, so neither the layout's creation (which would lay
    // it all out for the screen) nor the device nor the indents below lay it out before that.
    document.setPageSize(QSizeF(0, 0));
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    layout->setPaintDevice(device);
    const qreal perMmX = device->logicalDpiX() / 25.4, perMmY = device->logicalDpiY() / 25.4;
    // The layout scales margins, paddings and widths from pixels of 96 per inch to the
    // device, but takes a first line's indent in the device's own pixels.
    if (device->logicalDpiX() != 96) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (const qreal indent = block.blockFormat().textIndent(); indent != 0) {
                QTextBlockFormat format;
                format.setTextIndent(indent * device->logicalDpiX() / 96.0);
                QTextCursor(block).mergeBlockFormat(format);
            }
        }
    }
    const qreal width = (PageMillimetres.width() - MarginMillimetres.left() - MarginMillimetres.right()) * perMmX;
    const qreal height = (PageMillimetres.height() - MarginMillimetres.top() - MarginMillimetres.bottom()
                          - HeaderBandMillimetres - FooterBandMillimetres)
                         * perMmY;
    document.setPageSize(QSizeF(width, height));
    auto pageOf = [height](qreal y) { return int(std::floor(y / height)); };
    const qreal hair = 0.01 * perMmY; // within a hair of the page's end still counts as on the page
    auto lineTop = [layout](const QTextBlock& b, int i) { return layout->blockBoundingRect(b).top() + b.layout()->lineAt(i).rect().top(); };
    auto lineBottom = [layout](const QTextBlock& b, int i) {
        return layout->blockBoundingRect(b).top() + b.layout()->lineAt(i).rect().bottom();
    };
    auto relayoutFrom = [&document](const QTextBlock& b) {
        // A changed format alone lays out that block again, not what follows it, which the
        // change moves as well.
        document.markContentsDirty(b.position(), document.characterCount() - b.position());
    };
    // A new page before the block, or before the blocks kept with it that lead to it.
    auto breakBefore = [&](QTextBlock b) {
        while (b.previous().isValid() && b.previous().blockFormat().hasProperty(KeepWithNextProperty)
               && !(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
            b = b.previous();
        QTextBlockFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(b).mergeBlockFormat(format);
        relayoutFrom(b);
    };
    // Space above the block so that its lines from `line` on go to the next page and those
    // before it stay (the page ends that much shorter).
    auto pushFrom = [&](const QTextBlock& b, int line) {
        const qreal end = (pageOf(lineTop(b, line - 1) + hair) + 1) * height;
        const qreal room = end - lineBottom(b, line - 1) - hair;
        QTextBlockFormat format;
        format.setTopMargin(b.blockFormat().topMargin() + room * 96.0 / device->logicalDpiY());
        QTextCursor(b).mergeBlockFormat(format);
        relayoutFrom(b);
    };
    auto inTable = [](const QTextBlock& b) { return QTextCursor(b).currentTable() != nullptr; };

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore
            && !block.blockFormat().hasProperty(KeepWithNextProperty))
            continue;
        if (!block.blockFormat().hasProperty(KeepWithNextProperty)) {
            // A paragraph that runs over a page's end leaves at least two lines on each side:
            // no lone first line at a page's foot, no lone last line at the next one's head.
            const QTextLayout* lines = block.layout();
            const int n = lines ? lines->lineCount() : 0;
            if (n < 2 || inTable(block))
                continue;
            const int first = pageOf(lineTop(block, 0) + hair), lastPage = pageOf(lineTop(block, n - 1) + hair);
            if (first == lastPage)
                continue;
            int onFirst = 0, onLast = 0;
            for (int i = 0; i < n; ++i) {
                const int page = pageOf(lineTop(block, i) + hair);
                onFirst += page == first;
                onLast += page == lastPage;
            }
            if (onFirst < 2)
                breakBefore(block);
            else if (onLast < 2 && lastPage == first + 1)
                onFirst >= 3 ? pushFrom(block, n - 2) : breakBefore(block);
            continue;
        }
        // Blocks kept with the next one go together, with the first lines of what follows.
        QTextBlock last = block;
        while (last.next().isValid() && last.next().blockFormat().hasProperty(KeepWithNextProperty))
            last = last.next();
        const QTextBlock text = last.next();
        if (!text.isValid() || block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
            block = last;
            continue;
        }
        // Asking for a block's place lays it out; its lines are known after that.
        const qreal top = layout->blockBoundingRect(block).top();
        const QRectF textRect = layout->blockBoundingRect(text);
        const QTextLayout* lines = text.layout();
        const int shown = std::min(2, lines->lineCount());
        const qreal bottom = shown > 0 ? textRect.top() + lines->lineAt(shown - 1).rect().bottom() : textRect.bottom();
        const QTextBlock previous = block.previous();
        if (block.blockFormat().hasProperty(KeepWithPreviousProperty) && previous.isValid() && !inTable(previous)
            && previous.layout()->lineCount() > 0) {
            // The group goes to the page of the last lines above it: with its last two
            // lines when it has four or more, else with the whole of it.
            const int n = previous.layout()->lineCount();
            if (pageOf(lineBottom(previous, n - 1) - hair) != pageOf(bottom - hair)) {
                n >= 4 ? pushFrom(previous, n - 2) : breakBefore(previous);
                block = last;
                continue;
            }
        }
        if (pageOf(top) != pageOf(bottom - hair))
            breakBefore(block);
        block = last;
    }
    return document.pageCount();
}

void PaintProtocolPage(QPainter& painter, QTextDocument& document, int page, int pages, const QString& runningHeader)
{
    using namespace protocolpage;
    RegisterProgramFonts();
    QPaintDevice* device = painter.device();
    const qreal perMmX = device->logicalDpiX() / 25.4, perMmY = device->logicalDpiY() / 25.4;
    const QRectF inside(MarginMillimetres.left() * perMmX, MarginMillimetres.top() * perMmY,
                        (PageMillimetres.width() - MarginMillimetres.left() - MarginMillimetres.right()) * perMmX,
                        (PageMillimetres.height() - MarginMillimetres.top() - MarginMillimetres.bottom()) * perMmY);
    const QSizeF body = document.pageSize();

    painter.save();
    QFont font(SansFace);
    font.setPointSizeF(8);
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(QFont(font, device));
    const QFontMetricsF metrics(painter.font(), device);
    painter.setPen(Muted);
    // The band on top: what the document is on the first page, then whose it is and when.
    Band band{QStringLiteral("Протокол обследования"), QStringLiteral("Полный цветовой тест Люшера")};
    if (page > 0) {
        const QStringList parts = runningHeader.split(u'\t');
        band = {parts.value(0), parts.value(1)};
    }
    const qreal rightWidth = metrics.horizontalAdvance(band.right);
    const QString left = metrics.elidedText(band.left, Qt::ElideRight, inside.width() - rightWidth - 6 * perMmX);
    const QRectF textLine(inside.left(), inside.top(), inside.width(), metrics.height());
    painter.drawText(textLine, Qt::AlignLeft | Qt::AlignTop, left);
    painter.drawText(textLine, Qt::AlignRight | Qt::AlignTop, band.right);
    const qreal ruleY = inside.top() + metrics.height() + 1.5 * perMmY;
    painter.setPen(QPen(Rule, 0.25 * perMmY));
    painter.drawLine(QPointF(inside.left(), ruleY), QPointF(inside.right(), ruleY));
    // The page number, on the margin's edge.
    painter.setPen(Muted);
    const QRectF footer(inside.left(), inside.bottom() - metrics.height(), inside.width(), metrics.height());
    painter.drawText(footer, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("стр. %1 из %2").arg(page + 1).arg(pages));
    painter.restore();

    painter.save();
    painter.translate(inside.left(), inside.top() + HeaderBandMillimetres * perMmY);
    painter.setClipRect(QRectF(QPointF(0, 0), body));
    painter.translate(0, -page * body.height());
    QAbstractTextDocumentLayout::PaintContext context;
    // Only the lines of this page: a line that ends a page a hair past its end, or starts
    // the next one, is drawn on one page only, so that no hidden copy of it lies under the
    // other page's band for a reader's search or copy to find.
    const qreal hair = 0.5 * perMmY;
    context.clip = QRectF(0, page * body.height() + hair, body.width(), body.height() - 2 * hair);
    context.palette.setColor(QPalette::Text, Ink);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

QImage DynamicsPicture(const QList<HistoryPoint>& history, int width, int height)
{
    RegisterProgramFonts();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(300 / 0.0254));
    image.setDotsPerMeterY(int(300 / 0.0254));

    // The program's chart in the protocol's look: no legend, the colour's number in a square
    // beside its last place, each line in its card's colour with a dark edge so that the
    // light colours show on white. Lengths in a two-hundredth of the height.
    const qreal unit = height / 200.0;
    LineChart chart;
    ChartLook& look = chart.Look();
    look.font = QFont(SansFace);
    look.font.setPixelSize(int(height / 19.0));
    look.panel = false;
    look.legend = false;
    look.tags = true;
    look.ink = Ink;
    look.muted = Muted;
    look.gridColour = QColor(0xe3, 0xe7, 0xec);
    look.gridWidth = unit;
    look.axisColour = QColor();
    look.lineWidth = 2.6 * unit;
    look.casing = QColor(0x55, 0x55, 0x55);
    look.casingWidth = 4.2 * unit;
    look.markerRadius = 3.4 * unit;
    look.markerEdge = look.casing;
    look.markerEdgeWidth = 0.8 * unit;
    look.pointPad = 4 * unit;
    look.margin = 4 * unit;
    look.tickGap = unit;
    look.tagGap = 4 * unit;
    look.tagSize = 14 * unit;

    // The tests evenly one after another, each under its date; place 1 on top.
    const qsizetype n = history.size();
    ChartAxis tests;
    tests.low = 0;
    tests.high = qreal(std::max<qsizetype>(n - 1, 0));
    tests.grid = false;
    for (const HistoryPoint& point : history)
        tests.labels.append(point.moment.toString(QStringLiteral("dd.MM.yy")));
    chart.SetHorizontalAxis(tests);
    ChartAxis places;
    places.low = 1;
    places.high = 8;
    places.tickAnchor = 1;
    places.reversed = true;
    chart.SetValueAxis(0, places);

    QList<ChartSeries> lines;
    for (int colour = 0; colour < 8; ++colour) {
        ChartSeries line;
        line.name = line.tag = QString::number(colour);
        line.colour = ColourFill(colour);
        for (qsizetype k = 0; k < n; ++k) {
            const auto& ranking = history[k].ranking;
            const int place = int(std::find(ranking.begin(), ranking.end(), colour) - ranking.begin());
            line.points.append(QPointF(qreal(k), qreal(std::min(place, 7) + 1)));
        }
        lines.append(line);
    }
    chart.SetSeries(lines);

    QPainter painter(&image);
    // Measured as the pixels of the picture, whatever its resolution says.
    chart.Paint(painter, chart.Layout(QRectF(0, 0, width, height)));
    painter.end();
    return image;
}
