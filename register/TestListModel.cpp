#include "register/TestListModel.h"

#include <QSqlError>

TestListModel::TestListModel(QObject* parent) : QAbstractTableModel(parent) {}

bool TestListModel::ShowTests(const QSqlDatabase& db, std::optional<qint64> subjectId, QString* error)
{
    beginResetModel();
    m_query.reset();
    m_rows.clear();
    m_error.clear();
    // Only the listed fields: the answer record and the report stay on disk until a test is opened.
    auto query = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    query->prepare(QStringLiteral("SELECT id, moment, utc_offset, ranking FROM tests WHERE %1"
                                  " ORDER BY moment DESC, id DESC")
                       .arg(subjectId ? QStringLiteral("subject_id = ?") : QStringLiteral("subject_id IS NULL")));
    if (subjectId)
        query->addBindValue(*subjectId);
    bool ok = query->exec();
    if (ok) {
        m_query = std::move(query);
        ok = ReadRows(PageSize, m_rows);
    } else {
        m_error = QStringLiteral("listing tests: %1").arg(query->lastError().text());
    }
    endResetModel();
    if (!ok && error)
        *error = m_error;
    return ok;
}

void TestListModel::Clear()
{
    beginResetModel();
    m_query.reset();
    m_rows.clear();
    endResetModel();
}

bool TestListModel::ReadRows(int count, QList<Row>& into)
{
    for (int n = 0; n < count; ++n) {
        if (!m_query->next()) {
            const QSqlError failure = m_query->lastError();
            m_query.reset();
            if (failure.isValid()) {
                m_error = QStringLiteral("listing tests: %1").arg(failure.text());
                return false;
            }
            return true;
        }
        Row row;
        row.id = QUuid::fromString(m_query->value(0).toString());
        const QDateTime utc = QDateTime::fromString(m_query->value(1).toString(), Qt::ISODateWithMs);
        row.moment = utc.toOffsetFromUtc(m_query->value(2).toInt());
        const QString ranking = m_query->value(3).toString();
        bool damaged = row.id.isNull() || !utc.isValid() || ranking.size() != 8;
        for (int k = 0; k < 8 && !damaged; ++k) {
            row.ranking[k] = ranking[k].digitValue();
            damaged = row.ranking[k] < 0 || row.ranking[k] > 7;
        }
        if (damaged) {
            m_error = QStringLiteral("test %1 is damaged").arg(m_query->value(0).toString());
            m_query.reset();
            return false;
        }
        into.append(row);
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

bool TestListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && m_query != nullptr; }

void TestListModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_query)
        return;
    QList<Row> page;
    if (!ReadRows(PageSize, page))
        emit readFailed(m_error);
    if (page.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows.append(page);
    endInsertRows();
}
