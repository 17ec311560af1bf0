// The register keeps every finished test and gives it back as it was: the same suite runs
// on every back end (an embedded SQLite file here; a server where one is configured).
#include "register/Export.h"
#include "register/Links.h"
#include "register/Register.h"
#include "register/Register_p.h"
#include "register/RussianReasons.h"
#include "register/SubjectPages.h"
#include "register/TestListModel.h"
#include "register/XlsxExport.h"
#include "report/ReportFile.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/RegisterTestKit.h"
#include "tests/support/TestHosts.h"

#include <QBuffer>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

namespace {

// The first schema step whose statements name `what`; past the latest when none does.
int SchemaStepNaming(const SqlDialect& dialect, QStringView what)
{
    // Steps are tried from 1 upwards with a case-sensitive search over each step's statements
    // joined by blanks. With no match the loop ends at LatestSchemaVersion() + 1, so callers
    // assert that the result is at most LatestSchemaVersion() before they use it. The bound is
    // tested first, so SchemaStatements is not asked for a step past the latest.
    int step = 1;
    while (step <= LatestSchemaVersion() && !SchemaStatements(dialect, step).join(u' ').contains(what))
        ++step;
    // Callers take this number minus one as the version of a register written just before the step
    // existed. Finding the step by its text keeps those tests right when more steps are added
    // after it.
    return step;
}

// A register as an older program left it: the schema's steps up to `version` run at
// `location` (a file or a server) through `connection`, and that version stored; nothing,
// with the reason in `error`, when it cannot be made.
std::optional<QSqlDatabase> OlderRegister(const QString& location, const QString& connection, int version, QString* error)
{
    // The form of the location alone decides the dialect and the way of connecting, so one helper
    // serves both back ends.
    const bool server = PgAddress::IsServerAddress(location);
    const SqlDialect& dialect = server ? PostgresDialect() : SqliteDialect();
    std::optional<QSqlDatabase> db;
    if (server) {
        db = ConnectPg(*PgAddress::Parse(location, error), connection, error);
    } else {
        // The connection is entered in Qt's global list under this name. It stays there after the
        // returned handle is gone, which is why callers end with QSqlDatabase::removeDatabase.
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db->setDatabaseName(location);
        db->open();
    }
    // Two kinds of failure meet here. An empty optional holds no database to ask, so `error` is
    // left as the connecting step set it; a database that did not open still has its own lastError
    // to copy.
    if (!db || !db->isOpen()) {
        if (db)
            *error = db->lastError().text();
        return std::nullopt;
    }
    // The steps run in ascending order because a later one may alter what an earlier one created.
    // A version of 0 runs no statement at all. The first statement that fails ends the work, with
    // its own text put before the database's message so that the step at fault can be found.
    QSqlQuery q(*db);
    for (int v = 1; v <= version; ++v)
        for (const QString& statement : SchemaStatements(dialect, v))
            if (!q.exec(statement)) {
                *error = statement + QStringLiteral(": ") + q.lastError().text();
                return std::nullopt;
            }
    // The version is stored after the last step has run, so the register claims no more than it
    // has. Opening it with Register::Open then has just the later steps left to do.
    if (!dialect.writeVersion(*db, version, error))
        return std::nullopt;
    return db;
}

// A workbook as a spreadsheet library reads it back (tests/xlsx_read.py through openpyxl).
QJsonObject ReadWorkbook(const QString& path)
{
    // TINTORAL_PYTHON and XLSX_READER are macros the build must define as string literals. The
    // checks are EXPECT, not ASSERT, since GoogleTest's ASSERT macros need a function that returns
    // void; after a failure the function goes on and returns what it has.
    QProcess reader;
    reader.start(QStringLiteral(TINTORAL_PYTHON), {QStringLiteral(XLSX_READER), path});
    EXPECT_TRUE(reader.waitForFinished(60000));
    // What is streamed after the macro is evaluated only when the check fails, so the reader's
    // error output is fetched just for the message.
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
    // Output that is not JSON parses to a null document, whose object is empty: every lookup the
    // caller then makes gives an undefined value, and its comparisons fail instead of crashing.
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// Gives the permission bits alone: the mask drops the file type, so a regular file with mode
// 0100600 comes back as 0600. For a missing file the check fails and the zeroed structure gives 0,
// which equals no mode the tests expect.
mode_t ModeOf(const QString& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// One back end of the register as the suite sees it.
struct RegisterBackend {
    // Used in messages and, through BackendName, as the last part of each test's name, where
    // GoogleTest accepts only letters, digits and underscores.
    const char* name;
    // The location of a new, empty register; empty when the back end is not available.
    std::function<QString(const QString& folder)> freshLocation;
    // Writes a schema version into the register behind the program's back.
    std::function<void(QSqlDatabase&, int)> setSchemaVersion;
    bool copiesToFile; // SaveCopy makes a register file
    // Removes what freshLocation made outside the test's folder; null when nothing.
    std::function<void(const QString& location)> dispose = nullptr;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RegisterBackend. Without it a parameter would be printed as raw bytes.
void PrintTo(const RegisterBackend& backend, std::ostream* os) { *os << backend.name; }

// Gives the instantiated tests a readable ending instead of the parameter's index. The names must
// differ within one instantiation; here each instantiation has a single value.
std::string BackendName(const ::testing::TestParamInfo<RegisterBackend>& info) { return info.param.name; }

// GoogleTest makes a new object of this class for each test, so each starts with an empty register
// at a location of its own. SetUp opens it, the helpers below write and list through it, and
// TearDown closes and disposes of it. A test may replace `reg` with a newly opened one at the same
// location; TearDown then closes that one.
class RegisterSuite : public ::testing::TestWithParam<RegisterBackend> {
protected:
    // A fatal failure or a skip here keeps the test's body from running, but TearDown still runs,
    // so that must cope with an empty location and a null register.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        location = GetParam().freshLocation(folder.path());
        // An empty location means the back end cannot be used. If freshLocation has also recorded
        // a failure, the test counts as failed and not as skipped, because GoogleTest lets a
        // failure outweigh a skip.
        if (location.isEmpty())
            GTEST_SKIP() << GetParam().name << " is not available here";
        reg = Register::Open(location, &error);
        ASSERT_TRUE(reg) << error.toStdString();
    }

    // The register is closed before its location is disposed of: PostgreSQL refuses to drop a
    // database that still has sessions. The location is checked because SetUp may have skipped
    // before it had one, and a back end without `dispose` leaves its file to the temporary folder.
    void TearDown() override
    {
        reg.reset();
        if (GetParam().dispose && !location.isEmpty())
            GetParam().dispose(location);
    }

    // Stores and returns a test; fails the test when it cannot.
    StoredTest Keep(StoredTest test)
    {
        // The test is taken by value and handed back, so a caller can write `const StoredTest t =
        // Keep(PlayedTest(...))` and later compare what it reads with exactly what it stored.
        EXPECT_TRUE(reg->Store(test)) << reg->LastError().toStdString();
        return test;
    }

    Subject AddSubject(const QString& name)
    {
        // Register::AddSubject fills in the id of the subject it is passed, so the returned copy
        // can be used at once as the owner of a test. A failure is recorded without stopping the
        // test.
        Subject s;
        s.name = name;
        EXPECT_TRUE(reg->AddSubject(s)) << reg->LastError().toStdString();
        return s;
    }

    // Collects ids in the order ForEachTest visits them, so comparing the list checks both the
    // choice and the order. The visitor returns true to go on. By default the selection is empty,
    // which means the whole register.
    QList<QUuid> Listed(const TestSelection& which = {}, TestParts parts = TestParts::Summary)
    {
        QList<QUuid> ids;
        EXPECT_TRUE(reg->ForEachTest(which, parts, [&](const StoredTest& t) {
            ids.append(t.id);
            return true;
        })) << reg->LastError().toStdString();
        return ids;
    }

    // Members are destroyed in reverse order, so `reg` is gone before `folder` removes the files
    // under it. Keep the folder declared first.
    QTemporaryDir folder;
    QString location;
    QString error;
    std::unique_ptr<Register> reg;
};

TEST_P(RegisterSuite, GivesBackAStoredTestExactlyAsItWasStored)
{
    // The name holds quotes and a complete SQL statement: put into a statement as plain text it
    // would end the string early, so the round trip shows that names travel as values.
    const Subject subject = AddSubject(QStringLiteral("Петров П. \"Пётр\"; DROP TABLE tests; --"));
    for (const StoredTest& played : {PlayedTest(77, At(2026, 3, 1, 10, 20, 30, 3)), PlayedTestWithRepeats(1294218423, At(2026, 3, 2, 23, 59, 59, -5))}) {
        StoredTest test = played;
        test.subjectId = subject.id;
        // The plain test stays at or under 70 events and the one with repeats goes over, so the
        // loop covers both origins: the default one and a link with its browser text and screen.
        // If the plain test's record grew past 70 events, the default origin would no longer be
        // covered here.
        if (test.record.events.size() > 70) // the second one was taken by link
            test.origin = {LinkOriginKind(), QStringLiteral("Mozilla/5.0 (Android 13; \"Pixel\")"), 360, 640, 24, true};
        Keep(test);
        const std::optional<StoredTest> found = reg->Find(test.id);
        ASSERT_TRUE(found) << reg->LastError().toStdString();
        // The stored test carried the subject's id alone. Find adds the name from the subject's
        // row, so the expected value gets it only after the store.
        test.subjectName = subject.name;
        ExpectSameTest(*found, test);
    }
    // Find gives nothing both for an unknown id and for a failed read. LastError tells them apart:
    // it is empty when the test simply is not there.
    EXPECT_FALSE(reg->Find(QUuid::createUuid()));
    EXPECT_EQ(reg->LastError(), QString()) << "no such test is not a failure";
}

// Stores a test, reads it back and plays its answer record again from the start, then compares the
// new report and keys with the stored ones. This needs more than equal fields: the record that was
// read must be complete enough to drive a whole test.
TEST_P(RegisterSuite, AStoredTestReplaysToItsReportAndKeys)
{
    for (const StoredTest& played : {PlayedTest(5, At(2025, 12, 31, 23, 30, 0, 10)), PlayedTestWithRepeats(1294218423, At(2026, 1, 1, 0, 0, 5, 0))}) {
        Keep(played);
        const std::optional<StoredTest> found = reg->Find(played.id);
        ASSERT_TRUE(found);
        // The replay takes its moment and locale from the stored test, not from the machine, so
        // whatever the report draws from them comes out as it did the first time.
        HeadlessHost replay;
        replay.moment = found->LocalMoment();
        replay.locale = QLocale(found->localeName);
        // ReplayRecord returns an empty string on success and a reason otherwise; comparing with
        // an empty string puts that reason into the failure message. Finished is called only after
        // a whole replay.
        ASSERT_EQ(ReplayRecord(replay, found->record), QString());
        const FinishedTest again = Finished(replay);
        EXPECT_EQ(again.report.Lines(), found->reportLines);
        EXPECT_EQ(again.report.Keys(), found->keys);
    }
}

// Four tests give the full order late (1 February), middle (20 January), nameless (15 January),
// early (10 January). Each selection below must keep that order among the tests it lets through,
// whatever order they were stored in.
TEST_P(RegisterSuite, ListsNewestFirstAndByFilter)
{
    const Subject anna = AddSubject(QStringLiteral("Анна"));
    const Subject boris = AddSubject(QStringLiteral("Борис"));
    StoredTest early = PlayedTest(1, At(2026, 1, 10, 9, 0, 0, 0));
    early.subjectId = anna.id;
    StoredTest middle = PlayedTest(2, At(2026, 1, 20, 9, 0, 0, 0));
    middle.subjectId = boris.id;
    StoredTest late = PlayedTest(3, At(2026, 2, 1, 9, 0, 0, 0));
    late.subjectId = anna.id;
    const StoredTest nameless = PlayedTest(4, At(2026, 1, 15, 9, 0, 0, 0));
    for (const StoredTest& t : {middle, early, nameless, late}) // stored out of order
        Keep(t);

    // One selection with the ids it must list, newest first; `what` names the case in a failure
    // message.
    struct Case {
        const char* what;
        TestSelection which;
        QList<QUuid> expected;
    };
    TestSelection byAnna, without, dates, chosen;
    byAnna.subject = SubjectChoice::Of(anna.id);
    without.subject = SubjectChoice::Nobody();
    // Both days belong to the range. The test of 20 January is at 09:00, after that day's
    // midnight, so an end bound read as the start of the day would lose it.
    dates.from = QDate(2026, 1, 15);
    dates.to = QDate(2026, 1, 20);
    // The ids are given oldest first and the third belongs to no stored test. The listing is still
    // newest first and passes over the unknown id without failing.
    chosen.ids = {early.id, late.id, QUuid::createUuid()};
    const Case cases[] = {
        {"everything", {}, {late.id, middle.id, nameless.id, early.id}},
        {"one subject", byAnna, {late.id, early.id}},
        {"without a subject", without, {nameless.id}},
        {"dates, both ends inclusive", dates, {middle.id, nameless.id}},
        {"a selection", chosen, {late.id, early.id}},
    };
    for (const Case& c : cases) {
        // The parts decide how much of each test is read, not which tests: all three must give the
        // same ids in the same order, and the count must agree with them.
        for (TestParts parts : {TestParts::Summary, TestParts::RecordText, TestParts::Whole})
            EXPECT_EQ(Listed(c.which, parts), c.expected) << c.what << ", parts " << int(parts);
        EXPECT_EQ(reg->CountTests(c.which), qint64(c.expected.size())) << c.what;
    }

    // A page: the tests after one, at most so many; a count takes no page.
    TestSelection page;
    // A position is the moment together with the id, since tests can share a moment and the id
    // then decides the order. After `late`, with a limit of 2, come middle and nameless; early is
    // cut off by the limit.
    page.after = TestPosition{late.moment, late.id};
    page.limit = 2;
    EXPECT_EQ(Listed(page), (QList<QUuid>{middle.id, nameless.id}));
    // The limit of 2 still stands, but nothing comes after the oldest test, so the page is empty.
    // The count gives 4 because it looks at neither the position nor the limit.
    page.after = TestPosition{early.moment, early.id};
    EXPECT_TRUE(Listed(page).isEmpty());
    EXPECT_EQ(reg->CountTests(page), 4);

    // The visitor returns true for the first test (1 < 2) and false for the second, so it is
    // called twice out of four. Stopping early is not a failure: ForEachTest still returns true.
    int visited = 0;
    EXPECT_TRUE(reg->ForEachTest({}, TestParts::Whole, [&](const StoredTest&) { return ++visited < 2; }));
    EXPECT_EQ(visited, 2) << "the visitor stops the listing";
}

TEST_P(RegisterSuite, SubjectsCompareCaseInsensitivelyInRussian)
{
    // The names mix cases, hold ё, and include `_` and `%`, which SQL's LIKE would treat as
    // wildcards.
    for (const char* name : {"Жуков", "Ёлкин", "иванов", "Дмитриев", "Анна_1", "Анна 100%", "Иванов Пётр Сергеевич"})
        AddSubject(QString::fromUtf8(name));

    // A failed read is reported and then treated as an empty list, so the comparison that follows
    // fails plainly instead of reading an empty optional.
    auto names = [&](const QString& search) {
        QStringList out;
        const std::optional<QList<Subject>> found = reg->Subjects(search);
        EXPECT_TRUE(found) << reg->LastError().toStdString();
        for (const Subject& s : found.value_or(QList<Subject>{}))
            out.append(s.name);
        return out;
    };
    // Sorted as Russian sorts, not by code point (Ё comes before А there).
    EXPECT_EQ(names({}), (QStringList{"Анна 100%", "Анна_1", "Дмитриев", "Ёлкин", "Жуков", "иванов", "Иванов Пётр Сергеевич"}));
    EXPECT_EQ(names(QStringLiteral("ЁЛК")), QStringList{"Ёлкин"});
    // Case is ignored beyond ASCII as well: the upper-case search finds the name stored in lower
    // case and the one with a capital.
    EXPECT_EQ(names(QStringLiteral("ИВАН")), (QStringList{"иванов", "Иванов Пётр Сергеевич"}));
    // Any part of the name's words, in any order, ё and е alike.
    EXPECT_EQ(names(QStringLiteral("петр")), QStringList{"Иванов Пётр Сергеевич"});
    EXPECT_EQ(names(QStringLiteral("елкин")), QStringList{"Ёлкин"});
    // The search is split at blanks, and extra ones do not count. Each word must occur somewhere
    // in the same name: «ива» and «пет» both occur in «Иванов Пётр Сергеевич» once ё is read as е,
    // while «иванов» lacks «пет».
    EXPECT_EQ(names(QStringLiteral("  ива  пет ")), QStringList{"Иванов Пётр Сергеевич"});
    EXPECT_EQ(names(QStringLiteral("серг ива")), QStringList{"Иванов Пётр Сергеевич"});
    // Each of these words occurs in some name, but no single name has both, so nothing is found.
    EXPECT_EQ(names(QStringLiteral("ива жук")), QStringList{});
    // Read as a wildcard, `_` would match any one character and so list every subject; as plain
    // text it occurs in one name.
    EXPECT_EQ(names(QStringLiteral("_")), QStringList{"Анна_1"}) << "LIKE's wildcards are plain characters";
    EXPECT_EQ(names(QStringLiteral("0%")), QStringList{"Анна 100%"});
    // Read as a wildcard, the `%` would let «Анна_1» through too. As plain text it must occur in
    // the name, which leaves «Анна 100%».
    EXPECT_EQ(names(QStringLiteral("анна %")), QStringList{"Анна 100%"});
    EXPECT_EQ(names(QStringLiteral("ы")), QStringList{});

    // The names alone, as the register window lists them: the same subjects in the same order.
    const std::optional<QList<Subject>> whole = reg->Subjects(QStringLiteral("н"));
    // Only ids and names are compared, as the other fields need not be filled in a listing of
    // names alone.
    const std::optional<QList<Subject>> named = reg->Subjects(QStringLiteral("н"), Register::SubjectDetail::NamesOnly);
    ASSERT_TRUE(whole && named);
    ASSERT_EQ(named->size(), whole->size());
    for (qsizetype k = 0; k < whole->size(); ++k) {
        EXPECT_EQ((*named)[k].id, (*whole)[k].id);
        EXPECT_EQ((*named)[k].name, (*whole)[k].name);
    }

    // This lookup compares the whole name, case aside: «Иванов» finds «иванов» and not the longer
    // «Иванов Пётр Сергеевич». For the same reason «Ёлки», a mere beginning of «Ёлкин», finds
    // nothing below.
    const std::optional<Subject> ivanov = reg->FindSubjectByName(QStringLiteral("Иванов"));
    ASSERT_TRUE(ivanov);
    EXPECT_EQ(ivanov->name, QStringLiteral("иванов"));
    EXPECT_TRUE(reg->FindSubjectByName(QStringLiteral("ёЛКИН")));
    EXPECT_FALSE(reg->FindSubjectByName(QStringLiteral("Ёлки")));
}

// A subject is added, read back, changed and read back again. Comparing whole Subject values means
// that a field lost on the way in or out shows without a check of its own.
TEST_P(RegisterSuite, KeepsASubjectsDetailsAndChangesThem)
{
    Subject s;
    s.name = QStringLiteral("Код 17-Б");
    s.birthYear = 2009;
    s.sex = QStringLiteral("ж");
    // 20,005 characters, ending in the quotes, backslash and wildcards that would be altered if
    // the text were escaped wrongly or cut.
    s.note = QString(20000, u'ю') + QStringLiteral("'\"\\%_");
    ASSERT_TRUE(reg->AddSubject(s)) << reg->LastError().toStdString();
    // AddSubject writes the new id and the moment of creation into the subject it was given. The
    // comparisons with `s` below rest on that.
    EXPECT_NE(s.id, 0);
    EXPECT_TRUE(s.created.isValid());
    EXPECT_EQ(reg->FindSubject(s.id), s);

    s.name = QStringLiteral("Код 17-В");
    // The year goes back to absent and the note to empty, so the update must clear stored values
    // and not just overwrite them with new ones.
    s.birthYear.reset();
    s.note.clear();
    ASSERT_TRUE(reg->UpdateSubject(s)) << reg->LastError().toStdString();
    EXPECT_EQ(reg->FindSubject(s.id), s);
    // The name is looked up in another case after the renaming, so whatever the lookup compares
    // with must have been updated along with the name itself.
    EXPECT_TRUE(reg->FindSubjectByName(QStringLiteral("код 17-в")));

    Subject nameless;
    // A name of blanks alone, with no surname, first name or patronymic either, leaves nothing to
    // call the subject by: it is refused with a reason.
    nameless.name = QStringLiteral("  ");
    EXPECT_FALSE(reg->AddSubject(nameless));
    EXPECT_FALSE(reg->LastError().isEmpty());
}

// Follows one card through adding, listing by group, changing and deleting. AddSubject tidies the
// subject in place, so from then on `s` holds the stored form and can be compared directly with
// what is read.
TEST_P(RegisterSuite, KeepsASubjectsCardWithItsGroupsAndFiltersByGroup)
{
    Subject s;
    s.name = QStringLiteral("ignored once the parts are filled");
    // The blanks around the surname are dropped before the parts are joined, which gives «Иванова
    // Анна Ильинична» with single blanks as the name.
    s.surname = QStringLiteral(" Иванова ");
    s.firstName = QStringLiteral("Анна");
    s.patronymic = QStringLiteral("Ильинична");
    s.birthDate = QDate(2009, 2, 28);
    s.birthYear = 1999; // the date's year wins
    s.education = QStringLiteral("среднее общее");
    s.occupation = QStringLiteral("учащаяся 9 «Б» класса");
    s.referral = QStringLiteral("тревожность перед экзаменами");
    // Four entries become two: «9 Б» is kept once, «Тревожные» loses the blanks around it, and the
    // empty one is dropped.
    s.groups = {QStringLiteral("9 Б"), QStringLiteral(" Тревожные  "), QStringLiteral("9 Б"), QString()};
    ASSERT_TRUE(reg->AddSubject(s)) << reg->LastError().toStdString();
    EXPECT_EQ(s.name, QStringLiteral("Иванова Анна Ильинична"));
    EXPECT_EQ(s.birthYear, 2009);
    EXPECT_EQ(s.groups, (QStringList{"9 Б", "Тревожные"}));
    EXPECT_EQ(reg->FindSubject(s.id), s);
    EXPECT_EQ(reg->FindSubjectByName(QStringLiteral("иванова анна ильинична")), s);

    Subject code;
    code.name = QStringLiteral("К-17");
    code.birthYear = 1980; // the year alone
    code.groups = {QStringLiteral("Отдел кадров"), QStringLiteral("9 Б")};
    ASSERT_TRUE(reg->AddSubject(code)) << reg->LastError().toStdString();
    // A year known without a date is kept as a year; no date is made up from it.
    EXPECT_EQ(reg->FindSubject(code.id)->birthDate, std::nullopt);
    // Belongs to no group, so it must be missing from each list by group and still be counted in
    // the full list of three.
    AddSubject(QStringLiteral("Без групп"));

    auto names = [&](const QString& search, const QString& group) {
        QStringList out;
        const std::optional<QList<Subject>> found = reg->Subjects(search, Register::SubjectDetail::Whole, group);
        EXPECT_TRUE(found) << reg->LastError().toStdString();
        for (const Subject& f : found.value_or(QList<Subject>{}))
            out.append(f.name);
        return out;
    };
    // Each group comes once, though «9 Б» has two members, and the list is sorted.
    EXPECT_EQ(reg->Groups(), (QStringList{"9 Б", "Отдел кадров", "Тревожные"}));
    EXPECT_EQ(names({}, QStringLiteral("9 Б")), (QStringList{"Иванова Анна Ильинична", "К-17"}));
    EXPECT_EQ(names({}, QStringLiteral("Отдел кадров")), QStringList{"К-17"});
    EXPECT_EQ(names({}, QStringLiteral("отдел кадров")), QStringList{}) << "a group is its exact name";
    // The search and the group both have to hold: the same word finds the subject in a group she
    // belongs to and nothing in one she does not.
    EXPECT_EQ(names(QStringLiteral("ильин"), QStringLiteral("9 Б")), QStringList{"Иванова Анна Ильинична"});
    EXPECT_EQ(names(QStringLiteral("ильин"), QStringLiteral("Отдел кадров")), QStringList{});
    EXPECT_EQ(names(QStringLiteral("анна"), {}), QStringList{"Иванова Анна Ильинична"}) << "the search reads the parts";
    const std::optional<QList<Subject>> all = reg->Subjects();
    // In name order the three are «Без групп», «Иванова Анна Ильинична» and «К-17», which puts the
    // full card at index 1.
    ASSERT_TRUE(all && all->size() == 3);
    EXPECT_EQ(all->at(1), s) << "a listing carries the whole card";

    // Changed: the parts emptied leave the name as a code; the groups replaced.
    s.surname.clear();
    // The name is built from the parts only while one of them is filled. With all three empty, the
    // name given below is stored as it stands.
    s.firstName.clear();
    s.patronymic.clear();
    s.name = QStringLiteral("Шифр 5");
    s.birthDate.reset();
    // The new list takes the place of the old one and is not added to it. «Тревожные» thereby
    // loses its last member, while «9 Б» is still held by the other subject until that one is
    // deleted below.
    s.groups = {QStringLiteral("Отдел кадров")};
    ASSERT_TRUE(reg->UpdateSubject(s)) << reg->LastError().toStdString();
    const std::optional<Subject> changed = reg->FindSubject(s.id);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->name, QStringLiteral("Шифр 5"));
    EXPECT_EQ(changed->birthYear, 2009) << "the year stays when the date is taken away";
    EXPECT_EQ(changed->groups, QStringList{"Отдел кадров"});
    EXPECT_EQ(reg->Groups(), (QStringList{"9 Б", "Отдел кадров"})) << "a group nobody belongs to is gone";

    ASSERT_TRUE(reg->DeleteSubject(code.id)) << reg->LastError().toStdString();
    EXPECT_EQ(reg->Groups(), QStringList{"Отдел кадров"});
}

// Two tests belong to the subject that is deleted and one to nobody at first. The last is assigned
// to the other subject, so that the deletion can be seen to take its own tests and leave the rest.
TEST_P(RegisterSuite, DeletesAndAssignsTests)
{
    const Subject kept = AddSubject(QStringLiteral("Остаётся"));
    const Subject gone = AddSubject(QStringLiteral("Уходит"));
    StoredTest a = PlayedTest(10, At(2026, 1, 1, 8, 0, 0, 3));
    a.subjectId = gone.id;
    StoredTest b = PlayedTest(11, At(2026, 1, 2, 8, 0, 0, 3));
    b.subjectId = gone.id;
    const StoredTest c = Keep(PlayedTest(12, At(2026, 1, 3, 8, 0, 0, 3)));
    Keep(a);
    Keep(b);

    // A test without a subject is given one later.
    ASSERT_TRUE(reg->AssignTest(c.id, kept.id)) << reg->LastError().toStdString();
    EXPECT_EQ(reg->Find(c.id)->subjectName, kept.name);
    // The register is new and holds two subjects, so this id belongs to none. The next check makes
    // sure that the refused assignment did not clear the old one.
    EXPECT_FALSE(reg->AssignTest(c.id, 999999)) << "no such subject";
    EXPECT_EQ(reg->Find(c.id)->subjectId, kept.id) << "a failed assignment changes nothing";

    ASSERT_TRUE(reg->DeleteTest(a.id));
    EXPECT_FALSE(reg->Find(a.id));
    // Deleting the same test twice fails the second time, with a reason that gives the id without
    // braces.
    EXPECT_FALSE(reg->DeleteTest(a.id));
    EXPECT_EQ(reg->LastError(), QStringLiteral("not found: ") + a.id.toString(QUuid::WithoutBraces));

    // A subject goes with all its tests, and only with them.
    ASSERT_TRUE(reg->DeleteSubject(gone.id)) << reg->LastError().toStdString();
    // Test `a` was deleted on its own before, so `b` is the one that shows the subject's tests
    // going with it.
    EXPECT_FALSE(reg->FindSubject(gone.id));
    EXPECT_FALSE(reg->Find(b.id));
    EXPECT_EQ(Listed(), QList<QUuid>{c.id});
    EXPECT_FALSE(reg->DeleteSubject(gone.id));
}

// The second test has the first one's id and different contents. Store reports success, yet the
// first contents stay and the count remains 1: an id that is already there is taken as already
// stored, not as an update.
TEST_P(RegisterSuite, StoringAnIdAgainChangesNothing)
{
    const StoredTest first = Keep(PlayedTest(21, At(2026, 4, 1, 12, 0, 0, 3)));
    StoredTest other = PlayedTest(22, At(2026, 4, 2, 12, 0, 0, 3));
    other.id = first.id;
    EXPECT_TRUE(reg->Store(other)) << "a store repeated after a lost acknowledgement succeeds";
    ExpectSameTest(*reg->Find(first.id), first);
    EXPECT_EQ(reg->CountTests({}), 1);
}

// The export reads every test with its subject and its answer record as stored, on every
// back end (a server sends the tests row by row: nothing else may be asked meanwhile).
TEST_P(RegisterSuite, ExportsEveryTestWithItsSubjectAndRecord)
{
    const Subject anna = AddSubject(QStringLiteral("Анна"));
    // This test is a day older than the nameless one, so it comes second in the export, which is
    // newest first.
    StoredTest named = PlayedTestWithRepeats(31, At(2026, 5, 1, 9, 0, 0, 3));
    named.subjectId = anna.id;
    Keep(named);
    const StoredTest nameless = Keep(PlayedTest(32, At(2026, 5, 2, 9, 0, 0, 3)));

    QBuffer lines;
    lines.open(QIODevice::WriteOnly);
    ASSERT_EQ(ExportTests(*reg, {}, {ExportFormat::JsonLines, false}, lines, &error), 2) << error.toStdString();
    // Each line ends in a line feed, so splitting two lines gives three pieces, the last of them
    // empty. A missing final line feed would give two.
    const QList<QByteArray> objects = lines.data().split('\n');
    ASSERT_EQ(objects.size(), 3) << "two lines, each ended";
    const QJsonObject newest = QJsonDocument::fromJson(objects[0]).object();
    const QJsonObject oldest = QJsonDocument::fromJson(objects[1]).object();
    EXPECT_EQ(newest[QStringLiteral("id")].toString(), nameless.id.toString(QUuid::WithoutBraces));
    // A test without a subject has a JSON null here, which keeps it apart from a subject with an
    // empty name.
    EXPECT_TRUE(newest[QStringLiteral("subject")].isNull());
    EXPECT_EQ(newest[QStringLiteral("record")].toObject(), RecordToJson(nameless.record));
    EXPECT_EQ(oldest[QStringLiteral("subject")].toString(), anna.name);
    EXPECT_EQ(oldest[QStringLiteral("record")].toObject(), RecordToJson(named.record));

    QBuffer rows;
    rows.open(QIODevice::WriteOnly);
    ASSERT_EQ(ExportTests(*reg, {}, {ExportFormat::Csv, false}, rows, &error), 2) << error.toStdString();
    // Counting line ends counts rows only because no field in these two tests holds a CR LF of its
    // own.
    EXPECT_EQ(rows.data().count("\r\n"), 3) << "the header and two rows";
}

// The workbook, read back by a spreadsheet library: Russian headers in a frozen first row
// with a filter, the moment a date, the indicators and times numbers in their formats,
// rankings and rows text with their leading zero, columns as wide as what they hold; the
// file its owner's only, nothing left beside it.
TEST_P(RegisterSuite, ExportsAWorkbookThatASpreadsheetReadsBack)
{
    Subject anna;
    anna.name = QStringLiteral("Анна");
    anna.birthYear = 1985;
    anna.sex = QStringLiteral("ж");
    ASSERT_TRUE(reg->AddSubject(anna)) << reg->LastError().toStdString();
    StoredTest named = PlayedTest(51, At(2026, 5, 1, 9, 7, 5, 3));
    named.subjectId = anna.id;
    // Grey first: the ranking starts with 0, which a number would drop.
    std::rotate(named.ranking, std::find_if(named.ranking, named.ranking + 8, [](const TColorScore& s) { return s.colour == 0; }),
                named.ranking + 8);
    Keep(named);
    // A conclusion with a line break and a semicolon must stay in one cell; it is compared again
    // below, after the workbook has been read back.
    ASSERT_TRUE(reg->SetConclusion(named.id, QStringLiteral("Первая строка;\nвторая строка")));
    const StoredTest nameless = Keep(PlayedTest(52, At(2026, 5, 2, 10, 0, 0, 3)));

    const QString path = folder.filePath(QStringLiteral("тесты.xlsx"));
    ASSERT_EQ(ExportXlsxToFile(*reg, {}, path, &error), 2) << error.toStdString();
    EXPECT_EQ(ModeOf(path), 0600u);
    // Hidden files are listed too, so a temporary file left by the writer would be seen. On SQLite
    // the register lies in the same folder, perhaps with companion files whose names start like
    // its own; on a server the workbook is alone there.
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name == QStringLiteral("тесты.xlsx") || name.startsWith(QStringLiteral("register.sqlite")))
            << name.toStdString() << " left beside the workbook";

    const QJsonObject book = ReadWorkbook(path);
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("Тесты")});
    // A pane frozen at A2 keeps what is above row 2 in place, which is the header row.
    EXPECT_EQ(book[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
    // AT is the 46th column (26 for A to Z, then T as the 20th), and 3 rows are the header and two
    // tests. Adding an export column changes this text and the fixed positions used further down.
    EXPECT_EQ(book[QStringLiteral("filter")].toString(), QStringLiteral("A1:AT3"));
    const QJsonArray rows = book[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 3);

    // Two numberings meet in this test. `columns` is in the CSV's order; `order[p]` gives the
    // index in it of the column at place p on the sheet. Going from a CSV index to a place needs
    // the reverse, order.indexOf(c).
    const QList<ExportColumn>& columns = ExportColumnList();
    // The sheet's columns: the subject's name first, the test's id last, the rest in the CSV's order.
    const QList<int> order = XlsxColumnOrder();
    ASSERT_EQ(order.size(), columns.size());
    EXPECT_EQ(columns[order.first()].name, QStringLiteral("subject"));
    EXPECT_EQ(columns[order.last()].name, QStringLiteral("id"));
    // Sorted, the list must read 0, 1, 2 and so on without a gap. That proves it a permutation: a
    // column left out or used twice would break the sequence.
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int c = 0; c < columns.size(); ++c)
        ASSERT_EQ(sorted[c], c) << "each column once";
    // Turns a column's name into its place on the sheet, or -1 when there is none.
    // QStringList::value gives an empty string for -1, so a missing column fails a comparison
    // instead of stopping the program.
    auto place = [&](const QString& name) {
        for (int p = 0; p < order.size(); ++p)
            if (columns[order[p]].name == name)
                return p;
        return -1;
    };
    // `headers` has each header in one piece, its line breaks turned back into blanks for
    // comparison with the Russian names; `lines` has the single lines, to check where a header was
    // broken.
    QStringList headers, lines;
    for (const QJsonValue cell : rows[0].toArray()) {
        const QString header = cell[QStringLiteral("value")].toString();
        // Broken only where a blank was, into at most three lines.
        headers.append(QString(header).replace(u'\n', u' '));
        EXPECT_LE(header.count(u'\n'), 2) << header.toStdString();
        lines.append(header.split(u'\n'));
    }
    QStringList expectedHeaders;
    for (const int c : order)
        expectedHeaders.append(columns[c].russian);
    EXPECT_EQ(headers, expectedHeaders);
    EXPECT_EQ(headers.value(place(QStringLiteral("moment"))), QStringLiteral("Дата и время"));
    EXPECT_TRUE(headers.contains(QStringLiteral("По состоянию (ключ)"))) << "a key column is headed by its chapter";
    EXPECT_TRUE(lines.contains(QStringLiteral("Порядок"))) << "\"Порядок серых\" breaks between its words";

    // Newest first; each cell as the export's own row of the test read back from the register.
    const std::pair<QUuid, const Subject*> expected[] = {{nameless.id, nullptr}, {named.id, &anna}};
    // Row 0 is the header, so test rows start at 1 and `expected` is read at r - 1.
    for (int r = 1; r <= 2; ++r) {
        // The expected row is computed from the test as the register gives it back. The check is
        // thus that the workbook carries the same values as the shared export row, each in a cell
        // of the right type.
        const ExportRow row = ExportRowOf(*reg->Find(expected[r - 1].first), expected[r - 1].second);
        const QJsonArray cells = rows[r].toArray();
        for (int c = 0; c < columns.size(); ++c) {
            const QJsonObject cell = cells[order.indexOf(c)].toObject();
            const QString type = cell[QStringLiteral("type")].toString();
            const std::string where = QStringLiteral("row %1, %2").arg(r).arg(columns[c].name).toStdString();
            switch (columns[c].kind) {
            case ExportKind::Integer:
            case ExportKind::Decimal:
                // A value that is not known must leave the cell empty. A 0 in its place would
                // count in sums and averages.
                if (row.json[c].isNull()) {
                    EXPECT_EQ(type, QStringLiteral("empty")) << where;
                    break;
                }
                EXPECT_EQ(type, QStringLiteral("number")) << where;
                EXPECT_DOUBLE_EQ(cell[QStringLiteral("value")].toDouble(),
                                 row.json[c].isBool() ? double(row.json[c].toBool()) : row.json[c].toDouble())
                    << where;
                break;
            case ExportKind::Moment:
                EXPECT_EQ(type, QStringLiteral("date")) << where;
                // The cell holds the moment on the clock of the place where the test was taken,
                // with no offset, and is a real date, so a spreadsheet can sort and filter by it.
                EXPECT_EQ(cell[QStringLiteral("value")].toString(), row.localMoment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                    << where;
                EXPECT_EQ(cell[QStringLiteral("format")].toString(), QStringLiteral("dd.mm.yyyy hh:mm:ss")) << where;
                break;
            default:
                EXPECT_EQ(type, row.text[c].isEmpty() ? QStringLiteral("empty") : QStringLiteral("text")) << where;
                EXPECT_EQ(cell[QStringLiteral("value")].toString(), row.text[c]) << where;
                // The format "@" marks the cell as text. Strings of digits need it, or a
                // spreadsheet may turn them into numbers once the cell is edited and drop a
                // leading zero.
                if (columns[c].kind == ExportKind::Digits) {
                    EXPECT_EQ(cell[QStringLiteral("format")].toString(), QStringLiteral("@")) << where;
                }
            }
        }
    }
    // The older test, so the second row below the header. The fixed indexes that follow are places
    // on the sheet, not CSV positions, and shift when a column is put in before them.
    const QJsonArray annasRow = rows[2].toArray();
    EXPECT_EQ(annasRow[0][QStringLiteral("value")].toString(), QStringLiteral("Анна")) << "the name first";
    EXPECT_EQ(annasRow[columns.size() - 1][QStringLiteral("value")].toString(), named.id.toString(QUuid::WithoutBraces))
        << "the id last";
    EXPECT_TRUE(annasRow[5][QStringLiteral("value")].toString().startsWith(u'0')) << "the ranking keeps its leading zero";
    EXPECT_EQ(annasRow[1][QStringLiteral("value")].toDouble(), 1985);
    EXPECT_EQ(annasRow[3][QStringLiteral("value")].toString(), QStringLiteral("2026-05-01T09:07:05"));
    EXPECT_EQ(annasRow[13][QStringLiteral("format")].toString(), QStringLiteral("0.00")) << "ВК";
    EXPECT_EQ(annasRow[27][QStringLiteral("format")].toString(), QStringLiteral("0.0")) << "test seconds";
    EXPECT_EQ(annasRow[30][QStringLiteral("value")].toString(), QStringLiteral("Первая строка;\nвторая строка"));
    EXPECT_TRUE(rows[1].toArray()[0][QStringLiteral("value")].isNull()) << "no subject: an empty cell";

    // Each column as wide as its longest value and its header's widest line (a letter of a
    // header at least a unit), within bounds.
    const QJsonObject widths = book[QStringLiteral("widths")].toObject();
    ASSERT_EQ(widths.size(), columns.size());
    // Turns a place into a column's letters: 0 gives "A"; 45 gives 'T' (45 % 26 = 19) with an "A"
    // before it, "AT". With a single possible first letter it holds up to place 51, "AZ".
    auto widthAt = [&](int p) { return widths[QString(QChar(u'A' + p % 26)).prepend(p >= 26 ? QStringLiteral("A") : QString())].toDouble(); };
    // An id without braces has 36 characters, and a moment in the form dd.mm.yyyy hh:mm:ss has 19.
    // A narrower date column would show as hash signs in a spreadsheet.
    EXPECT_GE(widthAt(columns.size() - 1), 36) << "the test's id whole";
    EXPECT_GE(widthAt(place(QStringLiteral("moment"))), 19) << "the moment whole";
    const QJsonArray headerCells = rows[0].toArray();
    for (int p = 0; p < headerCells.size(); ++p) {
        const double width = widthAt(p);
        EXPECT_GE(width, 8);
        EXPECT_LE(width, 62);
        for (const QString& line : headerCells[p][QStringLiteral("value")].toString().split(u'\n'))
            EXPECT_GE(width, line.size() + 1) << line.toStdString();
    }
}

// A write the database itself refuses is told from the driver's code (SQLite's
// SQLITE_READONLY, PostgreSQL's read_only_sql_transaction), about the user's own register.
TEST_P(RegisterSuite, AWriteTheDatabaseRefusesIsToldFromItsCode)
{
    // The register's own connection is needed here: both settings below hold for one session, and
    // on another connection they would not touch the register's writes.
    QSqlDatabase db = RegisterConnection(*reg);
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    QSqlQuery q(db);
    // The register was opened for writing and is not told of the change, so the refusal comes from
    // the database during Store and not from the register's own read-only check.
    ASSERT_TRUE(q.exec(sqlite ? QStringLiteral("PRAGMA query_only = ON") : QStringLiteral("SET default_transaction_read_only = on")))
        << q.lastError().text().toStdString();
    EXPECT_FALSE(reg->Store(PlayedTest(71, At(2026, 5, 1, 9, 0, 0, 3))));
    const FailureFacts facts = FailureOf(*reg);
    EXPECT_EQ(facts.text, reg->LastError()) << "the English reason kept as it was";
    // The driver's code is compared as text, since PostgreSQL's codes are five-character strings.
    // The classification is thereby independent of the message's wording and language.
    EXPECT_EQ(facts.sqlError.nativeErrorCode(), sqlite ? QStringLiteral("8") : QStringLiteral("25006"));
    EXPECT_EQ(ClassifyFailure(facts), FailureCause::ReadOnly);
    // The Russian reason must name the user's own register: a file by its path in quotes, a server
    // by its name.
    const QString place = sqlite ? QStringLiteral("«%1»").arg(location) : PgAddress::Parse(location, nullptr)->ServerName();
    EXPECT_TRUE(RussianReason(facts, location).contains(place)) << RussianReason(facts, location).toStdString();
}

// The register window's list reads a page at a time, newest first (ties by id), and other
// reads of the register between two pages disturb neither (a server answers one query at a
// time on a connection).
TEST_P(RegisterSuite, TheTestListReadsPageAfterPageBetweenOtherReads)
{
    const Subject anna = AddSubject(QStringLiteral("Анна"));
    // One played test is stored again and again under new ids. Order and paging depend on the
    // moment and the id alone, so the answers may be the same.
    const StoredTest played = PlayedTest(41, At(2026, 6, 1, 9, 0, 0, 3));
    // Two full pages and five more, so the last fetch brings a page that is not full. The number
    // is odd: the days have two tests each but the last has one.
    const int count = 2 * TestListModel::PageSize + 5;
    for (int k = 0; k < count; ++k) {
        StoredTest test = played;
        test.id = QUuid::createUuid();
        test.subjectId = anna.id;
        test.moment = At(2026, 6, 1, 9, 0, 0, 3).addDays(k / 2); // two tests a day: ties ordered by id
        Keep(test);
    }
    Keep(PlayedTest(42, At(2026, 7, 1, 9, 0, 0, 3))); // no one's: not listed
    TestSelection annas;
    annas.subject = SubjectChoice::Of(anna.id);
    // The expected order comes from the register's own unpaged listing, so the pages are checked
    // against it, ties included.
    const QList<QUuid> expected = Listed(annas);
    ASSERT_EQ(expected.size(), count);

    TestListModel model;
    QStringList failures;
    // fetchMore returns nothing, so a read that fails can be seen only through this signal. It is
    // connected before the first page is read.
    QObject::connect(&model, &TestListModel::readFailed, [&](const QString& reason) { failures.append(reason); });
    ASSERT_TRUE(model.ShowTests(*reg, anna.id, &error)) << error.toStdString();
    EXPECT_EQ(model.rowCount(), TestListModel::PageSize);
    // The loop runs as a view does when it scrolls: as long as the model says there is more, ask
    // for the next page. The two reads put in between use the same connection, so a page query
    // left open would get in their way on a server, and a place remembered in it would be lost.
    while (model.canFetchMore({})) {
        EXPECT_TRUE(reg->Find(expected.last())) << reg->LastError().toStdString();
        EXPECT_TRUE(reg->Subjects()) << reg->LastError().toStdString();
        model.fetchMore({});
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    QList<QUuid> listed;
    for (int row = 0; row < model.rowCount(); ++row)
        listed.append(model.RowAt(row).id);
    // Comparing whole lists shows rows skipped or repeated at a page's edge as well as a wrong
    // order.
    EXPECT_EQ(listed, expected);
}

// The psychologist's conclusion: any text comes back exactly as it was set, on every back
// end, with the moment of its last edit; listings and exports read it with the summary.
// A stored report keeps the rendering it was shown in; composed again for the subject's sex
// as recorded now, it replaces the old one, and the answers and the conclusion stay.
TEST_P(RegisterSuite, AReportComposedAgainReplacesTheStoredOneAndKeepsTheAnswers)
{
    // The sex is left open while the test is stored and set afterwards. The stored report
    // therefore has the wording for an unknown sex until it is composed again.
    Subject woman;
    woman.name = QStringLiteral("Петрова");
    ASSERT_TRUE(reg->AddSubject(woman)) << reg->LastError().toStdString();
    StoredTest test = PlayedTest(61, At(2026, 9, 1, 9, 0, 0, 3));
    test.subjectId = woman.id;
    test.conclusion = QStringLiteral("Заключение");
    test.conclusionEdited = QDateTime(QDate(2026, 9, 2), QTime(10, 0), Qt::UTC);
    Keep(test);
    woman.sex = QStringLiteral("ж");
    ASSERT_TRUE(reg->UpdateSubject(woman));
    EXPECT_EQ(reg->Find(test.id)->reportLines, test.reportLines) << "a later change of the sex rewrites nothing";
    // A test whose answers' facts were not known gets them with its new report.
    QSqlDatabase db = RegisterConnection(*reg);
    // There is no WHERE, which is enough here because the register holds one test. With the column
    // empty, the test reads back without its answers' facts.
    ASSERT_TRUE(Sql::Run(db, QStringLiteral("UPDATE tests SET choices = NULL"), &error)) << error.toStdString();
    ASSERT_FALSE(reg->Find(test.id)->answerFacts);

    QString why;
    // Works on the test as read from the register and returns a new one; nothing is stored until
    // ReplaceReport is called. The text follows the sex, while the keys, checked below, stay as
    // they were.
    const std::optional<StoredTest> recomposed = RecomposeReport(*reg->Find(test.id), GenderOfSex(woman.sex), &why);
    ASSERT_TRUE(recomposed) << why.toStdString();
    EXPECT_NE(recomposed->reportLines, test.reportLines);
    EXPECT_EQ(GenderOfStoredReport(*recomposed), TextGender::Feminine);
    EXPECT_EQ(recomposed->keys, test.keys);
    ASSERT_TRUE(reg->ReplaceReport(*recomposed)) << reg->LastError().toStdString();
    // Built from the first test with just the subject's name and the report changed, so the
    // comparison also fails if the replacement touched the conclusion, its moment or the answers.
    StoredTest expected = test;
    expected.subjectName = woman.name;
    expected.reportLines = recomposed->reportLines;
    ExpectSameTest(*reg->Find(test.id), expected);

    StoredTest gone = *recomposed;
    gone.id = QUuid::createUuid();
    // Replacing is not storing: an id the register does not hold is refused, and no new test is
    // made of it.
    EXPECT_FALSE(reg->ReplaceReport(gone));
    EXPECT_EQ(reg->LastError(), QStringLiteral("not found: ") + gone.id.toString(QUuid::WithoutBraces));
    // Answers that no longer give the stored result are not composed into another report.
    StoredTest altered = *reg->Find(test.id);
    // With two places of the ranking exchanged, the record no longer leads to the result stored
    // beside it. A new report would then contradict one of them, so none is given, and the reason
    // says so.
    std::swap(altered.ranking[0], altered.ranking[1]);
    EXPECT_FALSE(RecomposeReport(altered, TextGender::Feminine, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("another result"))) << why.toStdString();
}

TEST_P(RegisterSuite, KeepsAConclusionExactlyWithTheTimeOfItsLastEdit)
{
    const StoredTest test = Keep(PlayedTest(51, At(2026, 8, 1, 9, 0, 0, 3)));
    EXPECT_EQ(reg->Find(test.id)->conclusion, QString());
    EXPECT_FALSE(reg->Find(test.id)->conclusionEdited.isValid()) << "never edited";

    // The texts are set one after another on the same test, so each must fully replace the one
    // before. The empty one comes after 20,000 letters and checks that a conclusion can be
    // cleared.
    const QString texts[] = {
        QStringLiteral("Напряжение снижено.\nВторая строка\r\nи третья\tс табуляцией  "),
        QStringLiteral("'; DROP TABLE tests; -- \\ %_ \"кавычки\" «ёлочки»"),
        QString::fromUtf8("\xF0\x9F\x98\x80 e\xCC\x81 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE6\x97\xA5\xE6\x9C\xAC \xEF\xBB\xBF\xE2\x80\xA8 \xF4\x8F\xBF\xBF \x01\x7f"),
        QString(20000, u'ж'),
        QString(),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        // Taken before the edit, with a millisecond to spare. Together with the clock read
        // afterwards it encloses the moment that SetConclusion reports.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        QDateTime edited;
        ASSERT_TRUE(reg->SetConclusion(test.id, text, &edited)) << reg->LastError().toStdString();
        EXPECT_GE(edited, before);
        EXPECT_LE(edited, QDateTime::currentDateTimeUtc());
        const std::optional<StoredTest> found = reg->Find(test.id);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->conclusion, text);
        // The UTF-8 bytes are compared as well, so a text that a database had normalised or
        // trimmed would not pass as equal.
        EXPECT_EQ(found->conclusion.toUtf8(), text.toUtf8()) << "the same code points, not just equal-looking text";
        // The moment handed out by SetConclusion and the one read back must agree to the last
        // digit, so it may not be rounded further on its way into the database.
        EXPECT_EQ(found->conclusionEdited, edited);
        // The register holds this one test, so each listing in the loop meets exactly the
        // conclusion just set.
        ASSERT_TRUE(reg->ForEachTest(TestSelection{}, TestParts::Summary, [&](const StoredTest& listed) {
            EXPECT_EQ(listed.conclusion, text);
            return true;
        }));
    }

    // What no database keeps as text is refused, and the conclusion stays as it was.
    ASSERT_TRUE(reg->SetConclusion(test.id, QStringLiteral("прежнее")));
    // Two texts are refused: one with a zero character in the middle and one that is a lone half
    // of a surrogate pair. The reason names the character by its code, hence the "U+", and the
    // earlier conclusion must survive both attempts.
    for (const QString& bad : {QStringLiteral("до") + QChar(0) + QStringLiteral("после"), QString(QChar(0xD800))}) {
        EXPECT_FALSE(reg->SetConclusion(test.id, bad));
        EXPECT_TRUE(reg->LastError().contains(QStringLiteral("U+"))) << reg->LastError().toStdString();
    }
    EXPECT_EQ(reg->Find(test.id)->conclusion, QStringLiteral("прежнее"));
    const QUuid missing = QUuid::createUuid();
    EXPECT_FALSE(reg->SetConclusion(missing, QStringLiteral("x")));
    EXPECT_EQ(reg->LastError(), QStringLiteral("not found: ") + missing.toString(QUuid::WithoutBraces));

    // A test stored with a conclusion (sent on from elsewhere) keeps it.
    StoredTest concluded = PlayedTest(52, At(2026, 8, 2, 9, 0, 0, 3));
    concluded.conclusion = QStringLiteral("Заключение, пришедшее с тестом");
    // The moment has 345 milliseconds, so a column that kept whole seconds would show. Store must
    // keep this moment and not put its own time in its place.
    concluded.conclusionEdited = QDateTime(QDate(2026, 8, 3), QTime(10, 11, 12, 345), Qt::UTC);
    Keep(concluded);
    ExpectSameTest(*reg->Find(concluded.id), concluded);
}

// A register written before conclusions were kept, or before tests by link, gains what it
// lacks when this program opens it, step by step: its tests stay (with a conclusion they
// had), and it takes conclusions, tests by link and links.
TEST_P(RegisterSuite, AnOlderRegisterGainsConclusionsAndLinksAndKeepsItsTests)
{
    const bool server = PgAddress::IsServerAddress(location);
    const SqlDialect& dialect = server ? PostgresDialect() : SqliteDialect();
    const int conclusionStep = SchemaStepNaming(dialect, u"conclusion");
    const int linkStep = SchemaStepNaming(dialect, u"CREATE TABLE links");
    ASSERT_LE(conclusionStep, LatestSchemaVersion()) << "no schema step adds the conclusion";
    ASSERT_LE(linkStep, LatestSchemaVersion()) << "no schema step adds the links";
    ASSERT_LT(conclusionStep, linkStep) << "a register with conclusions gains links later";

    // Each round builds a register that stops one step short of a feature. If the steps were 3 and
    // 5, the versions would be 2, without conclusions or links, and 4, with conclusions but no
    // links. Opening either must bring it to the latest version.
    for (const int from : {conclusionStep - 1, linkStep - 1}) {
        SCOPED_TRACE(from);
        // True in the second round only, as the conclusion's step comes before the links' step;
        // the assertion above makes sure of that order.
        const bool concluded = from >= conclusionStep;
        QTemporaryDir older;
        // This is a second register beside the fixture's own, which stays open. TearDown knows
        // nothing of it, so the test disposes of it itself at the end of the round.
        const QString oldLocation = GetParam().freshLocation(older.path());
        ASSERT_FALSE(oldLocation.isEmpty());
        const QString connection = NewConnectionName();
        {
            // The handle and the query live inside this block so that both are gone when
            // removeDatabase is called after it. Qt warns and leaves the connection unusable when
            // one is removed while still in use.
            std::optional<QSqlDatabase> db = OlderRegister(oldLocation, connection, from, &error);
            ASSERT_TRUE(db) << error.toStdString();
            QSqlQuery q(*db);
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO subjects (name, name_folded, created)"
                                              " VALUES ('Петров', 'петров', '2025-01-01T00:00:00.000Z')")))
                << q.lastError().text().toStdString();
            // Plain SQL is used because the current program writes columns this older schema
            // lacks. The offset 10800 is three hours in seconds.
            ASSERT_TRUE(q.exec(QStringLiteral(
                "INSERT INTO tests (id, moment, utc_offset, program_version, catalogue_version, locale, grey_order,"
                " ranking, wins, four_rows, contradictory, keys) VALUES ('00000000-0000-0000-0000-0000000000aa',"
                " '2025-01-02T03:04:05.000Z', 10800, '2.0.0', 'x', 'ru_RU', '01234', '34251607', '76543210',"
                " '3210 3210 3210 3210 3210', 0, '')")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO test_bodies (test_id, record, report) VALUES"
                                              " ('00000000-0000-0000-0000-0000000000aa', '{\"events\":[]}', '')")));
            // The conclusion's columns exist only from their step on; in the earlier register this
            // statement would fail.
            if (concluded) {
                ASSERT_TRUE(q.exec(QStringLiteral("UPDATE tests SET conclusion = 'Прежнее заключение',"
                                                  " conclusion_edited = '2025-01-03T04:05:06.789Z'")));
            }
        }
        QSqlDatabase::removeDatabase(connection);

        // Opening runs the outstanding steps. A register left at its old version would show below
        // as read-only, or fail on the first column it lacks.
        std::unique_ptr<Register> opened = Register::Open(oldLocation, &error);
        ASSERT_TRUE(opened) << error.toStdString();
        EXPECT_FALSE(opened->IsReadOnly()) << opened->ReadOnlyReason().toStdString();
        const QUuid id(QStringLiteral("00000000-0000-0000-0000-0000000000aa"));
        std::optional<StoredTest> found = opened->Find(id);
        ASSERT_TRUE(found) << opened->LastError().toStdString();
        // The test's row was written before origins were stored, so what the new columns hold for
        // it must read as a test not taken by link.
        EXPECT_FALSE(found->origin.IsLink()) << "taken at the program";
        if (concluded) {
            EXPECT_EQ(found->conclusion, QStringLiteral("Прежнее заключение"));
            EXPECT_EQ(found->conclusionEdited, QDateTime(QDate(2025, 1, 3), QTime(4, 5, 6, 789), Qt::UTC));
        } else {
            EXPECT_EQ(found->conclusion, QString());
            EXPECT_FALSE(found->conclusionEdited.isValid());
        }
        EXPECT_TRUE(opened->SetConclusion(id, QStringLiteral("Первое заключение"))) << opened->LastError().toStdString();
        EXPECT_EQ(opened->Find(id)->conclusion, QStringLiteral("Первое заключение"));

        // Reading old tests is not enough: storing one with an origin and making a link below use
        // the new columns and the new table.
        StoredTest byLink = PlayedTest(53, At(2026, 8, 4, 9, 0, 0, 3));
        byLink.origin = {LinkOriginKind(), QStringLiteral("Mozilla/5.0"), 360, 640, 24, true};
        ASSERT_TRUE(opened->Store(byLink)) << opened->LastError().toStdString();
        ExpectSameTest(*opened->Find(byLink.id), byLink);
        const std::optional<QList<Subject>> subjects = opened->Subjects();
        // The one subject inserted above must still be there after the steps, and the link needs
        // its id.
        ASSERT_TRUE(subjects && subjects->size() == 1) << opened->LastError().toStdString();
        LinkTable links(*opened);
        const std::optional<Link> link = links.Create(subjects->front().id, QByteArray(64, 'a'),
                                                      QDateTime::currentDateTimeUtc().addDays(7));
        ASSERT_TRUE(link) << links.LastError().toStdString();
        EXPECT_EQ(links.List()->size(), 1);
        // Closed first, since a server will not drop a database while a session to it is open.
        opened.reset();
        if (GetParam().dispose)
            GetParam().dispose(oldLocation);
    }
}

