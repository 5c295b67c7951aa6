// "Game.ini" in the program's folder: the player's settings for the runtime (window mode,
// software rendering, sound, frame skip, download proxy, screenshot and reset keys, display,
// graphics back-end, clipboard use) and the "Start" value by which start-up notices that the
// previous start never finished.
#pragma once

#include <cstddef>
#include <string>

// The settings read from the file (defaults while a key is missing).
extern int SoftModeFlag;                  // 1: software renderer, no crash detection
extern int WindowModeFlag;                // 1 window, 0 full screen, -1 full screen (resolution mode 2)
extern int SEandBGM;                      // 0 none, 1 sound effects only, 2 music only, 3 both
extern int FrameSkipSetting;              // frame-skip mode 0..2 as read (also set by ApplyFrameSkip)
extern std::string Proxy;                 // download proxy host; "NO" forces a direct connection
extern std::string ProxyPort;
extern int ScreenShotFlag;                // PrintScreen saves a screenshot
extern int F12_Reset;                     // F12 returns to the title
extern int Display_Number;                // display counted from 1; 0: the one under the mouse
extern int Old_DirectX_Use;               // 1: the older graphics back-end
extern int ClipBoard_Use;                 // the game may use the clipboard
extern int MainText_to_ClipBoard;         // shown message texts go to the clipboard
extern int SelectedText_to_ClipBoard_F2;  // F2 copies a text to the clipboard

// What the last ReadGameIni found. The file is only ever rewritten after it was read, or when
// there was none: a start-up that stops before reading it, or a file that exists but cannot be
// read, must not have the player's settings replaced by defaults at shut-down.
enum class GameIniStatus { NotRead, Read, Missing, Unreadable };
extern GameIniStatus GameIniReadStatus;

// Only the start of a longer file is looked at.
constexpr size_t kGameIniMaxBytes = 5000;

// The path of "Game.ini" in the program's folder.
std::string GameIniPath();
// Reads the file: fills the five out-parameters (start-up passes SoftModeFlag, WindowModeFlag,
// SEandBGM and FrameSkipSetting) and the other settings above; a missing, empty or unreadable
// file gives the defaults. Returns 1.
int ReadGameIni(int& start, int& softMode, int& windowMode, int& seAndBgm, int& frameSkip);
// Writes the file with the given Start value and frame-skip mode and the current settings.
// False without writing when the file was not read (see GameIniStatus); false when it cannot be
// written, after a message box the first time in a run.
bool WriteGameIni(int start, int frameSkipMode);
