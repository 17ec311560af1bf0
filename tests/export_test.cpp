/*
 * Checks the CSV and JSON Lines exports at three levels: ExportWriter fed with tests made in
 * memory, ExportTests over a register file, and the 'register export' command. At the first level
 * Fixture supplies two contrasting tests, Export writes them to a buffer, and the result is
 * compared with literal bytes or read back by ParseCsv and Qt's JSON reader. The two upper levels
 * then compare their output with that of the level below, so the literal bytes anchor the rest. A
 * change to a column, its order or its quoting has to be made in both literal CSV texts and in the
 * column numbers used beside them.
 */
#include "register/Export.h"
#include "tests/support/LocaleFromEnvironment.h"
#include "tools/cli/CliWorkbook.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>

namespace {


// The two cards are the same in every event, because these tests depend only on the section, the
// slot and the time.
TRecordEvent ChoiceEvent(int section, int slot, qint64 milliseconds)
{
    TRecordEvent event;
    event.kind = TRecordEvent::Choice;
    event.section = section;
    event.value = slot;
    event.cards[0] = 3;
    event.cards[1] = 7;
    event.milliseconds = milliseconds;
    return event;
}

// Two stored tests as the register hands them out: one of a subject whose name needs
// every kind of CSV quoting, one without a subject, taken west of Greenwich and without
// a choice in its record.
struct Fixture {
    Subject subject;
    StoredTest named, unnamed;

    Fixture()
    {
        subject.id = 7;
        subject.name = QStringLiteral("Иванов, \"Ваня\"\nвторая строка");
        subject.birthYear = 1990;
        subject.sex = QStringLiteral("м");
        // Only the surname is given, so first_name and patronymic must come out as two empty
        // columns before the birth date.
        subject.surname = QStringLiteral("Иванов");
        subject.birthDate = QDate(1990, 4, 12);
        subject.education = QStringLiteral("высшее, психолог");
        // Deliberately not in name order: the export has to write "9 Б, Отдел кадров".
        subject.groups = {QStringLiteral("Отдел кадров"), QStringLiteral("9 Б")};

        named.id = QUuid(QStringLiteral("00000000-0000-0000-0000-000000000001"));
        named.subjectId = subject.id;
        named.subjectName = subject.name;
        // The moment is kept in UTC and the offset beside it. 07:08:09 with three hours added is
        // written as 2024-03-05T10:08:09+03:00.
        named.moment = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);
        named.utcOffsetSeconds = 3 * 3600;
        const int greys[5] = {0, 3, 1, 2, 4};
        std::copy(greys, greys + 5, named.greyOrder);
        // Colours from first to last place, each paired with a number falling from 7 to 0. This
        // order is the norm itself, so the expected sd is 0.
        const int norm[8] = {3, 4, 2, 5, 1, 6, 0, 7};
        for (int k = 0; k < 8; ++k)
            named.ranking[k] = {norm[k], 7 - k};
        // The five rows fill the columns basic, blue, green, red and yellow in this order, the
        // first as 3210. They lie one after another in memory, so a single copy of 20 numbers
        // takes them all.
        const int rows[5][4] = {{3, 2, 1, 0}, {0, 1, 2, 3}, {2, 3, 1, 0}, {1, 0, 3, 2}, {3, 2, 0, 1}};
        std::copy(&rows[0][0], &rows[0][0] + 20, &named.fourRows[0][0]);
        // Each key finds its column by its chapter number, and those of chapter 13 also by their
        // letter. The two keys of chapter 14 share key_structure, joined by a space.
        named.keys = {"11|+0+3-4", "6|+3+4",   "7|25",     "8|16",     "9|-0-7",  "10|+3-7", "12|3210",
                      "13|B0123",  "13|G2310", "13|R1032", "13|Y3201", "14|+1+2", "14|-3-4"};
        TRecordEvent clock;
        clock.kind = TRecordEvent::Clock;
        clock.section = 2;
        clock.seconds = 1709622489;
        // The choices add up to 1000 ms, written as 1.0 seconds. Sorted they are 100, 200, 300 and
        // 400, so the median is the mean of the middle two, 250. The clock event adds nothing to
        // either.
        named.record.events = {ChoiceEvent(1, 0, 100), clock, ChoiceEvent(2, 1, 300), ChoiceEvent(2, 0, 200),
                               ChoiceEvent(3, 4, 400)};

        // The facts as the register keeps them beside the record: sections 2 and 3 asked
        // again (3 twice), two of the four choices under 300 ms.
        named.answerFacts = AnswerFacts{{2, 3, 3}, 4, 2, 300};

        // Holds a comma, quotes, a line break and a character that takes two QChars, which must
        // come out as one four-byte UTF-8 sequence.
        named.conclusion = QStringLiteral("Напряжение снижено, \"ресурс\" есть;\nвторая строка 😀");
        named.conclusionEdited = QDateTime(QDate(2024, 3, 6), QTime(9, 0), Qt::UTC);

