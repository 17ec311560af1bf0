/*
 * Shows a finished report in a window and lets the user save, copy or print it. LoadReport keeps
 * the report twice: as the windows-1251 lines in m_lines, which saving writes, and as decoded text
 * in Txt, which copying and printing read. Both must be set together, or the saved file and the
 * printout would differ. While the seams are active, queued answers take the place of the modal
 * window, the save dialog and the print dialog.
 */
#include "report/Result.h"

#include "app/Application.h"
#include "app/Seams.h"
#include "report/Diag.h"
#include "report/RankingStrip.h"
#include "report/ReportFile.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QVBoxLayout>

TFrmRes* FrmRes = nullptr;

namespace {

constexpr int DesignLeft = 302, DesignTop = 242;
constexpr int DesignClientWidth = 760, DesignClientHeight = 546;
const QColor DesktopColour(0x3A, 0x6E, 0xA5); // the text is drawn in the desktop colour

} // namespace

TFrmRes::TFrmRes(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmRes"));
    setWindowTitle(QStringLiteral("Tintoral - Результаты"));
    // These replace the flags a dialog has by default, so each wanted button is named, including
    // minimise and maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(MainMenu1);
    N1 = MainMenu1->addMenu(QStringLiteral("&Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = N1->addAction(QStringLiteral("&Сохранить"), this, &TFrmRes::N2Click);
    N2->setObjectName(QStringLiteral("N2"));
    N6 = N1->addAction(QStringLiteral("Копировать"), this, &TFrmRes::N6Click);
    N6->setObjectName(QStringLiteral("N6"));
    N3 = N1->addAction(QStringLiteral("&Распечатать"), this, &TFrmRes::N3Click);
    N3->setObjectName(QStringLiteral("N3"));

    Strip = new RankingStrip(this);
    layout->addWidget(Strip);

    Txt = new QPlainTextEdit(this);
    Txt->setObjectName(QStringLiteral("Txt"));
    Txt->setReadOnly(true);
    Txt->setFont(FixedFont(11));
    Txt->setLineWrapMode(QPlainTextEdit::WidgetWidth); // on screen only; the lines stay as they are
    Txt->setWordWrapMode(QTextOption::WordWrap);
    // A bar that is always there keeps the wrap width the same for short and long reports.
    Txt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Txt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = Txt->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, DesktopColour);
    Txt->setPalette(p);
    layout->addWidget(Txt);

    // The menu bar sits inside the window's client area, so its height is added to leave the
    // design height to the strip and the text.
    resize(DesignClientWidth, DesignClientHeight + MainMenu1->sizeHint().height());
    move(DesignLeft, DesignTop);
}

QFileDialog* TFrmRes::SaveDialog()
{
    // Made on first use: a file dialog is costly to build and most runs never save.
    if (!DlgSave) {
        DlgSave = new QFileDialog(this);
        DlgSave->setObjectName(QStringLiteral("DlgSave"));
        DlgSave->setAcceptMode(QFileDialog::AcceptSave);
        DlgSave->setFileMode(QFileDialog::AnyFile);
        DlgSave->setDefaultSuffix(QStringLiteral("TXT"));
        DlgSave->selectFile(QStringLiteral("*.TXT"));
    }
    return DlgSave;
}

void TFrmRes::LoadReport(const QList<QByteArray>& lines)
{
    m_lines = lines;
    // A report without a colour order hands the strip nullopt, so no ranking of an earlier report
    // is passed on.
    Strip->SetRanking(RankingInReport(lines));
    QStringList text;
    for (const QByteArray& line : lines)
        text.append(FromCp1251(line));
    Txt->setReadOnly(false);
    Txt->clear();
    Txt->setPlainText(text.join(u'\n'));
    Txt->setReadOnly(true);
    Txt->moveCursor(QTextCursor::Start);
    Txt->ensureCursorVisible();
}

void TFrmRes::ShowReport(const QList<QByteArray>& lines)
{
    LoadReport(lines);
    if (seams::Active()) {
        QList<std::function<void()>>& visits = seams::Get().resultVisits;
        // The visit is taken off the queue before it runs, so a visit that shows another report
        // gets the next entry and not itself. With an empty queue the call returns at once.
        if (!visits.isEmpty())
            visits.takeFirst()();
        return;
    }
    exec();
}

void TFrmRes::N2Click()
{
    QString name;
    if (seams::Active()) {
        QList<QString>& names = seams::Get().saveFileNames;
        name = names.isEmpty() ? QString() : names.takeFirst();
        // The dialog adds the default suffix to a name typed without one.
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".TXT");
    } else if (SaveDialog()->exec() == QDialog::Accepted && !DlgSave->selectedFiles().isEmpty()) {
        // DlgSave is set here because SaveDialog() in the condition has already made it. A
        // cancelled dialog leaves the name empty, which ends the save without a message.
        name = DlgSave->selectedFiles().first();
    }
    if (name.isEmpty())
        return;
    // Calls SaveDialog() and not DlgSave, which is still null when the name came from the seams.
    SaveDialog()->selectFile(name); // the next save offers the same name
    // Writes the composed bytes and not the text in the view, as windows-1251 whatever suffix the
    // name has.
    const QString error = SaveReport(name, m_lines);
    if (!error.isEmpty())
        ShowErrorBox(error);
}

