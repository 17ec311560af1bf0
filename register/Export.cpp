#include "register/Export.h"

#include "register/Register_p.h"
#include "report/ReportComposer.h"
#include "report/ReportFile.h"
#include "scoring/Indicators.h"

#include <QFileDevice>
#include <QJsonArray>
#include <QSaveFile>
#include <QJsonDocument>
#include <QLocale>
#include <QLibrary>
#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

// The columns: stable English names (CSV header, JSON keys), the Russian headers (none for
// a key column: its chapter's heading names it) and what they hold.
struct Column {
    const char* name;
    const char* russian;
    ExportKind kind;
};

constexpr Column Columns[] = {
    {"id", "Номер теста", ExportKind::Text},
    {"subject", "Испытуемый", ExportKind::Text},
    {"birth_year", "Год рождения", ExportKind::Integer},
    {"sex", "Пол", ExportKind::Text},
    {"moment", "Дата и время", ExportKind::Moment},
    {"grey_order", "Порядок серых", ExportKind::Digits},
    {"ranking", "Ряд восьми цветов", ExportKind::Digits},
    {"basic_row", "Основные цвета", ExportKind::Digits},
    {"blue_row", "Синие оттенки", ExportKind::Digits},
    {"green_row", "Зелёные оттенки", ExportKind::Digits},
    {"red_row", "Красные оттенки", ExportKind::Digits},
    {"yellow_row", "Жёлтые оттенки", ExportKind::Digits},
    {"contradictory", "Противоречивые ответы", ExportKind::Integer},
    {"sd", "СО: отклонение от аутогенной нормы", ExportKind::Integer},
    {"vk", "ВК: вегетативный коэффициент", ExportKind::Decimal},
    {"anxiety", "Знаки тревоги", ExportKind::Integer},
    {"key_greys", nullptr, ExportKind::Text},
    {"key_aim", nullptr, ExportKind::Text},
    {"key_state", nullptr, ExportKind::Text},
    {"key_indifference", nullptr, ExportKind::Text},
    {"key_suppressed", nullptr, ExportKind::Text},
    {"key_problem", nullptr, ExportKind::Text},
    {"key_basic", nullptr, ExportKind::Text},
    {"key_blue", nullptr, ExportKind::Text},
    {"key_green", nullptr, ExportKind::Text},
    {"key_red", nullptr, ExportKind::Text},
    {"key_yellow", nullptr, ExportKind::Text},
    {"key_structure", nullptr, ExportKind::Text},
    {"test_seconds", "Время теста, с", ExportKind::Decimal},
    {"median_choice_ms", "Медиана выбора, мс", ExportKind::Integer},
    {"origin", "Где пройден", ExportKind::Text},
    {"conclusion", "Заключение психолога", ExportKind::LongText},
    // The subject's card, after the columns of old so that those keep their places.
    {"surname", "Фамилия", ExportKind::Text},
    {"first_name", "Имя", ExportKind::Text},
    {"patronymic", "Отчество", ExportKind::Text},
    {"birth_date", "Дата рождения", ExportKind::Text}, // YYYY-MM-DD
    {"education", "Образование", ExportKind::Text},
    {"occupation", "Род занятий", ExportKind::Text},
    {"referral", "Причина обращения", ExportKind::Text},
    {"groups", "Группы", ExportKind::Text}, // ", " between the groups, by name
    // The answers' facts as the register keeps them (AnswerFacts), and the findings they
    // make under the export's limits; all null for a test whose facts are not known.
    {"repeats", "Повторы секций", ExportKind::Integer},
    {"repeated_sections", "Повторно заданные секции", ExportKind::Text}, // "2 3 3"; JSON [2,3,3]
    {"choices", "Выборов", ExportKind::Integer},
    {"fast_choices", "Быстрых выборов", ExportKind::Integer},
    {"fast_choice_ms", "Порог быстрого выбора, мс", ExportKind::Integer},
    {"findings", "Достоверность ответов", ExportKind::Text}, // Validity::Mark; null when sound
};
constexpr int ColumnCount = int(std::size(Columns));
static_assert(ColumnCount == ExportColumnCount);

// Where the key columns start, and the chapters they take their keys from (index into
// KeysByChapter; the colour-order chapter has a column of its own, "ranking").
constexpr int FirstKeyColumn = 16;
constexpr int KeyChapters[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr int CardColumns = 8;
constexpr int FactColumns = 6;
static_assert(FirstKeyColumn + int(std::size(KeyChapters)) + 4 + CardColumns + FactColumns == ColumnCount);

// The fact columns of a test, as text and as JSON: one making for both ways of exporting.
struct FactFields {
    QString text[FactColumns];
    QJsonValue json[FactColumns] = {QJsonValue::Null, QJsonValue::Null, QJsonValue::Null,
                                    QJsonValue::Null, QJsonValue::Null, QJsonValue::Null};
};

// The JSON values only when asked for, as Row makes them.
FactFields FactFieldsOf(const std::optional<AnswerFacts>& facts, bool contradictory, std::optional<qint64> totalMilliseconds,
                        const ValidityLimits& limits, bool withJson)
{
    FactFields out;
    if (!facts)
        return out;
    QStringList sections;
    QJsonArray sectionsJson;
    for (int s : facts->repeatedSections) {
        sections.append(QString::number(s));
        if (withJson)
            sectionsJson.append(s);
    }
    const auto number = [&](int k, qint64 n) {
        out.text[k] = QString::number(n);
        if (withJson)
            out.json[k] = n;
    };
    number(0, facts->repeatedSections.size());
    number(2, facts->choices);
    number(3, facts->fastChoices);
    number(4, facts->fastChoiceMilliseconds);
    out.text[1] = sections.join(u' ');
    if (withJson)
        out.json[1] = sectionsJson;
    const QString mark = ValidityOf(*facts, contradictory, totalMilliseconds, limits).Mark();
    out.text[5] = mark;
    if (withJson && !mark.isEmpty())
        out.json[5] = mark;
    return out;
}

// A subject's groups as their column holds them.
QString GroupsText(QStringList groups)
{
    std::sort(groups.begin(), groups.end());
    return groups.join(QStringLiteral(", "));
}

// One test's values: the CSV text and, when asked for, the JSON value of each column (a
// CSV row has no use for the JSON values, and making them costs the CSV export dearly).
struct Row {
    explicit Row(bool withJson) : withJson(withJson) {}

    bool withJson;
    QString text[ColumnCount];
    QJsonValue json[ColumnCount];

    void Set(int column, const QString& value)
    {
        text[column] = value;
        if (withJson)
            json[column] = value;
    }
    void Set(int column, qint64 value)
    {
        text[column] = QString::number(value);
        if (withJson)
            json[column] = value;
    }
    void Set(int column, const QString& value, const QJsonValue& jsonValue)
    {
        text[column] = value;
        if (withJson)
            json[column] = jsonValue;
    }
    void SetNull(int column)
    {
        if (withJson)
            json[column] = QJsonValue::Null;
    }
};

// ISO 8601 with the subject's offset, always as +hh:mm (never Z).
QString IsoWithOffset(const StoredTest& test)
{
    const QDateTime local = test.LocalMoment();
    const QDate date = local.date();
    const QTime time = local.time();
    const int offset = test.utcOffsetSeconds;
    const int minutes = std::abs(offset) / 60;
    // By hand rather than through QDateTime::toString's format, which an export of many
    // tests feels: the same text for every year a test can have been taken in.
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year(), date.month(), date.day(),
                             time.hour(), time.minute(), time.second(), offset < 0 ? '-' : '+', minutes / 60,
                             minutes % 60);
}