        // Copied only once named is complete. Whatever is not changed below, such as the grey
        // order and the rows, is the same in both tests.
        unnamed = named;
        unnamed.conclusion.clear();
        unnamed.conclusionEdited = QDateTime();
        unnamed.id = QUuid(QStringLiteral("00000000-0000-0000-0000-000000000002"));
        unnamed.subjectId.reset();
        unnamed.subjectName.clear();
        // Five hours back from 02:00 on the first of January is 21:00 on the last day of 2023, so
        // a writer that ignored the offset would get even the year wrong.
        unnamed.moment = QDateTime(QDate(2024, 1, 1), QTime(2, 0), Qt::UTC);
        unnamed.utcOffsetSeconds = -5 * 3600;
        // Taken by link, in a browser whose description holds a comma.
        unnamed.origin = {LinkOriginKind(), QStringLiteral("Mozilla/5.0 (X11, Linux)"), 360, 640, 24, true};
        // Nearly the norm turned round. The distances of the eight colours from their places in
        // the norm are 7, 5, 3, 1, 1, 3, 5 and 7, which add up to the expected sd of 32.
        const int reversed[8] = {7, 0, 6, 1, 5, 2, 4, 3};
        for (int k = 0; k < 8; ++k)
            unnamed.ranking[k] = {reversed[k], 7 - k};
        unnamed.contradictory = true;
        // Cuts off the two keys of chapter 14, so key_structure is empty in this row.
        unnamed.keys.resize(11);
        // Without a choice, test_seconds and median_choice_ms must be empty rather than 0, while
        // the count of choices is written as 0.
        unnamed.record.events = {clock};
        unnamed.answerFacts.reset(); // made in memory: its facts come from its record
    }
};

// A reader of RFC 4180 as a script would use it: the records and their fields.
QList<QStringList> ParseCsv(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // Past the end this gives a null character, so looking ahead from the last one is harmless.
    auto next = [&](qsizetype i) { return i + 1 < text.size() ? text[i + 1] : QChar(); };
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and the second is skipped; a single
            // quote ends the quoted part. So "a ""b""" is read as a "b". Commas and line breaks in
            // here are plain text.
            if (c == u'"' && next(i) == u'"')
                field += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(field), field.clear();
        } else if (c == u'\r' && next(i) == u'\n') {
            // CR LF outside quotes ends both the field and the record. The field is added even
            // when empty, so a row that ends with a separator keeps its last column.
            fields.append(field), field.clear();
            records.append(fields), fields.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Anything still collected here means that the text stopped in the middle of a record.
    EXPECT_TRUE(field.isEmpty() && fields.isEmpty()) << "the last record ends with CR LF";
    return records;
}

// Writes the start once, then the named test with its subject and the unnamed one with a null
// subject, which is how a test of nobody is passed.
QByteArray Export(const ExportOptions& options, const Fixture& f)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ExportWriter writer(buffer, options);
    EXPECT_TRUE(writer.WriteStart());
    EXPECT_TRUE(writer.WriteTest(f.named, &f.subject));
    EXPECT_TRUE(writer.WriteTest(f.unnamed, nullptr));
    return buffer.data();
}

