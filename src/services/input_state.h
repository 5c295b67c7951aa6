// The one record of player input, filled once per frame from the keyboard, pad 1 and the mouse:
// held and newly pressed directions and game keys, direction numbers with key repeat, modifier
// and function keys, the mouse, the pad's sticks, triggers and hat, and the key tables. Event
// commands force presses for one poll and switch keys off; a playing input replay supplies the
// eight game flags in place of the devices.
//
// Directions are numbered as on a numeric keypad: 8 up, 2 down, 4 left, 6 right, 7 9 1 3 the
// diagonals, 0 none.
#pragma once

#include <array>
#include <cstdint>

#include "platform/input.h"

// Index of the four directions in dirHeld, dirPressed and the forced flags.
enum Direction : int { kDirUp = 0, kDirDown = 1, kDirLeft = 2, kDirRight = 3 };
// Index of the game keys in keyHeld, keyPressed, gameKeyHeld and gameKeyPressed.
enum GameKey : int { kGameDecide = 0, kGameCancel = 1, kGameSub = 2, kGameFourth = 3 };
// Index of the seven basic keys in the forced flags and the enables.
enum BasicKey : int {
    kBasicDecide,
    kBasicCancel,
    kBasicSub,
    kBasicUp,
    kBasicDown,
    kBasicLeft,
    kBasicRight,
    kBasicKeyCount
};
// Index of the mouse buttons.
enum MouseButton : int { kMouseButtonLeft = 0, kMouseButtonRight = 1, kMouseButtonMiddle = 2 };

// Forced mouse position or wheel: none.
constexpr int kNotForced = -1000;
// The pad bit that the left trigger of an Xbox-style pad adds (the fourth game key) and the right one.
constexpr uint32_t kPadBitLeftTrigger = 0x4000;
constexpr uint32_t kPadBitRightTrigger = 0x8000;

struct InputState {
    // Mouse buttons (left, right, middle): held, newly pressed, and held in the previous frame.
    std::array<uint8_t, 3> mouseHeld{}, mousePressed{}, mouseHeldBefore{};

    // Directions up, down, left, right.
    std::array<uint8_t, 4> dirHeld{}, dirPressed{}, dirHeldBefore{};
    int verticalWinner = -1;    // kDirUp or kDirDown: the most recently pressed of the two still held
    int horizontalWinner = -1;  // kDirLeft or kDirRight
    int fourWayWinner = -1;     // the most recently pressed of all four still held
    int dir8 = 0, dir4 = 0, dirNew = 0, dir8Changed = 0, dirVertical = 0, dirHorizontal = 0;
    int dir4Repeat = 0, dir8Repeat = 0, dirVerticalRepeat = 0, dirHorizontalRepeat = 0;
    int dir8Before = 0;
    std::array<uint64_t, 4> dirPressOrder{};  // when each direction was last pressed (larger is later)
    uint64_t dirPressCount = 0;
    int directionRepeatCount = 0;

    // Mouse position in game pixels, its movement, the unclamped position in drawn pixels, the wheel.
    int mouseX = 0, mouseY = 0, mouseDX = 0, mouseDY = 0;
    int mouseRawX = 0, mouseRawY = 0;
    int mouseWheel = 0;

    // Modifier keys.
    uint8_t ctrlHeld = 0, ctrlPressed = 0, shiftHeld = 0, shiftPressed = 0, altHeld = 0;
    uint8_t enterHeld = 0, enterPressed = 0, escapeHeld = 0, escapePressed = 0;
    uint8_t windowsKeyHeld = 0, windowsKeyPressed = 0, printScreenHeld = 0, printScreenPressed = 0;

    // Game keys decide, cancel, sub and the fourth key: from the devices, and effective (after a replay).
    std::array<uint8_t, 4> keyHeld{}, keyPressed{}, keyHeldBefore{};
    std::array<uint8_t, 4> gameKeyHeld{}, gameKeyPressed{}, gameKeyHeldBefore{};
    int decideHeldFrames = 0, cancelHeldFrames = 0;
    uint8_t decideRepeat = 0, cancelRepeat = 0;

    // Function keys by number (entries 2..12 used): held, newly pressed; F10 also newly released.
    std::array<uint8_t, 13> functionHeld{}, functionPressed{};
    uint8_t f10Released = 0;

    // Key tables by scan code: the merged table of this frame and the last, and the devices' own.
    platform::KeyTable keys{}, keysBefore{}, rawKeys{};

    // Overrides for one poll (auto-input command), cleared by Clear.
    std::array<uint8_t, kBasicKeyCount> forcedKey{};
    platform::KeyTable forcedKeys{};
    std::array<uint8_t, 3> forcedMouse{};
    int forcedMouseX = kNotForced, forcedMouseY = kNotForced;
    uint8_t forcedWheelOn = 0;
    int forcedWheel = kNotForced;

    // Enables (input-control command), all 1 after ResetInputGlobals.
    std::array<uint8_t, kBasicKeyCount> deviceEnable{}, playerEnable{};
    platform::KeyTable keyEnable{};
    uint8_t mouseEnable = 1, padEnable = 1;

    // Pad 1.
    uint32_t padBits = 0;
    platform::PadDirectInputState padDirect;
    platform::PadXInputState padXInput;
    bool padIsXInput = false;
    int hat = -1;                                            // hundredths of a degree, -1 centred
    int hatLastStraight = -1;                                // the last of 0, 9000, 18000, 27000 that the hat gave
    int hat4 = -1;                                           // the hat resolved to four directions
    uint8_t hatLatch = 1;                                    // the hat has been centred since the frame loop started
    int stick1X = 0, stick1Y = 0, stick2X = 0, stick2Y = 0;  // -1000..1000, right and down positive
    int leftTrigger = -1, rightTrigger = -1;                 // 0..1000, -1 none
    int padZ = 0, rawX = 0, rawY = 0, rawRx = 0, rawRy = 0, rawRz = 0;

    // Each poll's copy of the forced Enter key: an open keyboard text entry ends on it.
    uint8_t textEntryEnd = 0;
    // Whether the window was active in the previous poll.
    uint8_t wasActive = 0;

    // A freshly reset record: every enable 1, the hat centred and latched, no overrides.
    InputState();

    // Fills the record for this frame from the devices.
    void Poll();
    // One message-pump step, then a pad read: the hat latch is set when the hat is centred.
    void WaitFrame();
    // Clears the per-frame overrides.
    void Clear();
    // Uses up this poll's presses: every newly pressed (and newly released) flag and the key-repeat
    // flags go to 0, and the key tables count every key held now as held before. A key still held
    // stays held and is not newly pressed at the next poll. A modal wait (an error popup) calls it
    // when it ends, so that the press that closed it does not reach the game as a new one.
    void ConsumePresses();
    // Moves the mouse pointer to a game-pixel position and makes it the current and last one, so
    // that the next poll sees no movement.
    void SetMousePosition(int gameX, int gameY);
};

// The live input record.
extern InputState TheInputState;

// Resets the live record (every enable on, no overrides). Called on every outer-loop pass.
void ResetInputGlobals();

// The angle of a stick in tenths of a degree, clockwise on the screen from right (0) through down
// (900), left (1800) and up (2700); 0 for a centred stick.
int StickAngle(int x, int y);
// The distance of a stick from its centre, truncated.
int StickDistance(int x, int y);
