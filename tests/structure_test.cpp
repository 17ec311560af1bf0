/*
 * Feeds small hand-made tables to the structure analysis and checks the column marks, the keys,
 * the sorted rows and the sums it leaves behind. Analyse copies a table into a session's tallies,
 * runs the analysis and returns its keys; the tests then read the rest from that same session, so
 * it must be analysed before it is inspected.
 */
#include "scoring/Lusher.h"
#include "scoring/Structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<int>>; // blue, green, red, yellow

// A space in `marks` is an expectation too: that column gets no mark. The keys are compared as a
// whole list, so their order counts.
struct StructureCase {
    const char* name;
    Rows rows;
    std::string marks;
    std::vector<std::string> keys;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct.
void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }

// The results and the marks one analysis works on.
struct Analysis {
    TTestResults TestResults{};
    TStructure Structure;
};

std::vector<std::string> Analyse(Analysis& session, const Rows& rows)
{
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            session.TestResults.FourTally[BlueRow + r][k] = rows[r][k];
    std::vector<std::string> keys;
    for (const QByteArray& key : AnalyseStructure(session.TestResults, session.Structure))
        keys.push_back(key.toStdString());
    return keys;
}

class StructureAnalysis : public ::testing::TestWithParam<StructureCase> {};

TEST_P(StructureAnalysis, MarksColumnsAndFormsKeysInOrder)
{
    const StructureCase& c = GetParam();
    Analysis session;
    EXPECT_EQ(Analyse(session, c.rows), c.keys);
    EXPECT_EQ(std::string(session.Structure.StructureMarks, 4), c.marks);
}

// Each column holds 0 to 3 once, so every sum is 6 and the marks come from the spread alone.
const Rows AllFourHash = {{3, 2, 1, 0}, {2, 3, 0, 1}, {1, 0, 3, 2}, {0, 1, 2, 3}};

// A '#' column enters the keys with both signs, plus first: four such columns make 6 pairs times 4
// sign choices, 24 keys.
INSTANTIATE_TEST_SUITE_P(
    Examples, StructureAnalysis,
    ::testing::Values(
        StructureCase{"Descending", {{3, 2, 1, 0}, {3, 2, 1, 0}, {3, 2, 1, 0}, {3, 2, 1, 0}}, "+ --", {"14|+1-3", "14|+1-4", "14|-3-4"}},
        StructureCase{"Ascending", {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}}, "-  +", {"14|-1+4"}},
        StructureCase{"TwoMixed",
                      {{3, 0, 1, 2}, {0, 3, 2, 1}, {3, 0, 2, 1}, {0, 3, 1, 2}},
                      "##  ",
                      {"14|+1+2", "14|+1-2", "14|-1+2", "14|-1-2"}},
        StructureCase{"AllMixed",
                      AllFourHash,
                      "####",
                      {"14|+1+2", "14|+1+3", "14|+1+4", "14|+1-2", "14|+1-3", "14|+1-4", "14|-1+2", "14|-1+3",
                       "14|-1+4", "14|-1-2", "14|-1-3", "14|-1-4", "14|+2+3", "14|+2+4", "14|+2-3", "14|+2-4",
                       "14|-2+3", "14|-2+4", "14|-2-3", "14|-2-4", "14|+3+4", "14|+3-4", "14|-3+4", "14|-3-4"}},
        StructureCase{"BySums",
                      {{3, 1, 2, 0}, {3, 2, 1, 0}, {2, 3, 0, 1}, {1, 3, 0, 2}},
                      "++- ",
                      {"14|+1+2", "14|+1-3", "14|+2-3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StructureAnalysisColumns, SpreadBeatsALowSumAndLimitsAreStrict)
{
    struct ColumnCase {
        int column;
        std::vector<int> values;
        char mark;
    };
    // Sum 8 leaves the first column blank and 9 gives '+', while the fourth needs 10. The third
    // gets '-' at 4 but not at 5, and {2, 2, 0, 0}, also 4, gets '#'.
    const ColumnCase cases[] = {
        {2, {2, 2, 0, 0}, '#'},
        {0, {3, 2, 2, 1}, ' '},
        {0, {3, 2, 2, 2}, '+'},
        {3, {3, 2, 2, 2}, ' '},
        {3, {3, 3, 2, 2}, '+'},
        {2, {2, 1, 1, 1}, ' '},
        {2, {1, 1, 1, 1}, '-'},
    };
    for (const ColumnCase& c : cases) {
        Rows rows(4, std::vector<int>{1, 2, 1, 2}); // sums 4, 8, 4, 8: no marks
        for (int r = 0; r < 4; ++r)
            rows[r][c.column] = c.values[r];
        Analysis session;
        Analyse(session, rows);
        EXPECT_EQ(session.Structure.StructureMarks[c.column], c.mark) << "column " << c.column + 1;
    }
}

// The analysis rewrites the tallies in place: the first column goes in as 3, 0, 3, 0 and reads 3,
// 3, 0, 0 from blue down afterwards.
TEST(StructureAnalysisRows, ColumnsAreLeftSortedFromBlueToYellow)
{
    Analysis session;
    Analyse(session, {{3, 0, 1, 2}, {0, 3, 2, 1}, {3, 0, 2, 1}, {0, 3, 1, 2}});
    const int expected[4][4] = {{3, 3, 2, 2}, {3, 3, 2, 2}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(session.TestResults.FourTally[BlueRow + r][k], expected[r][k]);
}

TEST(StructureAnalysisRows, ASecondAnalysisInheritsNothing)
{
    Analysis session;
    Analyse(session, AllFourHash);
    const std::vector<std::string> keys = Analyse(session, {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}});
    EXPECT_EQ(keys, std::vector<std::string>{"14|-1+4"});
    EXPECT_EQ(std::string(session.Structure.StructureMarks, 4), "-  +");
    // Four rows of 1 give 4; the first table's 6 in this column would make it 10 if sums
    // accumulated.
    EXPECT_EQ(session.Structure.ColumnSums[1], 4);
}

} // namespace