TEST(CsvExport, WritesTheExactBytes)
{
    // Spelled out byte by byte, beginning with the UTF-8 byte order mark. The rows end with CR LF,
    // while the line breaks inside the name and the conclusion stay a bare LF within their quotes.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "id,subject,birth_year,sex,moment,grey_order,ranking,basic_row,blue_row,green_row,red_row,yellow_row,"
        "contradictory,sd,vk,anxiety,key_greys,key_aim,key_state,key_indifference,key_suppressed,key_problem,"
        "key_basic,key_blue,key_green,key_red,key_yellow,key_structure,test_seconds,median_choice_ms,origin,conclusion,"
        "surname,first_name,patronymic,birth_date,education,occupation,referral,groups,"
        "repeats,repeated_sections,choices,fast_choices,fast_choice_ms,findings\r\n"
        "00000000-0000-0000-0000-000000000001,\"Иванов, \"\"Ваня\"\"\nвторая строка\",1990,м,"
        "2024-03-05T10:08:09+03:00,03124,34251607,3210,0123,2310,1032,3201,0,0,1.50,0,"
        "11|+0+3-4,6|+3+4,7|25,8|16,9|-0-7,10|+3-7,12|3210,13|B0123,13|G2310,13|R1032,13|Y3201,"
        "14|+1+2 14|-3-4,1.0,250,,\"Напряжение снижено, \"\"ресурс\"\" есть;\nвторая строка 😀\","
        "Иванов,,,1990-04-12,\"высшее, психолог\",,,\"9 Б, Отдел кадров\","
        "3,2 3 3,4,2,300,\"повторы 3, быстрые 50 %, короткий\"\r\n"
        "00000000-0000-0000-0000-000000000002,,,,2023-12-31T21:00:00-05:00,03124,70615243,3210,0123,2310,1032,"
        "3201,1,32,0.38,12,11|+0+3-4,6|+3+4,7|25,8|16,9|-0-7,10|+3-7,12|3210,13|B0123,13|G2310,13|R1032,"
        "13|Y3201,,,,\"по ссылке; 360×640; 24 бит; полный экран: да; Mozilla/5.0 (X11, Linux)\",,,,,,,,,,"
        "0,,0,0,300,противоречия\r\n";
    // Empty options mean CSV with commas and the English column names. Both sides become
    // std::string so that a failure prints readable text.
    EXPECT_EQ(Export({}, Fixture()).toStdString(), expected.toStdString());

    // Read back as a script would: every record has every column, the name as it was.
    const QList<QStringList> records = ParseCsv(expected.mid(3));
    ASSERT_EQ(records.size(), 3);
    for (const QStringList& record : records)
        EXPECT_EQ(record.size(), ExportColumns().size());
    // The numbers are column positions counted from 0: 1 is the subject, 31 the conclusion and 39
    // the groups. A column put in before them moves them.
    EXPECT_EQ(records[1][1], Fixture().subject.name);
    EXPECT_EQ(records[1][31], Fixture().named.conclusion);
    EXPECT_EQ(records[1][39], QStringLiteral("9 Б, Отдел кадров")) << "the groups by name";
    EXPECT_EQ(records[1].last(), QStringLiteral("повторы 3, быстрые 50 %, короткий"));
}

TEST(CsvExport, OffersRussianHeadersWithTheSameColumns)
{
    // Only the header changes here; the locale stays Standard, so the separator is still the
    // comma.
    const QByteArray bytes = Export({ExportFormat::Csv, true}, Fixture());
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> records = ParseCsv(bytes.mid(3));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0], ExportColumnsRussian());
    EXPECT_EQ(records[0].value(28), QStringLiteral("Время теста, с")) << "a header with a comma stays one column";
    // From the first CR LF, the end of the header, the bytes must equal those of the default
    // export.
    EXPECT_EQ(bytes.mid(bytes.indexOf("\r\n")), Export({}, Fixture()).mid(Export({}, Fixture()).indexOf("\r\n")));
}

// For a Russian-locale spreadsheet: semicolons, a decimal comma in ВК and the test's time,
// the Russian headers (each key column headed by its chapter), the same columns and values
// otherwise; a field is quoted for a semicolon, no longer for a comma.
TEST(CsvExport, ARussianSpreadsheetVariantWithSemicolonsAndDecimalCommas)
{
    ExportOptions options;
    // The locale alone is set, not russianHeaders, and the headers still have to be Russian.
    options.csvLocale = CsvLocale::Russian;
    // Compared with the standard text, 1.50 becomes 1,50 without quotes, and the education, groups
    // and findings lose theirs, as their commas no longer separate anything. The origin is still
    // quoted, now for its semicolons.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "Номер теста;Испытуемый;Год рождения;Пол;Дата и время;Порядок серых;Ряд восьми цветов;Основные цвета;"
        "Синие оттенки;Зелёные оттенки;Красные оттенки;Жёлтые оттенки;Противоречивые ответы;"
        "СО: отклонение от аутогенной нормы;ВК: вегетативный коэффициент;Знаки тревоги;"
        "Результаты по выбору серого цвета (ключ);По устремлению (ключ);По состоянию (ключ);"
        "По индиферентности (ключ);По сознательно заторможенной потребности (ключ);Актуальная проблема (ключ);"
        "Стремления мотивированные самопониманием (ключ);Эмоциональная настроенность к определенному лицу (ключ);"
        "\"Оценка своего \"\"я\"\", твердость воли (ключ)\";Возбудимость, импульсивность (ключ);"
        "Ожидание, отношение к окружению (ключ);Общая эмоциональная структура (ключи);Время теста, с;"
        "Медиана выбора, мс;Где пройден;Заключение психолога;"
        "Фамилия;Имя;Отчество;Дата рождения;Образование;Род занятий;Причина обращения;Группы;"
        "Повторы секций;Повторно заданные секции;Выборов;Быстрых выборов;Порог быстрого выбора, мс;"
        "Достоверность ответов\r\n"
        "00000000-0000-0000-0000-000000000001;\"Иванов, \"\"Ваня\"\"\nвторая строка\";1990;м;"
        "2024-03-05T10:08:09+03:00;03124;34251607;3210;0123;2310;1032;3201;0;0;1,50;0;"
        "11|+0+3-4;6|+3+4;7|25;8|16;9|-0-7;10|+3-7;12|3210;13|B0123;13|G2310;13|R1032;13|Y3201;"
        "14|+1+2 14|-3-4;1,0;250;;\"Напряжение снижено, \"\"ресурс\"\" есть;\nвторая строка 😀\";"
        "Иванов;;;1990-04-12;высшее, психолог;;;9 Б, Отдел кадров;3;2 3 3;4;2;300;повторы 3, быстрые 50 %, короткий\r\n"
        "00000000-0000-0000-0000-000000000002;;;;2023-12-31T21:00:00-05:00;03124;70615243;3210;0123;2310;1032;"
        "3201;1;32;0,38;12;11|+0+3-4;6|+3+4;7|25;8|16;9|-0-7;10|+3-7;12|3210;13|B0123;13|G2310;13|R1032;"
        "13|Y3201;;;;\"по ссылке; 360×640; 24 бит; полный экран: да; Mozilla/5.0 (X11, Linux)\";;;;;;;;;;"
        "0;;0;0;300;противоречия\r\n";
    EXPECT_EQ(Export(options, Fixture()).toStdString(), expected.toStdString());
}

