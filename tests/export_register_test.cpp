// The CSV and JSON Lines exports of a register file are written straight from the bytes
// SQLite keeps; they must be byte for byte what the export writes from the tests themselves,
// for every kind of field, every locale and every selection.
#include "register/Export.h"
#include "register/Register_p.h"
#include "register/PgAddress.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/RegisterTestKit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSqlDriver>
#include <QTemporaryDir>

namespace {

// The reference side of the comparison: each test is read as a StoredTest and written by
// ExportWriter. The flag is true only for JSON Lines, the format whose lines carry the answer
// record. The callback hands the result of WriteTest back to the loop.
QByteArray FromTheTests(Register& reg, const TestSelection& which, const ExportOptions& options)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ExportWriter writer(out, options);
    QString error;
    EXPECT_TRUE(writer.WriteStart());
    EXPECT_TRUE(ForEachExportedTest(reg, which, options.format == ExportFormat::JsonLines, [&](const StoredTest& test, const Subject* subject) {
        return writer.WriteTest(test, subject);
    }, &error)) << error.toStdString();
    return out.data();
}

// The side under test: the same selection and options through ExportTests, collected in memory so
// that the bytes can be compared.
QByteArray Exported(Register& reg, const TestSelection& which, const ExportOptions& options)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_TRUE(ExportTests(reg, which, options, out, &error)) << error.toStdString();
    return out.data();
}

