#include "state/shell_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/paths.h"
#include "interpreter/event_interpreter.h"
#include "platform/graphics.h"
#include "platform/png_file.h"
#include "platform/window.h"
#include "support/fresh_graphics.h"
#include "support/temp_folder.h"

namespace {

// Starts a transition of `frames` as the execute command does.
void StartTransition(int frames, bool plain) {
    ShellState.transitionActive = 1;
    ShellState.transitionLeft = frames;
    ShellState.transitionPlainFadeInUse = plain ? 1 : 0;
    ShellState.transitionTotal = ShellState.transitionDrawLeft = frames;
}

TEST(ShellState, FreshRecordHasItsStartingValues) {
    ShellState = decltype(ShellState)();
    EXPECT_EQ(ShellState.SceneState, kSceneTitle);
    EXPECT_EQ(ShellState.ReservedCommonEvent, -1);
    EXPECT_EQ(ShellState.plainFade, 1);
    EXPECT_EQ(ShellState.transitionTime, 20);
    EXPECT_EQ(ShellState.mouseConfineMode, 1);
    EXPECT_EQ(ShellState.MapVisibleRange[5], kDrawCacheUnset);
    EXPECT_EQ(ShellState.TileRunTableDirty, 1);
}

TEST(ShellState, TransitionCountersFallByTheFrameTimeFactorAndEndAfterTheFloor) {
    struct Case {
        int factor;
        int framesUntilEnd;
    };
    // The drawing counter runs one step behind: a 30-frame fade ends in the first drawn frame whose
    // counter went below 0.
    for (Case c : {Case{1, 30}, Case{2, 15}}) {
        FrameTimeFactor = c.factor;
        ShellState = decltype(ShellState)();
        StartTransition(30, true);
        int frames = 0;
        std::vector<int> levels;
        while (ShellState.transitionActive != 0 && frames < 100) {
            ShellState.Update();
            if (ShellState.transitionDrawLeft >= 0) levels.push_back(ShellState.transitionDrawLeft * 255 / 30);
            ShellState.DrawTransition();
            ++frames;
        }
        EXPECT_EQ(frames, c.framesUntilEnd) << c.factor;
        EXPECT_EQ(levels.front(), (30 - 2 * c.factor) * 255 / 30);
        EXPECT_EQ(ShellState.transitionPlainFadeInUse, -1);
        EXPECT_GE(ShellState.transitionLeft, kTransitionCounterFloor);
    }
    FrameTimeFactor = 1;
}

TEST(ShellState, CapturePendingStartsASecondRunOfTheSameLength) {
    ShellState = decltype(ShellState)();
    StartTransition(4, true);
    ShellState.transitionCapturePending = 1;
    // Frames 1-3 draw the fade; frame 4 finds the drawing counter below 0 and captures.
    for (int i = 0; i < 4; ++i) {
        ShellState.Update();
        ShellState.DrawTransition();
    }
    EXPECT_EQ(ShellState.transitionActive, 1);
    EXPECT_EQ(ShellState.transitionCapturePending, 0);
    EXPECT_EQ(ShellState.transitionLeft, 4);
    EXPECT_EQ(ShellState.transitionDrawLeft, 4);
    ShellState.StopTransition();
    EXPECT_EQ(ShellState.transitionActive, 0);
}

TEST(ShellState, TransitionRuleChoices) {
    ShellState = decltype(ShellState)();
    ShellState.SetTransitionRule(-1, 45, 1);
    EXPECT_EQ(ShellState.plainFade, 1);
    EXPECT_EQ(ShellState.transitionTime, 45);
    EXPECT_EQ(ShellState.transitionFlag, 1);
    // -2 reloads the last rule image and keeps the time.
    ShellState.transitionRuleFile = "Data/rule.png";
    ShellState.SetTransitionRule(-2, 99, 0);
    EXPECT_EQ(ShellState.transitionTime, 45);
    EXPECT_EQ(ShellState.transitionRuleFile, "Data/rule.png");
}

TEST(ShellState, PlainFadeDrawsTheCaptureWithFallingAlpha) {
    testsupport::FreshGraphics graphics;
    platform::OpenWindow(64, 48, 32);
    platform::SetDrawTarget(platform::kBackBufferTarget);
    ShellState = decltype(ShellState)();
    ScreenWidth = 64;
    ScreenHeight = 48;
    ShellState.MakeScreenGraphs();
    platform::ReplaceImagePixels(ShellState.screenCapture,
                                 platform::PixelBuffer(64, 48, platform::RgbColour(200, 100, 0)));
    StartTransition(30, true);
    // Drawn counter 15 of 30: alpha 15 * 255 / 30 = 127 over the black screen.
    ShellState.transitionDrawLeft = 15;
    platform::BackBuffer().Fill(platform::RgbColour(0, 0, 0));
    ShellState.DrawTransition();
    // (The blend rounds to the nearest value.)
    uint32_t pixel = platform::BackBuffer().At(10, 10);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 200 * 127 / 255, 1);
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 100 * 127 / 255, 1);
    // The last drawn frame of the fade, counter 0: nothing of the capture is left.
    ShellState.transitionDrawLeft = 0;
    platform::BackBuffer().Fill(platform::RgbColour(0, 0, 0));
    ShellState.DrawTransition();
    EXPECT_EQ(platform::BackBuffer().At(10, 10), platform::RgbColour(0, 0, 0));
    platform::CloseWindow();
    ScreenWidth = 640;
    ScreenHeight = 480;
    ShellState = decltype(ShellState)();
}

