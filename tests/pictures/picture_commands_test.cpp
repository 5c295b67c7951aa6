// The range entry points of the picture commands: shows create the missing numbers in order,
// large ranges warn and very large ones are refused, moves, erases and delay resets touch the
// pictures that exist, and the running position is written.
#include "pictures/picture_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "interpreter/event_interpreter.h"
#include "map/game_map_state.h"
#include "pictures/picture_list.h"
#include "support/picture_world.h"

namespace {


// A square shape on first..last: no file needed.
void ShowSquares(int32_t first, int32_t last, int32_t x = 0, int32_t delay = 0) {
    ShowPictures(first, last, "<SQUARE>", 10, 10, x, 0, 1, 255, 0, 0, 100, 100, 0, 0, kColorWordKeepBit, delay, 0, 1);
}

void MoveTo(int32_t first, int32_t last, int32_t x) {
    MovePictures(first, last, x, 0, kPictureKeepValue, kPictureKeepValue, 15, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 0, false);
}

std::vector<int32_t> Numbers() {
    std::vector<int32_t> numbers;
    for (const Picture& p : ActivePictures.pictures) numbers.push_back(p.number);
    return numbers;
}

class PictureCommands : public ::testing::Test {
protected:
    PictureCommands() {
        CurrentMap = Game_MapState();
        CurrentMap.mapId = 4;
        RunningMapEventId = 7;
        RunningCommonEventId = -1;
        RunningLine = 12;
    }
    ~PictureCommands() override {
        CurrentMap = Game_MapState();
        RunningMapEventId = RunningCommonEventId = -1;
        RunningLine = 0;
    }

    testsupport::PictureWorld world;
};

TEST_F(PictureCommands, ShowsCreateTheMissingNumbersInOrder) {
    ShowSquares(5, 5);
    ShowSquares(3, 3);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 5}));
    world.At(5).blendMode = 3;
    ShowSquares(3, 6, 40);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 4, 5, 6}));
    // The existing record was shown again, not replaced.
    EXPECT_EQ(world.At(5).blendMode, 0);
    for (const Picture& p : ActivePictures.pictures) {
        EXPECT_DOUBLE_EQ(p.xTarget, 40);
        EXPECT_EQ(p.shownAt, (std::array<int32_t, 4>{4, 7, -1, 12}));
    }
    // Negative numbers, and a range reaching past both ends.
    ShowSquares(-2, 8);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ActivePictures.FindIndex(4), 6);
    // A range given backwards creates nothing.
    ShowSquares(30, 20);
    EXPECT_EQ(ActivePictures.pictures.size(), 11u);
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(PictureCommands, ShowsOfStringsAndCornersCreateTheirPicturesToo) {
    ShowStringPictures(1, 2, "Hi", 5, 6, kPictureKeepValue, 255, 0, 0, 100, 100, 0, 0, kColorWordKeepBit, 0, 0);
    EXPECT_TRUE(world.At(1).isString);
    EXPECT_TRUE(world.At(2).isString);
    world.WriteGrid("Picture/a.png", 20, 20, 20, 20);
    ShowPicturesFreeTransform(3, 3, "Picture/a.png", 1, 1, 0, 0, 9, 0, 0, 9, 9, 9, 1, 255, 0, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue,
                              0, kColorWordKeepBit, 0, 0);
    EXPECT_TRUE(world.At(3).freeTransform);
    EXPECT_EQ(world.At(3).shownAt, (std::array<int32_t, 4>{4, 7, -1, 12}));
    // Queued shows keep the kind of their form.
    ShowPicturesFreeTransform(3, 3, "Picture/a.png", 1, 1, 0, 0, 9, 0, 0, 9, 9, 9, 1, 255, 0, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue,
                              0, kColorWordKeepBit, 2, 1);
    ShowSquares(3, 3, 0, 2);
    ASSERT_EQ(world.At(3).delayedCommands.size(), 2u);
    EXPECT_EQ(world.At(3).delayedCommands[0][1], 5);
    EXPECT_EQ(world.At(3).delayedCommands[0].back(), 1);
    EXPECT_EQ(world.At(3).delayedCommands[1][1], 4);
}

