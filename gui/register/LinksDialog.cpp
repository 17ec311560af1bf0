/*
 * Lists one subject's links with their states, and lets the person add or revoke one. Reload() is
 * the centre: it reads the links into m_links, notes the moment in m_readAt and fills the table so
 * that row n shows m_links[n]. SelectedLink() relies on that match, and UpdateButtons() takes from
 * it what may be pressed. InviteClick() and RevokeClick() change the register and then call
 * Reload() rather than patch the table. The register is held by reference and must outlive the
 * dialog.
 */
#include "gui/register/LinksDialog.h"

#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/common/ScreenFit.h"
#include "gui/register/InviteDialog.h"
#include "gui/register/DialogFit.h"
#include "gui/register/RegisterWhere.h"
#include "register/Register.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The moment in Russian, whatever the system's language (in the C locale Qt's short format
// would name the month in English).
QString LocalDate(const QDateTime& utc)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(utc.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

LinksDialog::LinksDialog(Register& reg, qint64 subjectId, const QString& subjectName, QWidget* parent)
    : QDialog(parent), m_register(reg), m_subjectId(subjectId), m_subjectName(subjectName)
{
    setObjectName(QStringLiteral("DlgLinks"));
    setWindowTitle(QStringLiteral("Ссылки испытуемого «%1»").arg(subjectName));

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("Links"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Создана"), QStringLiteral("Действует до"), QStringLiteral("Состояние")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row at a time, so SelectedLink() may take the first selected row as the selection.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* note = new QLabel(QStringLiteral("Саму ссылку программа показывает только при создании: картотека хранит лишь её "
                                           "отпечаток. Потерянную ссылку отзовите и создайте новую."),
                            this);
    note->setObjectName(QStringLiteral("LinksNote"));
    note->setWordWrap(true);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("Problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #a00000"));
    m_problem->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("BtnClose"));
    // The action role keeps the dialog open after a press; the button's own slot does the work.
    m_invite = buttons->addButton(QStringLiteral("Пригласить по ссылке…"), QDialogButtonBox::ActionRole);
    m_invite->setObjectName(QStringLiteral("BtnInvite"));
    m_revoke = buttons->addButton(QStringLiteral("Отозвать…"), QDialogButtonBox::ActionRole);
    m_revoke->setObjectName(QStringLiteral("BtnRevoke"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_invite, &QPushButton::clicked, this, &LinksDialog::InviteClick);
    connect(m_revoke, &QPushButton::clicked, this, &LinksDialog::RevokeClick);
    // Connected after both buttons exist, because UpdateButtons() uses them and Reload() below
    // already changes the selection.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LinksDialog::UpdateButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(note);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    resize(560, 320);
    Reload();
    m_fit = FitDialog(this, QSize(), QStringLiteral("DlgLinks"));
}

LinksDialog::~LinksDialog() = default;

void LinksDialog::hideEvent(QHideEvent* event)
{
    m_fit->Remember();
    QDialog::hideEvent(event);
}

// Rereads everything and puts the selection back on the first row. If the register does not
// answer, the list is emptied and the problem line says so, so that old rows do not pass for
// current ones.
void LinksDialog::Reload()
{
    LinkTable links(m_register);
    const std::optional<QList<Link>> listed = links.List(m_subjectId);
    // One moment for all the rows, the buttons and the question in RevokeClick(), so that they
    // agree on a link's state even if it expires while the dialog is open.
    m_readAt = QDateTime::currentDateTimeUtc();
    m_links = listed.value_or(QList<Link>{});
    m_problem->setText(listed ? QString()
                              : QStringLiteral("Ссылки не прочитаны: картотека %1 не ответила. Проверьте, что она "
                                               "доступна, и откройте список снова.")
                                    .arg(RegisterWhere(m_register)));
    m_problem->setVisible(!listed);
    m_table->setRowCount(int(m_links.size()));
    for (int row = 0; row < m_links.size(); ++row) {
        const Link& link = m_links[row];
        const QStringList cells{LocalDate(link.created), LocalDate(link.expires), LinkStateRussian(link.StateAt(m_readAt))};
        // The table owns the new items and deletes those they replace.
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    if (!m_links.isEmpty())
        m_table->selectRow(0);
    // Called directly as well, since selecting a row that is already selected sends no signal,
    // though its link or state may have changed; an empty list selects nothing at all.
    UpdateButtons();
}

// Reads the text of the third column back from the table, so it gives what is displayed, not the
// states at the time of the call.
QStringList LinksDialog::States() const
{
    QStringList states;
    for (int row = 0; row < m_table->rowCount(); ++row)
        states.append(m_table->item(row, 2)->text());
    return states;
}

// Null when no row is selected. The pointer goes into m_links and holds only until the next
// Reload().
const Link* LinksDialog::SelectedLink() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : &m_links[rows.first().row()];
}

