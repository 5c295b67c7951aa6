/*
 * Drives the input commands of the event interpreter from scripted device readings and checks what
 * they store or change. A test builds a list with a key-input, auto-input or input-control command
 * and starts it. It then feeds device frames: a poll turns each frame into the shared input state,
 * and the interpreter runs against that state. Results are read from one target variable, from the
 * interpreter's wait flag or from the input state itself. That state is global and outlasts a
 * list, so tests reset it wherever an earlier poll or switch must not show through. The last test
 * checks the drawing of a keyboard entry instead.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "data/database.h"
#include "interpreter/command_codes.h"
#include "interpreter/commands/input.h"
#include "interpreter/variable_store.h"
#include "pictures/screen_state.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "shell/input_state.h"
#include "shell/key_config.h"
#include "shell/startup_globals.h"
#include "support/fresh_graphics.h"
#include "support/golden.h"
#include "support/interpreter_world.h"
#include "support/screen_globals_scope.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::kNormalVariable0;

namespace scan = platform::scan;
using platform::InputFrame;
using testsupport::CommandList;
using testsupport::Plain;

constexpr int kKeyInput = static_cast<int>(CommandCode::KeyInput);
constexpr int kAutoInput = static_cast<int>(CommandCode::AutoInput);
constexpr int kInputControl = static_cast<int>(CommandCode::InputControl);
// What the target holds before a command stores into it.
constexpr int kUntouched = -5;

// Option words of the key-input command.
constexpr int kWait = 0x80;
// Tests the single key named by the third argument. Without this bit a device answers with
// whichever key it finds held.
constexpr int kTestOneKey = 0x1000;
// The device goes into bits 8 and up and its reading into the low four bits, so Device(4, 12) is
// 0x40C. A sub of 16 or more would run into kDecide, and a kind of 16 or more into kTestOneKey.
constexpr int Device(int kind, int sub = 0) {
    return kind << 8 | sub;
}
// These bits may be combined. When several chosen keys are held at once, decide (10) is stored
// ahead of cancel (11).
constexpr int kDecide = 0x10, kCancel = 0x20, kSub = 0x40;

// The third argument is left out altogether when no key is given, which is not the same as passing
// 0. For the touch device it carries the number of the touch point.
EventCommand KeyInput(int option, std::optional<int> key = std::nullopt) {
    std::vector<int32_t> arguments = {kNormalVariable0, option};
    if (key) arguments.push_back(*key);
    return Plain(kKeyInput, arguments);
}

// A frame is the complete state of the devices, not a change to it: a key missing from the next
// frame has been released.
InputFrame Keys(std::initializer_list<int> scans) {
    InputFrame frame;
    for (int s : scans) frame.Hold(s);
    return frame;
}
InputFrame Mouse(int x, int y, int buttons = 0, int wheel = 0) {
    InputFrame frame;
    frame.mouseX = x;
    frame.mouseY = y;
    frame.mouseButtons = buttons;
    frame.wheel = wheel;
    return frame;
}
// The hat is given in hundredths of a degree clockwise from up, so 9000 is right and 18000 is
// down. A negative y pushes the stick up.
InputFrame Pad(int x, int y, int pov = platform::kPovCentred, uint32_t bits = 0) {
    InputFrame frame;
    frame.pad.connected = true;
    frame.pad.direct.x = x;
    frame.pad.direct.y = y;
    frame.pad.direct.pov[0] = pov;
    frame.pad.bits = bits;
    return frame;
}

// A game world with scripted input: each frame polls the devices as a test gives them, then runs
// the interpreter once.
class InputCommandsTest : public ::testing::Test {
protected:
    // A scale of 1 lets mouse positions be compared unscaled. The default key configuration is put
    // back because the expected codes rest on which keys mean decide, cancel and sub.
    void SetUp() override {
        platform::StartScriptedInput();
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        CurrentKeyConfig() = KeyConfig();
    }
    void TearDown() override { platform::StopScriptedInput(); }

    // A new interpreter drops any wait or position left by the previous list. The target is filled
    // last with a value no case expects, so a stored 0 can be told from nothing stored. Input
    // switches and held keys survive this call; a test that wants them gone calls
    // ResetInputGlobals.
    void Start(std::vector<EventCommand> commands) {
        interpreter = EventInterpreter();
        interpreter.ownCommands = CommandList(std::move(commands));
        interpreter.Start(interpreter.ownCommands, -1, -1);
        SetNumberVariable(kNormalVariable0, kUntouched);
    }
    static void Poll(const InputFrame& frame) {
        platform::QueueInputFrame(frame);
        TheInputState.Poll();
    }
    // The poll comes first, so a command sees the devices as they are in this very frame.
    void Frame(const InputFrame& frame) {
        Poll(frame);
        world.RunFrame(interpreter);
    }
    static int Stored() { return GetNumberVariable(kNormalVariable0); }

    // Members are destroyed in reverse order, so the interpreter goes before the world it ran in.
    // All of them exist before SetUp changes the screen size.
    testsupport::InterpreterWorld world;
    testsupport::ScreenGlobalsScope screen;
    EventInterpreter interpreter;
};

TEST_F(InputCommandsTest, WithoutWaitTheKeyInputStoresWhatIsHeldNowZeroIncluded) {
    // The full trigger, 255, is expected as 1000, while the Z and Rx axes come back as they were
    // given. Rx is read both as a raw axis (reading 12) and as part of the second stick (reading
    // 6).
    InputFrame hatRight = Pad(0, 0, 9000), xinput = Pad(0, 0);
    xinput.pad.isXInput = true;
    xinput.pad.xinput.leftTrigger = 255;
    xinput.pad.direct.z = 300;
    xinput.pad.direct.rx = -200;
    // Expected values by device: 10 to 12 are decide, cancel and sub, 20 to 22 the mouse buttons,
    // 100 plus the scan code a keyboard key, 300 and up a pad button. Directions follow the
    // numeric keypad: 8 up, 2 down, 4 left, 6 right, 9 up and right. Stick angles are tenths of a
    // degree clockwise from right, so (700, 700) gives 450 and up gives 2700. The distance of
    // (600, -800) is 1000.
    struct Case {
        const char* name;
        InputFrame frame;
        int option;
        std::optional<int> key;
        int expected;
    } cases[] = {
        {"decide", Keys({scan::kZ}), kDecide, {}, 10},
        {"decide by Enter", Keys({scan::kEnter}), kDecide | kCancel, {}, 10},
        {"cancel", Keys({scan::kX}), kDecide | kCancel, {}, 11},
        {"decide and cancel", Keys({scan::kZ, scan::kX}), kDecide | kCancel, {}, 10},
        {"sub", Keys({scan::kC}), kDecide | kCancel | kSub, {}, 12},
        {"sub not chosen", Keys({scan::kC}), kDecide | kCancel, {}, 0},
        {"four ways", Keys({scan::kLeft}), Device(0, 1), {}, 4},
        {"eight ways", Keys({scan::kUp, scan::kRight}), Device(0, 2), {}, 9},
        {"up", Keys({scan::kUp}), Device(0, 3), {}, 8},
        {"up, down held", Keys({scan::kDown}), Device(0, 3), {}, 0},
        {"vertical", Keys({scan::kDown}), Device(0, 7), {}, 2},
        {"horizontal", Keys({scan::kRight}), Device(0, 8), {}, 6},
        {"keys before directions", Keys({scan::kZ, scan::kUp}), kDecide | Device(0, 3), {}, 10},
        {"any keyboard key", Keys({scan::kZ}), Device(1), {}, 144},
        {"Space is never taken", Keys({scan::kSpace}), Device(1), {}, 0},
        {"one keyboard key", Keys({scan::kUp}), Device(1) | kTestOneKey, 100 + scan::kUp, 300},
        {"one keyboard key, not held", Keys({scan::kZ}), Device(1) | kTestOneKey, 100 + scan::kUp, 0},
        {"pad button", Pad(0, 0, platform::kPovCentred, 0x20), Device(2), {}, 302},
        {"left button", Mouse(1, 1, platform::kMouseLeft), Device(3) | kDecide | kCancel, {}, 20},
        {"right button", Mouse(1, 1, platform::kMouseRight), Device(3) | kDecide | kCancel, {}, 21},
        {"middle button", Mouse(1, 1, platform::kMouseMiddle), Device(3) | kSub, {}, 22},
        {"left button not chosen", Mouse(1, 1, platform::kMouseLeft), Device(3) | kCancel, {}, 0},
        {"mouse x", Mouse(123, 45), Device(3, 1), {}, 123},
        {"mouse y", Mouse(123, 45), Device(3, 2), {}, 45},
        {"wheel", Mouse(0, 0, 0, -2), Device(3, 3), {}, -2},
        {"stick vertical", Pad(300, -1000), Device(4, 1), {}, -1000},
        {"stick horizontal", Pad(300, -1000), Device(4, 2), {}, 300},
        {"stick up", Pad(0, -1000), Device(4, 3), {}, 2700},
        {"stick right", Pad(1000, 0), Device(4, 3), {}, 0},
        {"stick down", Pad(0, 1000), Device(4, 3), {}, 900},
        {"stick left", Pad(-1000, 0), Device(4, 3), {}, 1800},
        {"stick down right", Pad(700, 700), Device(4, 3), {}, 450},
        {"stick distance", Pad(600, -800), Device(4, 4), {}, 1000},
        {"trigger button not held", Pad(0, 0), Device(4, 9), {}, 0},
        {"left trigger", xinput, Device(4, 9), {}, 1000},
        {"Z axis", xinput, Device(4, 11), {}, 300},
        {"raw Rx", xinput, Device(4, 12), {}, -200},
        {"second stick", xinput, Device(4, 6), {}, -200},
        {"hat centred", Pad(0, 0), Device(5, 2), {}, 0},
        {"hat four ways", hatRight, Device(5, 1), {}, 6},
        {"hat eight ways", Pad(0, 0, 4500), Device(5, 2), {}, 9},
        {"hat up, a diagonal included", Pad(0, 0, 31500), Device(5, 3), {}, 8},
        {"hat left", Pad(0, 0, 31500), Device(5, 5), {}, 4},
        {"hat down", Pad(0, 0, 18000), Device(5, 4), {}, 2},
        {"hat vertical", Pad(0, 0, 13500), Device(5, 7), {}, 2},
        {"hat horizontal", Pad(0, 0, 13500), Device(5, 8), {}, 6},
        {"hat right, up held", Pad(0, 0, 0), Device(5, 6), {}, 0},
        {"no touch point", InputFrame(), Device(6, 1), 0, -1},
        {"unknown device", Keys({scan::kZ}), Device(7) | kDecide, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInputGlobals();
        Start({KeyInput(c.option, c.key)});
        // The wheel counts from the second poll of an active window on.
        Poll(c.frame);
        // With the same frame polled twice, a key is already held and no longer newly pressed when
        // the command runs. A command without a wait has to report it all the same, and to end in
        // this one frame even when it stores 0.
        Frame(c.frame);
        EXPECT_EQ(Stored(), c.expected);
        EXPECT_FALSE(interpreter.IsRunning());
    }
}

// Follows a waiting command frame by frame. Input that was already down when the wait began does
// not count: a held decide key must be let go and pressed again. With key 2 still held, a new key
// 3 ends the wait with 103. For the pad, a button down in the wait's first frame is passed over
// too, whereas the sub key pressed in that frame is taken at once.
TEST_F(InputCommandsTest, AWaitingKeyInputEndsOnTheFirstValueOtherThanZero) {
    const InputFrame none;
    InputFrame leftHeld = Mouse(0, 0, platform::kMouseLeft);
    struct Step {
        InputFrame frame;
        std::optional<int> stored;  // none: still waiting
    };
    struct Case {
        const char* name;
        int option;
        std::vector<InputFrame> before;  // polled before the command runs
        std::vector<Step> steps;
    } cases[] = {
        {"cancel", kWait | kDecide | kCancel, {}, {{none, {}}, {Keys({scan::kX}), 11}}},
        {"decide and cancel at once", kWait | kDecide | kCancel, {}, {{none, {}}, {Keys({scan::kZ, scan::kX}), 10}}},
        {"a held decide key is pressed again",
         kWait | kDecide,
         {Keys({scan::kZ})},
         {{Keys({scan::kZ}), {}}, {none, {}}, {Keys({scan::kZ}), 10}}},
        {"sub", kWait | kSub, {}, {{Keys({scan::kC}), 12}}},
        {"a held key is passed over", kWait | Device(1), {Keys({2})}, {{Keys({2}), {}}, {Keys({2, 3}), 103}}},
        {"a held pad button is passed over",
         kWait | Device(2),
         {},
         {{Pad(0, 0, -1, 0x10), {}}, {Pad(0, 0, -1, 0x10), {}}, {Pad(0, 0), {}}, {Pad(0, 0, -1, 0x10), 301}}},
        {"a held mouse button is passed over",
         kWait | Device(3) | kDecide,
         {leftHeld},
         {{leftHeld, {}}, {none, {}}, {leftHeld, 20}}},
        {"mouse x 0 keeps waiting", kWait | Device(3, 1), {}, {{Mouse(0, 9), {}}, {Mouse(5, 9), 5}}},
        {"a centred stick keeps waiting", kWait | Device(4, 3), {}, {{Pad(0, 0), {}}, {Pad(0, 1000), 900}}},
        {"hat", kWait | Device(5, 2), {}, {{Pad(0, 0), {}}, {Pad(0, 0, 22500), 1}}},
        // Readings that are never other than 0 do not hold the event for ever; no touch is -1.
        {"touch ends at once", kWait | Device(6, 1), {}, {{none, -1}}},
        {"unknown device", kWait | Device(9), {}, {{none, 0}}},
        {"mouse reading nothing", kWait | Device(3, 4), {}, {{none, 0}}},
        {"no basic key chosen", kWait | Device(0, 9), {}, {{none, 0}}},
        {"a pad code that tests no button", kWait | Device(2) | kTestOneKey, {}, {{none, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInputGlobals();
        for (const InputFrame& frame : c.before) Poll(frame);
        std::optional<int> key;
        if (c.option & kTestOneKey) key = 300;
        // The auto-input command gives the list something to do after the wait, so the checks
        // below can tell a wait that has ended from a list that has ended.
        Start({KeyInput(c.option, key), Plain(kAutoInput, {0x01})});
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            Frame(c.steps[i].frame);
            EXPECT_EQ(interpreter.keyWait, !c.steps[i].stored.has_value());
            // While the command still waits, the target must keep its old value: a reading of 0 is
            // not written either.
            EXPECT_EQ(Stored(), c.steps[i].stored.value_or(kUntouched));
        }
        // The list goes on in the next frame.
        EXPECT_TRUE(interpreter.IsRunning());
        Frame(none);
        EXPECT_FALSE(interpreter.IsRunning());
    }
}

TEST_F(InputCommandsTest, AWaitNeitherStoresNorEndsWhileAKeyboardEntryIsOpen) {
    Start({KeyInput(kWait | kDecide | kCancel)});
    Frame(InputFrame());
    CurrentScreenState.keyboardInputState = 1;
    Frame(Keys({scan::kX}));
    EXPECT_TRUE(interpreter.keyWait);
    EXPECT_EQ(Stored(), kUntouched);
    CurrentScreenState.keyboardInputState = 0;
    // Cancel was pressed only while the entry was open and is released here. Storing 10 and not 11
    // shows that the earlier press was not saved up.
    Frame(Keys({scan::kZ}));
    EXPECT_FALSE(interpreter.keyWait);
    EXPECT_EQ(Stored(), 10);
}

TEST_F(InputCommandsTest, MissingArgumentsCountAsZero) {
    struct Case {
        EventCommand command;
        int expected;
    } cases[] = {
        // No option: the basic keys with nothing chosen.
        {Plain(kKeyInput, {kNormalVariable0}), 0},
        // No touch point number: point 0, which is not there.
        {Plain(kKeyInput, {kNormalVariable0, Device(6, 1)}), -1},
        // The one-key bit without a key: any key.
        {Plain(kKeyInput, {kNormalVariable0, Device(1) | kTestOneKey}), 144},
    };
    for (const Case& c : cases) {
        ResetInputGlobals();
        Start({c.command});
        // The decide key is held in each case, so the 0 and the -1 come from the missing arguments
        // and not from idle devices.
        Frame(Keys({scan::kZ}));
        EXPECT_FALSE(interpreter.IsRunning());
        EXPECT_EQ(Stored(), c.expected);
    }
    // A missing key code is 0 (key entry 0), a missing mouse position (0, 0).
    ResetInputGlobals();
    // Bits 28 and up choose the device: 0 the basic keys, 1 the keyboard, 2 the mouse. For the
    // mouse, 0x08 sets the position. For input control, 0x100 switches off.
    Start({Plain(kAutoInput, {1 << 28}), Plain(kAutoInput, {2 << 28 | 0x08}), Plain(kInputControl, {1 << 28 | 0x100})});
    world.RunFrame(interpreter);
    EXPECT_FALSE(interpreter.IsRunning());
    EXPECT_EQ(TheInputState.forcedKeys[0], 1);
    EXPECT_EQ(TheInputState.forcedMouseX, 0);
    EXPECT_EQ(TheInputState.forcedMouseY, 0);
    EXPECT_EQ(TheInputState.keyEnable[0], 0);
    // The neighbouring entry stays on, so a missing key code must not be read as every key.
    EXPECT_EQ(TheInputState.keyEnable[1], 1);
}

TEST_F(InputCommandsTest, AWaitThatLostItsCommandEnds) {
    // As a damaged save could leave it: waiting at the start of a list.
    Start({KeyInput(kWait | kDecide)});
    interpreter.keyWait = true;
    // Called directly before any frame has run, so there is no key-input command behind the
    // current position to take options from. The wait is dropped and nothing is stored; keeping it
    // would leave the event with nothing that could end it.
    EvaluateKeyInput(interpreter);
    EXPECT_FALSE(interpreter.keyWait);
    EXPECT_EQ(Stored(), kUntouched);
}

TEST_F(InputCommandsTest, AutoInputPressesForTheNextPollOnly) {
    // The second variable is used because Start overwrites the first.
    SetNumberVariable(kNormalVariable0 + 1, 30);
    // The entry is the code less 100, held within 0 to 255: 144 gives 44, 50 would be -50 and
    // gives 0, 400 would be 300 and gives 255.
    struct KeyCase {
        int code;
        size_t entry;
    } keyCases[] = {{144, 44}, {50, 0}, {400, 255}, {100, 0}, {355, 255}};
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.code);
        ResetInputGlobals();
        Start({Plain(kAutoInput, {1 << 28, c.code})});
        world.RunFrame(interpreter);
        for (size_t i = 0; i < TheInputState.forcedKeys.size(); ++i)
            EXPECT_EQ(TheInputState.forcedKeys[i], i == c.entry);
    }

    ResetInputGlobals();
    // Here 0x01 is decide and 0x80 is up, and code 128 is entry 28, the Enter key. The mouse x is
    // passed as a variable number and read as 30, while the 40 is taken literally.
    Start({Plain(kAutoInput, {0x01 | 0x80}), Plain(kAutoInput, {1 << 28, 128}),
           Plain(kAutoInput, {static_cast<int>(2u << 28 | 0x01 | 0x08), kNormalVariable0 + 1, 40}),
           Plain(kAutoInput, {static_cast<int>(2u << 28 | 0x10), 3}), Plain(kAutoInput, {3 << 28 | 0xFF, 144})});
    world.RunFrame(interpreter);
    // Nothing is held on the devices in this poll, so whatever the state reports comes from the
    // forced input. The next empty poll must find it used up.
    Poll(InputFrame());
    const InputState& input = TheInputState;
    EXPECT_EQ(input.gameKeyHeld[kGameDecide], 1);
    EXPECT_EQ(input.dirHeld[kDirUp], 1);
    EXPECT_EQ(input.dirHeld[kDirDown], 0);
    EXPECT_EQ(input.textEntryEnd, 1);  // a forced Enter ends an open keyboard entry
    EXPECT_EQ(input.mouseHeld[kMouseButtonLeft], 1);
    EXPECT_EQ(input.mouseX, 30);
    EXPECT_EQ(input.mouseY, 40);
    EXPECT_EQ(input.mouseWheel, 3);
    Poll(InputFrame());
    EXPECT_EQ(input.gameKeyHeld[kGameDecide], 0);
    EXPECT_EQ(input.dirHeld[kDirUp], 0);
    EXPECT_EQ(input.textEntryEnd, 0);
    EXPECT_EQ(input.mouseHeld[kMouseButtonLeft], 0);
}

TEST_F(InputCommandsTest, InputControlSwitchesKeysForTheDevicesAndThePlayer) {
    const InputState& input = TheInputState;
    // 0x100 takes a key from the player only; 0x200 and 0x300 take it from the devices as well; 0
    // leaves both on.
    struct Case {
        uint32_t mode;
        uint8_t device, player;
    } cases[] = {{0x100, 1, 0}, {0x200, 0, 0}, {0x300, 0, 0}, {0x000, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ResetInputGlobals();
        Start({Plain(kInputControl, {static_cast<int>(c.mode | 0x01 | 0x80)})});
        Frame(InputFrame());
        for (BasicKey key : {kBasicDecide, kBasicUp}) {
            EXPECT_EQ(input.deviceEnable[key], c.device);
            EXPECT_EQ(input.playerEnable[key], c.player);
        }
        EXPECT_EQ(input.deviceEnable[kBasicCancel], 1);
        EXPECT_EQ(input.playerEnable[kBasicDown], 1);
        // Taken only from the player, the decide key still answers the key-input command.
        Start({KeyInput(kDecide)});
        // No reset comes between the two lists, so the switch made by the first is still in force
        // when the key-input command reads the decide key.
        Frame(Keys({scan::kZ}));
        EXPECT_EQ(Stored(), c.device == 1 ? 10 : 0);
    }

    // One key by code, every key by a literal -1, and -1 from a variable: key entry 0.
    auto enabledKeys = [&] {
        // Each entry is 0 or 1, so the sum is the number of keys switched on, 256 when none is
        // off.
        int count = 0;
        for (uint8_t e : input.keyEnable) count += e;
        return count;
    };
    SetNumberVariable(kNormalVariable0 + 1, -1);
    ResetInputGlobals();
    Start({Plain(kInputControl, {1 << 28 | 0x100, 144})});
    world.RunFrame(interpreter);
    EXPECT_EQ(input.keyEnable[44], 0);
    EXPECT_EQ(enabledKeys(), 255);
    Start({Plain(kInputControl, {1 << 28 | 0x100, -1})});
    world.RunFrame(interpreter);
    EXPECT_EQ(enabledKeys(), 0);
    // From here back to the code 144 the counts build on each other: 256 less one is 255, the
    // literal -1 brings it to 0, and this list switches a single key on again. Read from a
    // variable, -1 is an ordinary code below 100 and so lands on entry 0.
    Start({Plain(kInputControl, {1 << 28, kNormalVariable0 + 1})});
    world.RunFrame(interpreter);
    EXPECT_EQ(enabledKeys(), 1);
    EXPECT_EQ(input.keyEnable[0], 1);

    Start({Plain(kInputControl, {1 << 28 | 0x101}), Plain(kInputControl, {1 << 28 | 0x102})});
    world.RunFrame(interpreter);
    EXPECT_EQ(input.mouseEnable, 0);
    EXPECT_EQ(input.padEnable, 0);
    // 0x003 switches the keyboard, the mouse and the pad on together, all 256 keys included.
    Start({Plain(kInputControl, {1 << 28 | 0x003})});
    world.RunFrame(interpreter);
    EXPECT_EQ(input.mouseEnable, 1);
    EXPECT_EQ(input.padEnable, 1);
    EXPECT_EQ(enabledKeys(), 256);
}

// The keyboard entry drawn with the game's colours: yellow text, a blue background and a red line
// under the composed text, whose converted part is "な", against tests/golden/
// interpreter_keyboard_entry.png (GAME_UPDATE_GOLDENS=1 writes it anew; look at it before
// committing).
TEST_F(InputCommandsTest, AnOpenKeyboardEntryIsDrawnWithTheGamesColours) {
    testsupport::FreshGraphics graphics;
    ScreenWidth = 120;
    ScreenHeight = 32;
    ASSERT_TRUE(platform::OpenWindow(ScreenWidth, ScreenHeight, 32));
    platform::SetDrawTarget(platform::kBackBufferTarget);
    platform::ResetDefaultFont();
    // System database type 12, entries 10 to 12: red, green and blue in fields 0 to 2.
    // A value above 255 counts as 255, a negative one as 0.
    DbDataTable& table = SystemDatabase.tables[12];
    table.fieldCodes = {kIntFieldCode, kIntFieldCode + 1, kIntFieldCode + 2};
    const int colors[3][3] = {{255, 255, 0}, {0, 0, 160}, {300, -7, 0}};
    // Thirteen entries are needed for index 12 to exist.
    table.entries.resize(13);
    for (int e = 0; e < 3; ++e) table.entries[10 + e].ints.assign(colors[e], colors[e] + 3);
    CurrentScreenState.keyboardTextX = 4;
    CurrentScreenState.keyboardTextY = 8;
    CurrentScreenState.keyboardTextAntialias = 1;

    // The entry of the innermost call is the one drawn.
    interpreter.children.emplace_back();
    EventInterpreter& child = interpreter.children.back();
    child.keyInputHandle = KeyboardEntryHandle::Open(40, true);
    ASSERT_TRUE(child.keyInputHandle.IsOpen());
    platform::SetTextEntryText(child.keyInputHandle.Get(), "ab");
    platform::ActivateTextEntry(child.keyInputHandle.Get());
    // Start 1 and length 1 mark the second character as the converted part. The event is only
    // queued here; the pump below has to run before drawing, or the composed text would be
    // missing.
    platform::PostTextEditingEvent("かな", 1, 1);
    platform::PumpMessages();

    platform::BackBuffer().Fill(platform::RgbColour(40, 40, 40));
    interpreter.ApplyTextInputColors();
    EXPECT_EQ(platform::DefaultFontInfo().type, platform::kFontTypeAntialiasing8x8);
    EXPECT_EQ(platform::GetTextEntryColors().compositionUnderline, 0xFF0000u);
    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "interpreter_keyboard_entry"));

    // Without an open entry nothing is drawn.
    child.keyInputHandle.Release();
    platform::BackBuffer().Fill(platform::RgbColour(40, 40, 40));
    interpreter.ApplyTextInputColors();
    // A back buffer still of one colour proves that nothing was drawn over the fill.
    for (uint32_t pixel : platform::BackBuffer().pixels) ASSERT_EQ(pixel, platform::BackBuffer().pixels[0]);
    platform::ResetDefaultFont();
    platform::CloseWindow();
}

}  // namespace