// The names' order as the register window showed it when it sorted them itself: by Russian
// collation, case aside, equal names by their ids.
QStringList CollatedNames(QList<Subject> subjects)
{
    // Taking the list by value leaves the caller's order untouched. The locale is fixed to
    // Russian, so the expected order does not depend on the machine's settings.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(subjects.begin(), subjects.end(), [&](const Subject& a, const Subject& b) {
        const int order = collator.compare(a.name, b.name);
        // The id settles names that the collation finds equal, such as «елкин» and «Елкин», which
        // gives one definite order to compare with.
        return order != 0 ? order < 0 : a.id < b.id;
    });
    QStringList names;
    for (const Subject& s : subjects)
        names.append(s.name);
    return names;
}

// Keeps the order of the list it is given, so that it can be set against CollatedNames of the same
// subjects.
QStringList NamesOf(const QList<Subject>& subjects)
{
    QStringList names;
    for (const Subject& s : subjects)
        names.append(s.name);
    return names;
}

// A register written before the names had order keys gets them when this program opens it:
// its subjects list in the order the window sorted them in before, and a renamed or added
// subject takes its place in it.
TEST_P(RegisterSuite, AnOlderRegisterListsItsSubjectsInRussianOrder)
{
    const bool server = PgAddress::IsServerAddress(location);
    const SqlDialect& dialect = server ? PostgresDialect() : SqliteDialect();
    const int keyStep = SchemaStepNaming(dialect, u"name_key");
    ASSERT_LE(keyStep, LatestSchemaVersion()) << "no schema step adds the names' order";

    QTemporaryDir older;
    const QString oldLocation = GetParam().freshLocation(older.path());
    ASSERT_FALSE(oldLocation.isEmpty());
    const QString connection = NewConnectionName();
    // The names are stored out of order and chosen for the hard places of the collation: ё beside
    // е, й, the same name in two cases, a blank against a hyphen, digits and Latin letters.
    const QStringList stored = {QStringLiteral("Ёлкин"), QStringLiteral("Lee"), QStringLiteral("елкин"),
                                QStringLiteral("Иванов Пётр"), QStringLiteral("Иванова"), QStringLiteral("17"),
                                QStringLiteral("Йохансон"), QStringLiteral("Ежов"), QStringLiteral("Иванов-Петров"),
                                QStringLiteral("Елкин"), QStringLiteral("Иванов Петр"), QStringLiteral("abc")};
    {
        // The register stops just before the step that adds the order keys, so its rows have none
        // until it is opened.
        std::optional<QSqlDatabase> db = OlderRegister(oldLocation, connection, keyStep - 1, &error);
        ASSERT_TRUE(db) << error.toStdString();
        QSqlQuery q(*db);
        // Prepared once and run for each name: after an exec, addBindValue starts again at the
        // first placeholder.
        q.prepare(QStringLiteral("INSERT INTO subjects (name, name_folded, created) VALUES (?, ?, '2025-01-01T00:00:00.000Z')"));
        for (const QString& name : stored) {
            q.addBindValue(name);
            q.addBindValue(name.toCaseFolded());
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(connection);

    std::unique_ptr<Register> opened = Register::Open(oldLocation, &error);
    ASSERT_TRUE(opened) << error.toStdString();
    std::optional<QList<Subject>> subjects = opened->Subjects();
    ASSERT_TRUE(subjects) << opened->LastError().toStdString();
    ASSERT_EQ(subjects->size(), stored.size());
    // The expected order is computed from the subjects just read, so their ids are known for the
    // ties. Both sides are joined into one string so that a failure shows the whole lists.
    EXPECT_EQ(NamesOf(*subjects).join(u'|').toStdString(), CollatedNames(*subjects).join(u'|').toStdString());

    // A search keeps the order; a renamed subject and a new one take their places.
    const std::optional<QList<Subject>> found = opened->Subjects(QStringLiteral("иван"));
    ASSERT_TRUE(found);
    // «Иванов Петр» comes before «Иванов Пётр» although it was stored after it: the letters differ
    // slightly, so the collation decides and the id is not asked.
    EXPECT_EQ(NamesOf(*found).join(u'|').toStdString(), "Иванов Петр|Иванов Пётр|Иванов-Петров|Иванова");
    Subject renamed = subjects->front();
    // The first subject gets a name from the end of the alphabet. If the key were kept from the
    // old name, the subject would stay at the front and the comparison below would fail.
    renamed.name = QStringLiteral("Яковлев");
    ASSERT_TRUE(opened->UpdateSubject(renamed)) << opened->LastError().toStdString();
    Subject added;
    added.name = QStringLiteral("Алексеев");
    ASSERT_TRUE(opened->AddSubject(added)) << opened->LastError().toStdString();
    subjects = opened->Subjects(QString(), Register::SubjectDetail::NamesOnly);
    ASSERT_TRUE(subjects) << opened->LastError().toStdString();
    EXPECT_EQ(NamesOf(*subjects).join(u'|').toStdString(), CollatedNames(*subjects).join(u'|').toStdString());
    opened.reset();
    if (GetParam().dispose)
        GetParam().dispose(oldLocation);
}

// A register as the program kept it before the bodies were packed: the tests' rows and
// their records and reports as text and bytes, written as that program wrote them.
void StoreUnpacked(QSqlDatabase& db, const StoredTest& test)
{
    // ASSERT may be used here as the function returns void, but a fatal failure leaves this
    // function alone: the caller's loop goes on, and the test is marked as failed.
    QSqlQuery q(db);
    QStringList rows, keys;
    // Each row becomes four digits, and the rows are joined by blanks, as in '3210 3210 3210 3210
    // 3210' in the tests above.
    for (const auto& row : test.fourRows)
        rows.append(Sql::DigitText(row, 4));
    for (const QByteArray& k : test.keys)
        keys.append(QString::fromLatin1(k));
    // The ranking is stored as two strings of eight digits, colours and wins, in which the same
    // position speaks of the same place. The struct is therefore taken apart into two arrays.
    int ranking[8], wins[8];
    for (int i = 0; i < 8; ++i) {
        ranking[i] = test.ranking[i].colour;
        wins[i] = test.ranking[i].wins;
    }
    const ChoiceTimes times = ChoiceTimesOf(test.record);
    // Fourteen placeholders for the first fourteen columns; the conclusion is written as an empty
    // text. The list of values below must keep the order of the columns, because it is bound by
    // position.
    q.prepare(QStringLiteral(
        "INSERT INTO tests (id, moment, utc_offset, program_version, catalogue_version, locale, grey_order, ranking,"
        " wins, four_rows, contradictory, keys, choice_ms, median_choice_ms, conclusion)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')"));
    for (const QVariant& v : QVariantList{Sql::IdText(test.id), Sql::MomentText(test.moment), test.utcOffsetSeconds, test.programVersion,
                                          test.catalogueVersion, test.localeName, Sql::DigitText(test.greyOrder, 5),
                                          Sql::DigitText(ranking, 8), Sql::DigitText(wins, 8), rows.join(u' '), int(test.contradictory),
                                          keys.join(u' '), Sql::NullableId(times.totalMilliseconds),
                                          Sql::NullableId(times.medianMilliseconds)})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    q.prepare(QStringLiteral("INSERT INTO test_bodies (test_id, record, report) VALUES (?, ?, ?)"));
    q.addBindValue(Sql::IdText(test.id));
    // The record goes in as text and the report as bytes. The packing step must therefore read two
    // kinds of column and lose nothing from either.
    q.addBindValue(QString::fromUtf8(RecordJsonText(test.record)));
    q.addBindValue(ReportFileBytes(test.reportLines));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

// Fills a register with bodies as an older program stored them, opens it so that they are packed,
// and then reads each test again by id, through the export's listing and in the table itself.
TEST_P(RegisterSuite, ARegisterOfUnpackedBodiesIsPackedAndReopensEveryReportToTheSameBytes)
{
    const bool server = PgAddress::IsServerAddress(location);
    const SqlDialect& dialect = server ? PostgresDialect() : SqliteDialect();
    const int packingStep = SchemaStepNaming(dialect, u"packed_report");
    ASSERT_LE(packingStep, LatestSchemaVersion()) << "no schema step packs the bodies";

    // More than one batch of the migration: forty tests played, with and without repeats,
    // each kept under thirty ids.
    std::vector<StoredTest> kept;
    // Odd numbers give tests with repeats, even ones without. Days are kept to 1 to 28, so each
    // date exists in any month: k = 13 gives 14 February 2024.
    for (std::uint32_t k = 0; k < 40; ++k) {
        const StoredTest played = k % 2 ? PlayedTestWithRepeats(1294218423 + k, At(2024, 1 + k % 12, 1 + k % 28, 9, k, 0, 3))
                                        : PlayedTest(5000 + k, At(2025, 1 + k % 12, 1 + k % 28, 10, k, 0, -5));
        // Forty tests under thirty ids each make 1,200 rows. The copies share their contents, so
        // just the forty have to be played.
        for (int copy = 0; copy < 30; ++copy) {
            StoredTest test = played;
            test.id = QUuid::createUuid();
            kept.push_back(test);
        }
    }
    QTemporaryDir older;
    const QString oldLocation = GetParam().freshLocation(older.path());
    ASSERT_FALSE(oldLocation.isEmpty());
    const QString connection = NewConnectionName();
    qint64 unpackedBytes = 0;
    {
        std::optional<QSqlDatabase> db = OlderRegister(oldLocation, connection, packingStep - 1, &error);
        ASSERT_TRUE(db) << error.toStdString();
        QSqlQuery q(*db);
        // One transaction holds all the inserts; without it each would be committed, and on a file
        // flushed, by itself. It must be committed before the block ends, or the rows are lost
        // with the connection.
        ASSERT_TRUE(db->transaction());
        for (const StoredTest& test : kept) {
            StoreUnpacked(*db, test);
            // Counted in the same forms that StoreUnpacked writes, as the measure for the packed
            // size checked at the end.
            unpackedBytes += RecordJsonText(test.record).size() + ReportFileBytes(test.reportLines).size();
        }
        ASSERT_TRUE(db->commit());
    }
    QSqlDatabase::removeDatabase(connection);

    std::unique_ptr<Register> opened = Register::Open(oldLocation, &error);
    ASSERT_TRUE(opened) << error.toStdString();
    for (const StoredTest& test : kept) {
        const std::optional<StoredTest> found = opened->Find(test.id);
        ASSERT_TRUE(found) << opened->LastError().toStdString();
        // The reports are compared as the bytes of a report file, which is the form a user would
        // get when saving one.
        EXPECT_EQ(ReportFileBytes(found->reportLines), ReportFileBytes(test.reportLines));
        EXPECT_TRUE(found->record == test.record);
    }
    // The export's record text comes back as it was kept, and nothing is left unpacked.
    int exported = 0;
    EXPECT_TRUE(opened->ForEachTest({}, TestParts::RecordText, [&](const StoredTest& test) {
        // Looked up by id, because the listing goes by date while `kept` is in the order the tests
        // were made. An id not found gives end(), which the next line tests before using it.
        const auto original = std::find_if(kept.begin(), kept.end(), [&](const StoredTest& t) { return t.id == test.id; });
        EXPECT_TRUE(original != kept.end() && test.recordJson == RecordJsonText(original->record));
        ++exported;
        return true;
    })) << opened->LastError().toStdString();
    EXPECT_EQ(exported, int(kept.size()));
    QSqlDatabase db = RegisterConnection(*opened);
    QSqlQuery q(db);
    // The WHERE clause counts just the packed rows, so a count equal to all tests shows that no
    // body was passed over. The second sum measures both packed columns, the third what is left in
    // the old report column.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*), sum(length(packed_record) + length(packed_report)),"
                                      " sum(length(report)) FROM test_bodies WHERE packed_report IS NOT NULL")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), int(kept.size()));
    EXPECT_EQ(q.value(2).toLongLong(), 0) << "the unpacked reports are emptied";
    // In whole numbers: 100,000 unpacked bytes must come to less than 20,000 packed.
    EXPECT_LT(q.value(1).toLongLong() * 5, unpackedBytes) << "packed to less than a fifth";
    opened.reset();
    if (GetParam().dispose)
        GetParam().dispose(oldLocation);
}