Row MakeRow(const StoredTest& test, const Subject* subject, bool withJson, const ValidityLimits& limits)
{
    Row row(withJson);
    int c = 0;
    row.Set(c++, test.id.toString(QUuid::WithoutBraces));
    if (subject) {
        row.Set(c++, subject->name);
        if (subject->birthYear)
            row.Set(c, qint64(*subject->birthYear));
        else
            row.SetNull(c);
        ++c;
        if (!subject->sex.isEmpty())
            row.Set(c, subject->sex);
        else
            row.SetNull(c);
        ++c;
    } else {
        row.SetNull(c++);
        row.SetNull(c++);
        row.SetNull(c++);
    }
    row.Set(c++, IsoWithOffset(test));
    row.Set(c++, Sql::DigitText(test.greyOrder, 5));
    const ColourRanking colours = test.Ranking();
    row.Set(c++, Sql::DigitText(colours.data(), 8));
    for (const auto& tally : test.fourRows)
        row.Set(c++, Sql::DigitText(tally, 4));
    row.Set(c++, test.contradictory ? QStringLiteral("1") : QStringLiteral("0"), test.contradictory);

    if (const std::optional<Indicators> found = ComputeIndicators(colours)) {
        row.Set(c++, qint64(found->deviation));
        row.Set(c++, found->VegetativeText(), found->Vegetative());
        row.Set(c++, qint64(found->anxiety));
    } else {
        for (int k = 0; k < 3; ++k)
            row.SetNull(c++);
    }

    const QList<ChapterKeys> chapters = test.Chapters();
    for (int chapter : KeyChapters) {
        QStringList keys;
        for (const QByteArray& key : chapters.value(chapter).keys)
            keys.append(QString::fromLatin1(key));
        row.Set(c++, keys.join(u' '));
    }

    // A test read from the register brings its times; one made in memory has its record.
    const ChoiceTimes times = test.choiceTimes.totalMilliseconds ? test.choiceTimes : ChoiceTimesOf(test.record);
    if (times.totalMilliseconds) {
        // Seconds with one decimal, rounded half up.
        const qint64 tenths = (*times.totalMilliseconds + 50) / 100;
        row.Set(c++, QString::number(tenths / 10) + u'.' + QString::number(tenths % 10), double(tenths) / 10);
        row.Set(c++, *times.medianMilliseconds);
    } else {
        row.SetNull(c++);
        row.SetNull(c++);
    }
    // Empty (null) for a test taken at this program; the browser's details for one by link.
    row.text[c] = OriginText(test.origin);
    row.json[c++] = OriginToJson(test.origin);
    if (!test.conclusion.isEmpty())
        row.Set(c, test.conclusion);
    else
        row.SetNull(c);
    ++c;
    // The card: null (empty) when not filled, as for a test under "Без имени".
    const QString card[CardColumns] = {
        subject ? subject->surname : QString(),
        subject ? subject->firstName : QString(),
        subject ? subject->patronymic : QString(),
        subject && subject->birthDate ? subject->birthDate->toString(Qt::ISODate) : QString(),
        subject ? subject->education : QString(),
        subject ? subject->occupation : QString(),
        subject ? subject->referral : QString(),
        subject ? GroupsText(subject->groups) : QString()};
    for (const QString& value : card) {
        if (!value.isEmpty())
            row.Set(c, value);
        else
            row.SetNull(c);
        ++c;
    }
    // As with the times: a test read from the register brings its facts, one made in memory
    // has its record.
    std::optional<AnswerFacts> facts = test.answerFacts;
    if (!facts && !test.record.events.isEmpty())
        facts = AnswerFactsOf(test.record);
    const FactFields fields = FactFieldsOf(facts, test.contradictory, times.totalMilliseconds, limits, withJson);
    for (int k = 0; k < FactColumns; ++k) {
        row.text[c] = fields.text[k];
        if (withJson)
            row.json[c] = fields.json[k];
        ++c;
    }
    Q_ASSERT(c == ColumnCount);
    return row;
}

