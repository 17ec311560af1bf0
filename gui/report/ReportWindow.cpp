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

TFrmRes* FrmRes = nullptr;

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

TFrmRes::TFrmRes(QWidget* parent) : QDialog(parent), ui(new Ui::TFrmRes)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmRes"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    ui->Txt->setFont(FixedFont(11));
    connect(ui->N2, &QAction::triggered, this, &TFrmRes::N2Click);
    connect(ui->N6, &QAction::triggered, this, &TFrmRes::N6Click);
    connect(ui->N3, &QAction::triggered, this, &TFrmRes::N3Click);

    // The ranking strip sits between the menu bar and the report text.
    Strip = new RankingStrip(this);
    ui->Layout->insertWidget(1, Strip);

    // The designed client area lies below the menu bar, whose height the font decides.
    const int menuHeight = ui->MainMenu1->sizeHint().height();
    m_fit = new ScreenFit(
        this, [menuHeight] { return QRect(DesignLeft, DesignTop, DesignClientWidth, DesignClientHeight + menuHeight); },
        ScreenFit::Sizeable, QStringLiteral("FrmRes"), minimumSizeHint());
    m_fit->Place();
}

TFrmRes::~TFrmRes() { delete ui; }

QFileDialog* TFrmRes::SaveDialog()
{
    // Made on first use: a file dialog is costly to build and most runs never save.
    if (!DlgSave) {
        DlgSave = new QFileDialog(this);
        DlgSave->setObjectName(QStringLiteral("DlgSave"));
        DlgSave->setAcceptMode(QFileDialog::AcceptSave);
        DlgSave->setFileMode(QFileDialog::AnyFile);
        QStringList filters;
        for (const ReportFileTypeInfo& info : ReportFileTypes)
            filters.append(QString::fromUtf8(info.nameFilter));
        DlgSave->setNameFilters(filters);
        // A name typed without a suffix takes the suffix of the type in the list.
        connect(DlgSave, &QFileDialog::filterSelected, DlgSave, [this](const QString& filter) {
            DlgSave->setDefaultSuffix(QLatin1String(FileTypeInfo(TypeOfFilter(filter)).suffix));
        });
        const QSettings settings;
        const ReportFileType type = TypeOfFilter(settings.value(SaveTypeKey).toString());
        DlgSave->selectNameFilter(NameFilter(type));
        DlgSave->setDefaultSuffix(QLatin1String(FileTypeInfo(type).suffix));
        const QString folder = settings.value(SaveFolderKey).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            DlgSave->setDirectory(folder);
        DlgSave->selectFile(QStringLiteral("*.") + QLatin1String(FileTypeInfo(type).suffix));
    }
    return DlgSave;
}

void TFrmRes::LoadReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking)
{
    m_lines = lines;
    Strip->SetRanking(ranking);
    QStringList text;
    for (const QByteArray& line : lines)
        text.append(FromCp1251(line));
    ui->Txt->setReadOnly(false);
    ui->Txt->clear();
    ui->Txt->setPlainText(text.join(u'\n'));
    ui->Txt->setReadOnly(true);
    ui->Txt->moveCursor(QTextCursor::Start);
    ui->Txt->ensureCursorVisible();
}

void TFrmRes::ShowReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking)
{
    LoadReport(lines, ranking);
    AppDialogs().Exec(*this);
}

void TFrmRes::N2Click()
{
    const QString name = AppDialogs().AskFileName(*SaveDialog());
    if (name.isEmpty())
        return;
    SaveAs(name, DlgSave->selectedNameFilter());
}

void TFrmRes::SaveAs(const QString& name, const QString& nameFilter)
{
    const ReportFileType type = ChooseReportFileType(nameFilter, name);
    // The next save offers the same name, type and folder, in this run and the next.
    DlgSave->selectNameFilter(NameFilter(type));
    DlgSave->setDefaultSuffix(QLatin1String(FileTypeInfo(type).suffix));
    DlgSave->selectFile(name);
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

QByteArray TFrmRes::PdfBytes()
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

void TFrmRes::hideEvent(QHideEvent* event)
{
    m_fit->Remember();
    QDialog::hideEvent(event);
}

void TFrmRes::N6Click()
{
    QGuiApplication::clipboard()->setText(ui->Txt->toPlainText());
    ui->Txt->moveCursor(QTextCursor::Start);
    ui->Txt->ensureCursorVisible();
}

bool TFrmRes::PrintTo(QPrinter& printer, bool headerAndFooter)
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
    document.setPlainText(ui->Txt->toPlainText());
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

void TFrmRes::N3Click()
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
