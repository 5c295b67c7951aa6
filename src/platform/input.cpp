/*
 * Merges SDL's events and its present device state into one input frame that the game can read
 * many times with the same answer. OnSdlEvent gathers presses and wheel turns as events arrive;
 * RefreshInputDevices joins them with the state of keyboard, pad and mouse in the shared `current`
 * frame and then clears them. The key, pad and mouse getters read that frame, while touch and
 * IsWindowActive ask SDL directly. In scripted mode a refresh takes a queued frame instead and
 * leaves the devices alone. The shared state has no lock, so event handling and these calls must
 * stay on one thread.
 */
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/sdl_events.h"
#include "platform/window.h"

namespace platform {
namespace {

// The dead zone until the game sets its own.
constexpr double kDefaultDeadZone = 0.15;

// The state behind every function here. Both the live and the scripted path write `current`, so
// the getters need not know which one filled it.
struct InputDevices {
    bool started = false;
    bool scripted = false;
    // Scripted frames not yet taken, oldest first.
    std::deque<InputFrame> queue;
    InputFrame current;
    // Wheel notches summed from events since the last live read, which moves them into
    // `current.wheel`.
    int pendingWheel = 0;
    double deadZone = kDefaultDeadZone;
    // Set only for a pad that SDL has a controller mapping for. `joystick` is then borrowed from
    // it and must not be closed separately.
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;  // the joystick of the controller, or a plain joystick
    // SDL's instance id of the open pad, which button and removal events carry; -1 while no pad is
    // open.
    SDL_JoystickID padInstance = -1;
    bool cursorVisible = true;
    bool confined = false;
    int virtualPadIndex = -1;
    SDL_Joystick* virtualPad = nullptr;  // the test's own handle on its virtual pad
    // What went down since the last frame's read, from the events: a key, button or pad button
    // pressed and released between two reads counts as held in the next one, so that a quick
    // tap is never lost between two frames.
    std::bitset<SDL_NUM_SCANCODES> keysDown;
    int mouseDown = 0;  // kMouse* bits
    std::array<bool, kControllerButtonCount> controllerDown{};
    std::vector<bool> joystickDown;  // plain joysticks, by button
    // Notices waiting for their answer (NoticeInputScope), nested.
    int noticeDepth = 0;
};

// Built on the first call, so it does not depend on the order in which static objects of other
// files are set up.
InputDevices& Devices() {
    static InputDevices devices;
    return devices;
}

// Closes one handle only: closing a controller also releases the joystick that came from it.
// Resetting all three fields lets OpenFirstPad pick a new pad and stops events of the old one from
// matching.
void ClosePad(InputDevices& d) {
    if (d.controller)
        SDL_GameControllerClose(d.controller);
    else if (d.joystick)
        SDL_JoystickClose(d.joystick);
    d.controller = nullptr;
    d.joystick = nullptr;
    d.padInstance = -1;
}

// Opens the first pad that SDL lists, when none is open.
void OpenFirstPad(InputDevices& d) {
    // `joystick` is set for both kinds of pad, so it alone tells whether one is open.
    if (d.joystick || !SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    // A device that fails to open is passed over and the next one is tried.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_IsGameController(i)) {
            d.controller = SDL_GameControllerOpen(i);
            if (d.controller) d.joystick = SDL_GameControllerGetJoystick(d.controller);
        } else {
            d.joystick = SDL_JoystickOpen(i);
        }
        if (d.joystick) {
            d.padInstance = SDL_JoystickInstanceID(d.joystick);
            return;
        }
    }
}

// Other buttons, such as the side buttons, give 0, which changes nothing when it is ORed into
// `mouseDown`.
int MouseBitOf(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return kMouseLeft;
        case SDL_BUTTON_RIGHT: return kMouseRight;
        case SDL_BUTTON_MIDDLE: return kMouseMiddle;
        default: return 0;
    }
}

