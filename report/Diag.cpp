/*
 * Composes a test's report as windows-1251 lines from the shared TestResults, which must be filled
 * beforehand. ComposeReportLines writes the timestamp, walks Chapters in order and ends with the
 * footer. Under each heading comes either what AppendText adds for a key built from the results,
 * the row of eight colour numbers, or the output of AnalyseStructure. ReportAsUtf8 and
 * ReportFileBytes turn finished lines into one block of bytes.
 */
#include "report/Diag.h"

#include "scoring/Lusher.h"
#include "scoring/Structure.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>

namespace {

struct Chapter {
    const char* heading;  // UTF-8; the Latin p's are part of the original headings
    char underline;       // '=' for the three main headings, '-' for the others
    const char* keyFormat; // nullptr: the chapter writes its own content
};

// The order matters: the switch in ComposeReportLines picks the values by position, counted from
// 0, and the placeholders of a format must match what its case passes.
constexpr Chapter Chapters[] = {
    {"Результаты по выбоpу сеpого цвета", '=', "11|+%d+%d-%d"}, // 1
    {"Результаты по выбоpу 8 цветов", '=', nullptr}, // 2
    {"По устpемлению:", '-', "6|+%d+%d"}, // 3
    {"По состоянию:", '-', "7|%d%d"}, // 4
    {"По индифеpентности:", '-', "8|%d%d"}, // 5
    {"По сознательно затоpможенной потpебности:", '-', "9|-%d-%d"}, // 6
    {"Актуальная пpоблема:", '-', "10|+%d-%d"}, // 7
    {"Стpемления мотивиpованные самопониманием", '-', "12|%d%d%d%d"}, // 8
    {"Эмоциональная настpоенность к опpеделенному лицу", '-', "13|B%d%d%d%d"}, // 9
    {"Оценка своего \"я\", твеpдость воли", '-', "13|G%d%d%d%d"}, // 10
    {"Возбудимость, импульсивность", '-', "13|R%d%d%d%d"}, // 11
    {"Ожидание, отношение к окpужению", '-', "13|Y%d%d%d%d"}, // 12
    {"Общая эмоциональная стpуктуpа", '=', nullptr}, // 13
};

constexpr const char* Footer[] = {
    "| Tintoral - Полный Тест Люшеpа",
    "|        Тексты интерпретаций и программа: разработчики Tintoral 2.0",
    "| Отчёт составлен программой и не заменяет беседы с психологом",
};

constexpr const char* EnglishMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The separator between hours and minutes in the locale's time format.
QString TimeSeparator(const QLocale& locale)
{
    // Takes what stands between the hours and the minutes: "HH:mm:ss" gives ":", "H.mm.ss" gives
    // ".". A format without hours, without minutes after them or with nothing between falls back
    // to ":".
    const QString format = locale.timeFormat(QLocale::LongFormat);
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (hour < 0)
        return QStringLiteral(":");
    qsizetype from = hour;
    while (from < format.size() && (format[from] == u'h' || format[from] == u'H'))
        ++from;
    const qsizetype minute = format.indexOf(u'm', from);
    const QString separator = minute > from ? format.mid(from, minute - from) : QString();
    return separator.isEmpty() ? QStringLiteral(":") : separator;
}

// The locale's text if the report's code page can hold it, else the fallback.
QByteArray Cp1251Or(const QString& text, const char* fallback)
{
    if (text.isEmpty())
        return fallback;
    QStringEncoder encode("windows-1251");
    // The encoder works only when its result is turned into a QByteArray, so hasError must be
    // asked after this line.
    const QByteArray bytes = encode(text);
    return encode.hasError() ? QByteArray(fallback) : bytes;
}

void AddHeading(ReportLines& report, const Chapter& chapter)
{
    // Converted first because the underline is as long as the bytes: "По состоянию:" takes 13 in
    // windows-1251, but 24 in UTF-8.
    const QByteArray heading = ToCp1251(QString::fromUtf8(chapter.heading));
    report.Add(heading);
    report.Add(QByteArray(heading.size(), chapter.underline));
}

} // namespace

QByteArray ToCp1251(const QString& text)
{
    QStringEncoder encode("windows-1251");
    return encode(text);
}

