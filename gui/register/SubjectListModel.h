#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

// The subject list: "Без имени" (when the search lets it through), then the subjects found.
class SubjectListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    static constexpr int SubjectIdRole = Qt::UserRole; // qint64, or invalid for "Без имени"

    struct Entry {
        QVariant id; // invalid: "Без имени"
        QString name;
    };

    void SetEntries(QList<Entry> entries)
    {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }
    const QList<Entry>& Entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Entry> m_entries;
};
