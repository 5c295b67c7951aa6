/*
 * Builds one frame's input state from the pad, keyboard, mouse, forced overrides and the input
 * replay. Poll first reads the devices, then derives held directions and keys, passes them through
 * the recorder or replaces them from the replay, and last finds presses, winning directions and
 * repeats by comparing with the previous frame. That order matters: the previous values must be
 * saved before they are overwritten, and whatever follows the replay step must work on its result.
 * Overrides set between polls serve one completed poll, which clears them at its end.
 * ConsumePresses drops the new presses without releasing what is held.
 */
#include "services/input_state.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/run_values.h"
#include "platform/window.h"
#include "services/input_replay.h"
#include "services/key_config.h"

InputState TheInputState;

namespace {

using namespace platform::scan;

// The pad's dead zone, set once at the first poll.
constexpr double kPadDeadZone = 0.15;
// An XInput trigger from this value on adds its bit to the pad bits.
constexpr int kTriggerBitThreshold = 10;
constexpr int kXInputTriggerFull = 255;
constexpr int kTriggerFull = 1000;
constexpr int kAxisFull = 1000;
// A stick gives a direction from this distance from its centre on (of 1000).
constexpr int kStickDirectionThreshold = 50;
// DirectInput buttons 7 and 8 (the left and right trigger buttons of PlayStation-layout pads).
constexpr int kLeftTriggerButton = 6;
constexpr int kRightTriggerButton = 7;
// Hat values in hundredths of a degree.
constexpr int kHatUp = 0, kHatUpRight = 4500, kHatRight = 9000, kHatDownRight = 13500, kHatDown = 18000,
              kHatDownLeft = 22500, kHatLeft = 27000, kHatUpLeft = 31500, kHatFull = 36000;
// Counters that grow while a key is held are brought back by a multiple of the repeat interval
// before they could overflow, which keeps the repeat rhythm.
constexpr int kCounterLimit = 1 << 30;

constexpr BasicKey kDirectionBasicKey[4] = {kBasicUp, kBasicDown, kBasicLeft, kBasicRight};
constexpr int kDirectionKeys[4][2] = {{kUp, kNumpad8}, {kDown, kNumpad2}, {kLeft, kNumpad4}, {kRight, kNumpad6}};
constexpr int kDirectionNumber[4] = {8, 2, 4, 6};
// Scan codes of F1..F12 by number.
constexpr int kFunctionKeyScan[13] = {0, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, kF11, kF12};

// The entry of a key code (scan code + 100) in a key table; 0 for codes outside the table.
bool KeyOfCode(const platform::KeyTable& table, int code) {
    // With the offset of 100, code 128 reads entry 28 of the table.
    constexpr int kFirstKeyCode = 100;
    if (code < kFirstKeyCode || code >= kFirstKeyCode + platform::kKeyTableSize) return false;
    return table[code - kFirstKeyCode] != 0;
}

// Angles are tenths of a degree, with right at 0, down at 900, left at 1800 and up at 2700. Each
// sector is about 135 degrees wide, so neighbours overlap by about 45 and a diagonal gives two
// directions: 3150 lies in both up and right.
bool InStickSector(int direction, int angle) {
    switch (direction) {
        case kDirUp:
            return angle >= 2025 && angle <= 3375;
        case kDirDown:
            return angle >= 225 && angle <= 1575;
        case kDirLeft:
            return angle >= 1125 && angle <= 2475;
        default:
            return angle < 676 || angle > 2924;
    }
}

// Both ends of a range include the diagonals, so 4500 would match up and right. Poll passes values
// through ResolveHat first, which turns an exact diagonal into one straight direction.
bool InHatRange(int direction, int hat) {
    if (hat < 0) return false;
    switch (direction) {
        case kDirUp:
            return hat <= kHatUpRight || (hat >= kHatUpLeft && hat <= kHatFull);
        case kDirDown:
            return hat >= kHatDownRight && hat <= kHatDownLeft;
        case kDirLeft:
            return hat >= kHatDownLeft && hat <= kHatUpLeft;
        default:
            return hat >= kHatUpRight && hat <= kHatDownRight;
    }
}

// A hat held diagonally gives the direction that differs from the straight one it came from, so
// that rolling the thumb from up to up-right turns right.
int ResolveHat(int hat, int& lastStraight) {
    // Only straight positions update lastStraight, so a diagonal held for many frames keeps giving
    // the same answer. Centring the hat does not clear it.
    switch (hat) {
        case kHatUp:
        case kHatRight:
        case kHatDown:
        case kHatLeft:
            lastStraight = hat;
            return hat;
        case kHatUpRight:
            return lastStraight == kHatUp ? kHatRight : kHatUp;
        case kHatDownRight:
            return lastStraight == kHatRight ? kHatDown : lastStraight == kHatDown ? kHatRight : kHatDown;
        case kHatDownLeft:
            return lastStraight == kHatDown ? kHatLeft : kHatDown;
        case kHatUpLeft:
            return lastStraight == kHatLeft ? kHatUp : lastStraight == kHatUp ? kHatLeft : kHatUp;
        default:
            return hat;  // centred, or a value between the eight positions
    }
}

// Mouse positions written by events can be any int: their products and differences saturate
// instead of overflowing.
int Saturate(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

void Grow(int& counter, int interval) {
    ++counter;
    // With an interval of 3, a counter reaching 1073741824 loses 536870910 and goes on from
    // 536870914, which leaves the same remainder by 3. The interval must be at least 1, which Poll
    // ensures.
    if (counter >= kCounterLimit) counter -= interval * (kCounterLimit / 2 / interval);
}

// The held direction of a group that was pressed most recently.
int Winner(const std::array<uint8_t, 4>& held, const std::array<uint64_t, 4>& pressOrder,
           std::initializer_list<int> group) {
    // The result is -1 when no direction of the group is held. Poll gives every press its own
    // number, so two held directions do not tie.
    int winner = -1;
    for (int d : group)
        if (held[d] && (winner < 0 || pressOrder[d] > pressOrder[winner])) winner = d;
    return winner;
}

}  // namespace

InputState::InputState() {
    // The enable flags start at 1, so that all input works until something turns it off. Clear
    // does not touch them.
    deviceEnable.fill(1);
    playerEnable.fill(1);
    keyEnable.fill(1);
    Clear();
}

// Copying held to before makes keys that are still down look old to the next poll, so they give no
// second press. The repeat counters are left alone, so a key kept down can still repeat.
void InputState::ConsumePresses() {
    mousePressed = {};
    mouseHeldBefore = mouseHeld;
    dirPressed = {};
    dirHeldBefore = dirHeld;
    dirNew = dir8Changed = 0;
    dir4Repeat = dir8Repeat = dirVerticalRepeat = dirHorizontalRepeat = 0;
    ctrlPressed = shiftPressed = enterPressed = escapePressed = windowsKeyPressed = printScreenPressed = 0;
    keyPressed = {};
    keyHeldBefore = keyHeld;
    gameKeyPressed = {};
    gameKeyHeldBefore = gameKeyHeld;
    decideRepeat = cancelRepeat = 0;
    functionPressed = {};
    f10Released = 0;
    keysBefore = keys;
}

void ResetInputGlobals() {
    TheInputState = InputState();
}

int StickAngle(int x, int y) {
    // The centre gives 0, the same as full right, so a caller must also check StickDistance, as
    // Poll does.
    if (x == 0 && y == 0) return 0;
    // The divisor is pi to ten decimals, as the angles of the key-input command are defined.
    constexpr double kPiTenDecimals = 3.1415926535;
    // Stick y grows downwards. Full up (0, -1000) gives t = 0 and the result 2700; full right
    // (1000, 0) gives t = -900, and 3600 wraps to 0.
    int t = static_cast<int>(std::atan2(static_cast<double>(x), static_cast<double>(-y)) / -kPiTenDecimals * 1800);
    return ((2700 - t) % 3600 + 3600) % 3600;
}

int StickDistance(int x, int y) {
    // The squares are taken as doubles, so large coordinates cannot overflow an int.
    return static_cast<int>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

// Mouse values use kNotForced instead of 0, because 0 is a valid position to force.
void InputState::Clear() {
    forcedKey.fill(0);
    forcedKeys.fill(0);
    forcedMouse.fill(0);
    forcedWheelOn = 0;
    forcedMouseX = kNotForced;
    forcedMouseY = kNotForced;
    forcedWheel = kNotForced;
}

void InputState::WaitFrame() {
    platform::PumpMessages();
    // A hat already pushed during the wait is latched off and gives no direction until a poll sees
    // it centred, so a push made while waiting does not carry over into the game.
    hatLatch = platform::ReadPadNow().pov[0] == platform::kPovCentred ? 1 : 0;
}

void InputState::SetMousePosition(int gameX, int gameY) {
    const int scale = std::max(1, ScreenScale);
    // Game coordinates become window pixels here: with a scale of 2, game x 100 is raw x 200. The
    // scale is held at 1 or more.
    mouseRawX = Saturate(int64_t{gameX} * scale);
    mouseRawY = Saturate(int64_t{gameY} * scale);
    platform::SetMousePoint(mouseRawX, mouseRawY);
    // Updating the game position too makes the next poll measure movement from the new point, so
    // the jump itself does not appear in mouseDX and mouseDY.
    mouseX = gameX;
    mouseY = gameY;
}

void InputState::Poll() {
    // After the replay has ended, the state stays as the last poll left it, and overrides set
    // meanwhile are not cleared.
    if (ReplayPlaybackOn && ReplayEnded) return;
    platform::RefreshInputDevices();
    const KeyConfig& config = CurrentKeyConfig();

    // 1. The window's focus; the dead zone once.
    dirHeld.fill(0);
    // The game window's focus; while a notice waits, the focus of any window of the runtime.
    const bool active = platform::IsInputActive();
    // This is a static of the function and not a member, so ResetInputGlobals does not cause the
    // dead zone to be set again.
    static bool deadZoneSet = false;
    if (!deadZoneSet) {
        platform::SetPadDeadZone(kPadDeadZone);
        deadZoneSet = true;
    }

    // 2. Pad: bits, states, sticks and triggers.
    if (active && padEnable) {
        padBits = platform::GetPadBits();
        padDirect = platform::GetPadDirectInputState();
        padIsXInput = platform::GetPadXInputState(padXInput);
        if (padIsXInput) {
            // Turning the analogue triggers into bits lets the configured button masks and the
            // fourth game key treat them like ordinary buttons.
            if (padXInput.leftTrigger >= kTriggerBitThreshold) padBits |= kPadBitLeftTrigger;
            if (padXInput.rightTrigger >= kTriggerBitThreshold) padBits |= kPadBitRightTrigger;
        }
        hat = padDirect.pov[0];
        if (hat == platform::kPovCentred) hatLatch = 1;
        stick1X = padDirect.x;
        stick1Y = padDirect.y;
        stick2X = padDirect.rx;
        stick2Y = padDirect.ry;
        padZ = padDirect.z;
        // The raw fields keep the axes as the device reports them, while the stick 2 fields may be
        // reassigned by the layout below.
        rawX = padDirect.x;
        rawY = padDirect.y;
        rawRx = padDirect.rx;
        rawRy = padDirect.ry;
        rawRz = padDirect.rz;
        if (padIsXInput) {
            // The range 0..255 becomes 0..1000, rounded down: 128 gives 501.
            leftTrigger = padXInput.leftTrigger * kTriggerFull / kXInputTriggerFull;
            rightTrigger = padXInput.rightTrigger * kTriggerFull / kXInputTriggerFull;
        } else {
            // A trigger value of -1 means that there is no reading, as opposed to 0 for a released
            // trigger.
            leftTrigger = rightTrigger = -1;
            if (config.directInputLayout >= 1) {
                const int type = platform::GetPadType();
                const bool leftButton = padDirect.buttons[kLeftTriggerButton] != 0;
                const bool rightButton = padDirect.buttons[kRightTriggerButton] != 0;
                // On these pads the second stick is on z and rz, and rx and ry serve as the
                // triggers. Their range of -1000..1000 is moved to 0..1000, so an axis at 0 gives
                // 500.
                if (type >= platform::kPadDualShock3 && type <= platform::kPadDualSense) {
                    stick2X = padDirect.z;
                    stick2Y = padDirect.rz;
                    leftTrigger = leftButton ? (padDirect.rx + kAxisFull) / 2 : 0;
                    rightTrigger = rightButton ? (padDirect.ry + kAxisFull) / 2 : 0;
                } else if (type >= platform::kPadJoyConLeft && type <= platform::kPadHori) {
                    // These types get no analogue value: the button alone decides between 0 and
                    // full.
                    leftTrigger = leftButton ? kTriggerFull : 0;
                    rightTrigger = rightButton ? kTriggerFull : 0;
                } else {
                    stick2X = padDirect.z;
                    stick2Y = padDirect.rz;
                    // A pressed button whose axis reads 0 counts as a full pull, so that the press
                    // is not lost.
                    leftTrigger = !leftButton ? 0 : padDirect.rx == 0 ? kTriggerFull : padDirect.rx;
                    rightTrigger = !rightButton ? 0 : padDirect.ry == 0 ? kTriggerFull : padDirect.ry;
                }
            }
        }
    } else {
        // Without focus or with the pad disabled everything returns to rest, so a button held at
        // that moment does not stay held.
        padBits = 0;
        padDirect = {};
        padXInput = {};
        padIsXInput = false;
        hat = platform::kPovCentred;
        stick1X = stick1Y = stick2X = stick2Y = padZ = 0;
        rawX = rawY = rawRx = rawRy = rawRz = 0;
        leftTrigger = rightTrigger = -1;
    }

    // 3. Keyboard, the hat resolved to four directions, enables and forced keys.
    keysBefore = keys;
    // The raw table is kept free of enables and forced keys, because the replay branch below reads
    // the player's own keys from it.
    platform::GetKeyTable(rawKeys);
    if (active)
        keys = rawKeys;
    else
        keys.fill(0);
    hat4 = ResolveHat(hat, hatLastStraight);
    // Forced keys are joined after the enable check, so they work for a disabled key and without
    // focus.
    for (int i = 0; i < platform::kKeyTableSize; ++i) keys[i] = ((keys[i] && keyEnable[i]) || forcedKeys[i]) ? 1 : 0;

    // 4. Directions from forced flags, the stick, the keys and the hat.
    const bool stickOut = config.leftStickDirectionInput && StickDistance(stick1X, stick1Y) >= kStickDirectionThreshold;
    const int stickAngle = StickAngle(stick1X, stick1Y);
    for (int d = 0; d < 4; ++d) {
        const BasicKey basic = kDirectionBasicKey[d];
        const bool fromDevices =
            active && deviceEnable[basic] &&
            ((stickOut && InStickSector(d, stickAngle)) || keys[kDirectionKeys[d][0]] || keys[kDirectionKeys[d][1]]);
        // The latch keeps out a hat that has been held since WaitFrame.
        const bool fromHat = hatLatch && config.povDirectionInput && InHatRange(d, hat4);
        dirHeld[d] = (forcedKey[basic] || fromDevices || fromHat) ? 1 : 0;
    }

    // 5. Mouse.
    int deviceX = mouseRawX, deviceY = mouseRawY;
    // Without focus or with the mouse disabled, the last raw position stands.
    if (active && mouseEnable) platform::GetMousePoint(deviceX, deviceY);
    // Forced positions are window pixels, like the device's, and each axis can be forced alone.
    const int x = forcedMouseX != kNotForced ? forcedMouseX : deviceX;
    const int y = forcedMouseY != kNotForced ? forcedMouseY : deviceY;
    mouseRawX = x;
    mouseRawY = y;
    const bool inside = x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
    const int buttons = platform::GetMouseButtons();
    static constexpr int kButtonBits[3] = {platform::kMouseLeft, platform::kMouseRight, platform::kMouseMiddle};
    mouseHeldBefore = mouseHeld;
    for (int i = 0; i < 3; ++i) {
        const bool down = (buttons & kButtonBits[i]) != 0;
        // A button already held stays held when the pointer leaves the window, so a drag is not
        // cut off. One pressed outside does not count until the pointer comes inside.
        mouseHeld[i] = (forcedMouse[i] || (active && mouseEnable && down && (inside || mouseHeldBefore[i]))) ? 1 : 0;
        mousePressed[i] = mouseHeld[i] && !mouseHeldBefore[i];
    }
    // The wheel value of the first poll after focus returns is dropped through wasActive.
    const int wheel = platform::TakeMouseWheel();
    if (forcedWheelOn)
        mouseWheel = forcedWheel;
    else
        mouseWheel = active && mouseEnable && wasActive ? wheel : 0;
    if (!config.mouseCursorShown) {
        // The position before forcing is tested, so a forced position does not hide or show the
        // cursor.
        const bool overWindow = deviceX >= 0 && deviceX < ScreenWidth && deviceY >= 0 && deviceY < ScreenHeight;
        platform::SetMouseCursorVisible(!(active && overWindow));
    }
    // The upper bound is held at 0 or more, since std::clamp needs a low bound no greater than the
    // high one.
    int gameX = std::clamp(x, 0, std::max(0, ScreenWidth - 1));
    int gameY = std::clamp(y, 0, std::max(0, ScreenHeight - 1));
    if (ScreenScale >= 2) {
        gameX /= ScreenScale;
        gameY /= ScreenScale;
    }
    // The movement is taken in game pixels, and must be computed before mouseX and mouseY are
    // overwritten.
    mouseDX = Saturate(int64_t{gameX} - mouseX);
    mouseDY = Saturate(int64_t{gameY} - mouseY);
    mouseX = gameX;
    mouseY = gameY;

    // 6. Modifier keys, newly pressed against the previous frame.
    auto held = [&](int a, int b) -> uint8_t { return active && (keys[a] || keys[b]) ? 1 : 0; };
    auto press = [](uint8_t& heldField, uint8_t& pressedField, uint8_t now) {
        // The held field still has the previous frame's value here, so the press must be worked
        // out before it is updated.
        pressedField = now && !heldField;
        heldField = now;
    };
    press(ctrlHeld, ctrlPressed, held(kLeftCtrl, kRightCtrl));
    press(shiftHeld, shiftPressed, held(kLeftShift, kRightShift));
    press(printScreenHeld, printScreenPressed, held(kPrintScreen, kScrollLock) || held(kPause, kPause));
    altHeld = held(kLeftAlt, kRightAlt);
    press(enterHeld, enterPressed, held(kEnter, kEnter));
    press(windowsKeyHeld, windowsKeyPressed, held(kLeftWindows, kRightWindows));
    press(escapeHeld, escapePressed, held(kEscape, kEscape));

    // 7. Game keys from the devices.
    const auto padHas = [&](int32_t mask) { return (padBits & static_cast<uint32_t>(mask)) != 0; };
    keyHeldBefore = keyHeld;
    // No focus check is needed for the devices: padBits and keys were emptied above when the
    // window is not active, and only forced keys remain in the table.
    keyHeld[kGameDecide] =
        forcedKey[kBasicDecide] ||
        (deviceEnable[kBasicDecide] && (padHas(config.padDecideButton) || KeyOfCode(keys, config.keyboardDecideKey) ||
                                        keys[kEnter] || keys[kSpace] || keys[kNumpadEnter]));
    keyHeld[kGameCancel] =
        forcedKey[kBasicCancel] ||
        (deviceEnable[kBasicCancel] && (padHas(config.padCancelButton) || KeyOfCode(keys, config.keyboardCancelKey) ||
                                        keys[kNumpad0] || keys[kInsert] || keys[kEscape] || keys[kBackspace]));
    keyHeld[kGameSub] = forcedKey[kBasicSub] ||
                        (deviceEnable[kBasicSub] && (padHas(config.padSubButton) || keys[kLeftShift] ||
                                                     keys[kRightShift] || KeyOfCode(keys, config.keyboardSubKey)));
    keyHeld[kGameFourth] = active && (padBits & kPadBitLeftTrigger);

    // 8. Record the frame, or take it from the replay.
    if (!ReplayPlaybackOn) {
        // The frame is recorded after enables and forced keys have been applied, so the record
        // holds what the game received and playback need not repeat those steps.
        ActiveInputReplay.RecordFrame(dirHeld[kDirUp], dirHeld[kDirDown], dirHeld[kDirLeft], dirHeld[kDirRight],
                                      keyHeld[kGameDecide], keyHeld[kGameCancel], keyHeld[kGameSub],
                                      keyHeld[kGameFourth]);
        gameKeyHeld = keyHeld;
    } else {
        // The player steers the playback (fast-forward, stop) with the plain keys.
        platform::KeyTable device{};
        if (active) device = rawKeys;
        // From here keyHeld is what the player presses and gameKeyHeld what the game receives. The
        // unfiltered table is used, so keys disabled or forced by the replayed game do not affect
        // the player's control.
        keyHeld[kGameDecide] = padHas(config.padDecideButton) || KeyOfCode(device, config.keyboardDecideKey) ||
                               device[kEnter] || device[kSpace];
        keyHeld[kGameCancel] = padHas(config.padCancelButton) || KeyOfCode(device, config.keyboardCancelKey) ||
                               device[kNumpad0] || device[kInsert] || device[kKanji] || device[kEscape] ||
                               device[kBackspace];
        keyHeld[kGameSub] = padHas(config.padSubButton) || device[kLeftShift] || device[kRightShift] ||
                            KeyOfCode(device, config.keyboardSubKey);
        // This overwrites the directions of step 4, so the devices cannot steer the replayed game.
        // The mouse and modifier keys are not part of the record and keep their device values.
        ActiveInputReplay.PlayFrame(dirHeld[kDirUp], dirHeld[kDirDown], dirHeld[kDirLeft], dirHeld[kDirRight],
                                    gameKeyHeld[kGameDecide], gameKeyHeld[kGameCancel], gameKeyHeld[kGameSub],
                                    gameKeyHeld[kGameFourth]);
    }
    for (int i = 0; i < 4; ++i) keyPressed[i] = keyHeld[i] && !keyHeldBefore[i];

    // Repeat timing in this game's frames; FrameTimeFactor is kept at 1 or more, and a 0 here must
    // not divide.
    const int factor = std::max(1, FrameTimeFactor);
    // With a factor of 2, a configured wait of 20 becomes 10 frames. The lower limit of 1 keeps
    // the interval from dividing by 0 below.
    const int repeatDelay = std::max(1, config.directionRepeatFirstWait / factor);
    const int repeatInterval = std::max(1, config.directionRepeatNextWait / factor);
    const auto repeatsAt = [&](int count) {
        // With a delay of 10 and an interval of 3, this is true at counts 10, 13, 16 and so on.
        return count == repeatDelay || (count > repeatDelay && (count - repeatDelay) % repeatInterval == 0);
    };

    // 9. Effective game keys newly pressed; held-frame counts.
    for (int i = 0; i < 4; ++i) gameKeyPressed[i] = gameKeyHeld[i] && !gameKeyHeldBefore[i];
    // The count follows gameKeyHeld, so repeats also run in a replay.
    if (gameKeyHeld[kGameDecide])
        Grow(decideHeldFrames, repeatInterval);
    else
        decideHeldFrames = 0;
    if (gameKeyHeld[kGameCancel])
        Grow(cancelHeldFrames, repeatInterval);
    else
        cancelHeldFrames = 0;

    // 10. Direction numbers.
    for (int d = 0; d < 4; ++d) {
        dirPressed[d] = dirHeld[d] && !dirHeldBefore[d];
        // Directions pressed in the same frame are numbered in index order, so the highest index
        // counts as the latest.
        if (dirPressed[d]) dirPressOrder[d] = ++dirPressCount;
    }
    // When left is held and right is added, right wins; releasing right brings left back, since
    // its number is kept. A later press wins over an opposite direction instead of cancelling it.
    verticalWinner = Winner(dirHeld, dirPressOrder, {kDirUp, kDirDown});
    horizontalWinner = Winner(dirHeld, dirPressOrder, {kDirLeft, kDirRight});
    fourWayWinner = Winner(dirHeld, dirPressOrder, {kDirUp, kDirDown, kDirLeft, kDirRight});
    static constexpr int kDir8[3][3] = {{7, 8, 9}, {4, 0, 6}, {1, 2, 3}};
    const int row = verticalWinner == kDirUp ? 0 : verticalWinner == kDirDown ? 2 : 1;
    const int column = horizontalWinner == kDirLeft ? 0 : horizontalWinner == kDirRight ? 2 : 1;
    // The table is laid out like a numeric keypad: up with right is row 0, column 2, which gives
    // 9.
    dir8 = kDir8[row][column];
    dir4 = fourWayWinner >= 0 ? kDirectionNumber[fourWayWinner] : 0;
    dirNew = 0;
    for (int d = 0; d < 4; ++d)
        if (dirPressed[d]) dirNew = kDirectionNumber[d];
    // This is 0 both when the direction is unchanged and when it has just been released.
    dir8Changed = dir8 != dir8Before ? dir8 : 0;
    dirVertical = verticalWinner >= 0 ? kDirectionNumber[verticalWinner] : 0;
    dirHorizontal = horizontalWinner >= 0 ? kDirectionNumber[horizontalWinner] : 0;

    // 11. Key repeat.
    decideRepeat = repeatsAt(decideHeldFrames);
    cancelRepeat = repeatsAt(cancelHeldFrames);
    if (dir8 == 0)
        directionRepeatCount = 0;
    else if (dir8 != dir8Before)
        directionRepeatCount = 1;
    else
        Grow(directionRepeatCount, repeatInterval);
    // At a repeat every direction field is filled. In the other frames only a new press or change
    // passes, so the first press acts at once and then waits for the delay.
    if (directionRepeatCount > 0 && repeatsAt(directionRepeatCount)) {
        dir4Repeat = dir4;
        dir8Repeat = dir8;
        dirVerticalRepeat = dirVertical;
        dirHorizontalRepeat = dirHorizontal;
    } else {
        dir4Repeat = dirNew != 0 ? dir4 : 0;
        dir8Repeat = dir8Changed;
        // Each axis answers to its own presses: adding right while up is held does not give up
        // again.
        dirVerticalRepeat = (dirPressed[kDirUp] || dirPressed[kDirDown]) ? dirVertical : 0;
        dirHorizontalRepeat = (dirPressed[kDirLeft] || dirPressed[kDirRight]) ? dirHorizontal : 0;
    }

    // 12. Function keys F2..F12.
    for (int n = 2; n <= 12; ++n) {
        const uint8_t now = active && keys[kFunctionKeyScan[n]] ? 1 : 0;
        functionPressed[n] = now && !functionHeld[n];
        // The release must be tested before functionHeld is overwritten on the next line.
        if (n == 10) f10Released = !now && functionHeld[n];
        functionHeld[n] = now;
    }

    // 13. What the next poll compares with; the overrides end.
    textEntryEnd = forcedKeys[kEnter];
    wasActive = active ? 1 : 0;
    // These copies come after all comparisons of this poll; taken earlier, they would hide every
    // change from the steps above.
    dir8Before = dir8;
    dirHeldBefore = dirHeld;
    gameKeyHeldBefore = gameKeyHeld;
    // Clearing comes last, because the steps above, including textEntryEnd, still read the forced
    // values.
    Clear();
}