void LinksDialog::UpdateButtons()
{
    const Link* link = SelectedLink();
    const bool writable = !m_register.IsReadOnly();
    m_invite->setEnabled(writable);
    // Only a link that can still be taken is worth revoking.
    const LinkState state = link ? link->StateAt(m_readAt) : LinkState::Finished;
    m_revoke->setEnabled(writable && (state == LinkState::Unopened || state == LinkState::Started));
}

// The list is read again whatever the dialog returned: its Close button rejects even after a link
// was made, so the result does not tell.
void LinksDialog::InviteClick()
{
    InviteDialog dialog(m_register, m_subjectId, m_subjectName, this);
    AppDialogs().Exec(dialog);
    Reload();
}

void LinksDialog::RevokeClick()
{
    const Link* selected = SelectedLink();
    if (!selected)
        return;
    // Copied, since the question below runs its own event loop and a Reload() during it would
    // leave the pointer dangling.
    const Link link = *selected;
    // The third value is a clause for a link already started, about the answers given so far; for
    // an unopened link it is empty and the sentence ends right after "%2"'s question and its
    // warning.
    QMessageBox question(QMessageBox::Question, windowTitle(),
                         QStringLiteral("Отозвать ссылку от %1 для «%2»? Тест по ней пройти будет нельзя%3.")
                             .arg(LocalDate(link.created), m_subjectName,
                                  link.StateAt(m_readAt) == LinkState::Started
                                      ? QStringLiteral(", а начатые ответы останутся незавершёнными")
                                      : QString()),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName(QStringLiteral("DlgConfirm"));
    // Enter alone must not revoke. The new button texts leave the standard buttons as they are, so
    // the answer is still compared with Yes.
    question.setDefaultButton(QMessageBox::No);
    question.button(QMessageBox::Yes)->setText(QStringLiteral("Отозвать"));
    question.button(QMessageBox::No)->setText(QStringLiteral("Не отзывать"));
    // Esc or closing the question counts as a refusal, like any answer but Yes.
    if (AppDialogs().Exec(question) != QMessageBox::Yes)
        return;
    LinkTable links(m_register);
    if (!links.Revoke(link.id)) {
        // Why, in the register's own words: it was finished or revoked meanwhile, or it did not answer.
        const std::optional<Link> now = links.Find(link.id);
        // Stays empty when the link's present state does not explain the refusal, for example when
        // Find() fails with an error; the general failure message is then used. A missing link is
        // reported only if Find() found nothing and there is no error, so an unanswered read is
        // not taken for a deleted link.
        QString why;
        if (now && now->finished)
            why = QStringLiteral("Ссылка не отозвана: тест по ней уже пройден и сохранён в картотеке %1.");
        else if (now && now->revoked)
            why = QStringLiteral("Ссылка уже отозвана (картотека %1).");
        else if (!now && links.LastError().isEmpty())
            why = QStringLiteral("Ссылки больше нет в картотеке %1.");
        AppDialogs().Message(QMessageBox::Warning, windowTitle(),
                             why.isEmpty() ? FailureMessage(QStringLiteral("Ссылка не отозвана"),
                                                            FailureOfReason(links.LastError()), m_register.Location())
                                           : why.arg(RegisterWhere(m_register)),
                             QMessageBox::Ok, this);
    }
    // Also after a refusal, so that the row shows the state that caused it.
    Reload();
}
