#include "gui/report/ReportWindow.h"

#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/ScreenFit.h"
#include "report/ReportLines.h"
#include "gui/report/RankingStrip.h"
#include "report/ReportFile.h"

#include "ui_ReportWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QSettings>
#include <QTemporaryFile>
#include <QTextDocument>

namespace {

constexpr int DesignLeft = 302, DesignTop = 242;
constexpr int DesignClientWidth = 760, DesignClientHeight = 546;
const QColor DesktopColour(0x3A, 0x6E, 0xA5); // the view's text colour (its palette in the form) on paper too
const QString DocumentName = QStringLiteral("Полный Цветовой Тест Люшера");

// Where the last save went, and its file type, for the next run.
const QString SaveFolderKey = QStringLiteral("save/folder");
const QString SaveTypeKey = QStringLiteral("save/type");

QString NameFilter(ReportFileType type) { return QString::fromUtf8(FileTypeInfo(type).nameFilter); }

// The type of a name filter, whatever name comes with it.
ReportFileType TypeOfFilter(const QString& nameFilter) { return ChooseReportFileType(nameFilter, QString()); }

} // namespace

ReportWindow::ReportWindow(QWidget* parent) : QDialog(parent), m_ui(new Ui::ReportWindow)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmRes"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    m_ui->Txt->setFont(FixedFont(11));
    // The actions keep their designed names: N2 saves, N6 copies, N3 prints.
    connect(m_ui->N2, &QAction::triggered, this, &ReportWindow::Save);
    connect(m_ui->N6, &QAction::triggered, this, &ReportWindow::Copy);
    connect(m_ui->N3, &QAction::triggered, this, &ReportWindow::Print);

    // The ranking strip sits between the menu bar and the report text.
    m_strip = new RankingStrip(this);
    m_ui->Layout->insertWidget(1, m_strip);

    // The designed client area lies below the menu bar, whose height the font decides.
    const int menuHeight = m_ui->MainMenu1->sizeHint().height();
    m_fit = new ScreenFit(
        this, [menuHeight] { return QRect(DesignLeft, DesignTop, DesignClientWidth, DesignClientHeight + menuHeight); },
        ScreenFit::Sizeable, QStringLiteral("FrmRes"), minimumSizeHint());
    m_fit->Place();
}

ReportWindow::~ReportWindow() = default;

QFileDialog* ReportWindow::SaveDialog()
{
    // Made on first use: a file dialog is costly to build and most runs never save.
    if (!m_saveDialog) {
        m_saveDialog = new QFileDialog(this);
        m_saveDialog->setObjectName(QStringLiteral("DlgSave"));
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setFileMode(QFileDialog::AnyFile);
        QStringList filters;
        for (const ReportFileTypeInfo& info : ReportFileTypes)
            filters.append(QString::fromUtf8(info.nameFilter));
        m_saveDialog->setNameFilters(filters);
        // A name typed without a suffix takes the suffix of the type in the list.
        connect(m_saveDialog, &QFileDialog::filterSelected, m_saveDialog, [this](const QString& filter) {
            m_saveDialog->setDefaultSuffix(QLatin1String(FileTypeInfo(TypeOfFilter(filter)).suffix));
        });
        const QSettings settings;
        const ReportFileType type = TypeOfFilter(settings.value(SaveTypeKey).toString());
        m_saveDialog->selectNameFilter(NameFilter(type));
        m_saveDialog->setDefaultSuffix(QLatin1String(FileTypeInfo(type).suffix));
        const QString folder = settings.value(SaveFolderKey).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            m_saveDialog->setDirectory(folder);
        m_saveDialog->selectFile(QStringLiteral("*.") + QLatin1String(FileTypeInfo(type).suffix));
    }
    return m_saveDialog;
}

void ReportWindow::LoadReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking)
{
    m_lines = lines;
    m_strip->SetRanking(ranking);
    QStringList text;
    for (const QByteArray& line : lines)
        text.append(FromCp1251(line));
    m_ui->Txt->setReadOnly(false);
    m_ui->Txt->clear();
    m_ui->Txt->setPlainText(text.join(u'\n'));
    m_ui->Txt->setReadOnly(true);
    m_ui->Txt->moveCursor(QTextCursor::Start);
    m_ui->Txt->ensureCursorVisible();
}

void ReportWindow::ShowReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking)
{
    LoadReport(lines, ranking);
    AppDialogs().Exec(*this);
}

void ReportWindow::Save()
{
    const QString name = AppDialogs().AskFileName(*SaveDialog());
    if (name.isEmpty())
        return;
    SaveAs(name, m_saveDialog->selectedNameFilter());
}

