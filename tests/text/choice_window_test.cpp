// The choice window frame by frame: the start delay, cursor movement over empty and missing lines
// with its sound, the delivered values of decide, cancel, the option keys and a forced close, the
// mouse at screen scale 1 and 2, the placement of the frame, the cursor and the text, the frame's
// fade, choices without lines or without a count, and a reviewed golden of the window with its
// cursor (tests/golden/choice_window.png; GAME_UPDATE_GOLDENS=1 writes it anew, look at it before
// committing).
#include "text/choice_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "interpreter/event_interpreter.h"
#include "platform/graphics.h"
#include "platform/input_keymap.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/compiled_text_writer.h"
#include "support/golden.h"
#include "support/window_world.h"
#include "text/window_images.h"

namespace {

using namespace testsupport::compiled;
using testsupport::WindowWorld;
using Box = ChoiceWindow::Box;
namespace scan = platform::scan;

// Updates from the hand-over until a standalone choice reacts: the opening update and the four
// of its start delay.
constexpr int kUpdatesBeforeReacting = 5;
// The branch slot of the waiting interpreter's indent.
constexpr int kIndent = 3;

class ChoiceWindowTest : public ::testing::Test {
protected:
    ChoiceWindowTest() {
        w.SetChoiceFrame(12);
        w.SetChoiceCursor(6, 2);
        w.ReloadWindowImages();
        WindowWorld::UseChoiceSounds();
    }

    // Offers the lines (each followed by "\n") as the choice set-up does, with `waiter` waiting at
    // kIndent, and runs the updates until the choice reacts.
    void Offer(const std::vector<std::string>& lines, int count, int cancelResult = -1, int keyOptions = 0) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        ShellState.choiceText = text;
        ShellState.choiceCount = count;
        ShellState.choiceCancelResult = cancelResult;
        ShellState.choiceKeyOptions = keyOptions;
        ShellState.choiceWithMessage = 0;
        ShellState.choiceCloseRequest = 0;
        ShellState.SetChoiceWaiter(kIndent, &waiter);
        waiter.windowWait = true;
        waiter.branchSlots[kIndent] = 0;
        w.Frames(kUpdatesBeforeReacting);
        w.TakePlayedSounds();
    }
    void Offer3(int cancelResult = -1, int keyOptions = 0) {
        Offer({"Yes", "No", "Maybe"}, 3, cancelResult, keyOptions);
    }
    // The delivered value, or -1 while the interpreter still waits.
    int Delivered() const { return waiter.windowWait ? -1 : waiter.branchSlots[kIndent]; }
    ChoiceWindow& window() { return *w.choice; }
    // A key pressed in one frame and released in the next.
    void Tap(int scanCode) {
        w.Frame(WindowWorld::Key(scanCode));
        w.Frame();
    }

    WindowWorld w;
    EventInterpreter waiter;
};

TEST_F(ChoiceWindowTest, WaitsItsStartDelayThenMovesTheCursorWithItsSoundAndWraps) {
    ShellState.choiceText = "Yes\nNo\nMaybe\n";
    ShellState.choiceCount = 3;
    ShellState.SetChoiceWaiter(kIndent, &waiter);
    waiter.windowWait = true;
    w.Frame(WindowWorld::Key(scan::kDown));
    EXPECT_EQ(window().isOpen, 1);
    EXPECT_EQ(window().placed, 1);
    EXPECT_EQ(ShellState.windowOpen, 1);
    EXPECT_EQ(window().startDelay, 4);
    // During the delay neither keys nor the cursor line count.
    for (int i = 0; i < 4; ++i) w.Frame(i % 2 ? WindowWorld::Key(scan::kDown) : WindowWorld::Key(scan::kZ));
    EXPECT_EQ(window().chosenLine, 0);
    EXPECT_TRUE(waiter.windowWait);
    EXPECT_EQ(ShellState.lastChoice, -1);
    w.Frame();
    EXPECT_EQ(ShellState.lastChoice, 0);
    w.TakePlayedSounds();

    Tap(scan::kUp);
    EXPECT_EQ(window().chosenLine, 2);
    EXPECT_EQ(ShellState.lastChoice, 2);
    EXPECT_EQ(w.TakePlayedSounds(), std::vector<std::string>{"SE/cursor.wav"});
    Tap(scan::kDown);
    EXPECT_EQ(window().chosenLine, 0);
    Tap(scan::kDown);
    EXPECT_EQ(window().chosenLine, 1);
    EXPECT_EQ(w.TakePlayedSounds().size(), 2u);
    EXPECT_TRUE(waiter.windowWait);
}

