#include "report/Result.h"

#include "app/Application.h"
#include "app/Dialogs.h"
#include "report/Diag.h"
#include "report/ReportFile.h"

#include "ui_Result.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

TFrmRes* FrmRes = nullptr;

namespace {

constexpr int DesignLeft = 302, DesignTop = 242;
constexpr int DesignClientWidth = 760, DesignClientHeight = 546;
const QColor DesktopColour(0x3A, 0x6E, 0xA5); // the view's text colour (its palette in the form) on paper too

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

    // The designed client area lies below the menu bar, whose height the font decides.
    resize(DesignClientWidth, DesignClientHeight + ui->MainMenu1->sizeHint().height());
    move(DesignLeft, DesignTop);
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
        DlgSave->setDefaultSuffix(QStringLiteral("TXT"));
        DlgSave->selectFile(QStringLiteral("*.TXT"));
    }
    return DlgSave;
}

void TFrmRes::LoadReport(const QList<QByteArray>& lines)
{
    m_lines = lines;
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

void TFrmRes::ShowReport(const QList<QByteArray>& lines)
{
    LoadReport(lines);
    AppDialogs().Exec(*this);
}

void TFrmRes::N2Click()
{
    const QString name = AppDialogs().AskFileName(*SaveDialog());
    if (name.isEmpty())
        return;
    SaveDialog()->selectFile(name); // the next save offers the same name
    const QString error = SaveReport(name, m_lines);
    if (!error.isEmpty())
        ShowErrorBox(error);
}

void TFrmRes::N6Click()
{
    QGuiApplication::clipboard()->setText(ui->Txt->toPlainText());
    ui->Txt->moveCursor(QTextCursor::Start);
    ui->Txt->ensureCursorVisible();
}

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
    font.setPointSizeF(8.25); // an 11-pixel screen font at 96 dots per inch
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QString());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setPlainText(ui->Txt->toPlainText());
    document.documentLayout()->setPaintDevice(&printer);
    document.setPageSize(area.size());
    const int pages = qMax(1, document.pageCount());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, DesktopColour);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !printer.newPage())
            return false;
        painter.save();
        painter.translate(0, -page * area.height());
        context.clip = QRectF(0, page * area.height(), area.width(), area.height());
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
