/*
 * Works in three passes: subjects first, building a map from source subject ids to target ones;
 * then the ids of the source's tests; then those ids page by page, each missing test read whole,
 * given its target subject id and stored. The map has to be filled before any test is stored,
 * since a subject id has meaning only within its own register. Each failing path writes through
 * `error` unchecked, so the caller must pass a valid pointer.
 */
#include "register/RegisterTransfer.h"

#include "register/Register.h"

#include <QHash>

std::optional<TransferCount> TransferTests(Register& from, Register& to, QString* error,
                                           const std::function<void(qint64 done)>& progress)
{
    TransferCount count;
    if (to.IsReadOnly()) {
        *error = to.ReadOnlyReason();
        return std::nullopt;
    }
    const std::optional<QList<Subject>> subjects = from.Subjects();
    if (!subjects) {
        *error = from.LastError();
        return std::nullopt;
    }
    // Each subject of `from` and its entry in `to`.
    QHash<qint64, qint64> entryIn;
    for (const Subject& subject : *subjects) {
        bool added = false;
        const std::optional<qint64> there = to.FindOrAddSubject(subject, &added);
        if (!there) {
            *error = to.LastError();
            return std::nullopt;
        }
        entryIn.insert(subject.id, *there);
        if (added)
            ++count.subjectsAdded;
    }

    // Which tests `to` has is asked a page at a time; the tests themselves are read whole
    // only when they go.
    QList<QUuid> ids;
    if (!from.ForEachTest({}, TestParts::Summary, [&](const StoredTest& test) {
            ids.append(test.id);
            return true;
        })) {
        *error = from.LastError();
        return std::nullopt;
    }
    constexpr qsizetype Page = 200;
    qint64 done = 0;
    // With 450 ids the pages start at 0, 200 and 400, the last holding 50; with none the loop is
    // skipped and zero test counts are returned.
    for (qsizetype start = 0; start < ids.size(); start += Page) {
        TestSelection page;
        page.ids = ids.mid(start, Page);
        QList<QUuid> there;
        if (!to.ForEachTest(page, TestParts::Summary, [&](const StoredTest& test) {
                there.append(test.id);
                return true;
            })) {
            *error = to.LastError();
            return std::nullopt;
        }
        for (const QUuid& id : page.ids) {
            if (there.contains(id)) {
                ++count.testsThere;
            } else {
                std::optional<StoredTest> test = from.Find(id);
                if (!test) {
                    // No test with an empty LastError means the id is gone, not that the read
                    // failed.
                    if (!from.LastError().isEmpty()) {
                        *error = from.LastError();
                        return std::nullopt;
                    }
                    // Skips the progress call too, so the last number reported can be below the
                    // number of ids.
                    continue; // deleted meanwhile
                }
                // If source subject 7 became 3 in the target, the test is stored under 3. An id
                // missing from the map, such as a subject added after the list was read, leaves
                // the test without a subject.
                if (test->subjectId)
                    test->subjectId = entryIn.contains(*test->subjectId) ? std::optional<qint64>(entryIn.value(*test->subjectId))
                                                                         : std::nullopt;
                if (!to.Store(*test)) {
                    *error = to.LastError();
                    return std::nullopt;
                }
                ++count.testsCopied;
            }
            if (progress)
                progress(++done);
        }
    }
    return count;
}
