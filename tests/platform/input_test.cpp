/*
 * Exercises the input layer along two paths: scripted frames queued in memory, and live devices
 * fed by posted events and a virtual pad. On both, RefreshInputDevices moves waiting input into
 * view and the getters report what it took. On the live path PumpMessages runs before the refresh,
 * so that posted events have arrived by the time the devices are read.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include "platform/window.h"

namespace {

using namespace platform;

class ScriptedInput : public ::testing::Test {
protected:
    // Tests in this fixture run between these two calls; the LiveInput tests do without the
    // fixture and so read through the live path.
    void SetUp() override { StartScriptedInput(); }
    void TearDown() override { StopScriptedInput(); }
};

TEST_F(ScriptedInput, EachRefreshTakesTheNextFrameAndTheLastOneStays) {
    InputFrame first;
    first.Hold(scan::kZ);
    first.mouseX = 12;
    first.mouseButtons = kMouseRight;
    first.wheel = 3;
    InputFrame second;
    // The first frame leaves this field alone and still reads as active below, so a frame is
    // active unless it says otherwise.
    second.active = false;
    second.pad.connected = true;
    second.pad.type = kPadDualSense;
    second.pad.name = "Wireless Controller";
    second.pad.bits = 0x30;
    QueueInputFrame(first);
    QueueInputFrame(second);
    EXPECT_EQ(QueuedInputFrames(), 2u);

    RefreshInputDevices();
    KeyTable keys;
    GetKeyTable(keys);
    EXPECT_EQ(keys[scan::kZ], 1);
    EXPECT_TRUE(IsWindowActive());
    int x = 0, y = 0;
    GetMousePoint(x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(GetMouseButtons(), kMouseRight);
    EXPECT_EQ(TakeMouseWheel(), 3);
    EXPECT_EQ(TakeMouseWheel(), 0);  // a turn counts once
    // The first frame never touched its pad: a missing pad gives type -1 and an empty name.
    EXPECT_FALSE(IsPadConnected());
    EXPECT_EQ(GetPadType(), -1);
    EXPECT_EQ(GetPadName(), "");

    RefreshInputDevices();
    EXPECT_FALSE(IsWindowActive());
    EXPECT_EQ(GetPadBits(), 0x30u);
    EXPECT_EQ(GetPadType(), kPadDualSense);
    EXPECT_EQ(GetPadName(), "Wireless Controller");
    // Being connected does not imply an XInput state: the call returns false for this pad, so
    // callers must check the result before using xi.
    PadXInputState xi;
    EXPECT_FALSE(GetPadXInputState(xi));

    RefreshInputDevices();  // the queue is empty: the devices stay as they were
    EXPECT_EQ(GetPadBits(), 0x30u);
    // Moving the pointer shows at once, with no refresh in between.
    SetMousePoint(40, 50);
    GetMousePoint(x, y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
}

TEST(LiveInput, WithoutADisplayTheWindowIsNeverActive) {
    if (!IsHeadless()) GTEST_SKIP() << "a display is present";
    ASSERT_TRUE(OpenWindow(64, 48, 32));
    PumpMessages();
    RefreshInputDevices();
    EXPECT_FALSE(IsWindowActive());
    KeyTable keys;
    GetKeyTable(keys);
    EXPECT_EQ(keys, KeyTable{});
    EXPECT_FALSE(IsPadConnected());
    // The dead zone is capped at 1.0, so 2.0 reads back as 1.0.
    SetPadDeadZone(2.0);
    EXPECT_EQ(PadDeadZone(), 1.0);
    SetPadDeadZone(0.15);
    CloseWindow();
}

TEST(LiveInput, ATapBetweenTwoReadsCountsAsHeldInTheNextRead) {
    // Pressed and let go before the frame reads the devices: the state alone would have lost it.
    ASSERT_TRUE(OpenWindow(64, 48, 32));
    PumpMessages();
    // This first read settles the devices, so that what the next one reports comes from the tap.
    RefreshInputDevices();
    PostKeyEvent(scan::kF12, true);
    PostKeyEvent(scan::kF12, false);
    PostMouseButtonEvent(kMouseRight, true);
    PostMouseButtonEvent(kMouseRight, false);
    PumpMessages();
    RefreshInputDevices();
    KeyTable keys;
    GetKeyTable(keys);
    EXPECT_EQ(keys[scan::kF12], 1);
    EXPECT_EQ(GetMouseButtons(), kMouseRight);
    // Counted once: the next read finds them released.
    PumpMessages();
    RefreshInputDevices();
    GetKeyTable(keys);
    EXPECT_EQ(keys[scan::kF12], 0);
    EXPECT_EQ(GetMouseButtons(), 0);

    if (!AttachVirtualPad()) GTEST_SKIP() << "no virtual pads on this system";
    PumpMessages();
    RefreshInputDevices();
    SetVirtualPadButton(kButtonEast, true);
    // The press and the release each get a pump, but no refresh runs between them, so the press
    // has to be remembered until the read.
    PumpMessages();
    SetVirtualPadButton(kButtonEast, false);
    PumpMessages();
    RefreshInputDevices();
    EXPECT_EQ(GetPadBits(), PadButtonBit(2));
    PumpMessages();
    RefreshInputDevices();
    EXPECT_EQ(GetPadBits(), 0u);
    // The pump and refresh that follow let the removal reach the readers; the next test starts by
    // asserting that no pad is connected.
    DetachVirtualPad();
    PumpMessages();
    RefreshInputDevices();
    CloseWindow();
}

TEST(LiveInput, APadPluggedInWhileRunningIsReadAndLetGo) {
    ASSERT_TRUE(OpenWindow(64, 48, 32));
    RefreshInputDevices();
    ASSERT_FALSE(IsPadConnected());
    if (!AttachVirtualPad()) GTEST_SKIP() << "no virtual pads on this system";
    PumpMessages();
    SetVirtualPadButton(kButtonEast, true);
    SetVirtualPadAxis(kAxisLeftX, 32767);
    SetVirtualPadButton(kButtonDpadDown, true);
    PumpMessages();
    RefreshInputDevices();
    EXPECT_TRUE(IsPadConnected());
    EXPECT_EQ(GetPadType(), kPadOther);
    EXPECT_FALSE(GetPadName().empty());
    // Stick and D-pad share the direction bits: right comes from the axis, down from the D-pad
    // button.
    EXPECT_EQ(GetPadBits(), kPadBitRight | kPadBitDown | PadButtonBit(2));
    // The axis is rescaled: the 16-bit maximum 32767 becomes 1000.
    EXPECT_EQ(GetPadDirectInputState().x, 1000);
    // A point-of-view value is in hundredths of a degree clockwise from up, so down is 180 * 100 =
    // 18000.
    EXPECT_EQ(ReadPadNow().pov[0], 18000);
    DetachVirtualPad();
    PumpMessages();
    RefreshInputDevices();
    EXPECT_FALSE(IsPadConnected());
    EXPECT_EQ(GetPadBits(), 0u);
    CloseWindow();
}

}  // namespace
