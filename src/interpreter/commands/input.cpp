/*
 * Reads the keyboard, mouse, pad and touch for event commands, feeds simulated input, switches
 * inputs on and off, and draws the open text entry. A key-input command goes through CmdKeyInput
 * to EvaluateKeyInput, which picks a reader by the device bits and stores one number in the
 * command's target variable. With the wait bit, the interpreter's keyWait stays set and later
 * evaluations repeat the reading until it gives a value. What is read comes largely from the
 * shared TheInputState, to which the auto-input and input-control commands write their forced
 * values and enable flags. The text entry is separate: its colours, font and position come from
 * the system database and the screen state.
 */
#include "interpreter/commands/input.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "core/run_values.h"
#include "data/database.h"
#include "interpreter/command_arguments.h"
#include "platform/font.h"
#include "platform/input.h"
#include "platform/text_input.h"
#include "services/input_state.h"
#include "services/key_config.h"
#include "state/screen_state.h"

namespace {

// The key-input command's option word (int argument 2).
constexpr int kSubChoiceMask = 0x0F;
constexpr int kDecideBit = 0x10;  // also the left mouse button
constexpr int kCancelBit = 0x20;  // also the right mouse button
constexpr int kSubBit = 0x40;     // also the middle mouse button
// Decides between two meanings of a key: without this bit a reading takes what is held now and
// stores even 0; with it, new presses or repeats count and a 0 normally keeps the event waiting.
constexpr int kWaitBit = 0x80;
// The device sits in bits 8 to 11, above the sub-choice and the flag bits. Option 0x0302 gives
// device 3, the mouse, with sub-choice 2, its y position.
constexpr int kDeviceShift = 8;
constexpr int kDeviceMask = 0x0F;
constexpr int kTestOneKeyBit = 0x1000;
// The key or button to test: int argument 3, read only from a command of at least four int
// arguments (the code included).
constexpr size_t kArgKeyToTest = 3;
// The code is argument 0, so an argument with index 3 exists only when the count is at least 4.
constexpr size_t kKeyInputArgumentsWithKey = 4;

// Device kinds of the key-input command; 7 to 15 read nothing.
enum Device : int {
    kDeviceBasicKeys = 0,
    kDeviceKeyboard = 1,
    kDevicePadButtons = 2,
    kDeviceMouse = 3,
    kDevicePadAxes = 4,
    kDevicePadHat = 5,
    kDeviceTouch = 6,
};

// What the key-input command stores for the basic keys and the mouse buttons.
constexpr int kDecideValue = 10;
constexpr int kCancelValue = 11;
constexpr int kSubValue = 12;
constexpr int kMouseLeftValue = 20;
constexpr int kMouseRightValue = 21;
constexpr int kMouseMiddleValue = 22;
// The touch kind's value while there is no such touch point.
constexpr int kNoTouch = -1;

// Hat values in hundredths of a degree, clockwise from up.
constexpr int kHatUp = 0;
constexpr int kHatUpRight = 4500;
constexpr int kHatRight = 9000;
constexpr int kHatDownRight = 13500;
constexpr int kHatDown = 18000;
constexpr int kHatDownLeft = 22500;
constexpr int kHatLeft = 27000;
constexpr int kHatUpLeft = 31500;

// The keyboard text entry's state (system variable 39) while an entry is open.
constexpr int kKeyEntryOpen = 1;

// The auto-input and input-control commands: the kind in the top four bits of int argument 1.
constexpr int kKindShift = 28;
// The kinds are unsigned to match the option word, which is shifted as unsigned: a set top bit
// then gives a kind from 8 to 15, which no case takes, rather than a negative number.
enum AutoInputKind : uint32_t { kAutoBasicKeys = 0, kAutoKeyboardKey = 1, kAutoMouse = 2 };
enum ControlKind : uint32_t { kControlBasicKeys = 0, kControlDevices = 1 };
// Auto-input mouse bits.
constexpr uint32_t kAutoLeft = 0x01;
constexpr uint32_t kAutoRight = 0x02;
constexpr uint32_t kAutoMiddle = 0x04;
constexpr uint32_t kAutoPosition = 0x08;
constexpr uint32_t kAutoWheel = 0x10;
// Input-control modes: of the basic keys, 0x100 takes a key from the player's movement and
// action only, 0x200 (with or without 0x100) switches it off entirely; of the devices, 0x100
// switches off.
constexpr uint32_t kControlPlayerOff = 0x100;
constexpr uint32_t kControlDeviceOff = 0x200;
constexpr uint32_t kControlDevicesOff = 0x100;
constexpr uint32_t kControlDeviceSelect = 0x0F;
enum ControlDevice : uint32_t { kControlOneKey = 0, kControlMouse = 1, kControlPad = 2, kControlAll = 3 };
// Int argument 2 of the input control of one key, as stored: every key.
constexpr int kAllKeys = -1;

// The bits that name the basic keys in the auto-input and input-control commands.
struct BasicKeyBit {
    uint32_t bit;
    BasicKey key;
};
// Bit 0x08 names no key. An option with 0x81 in its low byte names decide and up, and both
// commands that walk this table leave the keys of unset bits as they were.
constexpr BasicKeyBit kBasicKeyBits[] = {
    {0x01, kBasicDecide}, {0x02, kBasicCancel}, {0x04, kBasicSub}, {0x10, kBasicDown},
    {0x20, kBasicLeft},   {0x40, kBasicRight},  {0x80, kBasicUp},
};

// The text entry's colours: system database type 12, entries 10 to 12, fields 0 to 2 as red,
// green and blue.
constexpr int kEntryColorType = 12;
// Entry 10 colours the text, 11 the background of the composition and 12 its underline and the
// input mode text.
constexpr int kEntryColorFirst = 10;
// Font looks of the text entry (system variable 42) as font types.
constexpr int kEntryFontTypes[] = {platform::kFontTypeNormal, platform::kFontTypeAntialiasing8x8,
                                   platform::kFontTypeEdge, platform::kFontTypeAntialiasingEdge8x8};

// The entry of a key table that a key code names (code - 100), kept inside the table.
size_t KeyTableIndex(int code) {
    // The subtraction is done in 64 bits because a code near INT32_MIN would overflow an int. Code
    // 130 gives entry 30; code 40 lies below the table and gives entry 0, so an out-of-range code
    // acts on the first or last key instead of on none.
    return static_cast<size_t>(std::clamp<int64_t>(int64_t{code} - kKeyboardCodeFirst, 0, platform::kKeyTableSize - 1));
}

// The basic keys: decide, cancel and sub first, then the direction the
// sub-choice names.
int ReadBasicKeys(int option, bool wait) {
    const InputState& input = TheInputState;
    const ScreenState& screen = CurrentScreenState;
    // A held key that repeats (decide or cancel with their repeat option on) keeps the waiting
    // direction reads to new presses.
    bool repeatsAllowed = true;
    // The order of the tests is the priority: with decide and a direction active in the same
    // frame, decide is returned and the direction is not looked at. A key whose bit is missing
    // from the option neither counts nor holds back repeats.
    if (option & kDecideBit) {
        int v;
        if (!wait)
            v = input.gameKeyHeld[kGameDecide];
        else if (screen.decideKeyRepeat == 1)
            v = input.gameKeyPressed[kGameDecide] || input.decideRepeat;
        else
            v = input.gameKeyPressed[kGameDecide];
        // Set before the return below and also when decide gives nothing in this frame: between
        // two repeats of a held decide key, the repeats of cancel and of the directions must stay
        // silent too.
        if (input.gameKeyHeld[kGameDecide] && (screen.decideKeyRepeat & 1)) repeatsAllowed = false;
        if (v != 0) return kDecideValue;
    }
    if (option & kCancelBit) {
        int v;
        // Works as for decide, except that cancel's own repeat gives way while a repeating decide
        // key is held. A new press of cancel still counts.
        if (!wait)
            v = input.gameKeyHeld[kGameCancel];
        else if (screen.cancelKeyRepeat == 1)
            v = input.gameKeyPressed[kGameCancel] || (repeatsAllowed && input.cancelRepeat);
        else
            v = input.gameKeyPressed[kGameCancel];
        if (input.gameKeyHeld[kGameCancel] && (screen.cancelKeyRepeat & 1)) repeatsAllowed = false;
        if (v != 0) return kCancelValue;
    }
    if (option & kSubBit) {
        // The sub key has no repeat option, so a wait takes only a new press and a held sub key
        // leaves the repeats of the directions alone.
        const int v = wait ? input.gameKeyPressed[kGameSub] : input.gameKeyHeld[kGameSub];
        if (v != 0) return kSubValue;
    }
    // Used by the combined readings (sub-choices 1, 2, 7 and 8), which take nothing but the repeat
    // value while waiting; a suppressed repeat therefore reads as 0.
    auto repeated = [&](int value) { return repeatsAllowed ? value : 0; };
    // One direction: held; waiting, newly pressed or repeating while held.
    auto single = [&](Direction direction, int value) {
        if (!wait) return input.dirHeld[direction] ? value : 0;
        // dir4Repeat serves only as the pulse here, whatever direction it holds; the direction
        // asked for must itself be held.
        const bool repeat = input.dirHeld[direction] && input.dir4Repeat != 0 && repeatsAllowed;
        // The conditional binds more loosely than the or: a new press or a repeat, either one,
        // gives the value.
        return input.dirPressed[direction] || repeat ? value : 0;
    };
    // Directions are numbered as on a number pad: 8 up, 2 down, 4 left, 6 right. Sub-choice 0 and
    // those from 9 on read no direction, which suits a command that asks for buttons only.
    switch (option & kSubChoiceMask) {
        case 1:
            return wait ? repeated(input.dir4Repeat) : input.dir4;
        case 2:
            return wait ? repeated(input.dir8Repeat) : input.dir8;
        case 3:
            return single(kDirUp, 8);
        case 4:
            return single(kDirDown, 2);
        case 5:
            return single(kDirLeft, 4);
        case 6:
            return single(kDirRight, 6);
        case 7:
            return wait ? repeated(input.dirVerticalRepeat) : input.dirVertical;
        case 8:
            return wait ? repeated(input.dirHorizontalRepeat) : input.dirHorizontal;
        default:
            return 0;
    }
}

int ReadMouse(int option, bool wait) {
    const InputState& input = TheInputState;
    switch (option & kSubChoiceMask) {
        case 0: {
            // Only the buttons tell a new press from a held one; the position and the wheel below
            // read the same whether the command waits or not.
            const auto& buttons = wait ? input.mousePressed : input.mouseHeld;
            if ((option & kDecideBit) && buttons[kMouseButtonLeft]) return kMouseLeftValue;
            if ((option & kCancelBit) && buttons[kMouseButtonRight]) return kMouseRightValue;
            if ((option & kSubBit) && buttons[kMouseButtonMiddle]) return kMouseMiddleValue;
            return 0;
        }
        case 1:
            return input.mouseX;
        case 2:
            return input.mouseY;
        case 3:
            return input.mouseWheel;
        default:
            return 0;
    }
}

// Axes have no new press, so there is no wait flag: a waiting command ends on the first reading
// that is not 0, and an axis already tilted ends it at once.
int ReadPadAxes(int option) {
    const InputState& input = TheInputState;
    switch (option & kSubChoiceMask) {
        case 1:
            return input.stick1Y;
        case 2:
            return input.stick1X;
        case 3:
            return StickAngle(input.stick1X, input.stick1Y);
        case 4:
            return StickDistance(input.stick1X, input.stick1Y);
        case 5:
            return input.stick2Y;
        case 6:
            return input.stick2X;
        case 7:
            return StickAngle(input.stick2X, input.stick2Y);
        case 8:
            return StickDistance(input.stick2X, input.stick2Y);
        case 9:
            return input.leftTrigger;
        case 10:
            return input.rightTrigger;
        case 11:
            return input.padZ;
        case 12:
            return input.rawRx;
        case 13:
            return input.rawRy;
        case 14:
            return input.rawRz;
        default:
            return 0;
    }
}

int ReadPadHat(int option) {
    const InputState& input = TheInputState;
    const int hat = input.hat;
    // Centred has to be sorted out first, since the comparisons below take any number for an
    // angle.
    if (hat == platform::kPovCentred) return 0;
    // Up spans the point where the angle wraps, so it is two ranges joined by an or, while the
    // other three are one range each. The bounds are inclusive, so a diagonal belongs to both
    // neighbours: 4500 counts as up and as right.
    const bool up = hat <= kHatUpRight || hat >= kHatUpLeft;
    const bool down = hat >= kHatDownRight && hat <= kHatDownLeft;
    const bool left = hat >= kHatDownLeft && hat <= kHatUpLeft;
    const bool right = hat >= kHatUpRight && hat <= kHatDownRight;
    switch (option & kSubChoiceMask) {
        case 1:
            // This choice uses hat4, the four-way value kept beside the raw angle, and answers
            // only to the four exact angles.
            switch (input.hat4) {
                case kHatUp:
                    return 8;
                case kHatRight:
                    return 6;
                case kHatDown:
                    return 2;
                case kHatLeft:
                    return 4;
                default:
                    return 0;
            }
        case 2:
            // Eight directions in number pad layout, matched exactly: 13500 gives 3, while an
            // angle between two of the listed ones gives 0.
            switch (hat) {
                case kHatUp:
                    return 8;
                case kHatUpRight:
                    return 9;
                case kHatRight:
                    return 6;
                case kHatDownRight:
                    return 3;
                case kHatDown:
                    return 2;
                case kHatDownLeft:
                    return 1;
                case kHatLeft:
                    return 4;
                case kHatUpLeft:
                    return 7;
                default:
                    return 0;
            }
        case 3:
            return up ? 8 : 0;
        case 4:
            return down ? 2 : 0;
        case 5:
            return left ? 4 : 0;
        case 6:
            return right ? 6 : 0;
        case 7:
            // Up and down cannot both be true, as their ranges do not meet, so the order of the
            // two tests does not matter; the same holds for left and right below.
            return down ? 2 : up ? 8 : 0;
        case 8:
            return left ? 4 : right ? 6 : 0;
        default:
            return 0;
    }
}

int ReadTouch(EventInterpreter& self, const EventCommand& command, int option) {
    // The touch point's number is resolved at every evaluation, so during a wait a changed
    // variable selects another point.
    const int point = self.ResolveNumberArg(IntArg(command, 3));
    int x = 0, y = 0, id = 0;
    if (platform::GetTouchCount() <= point || !platform::GetTouchPoint(point, x, y, id)) return kNoTouch;
    // At least 1, because the positions are divided by it.
    const int scale = std::max(1, ScreenScale);
    switch (option & kSubChoiceMask) {
        case 1:
            // Turns window pixels into game pixels: with a scale of 2, x 650 becomes 325. The
            // upper bound is inclusive, so a touch at the far edge gives the full width.
            return std::clamp(x / scale, 0, ScreenWidth / scale);
        case 2:
            return std::clamp(y / scale, 0, ScreenHeight / scale);
        case 3:
            // The absolute value is taken in 64 bits since that of INT32_MIN does not fit an int;
            // it is then cut to INT32_MAX.
            return static_cast<int>(std::min<int64_t>(std::abs(int64_t{id}), INT32_MAX));
        default:
            return kNoTouch;
    }
}

// Whether the reading the option chooses can ever give a value other than 0. A wait for one that
// cannot (an unknown device, a sub-choice that reads nothing, a pad code that tests no button)
// ends at once instead of holding its event for ever.
bool CanGiveValue(int option, int testedCode) {
    // These ranges mirror the cases of the readers above and have to change with them: a
    // sub-choice added to a reader but not here would have its wait ended by the first 0.
    const int sub = option & kSubChoiceMask;
    switch ((option >> kDeviceShift) & kDeviceMask) {
        case kDeviceBasicKeys:
            return (option & (kDecideBit | kCancelBit | kSubBit)) != 0 || (sub >= 1 && sub <= 8);
        case kDeviceKeyboard:
            return true;
        case kDevicePadButtons:
            // False for the code just below the first pad code, and for codes above kPadCodeLast
            // up to kPadConfigCodeLast.
            return testedCode != kPadCodeFirst - 1 && (testedCode <= kPadCodeLast || testedCode > kPadConfigCodeLast);
        case kDeviceMouse:
            return sub == 0 ? (option & (kDecideBit | kCancelBit | kSubBit)) != 0 : sub <= 3;
        case kDevicePadAxes:
            return sub >= 1 && sub <= 14;
        case kDevicePadHat:
            return sub >= 1 && sub <= 8;
        case kDeviceTouch:
            // A missing touch point gives -1, which is not 0, so a wait on one ends with that
            // value.
            return true;
        default:
            return false;
    }
}

uint32_t ColorOfEntry(int entry) {
    auto component = [entry](int field) {
        // A field that does not exist counts as 0. Clamping keeps each component within its 8
        // bits, so it cannot spill into its neighbour: 300, 128, -5 becomes 0xFF8000.
        const int32_t* value = SystemDatabase.IntFieldSlot(kEntryColorType, entry, field);
        return static_cast<uint32_t>(std::clamp(value ? *value : 0, 0, 255));
    };
    return (component(0) << 16) | (component(1) << 8) | component(2);
}

}  // namespace

