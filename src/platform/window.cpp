#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sdl_events.h"

namespace platform {
namespace {

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    PixelBuffer backBuffer;
    std::string title;
    bool quitRequested = false;
    bool linear = false;
    int pumpsUntilQuit = 0;
    std::vector<SdlEventHandler> handlers;
    void (*presentObserver)() = nullptr;
};

WindowState& State() {
    static WindowState state;
    return state;
}

void DestroyPresentation(WindowState& s) {
    if (s.texture) SDL_DestroyTexture(s.texture);
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    if (s.window) SDL_DestroyWindow(s.window);
    s.texture = nullptr;
    s.renderer = nullptr;
    s.window = nullptr;
}

}  // namespace

bool IsHeadless() {
    // SDL's simulated video drivers show nothing even where a display is set (tests run so from
    // a desktop session): message boxes and waits for a key must not wait for a person there.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!display || !*display) && (!wayland || !*wayland);
}

bool EnsureSdlVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (IsHeadless()) {
        if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    } else if (const char* display = std::getenv("DISPLAY"); display && *display) {
        CatchDisplayErrors();
    }
    // SDL's X11 back-end drops a click that comes within a few milliseconds of the focus, which is
    // how a window manager activates a window that was clicked: the click that activates the game
    // window counts, as it does on Windows (a popup over the game closes at one click).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

// SDL 2.26 wakes a thread that waits in SDL_WaitEvent by sending an X event to the window that
// the wait began on, from whichever thread pushes the next event. When that window is destroyed
// while a push from another thread is on its way (a message box answered while a worker or a
// test's thread pushes an event), the X event goes to a window that is gone and the X server
// answers with BadWindow. The waits here therefore poll, a few milliseconds apart: no thread of
// ours ever waits inside SDL, so SDL never has a window to wake.
bool WaitForSdlEvent(SDL_Event& event, int timeoutMs) {
    // Short enough that a key or a click is taken at once as a person sees it.
    constexpr Uint64 kPollStepMs = 5;
    const Uint64 start = SDL_GetTicks64();
    const Uint64 timeout = static_cast<Uint64>(std::max(0, timeoutMs));
    for (;;) {
        if (SDL_PollEvent(&event)) return true;
        const Uint64 waited = SDL_GetTicks64() - start;
        if (waited >= timeout) return false;
        SDL_Delay(static_cast<Uint32>(std::min(kPollStepMs, timeout - waited)));
    }
}

void AddSdlEventHandler(SdlEventHandler handler) {
    auto& handlers = State().handlers;
    if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end()) handlers.push_back(handler);
}

bool OpenWindow(int width, int height, int colourBits) {
    WindowState& s = State();
    if (width < 1 || height < 1 || !EnsureSdlVideo()) return false;
    DestroyPresentation(s);
    (void)colourBits;  // we always draw in 32 bits; a 16-bit desktop converts on presentation
    s.window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_SHOWN);
    if (!s.window) return false;
    s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) {
        DestroyPresentation(s);
        return false;
    }
    s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!s.texture) {
        DestroyPresentation(s);
        return false;
    }
    SDL_SetTextureScaleMode(s.texture, s.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    s.backBuffer = PixelBuffer(width, height, 0xFF000000u);
    s.quitRequested = false;
    ApplyWindowModesToNewWindow();
    if (s.pumpsUntilQuit == 0) {
        if (const char* frames = std::getenv("GAME_TEST_FRAMES")) s.pumpsUntilQuit = std::max(0, std::atoi(frames));
    }
    return true;
}

void CloseWindow() {
    CloseAllToolWindows();
    DestroyPresentation(State());
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool IsWindowOpen() { return State().window != nullptr; }

void SetWindowTitle(const std::string& title) {
    WindowState& s = State();
    s.title = title;
    if (s.window) SDL_SetWindowTitle(s.window, title.c_str());
}

const std::string& WindowTitle() { return State().title; }

namespace {
void Dispatch(WindowState& s, const SDL_Event& event) {
    if (event.type == SDL_QUIT) s.quitRequested = true;
    // While a tool window stays open, closing the game window brings no SDL_QUIT.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE && s.window &&
        event.window.windowID == SDL_GetWindowID(s.window))
        s.quitRequested = true;
    for (SdlEventHandler handler : s.handlers) handler(event);
}

// A window that can never gain the focus (no real display) must not stop the game.
bool WindowCanGainFocus() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}
}  // namespace

