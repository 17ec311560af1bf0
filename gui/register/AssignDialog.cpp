/*
 * Lets the person pick one subject out of many by typing. Rows are built once in a source model,
 * and a case-insensitive filter between that model and the list decides which of them show. The
 * search line drives the filter through Search, which also sees that a listed row is current
 * whenever there is one. The caller runs the dialog and then reads Chosen, which gives the id
 * carried by the current row.
 */
#include "gui/register/AssignDialog.h"

#include "gui/common/Fields.h"
#include "gui/register/DialogFit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// The subject's id travels with its item, since a row's number in the filtered list changes with
// the search.
constexpr int IdRole = Qt::UserRole;
}

AssignDialog::AssignDialog(const QList<Subject>& subjects, int tests, std::optional<qint64> current, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgAssign"));
    setWindowTitle(QStringLiteral("Отнести к испытуемому"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tests == 1 ? QStringLiteral("Отнести выделенный тест к испытуемому:")
                                        : QStringLiteral("Отнести выделенные тесты (%1) к испытуемому:").arg(tests),
                             this);
    label->setObjectName(QStringLiteral("AssignText"));
    label->setWordWrap(true);
    m_search = NewClearableLine(QStringLiteral("AssignSearch"), QStringLiteral("Поиск по имени или коду"), label, this);
    m_model = new QStandardItemModel(this);
    for (const Subject& s : subjects) {
        auto* item = new QStandardItem(s.birthYear ? QStringLiteral("%1 (%2)").arg(s.name).arg(*s.birthYear) : s.name);
        item->setData(s.id, IdRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("AssignSubjects"));
    m_list->setModel(m_filter);
    m_list->setUniformItemSizes(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Отнести"));
    layout->addWidget(label);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);

    connect(m_search, &QLineEdit::textChanged, this, &AssignDialog::Search);
    connect(m_list, &QListView::doubleClicked, this, &QDialog::accept);
    // With nothing matching the search, no row is current and the button leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Chosen())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (int row = 0; row < m_filter->rowCount(); ++row)
        if (current && m_filter->index(row, 0).data(IdRole).toLongLong() == *current)
            m_list->setCurrentIndex(m_filter->index(row, 0));
    SelectFirstIfNone();
    m_search->setFocus();
    FitDialog(this, QSize(440, 420));
}

void AssignDialog::Search(const QString& text)
{
    // For calls from code: setting the line re-enters here with equal text, so the recursion ends
    // after one step.
    if (m_search->text() != text)
        m_search->setText(text); // comes back here through textChanged
    m_filter->setFilterFixedString(text.trimmed());
    SelectFirstIfNone();
}

// A row that is still current is kept; the first is taken only when none is, as after a search
// that had emptied the list.
void AssignDialog::SelectFirstIfNone()
{
    if (!m_list->currentIndex().isValid() && m_filter->rowCount() > 0)
        m_list->setCurrentIndex(m_filter->index(0, 0));
}

QStringList AssignDialog::Listed() const
{
    QStringList names;
    for (int row = 0; row < m_filter->rowCount(); ++row)
        names.append(m_filter->index(row, 0).data().toString());
    return names;
}

// The index belongs to the filter, which passes the role on to the source item.
std::optional<qint64> AssignDialog::Chosen() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return current.data(IdRole).toLongLong();
}
