// Game pad 1 as the subsystems read it: the DirectInput view (axes -1000..1000, a POV hat in
// hundredths of a degree, numbered buttons), the XInput view of Xbox-style pads, the pad bit mask
// (directions in bits 0-3, button n in bit n + 3) and the pad type.
//
// SDL reports a pad as a game controller with named buttons (south, east, ...) or as a plain
// joystick. PadFrameFromReading turns one reading into the views above, numbering the buttons the
// way each family of pads numbers them under DirectInput, so that a game's pad configuration
// means the same buttons it means on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Pad types the runtime tells apart; system string 71 names them.
enum PadType : int {
    kPadOther = 0,
    kPadXbox360 = 1,
    kPadXboxOne = 2,
    kPadDualShock3 = 3,
    kPadDualShock4 = 4,
    kPadDualSense = 5,
    kPadJoyConLeft = 6,
    kPadJoyConRight = 7,
    kPadSwitchPro = 8,
    kPadHori = 9,
};

// Bits of the pad bit mask.
constexpr uint32_t kPadBitDown = 0x1;
constexpr uint32_t kPadBitLeft = 0x2;
constexpr uint32_t kPadBitRight = 0x4;
constexpr uint32_t kPadBitUp = 0x8;
// The bit of DirectInput button n (1-based, up to 28).
constexpr uint32_t PadButtonBit(int n) {
    return n >= 1 && n <= 28 ? 0x8u << n : 0;
}

constexpr int kPovCentred = -1;

struct PadDirectInputState {
    int x = 0, y = 0, z = 0;     // -1000..1000; right and down positive
    int rx = 0, ry = 0, rz = 0;  // -1000..1000
    std::array<int, 2> slider{};
    std::array<int, 4> pov{kPovCentred, kPovCentred, kPovCentred, kPovCentred};  // hundredths of a degree, 0 up
    std::array<uint8_t, 32> buttons{};                                           // 1 while held; index n - 1
};

// XInput button bits.
namespace xinput {
constexpr uint16_t kDpadUp = 0x0001, kDpadDown = 0x0002, kDpadLeft = 0x0004, kDpadRight = 0x0008;
constexpr uint16_t kStart = 0x0010, kBack = 0x0020, kLeftThumb = 0x0040, kRightThumb = 0x0080;
constexpr uint16_t kLeftShoulder = 0x0100, kRightShoulder = 0x0200, kGuide = 0x0400;
constexpr uint16_t kA = 0x1000, kB = 0x2000, kX = 0x4000, kY = 0x8000;
}  // namespace xinput

struct PadXInputState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;  // 0..255
    int16_t thumbLX = 0, thumbLY = 0;           // up positive, as XInput gives them
    int16_t thumbRX = 0, thumbRY = 0;
};

// Pad 1 in one frame.
struct PadFrame {
    bool connected = false;
    int type = kPadOther;
    std::string name;
    uint32_t bits = 0;
    bool isXInput = false;  // the XInput view is valid (Xbox-style pads)
    PadDirectInputState direct;
    PadXInputState xinput;
};

// Buttons and axes of a game controller, in SDL's order.
enum ControllerButton : int {
    kButtonSouth,
    kButtonEast,
    kButtonWest,
    kButtonNorth,
    kButtonBack,
    kButtonGuide,
    kButtonStart,
    kButtonLeftStick,
    kButtonRightStick,
    kButtonLeftShoulder,
    kButtonRightShoulder,
    kButtonDpadUp,
    kButtonDpadDown,
    kButtonDpadLeft,
    kButtonDpadRight,
    kButtonMisc,
    kButtonPaddle1,
    kButtonPaddle2,
    kButtonPaddle3,
    kButtonPaddle4,
    kButtonTouchpad,
    kControllerButtonCount
};
enum ControllerAxis : int {
    kAxisLeftX,
    kAxisLeftY,
    kAxisRightX,
    kAxisRightY,
    kAxisLeftTrigger,
    kAxisRightTrigger,
    kControllerAxisCount
};

// One reading of a pad as SDL gives it.
struct ControllerReading {
    bool mapped = true;  // a game controller; false for a plain joystick
    int type = kPadOther;
    std::string name;
    std::array<uint8_t, kControllerButtonCount> buttons{};
    std::array<int16_t, kControllerAxisCount> axes{};  // sticks -32768..32767 (down positive), triggers 0..32767
    // Plain joysticks only: axes in SDL's order, buttons, and the first hat in hundredths of a degree.
    std::vector<int16_t> joystickAxes;
    std::vector<uint8_t> joystickButtons;
    int joystickHat = kPovCentred;
};

// The views of a pad reading. deadZone (0..1 of the full deflection) zeroes small stick values.
PadFrame PadFrameFromReading(const ControllerReading& reading, double deadZone);

// The POV value of a direction pad (hundredths of a degree, kPovCentred when none is held).
int PovFromDirections(bool up, bool down, bool left, bool right);

}  // namespace platform
