// The window title and the loading picture shown while the program starts and while the outer
// loop rebuilds the game state: a background image and a gauge image that fills from left to
// right, with optional fades, and a title with a progress gauge of four cells.
#pragma once

#include <string>

// DrawLoadingScreen values besides the progress -100..199.
inline constexpr int kLoadingScreenLoad = -1000;
inline constexpr int kLoadingScreenRelease = -999;
// Cells of the title's progress gauge.
inline constexpr int kTitleGaugeCells = 4;
// How long the names of missing loading images stay on the screen.
inline constexpr int kMissingImageNoticeMs = 1500;

// Sets the window title for a start-up stage: -1 before the window opens, 0 after it opened, 1
// after the fonts and preloads, 2, 3 and 4 during the outer loop. `flag` is not used.
void UpdateWindowTitle(int stage, bool flag = false);
// -1000 loads the images, -999 releases them, -100..199 draws with that progress (below 0 fading
// in, 0..100 the gauge, above 100 fading out); other values do nothing.
void DrawLoadingScreen(int value);

// The game's window-title template (string setting 12; "" when the game has none).
const std::string& WindowTitleTemplate();
// The title with "<TITLE>" and "<TITLE_PLUS>" replaced by the game's title and its suffix.
std::string FillTitle(std::string text);
// What "<SOFT>" stands for: the software-mode notice while "SoftModeFlag" is on, else "".
std::string SoftModeText();

// Replaces every "<RANDn>" of the path by (r mod n) + 1; an n of 0 or less counts as 1.
std::string ExpandRandTokens(std::string path, int r);
