#include "gui/register/SubjectListModel.h"

#include <QFont>

QVariant SubjectListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry& entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole: return entry.name;
    case SubjectIdRole: return entry.id;
    case Qt::FontRole:
        if (!entry.id.isValid()) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
    default: return {};
    }
}