// |first - last| of 10,000 or more warns; the pictures are still made up to
// kPictureRangeCreateLimit numbers, and a larger range is refused after the warning.
TEST_F(PictureCommands, LargeRangesWarnAndTheLargestAreRefused) {
    ShowSquares(1, 10000);
    EXPECT_TRUE(world.TakePopups().empty());
    EXPECT_EQ(ActivePictures.pictures.size(), 10000u);
    ActivePictures.Clear(true);

    ShowSquares(0, 10000);
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("0 - 10000"), std::string::npos) << popups[0];
    EXPECT_EQ(ActivePictures.pictures.size(), 10001u);
    ActivePictures.Clear(true);

    // A range given backwards warns as well, and creates nothing.
    ShowSquares(10000, 0);
    EXPECT_EQ(world.TakePopups().size(), 1u);
    EXPECT_TRUE(ActivePictures.pictures.empty());

    struct Case {
        int32_t first, last;
    };
    for (const Case& c : {Case{0, 100000}, Case{INT_MIN, INT_MAX}, Case{-5, INT_MAX}}) {
        SCOPED_TRACE(testing::Message() << c.first << " - " << c.last);
        ShowSquares(c.first, c.last);
        popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].find("(> 100000)"), std::string::npos) << popups[0];
        EXPECT_TRUE(ActivePictures.pictures.empty());
    }
    ShowSquares(1, 100000);
    EXPECT_EQ(world.TakePopups().size(), 1u);
    EXPECT_EQ(ActivePictures.pictures.size(), 100000u);
}

TEST_F(PictureCommands, TheEndsOfTheNumberRangeAreShownAlone) {
    ShowSquares(INT_MAX, INT_MAX);
    ShowSquares(INT_MIN, INT_MIN);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{INT_MIN, INT_MAX}));
    MoveTo(INT_MIN, INT_MAX, 9);
    EXPECT_DOUBLE_EQ(world.At(INT_MIN).xTarget, 9);
    EXPECT_DOUBLE_EQ(world.At(INT_MAX).xTarget, 9);
}

TEST_F(PictureCommands, MovesErasesAndResetsTouchOnlyThePicturesThatExist) {
    ShowSquares(2, 2);
    ShowSquares(4, 4);
    ShowSquares(9, 9);
    MoveTo(1, 5, 30);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{2, 4, 9}));
    EXPECT_DOUBLE_EQ(world.At(2).xTarget, 30);
    EXPECT_DOUBLE_EQ(world.At(4).xTarget, 30);
    EXPECT_DOUBLE_EQ(world.At(9).xTarget, 0);
    EXPECT_EQ(world.At(4).movedAt, (std::array<int32_t, 4>{4, 7, -1, 12}));
    EXPECT_EQ(world.At(9).movedAt, (std::array<int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(ActivePictures.walkIndex, 0);

    MovePicturesFreeTransform(4, 9, 0, 0, 5, 0, 0, 5, 5, 5, kPictureKeepValue, kPictureKeepValue, 15, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 0,
                              false);
    EXPECT_DOUBLE_EQ(world.At(4).xTarget, 0);  // a shape moves its anchor point
    EXPECT_EQ(ActivePictures.walkIndex, 1);

    // A whole-range walk costs the pictures, not the numbers.
    MoveTo(INT_MIN, INT_MAX, 1);
    EXPECT_DOUBLE_EQ(world.At(9).xTarget, 1);

    world.At(9).Move(0, 0, kPictureKeepValue, kPictureKeepValue, 15, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 5, false);
    world.At(2).Move(0, 0, kPictureKeepValue, kPictureKeepValue, 15, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 5, false);
    ResetPictureDelays(3, INT_MAX);
    EXPECT_TRUE(world.At(9).delayedCommands.empty());
    EXPECT_TRUE(world.At(9).delayedTexts.empty());
    EXPECT_EQ(world.At(2).delayedCommands.size(), 1u);

    ErasePictures(3, 100, 0, 0, kColorWordKeepBit);
    EXPECT_FALSE(world.At(2).erased);
    EXPECT_TRUE(world.At(4).erased);
    EXPECT_TRUE(world.At(9).erased);
    ErasePictures(2, 2, 10, 3, kColorWordKeepBit);
    EXPECT_EQ(world.At(2).delayedCommands.size(), 2u);
    UpdatePictures();
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{2}));
    // Nothing to act on: nothing happens.
    ErasePictures(50, 60, 0, 0, kColorWordKeepBit);
    ResetPictureDelays(50, 60);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{2}));
}

}  // namespace