SDL_Window* MainSdlWindow() { return State().window; }

bool PumpMessages() {
    WindowState& s = State();
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Dispatch(s, event);
        // A game that does not run in the background waits here until its window is active again.
        constexpr int kInactivePollMs = 100;
        // A notice that waits for keys typed into a tool window must see them.
        while (!s.quitRequested && s.window && PumpWaitsWhileInactive() && WindowCanGainFocus() &&
               !(SDL_GetWindowFlags(s.window) & SDL_WINDOW_INPUT_FOCUS) && !NoticeHasKeyboard()) {
            if (WaitForSdlEvent(event, kInactivePollMs)) Dispatch(s, event);
        }
    }
    if (s.pumpsUntilQuit > 0 && --s.pumpsUntilQuit == 0) s.quitRequested = true;
    return !s.quitRequested;
}

void RequestQuit() { State().quitRequested = true; }

void PostQuitEvent() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void QuitAfterPumps(int pumps) { State().pumpsUntilQuit = std::max(0, pumps); }

PixelBuffer& BackBuffer() { return State().backBuffer; }

void SetPresentSmoothing(bool linear) {
    WindowState& s = State();
    s.linear = linear;
    if (s.texture) SDL_SetTextureScaleMode(s.texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

namespace {
// Copies the frame into the streaming texture; true when every pixel of it is opaque.
bool UploadFrame(SDL_Texture* texture, const PixelBuffer& frame) {
    void* target = nullptr;
    int pitch = 0;
    const size_t width = static_cast<size_t>(frame.width);
    uint32_t alphas = 0xFF000000u;
    if (SDL_LockTexture(texture, nullptr, &target, &pitch) != 0) {
        SDL_UpdateTexture(texture, nullptr, frame.pixels.data(), frame.width * 4);
        return false;
    }
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t* from = frame.pixels.data() + static_cast<size_t>(y) * width;
        uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + static_cast<ptrdiff_t>(y) * pitch);
        std::memcpy(to, from, width * 4);
        // The AND of the row's pixels, in blocks of a fixed length that the compiler vectorises.
        constexpr size_t kBlock = 16;
        size_t x = 0;
        for (; x + kBlock <= width; x += kBlock) {
            uint32_t block = 0xFFFFFFFFu;
            for (size_t k = 0; k < kBlock; ++k) block &= from[x + k];
            alphas &= block;
        }
        for (; x < width; ++x) alphas &= from[x];
    }
    SDL_UnlockTexture(texture);
    return (alphas & 0xFF000000u) == 0xFF000000u;
}
}  // namespace

void PresentBackBuffer() {
    WindowState& s = State();
    if (!s.texture) return;
    // The texture has the size the window was opened with; a back buffer of another size (it is
    // a plain record that callers may replace) would be read past its end.
    int textureWidth = 0, textureHeight = 0;
    SDL_QueryTexture(s.texture, nullptr, nullptr, &textureWidth, &textureHeight);
    const PixelBuffer& back = s.backBuffer;
    if (back.width != textureWidth || back.height != textureHeight ||
        back.pixels.size() != static_cast<size_t>(textureWidth) * static_cast<size_t>(textureHeight))
        return;
    const bool opaque = UploadFrame(s.texture, back);
    // A frame whose every pixel is opaque, shown at its own size, covers the whole window with
    // exactly its own colours whether it is blended over the cleared window or copied: it is
    // copied, without the clear (SDL's per-pixel blend and the fill cost more than the frame's
    // own drawing at a still screen). Any other frame is blended over black, as it always was.
    int outputWidth = 0, outputHeight = 0;
    const bool sameSize = SDL_GetRendererOutputSize(s.renderer, &outputWidth, &outputHeight) == 0 &&
                          outputWidth == textureWidth && outputHeight == textureHeight;
    const bool copy = opaque && sameSize;
    SDL_SetTextureBlendMode(s.texture, copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (!copy) SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
    if (s.presentObserver) s.presentObserver();
}

void SetPresentObserver(void (*observer)()) { State().presentObserver = observer; }

PixelBuffer ReadPresentedFrame() {
    WindowState& s = State();
    if (!s.renderer) return {};
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(s.renderer, &w, &h) != 0 || w < 1 || h < 1) return {};
    PixelBuffer frame(w, h);
    // The software renderer keeps the last presented picture in its target, so it can be read back.
    if (SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.pixels.data(), w * 4) != 0) return {};
    return frame;
}

}  // namespace platform
