#include "platform/window_modes.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl_events.h"
#include "platform/window.h"

namespace platform {
namespace {

// The smallest size rate we accept; below it the window would vanish.
constexpr double kMinSizeRate = 0.1;

struct WindowModes {
    bool started = false;
    bool fullScreen = false;
    double sizeRate = 1.0;
    bool bordered = true;
    bool resizable = true;
    int display = -1;
    bool runWhenInactive = true;
    WindowCommandHook commandHook = nullptr;
    // The frame the window had when it last lost it (see SetWindowPosition).
    WindowFrame frameBeforeBorderless;
};

WindowModes& Modes() {
    static WindowModes modes;
    return modes;
}

int BufferWidth() {
    return std::max(1, BackBuffer().width);
}
int BufferHeight() {
    return std::max(1, BackBuffer().height);
}

int ClientSize(int bufferSize, double rate) {
    return std::max(1, static_cast<int>(bufferSize * rate));
}

int ChosenDisplay() {
    const WindowModes& m = Modes();
    int count = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
    if (m.display >= 0 && m.display < count) return m.display;
    return DisplayUnderCursor();
}

void PassCommandHook(WindowCommand command) {
    if (WindowCommandHook hook = Modes().commandHook) hook(command);
}

// The player maximised or restored the window, or resized it: the size rate follows, as the
// scaled drawing does.
void OnSdlEvent(const SDL_Event& event) {
    SDL_Window* window = MainSdlWindow();
    if (event.type != SDL_WINDOWEVENT || !window || event.window.windowID != SDL_GetWindowID(window)) return;
    if (event.window.event == SDL_WINDOWEVENT_MAXIMIZED) PassCommandHook(WindowCommand::Maximize);
    if (event.window.event == SDL_WINDOWEVENT_RESTORED) PassCommandHook(WindowCommand::Restore);
    if (event.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return;
    Uint32 flags = SDL_GetWindowFlags(window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) return;
    // Only an event that tells the window's present size: queued events of earlier sizes (ours,
    // or of a window closed before) are stale.
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (event.window.data1 != width || event.window.data2 != height) return;
    WindowModes& m = Modes();
    if (width != ClientSize(BufferWidth(), m.sizeRate)) {
        m.sizeRate = static_cast<double>(width) / BufferWidth();
    }
}

void EnsureStarted() {
    WindowModes& m = Modes();
    if (m.started) return;
    m.started = true;
    AddSdlEventHandler(OnSdlEvent);
}

void ApplySize(SDL_Window* window) {
    const WindowModes& m = Modes();
    SDL_SetWindowSize(window, ClientSize(BufferWidth(), m.sizeRate), ClientSize(BufferHeight(), m.sizeRate));
}

void ApplyFullScreen(SDL_Window* window) {
    const WindowModes& m = Modes();
    if (m.fullScreen) {
        int display = ChosenDisplay();
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        ApplySize(window);
    }
}

}  // namespace

bool PumpWaitsWhileInactive() {
    return !Modes().runWhenInactive;
}

void ApplyWindowModesToNewWindow() {
    EnsureStarted();
    SDL_Window* window = MainSdlWindow();
    if (!window) return;
    const WindowModes& m = Modes();
    SDL_SetWindowBordered(window, m.bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window, m.resizable ? SDL_TRUE : SDL_FALSE);
    ApplySize(window);
    int display = ChosenDisplay();
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    if (m.fullScreen) ApplyFullScreen(window);
}

std::vector<ScreenRect> ListDisplays() {
    std::vector<ScreenRect> displays;
    if (!EnsureSdlVideo()) return displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(i, &r) == 0) displays.push_back({r.x, r.y, r.w, r.h});
    }
    return displays;
}

ScreenRect DisplayWorkArea(int display) {
    SDL_Rect r{};
    if (!EnsureSdlVideo() || SDL_GetDisplayUsableBounds(display, &r) != 0) return {};
    return {r.x, r.y, r.w, r.h};
}

int DisplayUnderCursor() {
    if (!EnsureSdlVideo()) return 0;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    std::vector<ScreenRect> displays = ListDisplays();
    for (size_t i = 0; i < displays.size(); ++i)
        if (displays[i].Contains(x, y)) return static_cast<int>(i);
    return 0;
}

