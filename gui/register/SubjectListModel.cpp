/*
 * Serves the subject list to a Qt view, taking the subjects from m_pages. Show replaces the list
 * with the result of a new search; SubjectAt, NameAt and data reach a subject through At. The
 * optional "Без имени" row at the top shifts the subjects down by one, which At and RowOf convert
 * in opposite directions.
 */
#include "gui/register/SubjectListModel.h"

#include <QFont>

bool SubjectListModel::Show(const QString& search, const QString& group, bool withoutSubject)
{
    // Counted before the reset, so a failed count returns with the rows untouched.
    const std::optional<qint64> count = m_pages.CountOf(search, group);
    if (!count)
        return false;
    beginResetModel();
    m_pages.Take(search, group, *count);
    m_withoutSubject = withoutSubject;
    m_failureTold = false;
    endResetModel();
    return true;
}

void SubjectListModel::Clear()
{
    beginResetModel();
    m_pages.Clear();
    m_withoutSubject = false;
    m_failureTold = false;
    endResetModel();
}

const Subject* SubjectListModel::At(int row) const
{
    if (row < 0 || IsWithoutSubject(row))
        return nullptr;
    // With the extra row on top, row 3 of the view is index 2 in the pages; without it, 3.
    const qint64 at = row - (m_withoutSubject ? 1 : 0);
    const Subject* subject = m_pages.At(at);
    if (!subject && at < m_pages.Count() && !m_pages.Error().isEmpty() && !m_failureTold) {
        // Set before the signal, so a slot that reads the list again does not raise it twice; Show
        // and Clear allow it anew. The cast is there because rows are read in const methods.
        m_failureTold = true;
        emit const_cast<SubjectListModel*>(this)->readFailed();
    }
    return subject;
}

std::optional<qint64> SubjectListModel::SubjectAt(int row) const
{
    const Subject* subject = At(row);
    return subject ? std::optional<qint64>(subject->id) : std::nullopt;
}

QString SubjectListModel::NameAt(int row) const
{
    if (IsWithoutSubject(row))
        return m_withoutSubjectName;
    const Subject* subject = At(row);
    return subject ? subject->name : QString();
}

int SubjectListModel::RowOf(std::optional<qint64> subject) const
{
    if (!subject)
        return m_withoutSubject ? 0 : -1;
    const std::optional<qint64> row = m_pages.RowOf(*subject);
    return row ? int(*row) + (m_withoutSubject ? 1 : 0) : -1;
}

QVariant SubjectListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: return NameAt(index.row());
    case SubjectIdRole: {
        const std::optional<qint64> id = SubjectAt(index.row());
        return id ? QVariant(*id) : QVariant();
    }
    case Qt::FontRole:
        if (IsWithoutSubject(index.row())) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
    default: return {};
    }
}