// Records presses only. Releases need no case, because the next refresh reads from SDL what is
// still held.
void OnSdlEvent(const SDL_Event& event) {
    InputDevices& d = Devices();
    switch (event.type) {
        case SDL_KEYDOWN:
            // A repeat tells of a key that is already down, not of a new press. The range check
            // matters because `bitset::set` throws for an index past its end.
            if (!event.key.repeat && event.key.keysym.scancode >= 0 && event.key.keysym.scancode < SDL_NUM_SCANCODES)
                d.keysDown.set(static_cast<size_t>(event.key.keysym.scancode));
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A click on a tool window is that window's (its save button must not answer the
            // notice that it shows).
            if (MainSdlWindow() && event.button.windowID != SDL_GetWindowID(MainSdlWindow())) break;
            d.mouseDown |= MouseBitOf(event.button.button);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            // Pads other than pad 1 are ignored by instance id, and the button is checked against
            // the fixed size of the array.
            if (event.cbutton.which == d.padInstance && d.controller && event.cbutton.button < kControllerButtonCount)
                d.controllerDown[event.cbutton.button] = true;
            break;
        case SDL_JOYBUTTONDOWN:
            // SDL sends joystick button events for mapped controllers too. Those are left to the
            // case above, since raw button numbers need not match the controller's.
            if (event.jbutton.which == d.padInstance && !d.controller) {
                // Grows the list to reach the button: with an empty list, button 5 makes it 6
                // long.
                if (d.joystickDown.size() <= event.jbutton.button) d.joystickDown.resize(event.jbutton.button + 1u);
                d.joystickDown[event.jbutton.button] = true;
            }
            break;
        case SDL_MOUSEWHEEL:
            // The wheel turned over a tool window is that window's.
            if (MainSdlWindow() && event.wheel.windowID != SDL_GetWindowID(MainSdlWindow())) break;
            // With a flipped ("natural") wheel SDL reports the opposite sign, so it is turned
            // back: a flipped y of -1 adds 1.
            d.pendingWheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            break;
        case SDL_JOYDEVICEADDED:
            OpenFirstPad(d);  // hot-plugging: the first pad plugged in becomes pad 1
            break;
        case SDL_JOYDEVICEREMOVED:
            if (event.jdevice.which == d.padInstance) {
                // The lost pad has to be closed first, since OpenFirstPad returns at once while
                // `joystick` is set. Another pad that is still plugged in then takes over as pad
                // 1.
                ClosePad(d);
                OpenFirstPad(d);
            }
            break;
        default:
            break;
    }
}

void EnsureStarted() {
    InputDevices& d = Devices();
    if (d.started) return;
    // Set before the work below, so the handler is registered once and a failed start of the pad
    // subsystem is not tried again on every frame.
    d.started = true;
    AddSdlEventHandler(OnSdlEvent);
    // Buttons by position (south, east, ...), not by the letters printed on Nintendo pads.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // The pad's state is kept whether the window has the focus or not; the game decides itself
    // what an inactive window reads.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Starting the controller subsystem starts the joystick one too, which OpenFirstPad checks
    // for. If it fails, keyboard and mouse still work and no pad is reported.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) OpenFirstPad(d);
}

// Divides rounding down, where C++ rounds toward zero. For -640 / 1280 the plain quotient is 0 and
// this gives -1, so a pointer just left of the window does not appear to be in column 0. `b` must
// not be 0.
int FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int>(q);
}

// Window pixels to back-buffer pixels and back, following the window's present size.
bool WindowScale(int& windowW, int& windowH, int& bufferW, int& bufferH) {
    SDL_Window* window = MainSdlWindow();
    if (!window) return false;
    SDL_GetWindowSize(window, &windowW, &windowH);
    bufferW = BackBuffer().width;
    bufferH = BackBuffer().height;
    // Callers divide by these sizes, so an empty window or buffer counts as having no scale.
    return windowW > 0 && windowH > 0 && bufferW > 0 && bufferH > 0;
}

int PadTypeOf(SDL_GameController* controller) {
    switch (SDL_GameControllerGetType(controller)) {
        case SDL_CONTROLLER_TYPE_XBOX360:
            return kPadXbox360;
        case SDL_CONTROLLER_TYPE_XBOXONE:
            return kPadXboxOne;
        case SDL_CONTROLLER_TYPE_PS3:
            return kPadDualShock3;
        case SDL_CONTROLLER_TYPE_PS4:
            return kPadDualShock4;
        case SDL_CONTROLLER_TYPE_PS5:
            return kPadDualSense;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
            return kPadJoyConLeft;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
            return kPadJoyConRight;
        // SDL reports licensed pads such as HORI's as Pro Controllers, so kPadHori never comes from here.
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
            return kPadSwitchPro;
        default:
            return kPadOther;
    }
}

