// What the program says of how far a test's answers can be trusted.
#include "validity/Validity.h"

#include "support/TestHosts.h"

#include <gtest/gtest.h>

namespace {

TRecordEvent Choice(int section, qint64 ms)
{
    TRecordEvent e;
    e.kind = TRecordEvent::Choice;
    e.section = section;
    e.milliseconds = ms;
    return e;
}

TRecordEvent Repeat(int section)
{
    TRecordEvent e;
    e.kind = TRecordEvent::Repeat;
    e.section = section;
    return e;
}

// A whole test of 63 choices at an even pace.
TAnswerRecord Steady(qint64 ms)
{
    TAnswerRecord r;
    for (int k = 0; k < 4; ++k)
        r.events.append(Choice(1, ms));
    for (int k = 0; k < 28; ++k)
        r.events.append(Choice(2, ms));
    for (int s = 3; s <= 7; ++s)
        for (int k = 0; k < 6; ++k)
            r.events.append(Choice(s, ms));
    return r;
}

} // namespace

TEST(Validity, ASteadyTestIsSoundAndSaysNothing)
{
    const Validity v = ValidityOf(Steady(2000), false);
    EXPECT_TRUE(v.Sound());
    EXPECT_TRUE(v.Lines().isEmpty());
    EXPECT_TRUE(v.Mark().isEmpty());
    EXPECT_EQ(v.choices, 62);
    EXPECT_EQ(v.totalMilliseconds, 62 * 2000);
}

// The section of a repetition is the one last answered before it, however the record
// numbers the repeat event itself.
TEST(Validity, NamesEverySectionAskedAgainWithItsCount)
{
    TAnswerRecord r = Steady(2000);
    r.events.insert(32, Repeat(3)); // after the 28th pair: the pairs again
    r.events.insert(33, Repeat(0));
    r.events.insert(r.events.size() - 6, Repeat(7)); // after the red table's six pairs
    const Validity v = ValidityOf(r, false);
    EXPECT_EQ(v.repeatedSections, (QList<int>{2, 2, 6}));
    ASSERT_EQ(v.Lines().size(), 1);
    EXPECT_TRUE(v.Lines()[0].startsWith(QStringLiteral("Повторно заданы секции 2 (дважды) и 6:"))) << v.Lines()[0].toStdString();
    EXPECT_EQ(v.Mark(), QStringLiteral("повторы 3"));
}

TEST(Validity, FastChoicesCountOnlyPastTheirShare)
{
    struct Case { int fast; bool finding; };
    for (const Case c : {Case{0, false}, Case{6, false}, Case{7, true}, Case{62, true}}) {
        TAnswerRecord r = Steady(2000);
        for (int k = 0; k < c.fast; ++k)
            r.events[k].milliseconds = 299;
        const Validity v = ValidityOf(r, false);
        EXPECT_EQ(v.fastChoices, c.fast);
        EXPECT_EQ(v.ManyFastChoices(), c.finding) << c.fast;
        EXPECT_EQ(v.Lines().join(u'\n').contains(QStringLiteral("Быстрые ответы (быстрее 300 мс): %1 из 62").arg(c.fast)),
                  c.finding);
    }
    // The limit is the caller's.
    ValidityLimits strict;
    strict.fastChoiceMilliseconds = 2001;
    EXPECT_EQ(ValidityOf(Steady(2000), false, strict).fastChoices, 62);
}

TEST(Validity, AWholeTestUnderAMinuteIsTooShort)
{
    const Validity quick = ValidityOf(Steady(613), false); // 38 s over 62 choices
    EXPECT_TRUE(quick.TooShort());
    EXPECT_FALSE(quick.ManyFastChoices());
    ASSERT_EQ(quick.Lines().size(), 1);
    EXPECT_EQ(quick.Lines()[0], QStringLiteral("Тест пройден за 38 с (меньше 1 мин): ответы могли даваться наугад, "
                                               "отчёт читать с осторожностью."));
    EXPECT_FALSE(ValidityOf(Steady(968), false).TooShort()); // 60.0 s
    // A record without times (an old import) says nothing of its length.
    EXPECT_FALSE(ValidityOf(TAnswerRecord{}, false).TooShort());
}

