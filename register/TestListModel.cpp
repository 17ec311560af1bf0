#include "register/TestListModel.h"

#include <QSqlError>
#include <QSqlQuery>

TestListModel::TestListModel(QObject* parent) : QAbstractTableModel(parent) {}

bool TestListModel::ShowTests(const QSqlDatabase& db, std::optional<qint64> subjectId, QString* error)
{
    beginResetModel();
    m_db = db;
    m_subjectId = subjectId;
    m_more = true;
    m_lastMoment.clear();
    m_lastId.clear();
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
    m_more = false;
    m_rows.clear();
    endResetModel();
}

bool TestListModel::ReadPage(QList<Row>& into)
{
    // Only the listed fields: the answer record and the report stay on disk until a test is
    // opened. One row more than a page tells whether another page follows.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const bool first = m_lastId.isEmpty();
    query.prepare(QStringLiteral("SELECT id, moment, utc_offset, ranking FROM tests WHERE %1%2"
                                 " ORDER BY moment DESC, id DESC LIMIT %3")
                      .arg(m_subjectId ? QStringLiteral("subject_id = ?") : QStringLiteral("subject_id IS NULL"),
                           first ? QString() : QStringLiteral(" AND (moment < ? OR (moment = ? AND id < ?))"))
                      .arg(PageSize + 1));
    if (m_subjectId)
        query.addBindValue(*m_subjectId);
    if (!first) {
        query.addBindValue(m_lastMoment);
        query.addBindValue(m_lastMoment);
        query.addBindValue(m_lastId);
    }
    m_more = false;
    if (!query.exec()) {
        m_error = QStringLiteral("listing tests: %1").arg(query.lastError().text());
        return false;
    }
    int read = 0;
    while (query.next()) {
        if (++read > PageSize) {
            m_more = true;
            break;
        }
        Row row;
        row.id = QUuid::fromString(query.value(0).toString());
        const QDateTime utc = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs);
        row.moment = utc.toOffsetFromUtc(query.value(2).toInt());
        const QString ranking = query.value(3).toString();
        bool damaged = row.id.isNull() || !utc.isValid() || ranking.size() != 8;
        for (int k = 0; k < 8 && !damaged; ++k) {
            row.ranking[k] = ranking[k].digitValue();
            damaged = row.ranking[k] < 0 || row.ranking[k] > 7;
        }
        if (damaged) {
            m_error = QStringLiteral("test %1 is damaged").arg(query.value(0).toString());
            return false;
        }
        m_lastId = query.value(0).toString();
        m_lastMoment = query.value(1).toString();
        into.append(row);
    }
    if (query.lastError().isValid()) {
        m_error = QStringLiteral("listing tests: %1").arg(query.lastError().text());
        m_more = false;
        return false;
    }
    return true;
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
        if (role == RankingRole)
            return QVariant::fromValue(QList<int>(row.ranking.begin(), row.ranking.end()));
        if (role == Qt::ToolTipRole) {
            QString digits;
            for (int c : row.ranking)
                digits += QString::number(c) + u' ';
            return digits.trimmed();
        }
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
    default: return {};
    }
}

bool TestListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && m_more; }

void TestListModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_more)
        return;
    QList<Row> page;
    if (!ReadPage(page))
        emit readFailed(m_error);
    if (page.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows.append(page);
    endInsertRows();
}
