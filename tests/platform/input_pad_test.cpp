/*
 * Feeds made-up controller readings to PadFrameFromReading and checks the DirectInput, XInput and
 * pad-bit views of the frame it returns. Controller makes a reading of one pad type, a test sets
 * the inputs it needs, and the type decides the button numbers and which axis a stick or trigger
 * lies on. An unmapped joystick is read from its raw axes, buttons and hat instead.
 */
#include "platform/input_pad.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

ControllerReading Controller(int type) {
    ControllerReading r;
    r.type = type;
    r.name = "pad";
    return r;
}

// The DirectInput buttons held, as their numbers.
std::vector<int> Buttons(const PadFrame& f) {
    // Numbers start at 1, so buttons[0] is button 1. Comparing the whole list also catches a
    // button that should not be held.
    std::vector<int> held;
    for (int i = 0; i < 32; ++i)
        if (f.direct.buttons[i]) held.push_back(i + 1);
    return held;
}

TEST(PadFrame, ButtonsAreNumberedAsEachFamilyOfPadsNumbersThem) {
    struct Case {
        int type;
        int button;  // a ControllerButton, or -1 / -2 for the left / right trigger pulled
        int number;  // the DirectInput button it gives
    };
    const Case cases[] = {
        {kPadXboxOne, kButtonSouth, 1},
        {kPadXboxOne, kButtonEast, 2},
        {kPadXboxOne, kButtonWest, 3},
        {kPadXboxOne, kButtonLeftShoulder, 5},
        {kPadXboxOne, kButtonBack, 7},
        {kPadXboxOne, kButtonStart, 8},
        {kPadXbox360, kButtonRightStick, 10},
        {kPadDualShock4, kButtonWest, 1},
        {kPadDualShock4, kButtonSouth, 2},
        {kPadDualShock4, kButtonEast, 3},
        {kPadDualShock4, kButtonNorth, 4},
        {kPadDualSense, -1, 7},
        {kPadDualSense, -2, 8},
        {kPadDualShock3, kButtonStart, 10},
        {kPadDualSense, kButtonTouchpad, 14},
        {kPadSwitchPro, kButtonSouth, 1},
        {kPadSwitchPro, kButtonEast, 2},
        {kPadSwitchPro, -2, 8},
        {kPadJoyConLeft, kButtonMisc, 14},
        {kPadOther, kButtonSouth, 1},
        {kPadOther, -1, 7},
        {kPadOther, kButtonGuide, 13},
    };
    for (const Case& c : cases) {
        ControllerReading r = Controller(c.type);
        // Triggers are axes in a reading, so -1 and -2 must not reach the buttons index below.
        if (c.button == -1)
            r.axes[kAxisLeftTrigger] = 32767;
        else if (c.button == -2)
            r.axes[kAxisRightTrigger] = 32767;
        else
            r.buttons[c.button] = 1;
        PadFrame f = PadFrameFromReading(r, 0.15);
        EXPECT_EQ(Buttons(f), std::vector<int>{c.number}) << "type " << c.type << " button " << c.button;
        EXPECT_EQ(f.bits, PadButtonBit(c.number)) << "type " << c.type << " button " << c.button;
    }
    // Button n has bit n + 3: button 1 gives bit 4, 0x10, and button 15 gives bit 18, 0x40000.
    EXPECT_EQ(PadButtonBit(1), 0x10u);
    EXPECT_EQ(PadButtonBit(15), 0x40000u);
}