TEST_F(ChoiceWindowTest, TheCursorPassesOverEmptyLinesAndLinesTheTextLacks) {
    // Line 1 is empty (height 0): jumped over both ways.
    Offer({"A", "", "C"}, 3);
    Tap(scan::kDown);
    EXPECT_EQ(window().chosenLine, 2);
    Tap(scan::kUp);
    EXPECT_EQ(window().chosenLine, 0);
    window().Close();
    w.Frame();

    // A first line pointing at the empty line starts on the next one; a first line beyond the
    // count starts on the last; either way the setting is used up.
    CurrentScreenState.initialChoice = 1;
    Offer({"A", "", "C"}, 3);
    EXPECT_EQ(window().chosenLine, 2);
    EXPECT_EQ(CurrentScreenState.initialChoice, 0);
    window().Close();
    w.Frame();
    CurrentScreenState.initialChoice = 5;
    Offer3();
    EXPECT_EQ(window().chosenLine, 2);
    EXPECT_EQ(CurrentScreenState.initialChoice, 0);
    window().Close();
    w.Frame();

    // A count of five over three lines: the two lines the text lacks are passed over.
    Offer3();
    ShellState.choiceCount = 5;
    Tap(scan::kUp);
    EXPECT_EQ(window().chosenLine, 2);
    Tap(scan::kDown);
    EXPECT_EQ(window().chosenLine, 0);
}

TEST_F(ChoiceWindowTest, DeliversTheLineOrTheValueOfTheKeyThatEndedIt) {
    struct Case {
        const char* name;
        int cancelResult, keyOptions;
        std::vector<int> keys;
        int delivered;
        std::vector<std::string> sounds;
    };
    const Case cases[] = {
        {"decide line 0", -1, 0, {scan::kZ}, 2, {"SE/decide.wav"}},
        {"decide line 1", -1, 0, {scan::kDown, scan::kSpace}, 3, {"SE/cursor.wav", "SE/decide.wav"}},
        {"cancel to line 0", 0, 0, {scan::kX}, 2, {"SE/cancel.wav"}},
        {"cancel to its own branch", 3, 0, {scan::kDown, scan::kEscape}, 5, {"SE/cursor.wav", "SE/cancel.wav"}},
        {"cancel not allowed", -1, 0, {scan::kX}, -1, {}},
        {"left key", -1, 1, {scan::kLeft}, 100, {"SE/cancel.wav"}},
        {"left key not allowed", -1, 2, {scan::kLeft}, -1, {}},
        {"right key", -1, 2, {scan::kRight}, 101, {"SE/cancel.wav"}},
        {"right key not allowed", -1, 1, {scan::kRight}, -1, {}},
    };
    for (const Case& c : cases) {
        Offer3(c.cancelResult, c.keyOptions);
        for (int key : c.keys) Tap(key);
        EXPECT_EQ(Delivered(), c.delivered) << c.name;
        EXPECT_EQ(w.TakePlayedSounds(), c.sounds) << c.name;
        EXPECT_EQ(window().isOpen, c.delivered == -1) << c.name;
        if (c.delivered != -1) {
            EXPECT_TRUE(ShellState.choiceText.empty()) << c.name;
            EXPECT_EQ(ShellState.choiceIndent, -1) << c.name;
            EXPECT_EQ(ShellState.windowOpen, 0) << c.name;
            EXPECT_EQ(window().frameOpacity, 0) << c.name;
        }
        window().Close();
        w.Frame();
    }
}