bool CmdKeyInput(EventInterpreter& self, const EventCommand& command) {
    const int option = IntArg(command, 2);
    // Cleared first, so that a code tested by an earlier key-input command does not carry over
    // into this one.
    self.keyInputOption = 0;
    if ((option & kTestOneKeyBit) && IntArgumentCount(command) >= kKeyInputArgumentsWithKey)
        self.keyInputOption = self.ResolveNumberArg(IntArg(command, kArgKeyToTest));
    if (!(option & kWaitBit)) {
        // Evaluated while pc still stands on this command, which is where EvaluateKeyInput looks
        // for it when keyWait is off.
        EvaluateKeyInput(self);
        return true;
    }
    self.keyWait = true;
    // The key or button held now is recorded, so that the wait passes over it.
    switch ((option >> kDeviceShift) & kDeviceMask) {
        // Only these two devices need a record, kept in the interpreter itself; the basic keys and
        // mouse buttons have pressed states of their own, and the other devices are read as they
        // are.
        case kDeviceKeyboard:
            CaptureKeyboardKey(true, false, &self.keyCaptureKeyboard, -1);
            break;
        case kDevicePadButtons:
            CapturePadButton(true, false, &self.keyCapturePad, -1);
            break;
        default:
            break;
    }
    return true;
}