// Tests of every kind of field in `reg`, exported in every format and selection both ways.
void ExpectTheExportOfTheTestsThemselves(std::unique_ptr<Register> reg)
{
    // The register is owned here and closed when this function is done, which the PostgreSQL test
    // relies on before it drops the database. A failed ASSERT leaves only this function; the
    // calling test carries on.
    ASSERT_TRUE(reg);
    // Without this check both sides might read the tests the same way, and their equality would
    // show nothing about the direct path.
    EXPECT_TRUE(ExportsFromRows(*reg)) << "the rows are not read straight from the database";
    QString error;
    Subject quoted, plain;
    quoted.name = QStringLiteral("Иванов, \"Ваня\"\nвторая строка;");
    quoted.birthYear = 1990;
    quoted.sex = QStringLiteral("м");
    plain.name = QStringLiteral("=СУММ(A1:A9)"); // a spreadsheet would run it
    // The card's columns: parts of the name, a date, texts to quote or escape, groups to sort.
    Subject carded;
    carded.surname = QStringLiteral("Петров");
    carded.firstName = QStringLiteral("Ваня, \"младший\"");
    carded.birthDate = QDate(1990, 4, 12);
    carded.education = QStringLiteral("высшее;\nпсихолог");
    carded.occupation = QStringLiteral("@инженер");
    carded.referral = QStringLiteral("+тревога");
    carded.groups = {QStringLiteral("Ёлки"), QStringLiteral("9 Б"), QStringLiteral("ёж; \"иглы\"")};
    plain.groups = {QStringLiteral("9 Б")};
    ASSERT_TRUE(reg->AddSubject(quoted) && reg->AddSubject(plain) && reg->AddSubject(carded)) << reg->LastError().toStdString();

    // Offsets either side of Greenwich that move the date across a day, a month and a year.
    const QDateTime moments[] = {At(2025, 12, 31, 23, 30, 0, 10), At(2024, 3, 1, 0, 15, 0, -5),
                                 At(2024, 2, 29, 22, 0, 0, 3), At(2026, 1, 1, 0, 0, 5, 0), At(2023, 7, 14, 9, 5, 1, -12)};
    // Five moments by four subjects make 20 tests, k from 0 to 19, so k % 4 is also the subject's
    // place: 0 quoted, 1 plain, 2 carded, 3 nobody. Odd k, the tests of plain and of nobody, have
    // repeats; plain and carded get the two conclusions. The origin goes to every third test and
    // so meets all four subjects, for example k = 0, 3, 6 and 9.
    int k = 0;
    for (const QDateTime& moment : moments)
        for (const std::optional<qint64> subject : {std::optional<qint64>(quoted.id), std::optional<qint64>(plain.id),
                                                    std::optional<qint64>(carded.id), std::optional<qint64>()}) {
            StoredTest test = k % 2 ? PlayedTestWithRepeats(1294218423 + k, moment) : PlayedTest(300 + k, moment);
            test.subjectId = subject;
            if (k % 3 == 0)
                test.origin = {LinkOriginKind(), QStringLiteral("Mozilla/5.0 (Android 13; \"Pixel\")"), 360, 640, 24, true};
            if (k % 4 == 1)
                test.conclusion = QStringLiteral("Заключение: «спокоен», \"ровен\";\r\nвторая строка");
            if (k % 4 == 2)
                test.conclusion = QStringLiteral("-1, \"@\" и +2");
            ASSERT_TRUE(reg->Store(test)) << reg->LastError().toStdString();
            ++k;
        }

    // A test whose record could not be read when its facts were worked out has none: its
    // fact columns are empty on both ways.
    QSqlDatabase db = RegisterConnection(*reg);
    // Only the moment of July 2023 is before 2024, so this empties the facts of the last four
    // tests, k from 16 to 19.
    ASSERT_TRUE(Sql::Run(db, QStringLiteral("UPDATE tests SET repeated_sections = NULL, choices = NULL, fast_choices = NULL,"
                                        " fast_choice_ms = NULL WHERE moment < '2024-01-01'"), &error)) << error.toStdString();

    // The first selection stays empty and takes every test. The dates of the last one leave out
    // the moments of 2023 and 2026.
    std::vector<TestSelection> selections(4);
    selections[1].subject = SubjectChoice::Of(quoted.id);
    selections[2].subject = SubjectChoice::Nobody();
    selections[3].from = QDate(2024, 1, 1);
    selections[3].to = QDate(2025, 12, 31);
    const ExportOptions formats[] = {{ExportFormat::Csv, false, CsvLocale::Standard},
                                     {ExportFormat::Csv, true, CsvLocale::Standard},
                                     {ExportFormat::Csv, false, CsvLocale::Russian},
                                     {ExportFormat::JsonLines, false, CsvLocale::Standard},
                                     // Limits of the user's own, under which the played tests (all
                                     // of whose choices are instant) are neither short nor hurried.
                                     {ExportFormat::Csv, false, CsvLocale::Standard, {300, 0, 1.0}},
                                     {ExportFormat::JsonLines, false, CsvLocale::Standard, {300, 0, 1.0}}};
    for (const ExportOptions& options : formats)
        for (size_t s = 0; s < selections.size(); ++s) {
            // There are 24 combinations of options and selection, and the trace names the one that
            // failed.
            SCOPED_TRACE(testing::Message() << "format " << int(options.format) << ", Russian headers "
                                            << options.russianHeaders << ", locale " << int(options.csvLocale)
                                            << ", selection " << s);
            const QByteArray expected = FromTheTests(*reg, selections[s], options);
            // Two empty exports would also be equal. More than one line break means that something
            // follows the CSV header.
            EXPECT_GT(expected.count('\n'), 1);
            // Looked for only where all tests are taken: the selection of one subject holds the
            // tests with k % 4 == 0, which come from PlayedTest and not from
            // PlayedTestWithRepeats.
            if (s == 0) {
                EXPECT_TRUE(expected.contains(QStringLiteral("повторы 2").toUtf8())) << "the findings are written";
            }
            // The word for a short test must appear exactly when the options set a limit above
            // zero, so one check serves the default limits and the user's own.
            EXPECT_EQ(expected.contains(QStringLiteral("короткий").toUtf8()), options.validity.shortTestMilliseconds > 0)
                << "the export's own limits weigh the findings";
            EXPECT_EQ(Exported(*reg, selections[s], options), expected);
        }
}

TEST(ExportFromRegisterFile, IsByteForByteTheExportOfTheTestsThemselves)
{
    QTemporaryDir folder;
    QString error;
    std::unique_ptr<Register> reg = Register::Open(folder.filePath(QStringLiteral("register.sqlite")), &error);
    ASSERT_TRUE(reg) << error.toStdString();
    ExpectTheExportOfTheTestsThemselves(std::move(reg));
}

