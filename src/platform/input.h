// Keyboard, pad 1, mouse and touch as the subsystems read them: one read per game frame.
//
// RefreshInputDevices starts a frame; the functions below then report the devices as they were
// at that moment, except that a key, mouse button or pad button that went down since the last
// refresh counts as held even when it was let go again before it (a quick tap between two frames). Tests switch the devices to scripted frames (StartScriptedInput): each refresh
// then takes the next queued frame, so a whole frame loop can be fed key by key through the same
// calls the game makes.
//
// Positions are in pixels of the back buffer (the game screen at its drawn size), whatever size
// the window has on the desktop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/input_keymap.h"
#include "platform/input_pad.h"

namespace platform {

// Mouse button bits.
constexpr int kMouseLeft = 0x1;
constexpr int kMouseRight = 0x2;
constexpr int kMouseMiddle = 0x4;

// One frame of the devices, as a test scripts it.
struct InputFrame {
    bool active = true;  // the window has the input focus
    KeyTable keys{};     // by DirectInput scan code
    PadFrame pad;
    int mouseX = 0, mouseY = 0;
    int mouseButtons = 0;
    int wheel = 0;  // notches turned in this frame, away from the user positive

    // Holds the key of a scan code (for building frames in one expression).
    InputFrame& Hold(int scanCode) {
        if (scanCode >= 0 && scanCode < kKeyTableSize) keys[scanCode] = 1;
        return *this;
    }
};

// Takes the state of the devices for the frame that begins. Call once per frame before reading.
void RefreshInputDevices();

// Whether the game window has the input focus (the "active" window).
bool IsWindowActive();
// Whether the devices of the frame that began count for the game: while the game window is
// active, and while a notice waits (NoticeInputScope) also as long as the keyboard is with one of
// the runtime's windows (a tool window beside the game) or a mouse button went down on the game
// window (the click that makes it active). Scripted frames say it themselves (InputFrame::active).
bool IsInputActive();

// Lives while a notice over the game screen waits for its answer (the error popup, the
// screenshot band, the test-play lists): the game runs nothing else meanwhile, so keys typed into
// a tool window beside it (the debug log, whose save button shows such a notice) are its answer
// too, and so is the click on the game window that makes it active. Scopes may nest.
class NoticeInputScope {
public:
    NoticeInputScope();
    ~NoticeInputScope();
    NoticeInputScope(const NoticeInputScope&) = delete;
    NoticeInputScope& operator=(const NoticeInputScope&) = delete;
};

// The all-keys state: 1 for every held key, by DirectInput scan code.
void GetKeyTable(KeyTable& out);

// Whether a pad is plugged in (the first one SDL lists is pad 1).
bool IsPadConnected();
// The pad bit mask of pad 1 (0 when no pad is connected).
uint32_t GetPadBits();
// The DirectInput view of pad 1 (neutral when no pad is connected).
PadDirectInputState GetPadDirectInputState();
// Reads pad 1 again now, between frames (scripted: the current frame's pad), and returns its state.
PadDirectInputState ReadPadNow();
// False (and a neutral state) unless pad 1 is an Xbox-style pad.
bool GetPadXInputState(PadXInputState& out);
// The type of pad 1 (PadType); -1 when no pad is connected.
int GetPadType();
// The name the system gives pad 1; empty when no pad is connected.
std::string GetPadName();
// The share of a stick's travel (0..1) that counts as centred.
void SetPadDeadZone(double zone);
// The dead zone in use.
double PadDeadZone();

// The pointer position in back-buffer pixels (may lie outside while a button holds the mouse).
void GetMousePoint(int& x, int& y);
// The held buttons (kMouseLeft | kMouseRight | kMouseMiddle).
int GetMouseButtons();
// The wheel notches turned since the last call.
int TakeMouseWheel();
// Moves the pointer to a back-buffer position.
void SetMousePoint(int x, int y);
// Shows or hides the pointer while it is over the window.
void SetMouseCursorVisible(bool visible);
// Whether the pointer was last asked to show.
bool IsMouseCursorVisible();
// Keeps the pointer inside the window's client area from (0, 0) to (width, height) in window pixels.
void ConfineMouseToWindow(int width, int height);
// Lets the pointer leave the window again.
void ReleaseMouseConfinement();
// Whether the pointer is confined.
bool IsMouseConfined();

// Touch points: their number and point i in back-buffer pixels with its id (false when absent).
int GetTouchCount();
bool GetTouchPoint(int index, int& x, int& y, int& id);

// Scripted devices for tests.
void StartScriptedInput();  // from now on frames come from the script (all released, active)
void StopScriptedInput();   // back to the real devices
bool IsInputScripted();
void QueueInputFrame(const InputFrame& frame);  // taken by a later RefreshInputDevices
void SetInputFrame(const InputFrame& frame);    // replaces the current frame at once
size_t QueuedInputFrames();

// A virtual game controller for tests of the real pad path (hot-plugging, reading): plugged in
// and out like a real pad, its buttons and axes set by the test. Attach returns false when the
// system cannot make one.
bool AttachVirtualPad();
void SetVirtualPadButton(ControllerButton button, bool held);
void SetVirtualPadAxis(ControllerAxis axis, int16_t value);
void DetachVirtualPad();

// Puts a key press or release into the window's event queue as the keyboard would (for tests of
// code that reads key events, such as text entry).
void PostKeyEvent(int scanCode, bool down);
// Puts a mouse button press or release (kMouseLeft, kMouseRight or kMouseMiddle) into the
// window's event queue as the mouse would.
void PostMouseButtonEvent(int button, bool down);
// Puts typed text into the window's event queue as the keyboard would.
void PostTextEvent(const std::string& utf8);
// Puts the input method's composing text into the queue: the text, and the part being converted
// from character `start`, `length` characters long.
void PostTextEditingEvent(const std::string& utf8, int start, int length);

}  // namespace platform