void EvaluateKeyInput(EventInterpreter& self) {
    // Nothing is read or stored here: the target variable keeps its old value, a pending wait
    // stays pending and its frame count starts again. Keys typed into an open text entry thus do
    // not answer a key-input command.
    if (AbortFrameUpdate != 0 || CurrentScreenState.keyboardInputState == kKeyEntryOpen) {
        self.keyWaitFrames = 0;
        return;
    }
    const bool wait = self.keyWait;
    // Waiting, the interpreter has moved past the command.
    const int64_t index = wait ? int64_t{self.pc} - 1 : self.pc;
    if (index < 0 || static_cast<uint64_t>(index) >= self.commands.size()) {
        // A wait without its command (a damaged save) ends.
        self.keyWait = false;
        return;
    }
    // The options are read afresh from the command at each evaluation, whereas the tested key or
    // button is the one resolved into keyInputOption when the command ran, so changing its
    // variable during the wait has no effect.
    const EventCommand& command = self.commands[static_cast<size_t>(index)];
    const int option = IntArg(command, 2);
    int result = 0;
    switch ((option >> kDeviceShift) & kDeviceMask) {
        case kDeviceBasicKeys:
            result = ReadBasicKeys(option, wait);
            break;
        case kDeviceKeyboard:
            result = CaptureKeyboardKey(false, wait, &self.keyCaptureKeyboard, self.keyInputOption);
            break;
        case kDevicePadButtons:
            result = CapturePadButton(false, wait, &self.keyCapturePad, self.keyInputOption);
            break;
        case kDeviceMouse:
            result = ReadMouse(option, wait);
            break;
        case kDevicePadAxes:
            result = ReadPadAxes(option);
            break;
        case kDevicePadHat:
            result = ReadPadHat(option);
            break;
        case kDeviceTouch:
            result = ReadTouch(self, command, option);
            break;
        default:
            break;
    }
    const int target = IntArg(command, 1);
    // Without a wait, 0 is an answer like any other and overwrites the target.
    if (!wait) {
        self.StoreNumber(target, result);
        return;
    }
    // For example, option 0x90 waits for decide and goes on until 10 is read, while 0x80 names no
    // key and no direction, so its first evaluation stores 0 and ends the wait. A position or axis
    // that reads 0 also keeps the wait going.
    if (result == 0 && CanGiveValue(option, self.keyInputOption)) return;
    self.StoreNumber(target, result);
    self.keyWait = false;
}

