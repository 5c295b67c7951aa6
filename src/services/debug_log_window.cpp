#include "services/debug_log_window.h"

#include <algorithm>
#include <map>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "data/compiled_text.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "platform/associated_program.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/window_modes.h"

std::string DebugLogText;
int DebugLogChanged = 0;
int DebugWindowOpen = 0;
int WindowMaximized = 0;

void AppendDebugLogLine(const std::string& line) {
    DebugLogText += Utf8ToCodePage(CurrentLocaleName(), line.c_str());
    DebugLogText += "\r\n";
    DebugLogChanged = 1;
}

namespace {

int toolWindow = -1;
// A click on the save button while a save runs (its popup pumps messages) is not taken.
bool saving = false;

constexpr const char* kWindowTitle = "Debug Log";
constexpr const char* kSaveCaption = "Save DebugLog.txt";
constexpr int kGapToGameWindow = 2;
// The width the window opened at; the log's text area at a width, its lines and colours.
int windowWidth = kDebugWindowWidth;
constexpr int kTextAreaHeight = 360;
platform::ScreenRect TextArea(int width) {
    return {kDebugWindowMargin, kDebugWindowMargin, width - 2 * kDebugWindowMargin, kTextAreaHeight};
}
constexpr int kTextMargin = 3;
constexpr int kFontSize = 12;
constexpr int kLineHeight = 14;
constexpr uint32_t kWindowColour = platform::RgbColour(236, 236, 236);
constexpr uint32_t kFrameColour = platform::RgbColour(128, 128, 128);
constexpr uint32_t kPaperColour = platform::RgbColour(255, 255, 255);
constexpr uint32_t kInkColour = platform::RgbColour(0, 0, 0);
constexpr uint32_t kButtonColour = platform::RgbColour(218, 218, 218);

void FrameBox(const platform::ScreenRect& r, uint32_t fill) {
    platform::DrawBox(r.x, r.y, r.x + r.width, r.y + r.height, fill, true);
    platform::DrawBox(r.x, r.y, r.x + r.width, r.y + r.height, kFrameColour, false);
}

// The lines of the log's tail, the last of them at the end; a final line break ends the text.
std::vector<std::string> TailLines(const std::string& tailUtf8) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < tailUtf8.size()) {
        size_t end = tailUtf8.find('\n', start);
        if (end == std::string::npos) end = tailUtf8.size();
        std::string line = tailUtf8.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The window's picture: the log's last lines in the text area, scrolled to the end, and the
// save button.
platform::PixelBuffer DrawWindowPicture(const std::string& tail) {
    // The game may be in the middle of its own frame (an error popup refreshes the window).
    platform::DrawStateGuard guard;
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::SetDrawBrightness(255, 255, 255);
    platform::SetMaskUse(false);
    int font = TestPlayToolFont(kFontSize);
    const platform::ScreenRect textArea = TextArea(windowWidth);
    const platform::ScreenRect button = DebugSaveButton(windowWidth);
    int text = platform::MakeScreenImage(textArea.width - 2, textArea.height - 2, false);
    platform::SetDrawTarget(text);
    platform::DrawBox(0, 0, textArea.width, textArea.height, kPaperColour, true);
    std::vector<std::string> lines = TailLines(CodePageToUtf8(tail.c_str(), nullptr, CurrentLocaleName()));
    int visible = (textArea.height - 2 * kTextMargin) / kLineHeight;
    size_t first = lines.size() > static_cast<size_t>(visible) ? lines.size() - static_cast<size_t>(visible) : 0;
    for (size_t i = first; i < lines.size(); ++i) {
        platform::DrawFontString(font, kTextMargin, kTextMargin + static_cast<int>(i - first) * kLineHeight, lines[i],
                                 kInkColour);
    }

    int window = platform::MakeScreenImage(windowWidth, kDebugWindowHeight, false);
    platform::SetDrawTarget(window);
    platform::DrawBox(0, 0, windowWidth, kDebugWindowHeight, kWindowColour, true);
    FrameBox(textArea, kPaperColour);
    platform::DrawImage(text, textArea.x + 1, textArea.y + 1, false);
    FrameBox(button, kButtonColour);
    int captionWidth = platform::GetStringWidth(font, kSaveCaption);
    platform::DrawFontString(font, button.x + (button.width - captionWidth) / 2,
                             button.y + (button.height - kFontSize) / 2, kSaveCaption, kInkColour);
    platform::PixelBuffer picture = platform::ReadImagePixels(window);
    platform::DeleteImage(text);
    platform::DeleteImage(window);
    return picture;
}

void ClickSaveButton() {
    if (saving) return;
    saving = true;
    // The popup that reports the save waits for a key even while the log window has the focus:
    // the pump must not wait for the game window, and the popup reads the keys typed into either.
    platform::SetRunWhenInactive(true);
    SaveDebugLog();
    platform::SetRunWhenInactive(RunWhenInactive != 0);
    platform::FocusToolWindow(toolWindow);
    platform::FocusGameWindow();
    saving = false;
}

}  // namespace