TEST(Validity, ContradictoryAnswersAreAFindingOfTheirOwn)
{
    const Validity v = ValidityOf(Steady(2000), true);
    EXPECT_FALSE(v.Sound());
    ASSERT_EQ(v.Lines().size(), 1);
    EXPECT_TRUE(v.Lines()[0].contains(QStringLiteral("противоречивыми")));
    EXPECT_EQ(v.Mark(), QStringLiteral("противоречия"));
}

// Through the real sequencer: a contradiction answered "repeat" and a four-colour section
// with ties are the second and third sections asked again.
TEST(Validity, ReadsTheRepeatsTheSequencerRecords)
{
    RecordingHost host;
    host.answers = {AnswerRepeat};
    PlayTestWithRepeats(host);
    ASSERT_EQ(host.reports, 1);
    EXPECT_EQ(ValidityOf(host.Session.Record, false).repeatedSections, (QList<int>{2, 3}));
}

// What a register keeps says what the record says under the same limits; the share and the
// short test are weighed with the reader's limits, the fast choices stay counted under the
// limit kept with them and their line names that limit.
TEST(Validity, KeptFactsSayWhatTheRecordSays)
{
    TAnswerRecord r = Steady(900); // 55.8 s
    r.events.insert(32, Repeat(3));
    for (int k = 0; k < 10; ++k)
        r.events[k].milliseconds = 250;
    const AnswerFacts facts = AnswerFactsOf(r);
    EXPECT_EQ(facts, (AnswerFacts{{2}, 62, 10, 300}));
    const std::optional<qint64> total = ValidityOf(r, true).totalMilliseconds;
    for (const ValidityLimits& limits : {ValidityLimits{}, ValidityLimits{300, 50000, 0.2}, ValidityLimits{300, 60000, 0.0}}) {
        const Validity fromRecord = ValidityOf(r, true, limits);
        const Validity fromFacts = ValidityOf(facts, true, total, limits);
        EXPECT_EQ(fromFacts.Lines(), fromRecord.Lines());
        EXPECT_EQ(fromFacts.Mark(), fromRecord.Mark());
    }
    ValidityLimits other;
    other.fastChoiceMilliseconds = 200;
    const Validity kept = ValidityOf(facts, false, total, other);
    EXPECT_EQ(kept.fastChoices, 10);
    EXPECT_TRUE(kept.Lines().join(u'\n').contains(QStringLiteral("быстрее 300 мс"))) << "the limit they were counted under";
    EXPECT_FALSE(ValidityOf(AnswerFacts{}, false, std::nullopt).TooShort()) << "no choices, no length";

    EXPECT_EQ(SectionDigits({2, 3, 3}), QStringLiteral("233"));
    EXPECT_EQ(SectionsOfDigits(u"233"), (QList<int>{2, 3, 3}));
    EXPECT_EQ(SectionsOfDigits(u""), QList<int>());
    EXPECT_FALSE(SectionsOfDigits(u"2 3"));
    EXPECT_FALSE(SectionsOfDigits(u"20"));
}

TEST(Validity, DurationTextReadsAsTheDocumentsWriteIt)
{
    EXPECT_EQ(DurationText(std::nullopt), QStringLiteral("нет данных"));
    EXPECT_EQ(DurationText(38'400), QStringLiteral("38 с"));
    EXPECT_EQ(DurationText(59'600), QStringLiteral("1 мин"));
    EXPECT_EQ(DurationText(245'000), QStringLiteral("4 мин 5 с"));
    EXPECT_EQ(DurationText(3'725'000), QStringLiteral("1 ч 02 мин"));
}