bool CmdAutoInput(EventInterpreter& self, const EventCommand& command) {
    // The kind and the flags share this word: 0x20000009 is kind 2, the mouse, with the left
    // button and a position.
    const uint32_t option = static_cast<uint32_t>(IntArg(command, 1));
    InputState& input = TheInputState;
    switch (option >> kKindShift) {
        case kAutoBasicKeys:
            for (const BasicKeyBit& key : kBasicKeyBits)
                if (option & key.bit) input.forcedKey[key.key] = 1;
            break;
        case kAutoKeyboardKey:
            input.forcedKeys[KeyTableIndex(self.ResolveNumberArg(IntArg(command, 2)))] = 1;
            break;
        case kAutoMouse:
            if (option & kAutoLeft) input.forcedMouse[kMouseButtonLeft] = 1;
            if (option & kAutoRight) input.forcedMouse[kMouseButtonRight] = 1;
            if (option & kAutoMiddle) input.forcedMouse[kMouseButtonMiddle] = 1;
            if (option & kAutoPosition) {
                input.forcedMouseX = self.ResolveNumberArg(IntArg(command, 2));
                input.forcedMouseY = self.ResolveNumberArg(IntArg(command, 3));
            }
            if (option & kAutoWheel) {
                // The flag travels with the amount because 0 is itself a possible amount.
                input.forcedWheelOn = 1;
                input.forcedWheel = self.ResolveNumberArg(IntArg(command, 2));
            }
            break;
        default:
            break;
    }
    return true;
}

