#pragma once

#include "register/SubjectPages.h"

#include <QAbstractListModel>
#include <QVariant>

#include <functional>
#include <optional>

// The subject list: "Без имени" (when the search lets it through), then the subjects found,
// read from the register a page at a time as the view shows them (SubjectPages).
class SubjectListModel : public QAbstractListModel {
    Q_OBJECT
public:
    SubjectListModel(std::function<Register*()> source, QString withoutSubject, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_pages(std::move(source)), m_withoutSubjectName(std::move(withoutSubject))
    {
    }

    static constexpr int SubjectIdRole = Qt::UserRole; // qint64, or invalid for "Без имени"

    // Lists what `search` and `group` find, after "Без имени" when `withoutSubject`; false
    // with the register's error in Error(), the list shown before left as it was.
    bool Show(const QString& search, const QString& group, bool withoutSubject);
    void Clear();
    const QString& Error() const { return m_pages.Error(); }

    // The row's subject (nullopt for "Без имени" or a row outside the list) and its name.
    std::optional<qint64> SubjectAt(int row) const;
    bool IsWithoutSubject(int row) const { return m_withoutSubject && row == 0; }
    QString NameAt(int row) const;
    // The row of a subject (nullopt: "Без имени"), or -1 when the list leaves it out.
    int RowOf(std::optional<qint64> subject) const;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_pages.Count()) + (m_withoutSubject ? 1 : 0);
    }
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // A page of the list could not be read (the reason in Error()): once a list shown.
    void readFailed();

private:
    const Subject* At(int row) const;

    mutable SubjectPages m_pages; // reads its pages when they are first shown
    QString m_withoutSubjectName;
    bool m_withoutSubject = false;
    mutable bool m_failureTold = false;
};