// Fills a ControllerReading from the device, adds the buttons pressed since the last refresh, and
// lets PadFrameFromReading apply the dead zone. It does not clear those presses, so a read between
// frames (ReadPadNow) leaves them for the next refresh.
PadFrame ReadPad(const InputDevices& d) {
    if (!d.joystick) return {};
    // Read the device as it is now, not as the last message pump left it.
    SDL_JoystickUpdate();
    ControllerReading r;
    if (d.controller) {
        r.mapped = true;
        r.type = PadTypeOf(d.controller);
        const char* name = SDL_GameControllerName(d.controller);
        r.name = name ? name : "";
        for (int b = 0; b < kControllerButtonCount; ++b)
            r.buttons[b] =
                SDL_GameControllerGetButton(d.controller, static_cast<SDL_GameControllerButton>(b)) || d.controllerDown[b];
        for (int a = 0; a < kControllerAxisCount; ++a)
            r.axes[a] = SDL_GameControllerGetAxis(d.controller, static_cast<SDL_GameControllerAxis>(a));
    } else {
        r.mapped = false;
        const char* name = SDL_JoystickName(d.joystick);
        r.name = name ? name : "";
        // Without a mapping the meaning of axes and buttons is unknown here, so they are passed on
        // raw, in the device's own order.
        for (int a = 0; a < SDL_JoystickNumAxes(d.joystick); ++a)
            r.joystickAxes.push_back(SDL_JoystickGetAxis(d.joystick, a));
        // `joystickDown` reaches only as far as the highest button pressed so far, hence the check
        // of its size.
        for (int b = 0; b < SDL_JoystickNumButtons(d.joystick); ++b)
            r.joystickButtons.push_back(SDL_JoystickGetButton(d.joystick, b) ||
                                        (static_cast<size_t>(b) < d.joystickDown.size() && d.joystickDown[b]));
        if (SDL_JoystickNumHats(d.joystick) > 0) {
            // The hat value is a set of bits, so a diagonal such as up and right sets two of the
            // four directions. Only the first hat is read.
            Uint8 hat = SDL_JoystickGetHat(d.joystick, 0);
            r.joystickHat =
                PovFromDirections(hat & SDL_HAT_UP, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT);
        }
    }
    return PadFrameFromReading(r, d.deadZone);
}

// Updates the current frame in place. The presses gathered from events are cleared last, because
// the focus test, the keys, the pad and the mouse buttons all use them.
void ReadLiveDevices(InputDevices& d) {
    InputFrame& f = d.current;
    SDL_Window* window = MainSdlWindow();
    f.active = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);
    // A notice takes the keys typed into any of our windows, and the click that activates the
    // game window even when the window manager hands over the focus after it.
    if (!f.active && d.noticeDepth > 0) f.active = window && (NoticeHasKeyboard() || d.mouseDown != 0);

    // The frame still holds the last read, and the loop below only sets keys, so without this a
    // released key would stay held.
    f.keys.fill(0);
    int count = 0;
    // Without the video subsystem there is no keyboard state, and the table stays all released.
    const Uint8* state = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardState(&count) : nullptr;
    if (state) {
        KeyboardLayout layout = CurrentKeyboardLayout();
        for (const KeyMapEntry& e : KeyMapTable()) {
            // A key counts if it is down now or went down since the last refresh. The check
            // against `count` keeps the index inside SDL's array.
            if (e.sdlScancode < count && (state[e.sdlScancode] || d.keysDown.test(static_cast<size_t>(e.sdlScancode))))
                f.keys[ScanCodeFromSdl(e.sdlScancode, layout)] = 1;
        }
    }

    f.pad = ReadPad(d);

    int ww, wh, bw, bh;
    if (SDL_WasInit(SDL_INIT_VIDEO) && WindowScale(ww, wh, bw, bh)) {
        int x = 0, y = 0;
        Uint32 buttons = SDL_GetMouseState(&x, &y);
        SDL_Window* mouseFocus = SDL_GetMouseFocus();
        if (mouseFocus && mouseFocus != window) {
            // Over a tool window: the pointer relative to the game window, and no buttons of the
            // game's.
            int windowX = 0, windowY = 0;
            // SDL_GetMouseState is relative to the window under the pointer, so the desktop
            // position is used instead: pointer at 900 and game window at 1000 give x = -100.
            SDL_GetGlobalMouseState(&x, &y);
            SDL_GetWindowPosition(window, &windowX, &windowY);
            x -= windowX;
            y -= windowY;
            buttons = 0;
        }
        // Scales to the back buffer: x = 641 in a window 1280 wide over a buffer 640 wide gives
        // 410240 / 1280, rounded down to 320. The product is taken in 64 bits so that it cannot
        // overflow.
        f.mouseX = FloorDiv(static_cast<int64_t>(x) * bw, ww);
        f.mouseY = FloorDiv(static_cast<int64_t>(y) * bh, wh);
        f.mouseButtons = ((buttons & SDL_BUTTON_LMASK) ? kMouseLeft : 0) |
                         ((buttons & SDL_BUTTON_RMASK) ? kMouseRight : 0) |
                         ((buttons & SDL_BUTTON_MMASK) ? kMouseMiddle : 0) | d.mouseDown;
    } else {
        // The pointer keeps its last position when there is no usable window to measure it
        // against.
        f.mouseButtons = 0;
    }
    // Added, not assigned, so notches the game has not taken yet survive: 1 left over and 2 new
    // ones make 3.
    f.wheel += d.pendingWheel;
    d.pendingWheel = 0;
    // From here on presses count for the next refresh. Leaving any of these set would hold a
    // tapped key or button down for good.
    d.keysDown.reset();
    d.mouseDown = 0;
    d.controllerDown.fill(false);
    d.joystickDown.assign(d.joystickDown.size(), false);
}

}  // namespace

