#include "platform/tool_window.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "platform/handle_table.h"
#include "platform/sdl_events.h"

namespace platform {
namespace {

struct ToolWindow {
    SDL_Window* window = nullptr;
    ToolWindowHandler handler;
    PixelBuffer pixels;
};

// The handle kind of tool windows (images, soft images, mask images and fonts take 1 to 4).
constexpr int kToolWindowHandleKind = 6;

struct ToolWindows {
    bool started = false;
    HandleTable<ToolWindow> table{kToolWindowHandleKind};
    // SDL's window id to our handle.
    std::map<Uint32, int> bySdlId;
};

ToolWindows& Windows() {
    static ToolWindows windows;
    return windows;
}

// Copies the kept pixels into the window's surface and shows it.
void Redraw(ToolWindow& tool) {
    SDL_Surface* surface = SDL_GetWindowSurface(tool.window);
    if (!surface) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (tool.pixels.width > 0 && tool.pixels.height > 0) {
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            tool.pixels.pixels.data(), tool.pixels.width, tool.pixels.height, 32, tool.pixels.width * 4,
            SDL_PIXELFORMAT_ARGB8888);
        if (source) {
            SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(source, nullptr, surface, nullptr);
            SDL_FreeSurface(source);
        }
    }
    SDL_UpdateWindowSurface(tool.window);
}

Uint32 EventWindowId(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            return event.window.windowID;
        case SDL_MOUSEBUTTONDOWN:
            return event.button.windowID;
        case SDL_MOUSEWHEEL:
            return event.wheel.windowID;
        default:
            return 0;
    }
}

void OnSdlEvent(const SDL_Event& event) {
    ToolWindows& w = Windows();
    Uint32 id = EventWindowId(event);
    auto found = w.bySdlId.find(id);
    if (id == 0 || found == w.bySdlId.end()) return;
    int handle = found->second;
    ToolWindow* tool = w.table.Get(handle);
    if (!tool) return;
    ToolWindowEvent out;
    if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Redraw(*tool);
            return;
        }
        if (event.window.event != SDL_WINDOWEVENT_CLOSE) return;
        out.kind = ToolWindowEvent::Kind::Close;
    } else if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (event.button.button != SDL_BUTTON_LEFT) return;
        out.kind = ToolWindowEvent::Kind::Click;
        out.x = event.button.x;
        out.y = event.button.y;
    } else {
        out.kind = ToolWindowEvent::Kind::Wheel;
        out.wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
    }
    // The handler may close this window or open others: call a copy, after the lookups.
    ToolWindowHandler handler = tool->handler;
    if (handler) handler(out);
}

}  // namespace

int OpenToolWindow(const std::string& title, int x, int y, int width, int height) {
    ToolWindows& w = Windows();
    if (width < 1 || height < 1 || !EnsureSdlVideo()) return -1;
    if (!w.started) {
        w.started = true;
        AddSdlEventHandler(OnSdlEvent);
    }
    // Closing the game window must end the game even while a tool window stays open; the game
    // window's pump reports that itself.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A window manager puts the corner of a new window's frame where the window was asked to be,
    // and SDL learns the frame's size only after the window is shown: the client area lands at
    // (x, y) when the window is asked for the frame's corner, the frame taken as wide as the game
    // window's (the same desktop draws both).
    int frameTop = 0, frameLeft = 0;
    if (SDL_Window* game = MainSdlWindow()) SDL_GetWindowBordersSize(game, &frameTop, &frameLeft, nullptr, nullptr);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x - frameLeft, y - frameTop, width, height,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY);
    if (!window) return -1;
    SDL_SetWindowPosition(window, x - frameLeft, y - frameTop);
    SDL_ShowWindow(window);
    ToolWindow tool;
    tool.window = window;
    int handle = w.table.Add(std::move(tool));
    w.bySdlId[SDL_GetWindowID(window)] = handle;
    Redraw(*w.table.Get(handle));
    return handle;
}

void CloseToolWindow(int window) {
    ToolWindows& w = Windows();
    ToolWindow* tool = w.table.Get(window);
    if (!tool) return;
    w.bySdlId.erase(SDL_GetWindowID(tool->window));
    SDL_DestroyWindow(tool->window);
    w.table.Remove(window);
}

bool IsToolWindow(int window) {
    return Windows().table.Get(window) != nullptr;
}

void SetToolWindowHandler(int window, ToolWindowHandler handler) {
    if (ToolWindow* tool = Windows().table.Get(window)) tool->handler = std::move(handler);
}

void ShowToolWindowPixels(int window, const PixelBuffer& pixels) {
    ToolWindow* tool = Windows().table.Get(window);
    if (!tool) return;
    tool->pixels = pixels;
    Redraw(*tool);
}

bool GetToolWindowRect(int window, ScreenRect& rect) {
    ToolWindow* tool = Windows().table.Get(window);
    if (!tool) return false;
    SDL_GetWindowPosition(tool->window, &rect.x, &rect.y);
    SDL_GetWindowSize(tool->window, &rect.width, &rect.height);
    return true;
}

void FocusToolWindow(int window) {
    if (ToolWindow* tool = Windows().table.Get(window)) SDL_RaiseWindow(tool->window);
}

void CloseAllToolWindows() {
    ToolWindows& w = Windows();
    for (const auto& entry : w.bySdlId) {
        if (ToolWindow* tool = w.table.Get(entry.second)) SDL_DestroyWindow(tool->window);
    }
    w.bySdlId.clear();
    w.table.Clear();
}

PixelBuffer ReadToolWindowPixels(int window) {
    ToolWindow* tool = Windows().table.Get(window);
    if (!tool) return {};
    SDL_Surface* surface = SDL_GetWindowSurface(tool->window);
    if (!surface) return {};
    PixelBuffer out(surface->w, surface->h);
    if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_ARGB8888, out.pixels.data(), out.width * 4) != 0)
        return {};
    // The window shows no transparency.
    for (uint32_t& pixel : out.pixels) pixel |= 0xFF000000u;
    return out;
}

}  // namespace platform