// The subject's field of the named test as the export writes it.
QByteArray SubjectField(const QString& name, CsvLocale locale)
{
    Fixture f;
    // The name is kept in the subject and in the test, so both copies are changed to keep the two
    // in step.
    f.subject.name = f.named.subjectName = name;
    ExportOptions options;
    options.csvLocale = locale;
    const QByteArray bytes = Export(options, f);
    const char separator = locale == CsvLocale::Russian ? ';' : ',';
    // The field is cut out as raw bytes between the id before it and the birth year after it, so
    // its quotes and apostrophe can be seen. A name that itself held the separator, 1990 and the
    // separator again would be cut short.
    const QByteArray before = QByteArray("00000000-0000-0000-0000-000000000001") + separator;
    const QByteArray after = separator + QByteArray("1990") + separator;
    const qsizetype from = bytes.indexOf(before);
    const qsizetype to = from < 0 ? -1 : bytes.indexOf(after, from + before.size());
    if (to < 0)
        return "(no row of the named test)";
    return bytes.mid(from + before.size(), to - from - before.size());
}

// One name and the exact bytes its field must have, outer quotes included.
struct CsvCase {
    const char* value;
    CsvLocale locale;
    const char* written;
};

// A field is quoted, its quotes doubled, for its own CSV's separator (the comma, or the
// semicolon of the Russian variant), a quote, and each line end alone (a lone CR ends a
// line for some spreadsheets); a text that a spreadsheet would run (=, +, -, @, tab or CR
// first) goes out with an apostrophe inside quotes.
TEST(CsvExport, QuotesWhatASpreadsheetWouldSplitOrRun)
{
    const CsvLocale en = CsvLocale::Standard, ru = CsvLocale::Russian;
    // The same value often appears under both locales, since only the separator differs between
    // them. In ="a";b both rules meet: the apostrophe goes in front, the quotes are doubled and
    // the whole is quoted, giving "'=""a"";b". The last two cases show that only the first
    // character counts: a=1 and '=1 are left as they are.
    const CsvCase cases[] = {
        {"plain", en, "plain"},
        {"Пётр", ru, "Пётр"},
        {"a,b", en, "\"a,b\""},
        {"a,b", ru, "a,b"},
        {"a;b", ru, "\"a;b\""},
        {"a;b", en, "a;b"},
        {"say \"hi\"", en, "\"say \"\"hi\"\"\""},
        {"one\r\ntwo", en, "\"one\r\ntwo\""},
        {"one\rtwo", en, "\"one\rtwo\""},
        {"one\rtwo", ru, "\"one\rtwo\""},
        {"one\ntwo", en, "\"one\ntwo\""},
        {"one\ntwo", ru, "\"one\ntwo\""},
        {"=1+2", en, "\"'=1+2\""},
        {"-3", ru, "\"'-3\""},
        {"+7 900", en, "\"'+7 900\""},
        {"@x", en, "\"'@x\""},
        {"\rx", en, "\"'\rx\""},
        {"=\"a\";b", ru, "\"'=\"\"a\"\";b\""},
        {"a=1", en, "a=1"},
        {"'=1", en, "'=1"},
    };
    // The value is shown percent-encoded on failure, so that a CR or a line feed can be told apart
    // in the message.
    for (const CsvCase& c : cases)
        EXPECT_EQ(SubjectField(QString::fromUtf8(c.value), c.locale), QByteArray(c.written))
            << QByteArray(c.value).toPercentEncoding().toStdString() << (c.locale == ru ? " (Russian)" : "");
}

