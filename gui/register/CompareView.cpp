/*
 * Shows how one test differs from another in colour places, indicators and report chapters.
 * SetTests is the entry: it sorts the two by moment, fills the squares, arrows and table, then
 * compares the chapters and keeps their headings and texts in parallel lists indexed by chapter
 * number. The list of changed chapters holds those numbers, and its current row drives
 * ShowChapter, which marks the differing words in the two text panes. OpenReports builds both
 * whole reports from the same kept lists, so it has something to show only after SetTests.
 */
#include "gui/register/CompareView.h"

#include "cards/CardColours.h"
#include "register/StoredTest.h"
#include "gui/report/RankingStrip.h"

#include "gui/common/Dialogs.h"
#include "gui/common/ScreenFit.h"
#include "report/ReportChapters.h"
#include "report/WordDifference.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Places count from 0; a colour absent from the ranking gives one past the last place.
int PlaceOf(const ColourRanking& ranking, int colour)
{
    return int(std::find(ranking.begin(), ranking.end(), colour) - ranking.begin());
}

// A signed change as on screen: "+2", "−1", "0" (a true minus sign).
QString Signed(const QString& magnitude, int sign)
{
    // The magnitude comes without a sign of its own, and of `sign` only its side of zero matters,
    // so the change itself can be passed: "3" with -3 gives "−3".
    return sign > 0 ? u'+' + magnitude : sign < 0 ? QStringLiteral("−") + magnitude : magnitude;
}

// The marks of a difference: what the earlier text has and the later lacks, and the other way.
const char* const EarlierMark = "#ffc9c9";
const char* const LaterMark = "#c4efc4";

// The text as HTML paragraphs, one a line, the ranges on the mark's background; the first
// range carries the anchor "difference".
QString MarkedHtml(const QString& text, const QList<std::pair<int, int>>& ranges, const char* mark)
{
    // One flag for each character lets ranges come in any order, touch or overlap and still give
    // one unbroken mark. Each range must lie within the text, as the fill does not check it.
    std::vector<bool> inRange(size_t(text.size()), false);
    for (const auto& [start, length] : ranges)
        std::fill(inRange.begin() + start, inRange.begin() + start + length, true);
    const QString open = QStringLiteral("<span style=\"background-color:%1\">").arg(QLatin1String(mark));
    QString html = QStringLiteral("<p>");
    bool inside = false, anchored = false;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const bool marked = inRange[size_t(k)];
        // A mark cannot run across paragraphs, so it is closed at the line's end and opened again
        // by the next marked character. In "ab", newline, "cd" the range from 1 of length 3 gives
        // two marks, one round "b" and one round "c".
        if (text[k] == u'\n') {
            if (inside)
                html += QStringLiteral("</span>");
            inside = false;
            html += QStringLiteral("</p><p>");
            continue;
        }
        // Only a change between marked and unmarked writes a tag; characters in the middle of a
        // run add just themselves. The anchor is written once, ahead of the first run, for
        // ShowChapter to scroll to.
        if (marked && !inside) {
            if (!anchored)
                html += QStringLiteral("<a name=\"difference\"></a>");
            anchored = true;
            html += open;
        } else if (!marked && inside) {
            html += QStringLiteral("</span>");
        }
        inside = marked;
        // Escaped one character at a time, after its flag is read, because the ranges count
        // characters of the plain text and not of the HTML.
        html += QString(text[k]).toHtmlEscaped();
    }
    // A run that reaches the end of the text has met no unmarked character to close it.
    if (inside)
        html += QStringLiteral("</span>");
    return html + QStringLiteral("</p>");
}

// A chapter's heading without the colon that some end with, for a list in running text.
QString Bare(QString heading)
{
    if (heading.endsWith(u':'))
        heading.chop(1);
    return heading;
}

// Makes a pane for report text. Links are not followed, so a click cannot replace the report
// shown, and the minimum width keeps a pane readable when the splitter is dragged.
QTextBrowser* MakeText(const QString& name, QWidget* parent)
{
    auto* text = new QTextBrowser(parent);
    text->setObjectName(name);
    text->setOpenLinks(false);
    text->setMinimumWidth(160);
    return text;
}

} // namespace