bool CmdInputControl(EventInterpreter& self, const EventCommand& command) {
    const uint32_t option = static_cast<uint32_t>(IntArg(command, 1));
    InputState& input = TheInputState;
    switch (option >> kKindShift) {
        case kControlBasicKeys: {
            // Both flags are written for each named key, so a command with neither mode bit
            // switches the key fully on again. For decide, 0x001 gives device 1 and player 1,
            // 0x101 gives 1 and 0, and 0x201 gives 0 and 0.
            const uint8_t device = (option & kControlDeviceOff) ? 0 : 1;
            const uint8_t player = (option & (kControlDeviceOff | kControlPlayerOff)) ? 0 : 1;
            for (const BasicKeyBit& key : kBasicKeyBits) {
                if (!(option & key.bit)) continue;
                input.deviceEnable[key.key] = device;
                input.playerEnable[key.key] = player;
            }
            break;
        }
        case kControlDevices: {
            const uint8_t enable = (option & kControlDevicesOff) ? 0 : 1;
            switch (option & kControlDeviceSelect) {
                case kControlOneKey:
                    // Compared before the argument is resolved: a variable that holds -1 does not
                    // mean every key, but is clamped to the first entry of the table.
                    if (IntArg(command, 2) == kAllKeys)
                        input.keyEnable.fill(enable);
                    else
                        input.keyEnable[KeyTableIndex(self.ResolveNumberArg(IntArg(command, 2)))] = enable;
                    break;
                case kControlMouse:
                    input.mouseEnable = enable;
                    break;
                case kControlPad:
                    input.padEnable = enable;
                    break;
                case kControlAll:
                    input.keyEnable.fill(enable);
                    input.mouseEnable = enable;
                    input.padEnable = enable;
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    return true;
}

void EventInterpreter::ApplyTextInputColors() {
    // The entry belongs to the interpreter whose command opened it, which may be a called event,
    // so the chain of first children is followed to its end. Called on the outermost interpreter,
    // this finds an entry opened at any depth of that chain.
    const EventInterpreter* innermost = this;
    while (!innermost->children.empty()) innermost = &innermost->children.front();
    if (!innermost->keyInputHandle.IsOpen()) return;
    const uint32_t text = ColorOfEntry(kEntryColorFirst);
    const uint32_t background = ColorOfEntry(kEntryColorFirst + 1);
    const uint32_t line = ColorOfEntry(kEntryColorFirst + 2);
    platform::TextEntryColors colors;
    colors.text = text;
    colors.cursor = text;
    colors.compositionBackground = background;
    colors.compositionCursor = text;
    colors.compositionUnderline = line;
    colors.selectedCompositionText = text;
    colors.inputModeText = line;
    colors.textEdge = 0;
    colors.selectedCompositionTextEdge = 0;
    colors.inputModeTextEdge = 0;
    // Colours and font type have to be set before the entry is drawn, since the draw call itself
    // receives only the handle and the position.
    platform::SetTextEntryColors(colors);
    const int look = CurrentScreenState.keyboardTextAntialias;
    // A look outside the table leaves the default font type as it is.
    if (look >= 0 && look < static_cast<int>(std::size(kEntryFontTypes)))
        platform::SetDefaultFontType(kEntryFontTypes[look]);
    // The stored position is in game pixels and is multiplied up to the window: x 320 at a scale
    // of 2 is drawn at 640.
    const int scale = ScreenScale;
    platform::DrawTextEntry(innermost->keyInputHandle.Get(), CurrentScreenState.keyboardTextX * scale,
                            CurrentScreenState.keyboardTextY * scale);
}
