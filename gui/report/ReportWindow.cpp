#include "gui/report/ReportWindow.h"

#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/ExaminerDialog.h"
#include "gui/common/FailureMessage.h"
#include "gui/common/ScreenFit.h"
#include "gui/common/ValiditySettings.h"
#include "gui/report/RankingStrip.h"
#include "protocol/DocumentFiles.h"
#include "protocol/Protocol.h"
#include "protocol/ProtocolDocument.h"
#include "register/Register.h"
#include "register/RegisterSession.h"
#include "report/Lookalikes.h"
#include "report/ReportFile.h"
#include "report/ReportLines.h"
#include "settings/Settings.h"

#include "ui_ReportWindow.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QClipboard>
#include <QDir>
#include <QPointer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTextDocument>

namespace {

constexpr int DesignLeft = 302, DesignTop = 242;
constexpr int DesignClientWidth = 760, DesignClientHeight = 546;
const QColor DesktopColour(0x3A, 0x6E, 0xA5); // the view's text colour (its palette in the form) on paper too
const QString DocumentName = QStringLiteral("Полный Цветовой Тест Люшера");
const QString DesignedTitle = QStringLiteral("Tintoral - Результаты");

// The file type of the last save, for the next run (its folder: SaveFolder).

// The protocol's two types follow the report's three in the save dialog.
const QString ProtocolPdfFilter = QStringLiteral("Протокол PDF (*.pdf)");
const QString ProtocolOdtFilter = QStringLiteral("Протокол ODT (*.odt)");

QString NameFilter(ReportFileType type) { return QString::fromUtf8(FileTypeInfo(type).nameFilter); }

// What a save writes: one of the report's files, or the protocol in a format.
struct SaveKind {
    ReportFileType report = ReportFileType::Windows;
    std::optional<ProtocolFormat> protocol;

    QString Filter() const
    {
        if (protocol)
            return *protocol == ProtocolFormat::Odt ? ProtocolOdtFilter : ProtocolPdfFilter;
        return NameFilter(report);
    }
    QString Suffix() const
    {
        if (protocol)
            return *protocol == ProtocolFormat::Odt ? QStringLiteral("odt") : QStringLiteral("pdf");
        return QLatin1String(FileTypeInfo(report).suffix);
    }
};

// The kind of a save from the chosen filter and the name as typed, as ChooseReportFileType
// decides among the report's types: a suffix that names a kind decides, the chosen
// filter's first ("x.pdf" under a protocol's filter is the protocol, under the report's
// the report's PDF); ".odt" is only ever the protocol; a name with no such suffix takes
// the filter's kind.
SaveKind ChooseSaveKind(const QString& nameFilter, const QString& fileName)
{
    const bool protocolFilter = nameFilter == ProtocolPdfFilter || nameFilter == ProtocolOdtFilter;
    const std::optional<ProtocolFormat> named = ProtocolFormatOfName(fileName);
    if (named == ProtocolFormat::Odt || (protocolFilter && named))
        return {ReportFileType::Windows, named};
    if (!protocolFilter)
        return {ChooseReportFileType(nameFilter, fileName), std::nullopt};
    const QString suffix = QFileInfo(fileName).suffix();
    for (const ReportFileTypeInfo& info : ReportFileTypes)
        if (suffix.compare(QLatin1String(info.suffix), Qt::CaseInsensitive) == 0)
            return {ChooseReportFileType(QString(), fileName), std::nullopt};
    return {ReportFileType::Windows, nameFilter == ProtocolOdtFilter ? ProtocolFormat::Odt : ProtocolFormat::Pdf};
}

// The kind of a name filter, whatever name comes with it.
SaveKind KindOfFilter(const QString& nameFilter) { return ChooseSaveKind(nameFilter, QString()); }

QString MinuteText(const QDateTime& moment) { return moment.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

} // namespace

ReportWindow::ReportWindow(QWidget* parent) : QDialog(parent), m_ui(new Ui::ReportWindow)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmRes"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    m_ui->reportText->setFont(FixedFont(11));
    connect(m_ui->actionSave, &QAction::triggered, this, &ReportWindow::Save);
    connect(m_ui->actionCopy, &QAction::triggered, this, &ReportWindow::Copy);
    connect(m_ui->actionPrint, &QAction::triggered, this, &ReportWindow::Print);
    connect(m_ui->actionPreview, &QAction::triggered, this, &ReportWindow::Preview);
    connect(m_ui->actionExaminer, &QAction::triggered, this, [this] { ExaminerDialog(this).Edit(); });
    connect(m_ui->BtnConclusion, &QPushButton::clicked, this, &ReportWindow::SaveConclusion);
    connect(m_ui->Conclusion, &QPlainTextEdit::textChanged, this, &ReportWindow::ShowConclusionState);
    // Three lines of the conclusion show in the designed size; a taller window gives it a
    // quarter of the height it adds (resizeEvent); more scroll.
    const QFontMetrics lines(m_ui->Conclusion->font());
    m_conclusionLines = 3 * lines.lineSpacing() + 2 * m_ui->Conclusion->frameWidth()
                        + 2 * int(m_ui->Conclusion->document()->documentMargin());
    m_ui->Conclusion->setFixedHeight(m_conclusionLines);
    m_ui->BtnConclusion->setAutoDefault(false);
    m_ui->Origin->hide();
    ShowConclusionState();

