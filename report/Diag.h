// The report composer: a finished test's results become the report's lines.
#pragma once

#include "report/ReportLines.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <array>
#include <optional>

struct TestSession;

// "[dd-mmm-yyyy hh:nn:ss]" with the locale's abbreviated month and time separator;
// "Jan"... and ":" where the locale gives none that the report's code page can hold.
QByteArray TimestampLine(const QDateTime& moment, const QLocale& locale);

// Fills the session's ColorRank from its Scores and writes the thirteen chapters and the
// footer, stamped with the given moment. Reorders the shade rows of FourTally (structure
// analysis).
ReportLines ComposeReportLines(TestSession& session, const QDateTime& moment, const QLocale& locale);

// One chapter of the report and what chose its text: the keys it looked up, in order;
// for the chapter of the colour order, which looks up none, the order itself
// ("3 4 2 5 1 6 0 7").
struct ChapterKeys {
    QString heading; // as on screen: Cyrillic letters only
    QList<QByteArray> keys;
};

// The thirteen chapters with the keys a report noted (ReportLines::Keys) and the colour
// ranking it printed. Keys beyond the single-key chapters belong to the structure chapter;
// a short list leaves the last chapters without keys.
QList<ChapterKeys> KeysByChapter(const QList<QByteArray>& keys, const int ranking[8]);

// The colour ranking a composed report prints in its colour-order chapter; nullopt when
// the lines hold none.
std::optional<std::array<int, 8>> RankingInReport(const QList<QByteArray>& lines);

// Report lines as UTF-8 text with LF line ends, for a terminal.
QByteArray ReportAsUtf8(const QList<QByteArray>& lines);

// Report lines as the bytes of a saved report file: windows-1251, CR LF after every line.
QByteArray ReportFileBytes(const QList<QByteArray>& lines);

// UTF-8 text to windows-1251 bytes, and back.
QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);