TEST(ExportFromPostgreSQL, IsByteForByteTheExportOfTheTestsThemselves)
{
    QString error;
    PgTestServer* server = PgTestServer::Get(&error);
    // No server and no error text means that none is set up, and the test is skipped. An error
    // text means that starting it failed, which fails the test.
    if (!server) {
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        GTEST_SKIP() << "no PostgreSQL server for the tests";
    }
    const std::optional<PgAddress> address = server->CreateDatabase(&error);
    ASSERT_TRUE(address) << error.toStdString();
    std::unique_ptr<Register> reg = Register::Open(address->ToString(), &error);
    ASSERT_TRUE(reg) << error.toStdString();
    // Moving the register away closes its connection before DropDatabase below; PostgreSQL refuses
    // to drop a database that is still in use.
    ExpectTheExportOfTheTestsThemselves(std::move(reg));
    EXPECT_TRUE(server->DropDatabase(*address, &error)) << error.toStdString();
}

TEST(ExportFromRegisterFile, ADamagedRowIsRefusedAsWhenTheTestsAreRead)
{
    // Declared before the register, so it is destroyed after it and the file is closed before its
    // folder is removed.
    QTemporaryDir folder;
    QString error;
    std::unique_ptr<Register> reg = Register::Open(folder.filePath(QStringLiteral("register.sqlite")), &error);
    ASSERT_TRUE(reg) << error.toStdString();
    const StoredTest test = PlayedTest(41, At(2025, 5, 6, 7, 8, 9, 3));
    ASSERT_TRUE(reg->Store(test)) << reg->LastError().toStdString();
    QSqlDatabase db = RegisterConnection(*reg);
    // Each entry overwrites one column; value is an SQL literal with its own quotes. The grey
    // order has four digits instead of five, the ranking holds an 8 where colours run from 0 to 7,
    // and there are four rows of four colours instead of five. The answer record is tried with
    // JSON Lines, which writes it.
    const struct {
        const char* table;
        const char* column;
        const char* value;
        const char* reason;
        ExportFormat format;
    } damages[] = {{"tests", "moment", "'gestern'", "moment", ExportFormat::Csv},
                   {"tests", "grey_order", "'0123'", "grey order", ExportFormat::Csv},
                   {"tests", "ranking", "'34215068'", "ranking", ExportFormat::JsonLines},
                   {"tests", "four_rows", "'3120 3210 3120 2130'", "four-colour rows", ExportFormat::Csv},
                   {"test_bodies", "packed_record", "X'28b52ffd'", "answer record", ExportFormat::JsonLines}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.column);
        // The damage is done inside a savepoint on the register's own connection, so the export
        // sees it and the next round starts from the undamaged row.
        ASSERT_TRUE(Sql::Run(db, QStringLiteral("SAVEPOINT damage"), &error)) << error.toStdString();
        // Table and column names cannot be bound as SQL parameters, so the statement is put
        // together from the constants above.
        ASSERT_TRUE(Sql::Run(db, QStringLiteral("UPDATE %1 SET %2 = %3").arg(QLatin1String(damage.table), QLatin1String(damage.column), QLatin1String(damage.value)), &error))
            << error.toStdString();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ExportOptions options;
        options.format = damage.format;
        EXPECT_FALSE(ExportTests(*reg, {}, options, out, &error));
        EXPECT_EQ(error, QStringLiteral("%1: test %2 is damaged (%3)")
                             .arg(reg->Location(), test.id.toString(QUuid::WithoutBraces), QLatin1String(damage.reason)));
        ASSERT_TRUE(Sql::Run(db, QStringLiteral("ROLLBACK TO damage"), &error)) << error.toStdString();
        // ROLLBACK TO undoes the change but leaves the savepoint open; RELEASE closes it, so that
        // the next round can open its own.
        ASSERT_TRUE(Sql::Run(db, QStringLiteral("RELEASE damage"), &error)) << error.toStdString();
    }
}

} // namespace