TEST_F(ChoiceWindowTest, AForcedCloseGives102WithItsOptionElseTheCursorLine) {
    for (const auto& [options, delivered] : {std::pair{4, 102}, std::pair{0, 3}}) {
        Offer3(-1, options);
        Tap(scan::kDown);
        ShellState.choiceCloseRequest = 1;
        w.Frame();
        EXPECT_EQ(Delivered(), delivered) << options;
        EXPECT_EQ(ShellState.choiceCloseRequest, 0);
        w.Frame();
    }
    // Decide and cancel in the same frame: the first close delivers, the later one only sounds.
    Offer3(0);
    platform::InputFrame both = WindowWorld::Key(scan::kZ);
    both.Hold(scan::kX);
    w.Frame(both);
    EXPECT_EQ(Delivered(), 2);
    EXPECT_EQ(w.TakePlayedSounds(), (std::vector<std::string>{"SE/decide.wav", "SE/cancel.wav"}));
}

TEST_F(ChoiceWindowTest, TheMouseHoversAndClicksInGamePixelsAtEveryScreenScale) {
    for (int scale : {1, 2}) {
        ScreenScale = scale;
        TileSize = scale == 2 ? 16 : 32;
        CurrentScreenState.windowMouseInput = 1;
        Offer3(0);
        const Box box = window().CursorBox(1);
        const int x = (box.left + box.right) / 2 * scale;
        const int y = (box.top + box.bottom) / 2 * scale;
        // Hovering moves the cursor without a sound; outside every line it stays.
        w.Frame(WindowWorld::Mouse(x, y));
        EXPECT_EQ(window().chosenLine, 1) << scale;
        EXPECT_EQ(ShellState.lastChoice, 1) << scale;
        w.Frame(WindowWorld::Mouse(2, 2));
        EXPECT_EQ(window().chosenLine, 1) << scale;
        EXPECT_TRUE(w.TakePlayedSounds().empty()) << scale;
        // A point on a box's edge is not inside it.
        w.Frame(WindowWorld::Mouse(box.left * scale, y));
        EXPECT_EQ(window().chosenLine, 1) << scale;
        const Box below = window().CursorBox(2);
        w.Frame(WindowWorld::Mouse((below.left + 1) * scale, (below.top + 1) * scale));
        EXPECT_EQ(window().chosenLine, 2) << scale;
        w.Frame(WindowWorld::Mouse(x, y, platform::kMouseLeft));
        EXPECT_EQ(Delivered(), 3) << scale;
        EXPECT_EQ(w.TakePlayedSounds(), std::vector<std::string>{"SE/decide.wav"}) << scale;
        w.Frame();
        // The right button cancels.
        Offer3(1);
        w.Frame(WindowWorld::Mouse(x, y, platform::kMouseRight));
        EXPECT_EQ(Delivered(), 3) << scale;
        w.Frame();
    }
    // Without mouse input the mouse does nothing.
    CurrentScreenState.windowMouseInput = 0;
    Offer3(0);
    const Box box = window().CursorBox(1);
    w.Frame(WindowWorld::Mouse(box.left + 2, box.top + 2, platform::kMouseLeft));
    EXPECT_EQ(window().chosenLine, 0);
    EXPECT_EQ(Delivered(), -1);
}

