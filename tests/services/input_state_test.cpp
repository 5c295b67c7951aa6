/*
 * Checks how one poll turns raw device frames into the game's input state: directions, game keys,
 * repeats, pad and mouse values. A test queues a scripted frame, polls the global TheInputState
 * and reads the result from it. Order matters, because presses, repeat counts, mouse movement and
 * the hat latch depend on earlier polls. Key config, screen scale and frame time factor are
 * globals too, and the fixture sets them back. The last two tests join polling to the replay:
 * polls fill the active record during play and take their game input from it during playback.
 */
#include "services/input_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/run_values.h"
#include "platform/input.h"
#include "services/game_random.h"
#include "services/input_replay.h"
#include "services/key_config.h"

namespace {

namespace scan = platform::scan;
using platform::InputFrame;

class InputStateTest : public ::testing::Test {
protected:
    // Tests change these globals freely; a scale of 2 or a switched-off stick left over from one
    // test would break the numbers expected by the next.
    void SetUp() override {
        platform::StartScriptedInput();
        ResetInputGlobals();
        CurrentKeyConfig() = KeyConfig();
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        FrameTimeFactor = 1;
        ReplayPlaybackOn = 0;
        ReplayEnded = 0;
    }
    void TearDown() override {
        platform::StopScriptedInput();
        // A poll can hide the pointer when the key config says so, so it is shown again here.
        platform::SetMouseCursorVisible(true);
        ReplayPlaybackOn = 0;
        ReplayEnded = 0;
        FrameTimeFactor = 1;
        ScreenScale = 1;
    }

