// The tests of one subject (or those without one), newest first, fetched from the register
// a page at a time as the view scrolls: a window over 100,000 tests opens at once. Each page
// is a listing of its own that starts after the last test read (TestSelection::after), so
// no reading stays open between pages (a server answers one query at a time on a
// connection).
// Every column of the register window's test table lives here; a new column is a new
// entry of Column, a header and a case in data().
#pragma once

#include "register/Register.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>

class TestListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // ValidityColumn: the answers' findings as a short mark ("повторы 2, быстрые 100 %"),
    // empty for a sound test, with each finding's line as its tooltip; from the facts the
    // register keeps beside each test, never from its record.
    enum Column { MomentColumn, RankingColumn, ValidityColumn, ColumnCount };
    // RankingColumn: the ranking as a QList<int> of the eight colour numbers, most preferred first.
    static constexpr int RankingRole = Qt::UserRole + 1;
    static constexpr int IdRole = Qt::UserRole + 2; // every column: the test's id
    static constexpr int PageSize = 64; // a screenful and more: each row read is a page of the file

    struct Row {
        QUuid id;
        QDateTime moment; // in the subject's own clock (the stored offset)
        std::array<int, 8> ranking{};
        QString findingsMark;       // Validity::Mark
        QStringList findingsLines;  // Validity::Lines
    };

    explicit TestListModel(QObject* parent = nullptr);

    // Lists the tests of this subject, or those without a subject; the first page is read
    // at once. False with the reason in `error` when the register cannot be read. The
    // register must outlive the list (or the next ShowTests or Clear).
    bool ShowTests(Register& reg, std::optional<qint64> subjectId, QString* error);
    // The same from the register `source` gives at each page (a session's, which may
    // connect again between pages); null from it ends the list.
    bool ShowTests(std::function<Register*()> source, std::optional<qint64> subjectId, QString* error);
    // Empties the list.
    void Clear();
    // Where the findings start (the windows' settings); taken by the next ShowTests.
    void SetValidityLimits(const ValidityLimits& limits) { m_limits = limits; }

    const Row& RowAt(int row) const { return m_rows[row]; }
    // The ids of the tests in these rows (a view's selected rows), in their order.
    QList<QUuid> IdsOf(const QModelIndexList& rows) const;
    QString LastError() const { return m_error; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A later page could not be read; the list ends there.
    void readFailed(const QString& reason);

private:
    // Reads the next page into `into`; false (and the reading ends) on a damaged row or a
    // failing read.
    bool ReadPage(QList<Row>& into);

    std::function<Register*()> m_source;
    SubjectChoice m_subject;
    bool m_more = false;                 // a page may follow
    std::optional<TestPosition> m_last;  // the last test read: where the next page starts
    QList<Row> m_rows;
    QString m_error;
    ValidityLimits m_limits;
};