TEST(ShellState, ARuleImageInUseLastsUntilItsTransitionEnds) {
    testsupport::FreshGraphics graphics;
    testsupport::TempFolder folder;
    std::string savedDataPath = DataPath;
    DataPath = folder.Path() + "/";
    ASSERT_TRUE(platform::SavePng(DataPath + "rule.png", platform::PixelBuffer(8, 8, platform::RgbColour(90, 90, 90))));
    SystemDatabase = Database();
    ResizeDatabaseTypes(SystemDatabase, 12);
    ASSERT_TRUE(SetDatabaseString(SystemDatabase, 11, 0, 0, "rule.png"));
    ShellState = decltype(ShellState)();

    ShellState.SetTransitionRule(0, 30, 1);
    EXPECT_EQ(ShellState.plainFade, 0);
    EXPECT_EQ(ShellState.transitionTime, 30);
    EXPECT_EQ(ShellState.transitionRuleFile, DataPath + "rule.png");
    int rule = ShellState.ruleImage;
    ASSERT_TRUE(platform::IsImage(rule));
    // The execute command starts the transition with that rule image.
    StartTransition(2, false);
    ShellState.transitionRuleInUse = rule;
    // A plain fade chosen meanwhile leaves the running transition its image...
    ShellState.SetTransitionRule(-1, 20, 0);
    EXPECT_EQ(ShellState.ruleImage, 0);
    EXPECT_TRUE(platform::IsImage(rule));
    for (int frame = 0; frame < 10 && ShellState.transitionActive != 0; ++frame) {
        ShellState.Update();
        ShellState.DrawTransition();
    }
    // ... which goes when the transition ends.
    EXPECT_EQ(ShellState.transitionActive, 0);
    EXPECT_FALSE(platform::IsImage(rule));
    EXPECT_EQ(ShellState.transitionRuleInUse, -1);

    // -2 loads the last rule file again (after the graphics were reset) and keeps time and flag.
    ShellState.SetTransitionRule(0, 30, 1);
    ShellState.SetTransitionRule(-2, 5, 0);
    EXPECT_TRUE(platform::IsImage(ShellState.ruleImage));
    EXPECT_EQ(ShellState.transitionTime, 30);
    EXPECT_EQ(ShellState.transitionFlag, 1);
    SystemDatabase = Database();
    DataPath = savedDataPath;
    ShellState = decltype(ShellState)();
}

TEST(ShellState, ChoiceReachesTheWaitersBranchSlot) {
    ShellState = decltype(ShellState)();
    EventInterpreter waiter;
    waiter.windowWait = true;
    ShellState.SetChoiceWaiter(3, &waiter);
    ShellState.DeliverChoice(0 + 2);
    EXPECT_EQ(waiter.branchSlots[3], 2);
    EXPECT_FALSE(waiter.windowWait);
    // An indent outside the slots (from damaged data) changes no slot but still releases.
    waiter.windowWait = true;
    ShellState.SetChoiceWaiter(kBranchSlotCount, &waiter);
    ShellState.DeliverChoice(5);
    EXPECT_FALSE(waiter.windowWait);

    waiter.windowWait = true;
    ShellState.SetMessageWaiter(1, &waiter);
    ShellState.ReleaseMessageWaiter();
    EXPECT_FALSE(waiter.windowWait);
}

