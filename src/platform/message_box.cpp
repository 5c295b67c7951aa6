#include "platform/message_box.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

#include "platform/font.h"
#include "platform/sdl_events.h"
#include "platform/window.h"

namespace platform {
namespace {

// Geometry in pixels. Lines wider than kMaxTextWidth are wrapped between characters.
constexpr int kFontSize = 16;
constexpr int kLineHeight = 22;
constexpr int kMargin = 20;
constexpr int kMaxTextWidth = 720;
constexpr int kMinTextWidth = 240;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 10;
constexpr int kButtonLabelTop = (kButtonHeight - kFontSize) / 2;
constexpr int kFocusBorder = 2;
// Colours: the face of the box and its buttons, the text, button borders and the focus mark.
constexpr uint32_t kFaceColour = RgbColour(240, 240, 240);
constexpr uint32_t kButtonBarColour = RgbColour(225, 225, 225);
constexpr uint32_t kButtonColour = RgbColour(250, 250, 250);
constexpr uint32_t kTextColour = 0x000000;
constexpr uint32_t kBorderColour = RgbColour(160, 160, 160);
constexpr uint32_t kFocusColour = RgbColour(0, 100, 200);
// How long one wait for an event lasts before the box looks again (it then only waits on).
constexpr int kEventWaitMs = 100;

struct ButtonSpec {
    MessageBoxAnswer answer;
    const char* label;
};

std::vector<ButtonSpec> ButtonsOf(MessageBoxButtons buttons) {
    switch (buttons) {
        case MessageBoxButtons::OkCancel: return {{MessageBoxAnswer::Ok, "OK"}, {MessageBoxAnswer::Cancel, "Cancel"}};
        case MessageBoxButtons::YesNo: return {{MessageBoxAnswer::Yes, "Yes"}, {MessageBoxAnswer::No, "No"}};
        case MessageBoxButtons::Ok: break;
    }
    return {{MessageBoxAnswer::Ok, "OK"}};
}

// The answer of Escape and of the close box: the refusing button, or the only one.
MessageBoxAnswer EscapeAnswer(MessageBoxButtons buttons) {
    switch (buttons) {
        case MessageBoxButtons::OkCancel: return MessageBoxAnswer::Cancel;
        case MessageBoxButtons::YesNo: return MessageBoxAnswer::No;
        case MessageBoxButtons::Ok: break;
    }
    return MessageBoxAnswer::Ok;
}

void WriteToStandardError(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
}

// A font for the box: the default Japanese family, smoothed. Deleted with the object.
struct BoxFont {
    int handle = CreateFontHandle("", kFontSize, -1, kFontTypeAntialiasing);
    ~BoxFont() {
        if (handle != -1) DeleteFontHandle(handle);
    }
    BoxFont() = default;
    BoxFont(const BoxFont&) = delete;
    BoxFont& operator=(const BoxFont&) = delete;
};

// The lines of the text, each cut between characters where it would pass kMaxTextWidth.
std::vector<std::string> WrappedLines(int font, const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : MessageBoxLines(text)) {
        std::string current;
        for (size_t pos = 0; pos < line.size();) {
            const size_t length = static_cast<size_t>(std::max(1, CharByteLength(line, pos)));
            const std::string next = current + line.substr(pos, length);
            if (!current.empty() && GetStringWidth(font, next) > kMaxTextWidth) {
                out.push_back(current);
                current = line.substr(pos, length);
            } else {
                current = next;
            }
            pos += length;
        }
        out.push_back(current);
    }
    return out;
}

void FillRect(PixelBuffer& target, int x, int y, int width, int height, uint32_t colour) {
    for (int row = std::max(0, y); row < std::min(target.height, y + height); ++row)
        for (int column = std::max(0, x); column < std::min(target.width, x + width); ++column)
            target.At(column, row) = colour;
}

// A rectangle's outline `thickness` pixels wide, inside the rectangle.
void FrameRect(PixelBuffer& target, int x, int y, int width, int height, int thickness, uint32_t colour) {
    FillRect(target, x, y, width, thickness, colour);
    FillRect(target, x, y + height - thickness, width, thickness, colour);
    FillRect(target, x, y, thickness, height, colour);
    FillRect(target, x + width - thickness, y, thickness, height, colour);
}

MessageBoxPicture Draw(int font, const std::vector<std::string>& lines, MessageBoxButtons buttons,
                       MessageBoxAnswer focused) {
    const std::vector<ButtonSpec> specs = ButtonsOf(buttons);
    const int buttonsWidth = static_cast<int>(specs.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    int textWidth = kMinTextWidth;
    for (const std::string& line : lines) textWidth = std::max(textWidth, GetStringWidth(font, line));
    textWidth = std::max(textWidth, buttonsWidth);
    const int width = textWidth + 2 * kMargin;
    const int textHeight = static_cast<int>(lines.size()) * kLineHeight;
    const int barTop = kMargin + textHeight + kMargin;
    const int height = barTop + kMargin + kButtonHeight + kMargin;

    MessageBoxPicture picture;
    picture.pixels = PixelBuffer(width, height, kFaceColour);
    for (size_t i = 0; i < lines.size(); ++i)
        DrawFontStringToPixels(picture.pixels, font, kMargin, kMargin + static_cast<int>(i) * kLineHeight, lines[i],
                               kTextColour);
    FillRect(picture.pixels, 0, barTop, width, height - barTop, kButtonBarColour);
    // The buttons stand at the right, in the order of the Windows boxes (OK before Cancel).
    int x = width - kMargin - buttonsWidth;
    const int y = barTop + kMargin;
    for (const ButtonSpec& spec : specs) {
        FillRect(picture.pixels, x, y, kButtonWidth, kButtonHeight, kButtonColour);
        if (spec.answer == focused)
            FrameRect(picture.pixels, x, y, kButtonWidth, kButtonHeight, kFocusBorder, kFocusColour);
        else
            FrameRect(picture.pixels, x, y, kButtonWidth, kButtonHeight, 1, kBorderColour);
        const int labelWidth = GetStringWidth(font, spec.label);
        DrawFontStringToPixels(picture.pixels, font, x + (kButtonWidth - labelWidth) / 2, y + kButtonLabelTop,
                               spec.label, kTextColour);
        picture.buttons.push_back({spec.answer, x, y, kButtonWidth, kButtonHeight});
        x += kButtonWidth + kButtonGap;
    }
    return picture;
}

// The window an event is meant for; 0 for events of no window (devices, quit).
Uint32 WindowOf(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_TEXTINPUT: return event.text.windowID;
        case SDL_TEXTEDITING: return event.edit.windowID;
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        case SDL_MOUSEWHEEL: return event.wheel.windowID;
        default: return 0;
    }
}

// The event that CloseShownMessageBox sends, registered with SDL at the first box; the window
// whose box it closes.
std::atomic<Uint32> closeEventType{0};
std::atomic<Uint32> shownBoxWindow{0};

// The box's window and its loop.
class BoxWindow {
public:
    BoxWindow(MessageBoxButtons buttons, MessageBoxAnswer focused, int font, std::vector<std::string> lines)
        : buttons_(buttons), font_(font), lines_(std::move(lines)), focused_(focused) {}
    ~BoxWindow() {
        if (window_) SDL_DestroyWindow(window_);
    }
    BoxWindow(const BoxWindow&) = delete;
    BoxWindow& operator=(const BoxWindow&) = delete;