// The names a register kept before the card had its parts: split where beyond doubt,
// else kept whole, and their tests stay theirs.
TEST_P(RegisterSuite, AnOlderRegistersNamesAreSplitOnlyWhereBeyondDoubt)
{
    const bool server = PgAddress::IsServerAddress(location);
    const SqlDialect& dialect = server ? PostgresDialect() : SqliteDialect();
    const int cardStep = SchemaStepNaming(dialect, u"patronymic");
    ASSERT_LE(cardStep, LatestSchemaVersion()) << "no schema step adds the name's parts";

    // One name as the older register kept it, with the parts it must be split into. A null surname
    // stands for a name that must be left whole, and the other two are then not read.
    struct Case {
        const char* kept;
        const char* surname; // null: kept whole
        const char* firstName;
        const char* patronymic;
    };
    // The first four have a surname, a first name and a patronymic with a known ending, in that
    // order; each of the rest misses one of these conditions. The second has two blanks in a row,
    // which must not spoil the split.
    const Case cases[] = {
        {"Иванов Пётр Сергеевич", "Иванов", "Пётр", "Сергеевич"},
        {"Петрова-Водкина  Анна Ильинична", "Петрова-Водкина", "Анна", "Ильинична"},
        {"Гусев Лев Ильич", "Гусев", "Лев", "Ильич"},
        {"Смирнова Ольга Петровна", "Смирнова", "Ольга", "Петровна"},
        {"Пётр Сергеевич Иванов", nullptr, nullptr, nullptr},  // another order
        {"Иванов Пётр", nullptr, nullptr, nullptr},            // no patronymic
        {"иванов пётр сергеевич", nullptr, nullptr, nullptr},  // not capitalised: perhaps not a name
        {"Алиев Рашид Ибрагим оглы", nullptr, nullptr, nullptr},
        {"Ivanov Petr Sergeevich", nullptr, nullptr, nullptr},
        {"К-17 Пётр Сергеевич", nullptr, nullptr, nullptr},
        {"Код 9Б", nullptr, nullptr, nullptr},
    };
    QTemporaryDir older;
    const QString oldLocation = GetParam().freshLocation(older.path());
    ASSERT_FALSE(oldLocation.isEmpty());
    const QString connection = NewConnectionName();
    {
        std::optional<QSqlDatabase> db = OlderRegister(oldLocation, connection, cardStep - 1, &error);
        ASSERT_TRUE(db) << error.toStdString();
        QSqlQuery q(*db);
        for (const Case& c : cases) {
            // The same year is given to each subject, to see that the step which fills in the
            // parts leaves the other details alone.
            q.prepare(QStringLiteral("INSERT INTO subjects (name, name_folded, birth_year, created)"
                                     " VALUES (?, ?, 1990, '2025-01-01T00:00:00.000Z')"));
            q.addBindValue(QString::fromUtf8(c.kept));
            q.addBindValue(QString::fromUtf8(c.kept).toCaseFolded());
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        // The test is given to the subject with the smallest id, which is the first case, «Иванов
        // Пётр Сергеевич». That name is split, so the test shows that its link to the subject
        // outlives the change.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO tests (id, subject_id, moment, utc_offset, program_version, catalogue_version, locale,"
            " grey_order, ranking, wins, four_rows, contradictory, keys, conclusion) VALUES"
            " ('00000000-0000-0000-0000-0000000000bb', (SELECT min(id) FROM subjects), '2025-01-02T03:04:05.000Z',"
            " 10800, '2.0.0', 'x', 'ru_RU', '01234', '34251607', '76543210', '3210 3210 3210 3210 3210', 0, '', '')")))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO test_bodies (test_id, record, report) VALUES"
                                          " ('00000000-0000-0000-0000-0000000000bb', '{\"events\":[]}', '')")));
    }
    QSqlDatabase::removeDatabase(connection);

    std::unique_ptr<Register> opened = Register::Open(oldLocation, &error);
    ASSERT_TRUE(opened) << error.toStdString();
    EXPECT_FALSE(opened->IsReadOnly()) << opened->ReadOnlyReason().toStdString();
    const std::optional<QList<Subject>> subjects = opened->Subjects();
    ASSERT_TRUE(subjects && subjects->size() == qsizetype(std::size(cases))) << opened->LastError().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        // Blanks are evened out on both sides of the search, so a name is found whether or not the
        // step rewrote it. The exact form is then checked separately for each kind.
        const QString whole = QString::fromUtf8(c.kept).simplified();
        const auto found = std::find_if(subjects->begin(), subjects->end(), [&](const Subject& s) {
            return s.name.simplified() == whole;
        });
        ASSERT_NE(found, subjects->end());
        EXPECT_EQ(found->birthYear, 1990);
        if (c.surname) {
            EXPECT_EQ(found->surname, QString::fromUtf8(c.surname));
            EXPECT_EQ(found->firstName, QString::fromUtf8(c.firstName));
            EXPECT_EQ(found->patronymic, QString::fromUtf8(c.patronymic));
            // Joining the parts leaves single blanks, so «Петрова-Водкина  Анна Ильинична» loses
            // its second blank here.
            EXPECT_EQ(found->name, whole) << "the display name is the parts joined";
        } else {
            EXPECT_EQ(found->name, QString::fromUtf8(c.kept)) << "kept whole, exactly";
            EXPECT_TRUE(found->surname.isEmpty() && found->firstName.isEmpty() && found->patronymic.isEmpty());
        }
    }
    const std::optional<StoredTest> test = opened->Find(QUuid(QStringLiteral("00000000-0000-0000-0000-0000000000bb")));
    ASSERT_TRUE(test) << opened->LastError().toStdString();
    EXPECT_EQ(test->subjectName, QStringLiteral("Иванов Пётр Сергеевич"));
    // The word lies inside a name with a hyphen, so the search must still reach the middle of a
    // surname once it is a part of its own.
    EXPECT_EQ(opened->Subjects(QStringLiteral("водкин"))->size(), 1);
    opened.reset();
    if (GetParam().dispose)
        GetParam().dispose(oldLocation);
}