QString FromCp1251(const QByteArray& bytes)
{
    QStringDecoder decode("windows-1251");
    return decode(bytes);
}

QByteArray TimestampLine(const QDateTime& moment, const QLocale& locale)
{
    // The moment must be valid: the month of an invalid date is 0, and EnglishMonths is indexed by
    // month - 1.
    const QDate date = moment.date();
    const QTime time = moment.time();
    const QByteArray month = Cp1251Or(locale.monthName(date.month(), QLocale::ShortFormat), EnglishMonths[date.month() - 1]);
    const QByteArray separator = Cp1251Or(TimeSeparator(locale), ":");
    auto two = [](int v) { return QByteArray::number(v).rightJustified(2, '0'); };
    // In the C locale this gives, for instance, "[05-Jan-2024 09:07:03]".
    return "[" + two(date.day()) + "-" + month + "-" + QByteArray::number(date.year()).rightJustified(4, '0') + " "
           + two(time.hour()) + separator + two(time.minute()) + separator + two(time.second()) + "]";
}

ReportLines ComposeReportLines(const QDateTime& moment, const QLocale& locale)
{
    ReportLines report;
    // Points into TestResults, so the loop also stores the order there. Scores must already be
    // sorted by preference, since it is copied as it stands.
    int* rank = TestResults.ColorRank;
    for (int k = 0; k < 8; ++k)
        rank[k] = TestResults.Scores[k].colour;

    report.Add(TimestampLine(moment, locale));
    report.Add(QByteArray());

    const int* grey = TestResults.GreyOrder;
    const auto& tally = TestResults.FourTally;
    // Room enough for single digits: the longest key, such as "11|+2+0-4", takes 9 characters and
    // the final zero.
    char key[16];
    for (int c = 0; c < int(std::size(Chapters)); ++c) {
        const Chapter& chapter = Chapters[c];
        AddHeading(report, chapter);
        switch (c) {
        // The first two greys and the last: the order 2 0 1 3 4 gives "11|+2+0-4".
        case 0: std::snprintf(key, sizeof key, chapter.keyFormat, grey[0], grey[1], grey[4]); break;
        case 1: {
            char order[64];
            std::snprintf(order, sizeof order, "{ %d %d %d %d %d %d %d %d }\n", rank[0], rank[1], rank[2], rank[3],
                          rank[4], rank[5], rank[6], rank[7]);
            report.Add(order);
            // Goes on to the next chapter, past AppendText, because no key was built here.
            continue;
        }
        // The ranking 3 4 1 2 5 0 6 7 gives "6|+3+4" here, then "7|12", "8|50", "9|-6-7" and, from
        // its two ends, "10|+3-7".
        case 2: std::snprintf(key, sizeof key, chapter.keyFormat, rank[0], rank[1]); break;
        case 3: std::snprintf(key, sizeof key, chapter.keyFormat, rank[2], rank[3]); break;
        case 4: std::snprintf(key, sizeof key, chapter.keyFormat, rank[4], rank[5]); break;
        case 5: std::snprintf(key, sizeof key, chapter.keyFormat, rank[6], rank[7]); break;
        case 6: std::snprintf(key, sizeof key, chapter.keyFormat, rank[0], rank[7]); break;
        case 12:
            AnalyseStructure(report);
            continue;
        default: { // chapters 8 to 12: the basic row, then the blue, green, red and yellow rows
            // Positions 7 to 11 take rows 0 to 4, so the format with "G" at position 9 reads row
            // 2.
            const int* row = tally[c - 7];
            std::snprintf(key, sizeof key, chapter.keyFormat, row[0], row[1], row[2], row[3]);
            break;
        }
        }
        AppendText(report, key);
    }

    report.Add(QByteArray());
    report.Add(QByteArray());
    for (const char* line : Footer)
        report.Add(ToCp1251(QString::fromUtf8(line)));
    return report;
}

QByteArray ReportAsUtf8(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines)
        out += FromCp1251(line).toUtf8() + '\n';
    return out;
}

QByteArray ReportFileBytes(const QList<QByteArray>& lines)
{
    // Keeps the lines in windows-1251 and ends each with CR LF, where ReportAsUtf8 converts them
    // and uses LF alone.
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + "\r\n";
    return out;
}