    bool Open(const std::string& caption) {
        picture_ = Draw(font_, lines_, buttons_, focused_);
        window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   picture_.pixels.width, picture_.pixels.height, SDL_WINDOW_SHOWN);
        if (!window_) return false;
        SDL_RaiseWindow(window_);
        Present();
        return true;
    }

    // Waits for the answer. Events of other windows, and of none, are handed back in `others`
    // in their order; a request to quit the program also answers as Escape does. The box is
    // modal: keys that reach no window of ours (the focus had not come to the box yet, as on a
    // slow X server without a window manager) are the box's.
    MessageBoxAnswer Run(std::vector<SDL_Event>& others) {
        const Uint32 id = SDL_GetWindowID(window_);
        shownBoxWindow = id;
        while (!answer_) {
            SDL_Event event;
            if (!WaitForSdlEvent(event, kEventWaitMs)) continue;
            if (event.type == closeEventType && event.user.windowID == id) {
                answer_ = EscapeAnswer(buttons_);
                break;
            }
            const bool keyOfNoWindow = (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && WindowOf(event) == 0;
            if (WindowOf(event) != id && !keyOfNoWindow) {
                if (event.type == SDL_QUIT) answer_ = EscapeAnswer(buttons_);
                others.push_back(event);
                continue;
            }
            Handle(event);
        }
        shownBoxWindow = 0;
        return *answer_;
    }

private:
    void Present() {
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        const PixelBuffer& pixels = picture_.pixels;
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(pixels.pixels.data()), pixels.width, pixels.height, 32, pixels.width * 4,
            SDL_PIXELFORMAT_ARGB8888);
        if (target && source) {
            SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(source, nullptr, target, nullptr);
            SDL_UpdateWindowSurface(window_);
        }
        if (source) SDL_FreeSurface(source);
    }

    void Focus(MessageBoxAnswer answer) {
        focused_ = answer;
        picture_ = Draw(font_, lines_, buttons_, focused_);
        Present();
    }

    // Moves the focus by `step` buttons, round.
    void MoveFocus(int step) {
        const auto& list = picture_.buttons;
        const int count = static_cast<int>(list.size());
        int at = 0;
        while (at < count && list[static_cast<size_t>(at)].answer != focused_) ++at;
        Focus(list[static_cast<size_t>(((at + step) % count + count) % count)].answer);
    }