namespace DebugLogWindow {

void Open() {
    if (platform::IsToolWindow(toolWindow)) platform::CloseToolWindow(toolWindow);
    platform::ScreenRect game;
    platform::GetWindowPosition(game.x, game.y);
    platform::GetWindowSize(game.width, game.height);
    const platform::WindowFrame frame = platform::GetWindowFrame();
    // The work area of the game window's display; its whole bounds when the system cannot tell.
    const int display = std::max(0, platform::WindowDisplay());
    platform::ScreenRect area = platform::DisplayWorkArea(display);
    if (area.width <= 0 || area.height <= 0) {
        const std::vector<platform::ScreenRect> displays = platform::ListDisplays();
        area = static_cast<size_t>(display) < displays.size() ? displays[static_cast<size_t>(display)]
                                                              : platform::ScreenRect{};
    }
    const platform::ScreenRect place = DebugWindowPlacement(game, frame, area);
    toolWindow = platform::OpenToolWindow(kWindowTitle, place.x, place.y, place.width, place.height);
    if (toolWindow == -1) return;
    windowWidth = place.width;
    platform::SetToolWindowHandler(toolWindow, DialogProc);
    platform::FocusGameWindow();
    DebugLogText.clear();
    DebugLogChanged = 1;
    DebugWindowOpen = 1;
}

void Refresh() {
    if (DebugWindowOpen == 1 && platform::IsToolWindow(toolWindow)) {
        platform::ShowToolWindowPixels(toolWindow, DrawWindowPicture(DebugLogTail(DebugLogText)));
    }
    DebugLogChanged = 0;
}

void Close() {
    DebugWindowOpen = 0;
    platform::CloseToolWindow(toolWindow);
    toolWindow = -1;
}

int HandleClose() {
    Close();
    return 0;
}

void DialogProc(const platform::ToolWindowEvent& event) {
    using Kind = platform::ToolWindowEvent::Kind;
    if (event.kind == Kind::Close) {
        HandleClose();
    } else if (event.kind == Kind::Click && DebugSaveButton(windowWidth).Contains(event.x, event.y)) {
        ClickSaveButton();
    }
}

int WindowHandle() {
    return platform::IsToolWindow(toolWindow) ? toolWindow : -1;
}

}  // namespace DebugLogWindow

platform::ScreenRect DebugWindowPlacement(const platform::ScreenRect& game, const platform::WindowFrame& frame,
                                          const platform::ScreenRect& area) {
    // Client x of this window with its frame just right of the game's frame, and the client x at
    // which its right edge with its frame lies just left of the game's frame.
    const int gameLeft = game.x - frame.left;
    const int gameRight = game.x + game.width + frame.right;
    const int rightOfGame = gameRight + kGapToGameWindow + frame.left;
    const int endLeftOfGame = gameLeft - kGapToGameWindow - frame.right;
    platform::ScreenRect place{rightOfGame, game.y, kDebugWindowWidth, kDebugWindowHeight};
    if (area.width <= 0 || area.height <= 0) return place;

    // The client x and y at which the window with its frame touches the area's edges.
    const int lowestX = area.x + frame.left;
    const int areaEnd = area.x + area.width - frame.right;
    const int lowestY = area.y + frame.top;
    const int highestY = area.y + area.height - frame.bottom - kDebugWindowHeight;
    // The client widths that fit beside the game inside the area, right and left of it.
    const int rightStart = std::max(rightOfGame, lowestX);
    const int leftEnd = std::min(endLeftOfGame, areaEnd);
    const int roomRight = areaEnd - rightStart;
    const int roomLeft = leftEnd - lowestX;
    if (roomRight >= kDebugWindowWidth) {
        place.x = rightStart;
    } else if (roomLeft >= kDebugWindowWidth) {
        place.x = leftEnd - kDebugWindowWidth;
    } else if (std::max(roomRight, roomLeft) >= kDebugWindowMinWidth) {
        // Narrower, on the side with more room (the right when both have as much): beside the game
        // all the same.
        place.width = std::max(roomRight, roomLeft);
        place.x = roomRight >= roomLeft ? rightStart : leftEnd - place.width;
    } else {
        // No side has room even for the narrowest window: at its narrowest, at the area's edge
        // where it covers the least of the game (the right edge when both cover as much), or at
        // the left edge of an area narrower than it.
        place.width = kDebugWindowMinWidth;
        const int highestX = areaEnd - place.width;
        const auto covered = [&](int x) {
            return std::max(0, std::min(x + place.width + frame.right, gameRight) - std::max(x - frame.left, gameLeft));
        };
        place.x = highestX < lowestX || covered(lowestX) < covered(highestX) ? lowestX : highestX;
    }
    place.y = std::max(lowestY, std::min(game.y, highestY));
    return place;
}

platform::ScreenRect DebugSaveButton(int windowWidth) {
    return {kDebugWindowMargin, kDebugSaveButtonY, windowWidth - 2 * kDebugWindowMargin, kDebugSaveButtonHeight};
}

std::string DebugLogTail(const std::string& log) {
    std::string tail = log.size() > kDebugLogTailBytes ? log.substr(log.size() - kDebugLogTailBytes) : log;
    return RestoreBackslashes(tail);
}

void SaveDebugLog() {
    std::string text = RestoreBackslashes(ReplaceAll(DebugLogText, "\r\n", "\n"));
    // The game folder by its absolute path: the process's current folder may be any folder.
    std::string path = BasePath + kDebugLogFileName;
    // A log that was not written is neither opened nor reported as saved.
    if (!WriteTextFile(text.c_str(), path)) return;
    platform::ForgetGamePathCache();
    platform::OpenWithAssociatedProgram(path);
    ShowErrorPopup(false, GetLocalizedText(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました"), "", "");
}

void MainWindowHook(platform::WindowCommand command) {
    WindowMaximized = command == platform::WindowCommand::Maximize ? 1 : 0;
}

namespace {

// The tools write in a fixed-pitch Japanese family.
constexpr const char* kToolFontFamily = "MS Gothic";

}  // namespace

int TestPlayToolFont(int size) {
    // The game deletes every font at times (a reset, the end): the tools make theirs again.
    static std::map<int, int> fonts;
    int& font = fonts[size];
    if (!platform::IsFontHandle(font)) font = platform::CreateFontHandle(kToolFontFamily, size);
    return font;
}