void SelectDisplay(int display) {
    Modes().display = display < 0 ? -1 : display;
    if (SDL_Window* window = MainSdlWindow()) {
        int chosen = ChosenDisplay();
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN))
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(chosen),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(chosen));
        else
            ApplyFullScreen(window);
    }
}

int SelectedDisplay() {
    return Modes().display;
}

int WindowDisplay() {
    if (SDL_Window* window = MainSdlWindow()) return std::max(0, SDL_GetWindowDisplayIndex(window));
    return ChosenDisplay();
}

void SetFullScreen(bool on) {
    EnsureStarted();
    Modes().fullScreen = on;
    if (SDL_Window* window = MainSdlWindow()) ApplyFullScreen(window);
}

bool IsFullScreen() {
    if (SDL_Window* window = MainSdlWindow()) return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    return Modes().fullScreen;
}

void SetWindowSizeRate(double rate) {
    EnsureStarted();
    if (!(rate >= kMinSizeRate) || !std::isfinite(rate)) return;
    Modes().sizeRate = rate;
    SDL_Window* window = MainSdlWindow();
    if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return;
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(window);
    ApplySize(window);
}

double WindowSizeRate() {
    return Modes().sizeRate;
}

void MaximizeWindow() {
    if (SDL_Window* window = MainSdlWindow()) {
        PassCommandHook(WindowCommand::Maximize);
        SDL_MaximizeWindow(window);
    }
}

void RestoreWindow() {
    if (SDL_Window* window = MainSdlWindow()) {
        PassCommandHook(WindowCommand::Restore);
        SDL_RestoreWindow(window);
    }
}

bool IsWindowMaximized() {
    SDL_Window* window = MainSdlWindow();
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED);
}

void SetWindowBordered(bool bordered) {
    WindowModes& m = Modes();
    SDL_Window* window = MainSdlWindow();
    if (window && m.bordered && !bordered) {
        const WindowFrame frame = GetWindowFrame();
        if (frame.top != 0 || frame.left != 0) m.frameBeforeBorderless = frame;
    }
    m.bordered = bordered;
    if (window) SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
}

void SetWindowResizable(bool resizable) {
    Modes().resizable = resizable;
    if (SDL_Window* window = MainSdlWindow()) SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
}

bool GetWindowPosition(int& x, int& y) {
    SDL_Window* window = MainSdlWindow();
    if (!window) return false;
    SDL_GetWindowPosition(window, &x, &y);
    return true;
}

void SetWindowPosition(int x, int y) {
    SDL_Window* window = MainSdlWindow();
    if (!window) return;
    // SDL puts the client area at (x, y) by the frame it knows of, and the window manager puts the
    // frame's corner where it is asked. A frame that has just come back is not known yet (the
    // window manager tells its size a while later): the frame the window had before stands in.
    const WindowFrame known = GetWindowFrame();
    const WindowModes& m = Modes();
    if (m.bordered && known.top == 0 && known.left == 0 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) {
        x -= m.frameBeforeBorderless.left;
        y -= m.frameBeforeBorderless.top;
    }
    SDL_SetWindowPosition(window, x, y);
}

bool GetWindowSize(int& width, int& height) {
    SDL_Window* window = MainSdlWindow();
    if (!window) return false;
    SDL_GetWindowSize(window, &width, &height);
    return true;
}

WindowFrame GetWindowFrame() {
    WindowFrame frame;
    SDL_Window* window = MainSdlWindow();
    if (!window || SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
        return {};
    return frame;
}

void FocusGameWindow() {
    SDL_Window* window = MainSdlWindow();
    if (!window) return;
    // Raising asks the window manager to activate the window. Without one, nothing moves the
    // keyboard focus but the request itself; and SDL's X11 back-end gives the focus to every window
    // it shows there, a tool window beside the game too.
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}

void SetWindowCommandHook(WindowCommandHook hook) {
    EnsureStarted();
    Modes().commandHook = hook;
}

void SetRunWhenInactive(bool run) {
    Modes().runWhenInactive = run;
}

bool RunWhenInactive() {
    return Modes().runWhenInactive;
}

}  // namespace platform