    // Polls once with the devices as `frame` gives them.
    static const InputState& Poll(const InputFrame& frame = InputFrame()) {
        // One queued frame serves one poll. The result refers to the global state, so a reference
        // kept from an earlier call shows the values of the latest poll; several tests rely on
        // this.
        platform::QueueInputFrame(frame);
        TheInputState.Poll();
        return TheInputState;
    }
    // The list is the whole set of held keys: a key missing from it counts as released in that
    // poll.
    static InputFrame Keys(std::initializer_list<int> scans) {
        InputFrame f;
        for (int s : scans) f.Hold(s);
        return f;
    }
    static InputFrame Pad(int pov, int x = 0, int y = 0) {
        InputFrame f;
        f.pad.connected = true;
        // Hat angles are hundredths of a degree clockwise from up, so 0 means up and 9000 right.
        // An idle hat needs kPovCentred, not 0.
        f.pad.direct.pov[0] = pov;
        f.pad.direct.x = x;
        f.pad.direct.y = y;
        return f;
    }
    // The held directions as letters, for readable expectations.
    static std::string Held(const InputState& s) {
        std::string out;
        if (s.dirHeld[kDirUp]) out += 'U';
        if (s.dirHeld[kDirDown]) out += 'D';
        if (s.dirHeld[kDirLeft]) out += 'L';
        if (s.dirHeld[kDirRight]) out += 'R';
        return out;
    }
};

TEST_F(InputStateTest, TheLaterPressedDirectionWinsWhileHeld) {
    struct Step {
        std::initializer_list<int> keys;
        // Directions are numeric keypad digits: 8 up, 2 down, 4 left, 6 right, 9 up and right.
        // dirNew reports a new press only, so it is 0 when a release brings an older direction
        // back.
        int dir8, dir4, dirNew;
    };
    const Step steps[] = {
        {{scan::kUp}, 8, 8, 8},
        {{scan::kUp, scan::kDown}, 2, 2, 2},   // down pressed after up
        {{scan::kUp}, 8, 8, 0},                // down released: up again
        {{scan::kUp, scan::kRight}, 9, 6, 6},  // dir4 takes the later of the two
        {{scan::kRight}, 6, 6, 0},
        {{scan::kRight, scan::kNumpad8}, 9, 8, 8},
        {{}, 0, 0, 0},
    };
    int n = 0;
    // The steps are one continuous sequence. Each result depends on which keys were already down,
    // so rows cannot be reordered or dropped on their own.
    for (const Step& step : steps) {
        const InputState& s = Poll(Keys(step.keys));
        EXPECT_EQ(s.dir8, step.dir8) << "step " << n;
        EXPECT_EQ(s.dir4, step.dir4) << "step " << n;
        EXPECT_EQ(s.dirNew, step.dirNew) << "step " << n;
        ++n;
    }
}

TEST_F(InputStateTest, HatDiagonalsTurnTowardsTheNewAxis) {
    struct Case {
        int from, diagonal;
        const char* held;
    };
    // If the old direction is part of the diagonal, the other part wins: up (0) to 4500 gives
    // right, while right (9000) to 4500 gives up. If it is not, the vertical part wins: up (0) to
    // 22500, which is down and left, gives down.
    const Case cases[] = {
        {0, 4500, "R"},      {9000, 4500, "U"},   {27000, 4500, "U"},  {9000, 13500, "D"},
        {18000, 13500, "R"}, {27000, 13500, "D"}, {18000, 22500, "L"}, {27000, 22500, "D"},
        {0, 22500, "D"},     {27000, 31500, "U"}, {0, 31500, "L"},     {18000, 31500, "U"},
    };
    for (const Case& c : cases) {
        // The result depends on the previous hat position, so each case starts from a reset state.
        ResetInputGlobals();
        Poll(Pad(c.from));
        const InputState& s = Poll(Pad(c.diagonal));
        EXPECT_EQ(Held(s), c.held) << "from " << c.from << " to " << c.diagonal;
        EXPECT_EQ(s.hat, c.diagonal);
    }
}

TEST_F(InputStateTest, AHatHeldWhenTheFrameLoopStartsCountsOnlyAfterBeingCentred) {
    platform::SetInputFrame(Pad(0));
    // WaitFrame finds the hat already pushed and sets the latch to 0. Turning the hat to 9000 does
    // not lift that; only the centred poll does.
    TheInputState.WaitFrame();
    EXPECT_EQ(TheInputState.hatLatch, 0);
    EXPECT_EQ(Held(Poll(Pad(0))), "");
    EXPECT_EQ(Held(Poll(Pad(9000))), "");
    EXPECT_EQ(Held(Poll(Pad(platform::kPovCentred))), "");
    EXPECT_EQ(Held(Poll(Pad(0))), "U");
    // A direction switched off for the devices still follows the hat.
    TheInputState.deviceEnable[kBasicUp] = 0;
    EXPECT_EQ(Held(Poll(Pad(0))), "U");
    // The hat has its own switch in the key config, apart from deviceEnable, which does stop the
    // up key on the keyboard.
    CurrentKeyConfig().povDirectionInput = 0;
    EXPECT_EQ(Held(Poll(Pad(0))), "");
}

TEST_F(InputStateTest, StickAnglesAndSectors) {
    struct Case {
        int x, y, angle;
        const char* held;
    };
    // Angles are tenths of a degree clockwise from right, with y growing downwards, so (0, -1000)
    // is 2700. The point (1000, -300) lies 16.7 degrees above right: 3600 - 167 = 3433, still in
    // the sector of right alone, while 3150 gives up and right. The point (30, -30) has the same
    // angle as (700, -700) but is too close to the centre to hold a direction.
    const Case cases[] = {
        {0, -1000, 2700, "U"},   {1000, 0, 0, "R"},        {0, 1000, 900, "D"},      {-1000, 0, 1800, "L"},
        {700, -700, 3150, "UR"}, {-700, 700, 1350, "DL"},  {-700, -700, 2250, "UL"}, {700, 700, 450, "DR"},
        {1000, -300, 3433, "R"}, {-1000, -300, 1967, "L"}, {30, -30, 3150, ""},      {0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StickAngle(c.x, c.y), c.angle) << c.x << "," << c.y;
        EXPECT_EQ(Held(Poll(Pad(platform::kPovCentred, c.x, c.y))), c.held) << c.x << "," << c.y;
    }
    EXPECT_EQ(StickDistance(300, -400), 500);
    CurrentKeyConfig().leftStickDirectionInput = 0;
    EXPECT_EQ(Held(Poll(Pad(platform::kPovCentred, 0, -1000))), "");
}

// The frames (1-based) in which the decide repeat flag is set while decide is held from frame 1.
std::vector<int> DecideRepeatFrames(int frames) {
    std::vector<int> at;
    for (int f = 1; f <= frames; ++f) {
        platform::QueueInputFrame(InputFrame().Hold(scan::kZ));
        // The fixture's Poll helper is protected and out of reach for a free function, so the
        // frame is queued and polled directly.
        TheInputState.Poll();
        if (TheInputState.decideRepeat) at.push_back(f);
    }
    return at;
}

TEST_F(InputStateTest, KeyRepeatFollowsTheFrameTimeFactor) {
    struct Case {
        int factor;
        std::vector<int> frames;
    };
    // With factor 1 the first repeat comes 15 frames after the press, in frame 16, and then every
    // 5 frames. Factor 2 halves both waits, rounded down to 7 and 2, which gives frame 8, then 10,
    // 12 and so on.
    const Case cases[] = {
        {1, {16, 21, 26}},
        {2, {8, 10, 12, 14, 16, 18, 20, 22, 24, 26}},
        {0, {16, 21, 26}},  // a factor of 0 must not divide: it counts as 1
    };
    for (const Case& c : cases) {
        // The key is still down at the end of the previous case, so without a reset the next count
        // would not begin with a press.
        ResetInputGlobals();
        FrameTimeFactor = c.factor;
        EXPECT_EQ(DecideRepeatFrames(26), c.frames) << "factor " << c.factor;
    }
    ResetInputGlobals();
    FrameTimeFactor = 1;
    // The direction waits also time the repeat of the decide key.
    CurrentKeyConfig().directionRepeatFirstWait = 0;  // a delay of 0 still repeats from the first frame on
    CurrentKeyConfig().directionRepeatNextWait = 0;
    EXPECT_EQ(DecideRepeatFrames(3), (std::vector<int>{1, 2, 3}));
}

TEST_F(InputStateTest, HeldDirectionsRepeatAfterTheDelay) {
    std::vector<int> dir4Repeat, dir8Repeat;
    for (int f = 1; f <= 22; ++f) {
        const InputState& s = Poll(Keys({scan::kDown}));
        if (s.dir4Repeat) dir4Repeat.push_back(f);
        if (s.dir8Repeat) dir8Repeat.push_back(f);
        ASSERT_TRUE(s.dir4Repeat == 0 || s.dir4Repeat == 2);
    }
    // Unlike decideRepeat, the direction repeats are also set in frame 1, by the press itself.
    EXPECT_EQ(dir4Repeat, (std::vector<int>{1, 16, 21}));
    EXPECT_EQ(dir8Repeat, (std::vector<int>{1, 16, 21}));
    // This is frame 23. The new diagonal 3 and the new horizontal 6 report at once, while down,
    // next due in frame 26, keeps the vertical repeat at 0.
    const InputState& s = Poll(Keys({scan::kDown, scan::kRight}));  // a new direction restarts the count
    EXPECT_EQ(s.dir8Repeat, 3);
    EXPECT_EQ(s.dirHorizontalRepeat, 6);
    EXPECT_EQ(s.dirVerticalRepeat, 0);
}

TEST_F(InputStateTest, GameKeysComeFromTheirKeysAndPadButtons) {
    struct Case {
        InputFrame frame;
        const char* what;
        // The columns are decide, cancel, sub and the fourth key.
        std::array<uint8_t, 4> held;
    };
    // Pad button n is bit 0x10 << (n - 1), so button 3 is 0x40.
    auto pad = [](uint32_t bits) {
        InputFrame f;
        f.pad.connected = true;
        f.pad.bits = bits;
        return f;
    };
    InputFrame xboxTrigger = pad(0);
    xboxTrigger.pad.isXInput = true;
    // A light pull is enough: 10 out of 255 already counts as held.
    xboxTrigger.pad.xinput.leftTrigger = 10;
    const Case cases[] = {
        {Keys({scan::kZ}), "Z", {1, 0, 0, 0}},
        {Keys({scan::kEnter}), "Enter", {1, 0, 0, 0}},
        {Keys({scan::kSpace}), "Space", {1, 0, 0, 0}},
        {Keys({scan::kNumpadEnter}), "numpad Enter", {1, 0, 0, 0}},
        {pad(0x10), "pad button 1", {1, 0, 0, 0}},
        {Keys({scan::kX}), "X", {0, 1, 0, 0}},
        {Keys({scan::kEscape}), "Escape", {0, 1, 0, 0}},
        {Keys({scan::kInsert}), "Insert", {0, 1, 0, 0}},
        {Keys({scan::kNumpad0}), "numpad 0", {0, 1, 0, 0}},
        {Keys({scan::kBackspace}), "Backspace", {0, 1, 0, 0}},
        {pad(0x20), "pad button 2", {0, 1, 0, 0}},
        {Keys({scan::kC}), "C", {0, 0, 1, 0}},
        {Keys({scan::kRightShift}), "right Shift", {0, 0, 1, 0}},
        {pad(0x40), "pad button 3", {0, 0, 1, 0}},
        {xboxTrigger, "left trigger", {0, 0, 0, 1}},
        {Keys({scan::kKanji}), "a key of no game key", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ResetInputGlobals();
        const InputState& s = Poll(c.frame);
        // Without a replay playing, the two tables agree. They part during playback, when
        // gameKeyHeld follows the record.
        EXPECT_EQ(s.keyHeld, c.held) << c.what;
        EXPECT_EQ(s.gameKeyHeld, c.held) << c.what;
        EXPECT_EQ(s.gameKeyPressed, c.held) << c.what;
    }
    // Key codes from a damaged save lie outside the key table: they match no key.
    CurrentKeyConfig().keyboardDecideKey = 99999;
    CurrentKeyConfig().keyboardCancelKey = INT_MIN;
    EXPECT_EQ(Poll(Keys({scan::kZ, scan::kX})).keyHeld, (std::array<uint8_t, 4>{}));
}

TEST_F(InputStateTest, ForcedInputLastsOnePollAndDisabledKeysAreIgnored) {
    InputState& s = TheInputState;
    s.forcedKey[kBasicDecide] = 1;
    s.forcedKey[kBasicLeft] = 1;
    s.forcedKeys[scan::kEnter] = 1;
    s.forcedMouse[kMouseButtonRight] = 1;
    s.forcedMouseX = 100;
    s.forcedMouseY = 50;
    s.forcedWheelOn = 1;
    s.forcedWheel = -3;
    // The forced values above are set before the poll, take effect in it and are gone in the next
    // one, with no device involved.
    Poll();
    EXPECT_EQ(s.gameKeyHeld[kGameDecide], 1);
    EXPECT_EQ(Held(s), "L");
    EXPECT_EQ(s.keys[scan::kEnter], 1);
    // Ending text entry follows the Enter key, so forcing that key raises this flag as well.
    EXPECT_EQ(s.textEntryEnd, 1);
    EXPECT_EQ(s.mouseHeld[kMouseButtonRight], 1);
    EXPECT_EQ(s.mouseX, 100);
    EXPECT_EQ(s.mouseY, 50);
    EXPECT_EQ(s.mouseWheel, -3);
    EXPECT_EQ(s.forcedMouseX, kNotForced);  // cleared at the end of the poll
    Poll();
    EXPECT_EQ(s.gameKeyHeld[kGameDecide], 0);
    EXPECT_EQ(Held(s), "");
    EXPECT_EQ(s.textEntryEnd, 0);
    EXPECT_EQ(s.mouseHeld[kMouseButtonRight], 0);

    // Switched off: the decide key group, and the Z key alone.
    s.deviceEnable[kBasicDecide] = 0;
    EXPECT_EQ(Poll(Keys({scan::kZ, scan::kEnter})).gameKeyHeld[kGameDecide], 0);
    // deviceEnable shuts out the devices only; a forced decide still gets through.
    s.forcedKey[kBasicDecide] = 1;
    EXPECT_EQ(Poll(Keys({scan::kZ})).gameKeyHeld[kGameDecide], 1);
    s.deviceEnable[kBasicDecide] = 1;
    // keyEnable works on a single scan code, so with Z off, Enter still gives decide.
    s.keyEnable[scan::kZ] = 0;
    EXPECT_EQ(Poll(Keys({scan::kZ})).keys[scan::kZ], 0);
    EXPECT_EQ(s.gameKeyHeld[kGameDecide], 0);
    EXPECT_EQ(Poll(Keys({scan::kEnter})).gameKeyHeld[kGameDecide], 1);
    s.forcedKeys[scan::kZ] = 1;  // a forced key passes a disabled one
    EXPECT_EQ(Poll().keys[scan::kZ], 1);
    s.deviceEnable[kBasicUp] = 0;
    EXPECT_EQ(Held(Poll(Keys({scan::kUp}))), "");
    s.padEnable = 0;
    InputFrame padFrame = Pad(platform::kPovCentred);
    // This is button 1, which would mean decide, so a result of 0 shows the whole pad is ignored.
    padFrame.pad.bits = 0x10;
    EXPECT_EQ(Poll(padFrame).padBits, 0u);
    s.mouseEnable = 0;
    InputFrame mouse;
    mouse.mouseButtons = platform::kMouseLeft;
    EXPECT_EQ(Poll(mouse).mouseHeld[kMouseButtonLeft], 0);

    ResetInputGlobals();
    EXPECT_EQ(s.keyEnable[scan::kZ], 1);
    EXPECT_EQ(s.padEnable, 1);
    // After a reset the hat reads as centred and the latch is open, so a hat pushed in the very
    // next poll counts. WaitFrame is what closes the latch for a hat already held.
    EXPECT_EQ(s.hat, -1);
    EXPECT_EQ(s.hatLatch, 1);
}

TEST_F(InputStateTest, AnInactiveWindowReadsEveryDeviceAsReleased) {
    InputFrame f = Pad(0, 0, -1000).Hold(scan::kZ).Hold(scan::kLeftCtrl).Hold(63);
    f.pad.bits = 0x10;
    f.mouseButtons = platform::kMouseLeft;
    f.mouseX = 10;
    f.mouseY = 10;
    // The devices still report everything as held; this flag alone has to empty the game's view of
    // them.
    f.active = false;
    const InputState& s = Poll(f);
    EXPECT_EQ(Held(s), "");
    EXPECT_EQ(s.gameKeyHeld, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(s.padBits, 0u);
    EXPECT_EQ(s.hat, -1);
    EXPECT_EQ(s.ctrlHeld, 0);
    EXPECT_EQ(s.functionHeld[5], 0);  // F5 (scan code 63)
    EXPECT_EQ(s.mouseHeld[kMouseButtonLeft], 0);
    EXPECT_EQ(s.rawKeys[scan::kZ], 1);  // the devices' own table still shows the key
    EXPECT_EQ(s.keys[scan::kZ], 0);
}

TEST_F(InputStateTest, MouseInGamePixels) {
    // Two window pixels make one game pixel, so (300, 200) reads as (150, 100). The 640 by 480
    // window then covers 320 by 240 game pixels, which is why x = 700 is clamped to 319.
    ScreenScale = 2;
    auto at = [](int x, int y, int buttons = 0, int wheel = 0) {
        InputFrame f;
        f.mouseX = x;
        f.mouseY = y;
        f.mouseButtons = buttons;
        f.wheel = wheel;
        return f;
    };
    const InputState& s = Poll(at(300, 200, 0, 2));
    EXPECT_EQ(s.mouseX, 150);
    EXPECT_EQ(s.mouseY, 100);
    EXPECT_EQ(s.mouseWheel, 0);  // the window was not active in the poll before
    Poll(at(310, 190, 0, 2));
    // Movement is in game pixels as well: 310 / 2 - 300 / 2 = 5.
    EXPECT_EQ(s.mouseDX, 5);
    EXPECT_EQ(s.mouseDY, -5);
    EXPECT_EQ(s.mouseWheel, 2);
    Poll(at(700, -5));
    EXPECT_EQ(s.mouseX, 319);  // clamped to the screen
    EXPECT_EQ(s.mouseY, 0);
    EXPECT_EQ(s.mouseRawX, 700);
    EXPECT_EQ(Poll(at(700, 10, platform::kMouseLeft)).mouseHeld[kMouseButtonLeft], 0);  // pressed outside
    // The button has to be let go first, so that the next press starts inside the screen and
    // counts.
    Poll(at(10, 10));
    EXPECT_EQ(Poll(at(10, 10, platform::kMouseLeft)).mousePressed[kMouseButtonLeft], 1);
    const InputState& dragged = Poll(at(900, 10, platform::kMouseLeft));  // dragged outside: still held
    EXPECT_EQ(dragged.mouseHeld[kMouseButtonLeft], 1);
    EXPECT_EQ(dragged.mousePressed[kMouseButtonLeft], 0);

    CurrentKeyConfig().mouseCursorShown = 0;
    Poll(at(10, 10));
    EXPECT_FALSE(platform::IsMouseCursorVisible());
    // The setting hides the pointer only over the game screen; at x = -10 it is visible again
    // although the setting is still 0.
    Poll(at(-10, 10));
    EXPECT_TRUE(platform::IsMouseCursorVisible());
}

TEST_F(InputStateTest, AMousePositionSetByTheGameShowsNoMovement) {
    ScreenScale = 2;
    InputFrame f;
    f.mouseX = 300;
    f.mouseY = 200;
    Poll(f);
    // The position is given in game pixels. The next poll measures movement from this point, so
    // the jump from (150, 100) does not show up as a drag.
    TheInputState.SetMousePosition(40, 30);
    int x = 0, y = 0;
    platform::GetMousePoint(x, y);
    EXPECT_EQ(x, 80);  // the pointer moves to drawn pixels
    EXPECT_EQ(y, 60);
    f.mouseX = 80;
    f.mouseY = 60;
    const InputState& s = Poll(f);
    EXPECT_EQ(s.mouseX, 40);
    EXPECT_EQ(s.mouseY, 30);
    EXPECT_EQ(s.mouseDX, 0);
    EXPECT_EQ(s.mouseDY, 0);

    // Any value an event writes: the drawn position and the next movement saturate.
    TheInputState.SetMousePosition(INT_MIN, INT_MAX);
    // Twice INT_MIN does not fit an int, so the drawn position stops at the limit instead of
    // wrapping to 0.
    EXPECT_EQ(s.mouseRawX, INT_MIN);
    EXPECT_EQ(s.mouseRawY, INT_MAX);
    Poll(f);
    // In x, 40 - INT_MIN is past INT_MAX and saturates. In y, 30 - INT_MAX fits, so the exact
    // difference is expected.
    EXPECT_EQ(s.mouseDX, INT_MAX);
    EXPECT_EQ(s.mouseDY, 30 - INT_MAX);
}

TEST_F(InputStateTest, TriggersAndSecondStickByPadFamily) {
    struct Case {
        int type;
        bool xinput;
        int layout;
        int rx, ry, z, rz;
        bool leftButton, rightButton;
        int leftTrigger, rightTrigger, stick2X, stick2Y;
    };
    // On the DualShock 4 rows an axis of -1000 to 1000 becomes 0 to 1000, but only while the
    // trigger's button is down: rx = 0 gives 500, and ry = 1000 with the button up gives 0. The
    // Switch Pro row has buttons only, so a trigger is 0 or 1000. For other pads, layout 0 reports
    // both triggers as -1 and takes the second stick from rx and ry instead of z and rz.
    const Case cases[] = {
        {platform::kPadXboxOne, true, 1, 100, 200, 0, 0, false, false, 1000, 0, 100, 200},
        {platform::kPadDualShock4, false, 1, 0, -1000, 300, 400, true, true, 500, 0, 300, 400},
        {platform::kPadDualShock4, false, 1, 0, 1000, 300, 400, true, false, 500, 0, 300, 400},
        {platform::kPadSwitchPro, false, 1, 100, 200, 300, 400, false, true, 0, 1000, 100, 200},
        {platform::kPadOther, false, 1, 0, 600, 300, 400, true, true, 1000, 600, 300, 400},
        {platform::kPadOther, false, 0, 0, 600, 300, 400, true, true, -1, -1, 0, 600},
    };
    for (const Case& c : cases) {
        CurrentKeyConfig().directInputLayout = c.layout;
        InputFrame f = Pad(platform::kPovCentred);
        f.pad.type = c.type;
        f.pad.isXInput = c.xinput;
        // Set for every row: the XInput pad scales 255 to 1000, while the other rows show that the
        // value is ignored for pads that are not XInput.
        f.pad.xinput.leftTrigger = 255;
        f.pad.direct.rx = c.rx;
        f.pad.direct.ry = c.ry;
        f.pad.direct.z = c.z;
        f.pad.direct.rz = c.rz;
        f.pad.direct.buttons[6] = c.leftButton;
        f.pad.direct.buttons[7] = c.rightButton;
        const InputState& s = Poll(f);
        EXPECT_EQ(s.leftTrigger, c.leftTrigger) << "type " << c.type;
        EXPECT_EQ(s.rightTrigger, c.rightTrigger) << "type " << c.type;
        EXPECT_EQ(s.stick2X, c.stick2X) << "type " << c.type;
        EXPECT_EQ(s.stick2Y, c.stick2Y) << "type " << c.type;
    }
}

TEST_F(InputStateTest, FunctionKeysPressAndF10Release) {
    const InputState& s = Poll(Keys({scan::kF10, scan::kF12}));
    EXPECT_EQ(s.functionPressed[10], 1);
    EXPECT_EQ(s.functionPressed[12], 1);
    EXPECT_EQ(Poll(Keys({scan::kF10})).functionPressed[10], 0);
    EXPECT_EQ(s.functionHeld[10], 1);
    // The release shows in the first poll that finds F10 up after it was down, and lasts for that
    // poll alone.
    EXPECT_EQ(Poll().f10Released, 1);
    EXPECT_EQ(Poll().f10Released, 0);
}

TEST_F(InputStateTest, AReplayRecordedOverScriptedFramesPlaysBackTheSameInputAndNumbers) {
    // Some frames of play, each drawing random numbers as the game would.
    const std::vector<InputFrame> played = [] {
        std::vector<InputFrame> frames;
        // Different periods and one long stretch of left, frames 101 to 279, give overlapping keys
        // and many runs of different lengths.
        for (int i = 0; i < 300; ++i) {
            InputFrame f;
            if (i % 7 < 3) f.Hold(scan::kUp);
            if (i % 11 == 0) f.Hold(scan::kZ);
            if (i > 100 && i < 280) f.Hold(scan::kLeft);
            if (i % 50 == 3) f.Hold(scan::kX).Hold(scan::kC);
            frames.push_back(f);
        }
        return frames;
    }();
    GameRandom(kRandomSet, 20240601);
    // The generator has to be set before this call, because the new record opens with a mark of
    // its current state.
    PrepareInputReplayForPass();
    ResetInputGlobals();
    std::vector<std::array<uint8_t, 8>> seen;
    std::vector<uint32_t> numbers;
    for (const InputFrame& f : played) {
        const InputState& s = Poll(f);
        seen.push_back({s.dirHeld[0], s.dirHeld[1], s.dirHeld[2], s.dirHeld[3], s.gameKeyHeld[0], s.gameKeyHeld[1],
                        s.gameKeyHeld[2], s.gameKeyHeld[3]});
        // One number is drawn after each poll, here and in the playback loop. The same count in
        // the same order keeps the two generator sequences in step.
        numbers.push_back(GameRandom(kRandomNext) % 100);
    }
    // The closing frames still wait in the pending run, outside the arrays, so they are stored to
    // give the record all 300.
    ActiveInputReplay.FlushRun();
    BeginReplayPlayback(ActiveInputReplay);

    // Back at the title: the replay reseeds the generator and drives the input; the devices are idle.
    GameRandom(kRandomSet, 1);
    // The state was just set to 1, so the numbers can match only if this call seeds the generator
    // from the record.
    PrepareInputReplayForPass();
    ResetInputGlobals();
    for (size_t i = 0; i < played.size(); ++i) {
        const InputState& s = Poll();
        std::array<uint8_t, 8> flags{s.dirHeld[0],     s.dirHeld[1],     s.dirHeld[2],     s.dirHeld[3],
                                     s.gameKeyHeld[0], s.gameKeyHeld[1], s.gameKeyHeld[2], s.gameKeyHeld[3]};
        ASSERT_EQ(flags, seen[i]) << "frame " << i;
        ASSERT_EQ(GameRandom(kRandomNext) % 100, numbers[i]) << "frame " << i;
    }
    EXPECT_EQ(ReplayEnded, 0);
    EXPECT_EQ(ActiveInputReplay.framesPlayed, 300);
    // Playing frame 300 does not end the replay; the next poll finds no data, sets the flag and is
    // counted as the 301st.
    Poll();
    EXPECT_EQ(ReplayEnded, 1);
    const int dir8 = TheInputState.dir8;
    Poll(Keys({scan::kDown}));  // an ended replay leaves the record as it was
    EXPECT_EQ(TheInputState.dir8, dir8);
    EXPECT_EQ(ActiveInputReplay.framesPlayed, 301);
}

TEST_F(InputStateTest, ReplayPlaybackReadsTheSteeringKeysFromTheDevices) {
    InputReplay record;
    // Three frames, one for each poll below, so the record does not run out during the test.
    record.codes = {kReplaySeedMark, 3};
    record.values = {1, kReplayRight};
    BeginReplayPlayback(record);
    PrepareInputReplayForPass();
    TheInputState.forcedKey[kBasicDecide] = 1;  // forcing does not reach the steering keys
    // Here the two views part: directions and gameKeyHeld come from the record, while keyHeld
    // still reads the keyboard, so left Shift shows up as sub.
    const InputState& s = Poll(Keys({scan::kLeftShift}));
    EXPECT_EQ(Held(s), "R");
    EXPECT_EQ(s.keyHeld[kGameDecide], 0);
    EXPECT_EQ(s.keyHeld[kGameSub], 1);
    EXPECT_EQ(Poll(Keys({scan::kZ})).keyHeld[kGameDecide], 1);
    // The Z key is really down, but the record holds only right, so the game does not see decide.
    EXPECT_EQ(s.gameKeyHeld[kGameDecide], 0);
    // During playback this key steers as cancel, although in normal play it belongs to no game
    // key.
    EXPECT_EQ(Poll(Keys({scan::kKanji})).keyHeld[kGameCancel], 1);
}

}  // namespace
