#include "register/Export.h"

#include "report/Diag.h"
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

using Row = ExportRow;

void Set(Row& row, int column, const QString& value)
{
    row.text[column] = value;
    row.json[column] = value;
}
void Set(Row& row, int column, qint64 value)
{
    row.text[column] = QString::number(value);
    row.json[column] = value;
}
void SetNull(Row& row, int column) { row.json[column] = QJsonValue::Null; }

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
    const int offset = test.utcOffsetSeconds;
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+')
           + QString::number(minutes / 60).rightJustified(2, u'0') + u':'
           + QString::number(minutes % 60).rightJustified(2, u'0');
}

Row MakeRow(const StoredTest& test, const Subject* subject)
{
    Row row;
    row.localMoment = test.LocalMoment();
    int c = 0;
    Set(row, c++, test.id.toString(QUuid::WithoutBraces));
    if (subject) {
        Set(row, c++, subject->name);
        if (subject->birthYear)
            Set(row, c, qint64(*subject->birthYear));
        else
            SetNull(row, c);
        ++c;
        if (!subject->sex.isEmpty())
            Set(row, c, subject->sex);
        else
            SetNull(row, c);
        ++c;
    } else {
        SetNull(row, c++);
        SetNull(row, c++);
        SetNull(row, c++);
    }
    Set(row, c++, IsoWithOffset(test));
    Set(row, c++, Digits(test.greyOrder, 5));
    int ranking[8];
    ColourRanking colours;
    for (int k = 0; k < 8; ++k)
        colours[k] = ranking[k] = test.ranking[k].colour;
    Set(row, c++, Digits(ranking, 8));
    for (const auto& tally : test.fourRows)
        Set(row, c++, Digits(tally, 4));
    row.text[c] = test.contradictory ? QStringLiteral("1") : QStringLiteral("0");
    row.json[c++] = test.contradictory;

    if (const std::optional<Indicators> found = ComputeIndicators(colours)) {
        Set(row, c++, qint64(found->deviation));
        row.text[c] = found->VegetativeText();
        row.json[c++] = found->Vegetative();
        Set(row, c++, qint64(found->anxiety));
    } else {
        for (int k = 0; k < 3; ++k)
            SetNull(row, c++);
    }

    const QList<ChapterKeys> chapters = KeysByChapter(test.keys, ranking);
    for (int chapter : KeyChapters) {
        QStringList keys;
        for (const QByteArray& key : chapters.value(chapter).keys)
            keys.append(QString::fromLatin1(key));
        Set(row, c++, keys.join(u' '));
    }

    // A test read from the register brings its times; one made in memory has its record.
    const ChoiceTimes times = test.choiceTimes.totalMilliseconds ? test.choiceTimes : ChoiceTimesOf(test.record);
    if (times.totalMilliseconds) {
        // Seconds with one decimal, rounded half up.
        const qint64 tenths = (*times.totalMilliseconds + 50) / 100;
        row.text[c] = QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
        row.json[c++] = double(tenths) / 10;
        Set(row, c++, *times.medianMilliseconds);
    } else {
        SetNull(row, c++);
        SetNull(row, c++);
    }
    // Empty (null) for a test taken at this program; the browser's details for one by link.
    row.text[c] = OriginText(test.origin);
    row.json[c++] = OriginToJson(test.origin);
    if (!test.conclusion.isEmpty())
        Set(row, c, test.conclusion);
    else
        SetNull(row, c);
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

ExportRow ExportRowOf(const StoredTest& test, const Subject* subject) { return MakeRow(test, subject); }

QJsonObject ExportFields(const StoredTest& test, const Subject* subject)
{
    const Row row = MakeRow(test, subject);
    QJsonObject object;
    for (int c = 0; c < ColumnCount; ++c)
        object.insert(QString::fromLatin1(Columns[c].name), row.json[c]);
    return object;
}

QByteArray CsvField(const QString& value, char separator)
{
    QByteArray bytes = value.toUtf8();
    if (bytes.contains(separator) || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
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
        header += CsvField(names[c], separator);
    }
    return Put(header + "\r\n");
}

bool ExportWriter::WriteTest(const StoredTest& test, const Subject* subject)
{
    const Row row = MakeRow(test, subject);
    QByteArray line;
    if (m_options.format == ExportFormat::Csv) {
        const bool russian = m_options.csvLocale == CsvLocale::Russian;
        const char separator = russian ? ';' : ',';
        for (int c = 0; c < ColumnCount; ++c) {
            if (c)
                line += separator;
            // A Russian-locale spreadsheet reads "1,50" as a number and "1.50" as text or a date.
            if (russian && Columns[c].kind == ExportKind::Decimal)
                line += CsvField(QString(row.text[c]).replace(u'.', u','), separator);
            else
                line += CsvField(row.text[c], separator);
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

bool ForEachExportedTest(Register& reg, const TestFilter& filter, bool withRecords,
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
    // A row needs nothing of the answer record but its times, which are stored beside it.
    TestFilter reading = filter;
    reading.summaryOnly = !withRecords;
    reading.withoutReport = true;
    reading.recordAsJson = true; // the register keeps it as the export writes it
    const bool read = reg.ForEachTest(reading, [&](const StoredTest& test) {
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

std::optional<qint64> ExportTests(Register& reg, const TestFilter& filter, const ExportOptions& options,
                                  QIODevice& out, QString* error)
{
    ExportWriter writer(out, options);
    if (!writer.WriteStart()) {
        *error = writer.LastError();
        return std::nullopt;
    }
    qint64 written = 0;
    QString failure;
    const bool read = ForEachExportedTest(reg, filter, options.format == ExportFormat::JsonLines,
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

std::optional<qint64> ExportToFile(Register& reg, const TestFilter& filter, const ExportOptions& options,
                                   const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!OpenPrivately(file)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString why;
    const std::optional<qint64> written = ExportTests(reg, filter, options, file, &why);
    if (!written) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    }
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return written;
}