// A register kept before the tests had their answers' facts beside them gets them from the
// records when this program opens it, in the one migration: the list and the exports then
// read them without the records. A record that does not read leaves its test without facts
// and loses nothing of it.
TEST_P(RegisterSuite, AnOlderRegistersTestsGainTheFactsOfTheirAnswers)
{
    const SqlDialect& dialect = PgAddress::IsServerAddress(location) ? PostgresDialect() : SqliteDialect();
    const int factStep = SchemaStepNaming(dialect, u"fast_choices");
    ASSERT_LE(factStep, LatestSchemaVersion()) << "no schema step keeps the answers' facts";

    // More than one batch of the migration, with and without sections asked again.
    std::vector<StoredTest> kept;
    // Six played tests with 200 copies each make 1,200. Odd k have repeats, so indexes 200 to 399,
    // 600 to 799 and 1000 to 1199 are the tests with repeated sections.
    for (std::uint32_t k = 0; k < 6; ++k) {
        const StoredTest played = k % 2 ? PlayedTestWithRepeats(1294218423 + k, At(2024, 2, 1 + k, 9, 0, 0, 3))
                                        : PlayedTest(7000 + k, At(2025, 3, 1 + k, 10, 0, 0, 3));
        for (int copy = 0; copy < 200; ++copy) {
            StoredTest test = played;
            test.id = QUuid::createUuid();
            kept.push_back(test);
        }
    }
    // Here the tests are stored by the current program and the register is then taken back a step,
    // so the packed records are real ones. The fixture's own register is used, and TearDown
    // disposes of it.
    ASSERT_TRUE(reg->StoreAll(QList<StoredTest>(kept.begin(), kept.end()))) << reg->LastError().toStdString();
    const StoredTest& unreadable = kept[200]; // one with repeats
    // Made into the register that step wrote: its columns gone, its version stored.
    QSqlDatabase db = RegisterConnection(*reg);
    QSqlQuery q(db);
    for (const QString& statement : SchemaStatements(dialect, factStep)) {
        // Takes the word after "ADD COLUMN " as the column's name: "ALTER TABLE tests ADD COLUMN x
        // INTEGER" would give x. A statement of this step that adds no column gives an empty name
        // and stops the test, since it could not be undone this way.
        const QString column = statement.section(QStringLiteral("ADD COLUMN "), 1).section(u' ', 0, 0);
        ASSERT_FALSE(column.isEmpty()) << statement.toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE tests DROP COLUMN %1").arg(column))) << q.lastError().text().toStdString();
    }
    // One record is spoiled in place while the rest of its test is left whole. The length is given
    // with the bytes, so the array does not depend on a terminating zero.
    q.prepare(QStringLiteral("UPDATE test_bodies SET packed_record = ? WHERE test_id = ?"));
    q.addBindValue(QByteArray("\x28\xb5\x2f\xfd", 4)); // a frame's start and no more
    q.addBindValue(Sql::IdText(unreadable.id));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    // Ends the query's hold on its statement before the version is changed and the register closed
    // through the same connection.
    q.finish();
    // The stored version must match the dropped columns: with the current one kept, Open would not
    // run the step, and the columns would be missing.
    GetParam().setSchemaVersion(db, factStep - 1);
    reg.reset();

    reg = Register::Open(location, &error);
    ASSERT_TRUE(reg) << error.toStdString();
    EXPECT_FALSE(reg->IsReadOnly()) << reg->ReadOnlyReason().toStdString();
    int listed = 0, repeated = 0;
    ASSERT_TRUE(reg->ForEachTest({}, TestParts::Summary, [&](const StoredTest& test) {
        ++listed;
        const auto original = std::find_if(kept.begin(), kept.end(), [&](const StoredTest& t) { return t.id == test.id; });
        EXPECT_NE(original, kept.end());
        // A test that is not among the stored ones ends the listing, because the lines below read
        // through `original`.
        if (original == kept.end())
            return false;
        if (test.id == unreadable.id) {
            EXPECT_FALSE(test.answerFacts) << "no facts from a record that does not read";
            return true;
        }
        // The facts written by the step must equal those computed directly from the record that
        // was played.
        EXPECT_EQ(test.answerFacts, AnswerFactsOf(original->record));
        // Adds 1 for a test whose facts name at least one repeated section, and 0 otherwise.
        repeated += test.answerFacts && !test.answerFacts->repeatedSections.isEmpty();
        return true;
    })) << reg->LastError().toStdString();
    EXPECT_EQ(listed, int(kept.size()));
    // 1,200 / 2 - 1 = 599: half of the tests have repeats, and the spoiled one at index 200 is
    // among them but has no facts.
    EXPECT_EQ(repeated, int(kept.size()) / 2 - 1) << "the tests with repeats show them";
    EXPECT_GE(AnswerFactsOf(kept[300].record).repeatedSections.size(), 2) << "the fixture repeats sections";

    // The unreadable test is still there whole but for its record, and a test stored now
    // brings its facts.
    EXPECT_FALSE(reg->Find(unreadable.id));
    EXPECT_TRUE(reg->LastError().contains(QStringLiteral("answer record"))) << reg->LastError().toStdString();
    const StoredTest later = Keep(PlayedTestWithRepeats(1294218499, At(2026, 1, 1, 9, 0, 0, 3)));
    ExpectSameTest(*reg->Find(later.id), later);
}