TEST_F(ChoiceWindowTest, PlacesTheFrameTheCursorAndTheTextByVersionTileSizeAndScale) {
    struct Case {
        const char* name;
        int version, tile, scale, windowX, windowY;
        int x, y;
        Box frame;
        float originX, originY;
    };
    // The text is 200 x 60 game pixels; margins 14.
    const Case cases[] = {
        {"default", 325, 32, 1, -1, -1, 220, 140, {206, 140, 434, 228}, 220, 154},
        {"given place", 325, 32, 1, 300, 50, 200, 50, {186, 50, 414, 138}, 200, 64},
        {"scale 2", 325, 16, 2, -1, -1, 60, 55, {46, 55, 274, 143}, 120, 138},
        {"old, tile 16", 229, 16, 1, -1, -1, 60, 140, {59, 140, 252, 190}, 68, 148},
        {"old, tile 32", 229, 32, 1, -1, -1, 220, 140, {220, 140, 423, 202}, 234, 154},
        {"old, tile 40 before 228", 227, 40, 1, -1, -1, 300, 140, {300, 140, 513, 202}, 318, 158},
        {"old, tile 40", 228, 40, 1, -1, -1, 300, 140, {300, 140, 513, 208}, 318, 158},
        {"old, tile 48", 229, 48, 1, -1, -1, 380, 140, {380, 140, 596, 212}, 401, 161},
    };
    for (const Case& c : cases) {
        w.world.SetDataVersion(c.version);
        TileSize = c.tile;
        ScreenScale = c.scale;
        CurrentScreenState.choiceWindowX = c.windowX;
        CurrentScreenState.choiceWindowY = c.windowY;
        window().textWidth = 200;
        window().textHeight = 60;
        window().UpdatePlacement();
        EXPECT_EQ(window().windowX, c.x) << c.name;
        EXPECT_EQ(window().windowY, c.y) << c.name;
        EXPECT_EQ(window().FrameBox(), c.frame) << c.name;
        EXPECT_EQ(window().renderer.originX, c.originX) << c.name;
        EXPECT_EQ(window().renderer.originY, c.originY) << c.name;
    }
    // Cursor boxes of a line at top 28 (22 high, 6 of line spacing above it): 4 pixels beside the
    // text and 3 above and below the line inside the margin; at scale 2 the reach halves; older
    // games by tile size.
    w.world.SetDataVersion(325);
    TileSize = 32;
    ScreenScale = 1;
    CurrentScreenState.choiceWindowX = CurrentScreenState.choiceWindowY = -1;
    Offer3();
    window().windowX = 100;
    window().windowY = 50;
    window().textWidth = 200;
    EXPECT_EQ(window().renderer.lineTops[1], 28);
    EXPECT_EQ(window().renderer.lineHeights[1], 22);
    EXPECT_EQ(window().CursorBox(1), (Box{96, 89, 304, 117}));
    ScreenScale = 2;
    EXPECT_EQ(window().CursorBox(1), (Box{98, 91, 302, 115}));
    ScreenScale = 1;
    w.world.SetDataVersion(229);
    EXPECT_EQ(window().CursorBox(1), (Box{110, 90, 291, 115}));
}

TEST_F(ChoiceWindowTest, TheFrameFadesInBeforeTheCursorShowsUnlessTheGameHidesIt) {
    // Not during the start delay; then by 64 an update.
    Offer3();
    EXPECT_EQ(window().frameOpacity, 0);
    std::vector<int> opacities;
    for (int i = 0; i < 5; ++i) {
        w.Frame();
        opacities.push_back(window().frameOpacity);
    }
    EXPECT_EQ(opacities, (std::vector<int>{64, 128, 192, 255, 255}));
    window().Close();
    w.Frame();

    // Hidden: no frame, and the cursor at once.
    CurrentScreenState.choiceWindowShown = 0;
    CurrentScreenState.choiceCursorBlend = 0;
    Offer3();
    EXPECT_EQ(window().frameOpacity, 0);
    const Box frame = window().FrameBox();
    EXPECT_EQ(w.Pixel(frame.left + 1, frame.top + 1), testsupport::kWorldBackground);
    const Box cursor = window().CursorBox(0);
    EXPECT_NE(w.Pixel(cursor.left + 1, cursor.top + 1), testsupport::kWorldBackground);
    // The pulse of the cursor's blend stays between 185 and 255.
    for (int i = 0; i < 60; ++i) {
        w.Frame();
        EXPECT_GE(window().pulseAlpha, 185);
        EXPECT_LE(window().pulseAlpha, 255);
    }
}