// A string as JSON writes it: quoted, with quotes, backslashes and control characters
// escaped, everything else as its UTF-8 bytes.
void AppendJsonString(QByteArray& out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// One value of a column in compact JSON. Written here rather than through QJsonDocument
// (which writes only arrays and objects, one document a value): an export writes millions.
void AppendJson(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        out += "null";
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0)
            out += QByteArray::number(qint64(number));
        else
            out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        return;
    }
    case QJsonValue::String:
        AppendJsonString(out, QByteArrayView(value.toString().toUtf8()));
        return;
    default: {
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += array.mid(1, array.size() - 2);
    }
    }
}

} // namespace

const QList<ExportColumn>& ExportColumnList()
{
    static const QList<ExportColumn> columns = [] {
        // A key column is headed by the heading of the report chapter it chose the text of.
        const int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        const QList<ChapterKeys> chapters = KeysByChapter({}, order);
        QList<ExportColumn> list;
        for (int c = 0; c < ColumnCount; ++c) {
            QString russian = QString::fromUtf8(Columns[c].russian);
            if (!Columns[c].russian) {
                const int chapter = KeyChapters[c - FirstKeyColumn];
                QString heading = chapters.value(chapter).heading;
                if (heading.endsWith(u':'))
                    heading.chop(1);
                russian = heading + (chapter == KeyChapters[std::size(KeyChapters) - 1] ? QStringLiteral(" (ключи)")
                                                                                         : QStringLiteral(" (ключ)"));
            }
            list.append({QString::fromLatin1(Columns[c].name), russian, Columns[c].kind});
        }
        return list;
    }();
    return columns;
}

QStringList ExportColumns()
{
    QStringList names;
    for (const ExportColumn& column : ExportColumnList())
        names.append(column.name);
    return names;
}

QStringList ExportColumnsRussian()
{
    QStringList names;
    for (const ExportColumn& column : ExportColumnList())
        names.append(column.russian);
    return names;
}

ExportRow ExportRowOf(const StoredTest& test, const Subject* subject, const ValidityLimits& limits)
{
    const Row row = MakeRow(test, subject, true, limits);
    ExportRow values;
    for (int c = 0; c < ColumnCount; ++c) {
        values.text[c] = row.text[c];
        values.json[c] = row.json[c];
    }
    values.localMoment = test.LocalMoment();
    return values;
}