// Raises the stored version above the one this program knows and opens the register again. Reading
// must go on working, and each kind of write tried below must be turned down before it changes
// anything.
TEST_P(RegisterSuite, ANewerSchemaIsOnlyRead)
{
    const StoredTest kept = Keep(PlayedTest(31, At(2026, 5, 1, 12, 0, 0, 3)));
    QSqlDatabase db = RegisterConnection(*reg);
    // One above the latest is enough: what counts is that the version is higher than the program's
    // own, not by how much.
    GetParam().setSchemaVersion(db, LatestSchemaVersion() + 1);
    reg.reset();

    reg = Register::Open(location, &error);
    ASSERT_TRUE(reg) << error.toStdString();
    EXPECT_TRUE(reg->IsReadOnly());
    EXPECT_TRUE(reg->ReadOnlyReason().contains(QStringLiteral("newer"))) << reg->ReadOnlyReason().toStdString();
    // The reason is a single line, so it can be shown wherever one line is expected.
    EXPECT_FALSE(reg->ReadOnlyReason().contains(u'\n'));
    ExpectSameTest(*reg->Find(kept.id), kept);
    EXPECT_FALSE(reg->Store(PlayedTest(32, At(2026, 5, 2, 12, 0, 0, 3))));
    // A refused write gives the reason for the read-only state itself, so the user learns why and
    // not merely that it failed.
    EXPECT_EQ(reg->LastError(), reg->ReadOnlyReason());
    Subject s;
    s.name = QStringLiteral("Новый");
    EXPECT_FALSE(reg->AddSubject(s));
    EXPECT_FALSE(reg->DeleteTest(kept.id));
    // Still 1: the store added nothing and the deletion removed nothing.
    EXPECT_EQ(reg->CountTests({}), 1);
}

