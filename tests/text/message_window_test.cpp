// The message window frame by frame: opening after the delay, the feed, key waits, closing by a
// key, by a close request and by an auto-close code, the placement and the wait cursor's place and
// pattern at screen scale 1 and 2, image failures, and a reviewed golden of a message with its
// wait cursor (tests/golden/message_window.png; GAME_UPDATE_GOLDENS=1 writes it anew, look at it
// before committing).
#include "text/message_window.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "interpreter/event_interpreter.h"
#include "platform/graphics.h"
#include "platform/input_keymap.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/cell_image_writer.h"
#include "support/compiled_text_writer.h"
#include "support/golden.h"
#include "support/window_world.h"
#include "text/window_images.h"

namespace {

using namespace testsupport::compiled;
using testsupport::WindowWorld;
namespace scan = platform::scan;

// The wait cursor of the tests: 16 x 8 pixels a pattern, four patterns.
constexpr int kCursorWidth = 16;
constexpr int kCursorCell = 8;
constexpr int kCursorPatterns = 4;

class MessageWindowTest : public ::testing::Test {
protected:
    MessageWindowTest() {
        w.SetWaitCursor(kCursorWidth, kCursorCell, kCursorPatterns);
        w.ReloadWindowImages();
        waiter.windowWait = true;
    }

    // Hands a text over as the message command does, with `waiter` waiting for it.
    void Hand(const std::string& text) {
        ShellState.messageText = text;
        ShellState.messageWaitSnapshot = CurrentScreenState.messageWait;
        ShellState.SetMessageWaiter(1, &waiter);
        waiter.windowWait = true;
    }
    // Hands the text over and runs frames until it is completely shown.
    void ShowComplete(const std::string& text) {
        Hand(text);
        for (int i = 0; i < 40 && ShellState.messageComplete == 0; ++i) w.Frame();
        ASSERT_EQ(ShellState.messageComplete, 1);
    }
    MessageWindow& window() { return *w.message; }