TEST(JsonLinesExport, OneObjectPerTestThatReadsBackWithItsRecord)
{
    const Fixture f;
    const QByteArray bytes = Export({ExportFormat::JsonLines, false}, f);
    ASSERT_TRUE(bytes.endsWith('\n'));
    // The last line break is cut off first; otherwise the split would give a third, empty line.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 2);
    const StoredTest* tests[] = {&f.named, &f.unnamed};
    for (int k = 0; k < 2; ++k) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(lines[k], &error);
        ASSERT_TRUE(document.isObject()) << error.errorString().toStdString();
        QJsonObject object = document.object();
        // QJsonObject sorts its keys, so the order of the columns can only be seen in the raw
        // text.
        EXPECT_TRUE(lines[k].startsWith("{\"id\":\"0000")) << "the columns' order";
        QString why;
        // take() also removes the record from the object, so the keys compared below are those of
        // the columns alone.
        const std::optional<TAnswerRecord> record = RecordFromJson(object.take(QStringLiteral("record")).toObject(), &why);
        ASSERT_TRUE(record) << why.toStdString();
        EXPECT_EQ(*record, tests[k]->record);
        QStringList keys = object.keys(), columns = ExportColumns();
        columns.removeOne(QStringLiteral("record"));
        // Both lists are sorted because only their content is compared here.
        std::sort(keys.begin(), keys.end());
        std::sort(columns.begin(), columns.end());
        EXPECT_EQ(keys, columns) << "every column once";
    }
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(first[QStringLiteral("subject")].toString(), f.subject.name);
    EXPECT_EQ(first[QStringLiteral("vk")].toDouble(), 1.5);
    EXPECT_EQ(first[QStringLiteral("test_seconds")].toDouble(), 1.0);
    EXPECT_EQ(first[QStringLiteral("median_choice_ms")].toInteger(), 250);
    // Compared as a JSON value: the flag must be a real false, and neither the 0 of the CSV nor a
    // missing key would pass.
    EXPECT_EQ(first[QStringLiteral("contradictory")], QJsonValue(false));
    EXPECT_EQ(first[QStringLiteral("conclusion")].toString(), f.named.conclusion);
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    // isNull() is false for a missing key, so these checks also show that the columns are present
    // in the line.
    EXPECT_TRUE(second[QStringLiteral("subject")].isNull());
    EXPECT_TRUE(second[QStringLiteral("birth_year")].isNull());
    EXPECT_TRUE(second[QStringLiteral("median_choice_ms")].isNull());
    EXPECT_TRUE(second[QStringLiteral("conclusion")].isNull()) << "no conclusion: null, like the other empty values";
    EXPECT_EQ(second[QStringLiteral("sd")].toInt(), 32);
    EXPECT_EQ(first[QStringLiteral("repeated_sections")], (QJsonArray{2, 3, 3}));
    EXPECT_EQ(first[QStringLiteral("repeats")].toInteger(), 3);
    EXPECT_EQ(second[QStringLiteral("repeated_sections")], QJsonArray()) << "none: an empty list, not null";
    EXPECT_EQ(second[QStringLiteral("findings")].toString(), QStringLiteral("противоречия"));
    EXPECT_TRUE(first[QStringLiteral("origin")].isNull());
    // JSON keeps the parts of the origin apart, with real numbers and a boolean, where the CSV
    // joins them into one sentence.
    EXPECT_EQ(second[QStringLiteral("origin")].toObject(),
              (QJsonObject{{"kind", "по ссылке"}, {"userAgent", "Mozilla/5.0 (X11, Linux)"}, {"viewport", "360x640"},
                           {"colourDepth", 24}, {"fullScreen", true}}));
}

// Every character a name may hold comes back from a line as it went in.
TEST(JsonLinesExport, NamesWithAnyCharacterReadBackUnchanged)
{
    const Fixture f;
    // Tab, CR, backslash, control characters, both kinds of quotes, a character outside the basic
    // plane, and U+2028, which some readers take for a line end.
    const QString names[] = {
        QStringLiteral("таб\tи\rвозврат"),        QStringLiteral("обратная \\ черта"),
        QString::fromUtf8("управляющие \x01\x1f\x7f"), QStringLiteral("«ёлочки» и \"лапки\""),
        QString::fromUtf8("\xF0\x9F\x98\x80 и \xE2\x80\xA8"),
    };
    for (const QString& name : names) {
        Subject subject = f.subject;
        subject.name = name;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ExportWriter writer(out, {ExportFormat::JsonLines, false});
        ASSERT_TRUE(writer.WriteTest(f.named, &subject));
        ASSERT_EQ(out.data().count('\n'), 1) << "one line: " << out.data().constData();
        // The last byte is left out, as it is the line's own LF. The cast matters where char is
        // signed: the bytes of Cyrillic letters would be negative there and fail the comparison.
        EXPECT_TRUE(std::all_of(out.data().begin(), out.data().end() - 1, [](char ch) { return uchar(ch) >= 0x20; }))
            << "control characters escaped, as JSON requires: " << out.data().constData();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(out.data(), &error);
        ASSERT_TRUE(document.isObject()) << error.errorString().toStdString() << ": " << out.data().constData();
        EXPECT_EQ(document.object().value(QStringLiteral("subject")).toString(), name);
    }
}