TEST_P(RegisterSuite, SavesAConsistentCopy)
{
    if (!GetParam().copiesToFile)
        GTEST_SKIP() << "a server register is copied on the server";
    const Subject s = AddSubject(QStringLiteral("Копия"));
    StoredTest t = PlayedTest(41, At(2026, 6, 1, 12, 0, 0, 3));
    t.subjectId = s.id;
    Keep(t);
    const QString copy = folder.filePath(QStringLiteral("copy.sqlite"));
    QFile old(copy);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The file is there beforehand with contents that are no database. The copy must take its
    // place entirely, and its permissions too: the check below wants 0600 whatever mode this file
    // was made with.
    old.write("an older file that the copy replaces");
    old.close();

    ASSERT_TRUE(reg->SaveCopy(copy)) << reg->LastError().toStdString();
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The copy is opened as a register in its own right while the first one is still open, and
    // must hold the test together with its subject.
    std::unique_ptr<Register> opened = Register::Open(copy, &error);
    ASSERT_TRUE(opened) << error.toStdString();
    t.subjectName = s.name;
    ExpectSameTest(*opened->Find(t.id), t);

    // Two refusals: a copy onto the register's own file, which would overwrite its source, and a
    // copy into a folder that does not exist.
    EXPECT_FALSE(reg->SaveCopy(reg->Location())) << "the register cannot be copied onto itself";
    EXPECT_FALSE(reg->SaveCopy(folder.filePath(QStringLiteral("no/such/folder/copy.sqlite"))));
}