TEST(PadFrame, SticksTriggersAndTheDirectionPadByFamily) {
    ControllerReading xbox = Controller(kPadXboxOne);
    xbox.axes[kAxisLeftX] = 32767;
    // 3000 of 32767 is about 0.09, below the 0.15 passed to the conversion, so y must come out as
    // 0.
    xbox.axes[kAxisLeftY] = 3000;  // inside the dead zone
    // The lowest 16-bit value has no positive twin: with its sign turned for XInput, 32768 must be
    // held at 32767.
    xbox.axes[kAxisRightY] = -32768;
    xbox.axes[kAxisLeftTrigger] = 32767;
    xbox.buttons[kButtonDpadUp] = 1;
    xbox.buttons[kButtonDpadRight] = 1;
    xbox.buttons[kButtonSouth] = 1;
    PadFrame f = PadFrameFromReading(xbox, 0.15);
    EXPECT_TRUE(f.isXInput);
    EXPECT_EQ(f.direct.x, 1000);
    EXPECT_EQ(f.direct.y, 0);
    EXPECT_EQ(f.direct.ry, -1000);
    EXPECT_EQ(f.direct.z, 1000);
    EXPECT_EQ(f.direct.pov[0], 4500);
    EXPECT_EQ(f.bits, kPadBitUp | kPadBitRight | PadButtonBit(1));
    EXPECT_EQ(f.xinput.leftTrigger, 255);
    EXPECT_EQ(f.xinput.thumbRY, 32767);  // XInput counts up as positive
    EXPECT_EQ(f.xinput.buttons, xinput::kDpadUp | xinput::kDpadRight | xinput::kA);

    ControllerReading ps = Controller(kPadDualShock4);
    ps.axes[kAxisRightX] = -32767;
    // 16384 of 32767 lands on 0 because a trigger at rest is -1000, as the untouched right trigger
    // shows on ry. Half a pull already holds button 7.
    ps.axes[kAxisLeftTrigger] = 16384;
    f = PadFrameFromReading(ps, 0.15);
    EXPECT_FALSE(f.isXInput);
    EXPECT_EQ(f.direct.z, -1000);  // the right stick lies on Z and Rz
    EXPECT_EQ(f.direct.rx, 0);     // a half-pulled trigger is halfway along its axis
    EXPECT_EQ(f.direct.ry, -1000);
    EXPECT_EQ(Buttons(f), std::vector<int>{7});

    ControllerReading sw = Controller(kPadSwitchPro);
    sw.axes[kAxisRightX] = 32767;
    f = PadFrameFromReading(sw, 0.15);
    EXPECT_EQ(f.direct.rx, 1000);
    EXPECT_EQ(f.direct.z, 0);

    ControllerReading stick;
    stick.mapped = false;
    // Raw axes 0, 2 and 5 are expected on x, z and rz. 16384 gives 500, half of 1000, so the dead
    // zone must not rescale the values beyond it.
    stick.joystickAxes = {-32768, 0, 16384, 0, 0, 32767};
    stick.joystickButtons = {0, 1};
    stick.joystickHat = 27000;
    f = PadFrameFromReading(stick, 0.15);
    EXPECT_EQ(f.direct.x, -1000);
    EXPECT_EQ(f.direct.z, 500);
    EXPECT_EQ(f.direct.rz, 1000);
    EXPECT_EQ(f.direct.pov[0], 27000);
    EXPECT_EQ(f.bits, kPadBitLeft | PadButtonBit(2));
}

TEST(PadFrame, PovFromDirections) {
    struct Case {
        bool up, down, left, right;
        int pov;
    };
    // Angles are hundredths of a degree clockwise from up. Opposite directions cancel: up and down
    // together are centred, and with left added only left remains, 27000. Centred needs a value of
    // its own because 0 is up.
    const Case cases[] = {
        {false, false, false, false, kPovCentred}, {true, false, false, false, 0},
        {true, false, false, true, 4500},          {false, false, false, true, 9000},
        {false, true, false, true, 13500},         {false, true, false, false, 18000},
        {false, true, true, false, 22500},         {false, false, true, false, 27000},
        {true, false, true, false, 31500},         {true, true, false, false, kPovCentred},
        {true, true, true, false, 27000},
    };
    for (const Case& c : cases) EXPECT_EQ(PovFromDirections(c.up, c.down, c.left, c.right), c.pov);
}

}  // namespace
