/*
 * Composes a report by walking one table of chapters, where each entry says how its lookup key is
 * built from the test results. AppendText notes every key as it adds the text, and the keys noted
 * since a chapter began become that chapter's record. KeysByChapter walks the same table to deal a
 * flat list of noted keys back out, so the two agree only while both follow the table's order.
 */
#include "report/ReportComposer.h"

#include "texts/Cp1251.h"
#include "version/Version.h"

#include <QRegularExpression>

#include <cstdio>

namespace {

// Where a chapter's content comes from.
enum class KeySource {
    Greys,     // the key of the first, second and left-over grey
    Order,     // no key: the colour order itself
    Places,    // the key of the colours at two places of the ranking
    Tallies,   // the key of one four-colour section's tallies
    Structure, // the keys of the overall structure analysis
};

struct Chapter {
    const char* heading;   // UTF-8; the Latin p's are part of the original headings
    char underline;        // '=' for the three main headings, '-' for the others
    KeySource source;
    const char* keyFormat; // Greys, Places and Tallies
    int first;             // Places: the two places (0-7); Tallies: the row of FourTally
    int second;
};

// The order here is the printed order and also the order in which KeysByChapter hands out keys;
// Structure has to stay last because it takes all that remain. Each format must fit the arguments
// its source passes: three numbers for Greys, two for Places, four for Tallies. The ranking 3 4 2
// 5 1 6 0 7 gives the Places keys "6|+3+4", "7|25", "8|16", "9|-0-7" and "10|+3-7".
constexpr Chapter Chapters[] = {
    {"Результаты по выбоpу сеpого цвета", '=', KeySource::Greys, "11|+%d+%d-%d", 0, 0},
    {"Результаты по выбоpу 8 цветов", '=', KeySource::Order, nullptr, 0, 0},
    {"По устpемлению:", '-', KeySource::Places, "6|+%d+%d", 0, 1},
    {"По состоянию:", '-', KeySource::Places, "7|%d%d", 2, 3},
    {"По индифеpентности:", '-', KeySource::Places, "8|%d%d", 4, 5},
    {"По сознательно затоpможенной потpебности:", '-', KeySource::Places, "9|-%d-%d", 6, 7},
    {"Актуальная пpоблема:", '-', KeySource::Places, "10|+%d-%d", 0, 7},
    {"Стpемления мотивиpованные самопониманием", '-', KeySource::Tallies, "12|%d%d%d%d", BasicRow, 0},
    {"Эмоциональная настpоенность к опpеделенному лицу", '-', KeySource::Tallies, "13|B%d%d%d%d", BlueRow, 0},
    {"Оценка своего \"я\", твеpдость воли", '-', KeySource::Tallies, "13|G%d%d%d%d", GreenRow, 0},
    {"Возбудимость, импульсивность", '-', KeySource::Tallies, "13|R%d%d%d%d", RedRow, 0},
    {"Ожидание, отношение к окpужению", '-', KeySource::Tallies, "13|Y%d%d%d%d", YellowRow, 0},
    {"Общая эмоциональная стpуктуpа", '=', KeySource::Structure, nullptr, 0, 0},
};

// ReadReportContents finds the footer by the leading "|", so each line needs it.
constexpr const char* Footer[] = {
    "| Tintoral - Полный Тест Люшеpа",
    "|        Тексты интерпретаций и программа: разработчики Tintoral " TINTORAL_RELEASE,
    "| Отчёт составлен программой и не заменяет беседы с психологом",
};

constexpr const char* EnglishMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The separator between hours and minutes in the locale's time format.
QString TimeSeparator(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (hour < 0)
        return QStringLiteral(":");
    // Passes over the whole run of hour letters, so "HH:mm:ss" gives the text between positions 2
    // and 3, ":", and "h.mm" gives ".". A format with no minutes after the hour, or with nothing
    // between them, falls back to ":".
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
    bool ok = false;
    const QByteArray bytes = cp1251::Encode(text, &ok);
    // One character that cannot be encoded replaces the whole text with the fallback, so no
    // half-converted month name is printed.
    return ok ? bytes : QByteArray(fallback);
}

void AddHeading(ReportLines& report, const Chapter& chapter)
{
    // Converted before it is measured: in UTF-8 a Cyrillic letter takes two bytes, and an
    // underline of that length would no longer match the heading when the report is read back.
    const QByteArray heading = ToCp1251(QString::fromUtf8(chapter.heading));
    report.Add(heading);
    report.Add(QByteArray(heading.size(), chapter.underline));
}

// A chapter without its keys yet; the printed headings keep a few Latin p's, on screen
// they read as Cyrillic.
ChapterKeys ScreenChapter(const Chapter& chapter)
{
    ChapterKeys keys;
    keys.heading = QString::fromUtf8(chapter.heading).replace(u'p', u'р');
    return keys;
}

// What the colour-order chapter stands for: the order itself, "3 4 2 5 1 6 0 7".
QByteArray OrderKey(const int ranking[8])
{
    QByteArray order;
    for (int k = 0; k < 8; ++k)
        order += (k ? " " : "") + QByteArray::number(ranking[k]);
    return order;
}

} // namespace

