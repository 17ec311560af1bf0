/*
 * Checks ComputeIndicators, which turns an order of the eight colours into a deviation, a
 * vegetative ratio and an anxiety figure, and the Russian texts that explain them. Worked rankings
 * run as a parameterised test, while two other tests walk through all 40320 orders and collect the
 * smallest and largest figure of each kind. One compares these extremes with fixed numbers, the
 * other with the range written in IndicatorExplanation, so a formula and its wording cannot drift
 * apart unnoticed.
 */
#include "scoring/Indicators.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

namespace {

struct IndicatorCase {
    const char* name;
    ColourRanking ranking;
    int deviation;
    // Text, not a number, because it is compared with VegetativeText() and so pins the two
    // decimals and the default dot as well.
    const char* vegetative;
    int anxiety;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of IndicatorCase; without it a failing case would be printed as raw bytes.
void PrintTo(const IndicatorCase& c, std::ostream* os)
{
    *os << c.name << ":";
    for (int colour : c.ranking)
        *os << ' ' << colour;
    *os << ", SD " << c.deviation << ", VK " << c.vegetative << ", anxiety " << c.anxiety;
}

class IndicatorsOfRanking : public ::testing::TestWithParam<IndicatorCase> {};

TEST_P(IndicatorsOfRanking, MatchTheWorkedExample)
{
    const IndicatorCase& c = GetParam();
    const std::optional<Indicators> found = ComputeIndicators(c.ranking);
    // Must stop the test here: the lines below dereference the optional.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->deviation, c.deviation);
    EXPECT_EQ(found->VegetativeText(), QString::fromLatin1(c.vegetative));
    EXPECT_EQ(found->anxiety, c.anxiety);
}

// Worked by hand. The norm and its reverse are the ends of the deviation and (with the
// third case) of the anxiety marks; colours 3 4 first and 1 2 last, and the other way
// round, are the ends of VK; 9/8 is the one VK that a double would round down.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndicatorsOfRanking,
    ::testing::Values(IndicatorCase{"TheNorm", {3, 4, 2, 5, 1, 6, 0, 7}, 0, "1.50", 0},
                      IndicatorCase{"TheNormReversed", {7, 0, 6, 1, 5, 2, 4, 3}, 32, "0.38", 12},
                      IndicatorCase{"AuxiliaryFirstBasicLast", {0, 5, 6, 1, 2, 3, 4, 7}, 24, "0.56", 9},
                      IndicatorCase{"HighestVegetative", {3, 4, 0, 5, 6, 7, 1, 2}, 14, "5.00", 6},
                      IndicatorCase{"LowestVegetative", {1, 2, 0, 5, 6, 7, 3, 4}, 24, "0.20", 6},
                      IndicatorCase{"VegetativeHalfRoundsUp", {0, 5, 1, 3, 4, 6, 2, 7}, 20, "1.13", 7},
                      IndicatorCase{"ColourNumbersInOrder", {0, 1, 2, 3, 4, 5, 6, 7}, 18, "0.69", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Indicators, StayInTheirRangesForEveryRanking)
{
    // Has to start in ascending order, since next_permutation returns false once it wraps round; a
    // later start would leave out the orders before it.
    ColourRanking ranking = {0, 1, 2, 3, 4, 5, 6, 7};
    // Starting values lie outside the expected ranges, so the first ranking replaces them all.
    // Index 0 is deviation, 1 the ratio in hundredths, 2 anxiety.
    int lowest[3] = {100, 1000, 100}, highest[3] = {-1, -1, -1};
    do {
        const std::optional<Indicators> found = ComputeIndicators(ranking);
        ASSERT_TRUE(found);
        const int values[3] = {found->deviation, found->vegetativeHundredths, found->anxiety};
        for (int k = 0; k < 3; ++k) {
            lowest[k] = std::min(lowest[k], values[k]);
            highest[k] = std::max(highest[k], values[k]);
        }
        // The signed place differences cancel to zero, and |x| is odd exactly when x is, so the
        // sum of absolute values is even.
        ASSERT_EQ(found->deviation % 2, 0) << "a sum of |place differences| over a permutation is even";
    } while (std::next_permutation(ranking.begin(), ranking.end()));
    EXPECT_EQ(lowest[0], 0);
    EXPECT_EQ(highest[0], 32);
    // Hundredths: 20 stands for 0.20 and 500 for 5.00.
    EXPECT_EQ(lowest[1], 20);
    EXPECT_EQ(highest[1], 500);
    EXPECT_EQ(lowest[2], 0);
    EXPECT_EQ(highest[2], 12);
}

TEST(Indicators, RefuseARankingThatIsNotTheEightColoursOnce)
{
    EXPECT_FALSE(ComputeIndicators({0, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(ComputeIndicators({0, 1, 2, 3, 4, 5, 6, 8}));
    EXPECT_FALSE(ComputeIndicators({-1, 1, 2, 3, 4, 5, 6, 7}));
    // Each number is a valid colour here, so a range check alone would let this through.
    EXPECT_FALSE(ComputeIndicators({0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Indicators, ShowVegetativeWithTheGivenDecimalMark)
{
    const Indicators vk = *ComputeIndicators({0, 5, 1, 3, 4, 6, 2, 7});
    EXPECT_EQ(vk.VegetativeText(u','), QStringLiteral("1,13"));
    // The double carries the rounded figure too: 9/8 is 1.125, yet 1.13 is expected.
    EXPECT_DOUBLE_EQ(vk.Vegetative(), 1.13);
}

// The tooltips, the export's column notes and the protocol explain each indicator by its
// range ("от 0 до 32") and the deviation by the norm's order: the words must tell the
// values the program computes.
TEST(Indicators, EachExplanationTellsTheRangeItsIndicatorTakes)
{
    ColourRanking ranking = {0, 1, 2, 3, 4, 5, 6, 7};
    int lowest[3] = {1000, 1000, 1000}, highest[3] = {-1, -1, -1};
    do {
        const Indicators found = *ComputeIndicators(ranking);
        const int values[3] = {found.deviation, found.vegetativeHundredths, found.anxiety};
        for (int k = 0; k < 3; ++k) {
            lowest[k] = std::min(lowest[k], values[k]);
            highest[k] = std::max(highest[k], values[k]);
        }
    } while (std::next_permutation(ranking.begin(), ranking.end()));
    const int scale[3] = {1, 100, 1}; // VK is kept in hundredths
    // Captures the two ends of the range, with an optional decimal comma. Words may stand between
    // them, but no semicolon or colon, so both numbers come from one clause.
    const QRegularExpression range(QStringLiteral("от (\\d+(?:,\\d+)?)[^;:]*? до (\\d+(?:,\\d+)?)"));
    for (int k = 0; k < 3; ++k) {
        // The cast relies on the enumerators following the order of values above.
        const QString text = IndicatorExplanation(IndicatorKind(k));
        const QRegularExpressionMatch match = range.match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        const auto said = [&](int n) { return qRound(match.captured(n).replace(u',', u'.').toDouble() * scale[k]); };
        EXPECT_EQ(said(1), lowest[k]) << text.toStdString();
        EXPECT_EQ(said(2), highest[k]) << text.toStdString();
        EXPECT_FALSE(text.contains(u'\n')) << "one line";
    }
    QStringList norm;
    for (int colour : AutogenicNorm)
        norm.append(QString::number(colour));
    EXPECT_TRUE(IndicatorExplanation(DeviationIndicator).contains(norm.join(u' ')));
}

} // namespace