namespace {

// What a CSV field holds: a text, or a number the program itself writes (a year, an
// indicator, a time), which may start with a minus and must stay a number.
enum class CsvValue { Text, Number };

// A field as CSV writes it, appended: quoted (its quotes doubled) when it holds the
// separator, a quote or a line end. A text a spreadsheet would run as a formula gets a
// leading apostrophe inside the quotes, which the spreadsheet shows as text and does not
// show itself (OWASP's advice); a number the program writes stays a number. Every field of
// every CSV export is written here.
void AppendCsvField(QByteArray& out, QByteArrayView utf8, char separator, CsvValue kind = CsvValue::Text)
{
    const char first = utf8.isEmpty() ? '\0' : utf8.front();
    const bool formula = kind == CsvValue::Text
                         && (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r');
    bool quote = formula;
    for (qsizetype k = 0; !quote && k < utf8.size(); ++k) {
        const char ch = utf8[k];
        quote = ch == separator || ch == '"' || ch == '\r' || ch == '\n';
    }
    if (!quote) {
        out += utf8;
        return;
    }
    out += formula ? "\"'" : "\"";
    for (const char ch : utf8) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
}

void AppendCsvField(QByteArray& out, const QString& value, char separator, CsvValue kind = CsvValue::Text)
{
    AppendCsvField(out, QByteArrayView(value.toUtf8()), separator, kind);
}

} // namespace

bool ExportWriter::Put(const QByteArray& bytes)
{
    if (m_out.write(bytes) == bytes.size())
        return true;
    m_error = QStringLiteral("cannot write the export: %1").arg(m_out.errorString());
    return false;
}

bool ExportWriter::WriteStart()
{
    if (m_options.format == ExportFormat::Xlsx) {
        m_error = QStringLiteral("a workbook is written to a file, not a stream");
        return false;
    }
    if (m_options.format != ExportFormat::Csv)
        return true;
    const bool russian = m_options.csvLocale == CsvLocale::Russian;
    const QStringList names = m_options.russianHeaders || russian ? ExportColumnsRussian() : ExportColumns();
    const char separator = russian ? ';' : ',';
    QByteArray header = "\xEF\xBB\xBF";
    for (qsizetype c = 0; c < names.size(); ++c) {
        if (c)
            header += separator;
        AppendCsvField(header, names[c], separator);
    }
    return Put(header + "\r\n");
}

bool ExportWriter::WriteTest(const StoredTest& test, const Subject* subject)
{
    const bool csv = m_options.format == ExportFormat::Csv;
    const Row row = MakeRow(test, subject, !csv, m_options.validity);
    QByteArray line;
    if (csv) {
        const bool russian = m_options.csvLocale == CsvLocale::Russian;
        const char separator = russian ? ';' : ',';
        line.reserve(512);
        for (int c = 0; c < ColumnCount; ++c) {
            if (c)
                line += separator;
            const CsvValue kind = Columns[c].kind == ExportKind::Integer || Columns[c].kind == ExportKind::Decimal
                                      ? CsvValue::Number
                                      : CsvValue::Text;
            // A Russian-locale spreadsheet reads "1,50" as a number and "1.50" as text or a date.
            if (russian && Columns[c].kind == ExportKind::Decimal)
                AppendCsvField(line, QString(row.text[c]).replace(u'.', u','), separator, kind);
            else
                AppendCsvField(line, row.text[c], separator, kind);
        }
        line += "\r\n";
    } else {
        const QByteArray record = test.recordJson.isEmpty() ? RecordJsonText(test.record) : test.recordJson;
        line.reserve(1024 + record.size());
        line = "{";
        for (int c = 0; c < ColumnCount; ++c) {
            line += '"';
            line += Columns[c].name; // plain snake_case: nothing to escape
            line += "\":";
            AppendJson(line, row.json[c]);
            line += ',';
        }
        line += "\"record\":";
        line += record;
        line += "}\n";
    }
    return Put(line);
}

bool ForEachExportedTest(Register& reg, const TestSelection& which, bool withRecords,
                         const std::function<bool(const StoredTest&, const Subject*)>& visit, QString* error)
{
    // The subjects are read before the tests: no statement may run while the tests are being
    // read (a server sends them row by row on the same connection). Their number, not the
    // tests', bounds this table.
    QHash<qint64, Subject> subjects;
    {
        const std::optional<QList<Subject>> all = reg.Subjects();
        if (!all) {
            *error = reg.LastError();
            return false;
        }
        for (const Subject& s : *all)
            subjects.insert(s.id, s);
    }
    // A row needs nothing of the answer record but its times, which are stored beside it;
    // a JSON line takes the record as the register keeps it, which is as the export writes it.
    const TestParts parts = withRecords ? TestParts::RecordText : TestParts::Summary;
    const bool read = reg.ForEachTest(which, parts, [&](const StoredTest& test) {
        const Subject* subject = nullptr;
        if (test.subjectId) {
            auto found = subjects.find(*test.subjectId);
            if (found == subjects.end()) {
                // A subject added since still has the name the test was read with.
                Subject named;
                named.id = *test.subjectId;
                named.name = test.subjectName;
                found = subjects.insert(*test.subjectId, named);
            }
            subject = &*found;
        }
        return visit(test, subject);
    });
    if (!read)
        *error = reg.LastError();
    return read;
}


namespace {

// The CSV export of an SQLite register, straight from the UTF-8 bytes SQLite keeps: the same
// bytes as ExportWriter writes from the tests, without making each row a test first.

// Which keys go to each key column: a chapter takes the next key of the test's list, the
// structure chapter all that are left (KeysByChapter), worked out once from a list of
// numbered keys. first < 0: the column takes none.
struct KeyPlace {
    int first = -1;
    bool rest = false;
};

const std::array<KeyPlace, std::size(KeyChapters)>& KeyPlaces()
{
    static const auto places = [] {
        constexpr int Many = 64;
        QList<QByteArray> numbered;
        for (int k = 0; k < Many; ++k)
            numbered.append(QByteArray::number(k));
        const int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        const QList<ChapterKeys> chapters = KeysByChapter(numbered, order);
        std::array<KeyPlace, std::size(KeyChapters)> out{};
        for (size_t c = 0; c < std::size(KeyChapters); ++c) {
            const QList<QByteArray>& keys = chapters.value(KeyChapters[c]).keys;
            if (!keys.isEmpty())
                out[c] = {keys.first().toInt(), keys.size() > 1};
        }
        return out;
    }();
    return places;
}

bool IsDigits(QByteArrayView text, qsizetype count, char max)
{
    if (text.size() != count)
        return false;
    for (const char ch : text)
        if (ch < '0' || ch > max)
            return false;
    return true;
}

// "2025-03-01T07:00:00.000Z" with the test's offset, as IsoWithOffset writes it; false when
// the moment is not in the form the register writes.
bool AppendLocalMoment(QByteArray& out, QByteArrayView utc, int offset)
{
    static const QByteArrayView Form = "0000-00-00T00:00:00.000Z";
    if (utc.size() != Form.size())
        return false;
    for (qsizetype k = 0; k < Form.size(); ++k)
        if (Form[k] == '0' ? (utc[k] < '0' || utc[k] > '9') : utc[k] != Form[k])
            return false;
    const auto number = [&](int at, int digits) {
        int n = 0;
        for (int k = 0; k < digits; ++k)
            n = n * 10 + (utc[at + k] - '0');
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return false;
    qint64 seconds = hour * 3600 + minute * 60 + second + offset;
    qint64 days = date.toJulianDay();
    days += seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    seconds -= (days - date.toJulianDay()) * 86400;
    const QDate local = QDate::fromJulianDay(days);
    const int minutes = std::abs(offset) / 60;
    char text[40];
    const int size = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.year(),
                                   local.month(), local.day(), int(seconds / 3600), int(seconds / 60 % 60),
                                   int(seconds % 60), offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    out.append(text, size);
    return true;
}

// The columns the rows are read from, in this order.
enum : int {
    FId, FSubjectId, FName, FBirthYear, FSex, FMoment, FOffset, FGreys, FRanking, FWins, FFourRows, FContradictory,
    FKeys, FChoiceMs, FMedianMs, FOrigin, FConclusion, FConclusionEdited, FSurname, FFirstName, FPatronymic, FBirthDate,
    FEducation, FOccupation, FReferral, FRepeatedSections, FChoices, FFastChoices, FFastChoiceMs, FRecord, FPackedRecord
};

// The rows of an export as the database gives them: each column's text as UTF-8 bytes
// (empty for NULL), whether it is NULL, a whole number, and the bytes of a blob.
class ExportRows {
public:
    virtual ~ExportRows() = default;
    // The next row; false at the end, or on a failure (Error() then says what failed).
    virtual bool Next() = 0;
    virtual QString Error() const = 0;
    virtual QByteArrayView Text(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    virtual qint64 Int(int column) const = 0;
    virtual QByteArrayView Bytes(int column) = 0;
};

class SqliteRows : public ExportRows {
public:
    SqliteRows(sqlite3* db, sqlite3_stmt* rows) : m_db(db), m_rows(rows) {}
    ~SqliteRows() override { sqlite3_finalize(m_rows); }
    bool Next() override
    {
        m_step = sqlite3_step(m_rows);
        return m_step == SQLITE_ROW;
    }
    QString Error() const override
    {
        return m_step == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(m_db));
    }
    QByteArrayView Text(int column) const override
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_rows, column));
        return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_rows, column)) : QByteArrayView();
    }
    bool IsNull(int column) const override { return sqlite3_column_type(m_rows, column) == SQLITE_NULL; }
    qint64 Int(int column) const override { return sqlite3_column_int64(m_rows, column); }
    QByteArrayView Bytes(int column) override
    {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_rows, column));
        return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_rows, column)) : QByteArrayView();
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_rows;
    int m_step = SQLITE_DONE;
};

