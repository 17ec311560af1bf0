// "Отнести к испытуемому…": the subject the selected tests are given to, found by typing a
// part of the name or code; the list follows each letter.
#pragma once

#include "register/StoredTest.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStandardItemModel;

class AssignDialog : public QDialog {
    Q_OBJECT
public:
    // `subjects` offered; `tests`: how many tests are to be given; `current` is selected first.
    AssignDialog(const QList<Subject>& subjects, int tests, std::optional<qint64> current, QWidget* parent = nullptr);

    // Narrows the list to the subjects whose name holds `text` (as typing into the search does).
    void Search(const QString& text);
    // The subjects listed now, as shown.
    QStringList Listed() const;
    // The chosen subject; nullopt when none is selected.
    std::optional<qint64> Chosen() const;

private:
    void SelectFirstIfNone();

    QLineEdit* m_search;
    QListView* m_list;
    QStandardItemModel* m_model;
    QSortFilterProxyModel* m_filter;
};