// Begins a frame. In scripted mode an empty queue leaves the last frame current, so its keys stay
// held until another frame is queued or set.
void RefreshInputDevices() {
    EnsureStarted();
    InputDevices& d = Devices();
    if (d.scripted) {
        if (!d.queue.empty()) {
            d.current = d.queue.front();
            d.queue.pop_front();
        }
        return;
    }
    ReadLiveDevices(d);
}

// Answers from the last refresh, so it stays the same for the whole frame, unlike IsWindowActive.
bool IsInputActive() {
    return Devices().current.active;
}

bool NoticeHasKeyboard() {
    // SDL names a focus window only among the program's own, so null means that the keyboard is
    // with another program.
    return Devices().noticeDepth > 0 && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() != nullptr;
}

NoticeInputScope::NoticeInputScope() {
    // A count, not a flag, so the end of an inner notice does not end the outer one.
    ++Devices().noticeDepth;
}

NoticeInputScope::~NoticeInputScope() {
    --Devices().noticeDepth;
}

// Asks SDL for the focus at this moment and takes no account of waiting notices. Only scripted
// mode answers from the frame.
bool IsWindowActive() {
    InputDevices& d = Devices();
    if (d.scripted) return d.current.active;
    SDL_Window* window = MainSdlWindow();
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);
}

void GetKeyTable(KeyTable& out) {
    out = Devices().current.keys;
}

bool IsPadConnected() {
    return Devices().current.pad.connected;
}

uint32_t GetPadBits() {
    return Devices().current.pad.bits;
}

PadDirectInputState GetPadDirectInputState() {
    return Devices().current.pad.direct;
}

// Replaces just the pad part of the current frame, so the other pad getters see the new state too,
// while keys and mouse stay as the refresh left them. It may come before the first refresh, hence
// EnsureStarted.
PadDirectInputState ReadPadNow() {
    EnsureStarted();
    InputDevices& d = Devices();
    if (!d.scripted) d.current.pad = ReadPad(d);
    return d.current.pad.direct;
}

bool GetPadXInputState(PadXInputState& out) {
    const PadFrame& pad = Devices().current.pad;
    // `out` is written in both cases, so a caller that ignores the result reads a neutral pad and
    // not stale values.
    out = pad.connected && pad.isXInput ? pad.xinput : PadXInputState{};
    return pad.connected && pad.isXInput;
}

int GetPadType() {
    const PadFrame& pad = Devices().current.pad;
    return pad.connected ? pad.type : -1;
}

std::string GetPadName() {
    const PadFrame& pad = Devices().current.pad;
    return pad.connected ? pad.name : std::string();
}

// Limits the value to 0..1, so 1.5 becomes 1. It applies from the next read of the pad; the frame
// already read keeps its values.
void SetPadDeadZone(double zone) {
    Devices().deadZone = std::clamp(zone, 0.0, 1.0);
}