// libpq, as the PostgreSQL driver has it loaded: resolved at run time, so that no program
// links it for an export it may never make. Null when it cannot be.
struct PgConnection;
struct PgResult;
struct LibPq {
    int (*sendQueryParams)(PgConnection*, const char*, int, const unsigned*, const char* const*, const int*,
                           const int*, int);
    int (*setSingleRowMode)(PgConnection*);
    PgResult* (*getResult)(PgConnection*);
    int (*resultStatus)(const PgResult*);
    char* (*getValue)(const PgResult*, int, int);
    int (*getLength)(const PgResult*, int, int);
    int (*getIsNull)(const PgResult*, int, int);
    char* (*resultErrorMessage)(const PgResult*);
    char* (*errorMessage)(const PgConnection*);
    void (*clear)(PgResult*);

    static const LibPq* Get()
    {
        static const std::optional<LibPq> api = []() -> std::optional<LibPq> {
            QLibrary library(QStringLiteral("pq"), 5);
            if (!library.load())
                return std::nullopt;
            LibPq pq;
            bool all = true;
            auto resolve = [&](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
                all = all && function;
            };
            resolve(pq.sendQueryParams, "PQsendQueryParams");
            resolve(pq.setSingleRowMode, "PQsetSingleRowMode");
            resolve(pq.getResult, "PQgetResult");
            resolve(pq.resultStatus, "PQresultStatus");
            resolve(pq.getValue, "PQgetvalue");
            resolve(pq.getLength, "PQgetlength");
            resolve(pq.getIsNull, "PQgetisnull");
            resolve(pq.resultErrorMessage, "PQresultErrorMessage");
            resolve(pq.errorMessage, "PQerrorMessage");
            resolve(pq.clear, "PQclear");
            return all ? std::optional<LibPq>(pq) : std::nullopt;
        }();
        return api ? &*api : nullptr;
    }
};

// The rows of a statement sent on the driver's own connection, one result a row (libpq's
// single-row mode): memory stays flat however many rows come.
class PgRows : public ExportRows {
public:
    PgRows(const LibPq& pq, PgConnection* connection) : m_pq(pq), m_connection(connection) {}
    ~PgRows() override
    {
        m_pq.clear(m_row);
        // Every result read, so the connection is free for the driver's next statement.
        while (PgResult* rest = m_pq.getResult(m_connection))
            m_pq.clear(rest);
    }
    // Sends the statement with its values as text; false with the reason in Error().
    bool Send(const QByteArray& sql, const QList<QByteArray>& values)
    {
        std::vector<const char*> texts;
        for (const QByteArray& v : values)
            texts.push_back(v.constData());
        if (!m_pq.sendQueryParams(m_connection, sql.constData(), int(texts.size()), nullptr, texts.data(), nullptr,
                                  nullptr, 0)
            || !m_pq.setSingleRowMode(m_connection)) {
            m_error = QString::fromUtf8(m_pq.errorMessage(m_connection)).trimmed();
            return false;
        }
        return true;
    }
    bool Next() override
    {
        constexpr int TuplesOk = 2, SingleTuple = 9; // libpq's ExecStatusType
        m_pq.clear(m_row);
        m_row = m_pq.getResult(m_connection);
        if (!m_row)
            return false;
        const int status = m_pq.resultStatus(m_row);
        if (status == SingleTuple)
            return true;
        if (status != TuplesOk)
            m_error = QString::fromUtf8(m_pq.resultErrorMessage(m_row)).trimmed();
        return false;
    }
    QString Error() const override { return m_error; }
    QByteArrayView Text(int column) const override
    {
        return QByteArrayView(m_pq.getValue(m_row, 0, column), m_pq.getLength(m_row, 0, column));
    }
    bool IsNull(int column) const override { return m_pq.getIsNull(m_row, 0, column) != 0; }
    qint64 Int(int column) const override { return Text(column).toLongLong(); }
    QByteArrayView Bytes(int column) override
    {
        // A blob is asked for as its hex digits (encode(…, 'hex')), whatever bytea_output says.
        m_bytes = QByteArray::fromHex(Text(column).toByteArray());
        return m_bytes;
    }

private:
    const LibPq& m_pq;
    PgConnection* m_connection;
    PgResult* m_row = nullptr;
    QString m_error;
    QByteArray m_bytes;
};

