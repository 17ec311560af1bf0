/*
 * Plays whole tests on a headless host at a chosen moment and locale, turns each into the stored
 * form, and compares two stored tests field by field. Both ways of playing set up the host first,
 * play it through to the report and only then take the finished test from it.
 */
#include "tests/support/RegisterTestKit.h"

#include "tests/support/TestHosts.h"

#include <QTimeZone>

#include <gtest/gtest.h>

QDateTime At(int year, int month, int day, int hour, int minute, int second, int offsetHours)
{
    // QTimeZone takes seconds east of UTC: an offset of 3 hours gives 10800.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone(offsetHours * 3600));
}

namespace {

StoredTest Finish(HeadlessHost& host)
{
    // ASSERT_EQ would need a void function, so a test that stopped early is marked failed here and
    // still goes on to Finished.
    EXPECT_EQ(host.state, HeadlessHost::State::Report);
    return Finished(host).stored;
}

HeadlessHost HostAt(std::uint32_t seconds, const QDateTime& moment)
{
    HeadlessHost host;
    host.seconds = seconds;
    host.moment = moment;
    host.locale = QLocale(QLocale::Russian, QLocale::Russia);
    return host;
}

} // namespace

StoredTest PlayedTest(std::uint32_t seconds, const QDateTime& moment)
{
    HeadlessHost host = HostAt(seconds, moment);
    PlayWholeTest(host);
    return Finish(host);
}

StoredTest PlayedTestWithRepeats(std::uint32_t seconds, const QDateTime& moment)
{
    HeadlessHost host = HostAt(seconds, moment);
    // Set before playing, since the dialog comes up in the middle of the clicks.
    host.answers = {AnswerRepeat};
    PlayTestWithRepeats(host);
    return Finish(host);
}

void ExpectSameTest(const StoredTest& actual, const StoredTest& expected)
{
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.subjectId, expected.subjectId);
    EXPECT_EQ(actual.subjectName, expected.subjectName);
    EXPECT_EQ(actual.moment, expected.moment);
    // Equal QDateTimes may differ in time zone, as equality compares instants only, so UTC is
    // checked by itself.
    EXPECT_EQ(actual.moment.timeSpec(), Qt::UTC);
    EXPECT_EQ(actual.utcOffsetSeconds, expected.utcOffsetSeconds);
    // Compared as text, which shows the local clock time that equal instants could hide.
    EXPECT_EQ(actual.LocalMoment().toString(Qt::ISODate), expected.LocalMoment().toString(Qt::ISODate));
    EXPECT_EQ(actual.programVersion, expected.programVersion);
    EXPECT_EQ(actual.catalogueVersion, expected.catalogueVersion);
    EXPECT_EQ(actual.localeName, expected.localeName);
    EXPECT_TRUE(actual.record == expected.record) << "the answer records differ";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(actual.greyOrder[i], expected.greyOrder[i]) << "grey " << i;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(actual.ranking[i].colour, expected.ranking[i].colour) << "place " << i;
        EXPECT_EQ(actual.ranking[i].wins, expected.ranking[i].wins) << "place " << i;
    }
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(actual.fourRows[r][c], expected.fourRows[r][c]) << "row " << r << " tally " << c;
    EXPECT_EQ(actual.contradictory, expected.contradictory);
    EXPECT_EQ(actual.choiceTimes, expected.choiceTimes);
    EXPECT_EQ(actual.answerFacts, expected.answerFacts);
    EXPECT_TRUE(actual.origin == expected.origin) << "the origins differ: " << OriginText(actual.origin).toStdString();
    EXPECT_EQ(actual.keys, expected.keys);
    EXPECT_EQ(actual.reportLines, expected.reportLines);
    EXPECT_EQ(actual.conclusion, expected.conclusion);
    EXPECT_EQ(actual.conclusionEdited, expected.conclusionEdited);
}
