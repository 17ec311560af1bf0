/*
 * Shows a subject's tests as a table that grows page by page. ShowTests resets the model and reads
 * the first page; the view then asks canFetchMore and calls fetchMore, which appends the next.
 * Both go through ReadPage, which continues after the position in m_last and leaves in m_more
 * whether another page follows. The register is asked for through m_source at each read.
 */
#include "register/TestListModel.h"

TestListModel::TestListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The lambda holds a reference, so `reg` must stay alive until Clear or another ShowTests replaces
// the source.
bool TestListModel::ShowTests(Register& reg, std::optional<qint64> subjectId, QString* error)
{
    return ShowTests([&reg] { return &reg; }, subjectId, error);
}

bool TestListModel::ShowTests(std::function<Register*()> source, std::optional<qint64> subjectId, QString* error)
{
    beginResetModel();
    m_source = std::move(source);
    m_subject = SubjectChoice::Listed(subjectId);
    m_more = true;
    // The old position belongs to the former list; left in place, it would make the first page
    // start in the middle.
    m_last.reset();
    m_rows.clear();
    m_error.clear();
    const bool ok = ReadPage(m_rows);
    endResetModel();
    if (!ok && error)
        *error = m_error;
    return ok;
}

void TestListModel::Clear()
{
    beginResetModel();
    m_source = nullptr;
    m_more = false;
    m_rows.clear();
    endResetModel();
}

bool TestListModel::ReadPage(QList<Row>& into)
{
    // Only the listed fields: the answer record and the report stay where they are until a
    // test is opened. One test more than a page tells whether another page follows.
    TestSelection page;
    page.subject = m_subject;
    page.after = m_last;
    page.limit = PageSize + 1;
    // Cleared before the register is asked for, so a failed read also ends the paging and the view
    // does not keep asking.
    m_more = false;
    Register* reg = m_source ? m_source() : nullptr;
    if (!reg) {
        m_error = QStringLiteral("the register is not open");
        return false;
    }
    int read = 0;
    const bool ok = reg->ForEachTest(page, TestParts::Summary, [&](const StoredTest& test) {
        // The extra test only sets m_more. It is neither added nor recorded in m_last, so the next
        // page starts with it.
        if (++read > PageSize) {
            m_more = true;
            return false;
        }
        Row row{test.id, test.LocalMoment(), test.Ranking(), {}, {}};
        if (const std::optional<Validity> findings = ListedValidity(test, m_limits)) {
            row.findingsMark = findings->Mark();
            row.findingsLines = findings->Lines();
        }
        into.append(std::move(row));
        // The position uses the stored UTC moment, not the local one the row shows, and the id
        // tells apart tests of the same moment.
        m_last = TestPosition{test.moment, test.id};
        return true;
    });
    if (!ok) {
        m_error = reg->LastError();
        m_more = false;
    }
    return ok;
}

int TestListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TestListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TestListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    if (role == IdRole)
        return row.id;
    switch (index.column()) {
    case MomentColumn:
        if (role == Qt::DisplayRole)
            return row.moment.toString(QStringLiteral("dd.MM.yyyy  HH:mm"));
        break;
    case RankingColumn:
        // Hands over the colour numbers themselves, most preferred first; the tooltip below gives
        // them as text, such as "3 1 4".
        if (role == RankingRole)
            return QVariant::fromValue(QList<int>(row.ranking.begin(), row.ranking.end()));
        if (role == Qt::ToolTipRole) {
            QString digits;
            for (int c : row.ranking)
                digits += QString::number(c) + u' ';
            return digits.trimmed();
        }
        break;
    case ValidityColumn:
        if (role == Qt::DisplayRole)
            return row.findingsMark;
        if (role == Qt::ToolTipRole && !row.findingsLines.isEmpty())
            return row.findingsLines.join(u'\n');
        break;
    default: break;
    }
    return {};
}

QVariant TestListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case MomentColumn: return QStringLiteral("Дата и время");
    case RankingColumn: return QStringLiteral("Ранжировка");
    case ValidityColumn: return QStringLiteral("Достоверность");
    default: return {};
    }
}

bool TestListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && m_more; }

void TestListModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_more)
        return;
    QList<Row> page;
    // A failure is reported, but rows read before it are still appended below.
    if (!ReadPage(page))
        emit readFailed(m_error);
    // An empty page must not reach beginInsertRows, whose last row would then come before its
    // first.
    if (page.isEmpty())
        return;
    // The page is read into a separate list first because the view must be told the exact rows
    // before m_rows changes.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows.append(page);
    endInsertRows();
}

// Gives one id for each index, so pass one index per row: several cells of a row would repeat its
// id. The indexes must belong to the rows now shown, as they are not checked.
QList<QUuid> TestListModel::IdsOf(const QModelIndexList& rows) const
{
    QList<QUuid> ids;
    for (const QModelIndex& index : rows)
        ids.append(m_rows[index.row()].id);
    return ids;
}
