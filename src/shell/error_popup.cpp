#include "shell/error_popup.h"

#include <cstdio>

#include "catalogue/message_catalogue.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "interpreter/event_interpreter.h"
#include "pictures/mask_screen.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/window.h"
#include "save/save_manager.h"
#include "shell/debug_log_window.h"
#include "shell/input_state.h"
#include "shell/kit_text.h"
#include "shell/shell_state.h"
#include "shell/startup_globals.h"
#include "shell/system_keys.h"

namespace {

// The band over the game screen and the places of its lines (game pixels).
constexpr int kBandTop = 192;
constexpr int kBandBottom = 288;
constexpr int kBandAlpha = 240;
constexpr int kBandRed = 0, kBandGreen = 50, kBandBlue = 0;
constexpr int kTextX = 10;
constexpr int kLine1Y = 200;
constexpr int kLine2Y = 234;
constexpr int kLine3Y = 260;
// A split line's second half goes this far below its first.
constexpr int kSplitLineGap = 10;
constexpr int kPopupFontSize = 11;
constexpr int kPopupFontType = 2;
constexpr int kPopupFontThickness = 5;
constexpr const char* kLogSeparator = "--------------------";

// Draws a line at (x, y), as two halves when it is wider than the screen.
void DrawPopupLine(const std::string& line, int y, bool mayBeSplit) {
    if (mayBeSplit && KitTextWidth(line) >= ScreenWidth) {
        auto [first, second] = SplitPopupLine(line);
        KitDrawText(kTextX, y, first);
        KitDrawText(kTextX, y + kSplitLineGap, second);
    } else {
        KitDrawText(kTextX, y, line);
    }
}

void DrawBand(const std::string& line1, const std::string& line2, const std::string& line3) {
    SetErrorPopupFont();
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, kBandAlpha);
    int scale = ScreenScale > 0 ? ScreenScale : 1;
    platform::DrawBox(0, kBandTop, ScreenWidth / scale * scale, kBandBottom,
                      platform::RgbColour(kBandRed, kBandGreen, kBandBlue), true);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::SetDrawBrightness(255, 255, 255);
    DrawPopupLine(line1, kLine1Y, true);
    DrawPopupLine(line2, kLine2Y, true);
    DrawPopupLine(line3, kLine3Y, false);
    platform::PresentBackBuffer();
}

// The lines and the running command's position go to the debug log in the game's code page.
void AppendToDebugLog(const std::string& line1, const std::string& line2, const std::string& line3) {
    std::string locale = CurrentLocaleName();
    DebugLogText += Utf8ToCodePage(locale, line1.c_str());
    DebugLogText += "\r\n";
    DebugLogText += Utf8ToCodePage(locale, line2.c_str());
    DebugLogText += "\r\n";
    DebugLogText += Utf8ToCodePage(locale, line3.c_str());
    ShellState.lastErrorText = line1 + "\n" + line2 + "\n" + line3;
    std::string position = " -->[";
    if (RunningMapEventId != -1) position += platform::FormatText("MapEv %d/", RunningMapEventId);
    if (RunningCommonEventId != -1) {
        position += platform::FormatText(GetLocalizedText(u"ｺﾓﾝ%d/"), RunningCommonEventId);
    }
    position += platform::FormatText(GetLocalizedText(u"%d行]"), RunningLine);
    DebugLogText += Utf8ToCodePage(locale, position.c_str());
    DebugLogText += "\r\n";
    DebugLogWindow::Refresh();
}

// Waits for the player's confirmation. False when the window was closed meanwhile.
bool WaitForConfirmation() {
    int heldPolls = 0;
    return WaitForNoticeConfirmation([&heldPolls](const InputState& input) {
        if (input.gameKeyPressed[kGameDecide] != 0 || input.mousePressed[kMouseButtonLeft] != 0) return true;
        bool held = input.gameKeyHeld[kGameDecide] != 0 || input.mouseHeld[kMouseButtonLeft] != 0;
        heldPolls = held ? heldPolls + 1 : 0;
        return heldPolls > kPopupHeldPollsToClose;
    });
}

}  // namespace

std::vector<std::string>& ErrorPopupHistory() {
    static std::vector<std::string> history;
    return history;
}

std::pair<std::string, std::string> SplitPopupLine(const std::string& line) {
    size_t cut = line.size() / 2;
    // Step back over UTF-8 continuation bytes (10xxxxxx) to the start of the character.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return {line.substr(0, cut), line.substr(cut)};
}

std::string CutProgramFolder(const std::string& line, bool anywhere) {
    if (BasePath.empty()) return line;
    if (anywhere) {
        size_t at = line.find(BasePath);
        return at == std::string::npos ? line : line.substr(at + BasePath.size());
    }
    return line.compare(0, BasePath.size(), BasePath) == 0 ? line.substr(BasePath.size()) : line;
}

void SetErrorPopupFont() {
    KitSetDefaultFont(GetLocalizedText(u"Meiryo"), kPopupFontSize, kPopupFontType, kPopupFontThickness);
}

void ShowErrorPopup(bool flushSaves, std::string line1, std::string line2, std::string line3) {
    std::string joined = line1 + "\n" + line2 + "\n" + line3;
    std::vector<std::string>& history = ErrorPopupHistory();
    // A game that raises an error every frame must not grow the record without end.
    if (history.size() >= kPopupHistoryLimit)
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - kPopupHistoryLimit + 1));
    history.push_back(joined);
    // Standard error keeps a trace of every error for whoever started the program from a
    // terminal, also of those that come too early or too late to be shown.
    std::fprintf(stderr, "%s\n", joined.c_str());
    if (ShellState.StateReloadPending != 0 || ShellState.SceneState <= 0) return;
    SetMaskScreenUse(0);
    if (flushSaves) FlushDirtySaves();
    line1 = CutProgramFolder(line1, true);
    line2 = CutProgramFolder(line2, false);
    line3 = CutProgramFolder(line3, false);
    AppendErrorLog(line1.c_str());
    AppendErrorLog(line2.c_str());
    AppendErrorLog(line3.c_str());
    AppendErrorLog(kLogSeparator);

    bool closed = !platform::PumpMessages() || ShellState.SceneState == kSceneEnd;
    if (!closed) {
        DrawBand(line1, line2, line3);
        AppendToDebugLog(line1, line2, line3);
        closed = !WaitForConfirmation();
    }
    if (closed) {
        // Every running interpreter stops at its next command, and the program ends.
        ShellState.FrameCommandCount = kFrameCommandLimit;
        ShellState.SceneState = kSceneEnd;
        return;
    }
    KitSetDefaultFontSize(CurrentScreenState.baseFontSize);
}