// The register window reads its list of subjects a page at a time: page after page, and the
// row found for a subject, must give the whole list of the same search and group exactly.
TEST_P(RegisterSuite, TheSubjectListReadByPagesIsTheWholeListInItsOrder)
{
    const char* names[] = {"Жуков", "Ёлкин", "иванов", "Дмитриев", "Иванова Анна", "Абрамов", "Иванов Пётр",
                           "К-17", "Smith", "Ершов", "Иващенко"};
    QList<qint64> ids;
    for (int k = 0; k < int(std::size(names)); ++k) {
        Subject s;
        s.name = QString::fromUtf8(names[k]);
        // Leaves out k = 1, 4, 7 and 10, so seven of the eleven are in the group. Members and
        // others alternate in the sorted list, and a row number in the group's list differs from
        // that in the whole list.
        if (k % 3 != 1)
            s.groups = {QStringLiteral("9 Б")};
        ASSERT_TRUE(reg->AddSubject(s)) << reg->LastError().toStdString();
        ids.append(s.id);
    }
    // Two written by another program without their order keys: wherever the database puts
    // them, the pages and the places agree with the whole list.
    {
        // These rows have no order key, and their ids are not added to `ids`. They are still part
        // of the lists compared below, so paging must cope with rows whose key is missing.
        QSqlQuery q(RegisterConnection(*reg));
        for (const char* name : {"Петров", "Иванько"})
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO subjects (name, name_folded, sex, note, created) VALUES ('%1', '%2',"
                                              " '', '', '2027-01-01T00:00:00.000Z')")
                                   .arg(QString::fromUtf8(name), QString::fromUtf8(name).toCaseFolded())))
                << q.lastError().text().toStdString();
    }
    // Search and group alone, together and neither. «ива» gives five subjects, «ив» within «9 Б»
    // two. The last two cases match nobody, so the count is 0, the loop over rows does not run and
    // no id has a row.
    struct Case {
        const char* search;
        const char* group;
    } cases[] = {{"", ""}, {"ива", ""}, {"", "9 Б"}, {"ив", "9 Б"}, {"ы", ""}, {"", "нет такой"}};
    for (const Case& c : cases) {
        const QString search = QString::fromUtf8(c.search), group = QString::fromUtf8(c.group);
        SCOPED_TRACE(std::string("search «") + c.search + "», group «" + c.group + "»");
        // The unpaged list of the same search and group is the standard that the pages are held
        // to.
        const std::optional<QList<Subject>> whole = reg->Subjects(search, Register::SubjectDetail::NamesOnly, group);
        ASSERT_TRUE(whole) << reg->LastError().toStdString();
        SubjectPages pages([&] { return reg.get(); }, 3);
        const std::optional<qint64> count = pages.CountOf(search, group);
        ASSERT_EQ(count, whole->size());
        // The count is asked for first and handed over with the same search and group; from then
        // on At and RowOf answer for this list.
        pages.Take(search, group, *count);
        // Read from the end first, as a jump to the last row does.
        for (qint64 row = *count - 1; row >= 0; --row) {
            const Subject* at = pages.At(row);
            ASSERT_TRUE(at) << row << ": " << pages.Error().toStdString();
            EXPECT_EQ(at->id, whole->at(row).id) << row;
            EXPECT_EQ(at->name, whole->at(row).name) << row;
            // RowOf must undo At: the place found for an id is the row it was just read from. Any
            // disagreement about the order between the two ways of asking would show here.
            EXPECT_EQ(pages.RowOf(at->id), row) << at->name.toStdString();
        }
        // Rows run from 0 to count - 1. The first one past the end gives a null pointer, also for
        // an empty list, where that is row 0.
        EXPECT_EQ(pages.At(*count), nullptr);
        for (const qint64 id : ids) {
            if (std::none_of(whole->begin(), whole->end(), [&](const Subject& s) { return s.id == id; })) {
                EXPECT_EQ(pages.RowOf(id), std::nullopt) << "a subject the list leaves out has no row";
            }
        }
    }
    // Before Take has been called there is no list, so no subject has a place in it.
    EXPECT_EQ(SubjectPages([&] { return reg.get(); }).RowOf(ids.front()), std::nullopt) << "nothing listed yet";
}

// Gives a path and makes no file: Register::Open creates the register there. It is not empty, so
// the SQLite tests are not skipped.
QString FreshSqliteFile(const QString& folder) { return folder + QStringLiteral("/register.sqlite"); }

void SetSqliteVersion(QSqlDatabase& db, int version)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
}

// No `dispose` is given: the file lies in the test's temporary folder and goes with it.
INSTANTIATE_TEST_SUITE_P(Sqlite, RegisterSuite,
                         ::testing::Values(RegisterBackend{"SQLite", FreshSqliteFile, SetSqliteVersion, true}),
                         BackendName);