    // The ranking strip sits between the menu bar and the report text.
    m_strip = new RankingStrip(this);
    m_ui->Layout->insertWidget(1, m_strip);

    // The designed client area lies below the menu bar, whose height the font decides.
    const int menuHeight = m_ui->menuBar->sizeHint().height();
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
        filters << ProtocolPdfFilter << ProtocolOdtFilter;
        m_saveDialog->setNameFilters(filters);
        // A name typed without a suffix takes the suffix of the type in the list, and the
        // name in the field changes its suffix with the type.
        // A protocol's name carries its word, the report's not.
        connect(m_saveDialog, &QFileDialog::filterSelected, m_saveDialog, [this](const QString& filter) {
            const SaveKind kind = KindOfFilter(filter);
            m_saveDialog->setDefaultSuffix(kind.Suffix());
            QString typed = QFileInfo(m_saveDialog->selectedFiles().value(0)).completeBaseName();
            if (typed.isEmpty())
                return;
            const QString word = u' ' + ProtocolWord();
            if (typed.endsWith(word))
                typed.chop(word.size());
            m_saveDialog->selectFile(typed + (kind.protocol ? word : QString()) + u'.' + kind.Suffix());
        });
        const SaveKind kind = KindOfFilter(Settings::SaveType.Value());
        m_saveDialog->selectNameFilter(kind.Filter());
        m_saveDialog->setDefaultSuffix(kind.Suffix());
    }
    return m_saveDialog;
}

void ReportWindow::setReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking)
{
    SettleConclusion();
    m_test.reset();
    m_storedIn = nullptr;
    m_session = nullptr;
    m_server.clear();
    setWindowTitle(DesignedTitle);
    m_ui->Origin->hide();
    m_ui->Validity->hide();
    m_ui->Conclusion->setPlainText(QString());
    ShowConclusionState();
    m_ui->Status->clearMessage();
    m_lines = lines;
    m_strip->SetRanking(ranking);
    QStringList text;
    for (const QByteArray& line : lines)
        text.append(FromCp1251(line));
    m_ui->reportText->setReadOnly(false);
    m_ui->reportText->clear();
    m_ui->reportText->setPlainText(text.join(u'\n'));
    m_ui->reportText->setReadOnly(true);
    m_ui->reportText->moveCursor(QTextCursor::Start);
    m_ui->reportText->ensureCursorVisible();
}

