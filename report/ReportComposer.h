// The report composer: the results of a finished test become the report's lines.
#pragma once

#include "report/ReportLines.h"
#include "scoring/Lusher.h"
#include "scoring/Structure.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

// "[dd-mmm-yyyy hh:nn:ss]" with the locale's abbreviated month and time separator;
// "Jan"... and ":" where the locale gives none that the report's code page can hold.
QByteArray TimestampLine(const QDateTime& moment, const QLocale& locale);

// One chapter of the report and what chose its text: the keys it looked up, in order;
// for the chapter of the colour order, which looks up none, the order itself
// ("3 4 2 5 1 6 0 7").
struct ChapterKeys {
    QString heading; // as on screen: Cyrillic letters only
    QList<QByteArray> keys;
};

// A composed report and what it was composed from.
struct ComposedReport {
    ReportLines lines;           // the thirteen chapters and the footer, and every key looked up
    QList<ChapterKeys> chapters; // each chapter with the keys that chose its text
    TTestResults results{};      // the results as read: ColorRank filled from Scores, the
                                 // columns of the shade rows sorted by the structure analysis
    TStructure structure;        // the marks of the structure analysis
};

// Composes the report of `answered`, a finished test's results as the sequencer left them,
// stamped with the given moment, its texts speaking of the subject in `gender`. Works on a
// copy: `answered` stays as it is.
ComposedReport ComposeReportOf(const TTestResults& answered, const QDateTime& moment, const QLocale& locale,
                               TextGender gender = TextGender::Masculine);

// The chapters of a report from the keys it looked up, in order (ReportLines::Keys, as the
// register keeps them), and the colour ranking it printed. Every chapter but the colour
// order's and the structure's has one key; the structure chapter has the rest. A short
// list leaves the last chapters without keys.
QList<ChapterKeys> KeysByChapter(const QList<QByteArray>& keys, const int ranking[8]);