    WindowWorld w;
    EventInterpreter waiter;
};

TEST_F(MessageWindowTest, OpensAfterItsDelayFeedsWaitsForAKeyAndReleasesTheWaiter) {
    // 120 characters a second: four a frame.
    Hand("Hi there");
    w.Frame();
    // Opened in the update after the hand-over, but neither fed nor drawn yet.
    EXPECT_EQ(window().isOpen, 1);
    EXPECT_EQ(ShellState.windowOpen, 1);
    EXPECT_EQ(window().openDelay, 1);
    EXPECT_EQ(window().renderer.shownCount, 0.0);
    EXPECT_EQ(ShellState.messageShown, 0);
    w.Frame();
    // The delay counted down: drawn from now on, still empty.
    EXPECT_EQ(window().openDelay, 0);
    EXPECT_EQ(window().renderer.shownCount, 0.0);
    EXPECT_EQ(ShellState.messageShown, 1);
    w.Frame();
    EXPECT_EQ(window().renderer.shownCount, 4.0);
    EXPECT_EQ(ShellState.messageComplete, 0);
    EXPECT_EQ(window().cursorShown, 0);
    w.Frame();
    EXPECT_EQ(ShellState.messageComplete, 1);
    EXPECT_EQ(window().cursorShown, 1);
    // Complete: it waits for the player as long as it takes.
    w.Frames(30);
    EXPECT_EQ(window().isOpen, 1);
    EXPECT_TRUE(waiter.windowWait);
    w.Frame(WindowWorld::Key(scan::kZ));
    EXPECT_EQ(window().isOpen, 0);
    EXPECT_FALSE(waiter.windowWait);
    EXPECT_TRUE(ShellState.messageText.empty());
    EXPECT_EQ(ShellState.messageWaiter, nullptr);
    EXPECT_EQ(ShellState.messageWaitState, -1);
    EXPECT_EQ(ShellState.windowOpen, 0);
    EXPECT_EQ(window().placed, 1);
    w.Frame();
    EXPECT_EQ(window().placed, 0);
    EXPECT_EQ(ShellState.messageShown, 0);
}

TEST_F(MessageWindowTest, PlacesTheTextByTheScreenSizeOrWhereTheGameSays) {
    struct Case {
        int width, height, scale, x, y;
        float originX, originY;
    };
    const Case cases[] = {
        {640, 480, 1, -1, -1, 16, 304},
        {800, 600, 1, -1, -1, 20, 380},
        {640, 480, 2, 100, 50, 200, 100},
        {640, 480, 2, -1, 50, 16, 100},
    };
    for (const Case& c : cases) {
        ScreenWidth = c.width;
        ScreenHeight = c.height;
        ScreenScale = c.scale;
        CurrentScreenState.messageWindowX = c.x;
        CurrentScreenState.messageWindowY = c.y;
        Hand("x");
        w.Frame();
        EXPECT_EQ(window().renderer.originX, c.originX) << c.width << " " << c.x;
        EXPECT_EQ(window().renderer.originY, c.originY) << c.width << " " << c.y;
        window().Close();
        w.Frame();
    }
}

TEST_F(MessageWindowTest, DrawsTheWaitCursorPatternWhereTheScreenStateSays) {
    struct Case {
        int scale, tile, cursorX, windowY, cursorY;
        // The drawn cursor's top-left corner and its height in drawn pixels.
        int left, top, height;
    };
    const Case cases[] = {
        {1, 32, 320, -1, 137, 312, 454, kCursorCell},
        {1, 32, 320, 300, 137, 312, 437, kCursorCell},
        // A top below 14.5 fifteenths of the screen moves up to it; above the screen it is 0.
        {1, 32, 100, 400, 137, 92, 464, kCursorCell},
        {1, 32, 100, -300, 137, 92, 0, kCursorCell},
        // Scale 2: stretched to twice the size; the default top stays in drawn pixels.
        {2, 16, 160, -1, 137, 304, 454, 2 * kCursorCell},
        {2, 16, 160, 100, 20, 304, 240, 2 * kCursorCell},
    };
    for (const Case& c : cases) {
        ScreenScale = c.scale;
        TileSize = c.tile;
        CurrentScreenState.pauseCursorX = static_cast<int16_t>(c.cursorX);
        CurrentScreenState.messageWindowY = c.windowY;
        CurrentScreenState.pauseCursorY = static_cast<int16_t>(c.cursorY);
        ShowComplete("Done.");
        const int pattern = window().cursorCounter / 5;
        const uint32_t colour = testsupport::PatternColour(pattern);
        // The middle column of the triangle runs from the top of the cell to its bottom.
        const int middle = c.left + kCursorWidth / 2 * c.scale;
        EXPECT_EQ(w.Pixel(middle, c.top), colour) << c.scale << " " << c.windowY;
        EXPECT_EQ(w.Pixel(middle, c.top + c.height - 1), colour) << c.scale << " " << c.windowY;
        EXPECT_EQ(w.Pixel(middle, c.top + c.height), testsupport::kWorldBackground) << c.scale << " " << c.windowY;
        if (c.top > 0) {
            EXPECT_EQ(w.Pixel(middle, c.top - 1), testsupport::kWorldBackground) << c.scale << " " << c.windowY;
        }
        window().Close();
        w.Frame();
    }
    // Each of the four patterns shows for five updates: the counter runs 0 to 19.
    ShowComplete("Done.");
    int seen = 0;
    for (int i = 0; i < 20; ++i) {
        w.Frame();
        seen |= 1 << (window().cursorCounter / 5);
        EXPECT_LT(window().cursorCounter, 20);
    }
    EXPECT_EQ(seen, 0xF);
}

TEST_F(MessageWindowTest, KeyWaitsAndTheEndOfTheTextTakeDecideCancelOrAClickWithMouseInput) {
    struct Case {
        const char* name;
        int mouseInput;
        platform::InputFrame input;
        bool advances;
    };
    const Case cases[] = {
        {"decide", 0, WindowWorld::Key(scan::kZ), true},
        {"cancel", 0, WindowWorld::Key(scan::kX), true},
        {"click", 1, WindowWorld::Mouse(10, 10, platform::kMouseLeft), true},
        {"click without mouse input", 0, WindowWorld::Mouse(10, 10, platform::kMouseLeft), false},
        {"sub key", 0, WindowWorld::Key(scan::kLeftShift), false},
    };
    for (const Case& c : cases) {
        CurrentScreenState.windowMouseInput = c.mouseInput;
        Hand("Hi" + WaitKey() + "you");
        w.Frames(5);
        // The feed holds at the key wait with the cursor shown.
        EXPECT_EQ(window().renderer.keyWaitActive, 1) << c.name;
        EXPECT_EQ(window().cursorShown, 1) << c.name;
        const double held = window().renderer.shownCount;
        w.Frame(c.input);
        w.Frames(3);
        if (!c.advances) {
            EXPECT_EQ(window().renderer.keyWaitActive, 1) << c.name;
            EXPECT_EQ(window().renderer.shownCount, held) << c.name;
            window().Close();
            w.Frame();
            continue;
        }
        EXPECT_EQ(window().renderer.keyWaitActive, 0) << c.name;
        EXPECT_EQ(ShellState.messageComplete, 1) << c.name;
        EXPECT_TRUE(waiter.windowWait) << c.name;
        w.Frame(c.input);
        EXPECT_EQ(window().isOpen, 0) << c.name;
        EXPECT_FALSE(waiter.windowWait) << c.name;
        w.Frame();
    }
}

TEST_F(MessageWindowTest, ClosesWithoutAKeyOnACloseRequestOrAnAutoCloseCode) {
    // A close request closes at the next update, before the text is complete.
    Hand("A long message that takes a while");
    w.Frames(3);
    ShellState.messageCloseRequest = 1;
    w.Frame();
    EXPECT_EQ(window().isOpen, 0);
    EXPECT_FALSE(waiter.windowWait);
    EXPECT_EQ(ShellState.messageCloseRequest, 0);
    w.Frame();

    // Not while a choice belongs to the message: it closes once the choice is decided.
    Hand("Choose");
    ShellState.choiceWithMessage = 1;
    w.Frames(3);
    ShellState.messageCloseRequest = 1;
    w.Frames(3);
    EXPECT_EQ(window().isOpen, 1);
    EXPECT_EQ(ShellState.messageComplete, 1);
    // Complete with a choice: no cursor, no key closes it.
    EXPECT_EQ(window().cursorShown, 0);
    w.Frame(WindowWorld::Key(scan::kZ));
    EXPECT_EQ(window().isOpen, 1);
    ShellState.choiceWithMessageDone = 1;
    w.Frame();
    EXPECT_EQ(window().isOpen, 0);
    EXPECT_EQ(ShellState.choiceWithMessage, 0);
    EXPECT_EQ(ShellState.choiceWithMessageDone, 0);
    w.Frame();

    // The auto-close code closes the message by itself once the text is shown.
    Hand("Bye" + AutoClose());
    w.Frames(4);
    EXPECT_EQ(window().isOpen, 0);
    EXPECT_FALSE(waiter.windowWait);
}

TEST_F(MessageWindowTest, AnEmptyTextNeverOpensAndAReloadStartsAnOpenMessageOver) {
    w.Frames(3);
    EXPECT_EQ(window().isOpen, 0);
    EXPECT_EQ(ShellState.windowOpen, 0);

    Hand("Again and again");
    w.Frames(4);
    EXPECT_GT(window().renderer.shownCount, 0.0);
    // A graphics reset reloads the cursor: the window counts as closed, the text stays handed over.
    window().LoadWaitCursorImage();
    EXPECT_EQ(window().isOpen, 0);
    EXPECT_EQ(ShellState.messageText, "Again and again");
    w.Frame();
    EXPECT_EQ(window().isOpen, 1);
    EXPECT_EQ(window().renderer.shownCount, 0.0);
    EXPECT_TRUE(waiter.windowWait);
}

TEST_F(MessageWindowTest, WorksWithoutItsCursorWhenTheImageIsMissingOrHasTooManyPatterns) {
    // An empty name: no cursor, no message.
    WindowWorld::NameWindowImage(kWaitCursorEntry, "", 1);
    window().LoadWaitCursorImage();
    EXPECT_EQ(window().cursorLoaded, 0);
    EXPECT_TRUE(ErrorPopupHistory().empty());
    // A missing file: the image cache's message.
    ShellState.SceneState = kSceneRunning;
    WindowWorld::NameWindowImage(kWaitCursorEntry, "missing.png", 1);
    window().LoadWaitCursorImage();
    EXPECT_EQ(window().cursorLoaded, 0);
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(ErrorPopupHistory()[0].find("missing.png"), std::string::npos);
    ShowComplete("No cursor");
    w.Frame(WindowWorld::Key(scan::kZ));
    EXPECT_FALSE(waiter.windowWait);
    // More patterns than the image has rows: the cell is 0 high and nothing is drawn.
    w.Frame();
    w.SetWaitCursor(kCursorWidth, kCursorCell, 1);
    WindowWorld::NameWindowImage(kWaitCursorEntry, "wait.png", kCursorCell + 1);
    window().LoadWaitCursorImage();
    EXPECT_EQ(window().cursorLoaded, 1);
    ShowComplete("Thin cursor");
    EXPECT_EQ(window().cursorShown, 1);
    EXPECT_EQ(w.Pixel(320, 454), testsupport::kWorldBackground);
}

// A message with colours and its wait cursor, placed by default on a 640 x 480 screen.
TEST(MessageWindowGolden, MessageWithItsWaitCursor) {
    WindowWorld w(false);
    w.SetWaitCursor(kCursorWidth, kCursorCell, kCursorPatterns);
    w.ReloadWindowImages();
    ShellState.messageText = "Welcome, " + Color(2) + "traveller" + Color(0) + "!\nThe road to the " + Color(3) +
                             "north" + Color(0) + " is closed today.";
    ShellState.messageWaitSnapshot = 1;
    CurrentScreenState.messageSpeed = 2000;
    for (int i = 0; i < 12; ++i) w.Frame();
    ASSERT_EQ(ShellState.messageComplete, 1);
    ASSERT_EQ(w.message->cursorCounter / 5, 2);
    EXPECT_TRUE(ErrorPopupHistory().empty());
    EXPECT_TRUE(testsupport::MatchesGolden(platform::ReadImagePixels(w.target), "message_window"));
}

}  // namespace
