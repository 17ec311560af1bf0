// Every statement the register runs for the register window, the command-line listing and
// the exports is caught as SQLite prepares it, and its query plan must read the tests
// through an index: a plan that scans the whole table, or sorts it, costs seconds at a
// million tests while the same answer through an index costs milliseconds.
#include "register/Export.h"
#include "register/Register_p.h"
#include "register/TestListModel.h"
#include "tests/support/RegisterTestKit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <set>
#include <string>

namespace {

// The SQL text of every statement the connection runs while it is watched.
class StatementWatch {
public:
    explicit StatementWatch(const Register& reg)
    {
        const QVariant handle = RegisterConnection(reg).driver()->handle();
        EXPECT_STREQ(handle.typeName(), "sqlite3*");
        m_db = *static_cast<sqlite3* const*>(handle.constData());
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementWatch::Seen, this);
    }
    ~StatementWatch() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }

    sqlite3* Db() const { return m_db; }
    const std::set<std::string>& Statements() const { return m_statements; }

private:
    static int Seen(unsigned, void* self, void* statement, void*)
    {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql)
            static_cast<StatementWatch*>(self)->m_statements.insert(sql);
        return 0;
    }

    sqlite3* m_db = nullptr;
    std::set<std::string> m_statements;
};

// The plan's lines that read the tests without an index, or sort them.
std::string UnindexedSteps(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* plan = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db, explain.c_str(), -1, &plan, nullptr) != SQLITE_OK)
        return std::string("cannot be explained: ") + sqlite3_errmsg(db);
    std::string bad;
    // Only a selection of given ids may sort: it holds a handful of tests.
    const bool fewIds = sql.find("t.id IN (") != std::string::npos;
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const std::string step = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
        const bool scansTests = (step.rfind("SCAN t", 0) == 0 || step.rfind("SCAN tests", 0) == 0
                                 || step.rfind("SCAN subjects", 0) == 0)
                                && step.find("INDEX") == std::string::npos;
        const bool sorts = step.find("TEMP B-TREE FOR") != std::string::npos && step.find("ORDER BY") != std::string::npos;
        if (scansTests || (sorts && !fewIds))
            bad += "  " + step + "\n";
    }
    sqlite3_finalize(plan);
    return bad;
}

// What the window, the listing and the exports ask of a register, by the same calls.
void AskEverything(Register& reg, qint64 subject, const QList<QUuid>& ids)
{
    const auto visitAll = [](const StoredTest&) { return true; };
    std::vector<TestSelection> selections(7);
    selections[1].limit = 1;                                      // the window's newest test
    selections[2].subject = SubjectChoice::Of(subject);           // a subject's tests
    selections[3].subject = SubjectChoice::Nobody();              // "Без имени"
    selections[4].from = QDate(2025, 1, 1);                       // an export by dates
    selections[4].to = QDate(2025, 12, 31);
    selections[5].subject = SubjectChoice::Of(subject);           // a subject's tests by dates
    selections[5].from = QDate(2025, 1, 1);
    selections[6].ids = ids;                                      // the window's selection
    for (const TestSelection& which : selections)
        for (const TestParts parts : {TestParts::Summary, TestParts::RecordText, TestParts::Whole}) {
            EXPECT_TRUE(reg.ForEachTest(which, parts, visitAll)) << reg.LastError().toStdString();
            EXPECT_TRUE(reg.CountTests(which)) << reg.LastError().toStdString();
        }
    // The window's list, page after page, for a subject and for "Без имени".
    for (const std::optional<qint64> who : {std::optional<qint64>(subject), std::optional<qint64>()}) {
        TestListModel list;
        QString error;
        EXPECT_TRUE(list.ShowTests(reg, who, &error)) << error.toStdString();
        while (list.canFetchMore({}))
            list.fetchMore({});
    }
    EXPECT_TRUE(reg.Subjects(QString(), Register::SubjectDetail::NamesOnly));
    EXPECT_TRUE(reg.Subjects());
    EXPECT_TRUE(reg.Subjects(QStringLiteral("пет")));
    // The window's list read a page at a time: its count, a page, a subject's place.
    for (const QString& search : {QString(), QStringLiteral("пет")}) {
        EXPECT_TRUE(reg.CountSubjects(search));
        EXPECT_TRUE(reg.SubjectsPage(search, QString(), 0, 128));
        EXPECT_TRUE(reg.SubjectPlace(search, QString(), subject));
    }
    EXPECT_TRUE(reg.FindSubject(subject));
    EXPECT_TRUE(reg.Find(ids.front()));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::JsonLines}) {
        ExportOptions options;
        options.format = format;
        EXPECT_TRUE(ExportTests(reg, TestSelection{}, options, out, &error)) << error.toStdString();
    }
    EXPECT_TRUE(reg.FindSubjectByName(QStringLiteral("Петров")));
}

TEST(QueryPlans, EveryListingCountAndExportReadsTheTestsThroughAnIndex)
{
    QTemporaryDir folder;
    QString error;
    std::unique_ptr<Register> reg = Register::Open(folder.filePath(QStringLiteral("register.sqlite")), &error);
    ASSERT_TRUE(reg) << error.toStdString();
    Subject subject;
    subject.name = QStringLiteral("Петров");
    ASSERT_TRUE(reg->AddSubject(subject)) << reg->LastError().toStdString();
    QList<QUuid> ids;
    for (int k = 0; k < 3; ++k) {
        StoredTest test = PlayedTest(100 + k, At(2025, 3, 1 + k, 10, 0, 0, 3));
        if (k != 2)
            test.subjectId = subject.id;
        ASSERT_TRUE(reg->Store(test)) << reg->LastError().toStdString();
        ids.append(test.id);
    }
    // The register keeps no statistics (it never runs ANALYZE): the planner judges the
    // tables as large, by their indexes alone, as it does for every register.

    StatementWatch watch(*reg);
    AskEverything(*reg, subject.id, ids);
    ASSERT_FALSE(watch.Statements().empty());
    int ofTests = 0, subjectLists = 0;
    for (const std::string& sql : watch.Statements()) {
        if (sql.find("FROM tests") != std::string::npos) {
            ++ofTests;
            EXPECT_EQ(UnindexedSteps(watch.Db(), sql), "") << sql;
        }
        // The subjects' list comes in its order from an index, not sorted at every opening.
        if (sql.find("FROM subjects") != std::string::npos && sql.find("name_key") != std::string::npos) {
            ++subjectLists;
            EXPECT_EQ(UnindexedSteps(watch.Db(), sql), "") << sql;
        }
    }
    EXPECT_GE(ofTests, 5) << "the statements of tests were not seen";
    EXPECT_GE(subjectLists, 6) << "the subjects' lists were not seen";
}

} // namespace
