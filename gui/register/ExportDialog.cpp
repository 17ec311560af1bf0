/*
 * Lets the person choose how tests are exported and hands the choice over as plain values; the
 * export itself does not happen here. The constructor builds three groups of radio buttons beside
 * a pane that explains the indicator columns. The radio buttons hold the state, so Options() and
 * SelectionOnly() read it straight from them once the dialog is accepted. Choosing plain CSV is
 * what enables the group for the header language.
 */
#include "gui/register/ExportDialog.h"

#include "gui/common/ValiditySettings.h"
#include "gui/register/DialogFit.h"
#include "scoring/Indicators.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Puts the buttons into one titled box and one exclusive group, so that checking one clears just
// the others of its group. Adding them to the box's layout makes the box their parent in place of
// the dialog.
QGroupBox* Choice(const QString& title, const QList<QRadioButton*>& buttons, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (QRadioButton* button : buttons) {
        layout->addWidget(button);
        group->addButton(button);
    }
    // The first button is the default, so the order of the list matters, and the list must not be
    // empty.
    buttons.first()->setChecked(true);
    return box;
}

QRadioButton* Radio(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

ExportDialog::ExportDialog(int selected, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgExport"));
    setWindowTitle(QStringLiteral("Экспорт тестов"));
    m_csv = Radio(QStringLiteral("RbCsv"), QStringLiteral("CSV — для электронной таблицы"), this);
    m_russianCsv = Radio(QStringLiteral("RbCsvRussian"), QStringLiteral("CSV для русской версии Excel"), this);
    m_xlsx = Radio(QStringLiteral("RbXlsx"), QStringLiteral("XLSX — книга Excel"), this);
    m_jsonLines = Radio(QStringLiteral("RbJsonl"), QStringLiteral("JSON Lines — для программ, с записью всех ответов"), this);
    m_english = Radio(QStringLiteral("RbEnglish"), QStringLiteral("английские (постоянные имена для программ)"), this);
    m_russian = Radio(QStringLiteral("RbRussian"), QStringLiteral("русские"), this);
    m_all = Radio(QStringLiteral("RbAll"), QStringLiteral("все тесты картотеки"), this);
    m_selection = Radio(QStringLiteral("RbSelection"), QStringLiteral("выделенные тесты (%1)").arg(selected), this);

    // The choices on the left, what the columns mean on the right: it fits a low screen.
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* choices = new QVBoxLayout;
    layout->addLayout(columns, 1);
    columns->addLayout(choices);
    choices->addWidget(Choice(QStringLiteral("Формат"), {m_csv, m_russianCsv, m_xlsx, m_jsonLines}, this));
    QGroupBox* headers = Choice(QStringLiteral("Заголовки столбцов CSV"), {m_english, m_russian}, this);
    choices->addWidget(headers);
    choices->addWidget(Choice(QStringLiteral("Какие тесты"), {m_all, m_selection}, this));
    choices->addStretch();
    // Greying this button leaves a valid choice, since m_all comes first in its group and is
    // already checked.
    m_selection->setEnabled(selected > 0);
    // No first call is needed: m_csv is already checked and the box starts enabled. Another
    // format, the Russian CSV included, greys the header choice.
    connect(m_csv, &QRadioButton::toggled, headers, &QWidget::setEnabled);

    // What the three indicator columns mean: a CSV file has no place for it.
    QStringList lines;
    for (int k = 0; k < 3; ++k)
        lines.append(QStringLiteral("<b>%1</b> — %2").arg(IndicatorCode(IndicatorKind(k)), IndicatorExplanation(IndicatorKind(k))));
    // In a reading pane that scrolls where the screen is too low for all of it.
    auto* explanation = new QTextBrowser(this);
    explanation->setObjectName(QStringLiteral("ExportExplanation"));
    explanation->setHtml(lines.join(QStringLiteral("<br><br>")));
    explanation->setFrameShape(QFrame::NoFrame);
    // Lets the dialog's own background show through the pane.
    explanation->viewport()->setAutoFillBackground(false);
    explanation->setMinimumWidth(220);
    columns->addWidget(explanation, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Экспорт…"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    FitDialog(this, QSize(640, 340));
}

ExportOptions ExportDialog::Options() const
{
    ExportOptions options;
    // The Russian CSV has no branch of its own: it falls through to Csv, and the step below sets
    // it apart.
    options.format = m_jsonLines->isChecked() ? ExportFormat::JsonLines
                     : m_xlsx->isChecked()    ? ExportFormat::Xlsx
                                              : ExportFormat::Csv;
    if (m_russianCsv->isChecked()) { // semicolons, decimal commas and Russian headers
        options.csvLocale = CsvLocale::Russian;
        options.russianHeaders = true;
    } else {
        // A greyed header choice keeps its check, so the format is asked too: with m_russian
        // checked and XLSX chosen afterwards this gives false.
        options.russianHeaders = options.format == ExportFormat::Csv && m_russian->isChecked();
    }
    options.validity = ValidityLimitsSetting(); // the findings as the windows weigh them
    return options;
}

bool ExportDialog::SelectionOnly() const { return m_selection->isEnabled() && m_selection->isChecked(); }
