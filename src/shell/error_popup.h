// The one error display while the game runs: the lines over the game screen until the player
// confirms, each also appended to the error log.
#pragma once

#include <string>
#include <vector>

// Shows up to three UTF-8 lines (unused ones empty); flushSaves writes pending save files first.
void ShowErrorPopup(bool flushSaves, std::string line1, std::string line2, std::string line3);

// Every popup shown since the last clear, its three lines joined by "\n" (tests read it).
std::vector<std::string>& ErrorPopupHistory();