TEST(ShellState, RemakingTheScreenImagesKeepsTheFrozenScreenAndTheReservedEvent) {
    testsupport::FreshGraphics graphics;
    ShellState = decltype(ShellState)();
    ScreenWidth = 64;
    ScreenHeight = 48;
    ShellState.MakeScreenGraphs();
    ASSERT_TRUE(platform::IsImage(ShellState.frozenCapture));
    platform::ReplaceImagePixels(ShellState.frozenCapture,
                                 platform::PixelBuffer(64, 48, platform::RgbColour(200, 10, 10)));
    ShellState.ReservedCommonEvent = 12;
    // A window-mode change makes the images again while the game shows the frozen screen.
    ShellState.MakeScreenGraphs();
    EXPECT_EQ(ShellState.ReservedCommonEvent, 12);
    platform::PixelBuffer frozen = platform::ReadImagePixels(ShellState.frozenCapture);
    ASSERT_EQ(frozen.width, 64);
    EXPECT_EQ(frozen.At(30, 20), platform::RgbColour(200, 10, 10));
    ScreenWidth = 640;
    ScreenHeight = 480;
    ShellState = decltype(ShellState)();
}

// A load makes the images again at the same size, which may use the old ones: whatever was drawn
// into the capture, and the draw target aimed at it, must be gone as with new images, and an image
// derived from the capture keeps the pixels it shows.
TEST(ShellState, RemadeScreenImagesOfTheSameSizeAreAsNewOnes) {
    testsupport::FreshGraphics graphics;
    ShellState = decltype(ShellState)();
    ScreenWidth = 64;
    ScreenHeight = 48;
    for (const bool derived : {false, true}) {
        SCOPED_TRACE(derived ? "an image derived from the capture" : "plain");
        ShellState.MakeScreenGraphs();
        const platform::PixelBuffer drawn(64, 48, 0x80402010u);
        const platform::PixelBuffer frozenScreen(64, 48, platform::RgbColour(10, 200, 30));
        platform::ReplaceImagePixels(ShellState.screenCapture, drawn);
        platform::ReplaceImagePixels(ShellState.frozenCapture, frozenScreen);
        const int part = derived ? platform::MakeDerivedImage(ShellState.screenCapture, 0, 0, 64, 48) : 0;
        const platform::PixelBuffer partBefore = platform::ReadImagePixels(part);
        platform::SetDrawTarget(ShellState.screenCapture);
        const int images = platform::CountImages();

        ShellState.MakeScreenGraphs();
        EXPECT_EQ(platform::CountImages(), images);
        EXPECT_EQ(platform::DrawTarget(), platform::kBackBufferTarget);
        EXPECT_NE(ShellState.screenCapture, ShellState.frozenCapture);
        EXPECT_EQ(platform::ReadImagePixels(ShellState.screenCapture).pixels,
                  platform::PixelBuffer(64, 48, 0xFF000000u).pixels);
        EXPECT_EQ(platform::ReadImagePixels(ShellState.frozenCapture).pixels, frozenScreen.pixels);
        if (derived) {
            EXPECT_EQ(platform::ReadImagePixels(part).pixels, partBefore.pixels);
            platform::DeleteImage(part);
        }
    }
    ShellState.ReleaseScreenGraphs();
    ScreenWidth = 640;
    ScreenHeight = 480;
    ShellState = decltype(ShellState)();
}

// The outer loop replaces the record by a fresh one right after making the images again: they
// are deleted first, so that no screen-sized image is left behind that nothing can reach.
TEST(ShellState, ReleasingTheScreenImagesDeletesBoth) {
    testsupport::FreshGraphics graphics;
    ShellState = decltype(ShellState)();
    ScreenWidth = 64;
    ScreenHeight = 48;
    ShellState.MakeScreenGraphs();
    const int capture = ShellState.screenCapture, frozen = ShellState.frozenCapture;
    ASSERT_TRUE(platform::IsImage(capture));
    ASSERT_TRUE(platform::IsImage(frozen));
    const int images = platform::CountImages();
    ShellState.ReleaseScreenGraphs();
    EXPECT_FALSE(platform::IsImage(capture));
    EXPECT_FALSE(platform::IsImage(frozen));
    EXPECT_EQ(platform::CountImages(), images - 2);
    EXPECT_EQ(ShellState.screenCapture, 0);
    EXPECT_EQ(ShellState.frozenCapture, 0);
    ScreenWidth = 640;
    ScreenHeight = 480;
    ShellState = decltype(ShellState)();
}

}  // namespace