TEST_F(ChoiceWindowTest, AChoiceWithoutALineClosesAtOnceAndACountOf0StillDecides) {
    // Only a colour code: the text lays out no line. The cancel result is delivered, and the
    // window is neither placed nor drawn.
    ShellState.choiceText = Color(1) + "\n";
    ShellState.choiceCount = 1;
    ShellState.choiceCancelResult = 2;
    ShellState.SetChoiceWaiter(kIndent, &waiter);
    waiter.windowWait = true;
    w.Frame();
    EXPECT_EQ(Delivered(), 4);
    EXPECT_EQ(window().isOpen, 0);
    EXPECT_EQ(window().placed, 0);
    EXPECT_EQ(ShellState.windowOpen, 0);
    EXPECT_EQ(ShellState.lastChoice, 2);
    EXPECT_TRUE(ShellState.choiceText.empty());
    w.Frames(3);

    // A count of 0 over lines that exist: the cursor does not move, decide delivers line 0.
    Offer({"A", "B"}, 0);
    Tap(scan::kUp);
    Tap(scan::kDown);
    EXPECT_EQ(window().chosenLine, 0);
    Tap(scan::kZ);
    EXPECT_EQ(Delivered(), 2);
}

TEST_F(ChoiceWindowTest, WorksWithoutImagesAndReportsACursorWithTooManyPatterns) {
    ShellState.SceneState = kSceneRunning;
    WindowWorld::NameWindowImage(kChoiceFrameEntry, "", 1);
    WindowWorld::NameWindowImage(kChoiceCursorEntry, "gone.png", 1);
    window().LoadCursorImage();
    EXPECT_EQ(window().frameLoaded, 0);
    EXPECT_EQ(window().cursorLoaded, 0);
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(ErrorPopupHistory()[0].find("gone.png"), std::string::npos);
    ErrorPopupHistory().clear();
    Offer3();
    Tap(scan::kDown);
    Tap(scan::kZ);
    EXPECT_EQ(Delivered(), 3);

    // An 18-pixel cursor image of 7 patterns: 21 rows do not fit.
    w.SetChoiceCursor(6, 1);
    WindowWorld::NameWindowImage(kChoiceCursorEntry, "cursor.png", 7);
    window().LoadCursorImage();
    EXPECT_EQ(window().cursorCellHeight, 0);
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(ErrorPopupHistory()[0].find("データ2"), std::string::npos);
    Offer3();
    w.Frames(10);
    Tap(scan::kZ);
    EXPECT_EQ(Delivered(), 2);
}

// Three lines with the cursor on the second, the frame opaque; default placement on a 640 x 480
// screen with the installed fonts.
TEST(ChoiceWindowGolden, FrameCursorAndLines) {
    WindowWorld w(false);
    w.SetChoiceFrame(12);
    w.SetChoiceCursor(6, 2);
    w.ReloadWindowImages();
    EventInterpreter waiter;
    ShellState.choiceText = "Go north\n" + Color(2) + "Stay" + Color(0) + " here\nTurn back\n";
    ShellState.choiceCount = 3;
    ShellState.SetChoiceWaiter(0, &waiter);
    CurrentScreenState.initialChoice = 1;
    w.Frames(9);
    ASSERT_EQ(w.choice->frameOpacity, 255);
    ASSERT_EQ(w.choice->chosenLine, 1);
    EXPECT_TRUE(ErrorPopupHistory().empty());
    EXPECT_TRUE(testsupport::MatchesGolden(platform::ReadImagePixels(w.target), "choice_window"));
}

}  // namespace