double PadDeadZone() {
    return Devices().deadZone;
}

void GetMousePoint(int& x, int& y) {
    x = Devices().current.mouseX;
    y = Devices().current.mouseY;
}

int GetMouseButtons() {
    return Devices().current.mouseButtons;
}

// Empties the count, so a second call in the same frame returns 0.
int TakeMouseWheel() {
    InputDevices& d = Devices();
    int wheel = d.current.wheel;
    d.current.wheel = 0;
    return wheel;
}

void SetMousePoint(int x, int y) {
    InputDevices& d = Devices();
    // Stored at once, so GetMousePoint gives the new position before the next refresh.
    d.current.mouseX = x;
    d.current.mouseY = y;
    int ww, wh, bw, bh;
    if (!d.scripted && WindowScale(ww, wh, bw, bh)) {
        // The reverse of the scaling in ReadLiveDevices: buffer x = 320 of 640 becomes 640 in a
        // window 1280 wide. Scripted mode never moves the real pointer.
        SDL_WarpMouseInWindow(MainSdlWindow(), FloorDiv(static_cast<int64_t>(x) * ww, bw),
                              FloorDiv(static_cast<int64_t>(y) * wh, bh));
    }
}

void SetMouseCursorVisible(bool visible) {
    InputDevices& d = Devices();
    if (d.cursorVisible == visible) return;
    d.cursorVisible = visible;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool IsMouseCursorVisible() {
    return Devices().cursorVisible;
}

void ConfineMouseToWindow(int width, int height) {
    InputDevices& d = Devices();
    d.confined = true;
    if (SDL_Window* window = MainSdlWindow()) {
        // A size of zero or less is raised to 1, so the area is never empty.
        SDL_Rect rect{0, 0, std::max(1, width), std::max(1, height)};
        SDL_SetWindowMouseRect(window, &rect);
    }
}

void ReleaseMouseConfinement() {
    InputDevices& d = Devices();
    d.confined = false;
    if (SDL_Window* window = MainSdlWindow()) SDL_SetWindowMouseRect(window, nullptr);
}

bool IsMouseConfined() {
    return Devices().confined;
}

// Counts fingers on the first touch device only, and reports none in scripted mode.
int GetTouchCount() {
    if (Devices().scripted || !SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetNumTouchDevices() < 1) return 0;
    return std::max(0, SDL_GetNumTouchFingers(SDL_GetTouchDevice(0)));
}

bool GetTouchPoint(int index, int& x, int& y, int& id) {
    // GetTouchCount also covers scripted mode and missing video or touch device, so those end
    // here. On false the output values are left as they were.
    if (index < 0 || index >= GetTouchCount()) return false;
    SDL_Finger* finger = SDL_GetTouchFinger(SDL_GetTouchDevice(0), index);
    if (!finger) return false;
    // Fingers come in fractions of the window, which shows the whole back buffer.
    x = static_cast<int>(finger->x * BackBuffer().width);
    y = static_cast<int>(finger->y * BackBuffer().height);
    id = static_cast<int>(finger->id);
    return true;
}

// Drops frames queued earlier, so a test has to queue its frames after this call.
void StartScriptedInput() {
    InputDevices& d = Devices();
    d.scripted = true;
    d.queue.clear();
    d.current = InputFrame{};
}

void StopScriptedInput() {
    InputDevices& d = Devices();
    d.scripted = false;
    d.queue.clear();
    // Nothing stays held from the script; the real devices show up with the next refresh.
    d.current = InputFrame{};
}

bool IsInputScripted() {
    return Devices().scripted;
}

void QueueInputFrame(const InputFrame& frame) {
    Devices().queue.push_back(frame);
}

// Leaves the queue alone, so the next refresh may replace this frame with a queued one or, outside
// scripted mode, with the real devices.
void SetInputFrame(const InputFrame& frame) {
    Devices().current = frame;
}

size_t QueuedInputFrames() {
    return Devices().queue.size();
}

// Plugs in the pad and opens a handle for the test to set its state through. The reading side
// finds the pad by itself through the device-added event, and takes it as pad 1 only if no other
// pad is open. A repeated call returns true and adds no second pad.
bool AttachVirtualPad() {
    EnsureStarted();
    InputDevices& d = Devices();
    if (d.virtualPad || !SDL_WasInit(SDL_INIT_JOYSTICK)) return d.virtualPad != nullptr;
    d.virtualPadIndex =
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, kControllerAxisCount, kControllerButtonCount, 0);
    if (d.virtualPadIndex < 0) return false;
    // SDL counts the openings of a device, so this handle and the one OpenFirstPad makes can be
    // closed independently.
    d.virtualPad = SDL_JoystickOpen(d.virtualPadIndex);
    return d.virtualPad != nullptr;
}