void TFrmRes::N6Click()
{
    // Copies the whole report whatever is selected; moving the caret afterwards drops the
    // selection and scrolls back to the top.
    QGuiApplication::clipboard()->setText(Txt->toPlainText());
    Txt->moveCursor(QTextCursor::Start);
    Txt->ensureCursorVisible();
}

// Lays the text out as one tall document and draws it through a page-high window that moves down
// by one page height each time. False when the printer cannot start, begin a further page or
// finish.
bool TFrmRes::PrintTo(QPrinter& printer)
{
    printer.setDocName(QStringLiteral("Полный Цветовой Тест Люшера"));
    printer.setFullPage(false);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The page's whole printable area, no margins of its own; wrap at word boundaries.
    const QRectF area(QPointF(0, 0), QSizeF(printer.pageRect(QPrinter::DevicePixel).size()));
    QTextDocument document;
    document.setDocumentMargin(0);
    QFont font = FixedFont(11);
    // 11 pixels * 72 / 96 = 8.25 points. A size in points keeps its physical size at the printer's
    // much higher resolution, where 11 pixels would be tiny.
    font.setPointSizeF(8.25); // an 11-pixel screen font at 96 dots per inch
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QString());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setPlainText(Txt->toPlainText());
    // The layout has to measure with the printer's resolution, and the page size is in the
    // printer's pixels; both must be set before the pages are counted.
    document.documentLayout()->setPaintDevice(&printer);
    document.setPageSize(area.size());
    const int pages = qMax(1, document.pageCount());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, DesktopColour);
    for (int page = 0; page < pages; ++page) {
        // painter.begin has already opened the first page, so only later ones ask for a new page.
        if (page > 0 && !printer.newPage())
            return false;
        painter.save();
        // For page index 2 and height h the document moves up by 2h and the clip covers 2h to 3h.
        // The clip is set after the move because it is given in document coordinates; restore then
        // undoes both for the next page.
        painter.translate(0, -page * area.height());
        context.clip = QRectF(0, page * area.height(), area.width(), area.height());
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    // end() comes first since it finishes the job, and a failure there may show only afterwards in
    // the printer's state.
    return painter.end() && printer.printerState() != QPrinter::Error;
}

void TFrmRes::N3Click()
{
    // Exceptions are turned into the same message as a failed print, so none leaves the slot into
    // Qt's event loop.
    try {
        QPrinter printer(QPrinter::HighResolution);
        bool chosen = false;
        if (seams::Active()) {
            QList<std::function<bool(QPrinter&)>>& setups = seams::Get().printSetups;
            // The queued setup may configure the printer and says whether to print; an empty queue
            // counts as a cancelled dialog.
            chosen = !setups.isEmpty() && setups.takeFirst()(printer);
        } else {
            QPrintDialog dialog(&printer, this);
            chosen = dialog.exec() == QDialog::Accepted;
        }
        if (!chosen)
            return;
        if (!PrintTo(printer))
            ShowErrorMessage(QStringLiteral("Ошибка печати"), QStringLiteral("Невозможно распечатать результаты!"));
    } catch (...) {
        ShowErrorMessage(QStringLiteral("Ошибка печати"), QStringLiteral("Невозможно распечатать результаты!"));
    }
}