void ReportWindow::SaveAs(const QString& name, const QString& nameFilter)
{
    const ReportFileType type = ChooseReportFileType(nameFilter, name);
    // The next save offers the same name, type and folder, in this run and the next.
    m_saveDialog->selectNameFilter(NameFilter(type));
    m_saveDialog->setDefaultSuffix(QLatin1String(FileTypeInfo(type).suffix));
    m_saveDialog->selectFile(name);
    QSettings settings;
    settings.setValue(SaveFolderKey, QFileInfo(name).absolutePath());
    settings.setValue(SaveTypeKey, NameFilter(type));

    QByteArray bytes;
    if (type == ReportFileType::Pdf) {
        bytes = PdfBytes();
        if (bytes.isEmpty()) {
            ShowErrorBox(QStringLiteral("Cannot write file %1: the PDF could not be made")
                             .arg(QFileInfo(name).absoluteFilePath()));
            return;
        }
    } else {
        bytes = ReportTextBytes(type, m_lines);
    }
    const QString error = SaveFileBytes(name, bytes);
    if (!error.isEmpty())
        ShowErrorBox(error);
}

QByteArray ReportWindow::PdfBytes()
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.close(); // the printer writes it by name
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file.fileName());
    if (!PrintTo(printer, true) || !file.open())
        return {};
    return file.readAll();
}

void ReportWindow::hideEvent(QHideEvent* event)
{
    m_fit->Remember();
    QDialog::hideEvent(event);
}

void ReportWindow::Copy()
{
    QGuiApplication::clipboard()->setText(m_ui->Txt->toPlainText());
    m_ui->Txt->moveCursor(QTextCursor::Start);
    m_ui->Txt->ensureCursorVisible();
}

bool ReportWindow::PrintTo(QPrinter& printer, bool headerAndFooter)
{
    printer.setDocName(DocumentName);
    printer.setFullPage(false);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The page's whole printable area, no margins of its own (less a header and a footer
    // line where asked); wrap at word boundaries.
    const QRectF page(QPointF(0, 0), QSizeF(printer.pageRect(QPrinter::DevicePixel).size()));
    QTextDocument document;
    document.setDocumentMargin(0);
    QFont font = FixedFont(11);
    font.setPointSizeF(8.25); // an 11-pixel screen font at 96 dots per inch
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QString());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setPlainText(m_ui->Txt->toPlainText());
    document.documentLayout()->setPaintDevice(&printer);
    const QFontMetricsF metrics(font, &printer);
    const qreal band = headerAndFooter ? 2 * metrics.lineSpacing() : 0; // a line and a gap
    const QRectF area = page.adjusted(0, band, 0, -band);
    document.setPageSize(area.size());
    const int pages = qMax(1, document.pageCount());
    // The report's moment is its first line, the time stamp.
    const QString moment = m_lines.isEmpty() ? QString() : FromCp1251(m_lines.first());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, DesktopColour);
    for (int n = 0; n < pages; ++n) {
        if (n > 0 && !printer.newPage())
            return false;
        if (headerAndFooter) {
            painter.save();
            painter.setFont(font);
            painter.setPen(DesktopColour);
            const QRectF header(page.left(), page.top(), page.width(), metrics.lineSpacing());
            painter.drawText(header, Qt::AlignLeft | Qt::AlignTop, DocumentName);
            painter.drawText(header, Qt::AlignRight | Qt::AlignTop, moment);
            const QRectF footer(page.left(), page.bottom() - metrics.lineSpacing(), page.width(), metrics.lineSpacing());
            painter.drawText(footer, Qt::AlignHCenter | Qt::AlignBottom,
                             QStringLiteral("стр. %1 из %2").arg(n + 1).arg(pages));
            painter.restore();
        }
        painter.save();
        painter.translate(area.left(), area.top() - n * area.height());
        context.clip = QRectF(0, n * area.height(), area.width(), area.height());
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return painter.end() && printer.printerState() != QPrinter::Error;
}

void ReportWindow::Print()
{
    try {
        QPrinter printer(QPrinter::HighResolution);
        if (!AppDialogs().SetUpPrinter(printer, this))
            return;
        if (!PrintTo(printer))
            ShowErrorMessage(QStringLiteral("Ошибка печати"), QStringLiteral("Невозможно распечатать результаты!"));
    } catch (...) {
        ShowErrorMessage(QStringLiteral("Ошибка печати"), QStringLiteral("Невозможно распечатать результаты!"));
    }
}