TEST(ChoiceTimes, SumAndMedianOfTheChoicesOnly)
{
    TAnswerRecord record;
    // Without choices there is no median at all, which is different from a median of 0.
    EXPECT_FALSE(ChoiceTimesOf(record).medianMilliseconds);
    TRecordEvent dialog;
    dialog.kind = TRecordEvent::Dialog;
    dialog.milliseconds = 99999; // never a choice's time
    // The times are out of order on purpose: the element in the middle is 100, while the median of
    // 100, 300 and 500 is 300.
    record.events = {ChoiceEvent(1, 0, 500), dialog, ChoiceEvent(1, 0, 100), ChoiceEvent(1, 0, 300)};
    EXPECT_EQ(ChoiceTimesOf(record).totalMilliseconds, 900);
    EXPECT_EQ(ChoiceTimesOf(record).medianMilliseconds, 300);
    record.events.append(ChoiceEvent(1, 0, 200)); // even count: the middle two's mean, 250
    EXPECT_EQ(ChoiceTimesOf(record).medianMilliseconds, 250);
    record.events.append(ChoiceEvent(1, 0, 201)); // 100 200 201 300 500 -> 201
    EXPECT_EQ(ChoiceTimesOf(record).medianMilliseconds, 201);
}

TEST(CsvExport, ADeviceThatCannotBeWrittenIsAnError)
{
    QBuffer buffer;
    // A buffer opened only for reading refuses every write, which stands in for a device that
    // fails.
    buffer.open(QIODevice::ReadOnly);
    ExportWriter writer(buffer, {});
    EXPECT_FALSE(writer.WriteStart());
    // Only the beginning is compared, so the rest of the message may vary.
    EXPECT_TRUE(writer.LastError().startsWith(QStringLiteral("cannot write the export")));
}

} // namespace

#include "tests/support/RegisterTestKit.h"

#include <QTemporaryDir>

