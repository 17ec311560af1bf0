// Where windows stand on a screen, which card a key chooses, and which file a save writes:
// the rules the windows follow, without a window.
#include "cards/CardLayout.h"
#include "placement/Placement.h"
#include "report/ReportFile.h"
#include "report/ReportLines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FitCase {
    const char* name;
    QRect frame, area, fitted;
};

void PrintRect(const QRect& r, std::ostream* os) { *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height(); }

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name << ": ";
    PrintRect(c.frame, os);
    *os << " in ";
    PrintRect(c.area, os);
    *os << " -> ";
    PrintRect(c.fitted, os);
}

class FitIntoAreaCase : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitIntoAreaCase, MovesUpAndLeftThenShrinks)
{
    EXPECT_EQ(FitIntoArea(GetParam().frame, GetParam().area), GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FitIntoAreaCase,
    ::testing::Values(FitCase{"fits", QRect(335, 199, 603, 678), QRect(0, 0, 1920, 1050), QRect(335, 199, 603, 678)},
                      FitCase{"moves_up", QRect(335, 199, 603, 678), QRect(0, 0, 1366, 738), QRect(335, 60, 603, 678)},
                      FitCase{"moves_up_and_left", QRect(900, 199, 603, 678), QRect(0, 0, 1366, 738),
                              QRect(763, 60, 603, 678)},
                      FitCase{"shrinks_only_the_long_side", QRect(335, 199, 603, 678), QRect(0, 0, 1366, 600),
                              QRect(335, 0, 603, 600)},
                      FitCase{"panel_above_and_left", QRect(10, 5, 400, 300), QRect(48, 32, 1318, 736),
                              QRect(48, 32, 400, 300)},
                      FitCase{"second_screen", QRect(3000, 900, 603, 678), QRect(1920, 0, 1280, 1024),
                              QRect(2597, 346, 603, 678)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPlace, ARememberedPlaceCountsWhileItLiesOnAScreen)
{
    const QRect designed(335, 199, 603, 678);
    const QList<QRect> areas = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};
    EXPECT_EQ(PlaceWindow(designed, QRect(), areas), designed);
    EXPECT_EQ(PlaceWindow(designed, QRect(100, 50, 700, 500), areas), QRect(100, 50, 700, 500));
    EXPECT_EQ(PlaceWindow(designed, QRect(2000, 50, 700, 500), areas), QRect(2000, 50, 700, 500));
    // Hanging over the edge of its screen: moved back in.
    EXPECT_EQ(PlaceWindow(designed, QRect(1500, 700, 700, 500), areas), QRect(1220, 550, 700, 500));
    // On a screen that is gone: the designed place.
    EXPECT_EQ(PlaceWindow(designed, QRect(4000, 50, 700, 500), areas), designed);
    EXPECT_EQ(PlaceWindow(designed, QRect(100, 50, 700, 500), {QRect(1920, 0, 1280, 1024)}),
              QRect(1920, 199, 603, 678)); // the designed place, on the only screen left
}

// The main window on common screens at common scale factors, with a panel along the
// bottom and a title bar: every card of both layouts lies inside the available area, and
// the window is at least its minimum wherever the area holds it.
struct Screen {
    int width, height;
    double scale;
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.width << "x" << s.height << " at scale " << s.scale; }

class SmallScreens : public ::testing::TestWithParam<Screen> {};

TEST_P(SmallScreens, EveryCardLiesInsideTheAvailableArea)
{
    const Screen screen = GetParam();
    constexpr int Panel = 32, TitleBar = 30, Border = 4, Menu = 22;
    const int width = int(std::lround(screen.width / screen.scale));
    const int height = int(std::lround(screen.height / screen.scale));
    const QRect area(0, 0, width, height - Panel);
    const QMargins frame(Border, TitleBar, Border, Border);
    const QRect designed(335, 199, 587 + 2 * Border, 620 + Menu + TitleBar + Border);
    const QRect placed = PlaceWindow(designed, QRect(), {area});
    ASSERT_TRUE(area.contains(placed));
    const QRect client = placed - frame;
    const QRect cardArea = client.adjusted(0, Menu, 0, 0);
    if (area.width() >= 564 + 2 * Border) {
        EXPECT_GE(cardArea.width(), 564);
    }
    if (area.height() >= 392 + Menu + TitleBar + Border) {
        EXPECT_GE(cardArea.height(), 392);
    }
    for (int count : {5, 2}) {
        const auto cards = LayoutCards(count, cardArea.width(), cardArea.height());
        for (int k = 0; k < count; ++k) {
            const QRect card(cardArea.left() + cards[k].left, cardArea.top() + cards[k].top, cards[k].side, cards[k].side);
            EXPECT_GT(card.width(), 0);
            EXPECT_TRUE(area.contains(card)) << count << " cards, slot " << k;
        }
    }
    // The results window, and the dialog centred over the main window, likewise.
    EXPECT_TRUE(area.contains(PlaceWindow(QRect(302, 242, 760 + 2 * Border, 546 + Menu + TitleBar + Border), QRect(), {area})));
    const DialogPlace warn = CentreOver(placed.left(), placed.top(), placed.width(), placed.height(), 446, 142);
    EXPECT_TRUE(area.contains(PlaceWindow(QRect(warn.left, warn.top, 446, 142), QRect(), {area})));
}

INSTANTIATE_TEST_SUITE_P(
    CommonScreens, SmallScreens,
    ::testing::Values(Screen{1366, 768, 1}, Screen{1366, 768, 1.25}, Screen{1366, 768, 1.5}, Screen{1366, 768, 2},
                      Screen{1280, 720, 1}, Screen{1280, 720, 1.25}, Screen{1280, 720, 1.5}, Screen{1280, 720, 2},
                      Screen{1920, 1080, 1}, Screen{1920, 1080, 1.25}, Screen{1920, 1080, 1.5}, Screen{1920, 1080, 2}),
    [](const auto& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_at_"
               + std::to_string(int(info.param.scale * 100)) + "_percent";
    });

TEST(CardKeys, ArrowsChooseTheSidesOfAPairAndDigitsTheGreysInReadingOrder)
{
    for (auto [width, height] : {std::pair{587, 620}, std::pair{564, 392}, std::pair{1366, 700}}) {
        EXPECT_EQ(SlotOfKey(Qt::Key_Left, 2, width, height), 0);
        EXPECT_EQ(SlotOfKey(Qt::Key_Right, 2, width, height), 1);
        EXPECT_EQ(SlotOfKey(Qt::Key_1, 2, width, height), -1);
        // Top row left to right, the middle card (between the rows), the bottom row.
        const int expected[5] = {0, 1, 4, 2, 3};
        for (int place = 0; place < 5; ++place)
            EXPECT_EQ(SlotOfKey(Qt::Key_1 + place, 5, width, height), expected[place]) << "key " << place + 1;
        EXPECT_EQ(SlotOfKey(Qt::Key_6, 5, width, height), -1);
        EXPECT_EQ(SlotOfKey(Qt::Key_0, 5, width, height), -1);
        EXPECT_EQ(SlotOfKey(Qt::Key_Left, 5, width, height), -1);
        EXPECT_EQ(SlotOfKey(Qt::Key_1, 0, width, height), -1);
    }
}

struct TypeCase {
    const char* name;
    int filter; // index into ReportFileTypes; -1: a filter the list does not have
    const char* fileName;
    ReportFileType type;
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.name << ": " << (c.filter < 0 ? "All (*)" : ReportFileTypes[c.filter].nameFilter) << ", typed " << c.fileName
        << " -> " << FileTypeInfo(c.type).suffix;
}

class SaveFileType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(SaveFileType, FollowsTheChosenFilterAndTheTypedSuffix)
{
    const TypeCase& c = GetParam();
    const QString filter = c.filter < 0 ? QStringLiteral("All (*)") : QString::fromUtf8(ReportFileTypes[c.filter].nameFilter);
    EXPECT_EQ(ChooseReportFileType(filter, QString::fromUtf8(c.fileName)), c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveFileType,
    ::testing::Values(TypeCase{"windows_filter", 0, "/a/r.TXT", ReportFileType::Windows},
                      TypeCase{"windows_filter_lower_case", 0, "/a/r.txt", ReportFileType::Windows},
                      TypeCase{"utf8_filter", 1, "/a/r.txt", ReportFileType::Utf8},
                      TypeCase{"utf8_filter_upper_case", 1, "/a/r.TXT", ReportFileType::Utf8},
                      TypeCase{"pdf_filter", 2, "/a/r.pdf", ReportFileType::Pdf},
                      TypeCase{"pdf_typed_under_windows", 0, "/a/r.PDF", ReportFileType::Pdf},
                      TypeCase{"TXT_typed_under_pdf", 2, "/a/r.TXT", ReportFileType::Windows},
                      TypeCase{"txt_typed_under_pdf", 2, "/a/r.txt", ReportFileType::Utf8},
                      TypeCase{"other_suffix", 1, "/a/r.doc", ReportFileType::Utf8},
                      TypeCase{"no_suffix", 2, "/a.b/r", ReportFileType::Pdf},
                      TypeCase{"unknown_filter", -1, "/a/r", ReportFileType::Windows}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveFileType, TextFilesHoldTheSameLinesInTheirOwnEncodingAndLineEnds)
{
    const QList<QByteArray> lines = {"[06-Jan-2011 12:00:00]", "", ToCp1251(QStringLiteral("Отчёт"))};
    EXPECT_EQ(ReportTextBytes(ReportFileType::Windows, lines), ReportFileBytes(lines));
    EXPECT_EQ(ReportTextBytes(ReportFileType::Windows, lines), QByteArray("[06-Jan-2011 12:00:00]\r\n\r\n\xCE\xF2\xF7\xB8\xF2\r\n"));
    EXPECT_EQ(ReportTextBytes(ReportFileType::Utf8, lines),
              QByteArray("[06-Jan-2011 12:00:00]\n\n") + QStringLiteral("Отчёт").toUtf8() + "\n");
}

} // namespace