void ReportWindow::present()
{
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void ReportWindow::setTest(const StoredTest& test, Register* reg)
{
    SetStored(test, reg ? std::function<Register*()>([reg] { return reg; }) : nullptr, ProtocolServerName(reg));
}

void ReportWindow::setTest(const StoredTest& test, RegisterSession& sessionRef)
{
    RegisterSession* session = &sessionRef;
    Register* reg = session->Peek();
    if (!reg) {
        SetStored(test, nullptr, QString());
        return;
    }
    const QString location = session->Location();
    const QPointer<RegisterSession> guarded(session);
    SetStored(test,
               [guarded, location]() -> Register* {
                   return guarded && guarded->Location() == location ? guarded->Current() : nullptr;
               },
               ProtocolServerName(reg));
    m_session = session;
}

void ReportWindow::SetStored(const StoredTest& test, std::function<Register*()> storedIn, const QString& server)
{
    setReport(test.reportLines, test.Ranking());
    m_test = test;
    m_storedIn = std::move(storedIn);
    m_server = server;
    const QString place = test.origin.IsLink() ? OriginText(test.origin)
                          : server.isEmpty()   ? QStringLiteral("на этом компьютере")
                                               : QStringLiteral("на этом компьютере, картотека на сервере %1").arg(server);
    m_ui->Origin->setText(QStringLiteral("Где проведён: %1").arg(place));
    m_ui->Origin->setToolTip(m_ui->Origin->text());
    m_ui->Origin->show();
    // Whose test and when, so that two results windows side by side are told apart.
    setWindowTitle(QStringLiteral("%1 - %2, %3")
                       .arg(DesignedTitle,
                            test.subjectName.isEmpty() ? QStringLiteral("Без имени") : test.subjectName,
                            test.LocalMoment().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    const Validity validity = ValidityOf(test.record, test.contradictory, ValidityLimitsSetting());
    m_ui->Validity->setText(validity.Lines().join(u'\n'));
    m_ui->Validity->setVisible(!validity.Sound());
    m_ui->Conclusion->setPlainText(test.conclusion);
    ShowConclusionState();
}

bool ReportWindow::ConclusionEdited() const
{
    return m_test && m_storedIn && m_ui->Conclusion->toPlainText() != m_test->conclusion;
}

void ReportWindow::ShowConclusionState()
{
    const bool stored = m_test && m_storedIn;
    m_ui->Conclusion->setReadOnly(!stored);
    m_ui->Conclusion->setEnabled(stored);
    m_ui->BtnConclusion->setEnabled(ConclusionEdited());
    QString state;
    if (!m_test)
        state = QStringLiteral("Заключение пишется к тесту из картотеки.");
    else if (!stored)
        state = QStringLiteral("Тест не сохранён в картотеке: заключение к нему записать нельзя.");
    else if (m_test->conclusionEdited.isValid())
        state = QStringLiteral("Изменено %1").arg(MinuteText(m_test->conclusionEdited));
    else
        state = QStringLiteral("Заключения ещё нет.");
    if (ConclusionEdited())
        state += QStringLiteral(" Правка не сохранена.");
    m_ui->ConclusionState->setText(state);
}

void ReportWindow::SaveConclusion()
{
    if (!ConclusionEdited())
        return;
    const QString text = m_ui->Conclusion->toPlainText();
    QDateTime edited;
    Register* reg = StoredIn();
    if (!reg) {
        // The text stays in the editor, to be saved again once the register is back.
        ShowErrorBox(QStringLiteral("Заключение не сохранено: картотека, в которой хранится тест, сейчас не открыта. "
                                    "Откройте её снова («Картотека → Подключение…») и сохраните заключение."));
        return;
    }
    if (!reg->SetConclusion(m_test->id, text, &edited)) {
        // The text stays in the editor, to be saved again once the register allows.
        ShowFailure(QStringLiteral("Заключение не сохранено"), FailureOf(*reg), reg->Location(), FailurePlace::Register,
                    QStringLiteral("Текст остался в окне: сохраните его снова, когда картотека будет доступна."));
        return;
    }
    if (m_session)
        m_session->TestsChanged();
    m_test->conclusion = text;
    m_test->conclusionEdited = edited;
    ShowConclusionState();
    m_ui->Status->showMessage(QStringLiteral("Заключение сохранено в картотеке (%1).").arg(MinuteText(edited)));
}

void ReportWindow::SettleConclusion()
{
    if (!ConclusionEdited())
        return;
    const QMessageBox::StandardButton answer = AppDialogs().Message(
        QMessageBox::Question, windowTitle(),
        QStringLiteral("Заключение к тесту изменено и не сохранено в картотеке, а окно сейчас покажет другой отчёт. "
                       "Сохранить заключение?"),
        QMessageBox::Save | QMessageBox::Discard, this);
    if (answer == QMessageBox::Save)
        SaveConclusion();
}

void ReportWindow::done(int result)
{
    if (ConclusionEdited()) {
        const QMessageBox::StandardButton answer = AppDialogs().Message(
            QMessageBox::Question, windowTitle(),
            QStringLiteral("Заключение к тесту изменено и не сохранено в картотеке. Сохранить его?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        if (answer == QMessageBox::Save)
            SaveConclusion();
        else if (answer == QMessageBox::Discard)
            m_ui->Conclusion->setPlainText(m_test->conclusion);
        if (ConclusionEdited())
            return; // stays open: cancelled, or the save failed
    }
    QDialog::done(result);
}

void ReportWindow::Save()
{
    // "<name> <date>.<suffix>" in the last folder saved to, of the test shown (a report
    // alone: today's date, no name).
    QFileDialog* dialog = SaveDialog();
    const QSettings settings;
    dialog->setDirectory(SaveFolder(settings));
    QString name;
    if (m_test && m_test->subjectId) {
        name = m_test->subjectName;
        Register* reg = StoredIn();
        if (const std::optional<Subject> subject = reg ? reg->FindSubject(*m_test->subjectId) : std::nullopt)
            name = subject->name;
    }
    const QDate date = m_test ? m_test->LocalMoment().date() : QDate::currentDate();
    const SaveKind kind = KindOfFilter(dialog->selectedNameFilter());
    dialog->selectFile(SuggestedFileName(name, date, kind.Suffix(), kind.protocol ? ProtocolWord() : QString()));
    const QString chosen = AppDialogs().AskFileName(*dialog);
    if (chosen.isEmpty())
        return;
    SaveAs(chosen, m_saveDialog->selectedNameFilter());
}

void ReportWindow::Saved(const QString& fileName)
{
    m_ui->Status->showMessage(
        QStringLiteral("Сохранено в файл %1").arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())));
}

std::optional<ProtocolInput> ReportWindow::ShownProtocol() const
{
    if (!m_test)
        return std::nullopt;
    ProtocolInput input;
    input.test = *m_test;
    // The conclusion as the window shows it, saved to the register or not.
    input.test.conclusion = m_ui->Conclusion->toPlainText();
    if (m_test->subjectId) {
        Register* reg = StoredIn();
        input.subject = reg ? reg->FindSubject(*m_test->subjectId) : std::nullopt;
        if (!input.subject) {
            Subject named;
            named.id = *m_test->subjectId;
            named.name = m_test->subjectName;
            input.subject = named;
        }
    }
    return input;
}

ProtocolOptions ReportWindow::ShownOptions() const
{
    ProtocolOptions options;
    options.examiner = ExaminerName(QSettings());
    options.validity = ValidityLimitsSetting();
    options.serverName = m_server;
    return options;
}

bool ReportWindow::SaveProtocol(const QString& name, bool odt)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
    const std::optional<ProtocolInput> input = ShownProtocol();
    if (!input) {
        ShowErrorBox(QStringLiteral("Протокол не сохранён в файл %1: в окне только текст отчёта, без теста, "
                                    "из которого составляется протокол. Откройте тест из картотеки.").arg(shown));
        return false;
    }
    const QString error = SaveProtocols(name, odt ? ProtocolFormat::Odt : ProtocolFormat::Pdf, {*input}, ShownOptions());
    if (!error.isEmpty()) {
        ShowFailure(QStringLiteral("Протокол не сохранён"), FileFailureOf(name, error), name, FailurePlace::File);
        return false;
    }
    return true;
}

void ReportWindow::SaveAs(const QString& name, const QString& nameFilter)
{
    const SaveKind kind = ChooseSaveKind(nameFilter, name);
    // The next save offers the same type and folder, in this run and the next.
    m_saveDialog->selectNameFilter(kind.Filter());
    m_saveDialog->setDefaultSuffix(kind.Suffix());
    QSettings settings;
    RememberSaveFolder(settings, name);
    Settings::SaveType.Store(settings, kind.Filter());

    if (kind.protocol) {
        if (SaveProtocol(name, *kind.protocol == ProtocolFormat::Odt))
            Saved(name);
        return;
    }
    const ReportFileType type = kind.report;
    QByteArray bytes;
    if (type == ReportFileType::Pdf) {
        bytes = PdfBytes();
        if (bytes.isEmpty()) {
            ShowFailure(QStringLiteral("Документ не сохранён"),
                        FailureOfReason(QStringLiteral("%1: the PDF could not be made").arg(QFileInfo(name).absoluteFilePath())),
                        name, FailurePlace::File);
            return;
        }
    } else {
        bytes = ReportTextBytes(type, m_lines);
    }
    const QString error = SaveFileBytes(name, bytes);
    if (!error.isEmpty())
        ShowFailure(QStringLiteral("Отчёт не сохранён"), FileFailureOf(name, error), name, FailurePlace::File);
    else
        Saved(name);
}

QByteArray ReportWindow::PdfBytes()
{
    // A test's PDF is its protocol; a report alone has only its text to lay out.
    if (const std::optional<ProtocolInput> input = ShownProtocol()) {
        const std::optional<QByteArray> bytes = ProtocolBytes(ProtocolFormat::Pdf, {*input}, ShownOptions(), nullptr);
        return bytes.value_or(QByteArray());
    }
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

void ReportWindow::resizeEvent(QResizeEvent* event)
{
    const int extra = height() - (DesignClientHeight + m_ui->menuBar->sizeHint().height());
    m_ui->Conclusion->setFixedHeight(m_conclusionLines + std::max(0, extra / 4));
    QDialog::resizeEvent(event);
}

void ReportWindow::Copy()
{
    // Read elsewhere by people: the fixed headings' look-alike letters as Cyrillic ones.
    QGuiApplication::clipboard()->setText(ReadableCyrillic(m_ui->reportText->toPlainText()));
    m_ui->reportText->moveCursor(QTextCursor::Start);
    m_ui->reportText->ensureCursorVisible();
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
    document.setPlainText(m_ui->reportText->toPlainText());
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

bool ReportWindow::PrintProtocol(QPrinter& printer)
{
    const std::optional<ProtocolInput> input = ShownProtocol();
    if (!input)
        return PrintTo(printer);
    // The protocol's pages are A4 drawn from the paper's corner, whatever paper the dialog
    // chose; the printer's own margins are the protocol's.
    printer.setFullPage(true);
    printer.setPageLayout(ProtocolPageLayout());
    printer.setDocName(QStringLiteral("Протокол: %1").arg(RunningHeader(*input).replace(u'\t', u' ')));
    return PrintProtocols(printer, {*input}, ShownOptions()).isEmpty() && printer.printerState() != QPrinter::Error;
}

void ReportWindow::Print()
{
    try {
        QPrinter printer(QPrinter::HighResolution);
        if (m_test) {
            printer.setFullPage(true);
            printer.setPageLayout(ProtocolPageLayout());
        }
        if (!AppDialogs().SetUpPrinter(printer, this))
            return;
        if (!PrintProtocol(printer))
            ShowErrorMessage(QStringLiteral("Ошибка печати"), QStringLiteral("Невозможно распечатать результаты!"));
    } catch (...) {
        ShowErrorMessage(QStringLiteral("Ошибка печати"), QStringLiteral("Невозможно распечатать результаты!"));
    }
}

void ReportWindow::Preview()
{
    QPrinter printer(QPrinter::HighResolution);
    if (m_test) {
        printer.setFullPage(true);
        printer.setPageLayout(ProtocolPageLayout());
    }
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("DlgPreview"));
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    bool failed = false;
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
            [this, &failed](QPrinter* shown) { failed = !PrintProtocol(*shown) || failed; });
    // The same room as the results window, within the screen.
    preview.resize(size());
    AppDialogs().Exec(preview);
    if (failed)
        ShowErrorMessage(QStringLiteral("Ошибка печати"), QStringLiteral("Невозможно распечатать результаты!"));
}