namespace {

// The export over a real register file: the tests the filter takes, each with its subject.
TEST(RegisterExport, WritesTheFilteredTestsWithTheirSubjects)
{
    // Declared before the register, so that the file is closed before the folder is deleted.
    QTemporaryDir folder;
    QString error;
    std::unique_ptr<Register> reg = Register::Open(folder.filePath(QStringLiteral("register.sqlite")), &error);
    ASSERT_TRUE(reg) << error.toStdString();
    Subject anna;
    anna.name = QStringLiteral("Анна, \"А.\"");
    anna.birthYear = 1985;
    anna.sex = QStringLiteral("ж");
    ASSERT_TRUE(reg->AddSubject(anna));
    StoredTest first = PlayedTest(11, At(2026, 3, 1, 10, 0, 0, 3));
    first.subjectId = anna.id;
    // The moments are 1, 8 and 5 March in the order of storing, so an export in that order would
    // not pass for newest first.
    StoredTest second = PlayedTestWithRepeats(12, At(2026, 3, 8, 10, 0, 0, 3));
    second.subjectId = anna.id;
    const StoredTest nameless = PlayedTest(13, At(2026, 3, 5, 10, 0, 0, 3));
    for (const StoredTest& test : {first, second, nameless})
        ASSERT_TRUE(reg->Store(test)) << reg->LastError().toStdString();

    QBuffer all;
    all.open(QIODevice::WriteOnly);
    // The count of written tests is returned; empty selection and options take all tests as
    // standard CSV.
    EXPECT_EQ(ExportTests(*reg, {}, {}, all, &error), 3);
    const QList<QByteArray> rows = all.data().split('\n');
    ASSERT_EQ(rows.size(), 5); // the header, three tests, nothing after the last CR LF
    EXPECT_TRUE(rows[1].startsWith(second.id.toString(QUuid::WithoutBraces).toLatin1() + ",\"Анна, \"\"А.\"\"\",1985,ж,"
                                   "2026-03-08T10:00:00+03:00,"));
    EXPECT_TRUE(rows[2].startsWith(nameless.id.toString(QUuid::WithoutBraces).toLatin1() + ",,,,2026-03-05T10:00:00+03:00,"));

    // The rows are those of the tests as read back, newest first.
    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    ExportWriter writer(expected, {});
    writer.WriteStart();
    writer.WriteTest(*reg->Find(second.id), &anna);
    writer.WriteTest(*reg->Find(nameless.id), nullptr);
    writer.WriteTest(*reg->Find(first.id), &anna);
    // Equal bytes show that ExportTests adds nothing of its own: it is the start and one WriteTest
    // per test, with a null subject for the nameless one.
    EXPECT_EQ(all.data(), expected.data());

    // A subject's tests only; dates as the register's filter takes them.
    TestSelection annas;
    // Of Anna's two tests, that of 1 March is before the first day and that of 8 March is left.
    // The nameless one of 5 March fits the date but not the subject.
    annas.subject = SubjectChoice::Of(anna.id);
    annas.from = QDate(2026, 3, 2);
    QBuffer lines;
    lines.open(QIODevice::WriteOnly);
    EXPECT_EQ(ExportTests(*reg, annas, {ExportFormat::JsonLines, false}, lines, &error), 1);
    // Parsed as a single document, which works because exactly one line was written.
    const QJsonObject object = QJsonDocument::fromJson(lines.data()).object();
    EXPECT_EQ(object[QStringLiteral("id")].toString(), second.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(object[QStringLiteral("birth_year")].toInt(), 1985);
    // The repeated sections leave more choices in the record than a plain test has.
    EXPECT_GT(object[QStringLiteral("record")].toObject().value(QStringLiteral("events")).toArray().size(),
              first.record.events.size());
    EXPECT_TRUE(object[QStringLiteral("median_choice_ms")].isDouble()) << "the record has choices";

    // The record is copied as the register keeps it: the same line as one written from the parsed test.
    QBuffer parsed;
    parsed.open(QIODevice::WriteOnly);
    ExportWriter lineWriter(parsed, {ExportFormat::JsonLines, false});
    lineWriter.WriteStart();
    lineWriter.WriteTest(*reg->Find(second.id), &anna);
    EXPECT_EQ(lines.data(), parsed.data());
}

} // namespace

#include "tools/cli/CliRun.h"

namespace {

// Gives each command test a register file with three tests of one subject and one of nobody. Cli
// runs a command on that file, and Streamed then collects what the command has left to be written.
class CliExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Local to SetUp, so the register is closed again before a command opens the same file.
        std::unique_ptr<Register> reg = Register::Open(file, &error);
        ASSERT_TRUE(reg) << error.toStdString();
        Subject anna;
        anna.name = QStringLiteral("Анна");
        ASSERT_TRUE(reg->AddSubject(anna));
        for (int k = 0; k < 3; ++k) {
            // The subject's tests fall on 1, 11 and 21 April, far enough apart for a range of
            // dates to pick out the middle one.
            StoredTest test = PlayedTest(20 + k, QDateTime(QDate(2026, 4, 1 + 10 * k), QTime(12, 0)));
            test.subjectId = anna.id;
            ASSERT_TRUE(reg->Store(test));
            // So ids[0] belongs to 21 April and ids[2] to 1 April, the order in which the export
            // writes them.
            ids.prepend(test.id.toString(QUuid::WithoutBraces).toLatin1()); // newest first
        }
        // Nobody's test of 15 April falls between the others and has no entry in ids; it must
        // appear in the full export and vanish when a subject is given.
        ASSERT_TRUE(reg->Store(PlayedTest(30, QDateTime(QDate(2026, 4, 15), QTime(12, 0)))));
    }

    // Puts the program's name in front and the register option at the end, so a test passes only
    // the words of its command.
    CliResult Cli(QStringList args)
    {
        EnableCliWorkbooks(); // as tintoral-cli-documents, which writes them
        args.prepend(QStringLiteral("tintoral-cli"));
        return RunCli(args << QStringLiteral("--register") << file);
    }

    // What the command writes to standard output.
    static QByteArray Streamed(CliResult& result)
    {
        // The command returns a function that does the writing, and this runs it. The exit code is
        // set only then, so it must be checked after this call. EXPECT_TRUE does not stop the
        // test, hence the second check before an empty function could be called.
        EXPECT_TRUE(result.stream);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        if (result.stream)
            result.exitCode = result.stream(out, result.err);
        return result.out + out.data();
    }

    QTemporaryDir folder;
    // Built from folder, which therefore has to stay declared above it: members are initialised in
    // the order of their declaration.
    const QString file = folder.filePath(QStringLiteral("register.sqlite"));
    QString error;
    QList<QByteArray> ids;
};

