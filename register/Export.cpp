#include "register/Export.h"

#include "report/ReportFile.h"
#include "scoring/Indicators.h"

#include <QFileDevice>
#include <QJsonArray>
#include <QSaveFile>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <cmath>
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
};
constexpr int ColumnCount = int(std::size(Columns));
static_assert(ColumnCount == ExportColumnCount);

// Where the key columns start, and the chapters they take their keys from (index into
// KeysByChapter; the colour-order chapter has a column of its own, "ranking").
constexpr int FirstKeyColumn = 16;
constexpr int KeyChapters[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
static_assert(FirstKeyColumn + int(std::size(KeyChapters)) + 4 == ColumnCount);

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

QString Digits(const int* values, int count)
{
    QString text;
    for (int k = 0; k < count; ++k)
        text += QString::number(values[k]);
    return text;
}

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

Row MakeRow(const StoredTest& test, const Subject* subject, bool withJson)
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
    row.Set(c++, Digits(test.greyOrder, 5));
    int ranking[8];
    ColourRanking colours;
    for (int k = 0; k < 8; ++k)
        colours[k] = ranking[k] = test.ranking[k].colour;
    row.Set(c++, Digits(ranking, 8));
    for (const auto& tally : test.fourRows)
        row.Set(c++, Digits(tally, 4));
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
    Q_ASSERT(c == ColumnCount);
    return row;
}

// A string as JSON writes it: quoted, with quotes, backslashes and control characters
// escaped, everything else as its UTF-8 bytes.
void AppendJsonString(QByteArray& out, const QString& value)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : value.toUtf8()) {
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
        AppendJsonString(out, value.toString());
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

ExportRow ExportRowOf(const StoredTest& test, const Subject* subject)
{
    const Row row = MakeRow(test, subject, true);
    ExportRow values;
    for (int c = 0; c < ColumnCount; ++c) {
        values.text[c] = row.text[c];
        values.json[c] = row.json[c];
    }
    values.localMoment = test.LocalMoment();
    return values;
}


QJsonObject ExportFields(const StoredTest& test, const Subject* subject)
{
    const Row row = MakeRow(test, subject, true);
    QJsonObject object;
    for (int c = 0; c < ColumnCount; ++c)
        object.insert(QString::fromLatin1(Columns[c].name), row.json[c]);
    return object;
}

namespace {

// A field as CSV writes it, appended: quoted (its quotes doubled) when it holds the
// separator, a quote or a line end. A text a spreadsheet would run as a formula gets a
// leading apostrophe inside the quotes, which the spreadsheet shows as text and does not
// show itself (OWASP's advice); a number the program writes stays a number.
void AppendCsvField(QByteArray& out, const QString& value, char separator, CsvValue kind = CsvValue::Text)
{
    if (kind == CsvValue::Text && !value.isEmpty()) {
        const char16_t first = value.front().unicode();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r') {
            QByteArray bytes = value.toUtf8();
            bytes.replace("\"", "\"\"");
            out += "\"'";
            out += bytes;
            out += '"';
            return;
        }
    }
    const qsizetype start = out.size();
    out += value.toUtf8();
    const QByteArrayView bytes = QByteArrayView(out).sliced(start);
    if (bytes.contains(separator) || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n')) {
        QByteArray quoted = bytes.toByteArray();
        quoted.replace("\"", "\"\"");
        out.truncate(start);
        out += '"';
        out += quoted;
        out += '"';
    }
}

} // namespace

QByteArray CsvField(const QString& value, char separator, CsvValue kind)
{
    QByteArray bytes;
    AppendCsvField(bytes, value, separator, kind);
    return bytes;
}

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
    const Row row = MakeRow(test, subject, !csv);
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

std::optional<qint64> ExportTests(Register& reg, const TestSelection& which, const ExportOptions& options,
                                  QIODevice& out, QString* error)
{
    ExportWriter writer(out, options);
    if (!writer.WriteStart()) {
        *error = writer.LastError();
        return std::nullopt;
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
