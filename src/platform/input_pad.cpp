/*
 * Turns one controller reading into a complete pad frame without calling SDL at run time or
 * keeping state between frames. A mapped controller has its sticks, triggers and buttons laid out
 * according to its family, while a plain joystick is copied across in its own order. Both paths
 * fill the same DirectInput state, and the direction and button bit mask is derived from that
 * state at the end, so it must be filled first. Xbox pads also get an XInput view, built from the
 * raw reading.
 */
#include "platform/input_pad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <span>

namespace platform {
namespace {

// Readings are indexed with the local enumerators, so an SDL whose button count differs must stop
// the build here. The int conversions allow two unrelated enum types to be compared.
static_assert(int{kControllerButtonCount} == int{SDL_CONTROLLER_BUTTON_MAX}, "buttons follow SDL's order");
static_assert(int{kButtonSouth} == int{SDL_CONTROLLER_BUTTON_A} &&
              int{kButtonTouchpad} == int{SDL_CONTROLLER_BUTTON_TOUCHPAD});
static_assert(int{kControllerAxisCount} == int{SDL_CONTROLLER_AXIS_MAX}, "axes follow SDL's order");
static_assert(int{kAxisLeftTrigger} == int{SDL_CONTROLLER_AXIS_TRIGGERLEFT});

constexpr int kAxisFull = 1000;      // DirectInput axes run -1000..1000
// The negative end of a stick reaches -32768, one step further than this.
constexpr int kSdlAxisFull = 32767;  // SDL sticks and triggers
// A trigger counts as a held button from a quarter of its travel.
constexpr int kTriggerButtonThreshold = kSdlAxisFull / 4;

// Where a DirectInput button comes from: a controller button, or a trigger read as a button.
constexpr int kFromLeftTrigger = 100;
// Both markers lie above the 21 controller buttons, so they cannot clash with an index into the
// reading's button array.
constexpr int kFromRightTrigger = 101;

// DirectInput button 1, 2, ... of each family of pads.
constexpr int kXboxButtons[] = {kButtonSouth,         kButtonEast, kButtonWest,  kButtonNorth,     kButtonLeftShoulder,
                                kButtonRightShoulder, kButtonBack, kButtonStart, kButtonLeftStick, kButtonRightStick};
// Position in the table sets the number: West is button 1, South button 2, and the triggers are
// buttons 7 and 8. Reordering entries changes what a saved pad configuration means.
constexpr int kPlayStationButtons[] = {kButtonWest,         kButtonSouth,         kButtonEast,      kButtonNorth,
                                       kButtonLeftShoulder, kButtonRightShoulder, kFromLeftTrigger, kFromRightTrigger,
                                       kButtonBack,         kButtonStart,         kButtonLeftStick, kButtonRightStick,
                                       kButtonGuide,        kButtonTouchpad};
constexpr int kSwitchButtons[] = {kButtonSouth,        kButtonEast,          kButtonWest,      kButtonNorth,
                                  kButtonLeftShoulder, kButtonRightShoulder, kFromLeftTrigger, kFromRightTrigger,
                                  kButtonBack,         kButtonStart,         kButtonLeftStick, kButtonRightStick,
                                  kButtonGuide,        kButtonMisc};
constexpr int kGenericButtons[] = {kButtonSouth,        kButtonEast,          kButtonWest,      kButtonNorth,
                                   kButtonLeftShoulder, kButtonRightShoulder, kFromLeftTrigger, kFromRightTrigger,
                                   kButtonBack,         kButtonStart,         kButtonLeftStick, kButtonRightStick,
                                   kButtonGuide};

bool IsXboxType(int type) {
    return type == kPadXbox360 || type == kPadXboxOne;
}
// This and the Switch test compare ranges, so they rely on the members of a family having
// consecutive PadType values.
bool IsPlayStationType(int type) {
    return type >= kPadDualShock3 && type <= kPadDualSense;
}
bool IsSwitchType(int type) {
    return type >= kPadJoyConLeft && type <= kPadHori;
}

// Multiplying before dividing keeps the precision, and the product, at most 32,768,000 in size,
// fits an int. 16384 gives 500, and -32768 gives -1000 as the division truncates toward zero.
int ToAxis(int sdlValue) {
    return std::clamp(sdlValue * kAxisFull / kSdlAxisFull, -kAxisFull, kAxisFull);
}

// Values outside the zone pass unchanged rather than being rescaled. With deadZone 0.25 an axis of
// 249 becomes 0 and 250 stays 250. Each axis is judged alone, not by the stick's total deflection.
int ApplyDeadZone(int axis, double deadZone) {
    return std::abs(axis) < static_cast<int>(deadZone * kAxisFull) ? 0 : axis;
}

// A trigger (0..32767) as a DirectInput axis that rests at -1000.
int TriggerAsAxis(int sdlValue) {
    // Doubles the range and shifts it down: 0 gives -1000, 16384 gives 0 and 32767 gives 1000.
    return std::clamp(sdlValue * 2 * kAxisFull / kSdlAxisFull - kAxisFull, -kAxisFull, kAxisFull);
}

// Stick and first hat are merged, so either one sets a direction, and opposite bits can both be
// set when the two disagree. The axes must already have had their dead zone applied, since any
// nonzero value counts.
uint32_t DirectionBits(const PadDirectInputState& d) {
    uint32_t bits = 0;
    int pov = d.pov[0];
    // Diagonals appear in two of the lists below, so 4500 sets both right and up. A centred hat
    // (-1) matches none.
    auto povIn = [pov](int a, int b, int c) { return pov == a || pov == b || pov == c; };
    if (d.y > 0 || povIn(13500, 18000, 22500)) bits |= kPadBitDown;
    if (d.x < 0 || povIn(22500, 27000, 31500)) bits |= kPadBitLeft;
    if (d.x > 0 || povIn(4500, 9000, 13500)) bits |= kPadBitRight;
    if (d.y < 0 || povIn(31500, 0, 4500)) bits |= kPadBitUp;
    return bits;
}

// Negating -32768 gives 32768, which does not fit int16_t, so the work is done in int and clamped
// to 32767.
int16_t FlipY(int16_t v) {
    return static_cast<int16_t>(std::clamp(-static_cast<int>(v), -32768, 32767));
}

// Button bits are ORed in, so x must start out cleared. Sticks are passed on without the dead
// zone, unlike in the DirectInput view.
void FillXInput(const ControllerReading& r, PadXInputState& x) {
    static constexpr std::pair<int, uint16_t> kBits[] = {{kButtonDpadUp, xinput::kDpadUp},
                                                         {kButtonDpadDown, xinput::kDpadDown},
                                                         {kButtonDpadLeft, xinput::kDpadLeft},
                                                         {kButtonDpadRight, xinput::kDpadRight},
                                                         {kButtonStart, xinput::kStart},
                                                         {kButtonBack, xinput::kBack},
                                                         {kButtonLeftStick, xinput::kLeftThumb},
                                                         {kButtonRightStick, xinput::kRightThumb},
                                                         {kButtonLeftShoulder, xinput::kLeftShoulder},
                                                         {kButtonRightShoulder, xinput::kRightShoulder},
                                                         {kButtonGuide, xinput::kGuide},
                                                         {kButtonSouth, xinput::kA},
                                                         {kButtonEast, xinput::kB},
                                                         {kButtonWest, xinput::kX},
                                                         {kButtonNorth, xinput::kY}};
    for (auto [button, bit] : kBits)
        if (r.buttons[button]) x.buttons |= bit;
    constexpr int kTriggerFull = 255;
    // Scales 0..32767 to 0..255, so 16384 gives 127. The clamp keeps a negative reading from
    // wrapping round to a large byte.
    x.leftTrigger =
        static_cast<uint8_t>(std::clamp(r.axes[kAxisLeftTrigger] * kTriggerFull / kSdlAxisFull, 0, kTriggerFull));
    x.rightTrigger =
        static_cast<uint8_t>(std::clamp(r.axes[kAxisRightTrigger] * kTriggerFull / kSdlAxisFull, 0, kTriggerFull));
    x.thumbLX = r.axes[kAxisLeftX];
    x.thumbLY = FlipY(r.axes[kAxisLeftY]);
    x.thumbRX = r.axes[kAxisRightX];
    x.thumbRY = FlipY(r.axes[kAxisRightY]);
}

// Axes fill X, Y, Z, Rx, Ry and Rz in that order. Axes past the sixth and buttons past the 32nd
// are dropped, and whatever the joystick lacks stays 0. The caller adds the bit mask and identity.
PadFrame FromJoystick(const ControllerReading& r, double deadZone) {
    PadFrame f;
    PadDirectInputState& d = f.direct;
    int* axes[] = {&d.x, &d.y, &d.z, &d.rx, &d.ry, &d.rz};
    for (size_t i = 0; i < r.joystickAxes.size() && i < std::size(axes); ++i)
        *axes[i] = ApplyDeadZone(ToAxis(r.joystickAxes[i]), deadZone);
    for (size_t i = 0; i < r.joystickButtons.size() && i < d.buttons.size(); ++i)
        d.buttons[i] = r.joystickButtons[i] ? 1 : 0;
    d.pov[0] = r.joystickHat;
    return f;
}

}  // namespace

// Opposite directions cancel out: up and down with left gives 27000, the same as left alone. Up
// with right selects row 0, column 2, which is 4500.
int PovFromDirections(bool up, bool down, bool left, bool right) {
    int v = up == down ? 0 : (up ? -1 : 1);       // -1 up, 1 down
    int h = left == right ? 0 : (left ? -1 : 1);  // -1 left, 1 right
    static constexpr int kPov[3][3] = {{31500, 0, 4500}, {27000, kPovCentred, 9000}, {22500, 18000, 13500}};
    return kPov[v + 1][h + 1];
}

PadFrame PadFrameFromReading(const ControllerReading& r, double deadZone) {
    PadFrame f = r.mapped ? PadFrame{} : FromJoystick(r, deadZone);
    // Set for every reading, so an absent pad has to be represented by a default PadFrame instead
    // of a call to this function.
    f.connected = true;
    f.type = r.type;
    f.name = r.name;
    PadDirectInputState& d = f.direct;
    if (r.mapped) {
        int lx = ApplyDeadZone(ToAxis(r.axes[kAxisLeftX]), deadZone);
        int ly = ApplyDeadZone(ToAxis(r.axes[kAxisLeftY]), deadZone);
        int rx = ApplyDeadZone(ToAxis(r.axes[kAxisRightX]), deadZone);
        int ry = ApplyDeadZone(ToAxis(r.axes[kAxisRightY]), deadZone);
        // Triggers stay in SDL units and skip the dead zone, because each family scales them
        // differently and the button test below compares the raw value.
        int lt = r.axes[kAxisLeftTrigger];
        int rt = r.axes[kAxisRightTrigger];
        d.x = lx;
        d.y = ly;
        std::span<const int> buttons;
        if (IsXboxType(r.type)) {
            // Xbox pads under DirectInput: right stick on Rx/Ry, both triggers on one Z axis.
            d.rx = rx;
            d.ry = ry;
            // The triggers pull against each other: left alone gives 1000, right alone -1000, and
            // both fully held give 0. That is why this axis cannot show them separately.
            d.z = std::clamp((lt - rt) * kAxisFull / kSdlAxisFull, -kAxisFull, kAxisFull);
            buttons = kXboxButtons;
            f.isXInput = true;
            FillXInput(r, f.xinput);
        } else if (IsPlayStationType(r.type)) {
            // Right stick on Z/Rz, the triggers as axes on Rx/Ry resting at -1000.
            d.z = rx;
            d.rz = ry;
            d.rx = TriggerAsAxis(lt);
            d.ry = TriggerAsAxis(rt);
            buttons = kPlayStationButtons;
        } else if (IsSwitchType(r.type)) {
            // The triggers have no axis here and show up just as buttons 7 and 8; Z and Rz stay 0.
            d.rx = rx;
            d.ry = ry;
            buttons = kSwitchButtons;
        } else {
            d.z = rx;
            d.rz = ry;
            // Unlike the PlayStation layout, these trigger axes rest at 0 and run to 1000.
            d.rx = std::clamp(lt * kAxisFull / kSdlAxisFull, 0, kAxisFull);
            d.ry = std::clamp(rt * kAxisFull / kSdlAxisFull, 0, kAxisFull);
            buttons = kGenericButtons;
        }
        for (size_t i = 0; i < buttons.size(); ++i) {
            int source = buttons[i];
            // The markers must be tested before the array is indexed, since 100 and 101 lie beyond
            // its end. A trigger counts as held from 8191 upward.
            bool held = source == kFromLeftTrigger    ? lt >= kTriggerButtonThreshold
                        : source == kFromRightTrigger ? rt >= kTriggerButtonThreshold
                                                      : r.buttons[source] != 0;
            d.buttons[i] = held ? 1 : 0;
        }
        // The button tables leave out the direction pad, so it reaches the DirectInput view
        // through the hat alone.
        d.pov[0] = PovFromDirections(r.buttons[kButtonDpadUp], r.buttons[kButtonDpadDown], r.buttons[kButtonDpadLeft],
                                     r.buttons[kButtonDpadRight]);
    }
    f.bits = DirectionBits(d);
    // Button 1 is bit 0x10 and button 28 is the top bit of the 32-bit mask. Buttons 29 to 32 have
    // no bit and appear in the button array alone.
    for (int n = 1; n <= 28; ++n)
        if (d.buttons[n - 1]) f.bits |= PadButtonBit(n);
    return f;
}

}  // namespace platform