TEST_F(CliExport, StreamsEveryTestOrTheFilteredOnes)
{
    CliResult all = Cli({"register", "export"});
    const QByteArray csv = Streamed(all);
    EXPECT_EQ(all.exitCode, 0) << all.err.constData();
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBFid,subject,"));
    // The header and all four tests, nobody's included; the names used here hold no line break
    // that could upset the count.
    EXPECT_EQ(csv.count("\r\n"), 5);

    // Анна's tests from the 5th to the 20th of April: the middle one only.
    CliResult some = Cli({"register", "export", "--format", "jsonl", "--subject", "аННа", "--from", "2026-04-05", "--to",
                          "2026-04-20"});
    // The subject is given as "аННа", so it must be found whatever the case of its letters.
    const QByteArray lines = Streamed(some);
    EXPECT_EQ(some.exitCode, 0) << some.err.constData();
    ASSERT_EQ(lines.count('\n'), 1);
    EXPECT_TRUE(lines.startsWith("{\"id\":\"" + ids[1] + "\",\"subject\":\"Анна\""));

    const QString output = folder.filePath(QStringLiteral("out.csv"));
    CliResult saved = Cli({"register", "export", "--subject", "Анна", "--output", output});
    EXPECT_EQ(saved.exitCode, 0) << saved.err.constData();
    // With --output the file is written before the command returns, so the exit code is already
    // final here.
    EXPECT_FALSE(saved.stream) << "nothing for standard output";
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = written.readAll().split('\n');
    // The header, three tests and the empty piece after the last line break.
    ASSERT_EQ(rows.size(), 5);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(rows[k + 1].startsWith(ids[k] + ",Анна,")) << k;
}

// `--csv-locale ru` streams the Russian variant; the default stays the stable CSV byte for
// byte; `--format xlsx` writes a workbook for its owner only.
TEST_F(CliExport, WritesTheRussianCsvAndAWorkbook)
{
    // Opened beside the commands, which open the same file themselves; both sides only read it.
    std::unique_ptr<Register> reg = Register::Open(file, &error);
    ASSERT_TRUE(reg) << error.toStdString();
    for (const CsvLocale locale : {CsvLocale::Standard, CsvLocale::Russian}) {
        ExportOptions options;
        options.csvLocale = locale;
        QBuffer direct;
        direct.open(QIODevice::WriteOnly);
        ASSERT_TRUE(ExportTests(*reg, {}, options, direct, &error)) << error.toStdString();
        CliResult streamed = Cli(locale == CsvLocale::Russian ? QStringList{"register", "export", "--csv-locale", "ru"}
                                                              : QStringList{"register", "export"});
        // Streamed must run before the exit code is checked on the next line, as it is what sets
        // it.
        EXPECT_EQ(Streamed(streamed), direct.data());
        EXPECT_EQ(streamed.exitCode, 0) << streamed.err.constData();
    }
    CliResult ru = Cli({"register", "export", "--csv-locale", "ru"});
    EXPECT_TRUE(Streamed(ru).startsWith("\xEF\xBB\xBFНомер теста;Испытуемый;"));

    const QString workbook = folder.filePath(QStringLiteral("tests.xlsx"));
    CliResult saved = Cli({"register", "export", "--format", "xlsx", "--subject", "Анна", "--output", workbook});
    EXPECT_EQ(saved.exitCode, 0) << saved.err.constData();
    EXPECT_FALSE(saved.stream);
    QFile written(workbook);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Zip files begin with these two letters, and an xlsx workbook is a zip file.
    EXPECT_TRUE(written.read(2) == "PK") << "a zip container";
#ifndef _WIN32 // Windows has access lists for this, tested with the platform's own tests
    // Masks out the owner's own rights: the group and all others must be able neither to read nor
    // to write the file.
    EXPECT_EQ(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
#endif
}

TEST_F(CliExport, BadInputIsOneLineAndWritesNothing)
{
    const QString output = folder.filePath(QStringLiteral("never.csv"));
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Exit code 2 is for options that are wrong in themselves or do not go together, such as a
    // first day after the last. Code 1 is for a well-formed command that cannot be carried out: an
    // unknown subject, or a folder that does not exist.
    const Case cases[] = {
        {{"--format", "xml"}, 2, "--format 'xml': 'register export' takes csv, jsonl or xlsx"},
        {{"--format", "xlsx"}, 2, "--format xlsx: a workbook is written to a file: give --output FILE"},
        {{"--csv-locale", "de"}, 2, "--csv-locale 'de': takes ru or standard"},
        {{"--format", "jsonl", "--csv-locale", "ru"}, 2, "--csv-locale applies to --format csv only"},
        {{"--from", "2026-13-01"}, 2, "--from '2026-13-01': not a date (YYYY-MM-DD)"},
        {{"--from", "2026-05-01", "--to", "2026-04-01"}, 2, "--from 2026-05-01 is after --to 2026-04-01"},
        {{"--time", "5"}, 2, "option --time does not apply to 'register export'"},
        {{"--subject", "Никто"}, 1, "not found: subject 'Никто'"},
        {{"--output", folder.filePath(QStringLiteral("no/such/folder/x.csv"))}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        const CliResult r = Cli(QStringList{"register", "export"} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        // The expected text may be part of a longer line, so it is searched for and not compared
        // as a whole.
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.message))) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
        // No function is returned either, so nothing is left that could still write to standard
        // output.
        EXPECT_FALSE(r.stream);
    }
    EXPECT_FALSE(QFile::exists(output));
}

} // namespace