// Keeps the two rows of squares only to ask them for their geometry; they must live as long as the
// arrows do, which CompareView ensures by being the parent of all three.
ShiftArrows::ShiftArrows(ColourSquares* upper, ColourSquares* lower, QWidget* parent)
    : QWidget(parent), m_upper(upper), m_lower(lower)
{
    setObjectName(QStringLiteral("CompareArrows"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ShiftArrows::SetRankings(const ColourRanking& upper, const ColourRanking& lower)
{
    m_from = upper;
    m_to = lower;
    // Upper place less lower place, so moving towards the front is positive: a colour at place 5
    // above and 2 below gets 3, and one going from 0 to 4 gets -4.
    for (int colour = 0; colour < 8; ++colour)
        m_shifts[size_t(colour)] = PlaceOf(upper, colour) - PlaceOf(lower, colour);
    update();
}

// As wide as the upper squares, so that an x taken from the squares means the same here.
QSize ShiftArrows::sizeHint() const { return QSize(m_upper->sizeHint().width(), 56); }

void ShiftArrows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = 2, bottom = height() - 3;
    for (int colour = 0; colour < 8; ++colour) {
        // The squares' own coordinates are used without mapping. This holds while both rows and
        // the arrows start at the same left edge, as the constructor's grid lays them out.
        const qreal x0 = m_upper->SquareRect(PlaceOf(m_from, colour)).center().x() + 0.5;
        const qreal x1 = m_lower->SquareRect(PlaceOf(m_to, colour)).center().x() + 0.5;
        const QColor ink = ColourFill(colour);
        painter.setPen(QPen(ink, 2));
        // The line stops short of the tip, so that its 2-pixel width does not blunt the point of
        // the head.
        painter.drawLine(QPointF(x0, top), QPointF(x1, bottom - 5));
        // The head points down, along the line.
        const QPointF tip(x1, bottom);
        const QLineF along(QPointF(x0, top), tip);
        // Cut to length 1, the line gives its direction, and a quarter turn of that gives the
        // normal. The head is a triangle 8 long and 8 wide: for a vertical arrow with its tip at
        // (50, 53) the direction is (0, 1) and the back corners are (46, 45) and (54, 45).
        QLineF side = along;
        side.setLength(1);
        const QPointF unit = side.p2() - side.p1();
        const QPointF normal(-unit.y(), unit.x());
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(tip - unit * 8 + normal * 4);
        head.lineTo(tip - unit * 8 - normal * 4);
        head.closeSubpath();
        painter.fillPath(head, ink);
    }
}

CompareView::CompareView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CompareView"));
    m_upperCaption = new QLabel(this);
    m_upperCaption->setObjectName(QStringLiteral("CompareUpperCaption"));
    m_lowerCaption = new QLabel(this);
    m_lowerCaption->setObjectName(QStringLiteral("CompareLowerCaption"));
    m_upper = new ColourSquares(26, this);
    m_upper->setObjectName(QStringLiteral("CompareUpper"));
    m_lower = new ColourSquares(26, this);
    m_lower->setObjectName(QStringLiteral("CompareLower"));
    m_arrows = new ShiftArrows(m_upper, m_lower, this);

    m_indicators = new QTableWidget(3, 3, this);
    m_indicators->setObjectName(QStringLiteral("CompareIndicators"));
    m_indicators->setHorizontalHeaderLabels(
        {QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Изменение")});
    m_indicators->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_indicators->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_indicators->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The row number is taken as the IndicatorKind, here and in SetTests, so the enumeration's
    // values 0 to 2 are the order of the rows.
    for (int k = 0; k < 3; ++k) {
        auto* header = new QTableWidgetItem(IndicatorCode(IndicatorKind(k)));
        header->setToolTip(IndicatorName(IndicatorKind(k)) + QStringLiteral(": ") + IndicatorExplanation(IndicatorKind(k)));
        m_indicators->setVerticalHeaderItem(k, header);
    }
    // The table takes the size of its contents and has no scroll bars, so whatever did not fit
    // would be out of reach; SetTests therefore sets the height anew once the cells are filled.
    m_indicators->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_indicators->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_indicators->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The changed chapters on the left; the chosen one's two texts beside them.
    m_changed = new QListWidget(this);
    m_changed->setObjectName(QStringLiteral("CompareChanged"));
    m_changed->setToolTip(QStringLiteral("Двойной щелчок открывает оба отчёта целиком"));
    m_changed->setMinimumWidth(140);
    m_changed->setWordWrap(true);
    m_changed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_unchanged = new QLabel(this);
    m_unchanged->setObjectName(QStringLiteral("CompareUnchanged"));
    m_unchanged->setWordWrap(true);
    m_unchanged->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_earlierCaption = new QLabel(this);
    m_earlierCaption->setObjectName(QStringLiteral("CompareEarlierCaption"));
    m_laterCaption = new QLabel(this);
    m_laterCaption->setObjectName(QStringLiteral("CompareLaterCaption"));
    m_earlierText = MakeText(QStringLiteral("CompareEarlierText"), this);
    m_laterText = MakeText(QStringLiteral("CompareLaterText"), this);
    auto* open = new QPushButton(QStringLiteral("Оба отчёта целиком…"), this);
    open->setObjectName(QStringLiteral("CompareOpenReports"));
    // What is passed on is the chapter number stored in the item, not the row, since unchanged
    // chapters have no row. With nothing selected, -1 leaves the choice to OpenReports.
    connect(open, &QPushButton::clicked, this, [this] { OpenReports(m_changed->currentRow() >= 0
                                                                       ? m_changed->currentItem()->data(Qt::UserRole).toInt()
                                                                       : -1); });
    // The row is -1 when no item is current, and there is then no chapter to show.
    connect(m_changed, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ShowChapter(m_changed->item(row)->data(Qt::UserRole).toInt());
    });
    connect(m_changed, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenReports(item->data(Qt::UserRole).toInt()); });

    auto* rankings = new QGridLayout;
    rankings->addWidget(m_upperCaption, 0, 0);
    rankings->addWidget(m_upper, 0, 1, Qt::AlignLeft);
    rankings->addWidget(m_arrows, 1, 1, Qt::AlignLeft);
    rankings->addWidget(m_lowerCaption, 2, 0);
    rankings->addWidget(m_lower, 2, 1, Qt::AlignLeft);
    // No gap between the rows, so that the arrows reach from one row of squares to the other.
    rankings->setVerticalSpacing(0);
    rankings->setColumnStretch(2, 1);

    auto* top = new QHBoxLayout;
    top->addLayout(rankings, 1);
    top->addWidget(m_indicators, 0, Qt::AlignTop);

    // Puts a caption and its body into one holder, so that they move and resize together as one
    // pane of the splitter. The body takes all the spare height; the holder's layout makes both
    // its children.
    const auto column = [this](QWidget* caption, QWidget* body) {
        auto* holder = new QWidget(this);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(caption);
        layout->addWidget(body, 1);
        return holder;
    };
    auto* changedCaption = new QLabel(QStringLiteral("Изменившиеся главы:"), this);
    changedCaption->setWordWrap(true);
    auto* chapters = new QSplitter(Qt::Horizontal, this);
    chapters->setObjectName(QStringLiteral("CompareChapters"));
    chapters->setChildrenCollapsible(false);
    chapters->addWidget(column(changedCaption, m_changed));
    chapters->addWidget(column(m_earlierCaption, m_earlierText));
    chapters->addWidget(column(m_laterCaption, m_laterText));
    chapters->setStretchFactor(0, 2);
    chapters->setStretchFactor(1, 3);
    chapters->setStretchFactor(2, 3);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_unchanged, 1);
    bottom->addWidget(open, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(chapters, 1);
    layout->addLayout(bottom);
}

void CompareView::SetTests(const StoredTest& first, const StoredTest& second)
{
    // Tests with equal moments stay in the order they were given.
    const bool inOrder = first.moment <= second.moment;
    const StoredTest& earlier = inOrder ? first : second;
    const StoredTest& later = inOrder ? second : first;
    const ColourRanking from = earlier.Ranking(), to = later.Ranking();
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
    m_earlierMoment = earlier.LocalMoment().toString(format);
    m_laterMoment = later.LocalMoment().toString(format);
    m_upperCaption->setText(m_earlierMoment);
    m_lowerCaption->setText(m_laterMoment);
    m_upper->SetRanking(from);
    m_lower->SetRanking(to);
    m_arrows->SetRankings(from, to);
    QStringList shifts;
    // The arrows have just worked out the shifts in SetRankings, so the tooltip reads them from
    // there and cannot disagree with the drawing.
    for (int colour = 0; colour < 8; ++colour)
        shifts.append(QStringLiteral("%1: %2").arg(colour).arg(Signed(QString::number(std::abs(m_arrows->Shifts()[colour])),
                                                                      m_arrows->Shifts()[colour])));
    m_arrows->setToolTip(QStringLiteral("Сдвиг каждого цвета (мест вверх «+», вниз «−»): ") + shifts.join(QStringLiteral(", ")));

    // Indicators may be lacking for a ranking. A change needs both sides, so if either is missing
    // the whole table shows dashes, the side that has values included.
    const std::optional<Indicators> a = ComputeIndicators(from), b = ComputeIndicators(to);
    for (int k = 0; k < 3; ++k) {
        QString cells[3] = {QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")};
        if (a && b) {
            if (k == VegetativeIndicator) {
                // The difference is taken in whole hundredths, so no rounding enters. Its size
                // goes through a temporary Indicators to be written just as the two values are,
                // and Signed adds the sign: from 120 to 95 the change is -25, the size 25, and a
                // minus is put before it.
                const int change = b->vegetativeHundredths - a->vegetativeHundredths;
                Indicators magnitude;
                magnitude.vegetativeHundredths = std::abs(change);
                cells[0] = a->VegetativeText(u',');
                cells[1] = b->VegetativeText(u',');
                cells[2] = Signed(magnitude.VegetativeText(u','), change);
            } else {
                const int x = k == DeviationIndicator ? a->deviation : a->anxiety;
                const int y = k == DeviationIndicator ? b->deviation : b->anxiety;
                cells[0] = QString::number(x);
                cells[1] = QString::number(y);
                cells[2] = Signed(QString::number(std::abs(y - x)), y - x);
            }
        }
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            // The table owns its items and deletes the one replaced, so SetTests can be called
            // again and again.
            m_indicators->setItem(k, c, item);
        }
    }

    // The table as tall as its three rows, no empty space below them.
    m_indicators->resizeRowsToContents();
    // Row heights are read only after the rows were fitted to their new contents; the frame counts
    // twice, for top and bottom.
    int height = m_indicators->horizontalHeader()->sizeHint().height() + 2 * m_indicators->frameWidth();
    for (int row = 0; row < 3; ++row)
        height += m_indicators->rowHeight(row);
    m_indicators->setFixedHeight(height);

    // A chapter changed when the keys that chose its text, or the text itself, differ.
    const QList<ChapterKeys> before = earlier.Chapters();
    // Chapters of the two tests are paired by their position in the lists.
    const QList<ChapterKeys> after = later.Chapters();
    m_earlierChapters = ChapterTexts(earlier.reportLines);
    m_laterChapters = ChapterTexts(later.reportLines);
    m_headings.clear();
    m_changed->clear();
    QStringList unchanged;
    for (qsizetype k = 0; k < before.size(); ++k) {
        const QString heading = before[k].heading;
        m_headings.append(heading);
        // value() gives an empty default past the end of a list, so a chapter the later test lacks
        // is compared with nothing instead of being read out of range.
        if (before[k].keys == after.value(k).keys && m_earlierChapters.value(k) == m_laterChapters.value(k)) {
            unchanged.append(Bare(heading));
        } else {
            auto* item = new QListWidgetItem(heading, m_changed);
            // Rows and chapters part ways as soon as one chapter is unchanged: if chapters 0, 3
            // and 5 changed, rows 0, 1 and 2 carry 0, 3 and 5.
            item->setData(Qt::UserRole, int(k));
        }
    }
    m_unchanged->setText(unchanged.isEmpty() ? QStringLiteral("Все главы отчёта изменились.")
                                             : QStringLiteral("Без изменений: ") + unchanged.join(QStringLiteral("; ")) + u'.');
    if (m_changed->count() > 0) {
        // Making the row current runs ShowChapter through the list's signal, so the headings,
        // texts and moments must all be in place by now. The list was cleared before, so row 0
        // counts as a new choice even if it was current for the last pair of tests.
        m_changed->setCurrentRow(0);
    } else {
        // No row can become current here, so ShowChapter does not run and the panes left from an
        // earlier pair are overwritten by hand.
        m_earlierCaption->setText(m_earlierMoment);
        m_laterCaption->setText(m_laterMoment);
        m_earlierText->setPlainText(QStringLiteral("Тексты всех глав совпадают."));
        m_laterText->clear();
    }
}

// `chapter` indexes the kept lists, not the rows of the changed list.
void CompareView::ShowChapter(int chapter)
{
    const QString heading = m_headings.value(chapter);
    m_earlierCaption->setText(QStringLiteral("%1, первый тест").arg(m_earlierMoment));
    m_laterCaption->setText(QStringLiteral("%1, второй тест").arg(m_laterMoment));
    const QString missing = QStringLiteral("Текст этой главы не сохранён в картотеке.");
    const QString earlier = m_earlierChapters.value(chapter), later = m_laterChapters.value(chapter);
    // Both sides come from one comparison: `first` holds ranges in the earlier text, `second`
    // ranges in the later one.
    const TextDifference difference = WordDifference(earlier, later);
    const QString title = QStringLiteral("<h4>%1</h4>").arg(heading.toHtmlEscaped());
    // The heading and the note for a text that was not stored stay outside the comparison, so they
    // are never marked.
    m_earlierText->setHtml(title + (earlier.isEmpty() ? missing : MarkedHtml(earlier, difference.first, EarlierMark)));
    m_laterText->setHtml(title + (later.isEmpty() ? missing : MarkedHtml(later, difference.second, LaterMark)));
    // The first difference in sight.
    for (QTextBrowser* text : {m_earlierText, m_laterText})
        text->scrollToAnchor(QStringLiteral("difference"));
}

void CompareView::OpenReports(int chapter)
{
    // No tests have been set yet, so there are no reports to open.
    if (m_headings.isEmpty())
        return;
    // Without a chapter given, the first changed one is taken; when none changed, `chapter` stays
    // negative until the target is named below.
    if (chapter < 0 && m_changed->count() > 0)
        chapter = m_changed->item(0)->data(Qt::UserRole).toInt();
    QDialog window(this);
    window.setObjectName(QStringLiteral("FrmCompareReports"));
    window.setWindowTitle(QStringLiteral("Два отчёта: %1 и %2").arg(m_earlierMoment, m_laterMoment));
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                          | Qt::WindowCloseButtonHint);
    QTextBrowser* texts[2] = {MakeText(QStringLiteral("CompareEarlierReport"), &window),
                              MakeText(QStringLiteral("CompareLaterReport"), &window)};
    // Every chapter under its heading, the differing words marked; the chosen chapter in sight.
    QString html[2];
    // The anchors have the same names on both sides, so one target scrolls both reports to the
    // same chapter. A chapter without stored text keeps its heading, which leaves the two columns
    // with the same sequence of headings.
    for (int k = 0; k < m_headings.size(); ++k) {
        const QString anchor = QStringLiteral("<a name=\"chapter%1\"></a>").arg(k);
        const QString heading = QStringLiteral("%1<h4>%2</h4>").arg(anchor, m_headings[k].toHtmlEscaped());
        const QString earlier = m_earlierChapters.value(k), later = m_laterChapters.value(k);
        const TextDifference difference = WordDifference(earlier, later);
        html[0] += heading + MarkedHtml(earlier, difference.first, EarlierMark);
        html[1] += heading + MarkedHtml(later, difference.second, LaterMark);
    }
    auto* splitter = new QSplitter(Qt::Horizontal, &window);
    const QString captions[2] = {QStringLiteral("%1, первый тест").arg(m_earlierMoment),
                                 QStringLiteral("%1, второй тест").arg(m_laterMoment)};
    for (int side = 0; side < 2; ++side) {
        texts[side]->setHtml(html[side]);
        auto* holder = new QWidget(splitter);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new QLabel(captions[side], holder));
        column->addWidget(texts[side], 1);
        splitter->addWidget(holder);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    // The Close button has the reject role, so it reports through rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);
    auto* fit = new ScreenFit(
        &window, [] { return QRect(QPoint(160, 60), QSize(1100, 760)); }, ScreenFit::Sizeable, QString(),
        QSize(360, 240));
    fit->Place();
    // A negative number still left here means that no chapter changed, and the reports open at
    // "chapter0", the top.
    const QString target = QStringLiteral("chapter%1").arg(std::max(chapter, 0));
    // Scrolled once laid out at its size.
    window.show();
    for (QTextBrowser* text : texts)
        text->scrollToAnchor(target);
    // Runs until the window is closed; the window lives on the stack, and its panes go with it on
    // return.
    AppDialogs().Exec(window);
}