// The moment needs a valid date, since its month number indexes EnglishMonths. Numbers are padded
// with zeros: 5 March 2024, 9:07:03 in an English locale gives "[05-Mar-2024 09:07:03]".
QByteArray TimestampLine(const QDateTime& moment, const QLocale& locale)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    const QByteArray month = Cp1251Or(locale.monthName(date.month(), QLocale::ShortFormat), EnglishMonths[date.month() - 1]);
    const QByteArray separator = Cp1251Or(TimeSeparator(locale), ":");
    auto two = [](int v) { return QByteArray::number(v).rightJustified(2, '0'); };
    return "[" + two(date.day()) + "-" + month + "-" + QByteArray::number(date.year()).rightJustified(4, '0') + " "
           + two(time.hour()) + separator + two(time.minute()) + separator + two(time.second()) + "]";
}

ComposedReport ComposeReportOf(const TTestResults& answered, const QDateTime& moment, const QLocale& locale,
                               TextGender gender)
{
    ComposedReport composed;
    composed.results = answered;
    TTestResults& results = composed.results;
    ReportLines& report = composed.lines;
    // Points into the copied results, so filling it also sets the ranking that AnalyseStructure
    // receives and the caller gets back.
    int* rank = results.ColorRank;
    for (int k = 0; k < 8; ++k)
        rank[k] = results.Scores[k].colour;

    report.Add(TimestampLine(moment, locale));
    report.Add(QByteArray());

    const int* grey = results.GreyOrder;
    const auto& tally = results.FourTally;
    // With one-digit numbers the longest key, such as "11|+1+2-3", takes nine characters and the
    // terminator; snprintf would cut anything beyond fifteen.
    char key[16];
    for (const Chapter& chapter : Chapters) {
        AddHeading(report, chapter);
        ChapterKeys keys = ScreenChapter(chapter);
        // Marks where this chapter's keys begin in the report's running list, so that the slice
        // taken after the switch holds only its own.
        const qsizetype keysBefore = report.Keys().size();
        switch (chapter.source) {
        case KeySource::Greys:
            std::snprintf(key, sizeof key, chapter.keyFormat, grey[0], grey[1], grey[4]);
            AppendText(report, key, gender);
            break;
        case KeySource::Order: {
            char order[64];
            std::snprintf(order, sizeof order, "{ %d %d %d %d %d %d %d %d }\n", rank[0], rank[1], rank[2], rank[3],
                          rank[4], rank[5], rank[6], rank[7]);
            // The line goes in with its line end. The next chapter's AppendText splits it into the
            // order and an empty line, which gives this chapter the same closing blank as those
            // whose text comes from AppendText.
            report.Add(order);
            // No text is looked up here, so the slice of noted keys stays empty and the order is
            // recorded by hand.
            keys.keys.append(OrderKey(rank));
            break;
        }
        case KeySource::Places:
            std::snprintf(key, sizeof key, chapter.keyFormat, rank[chapter.first], rank[chapter.second]);
            AppendText(report, key, gender);
            break;
        case KeySource::Tallies: {
            const int* row = tally[chapter.first];
            std::snprintf(key, sizeof key, chapter.keyFormat, row[0], row[1], row[2], row[3]);
            AppendText(report, key, gender);
            break;
        }
        case KeySource::Structure:
            // Runs after the tally chapters because the analysis sorts the shade rows of these
            // same results; earlier, it would change the digits of their keys. It also fills
            // composed.structure, and each key it returns adds its own text under the one heading.
            for (const QByteArray& structureKey : AnalyseStructure(results, composed.structure))
                AppendText(report, structureKey.constData(), gender);
            break;
        }
        keys.keys += report.Keys().mid(keysBefore);
        composed.chapters.append(keys);
    }

    // These two come on top of the empty line that AppendText leaves after the last text.
    report.Add(QByteArray());
    report.Add(QByteArray());
    for (const char* line : Footer)
        report.Add(ToCp1251(QString::fromUtf8(line)));
    return composed;
}

QList<ChapterKeys> KeysByChapter(const QList<QByteArray>& keys, const int ranking[8])
{
    QList<ChapterKeys> chapters;
    // One cursor runs through all chapters. Eleven of them take a single key, so of fourteen keys
    // the last three go to the structure chapter; with nine, the red and yellow tally chapters and
    // the structure chapter get none.
    qsizetype next = 0;
    for (const Chapter& chapter : Chapters) {
        ChapterKeys found = ScreenChapter(chapter);
        switch (chapter.source) {
        case KeySource::Order:
            // Takes nothing from the list, since composing notes no key for this chapter; moving
            // the cursor here would shift every later chapter by one.
            found.keys.append(OrderKey(ranking));
            break;
        case KeySource::Structure:
            while (next < keys.size())
                found.keys.append(keys[next++]);
            break;
        default:
            if (next < keys.size())
                found.keys.append(keys[next++]);
        }
        // Added even when no key was left, so the result has one entry for each row of the table.
        chapters.append(found);
    }
    return chapters;
}
