#include "services/game_ini.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "data/data_cursor.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/message_box.h"

int SoftModeFlag = 0;
int WindowModeFlag = 1;
int SEandBGM = 3;
int FrameSkipSetting = 0;
std::string Proxy;
std::string ProxyPort;
int ScreenShotFlag = 1;
int F12_Reset = 1;
int Display_Number = 0;
int Old_DirectX_Use = 0;
int ClipBoard_Use = 1;
int MainText_to_ClipBoard = 0;
int SelectedText_to_ClipBoard_F2 = 0;
GameIniStatus GameIniReadStatus = GameIniStatus::NotRead;

namespace {

constexpr const char* kGameIniName = "Game.ini";
// A run writes the file up to three times (start-up twice, shut-down once): in a folder that
// cannot be written the player is told once, at the first failure after the file was read.
bool WriteFailureShown = false;

// The text after the first "key=" of the file, or nothing when the key is missing. Keys are found
// as plain substrings, so a key inside a longer word still counts.
std::optional<std::string> TextAfter(const std::string& text, std::string_view key) {
    std::string pattern = std::string(key) + "=";
    size_t at = text.find(pattern);
    if (at == std::string::npos) return std::nullopt;
    return text.substr(at + pattern.size());
}

// A number written as the first `width` characters after "key=" (the rest of the line may hold
// a comment); `fallback` when the key is missing. Anything but a number reads as 0.
int NumberAfter(const std::string& text, std::string_view key, size_t width, int fallback) {
    std::optional<std::string> rest = TextAfter(text, key);
    if (!rest) return fallback;
    return platform::CrtAtoi(rest->substr(0, width));
}

// The rest of the line after "key=", without the carriage return of a CRLF line end. Files that
// players edit may end their lines in a bare line feed, or the last line in nothing at all: the
// value is then kept whole.
std::string LineAfter(const std::string& text, std::string_view key) {
    std::optional<std::string> rest = TextAfter(text, key);
    if (!rest) return {};
    std::string value = rest->substr(0, rest->find('\n'));
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

// Written in text mode: every line feed becomes a carriage return and a line feed.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::string GameIniPath() { return platform::ProgramFolder() + "/" + kGameIniName; }

int ReadGameIni(int& start, int& softMode, int& windowMode, int& seAndBgm, int& frameSkip) {
    std::string path = GameIniPath();
    std::string text;
    WriteFailureShown = false;
    // Only the start of the file is read: the rest is never looked at.
    if (std::optional<std::vector<uint8_t>> bytes = ReadGameFileStart(path, kGameIniMaxBytes)) {
        text.assign(bytes->begin(), bytes->end());
        GameIniReadStatus = GameIniStatus::Read;
    } else {
        GameIniReadStatus = platform::GamePathExists(path) ? GameIniStatus::Unreadable : GameIniStatus::Missing;
    }
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());

    std::optional<std::string> startText = TextAfter(text, "Start");
    start = startText ? platform::CrtAtoi(*startText) : 0;
    softMode = NumberAfter(text, "SoftModeFlag", 1, 0);
    windowMode = NumberAfter(text, "WindowModeFlag", 2, 1);
    seAndBgm = NumberAfter(text, "SEandBGM", 1, 3);
    frameSkip = NumberAfter(text, "FrameSkip", 1, 0);
    Proxy = LineAfter(text, "Proxy");
    ProxyPort = LineAfter(text, "ProxyPort");
    ScreenShotFlag = NumberAfter(text, "ScreenShotFlag", 1, 1);
    F12_Reset = NumberAfter(text, "F12_Reset", 1, 1);
    Display_Number = NumberAfter(text, "Display_Number", 1, 0);
    Old_DirectX_Use = NumberAfter(text, "Old_DirectX_Use", 1, 0);
    ClipBoard_Use = NumberAfter(text, "ClipBoard_Use", 1, 1);
    MainText_to_ClipBoard = NumberAfter(text, "MainText_to_ClipBoard", 1, 0);
    SelectedText_to_ClipBoard_F2 = NumberAfter(text, "SelectedText_to_ClipBoard_F2", 1, 0);
    return 1;
}

bool WriteGameIni(int start, int frameSkipMode) {
    if (GameIniReadStatus != GameIniStatus::Read && GameIniReadStatus != GameIniStatus::Missing) return false;
    std::string format = GetLocalizedText(
        u"[DEFAULT]\r\nStart=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ "
        u"3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\n"
        u"Old_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n");
    std::string text = platform::FormatText(format.c_str(), start, SoftModeFlag, WindowModeFlag, SEandBGM, frameSkipMode,
                                            Proxy.c_str(), ProxyPort.c_str(), ScreenShotFlag, F12_Reset,
                                            Display_Number, Old_DirectX_Use, ClipBoard_Use, MainText_to_ClipBoard,
                                            SelectedText_to_ClipBoard_F2);
    DataCursor out;
    out.StartWriting();
    out.WriteText(WithCrLf(text));
    // Where the write guard allows it: a "Game.ini" that is a link out of the game folder is
    // refused, and its target is never opened.
    const WriteCheck check = CheckGameWrite(GameIniPath());
    if (check.Allowed() && platform::WriteFileBytes(check.real, out.buffer.data(), out.buffer.size())) return true;
    if (!WriteFailureShown)
        platform::ShowMessageBox(GetLocalizedText(u"書き込みエラー"),
                                 GetLocalizedText(u"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"));
    WriteFailureShown = true;
    return false;
}