// Writes the CSV rows or JSON lines of the tests `which` takes straight from the database's
// UTF-8 columns; nullopt when the register's connection is neither an SQLite file nor a
// PostgreSQL server this can read (the caller then writes from the tests), else the number
// of tests written or the reason.
std::optional<std::optional<qint64>> WriteFromDatabase(Register& reg, const TestSelection& which,
                                                       const ExportOptions& options, QIODevice& out, QString* error)
{
    QSqlDatabase db = RegisterConnection(reg);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    const bool sqliteFile = qstrcmp(handle.typeName(), "sqlite3*") == 0;
    const LibPq* pq = !sqliteFile && qstrcmp(handle.typeName(), "pg_conn*") == 0 ? LibPq::Get() : nullptr;
    if (!sqliteFile && !pq)
        return std::nullopt;
    sqlite3* sqlite = sqliteFile ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
    PgConnection* server = pq ? *static_cast<PgConnection* const*>(handle.constData()) : nullptr;
    const std::optional<std::optional<qint64>> failed = std::optional<qint64>();
    const bool csv = options.format == ExportFormat::Csv;
    Packer packer; // the records are packed without a dictionary
    QByteArray recordText, joined;

    QVariantList values;
    QString statement = QStringLiteral(
        "SELECT t.id, t.subject_id, s.name, s.birth_year, s.sex, t.moment, t.utc_offset, t.grey_order, t.ranking,"
        " t.wins, t.four_rows, t.contradictory, t.keys, t.choice_ms, t.median_choice_ms, t.origin, t.conclusion,"
        " t.conclusion_edited, s.surname, s.first_name, s.patronymic, s.birth_date, s.education, s.occupation,"
        " s.referral, t.repeated_sections, t.choices, t.fast_choices, t.fast_choice_ms%1"
        " FROM tests t LEFT JOIN subjects s ON s.id = t.subject_id%2%3"
        " ORDER BY t.moment DESC, t.id DESC%4")
                            .arg(csv ? QString() : (sqliteFile ? QStringLiteral(", CAST(b.record AS BLOB), b.packed_record")
                                                               : QStringLiteral(", b.record, encode(b.packed_record, 'hex')")),
                                 csv ? QString() : QStringLiteral(" JOIN test_bodies b ON b.test_id = t.id"),
                                 TestsWhere(which, &values),
                                 which.limit > 0 ? QStringLiteral(" LIMIT %1").arg(which.limit) : QString());
    // Each value bound as the text of its number or string.
    QList<QByteArray> texts;
    for (const QVariant& v : values)
        texts.append(v.typeId() == QMetaType::QString ? v.toString().toUtf8() : QByteArray::number(v.toLongLong()));
    if (server) { // PostgreSQL numbers its parameters
        QString numbered;
        int n = 0;
        for (const QChar ch : statement)
            numbered += ch == u'?' ? QStringLiteral("$%1").arg(++n) : QString(ch);
        statement = numbered;
    }
    const QByteArray sql = statement.toUtf8();
    auto databaseFailure = [&](const char* what, const QString& reason) {
        *error = QStringLiteral("%1: %2 failed (%3)").arg(reg.Location(), QLatin1String(what), reason);
        return failed;
    };
    // Opens a statement's rows (the tests' values bound when asked), or null with the reason.
    auto open = [&](const QByteArray& text, bool bound, const char* what) -> std::unique_ptr<ExportRows> {
        if (sqlite) {
            sqlite3_stmt* statementRows = nullptr;
            if (sqlite3_prepare_v2(sqlite, text.constData(), int(text.size()), &statementRows, nullptr) != SQLITE_OK) {
                databaseFailure(what, QString::fromUtf8(sqlite3_errmsg(sqlite)));
                sqlite3_finalize(statementRows);
                return nullptr;
            }
            for (int k = 0; bound && k < values.size(); ++k) {
                const int result = values[k].typeId() == QMetaType::QString
                                       ? sqlite3_bind_text(statementRows, k + 1, texts[k].constData(), -1, SQLITE_TRANSIENT)
                                       : sqlite3_bind_int64(statementRows, k + 1, values[k].toLongLong());
                if (result != SQLITE_OK) {
                    databaseFailure(what, QString::fromUtf8(sqlite3_errmsg(sqlite)));
                    sqlite3_finalize(statementRows);
                    return nullptr;
                }
            }
            return std::make_unique<SqliteRows>(sqlite, statementRows);
        }
        auto serverRows = std::make_unique<PgRows>(*pq, server);
        if (!serverRows->Send(text, bound ? texts : QList<QByteArray>())) {
            databaseFailure(what, serverRows->Error());
            return nullptr;
        }
        return serverRows;
    };
    // The subjects' groups before the tests, as the export from the tests reads its subjects.
    QHash<qint64, QByteArray> groups;
    {
        std::unique_ptr<ExportRows> groupRows =
            open(QByteArrayLiteral("SELECT subject_id, name FROM subject_groups"), false, "reading the subjects' groups");
        if (!groupRows)
            return failed;
        QHash<qint64, QStringList> names;
        while (groupRows->Next())
            names[groupRows->Int(0)].append(QString::fromUtf8(groupRows->Text(1)));
        if (const QString why = groupRows->Error(); !why.isEmpty())
            return databaseFailure("reading the subjects' groups", why);
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            groups.insert(it.key(), GroupsText(it.value()).toUtf8());
    }
    std::unique_ptr<ExportRows> rowsOwned = open(sql, true, "listing tests");
    if (!rowsOwned)
        return failed;
    ExportRows& rows = *rowsOwned;
    const bool russian = options.csvLocale == CsvLocale::Russian;
    const char separator = russian ? ';' : ',';
    const auto& places = KeyPlaces();
    QByteArray buffer, field;
    buffer.reserve(1 << 17);
    qint64 written = 0;
    std::vector<QByteArrayView> keys;
    auto damaged = [&](const char* what) {
        *error = QStringLiteral("%1: test %2 is damaged (%3)")
                     .arg(reg.Location(), QString::fromUtf8(rows.Text(FId)), QLatin1String(what));
        return failed;
    };
    auto flush = [&] {
        if (out.write(buffer) != buffer.size()) {
            *error = QStringLiteral("cannot write the export: %1").arg(out.errorString());
            return false;
        }
        buffer.clear();
        return true;
    };
    // The fields of a row in their columns' order, each written as ExportWriter writes it.
    int column = 0;
    auto kindOf = [](int c) {
        return Columns[c].kind == ExportKind::Integer || Columns[c].kind == ExportKind::Decimal ? CsvValue::Number
                                                                                                : CsvValue::Text;
    };
    auto put = [&](QByteArrayView value) {
        AppendCsvField(buffer, value, separator, kindOf(column++));
        buffer += separator;
    };
    while (rows.Next()) {
        // The checks of a test read from the register (Register::Impl::TestOfRow).
        const QByteArrayView id = rows.Text(FId);
        if (QUuid::fromString(QLatin1StringView(id.data(), id.size())).isNull())
            return damaged("id");
        const QByteArrayView greys = rows.Text(FGreys), ranking = rows.Text(FRanking);
        const QByteArrayView fourRows = rows.Text(FFourRows);
        if (!AppendLocalMoment(field, rows.Text(FMoment), int(rows.Int(FOffset)))) {
            // Not in the register's own form: read as a test is read.
            const QDateTime utc = QDateTime::fromString(QString::fromUtf8(rows.Text(FMoment)), Qt::ISODateWithMs);
            if (!utc.isValid())
                return damaged("moment");
            StoredTest t;
            t.moment = utc.toUTC();
            t.utcOffsetSeconds = int(rows.Int(FOffset));
            field = IsoWithOffset(t).toUtf8();
        }
        if (!IsDigits(greys, 5, '4'))
            return damaged("grey order");
        if (!IsDigits(ranking, 8, '7'))
            return damaged("ranking");
        if (!IsDigits(rows.Text(FWins), 8, '7'))
            return damaged("wins");
        if (fourRows.size() != 24)
            return damaged("four-colour rows");
        for (int r = 0; r < 5; ++r)
            if (!IsDigits(fourRows.sliced(r * 5, 4), 4, '6') || (r < 4 && fourRows[r * 5 + 4] != ' '))
                return damaged("four-colour rows");
        if (!rows.IsNull(FConclusionEdited)
            && !QDateTime::fromString(QString::fromUtf8(rows.Text(FConclusionEdited)), Qt::ISODateWithMs).isValid())
            return damaged("time of the conclusion");

        // The id as QUuid writes it.
        char idText[36];
        const QByteArrayView idField(idText, std::min<qsizetype>(id.size(), 36));
        for (qsizetype k = 0; k < idField.size(); ++k)
            idText[k] = char(std::tolower(static_cast<unsigned char>(id[k])));
        const bool subject = !rows.IsNull(FSubjectId);
        const bool contradictory = rows.Int(FContradictory) != 0;
        ColourRanking colours;
        for (int k = 0; k < 8; ++k)
            colours[k] = ranking[k] - '0';
        const std::optional<Indicators> indicators = ComputeIndicators(colours);
        keys.clear();
        const QByteArrayView allKeys = rows.Text(FKeys);
        for (qsizetype at = 0; at < allKeys.size();) {
            const qsizetype space = allKeys.indexOf(' ', at);
            const qsizetype end = space < 0 ? allKeys.size() : space;
            if (end > at)
                keys.push_back(allKeys.sliced(at, end - at));
            at = end + 1;
        }
        // The keys of a key column: one of the test's list, or the structure's all that are left.
        auto keysOf = [&](const KeyPlace& place) -> QByteArrayView {
            if (place.first < 0 || size_t(place.first) >= keys.size())
                return {};
            if (!place.rest)
                return keys[size_t(place.first)];
            const char* from = keys[size_t(place.first)].data();
            const QByteArrayView stored(from, keys.back().data() + keys.back().size() - from);
            // Kept one space apart, as the register writes them; else joined so.
            if (stored.count(' ') == qsizetype(keys.size()) - place.first - 1)
                return stored;
            joined.clear();
            for (size_t k = size_t(place.first); k < keys.size(); ++k)
                joined += (k > size_t(place.first) ? " " : "") + keys[k].toByteArray();
            return joined;
        };
        const bool timed = !rows.IsNull(FChoiceMs)
                           && !rows.IsNull(FMedianMs);
        const qint64 tenths = timed ? (rows.Int(FChoiceMs) + 50) / 100 : 0; // rounded half up
        const TestOrigin origin = !rows.IsNull(FOrigin)
                                      ? OriginFromJson(QJsonDocument::fromJson(rows.Text(FOrigin).toByteArray()).object())
                                      : TestOrigin();
        const QByteArrayView conclusion = rows.Text(FConclusion);
        const QByteArray noGroups;
        const QByteArray& groupText = subject ? groups.value(rows.Int(FSubjectId)) : noGroups;
        const QByteArrayView card[CardColumns] = {
            subject ? rows.Text(FSurname) : QByteArrayView(),   subject ? rows.Text(FFirstName) : QByteArrayView(),
            subject ? rows.Text(FPatronymic) : QByteArrayView(), subject ? rows.Text(FBirthDate) : QByteArrayView(),
            subject ? rows.Text(FEducation) : QByteArrayView(),  subject ? rows.Text(FOccupation) : QByteArrayView(),
            subject ? rows.Text(FReferral) : QByteArrayView(),   QByteArrayView(groupText)};
        // The facts as TestOfRow reads them: all four columns, or none known.
        std::optional<AnswerFacts> facts;
        if (!rows.IsNull(FRepeatedSections) && !rows.IsNull(FChoices)
            && !rows.IsNull(FFastChoices) && !rows.IsNull(FFastChoiceMs))
            if (const std::optional<QList<int>> sections = SectionsOfDigits(QString::fromUtf8(rows.Text(FRepeatedSections))))
                facts = AnswerFacts{*sections, int(rows.Int(FChoices)), int(rows.Int(FFastChoices)),
                                    rows.Int(FFastChoiceMs)};
        const FactFields factFields =
            FactFieldsOf(facts, contradictory,
                         !rows.IsNull(FChoiceMs) ? std::optional<qint64>(rows.Int(FChoiceMs))
                                                                            : std::nullopt,
                         options.validity, !csv);

        if (csv) {
            column = 0;
            put(idField);
            put(subject ? rows.Text(FName) : QByteArrayView());
            put(subject ? rows.Text(FBirthYear) : QByteArrayView());
            put(subject ? rows.Text(FSex) : QByteArrayView());
            put(field);
            put(greys);
            put(ranking);
            for (int r = 0; r < 5; ++r)
                put(fourRows.sliced(r * 5, 4));
            put(contradictory ? "1" : "0");
            if (indicators) {
                put(QByteArray::number(indicators->deviation));
                // A Russian-locale spreadsheet reads "1,50" as a number and "1.50" as text or a date.
                QByteArray vegetative = indicators->VegetativeText().toUtf8();
                if (russian)
                    vegetative.replace('.', ',');
                put(vegetative);
                put(QByteArray::number(indicators->anxiety));
            } else {
                put({});
                put({});
                put({});
            }
            for (const KeyPlace& place : places)
                put(keysOf(place));
            if (timed) {
                put(QByteArray::number(tenths / 10) + (russian ? ',' : '.') + QByteArray::number(tenths % 10));
                put(QByteArray::number(rows.Int(FMedianMs)));
            } else {
                put({});
                put({});
            }
            put(OriginText(origin).toUtf8());
            put(conclusion);
            for (int k = 0; k < CardColumns; ++k)
                put(card[k]);
            for (int k = 0; k + 1 < FactColumns; ++k)
                put(factFields.text[k].toUtf8());
            AppendCsvField(buffer, factFields.text[FactColumns - 1], separator, kindOf(column));
            Q_ASSERT(column == ColumnCount - 1);
            buffer += "\r\n";
        } else {
            // As ExportWriter writes a line: each column's JSON value, then the record.
            int c = 0;
            auto key = [&] {
                buffer += c ? ",\"" : "{\"";
                buffer += Columns[c++].name;
                buffer += "\":";
            };
            auto string = [&](QByteArrayView value) {
                key();
                AppendJsonString(buffer, value);
            };
            auto nullable = [&](bool present, QByteArrayView value) {
                key();
                if (present)
                    AppendJsonString(buffer, value);
                else
                    buffer += "null";
            };
            auto number = [&](const QJsonValue& value) {
                key();
                AppendJson(buffer, value);
            };
            string(idField);
            nullable(subject, subject ? rows.Text(FName) : QByteArrayView());
            if (subject && !rows.IsNull(FBirthYear))
                number(rows.Int(FBirthYear));
            else
                number(QJsonValue::Null);
            const QByteArrayView sex = subject ? rows.Text(FSex) : QByteArrayView();
            nullable(!sex.isEmpty(), sex);
            string(field);
            string(greys);
            string(ranking);
            for (int r = 0; r < 5; ++r)
                string(fourRows.sliced(r * 5, 4));
            number(contradictory);
            number(indicators ? QJsonValue(indicators->deviation) : QJsonValue::Null);
            number(indicators ? QJsonValue(indicators->Vegetative()) : QJsonValue::Null);
            number(indicators ? QJsonValue(indicators->anxiety) : QJsonValue::Null);
            for (const KeyPlace& place : places)
                string(keysOf(place));
            number(timed ? QJsonValue(double(tenths) / 10) : QJsonValue::Null);
            number(timed ? QJsonValue(rows.Int(FMedianMs)) : QJsonValue::Null);
            number(OriginToJson(origin));
            nullable(!conclusion.isEmpty(), conclusion);
            for (const QByteArrayView value : card)
                nullable(!value.isEmpty(), value);
            for (const QJsonValue& value : factFields.json)
                number(value);
            Q_ASSERT(c == ColumnCount);
            buffer += ",\"record\":";
            if (!rows.IsNull(FPackedRecord)) {
                const std::optional<QByteArray> record = packer.Unpack(rows.Bytes(FPackedRecord).toByteArray(), std::nullopt);
                if (!record)
                    return damaged("answer record");
                recordText = *record;
            } else {
                recordText = rows.Text(FRecord).toByteArray();
            }
            if (!recordText.startsWith('{') || !recordText.endsWith('}') || recordText.contains('\n'))
                return damaged("answer record");
            buffer += recordText;
            buffer += "}\n";
        }
        field.clear();
        ++written;
        if (buffer.size() > (1 << 16) && !flush())
            return failed;
    }
    if (const QString why = rows.Error(); !why.isEmpty())
        return databaseFailure("listing tests", why);
    if (!flush())
        return failed;
    return std::optional<qint64>(written);
}

} // namespace

