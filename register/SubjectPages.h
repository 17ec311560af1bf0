#pragma once

#include "register/Register.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

// A list of subjects by name (as Register::Subjects gives it for a search and a group) read
// a page at a time: at opening it counts the list and reads only the page asked for, so a
// register of tens of thousands of subjects opens as fast as one of a few. The pages read
// stay until the list is shown again.
class SubjectPages {
public:
    static constexpr int DefaultPageSize = 128; // a few views' worth of rows

    // The register is asked for through `source` at every read (null: none open).
    explicit SubjectPages(std::function<Register*()> source, int pageSize = DefaultPageSize)
        : m_source(std::move(source)), m_pageSize(std::max(pageSize, 1))
    {
    }

    // Counts what `search` and `group` list (nullopt with the register's error in Error()),
    // then Take shows that list, forgetting the pages read: a list that cannot be counted
    // leaves the one shown as it was.
    std::optional<qint64> CountOf(const QString& search, const QString& group);
    void Take(const QString& search, const QString& group, qint64 count);
    void Clear();

    qint64 Count() const { return m_count; }
    // The subject at `row` (id and name), its page read when first asked for; null when
    // the row is outside the list or its page cannot be read (the reason in Error()).
    const Subject* At(qint64 row);
    // The row of subject `id`: nullopt when the list leaves it out or it cannot be found.
    std::optional<qint64> RowOf(qint64 id);
    const QString& Error() const { return m_error; }

private:
    std::function<Register*()> m_source;
    int m_pageSize;
    QString m_search;
    QString m_group;
    qint64 m_count = 0;
    QHash<qint64, QList<Subject>> m_pages; // by the page's number
    QString m_error;
};
