/*
 * Turns a played-through test session into its report and its stored form, and can do the same
 * again from a stored test. FinishTest composes the report first, then builds the stored form from
 * the untouched session and the composed lines. RecomposeReport replays the stored answers into a
 * headless session and sends it through the same FinishTest, so old and new results are compared
 * in one form. The gender helpers supply the rendering that both need.
 */
#include "register/FinishedTest.h"

#include "session/HeadlessHost.h"
#include "version/Version.h"

#include <QUuid>

#include <algorithm>
#include <iterator>

namespace {

// The contradiction dialog met the eight-colour answers that the ranking stands on: a
// dialog after the last shuffle (a repeat of the section shuffles again).
bool LastEightColoursContradictory(const TAnswerRecord& record)
{
    // Only the events after the last Clock count: Dialog, Clock gives false, while Dialog, Clock,
    // Dialog gives true.
    bool dialog = false;
    for (const TRecordEvent& event : record.events) {
        if (event.kind == TRecordEvent::Clock)
            dialog = false;
        else if (event.kind == TRecordEvent::Dialog)
            dialog = true;
    }
    return dialog;
}

// The stored form: the results as answered (the shade rows unsorted), the report as shown.
StoredTest StoredFormOf(const TestSession& answered, const ReportLines& report, const QDateTime& moment,
                        const QLocale& locale)
{
    StoredTest test;
    test.id = QUuid::createUuid();
    // The moment is split in two so that local time can be rebuilt: 14:30 at +03:00 is kept as
    // 11:30 UTC and 10800 seconds.
    test.moment = moment.toUTC();
    test.utcOffsetSeconds = moment.offsetFromUtc();
    test.programVersion = QStringLiteral(TINTORAL_VERSION);
    test.catalogueVersion = CatalogueVersion();
    test.localeName = locale.name();
    test.record = answered.Record;
    const TTestResults& results = answered.TestResults;
    for (int i = 0; i < 5; ++i)
        test.greyOrder[i] = results.GreyOrder[i];
    for (int i = 0; i < 8; ++i)
        test.ranking[i] = results.Scores[i];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            test.fourRows[r][c] = results.FourTally[r][c];
    test.contradictory = LastEightColoursContradictory(answered.Record);
    test.choiceTimes = ChoiceTimesOf(answered.Record);
    test.answerFacts = AnswerFactsOf(answered.Record);
    test.keys = report.Keys();
    test.reportLines = report.Lines();
    return test;
}

} // namespace

TextGender GenderOfSex(const QString& sex)
{
    return sex == QStringLiteral("ж") ? TextGender::Feminine : TextGender::Masculine;
}

TextGender GenderOfSubject(const std::optional<Subject>& subject)
{
    return subject ? GenderOfSex(subject->sex) : TextGender::Masculine;
}

TextGender GenderOfStoredReport(const StoredTest& test)
{
    // The lines are joined again so that a text running over several lines can still be found
    // whole.
    QByteArray report;
    for (const QByteArray& line : test.reportLines)
        report += line + '\n';
    for (const QByteArray& key : test.keys) {
        const QByteArray masculine = FindText(key.constData(), TextGender::Masculine);
        const QByteArray feminine = FindText(key.constData(), TextGender::Feminine);
        // A key whose renderings are equal proves nothing and is passed over; the first differing
        // one found in the report decides.
        if (masculine != feminine && report.contains(feminine))
            return TextGender::Feminine;
    }
    return TextGender::Masculine;
}

std::optional<StoredTest> RecomposeReport(const StoredTest& test, TextGender gender, QString* why)
{
    // The host takes the test's own moment and locale before the replay, so the new report does
    // not depend on today's date or this machine's settings.
    HeadlessHost host;
    host.moment = test.LocalMoment();
    host.locale = QLocale(test.localeName);
    if (const QString problem = ReplayRecord(host, test.record); !problem.isEmpty()) {
        *why = QStringLiteral("the answers of test %1 do not play through: %2").arg(test.id.toString(QUuid::WithoutBraces), problem);
        return std::nullopt;
    }
    const FinishedTest again = FinishTest(host.Session, host.ReportMoment(), host.locale, gender);
    bool same = std::equal(std::begin(test.greyOrder), std::end(test.greyOrder), std::begin(again.stored.greyOrder));
    for (int i = 0; i < 8; ++i)
        same = same && test.ranking[i].colour == again.stored.ranking[i].colour && test.ranking[i].wins == again.stored.ranking[i].wins;
    // Both sides hold the columns as answered, before any sorting, so they can be compared place
    // by place.
    for (int r = 0; r < 5; ++r)
        same = same && std::equal(std::begin(test.fourRows[r]), std::end(test.fourRows[r]), std::begin(again.stored.fourRows[r]));
    if (!same) {
        *why = QStringLiteral("the answers of test %1 give another result than the one stored").arg(test.id.toString(QUuid::WithoutBraces));
        return std::nullopt;
    }
    // Starting from a copy keeps the old id; the new id that FinishTest made is dropped with the
    // rest of `again`.
    StoredTest recomposed = test;
    recomposed.reportLines = again.stored.reportLines;
    recomposed.keys = again.stored.keys;
    recomposed.programVersion = again.stored.programVersion;
    recomposed.catalogueVersion = again.stored.catalogueVersion;
    return recomposed;
}

FinishedTest FinishTest(const TestSession& session, const QDateTime& moment, const QLocale& locale, TextGender gender)
{
    ComposedReport composed = ComposeReportOf(session.TestResults, moment, locale, gender);
    FinishedTest finished;
    // This must come before the moves below, which empty composed.lines.
    finished.stored = StoredFormOf(session, composed.lines, moment, locale);
    finished.report = std::move(composed.lines);
    finished.chapters = std::move(composed.chapters);
    finished.results = composed.results;
    finished.structure = composed.structure;
    for (int k = 0; k < 8; ++k)
        finished.ranking[size_t(k)] = finished.results.ColorRank[k];
    return finished;
}