// A new database of the test server for each test (see PgTestServer.h); skipped when no
// server is configured, failed when the configured one is not there.
QString FreshPostgresDatabase(const QString&)
{
    // An empty result has two meanings, told apart by `error`. When it is empty too, no server is
    // configured and SetUp skips the test; when it holds a reason, a failure is recorded first,
    // and the test fails in spite of the skip. The folder is of no use to a server, so the
    // parameter has no name.
    QString error;
    PgTestServer* server = PgTestServer::Get(&error);
    std::optional<PgAddress> address = server ? server->CreateDatabase(&error) : std::nullopt;
    if (!address) {
        if (!error.isEmpty())
            ADD_FAILURE() << error.toStdString();
        return {};
    }
    // The address as text is the location that Register::Open gets, and that
    // PgAddress::IsServerAddress recognises in the tests above.
    return address->ToString();
}

void DropPostgresDatabase(const QString& location)
{
    QString error;
    const std::optional<PgAddress> address = PgAddress::Parse(location, &error);
    // The address is tested first, so the server is asked to drop something only when the location
    // could be read. Both failures leave their reason in `error` for the message.
    EXPECT_TRUE(address && PgTestServer::Get(&error)->DropDatabase(*address, &error)) << error.toStdString();
}

void SetPostgresVersion(QSqlDatabase& db, int version)
{
    QSqlQuery q(db);
    // On a server the version is a row in a table of its own and not a property of the file, so
    // the two back ends need different ways to set it.
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE register_schema SET version = %1").arg(version)));
}

// `copiesToFile` is false, so the test of SaveCopy is skipped here, and `dispose` is given because
// each test leaves a database on the server.
INSTANTIATE_TEST_SUITE_P(Server, RegisterSuite,
                         ::testing::Values(RegisterBackend{"PostgreSQL", FreshPostgresDatabase, SetPostgresVersion,
                                                           false, DropPostgresDatabase}),
                         BackendName);

TEST(SqliteRegister, IsCreatedOnFirstUseForItsOwnerOnly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("register.sqlite"));
    QString error;
    // The register returned here is a temporary that is closed at the end of this statement. The
    // folder is therefore listed below with nothing open, and companion files of a running
    // database would count as left behind.
    ASSERT_TRUE(Register::Open(path, &error)) << error.toStdString();
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"register.sqlite"})
        << "nothing is left beside it once it is closed";
    // And opened again as it is.
    std::unique_ptr<Register> again = Register::Open(path, &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_FALSE(again->IsReadOnly());
}

// A workbook that cannot be finished leaves nothing: an older file of that name stays as it
// was, and no hidden part of the new one is left in the folder.
TEST(XlsxExport, AFailureHalfWayLeavesAnOlderFileAsItWas)
{
    QTemporaryDir folder;
    QString error;
    // This behaviour does not depend on the back end, so a register in a file serves without the
    // suite's fixture. It is declared after the folder and so is closed before the folder is
    // removed.
    std::unique_ptr<Register> reg = Register::Open(folder.filePath(QStringLiteral("register.sqlite")), &error);
    ASSERT_TRUE(reg) << error.toStdString();
    // The export is newest first, so the test of 2 May is written before this one of 1 May is
    // reached. The failure thus comes with a row already done, not before the start.
    const StoredTest first = PlayedTest(61, At(2026, 5, 1, 9, 0, 0, 3));
    const StoredTest second = PlayedTest(62, At(2026, 5, 2, 9, 0, 0, 3));
    ASSERT_TRUE(reg->Store(first) && reg->Store(second));
    // The older test's conclusion is longer than a cell holds: the second row fails.
    ASSERT_TRUE(reg->SetConclusion(first.id, QString(40000, u'я')));

    const QString path = folder.filePath(QStringLiteral("export.xlsx"));
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an older export");
    older.close();
    EXPECT_FALSE(ExportXlsxToFile(*reg, {}, path, &error));
    // The message names the file and then the test whose text did not fit, so the user can find
    // the conclusion to shorten.
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write %1: ").arg(path))) << error.toStdString();
    EXPECT_TRUE(error.contains(first.id.toString(QUuid::WithoutBraces))) << error.toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "an older export");
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    // A name that starts with a dot is hidden, the form an unfinished part would have. The
    // register's own files do not start with one and pass.
    for (const QString& name : left)
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString() << " left behind";

    // A folder that is not there: one line naming the file, nothing made.
    const QString nowhere = folder.filePath(QStringLiteral("no/such/folder/export.xlsx"));
    // SaveExport returns the reason as text instead of filling an argument, and it must name the
    // file the user asked for.
    const QString why = SaveExport(*reg, {}, {ExportFormat::Xlsx}, nowhere);
    EXPECT_TRUE(why.startsWith(QStringLiteral("cannot write %1: ").arg(nowhere))) << why.toStdString();
    // The first missing folder of the path is checked: the failed export must not have created any
    // of the folders either.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("no"))));
}

// Every writer over one table of awkward subject names: CSV (both locales) writes each as
// its reader takes it back, a text a spreadsheet would run as a formula with an apostrophe
// inside the quotes; JSON Lines and the workbook keep each as it is, and the workbook holds
// no formula. A cell holds 32,767 characters: a longer name stops the workbook with a reason
// (CSV and JSON Lines keep it whole).
TEST(ExportWriters, AwkwardFieldsReadBackAndNoneRunsAsAFormula)
{
    // One subject name and the exact bytes its field must have in each kind of CSV. The two differ
    // where the name holds one of the separators: a comma needs quotes only in the first, a
    // semicolon only in the second.
    struct Case {
        QString name;
        QByteArray csv;     // the subject's field, comma-separated
        QByteArray csvRu;   // semicolon-separated
    };
    // Exactly as long as a cell can hold, so the workbook must take it. The same text with one
    // letter more is refused at the end of the test.
    const QString longest(32767, u'ж');
    // A name that starts with =, +, -, @, a tab or a carriage return gets an apostrophe and
    // quotes; « =1» starts with a blank and stays as it is. Quotes inside a field are doubled. The
    // name with a zero character needs its length spelled out (15 bytes in UTF-8), since a plain C
    // string would end at the zero.
    const Case table[] = {
        {QStringLiteral("до\rпосле"), "\"до\rпосле\"", "\"до\rпосле\""},
        {QStringLiteral("до\nпосле"), "\"до\nпосле\"", "\"до\nпосле\""},
        {QStringLiteral("до\r\nпосле"), "\"до\r\nпосле\"", "\"до\r\nпосле\""},
        {QStringLiteral("Иванов, Пётр"), "\"Иванов, Пётр\"", "Иванов, Пётр"},
        {QStringLiteral("Иванов; Пётр"), "Иванов; Пётр", "\"Иванов; Пётр\""},
        {QStringLiteral("Пётр \"Петя\""), "\"Пётр \"\"Петя\"\"\"", "\"Пётр \"\"Петя\"\"\""},
        {QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"",
         "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {QStringLiteral("=cmd|' /C calc'!A0"), "\"'=cmd|' /C calc'!A0\"", "\"'=cmd|' /C calc'!A0\""},
        {QStringLiteral("+7 999"), "\"'+7 999\"", "\"'+7 999\""},
        {QStringLiteral("-1+2"), "\"'-1+2\"", "\"'-1+2\""},
        {QStringLiteral("@SUM(A1)"), "\"'@SUM(A1)\"", "\"'@SUM(A1)\""},
        {QStringLiteral("\t=1"), "\"'\t=1\"", "\"'\t=1\""},
        {QStringLiteral("\r=1"), "\"'\r=1\"", "\"'\r=1\""},
        {QStringLiteral(" =1"), " =1", " =1"},
        {QStringLiteral("до") + QChar(0) + QStringLiteral("после"), QByteArray("до\0после", int(sizeof("до\0после") - 1)),
         QByteArray("до\0после", int(sizeof("до\0после") - 1))},
        {longest, longest.toUtf8(), longest.toUtf8()},
    };
    QTemporaryDir folder;
    QString error;
    std::unique_ptr<Register> reg = Register::Open(folder.filePath(QStringLiteral("register.sqlite")), &error);
    ASSERT_TRUE(reg) << error.toStdString();
    std::vector<QString> ids;
    // Serves as the seed of each played test and gives each its own second: the sixteen rows use
    // 70 to 85, that is seconds 10 to 25, so all tests have different moments.
    std::uint32_t seconds = 70;
    for (const Case& c : table) {
        Subject subject;
        subject.name = c.name;
        subject.birthYear = 1990;
        ASSERT_TRUE(reg->AddSubject(subject)) << reg->LastError().toStdString();
        StoredTest test = PlayedTest(seconds, At(2026, 5, 1, 9, 0, int(seconds % 60), 3));
        ++seconds;
        test.subjectId = subject.id;
        ASSERT_TRUE(reg->Store(test)) << reg->LastError().toStdString();
        // The ids are kept in the order of the table. The exports go by date, newest first, so
        // each row is looked for by its id and not by its position.
        ids.push_back(test.id.toString(QUuid::WithoutBraces));
    }

    for (const CsvLocale locale : {CsvLocale::Standard, CsvLocale::Russian}) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(ExportTests(*reg, {}, {ExportFormat::Csv, false, locale}, out, &error)) << error.toStdString();
        const char separator = locale == CsvLocale::Russian ? ';' : ',';
        for (size_t k = 0; k < std::size(table); ++k) {
            // The subject's field follows the test's id; the birth year, a number, follows it.
            const QByteArray field = ids[k].toLatin1() + separator + (locale == CsvLocale::Russian ? table[k].csvRu : table[k].csv) +
                                     separator + "1990" + separator;
            EXPECT_TRUE(out.data().contains(field)) << k << ": " << field.left(80).toStdString();
        }
    }

    QBuffer lines;
    lines.open(QIODevice::WriteOnly);
    ASSERT_TRUE(ExportTests(*reg, {}, {ExportFormat::JsonLines, false}, lines, &error)) << error.toStdString();
    QHash<QString, QString> named;
    // Splitting at line feeds is sound here because JSON writes a line feed inside a string as an
    // escape, so the names with line breaks do not cut a line in two. The last piece is empty and
    // skipped.
    for (const QByteArray& line : lines.data().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        named.insert(object[QStringLiteral("id")].toString(), object[QStringLiteral("subject")].toString());
    }
    for (size_t k = 0; k < std::size(table); ++k)
        EXPECT_EQ(named.value(ids[k]), table[k].name) << k;

    const QString path = folder.filePath(QStringLiteral("export.xlsx"));
    ASSERT_EQ(ExportXlsxToFile(*reg, {}, path, &error), qint64(std::size(table))) << error.toStdString();
    const QJsonArray rows = ReadWorkbook(path)[QStringLiteral("rows")].toArray();
    QHash<QString, QString> cells;
    // The header row goes in too, under the header of the id column. It does no harm, as the
    // lookups below use test ids alone.
    for (const QJsonValue row : rows) // the id last, the name first
        cells.insert(row[row.toArray().size() - 1][QStringLiteral("value")].toString(), row[0][QStringLiteral("value")].toString());
    for (size_t k = 0; k < std::size(table); ++k)
        EXPECT_EQ(cells.value(ids[k]), table[k].name) << k;
    QProcess formulas;
    // Opens the workbook as the zip archive it is and counts formula elements in all its parts.
    // The character after `<f` must be a blank, `>` or `/`, so that tags like `<font>` and
    // `<fill>` are not counted. If the script fails it prints no "0", and the check fails with its
    // error output.
    formulas.start(QStringLiteral(TINTORAL_PYTHON),
                   {QStringLiteral("-c"),
                    QStringLiteral("import re, sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                   "print(sum(len(re.findall(rb'<f[ >/]', z.read(n))) for n in z.namelist()))"),
                    path});
    ASSERT_TRUE(formulas.waitForFinished(30000));
    EXPECT_EQ(formulas.readAllStandardOutput().trimmed(), "0") << formulas.readAllStandardError().constData();

    // One character more than a cell holds.
    Subject longer;
    // 32,768 characters, one over the limit. The export must stop and not cut the name short
    // without a word.
    longer.name = longest + u'ж';
    ASSERT_TRUE(reg->AddSubject(longer));
    StoredTest test = PlayedTest(99, At(2026, 5, 3, 9, 0, 0, 3));
    test.subjectId = longer.id;
    ASSERT_TRUE(reg->Store(test));
    // The path still holds the workbook written above. The whole message is compared, since it
    // tells the user which field of which test is too long and which formats would take it.
    EXPECT_FALSE(ExportXlsxToFile(*reg, {}, path, &error));
    EXPECT_EQ(error, QStringLiteral("cannot write %1: the subject of test %2 is longer than a cell holds (32767 characters): "
                                    "export as CSV or JSON Lines")
                         .arg(path, test.id.toString(QUuid::WithoutBraces)));
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    // The same register exported as CSV succeeds, long name included, so the advice in the message
    // holds.
    ASSERT_TRUE(ExportTests(*reg, {}, {ExportFormat::Csv, false}, whole, &error));
    EXPECT_TRUE(whole.data().contains(longer.name.toUtf8()));
}

} // namespace
