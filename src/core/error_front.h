// The error front: every error of the runtime is reported through ShowErrorPopup, from any layer.
// It keeps a record of the call and a line on standard error, then hands the lines to the error
// display that the shell registers at start (the popup over the game screen). Without a display
// nothing more happens, as before the game screen exists.
#pragma once

#include <string>
#include <vector>

// Shows up to three UTF-8 lines (unused ones empty); flushSaves writes pending save files first.
void ShowErrorPopup(bool flushSaves, std::string line1, std::string line2, std::string line3);

// The last kPopupHistoryLimit calls since the last clear, oldest first, each with its three lines
// joined by "\n", whether or not the popup could show (tests read it).
inline constexpr size_t kPopupHistoryLimit = 1000;
std::vector<std::string>& ErrorPopupHistory();

// What shows the lines after the record: called with ShowErrorPopup's arguments.
using ErrorDisplay = void (*)(bool flushSaves, std::string line1, std::string line2, std::string line3);
// Registers the display (nullptr: none).
void SetErrorDisplay(ErrorDisplay display);
