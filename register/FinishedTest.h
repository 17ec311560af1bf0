// The one way a finished test becomes what the program gives of it: the report as shown,
// saved and printed, the keys that chose each chapter, the ranking, and the test as the
// register keeps it. The main window, the command-line tool, the generator of registers
// and the tests all finish a test through FinishTest.
#pragma once

#include "session/TestSession.h"
#include "register/StoredTest.h"
#include "report/ReportComposer.h"
#include "scoring/Indicators.h"

#include <QDateTime>
#include <QList>
#include <QLocale>

#include <optional>

struct FinishedTest {
    ReportLines report;          // the report: its lines, and every key it looked up in order
    QList<ChapterKeys> chapters; // the thirteen chapters and the keys that chose their texts
    ColourRanking ranking{};     // the eight colours, most preferred first
    TTestResults results{};      // the results as the report read them: ColorRank filled, the
                                 // columns of the shade rows sorted by the structure analysis
    TStructure structure;        // the marks of the structure analysis
    StoredTest stored;           // as the register keeps it: a new id, no subject yet
};

// Composes the report of a finished session at `moment` in `locale`, speaking of the subject
// in `gender` (GenderOfSex of the subject's record: feminine for a woman, else masculine),
// and makes its stored form. Reads the session and changes nothing of it: the structure
// analysis sorts a copy.
FinishedTest FinishTest(const TestSession& session, const QDateTime& moment, const QLocale& locale, TextGender gender);

// The rendering of the texts for a subject of this recorded sex ("ж": feminine; "м", empty
// or a subject unknown: masculine, as the texts have always read).
TextGender GenderOfSex(const QString& sex);
TextGender GenderOfSubject(const std::optional<Subject>& subject);

// A stored test with its report composed again from its answer record, in `gender`, at the
// test's own moment and locale: the answers, the moment, the subject and the conclusion
// stay; the report, its keys and the program and catalogue versions are the new ones.
// Nullopt, with the reason in `why`, when the record does not play through to the same
// ranking and shade rows it was stored with.
std::optional<StoredTest> RecomposeReport(const StoredTest& test, TextGender gender, QString* why);

// The rendering a stored report was composed in: feminine when its report holds the
// feminine text of a key whose two renderings differ.
TextGender GenderOfStoredReport(const StoredTest& test);