void SetVirtualPadButton(ControllerButton button, bool held) {
    // Does nothing while no virtual pad is attached. The new value shows after SDL_JoystickUpdate,
    // which ReadPad calls before reading.
    if (SDL_Joystick* pad = Devices().virtualPad) SDL_JoystickSetVirtualButton(pad, button, held ? 1 : 0);
}

void SetVirtualPadAxis(ControllerAxis axis, int16_t value) {
    if (SDL_Joystick* pad = Devices().virtualPad) SDL_JoystickSetVirtualAxis(pad, axis, value);
}

void DetachVirtualPad() {
    InputDevices& d = Devices();
    if (!d.virtualPad) return;
    // Gives back only the test's handle. The removal event then makes OnSdlEvent close the pad on
    // the reading side, as with a real unplugging.
    SDL_JoystickClose(d.virtualPad);
    SDL_JoystickDetachVirtual(d.virtualPadIndex);
    d.virtualPad = nullptr;
    d.virtualPadIndex = -1;
}

// Pushing an event does not change SDL's keyboard state, so live reading sees a posted press only
// through `keysDown`: held for one refresh, then released, with or without a posted release.
void PostKeyEvent(int scanCode, bool down) {
    if (!EnsureSdlVideo()) return;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(SdlScancodeFromScanCode(scanCode, CurrentKeyboardLayout()));
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    if (SDL_Window* window = MainSdlWindow()) event.key.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&event);
}

void PostMouseButtonEvent(int button, bool down) {
    if (!EnsureSdlVideo()) return;
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Any value other than the right or middle button is posted as the left one.
    event.button.button = button == kMouseRight ? SDL_BUTTON_RIGHT : button == kMouseMiddle ? SDL_BUTTON_MIDDLE
                                                                                          : SDL_BUTTON_LEFT;
    event.button.clicks = 1;
    // OnSdlEvent drops clicks whose window id is not the game window's, so without this the posted
    // press would be ignored.
    if (SDL_Window* window = MainSdlWindow()) event.button.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&event);
}

void PostTextEvent(const std::string& utf8) {
    if (!EnsureSdlVideo()) return;
    // A text event holds a limited number of bytes: split the text between whole characters.
    constexpr size_t kMaxBytes = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
    size_t pos = 0;
    while (pos < utf8.size()) {
        // A cut inside a character moves back to its first byte. With SDL2's 32-byte field the
        // limit is 31 bytes: eleven 3-byte characters (33 bytes) would be cut inside the one
        // starting at byte 30, so 30 bytes go first and 3 follow.
        size_t end = std::min(utf8.size(), pos + kMaxBytes);
        while (end < utf8.size() && end > pos && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        // Malformed text can consist of continuation bytes all the way back to `pos`. It is then
        // cut at the full length, since an empty piece would make the loop run forever.
        if (end == pos) end = std::min(utf8.size(), pos + kMaxBytes);
        // Zeroed for each piece, and a piece leaves at least one byte of the field free, so the
        // text always ends in a null.
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::memcpy(event.text.text, utf8.data() + pos, end - pos);
        if (SDL_Window* window = MainSdlWindow()) event.text.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&event);
        pos = end;
    }
}

void PostTextEditingEvent(const std::string& utf8, int start, int length) {
    if (!EnsureSdlVideo()) return;
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    // The event holds a limited number of bytes; a longer composition is cut between characters.
    size_t end = std::min(utf8.size(), static_cast<size_t>(SDL_TEXTEDITINGEVENT_TEXT_SIZE - 1));
    while (end < utf8.size() && end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    // Unlike typed text, a composition is not spread over several events: what does not fit is
    // left out. The last byte of the zeroed field stays free and ends the text.
    std::memcpy(event.edit.text, utf8.data(), end);
    event.edit.start = start;
    event.edit.length = length;
    if (SDL_Window* window = MainSdlWindow()) event.edit.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&event);
}

}  // namespace platform