bool ExportsFromRows(Register& reg)
{
    QSqlDatabase db = RegisterConnection(reg);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    return qstrcmp(handle.typeName(), "sqlite3*") == 0 || (qstrcmp(handle.typeName(), "pg_conn*") == 0 && LibPq::Get());
}

std::optional<qint64> ExportTests(Register& reg, const TestSelection& which, const ExportOptions& options,
                                  QIODevice& out, QString* error)
{
    ExportWriter writer(out, options);
    if (!writer.WriteStart()) {
        *error = writer.LastError();
        return std::nullopt;
    }
    if (options.format == ExportFormat::Csv || options.format == ExportFormat::JsonLines) {
        if (const std::optional<std::optional<qint64>> rows = WriteFromDatabase(reg, which, options, out, error)) {
            if (!*rows)
                return std::nullopt;
            if (auto* file = qobject_cast<QFileDevice*>(&out); file && !file->flush()) {
                *error = QStringLiteral("cannot write the export: %1").arg(file->errorString());
                return std::nullopt;
            }
            return *rows;
        }
    }
    qint64 written = 0;
    QString failure;
    const bool read = ForEachExportedTest(reg, which, options.format == ExportFormat::JsonLines,
                                          [&](const StoredTest& test, const Subject* subject) {
                                              if (!writer.WriteTest(test, subject)) {
                                                  failure = writer.LastError();
                                                  return false;
                                              }
                                              ++written;
                                              return true;
                                          },
                                          error);
    if (!failure.isEmpty()) {
        *error = failure;
        return std::nullopt;
    }
    if (!read)
        return std::nullopt;
    // A file keeps the last rows in its buffer: a full disk shows only when they go out.
    if (auto* file = qobject_cast<QFileDevice*>(&out); file && !file->flush()) {
        *error = QStringLiteral("cannot write the export: %1").arg(file->errorString());
        return std::nullopt;
    }
    return written;
}

std::optional<qint64> ExportToFile(Register& reg, const TestSelection& which, const ExportOptions& options,
                                   const QString& path, QString* error)
{
    // Saved in the register's place, the export would take it from under every program
    // that has it open.
    if (reg.IsOwnFile(path)) {
        *error = QStringLiteral("cannot write %1: it is the register itself").arg(path);
        return std::nullopt;
    }
    QSaveFile file(path);
    if (!OpenPrivately(file)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString why;
    const std::optional<qint64> written = ExportTests(reg, which, options, file, &why);
    if (!written) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    }
    if (const QString reason = CommitPrivately(file); !reason.isEmpty()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        return std::nullopt;
    }
    return written;
}
