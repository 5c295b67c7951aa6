// The picture record: its reset values, the change rule and its timer, the colour word and the
// watch line.
#include "pictures/picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "interpreter/event_interpreter.h"
#include "pictures/picture_list.h"
#include "services/debug_log_window.h"
#include "support/picture_world.h"

namespace {

// Checks the picture record on its own and, in one test, through the per-frame update of the
// picture list. A change is held as start values, target values, framesTotal and framesLeft:
// StepMoveTimer lowers framesLeft, and CurrentValue and CurrentIntValue work out the value to show
// from these without storing it. The update test runs the same path through UpdatePictures, with
// FrameTimeFactor setting the pace. The watch tests depend on global run values instead, so their
// fixture sets those before each test and puts them back afterwards.
TEST(Picture, AFreshRecordIsHiddenWithoutNumberAndNeutral) {
    const Picture p;
    EXPECT_TRUE(p.hidden);
    EXPECT_FALSE(p.erased);
    EXPECT_EQ(p.number, -1);
    EXPECT_EQ(p.pattern, 1);
    EXPECT_EQ(p.zoomXTarget, 100);
    EXPECT_EQ(p.zoomYStart, 100);
    EXPECT_EQ(p.divX, 1);
    EXPECT_EQ(p.divY, 1);
    EXPECT_EQ(p.privateGraph, -1);
    EXPECT_EQ(p.sharedGraph, -1);
    // 6579300 is 100 x 65536 + 100 x 256 + 100, a packed colour with 100 in each of its three
    // components. The reset test expects the same value under the name kNeutralPackedColor.
    EXPECT_EQ(p.tintTarget, 6579300);
    EXPECT_EQ(p.tintStart, 6579300);
    EXPECT_EQ(p.pointZoomStart, 100);
    EXPECT_EQ(p.zoomFactorYTarget, 100);
    EXPECT_EQ(p.drawnLeft, -100);
    EXPECT_EQ(p.shownAt, (std::array<int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(p.shapeKind, -1);
    EXPECT_EQ(p.moviePlaying, -1);
    // The values a reset leaves alone start defined too.
    EXPECT_EQ(p.cornerXStart, (std::array<double, 4>{}));
    EXPECT_EQ(p.cornerYStart, (std::array<double, 4>{}));
    EXPECT_EQ(p.drawnCorners, (std::array<double, 8>{}));
    EXPECT_EQ(p.movieVolume, 100);
    EXPECT_EQ(p.movieSpeed, 100);
}

TEST(Picture, ResetKeepsTextsListsRendererCornerStartsAndMovieSettings) {
    Picture p;
    p.fileName = "a.png";
    p.cacheFileName = "b.png";
    p.textRenderer.source = "text";
    p.patternGraphs = {7, 8};
    p.sharedPatternGraphs = {9};
    p.filters = {{3, 0, 0, 0, 0}};
    p.delayedTexts = {{"x"}};
    // An entry starts with its delay and its kind. This queue must be empty after the reset, while
    // the texts stored beside it stay, so the two lists can differ in length.
    p.delayedCommands = {{5, 2}};
    p.cornerXStart[2] = 12;
    p.drawnCorners[7] = 3;
    p.movieVolume = 40;
    p.movieSpeed = 250;
    p.number = 9;
    p.xTarget = 50;
    p.tintTarget = 0;
    p.hidden = false;
    p.Reset();
    EXPECT_EQ(p.fileName, "a.png");
    EXPECT_EQ(p.cacheFileName, "b.png");
    EXPECT_EQ(p.textRenderer.source, "text");
    EXPECT_EQ(p.patternGraphs, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(p.sharedPatternGraphs, (std::vector<int32_t>{9}));
    EXPECT_EQ(p.filters.size(), 1u);
    EXPECT_EQ(p.delayedTexts.size(), 1u);
    EXPECT_EQ(p.cornerXStart[2], 12);
    EXPECT_EQ(p.drawnCorners[7], 3);
    EXPECT_EQ(p.movieVolume, 40);
    EXPECT_EQ(p.movieSpeed, 250);
    // Everything else takes its reset value; the queued commands go.
    EXPECT_TRUE(p.delayedCommands.empty());
    EXPECT_EQ(p.number, -1);
    EXPECT_EQ(p.xTarget, 0);
    EXPECT_EQ(p.tintTarget, kNeutralPackedColor);
    EXPECT_TRUE(p.hidden);
}

TEST(Picture, TheMoveTimerStepsByTheFrameTimeFactorDownToMinusOne) {
    testsupport::ScreenGlobalsScope scope;
    struct Case {
        int factor;
        int32_t from;
        // Expected framesLeft after each call; the length of the list also sets the number of
        // calls. At factor 2 a count of 3 goes to 1, and the next step would reach -1; from 4 it
        // passes through 0, where -2 is held at -1.
        std::vector<int32_t> steps;
    } const cases[] = {
        {1, 3, {2, 1, 0, -1, -1}},
        {2, 3, {1, -1, -1}},
        {2, 4, {2, 0, -1}},
        // A count read from damaged save data steps without overflowing.
        {2, INT_MIN, {-1}},
    };
    for (const Case& c : cases) {
        FrameTimeFactor = c.factor;
        Picture p;
        p.framesLeft = c.from;
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // The result is true even when the count already stands at -1, so it does not tell a
            // caller that the change has ended.
            EXPECT_TRUE(p.StepMoveTimer());
            seen.push_back(p.framesLeft);
        }
        EXPECT_EQ(seen, c.steps) << "factor " << c.factor << " from " << c.from;
    }
}

TEST(Picture, AChangeRunsFromItsStartToItsTargetAsTheFramesPass) {
    Picture p;
    p.xStart = 0;
    p.xTarget = 100;
    p.opacityStart = 0;
    p.opacityTarget = 255;
    p.framesTotal = 10;
    p.framesLeft = 7;
    // Target plus the remaining share of the way back to the start: 100 + (0 - 100) x 7 / 10 = 30.
    EXPECT_DOUBLE_EQ(p.CurrentValue(p.xTarget, p.xStart), 30);
    EXPECT_EQ(p.CurrentIntValue(p.opacityTarget, p.opacityStart), 77);  // 255 + trunc(-255 x 7 / 10)
    p.framesLeft = 4;
    EXPECT_EQ(p.CurrentIntValue(p.opacityTarget, p.opacityStart), 153);
    // An ended timer rests at -1, not 0. Put into the formula, -1 would overshoot to 110, so a
    // negative count has to give the target as well.
    for (int32_t left : {0, -1}) {
        p.framesLeft = left;
        EXPECT_DOUBLE_EQ(p.CurrentValue(p.xTarget, p.xStart), 100);
    }
    // A change of no length shows its target.
    p.framesTotal = 0;
    p.framesLeft = 5;
    // A total of 0 divides as if it were 1, giving -1020 while 5 frames are left; the target
    // itself appears only when framesLeft is no longer above 0.
    EXPECT_EQ(p.CurrentIntValue(p.opacityTarget, p.opacityStart), 255 - 255 * 5);
}

// The per-frame update advances a running change by FrameTimeFactor: a change of 10 frames ends
// after 10 updates at factor 1 and after 5 at factor 2.
TEST(Picture, TheUpdateAdvancesTheChangeByTheFrameTimeFactor) {
    struct Case {
        int factor;
        std::vector<double> xAfterEachUpdate;
    } const cases[] = {
        {1, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100}},
        {2, {20, 40, 60, 80, 100, 100}},
    };
    for (const Case& c : cases) {
        testsupport::PictureWorld world;
        FrameTimeFactor = c.factor;
        Picture& p = world.Add(1);
        p.xStart = 0;
        p.xTarget = 100;
        // The first update already counts down: at factor 1 it leaves 9 of 10 frames, so x is 10
        // and not 0.
        p.framesLeft = p.framesTotal = 10;
        std::vector<double> seen;
        for (size_t i = 0; i < c.xAfterEachUpdate.size(); ++i) {
            UpdatePictures();
            seen.push_back(world.At(1).CurrentValue(world.At(1).xTarget, world.At(1).xStart));
        }
        // The doubles are compared exactly, so arithmetic that leaves a rounding residue fails
        // here.
        EXPECT_EQ(seen, c.xAfterEachUpdate) << "factor " << c.factor;
    }
}

TEST(Picture, AColourWordSetsTheOffsetsUnlessItKeepsTheColour) {
    struct Case {
        // Three components, highest byte first, with 100 as neutral. The cases fit (v - 100) x
        // 2.54 cut toward zero: 200 gives 254, 50 gives -127 and 101 gives 2. Bit 24 asks to keep
        // the colour.
        int32_t word;
        bool set;
        std::array<int32_t, 3> offsets;
    } const cases[] = {
        {200 * 65536 + 100 * 256 + 0, true, {254, 0, -254}},
        {100 * 65536 + 100 * 256 + 100, true, {0, 0, 0}},
        {150 * 65536 + 50 * 256 + 101, true, {127, -127, 2}},
        {(1 << 24) + 200 * 65536, false, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        Picture p;
        // Nonzero marks, so that offsets left alone can be told from offsets set to 0.
        p.colorTarget = {9, 9, 9};
        EXPECT_EQ(p.SetColorTargetFromWord(c.word), c.set) << c.word;
        EXPECT_EQ(p.colorTarget, c.offsets) << c.word;
    }
}

class PictureWatch : public ::testing::Test {
protected:
    void SetUp() override {
        DebugWindowOpen = 1;
        WatchedPictures = {4};
        RunningMapEventId = 12;
        RunningCommonEventId = 3;
        RunningLine = 27;
    }
    void TearDown() override {
        DebugWindowOpen = 0;
        WatchedPictures.clear();
        // An id of -1 means that no such event is running, and LogWatch then leaves its part out
        // of the line.
        RunningMapEventId = RunningCommonEventId = -1;
        RunningLine = 0;
        SystemLanguage = kLanguageJapanese;
    }
    static Picture Numbered(int number) {
        Picture p;
        p.number = number;
        return p;
    }
};

TEST_F(PictureWatch, ALineNamesTheKindAndWhereTheCommandRan) {
    SystemLanguage = kLanguageJapanese;
    EXPECT_EQ(Numbered(4).LogWatch(kWatchShow), "# PictureWatch=> 4 <New/D>\r\n     -->[MapEv12/ｺﾓﾝ3/27行]");
    EXPECT_EQ(Numbered(4).LogWatch(kWatchMove), "# PictureWatch=> 4 <Move/D>\r\n     -->[MapEv12/ｺﾓﾝ3/27行]");
    RunningMapEventId = -1;
    EXPECT_EQ(Numbered(4).LogWatch(kWatchErase), "# PictureWatch=> 4 <Delete/D>\r\n     -->[ｺﾓﾝ3/27行]");
    RunningCommonEventId = -1;
    SystemLanguage = kLanguageEnglish;
    // Kind 7 has no label, so nothing stands before the slash, and with both ids at -1 only the
    // line number remains.
    EXPECT_EQ(Numbered(4).LogWatch(7), "# PictureWatch=> 4 </D>\r\n     -->[27line]");
}

TEST_F(PictureWatch, NoLineForAnUnwatchedPictureOrWithTheWindowClosed) {
    // Being unwatched gives an empty string, not a shortened line.
    EXPECT_EQ(Numbered(5).LogWatch(kWatchShow), "");
    DebugWindowOpen = 0;
    EXPECT_EQ(Numbered(4).LogWatch(kWatchShow), "");
}

}  // namespace