    std::optional<MessageBoxAnswer> ButtonAt(int x, int y) const {
        for (const MessageBoxPicture::Button& b : picture_.buttons)
            if (x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height) return b.answer;
        return std::nullopt;
    }

    // Keys answer when they are let go, so that the game, reading the keyboard after the box is
    // gone, does not find Return or Escape still held and take it for its own.
    void Handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) answer_ = EscapeAnswer(buttons_);
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN)
                    Present();
                // Once the window is on the screen it takes the keyboard: without a window
                // manager nothing else gives it the focus, and keys would go elsewhere.
                if (event.window.event == SDL_WINDOWEVENT_SHOWN) SDL_SetWindowInputFocus(window_);
                break;
            case SDL_KEYDOWN:
                switch (event.key.keysym.sym) {
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                    case SDLK_SPACE:
                    case SDLK_ESCAPE: pressedKey_ = event.key.keysym.sym; break;
                    case SDLK_TAB: MoveFocus((event.key.keysym.mod & KMOD_SHIFT) ? -1 : 1); break;
                    case SDLK_LEFT: MoveFocus(-1); break;
                    case SDLK_RIGHT: MoveFocus(1); break;
                    default: break;
                }
                break;
            case SDL_KEYUP:
                if (event.key.keysym.sym != pressedKey_) break;
                answer_ = pressedKey_ == SDLK_ESCAPE ? EscapeAnswer(buttons_) : focused_;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    pressedButton_ = ButtonAt(event.button.x, event.button.y);
                    if (pressedButton_) Focus(*pressedButton_);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && pressedButton_ &&
                    ButtonAt(event.button.x, event.button.y) == pressedButton_)
                    answer_ = *pressedButton_;
                pressedButton_.reset();
                break;
            default:
                break;
        }
    }

    MessageBoxButtons buttons_;
    int font_;
    std::vector<std::string> lines_;
    MessageBoxAnswer focused_;
    MessageBoxPicture picture_;
    SDL_Window* window_ = nullptr;
    SDL_Keycode pressedKey_ = SDLK_UNKNOWN;
    std::optional<MessageBoxAnswer> pressedButton_;
    std::optional<MessageBoxAnswer> answer_;
};

// The answer given in our window, or nullopt when no window could be shown.
std::optional<MessageBoxAnswer> AskInWindow(const std::string& caption, const std::string& text,
                                            MessageBoxButtons buttons, MessageBoxAnswer defaultAnswer) {
    const bool videoWasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!EnsureSdlVideo()) return std::nullopt;
    if (closeEventType == 0) closeEventType = SDL_RegisterEvents(1);
    std::optional<MessageBoxAnswer> answer;
    std::vector<SDL_Event> others;
    {
        BoxFont font;
        if (font.handle != -1) {
            // The focus starts on the default answer when the box has that button.
            MessageBoxAnswer focused = ButtonsOf(buttons).front().answer;
            for (const ButtonSpec& spec : ButtonsOf(buttons))
                if (spec.answer == defaultAnswer) focused = defaultAnswer;
            BoxWindow window(buttons, focused, font.handle, WrappedLines(font.handle, text));
            if (window.Open(caption)) answer = window.Run(others);
        }
    }
    // What came for the game's window meanwhile is the game's again.
    for (SDL_Event& event : others) SDL_PushEvent(&event);
    if (!videoWasUp) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return answer;
}

}  // namespace

void CloseShownMessageBox() {
    const Uint32 window = shownBoxWindow;
    if (window == 0 || closeEventType == 0 || closeEventType == static_cast<Uint32>(-1)) return;
    SDL_Event event{};
    event.type = closeEventType;
    event.user.windowID = window;
    SDL_PushEvent(&event);
}

std::vector<std::string> MessageBoxLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            lines.back() += c;
            continue;
        }
        // A pair of different line-break characters ends one line, in either order.
        const char other = c == '\r' ? '\n' : '\r';
        if (i + 1 < text.size() && text[i + 1] == other) ++i;
        lines.emplace_back();
    }
    return lines;
}

MessageBoxPicture DrawMessageBox(const std::string& text, MessageBoxButtons buttons, MessageBoxAnswer focused) {
    BoxFont font;
    if (font.handle == -1) return {};
    return Draw(font.handle, WrappedLines(font.handle, text), buttons, focused);
}

MessageBoxAnswer ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxButtons buttons,
                                MessageBoxAnswer defaultAnswer) {
    if (!IsHeadless()) {
        if (std::optional<MessageBoxAnswer> answer = AskInWindow(caption, text, buttons, defaultAnswer))
            return *answer;
    }
    WriteToStandardError(caption, text);
    return defaultAnswer;
}

}  // namespace platform
