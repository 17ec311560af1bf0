/*
 * Keeps one counted list of subjects and reads its pages from the register as rows are asked for.
 * A caller counts with CountOf, hands the same search, group and count to Take, and then uses At
 * and RowOf, which both rely on that count. Pages stay in memory until Take or Clear.
 */
#include "register/SubjectPages.h"

std::optional<qint64> SubjectPages::CountOf(const QString& search, const QString& group)
{
    Register* reg = m_source();
    if (!reg)
        return 0;
    const std::optional<qint64> count = reg->CountSubjects(search, group);
    if (!count)
        m_error = reg->LastError();
    return count;
}

void SubjectPages::Take(const QString& search, const QString& group, qint64 count)
{
    Clear();
    m_search = search;
    m_group = group;
    m_count = count;
}

void SubjectPages::Clear()
{
    m_search.clear();
    m_group.clear();
    m_count = 0;
    m_pages.clear();
    m_error.clear();
}

// The pointer leads into the kept page, so it must not outlive Take or Clear. With pages of 128,
// row 300 is entry 44 of page 2, which is read from offset 256.
const Subject* SubjectPages::At(qint64 row)
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const qint64 page = row / m_pageSize;
    auto found = m_pages.constFind(page);
    if (found == m_pages.constEnd()) {
        Register* reg = m_source();
        if (!reg)
            return nullptr;
        std::optional<QList<Subject>> read = reg->SubjectsPage(m_search, m_group, page * m_pageSize, m_pageSize);
        if (!read) {
            m_error = reg->LastError();
            return nullptr;
        }
        found = m_pages.insert(page, std::move(*read));
    }
    const qsizetype at = row % m_pageSize;
    // Fewer than counted: subjects deleted elsewhere since the list was counted.
    return at < found->size() ? &(*found)[at] : nullptr;
}

std::optional<qint64> SubjectPages::RowOf(qint64 id)
{
    Register* reg = m_source();
    if (!reg || m_count == 0)
        return std::nullopt;
    const std::optional<qint64> place = reg->SubjectPlace(m_search, m_group, id);
    if (!place) {
        m_error = reg->LastError();
        return std::nullopt;
    }
    // The register may have grown since the count; a place beyond it has no row here.
    if (*place < 0 || *place >= m_count)
        return std::nullopt;
    return *place;
}
