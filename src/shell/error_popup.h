// The one error display while the game runs: a band with up to three lines over the game screen
// until the player confirms, each line also appended to the error log "Game_ErrorLog.txt".
// ShowErrorPopup (core/error_front.h) reaches it once start-up has registered it.
// Nothing is shown or logged while the game state is being rebuilt (SceneState 0 or less, or a
// reload pending). Closing the window while the popup waits ends the program.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/error_front.h"

// The error display that start-up registers with the error front (core/error_front.h): the band
// for ShowErrorPopup's lines once the record and the trace are written.
void DisplayErrorPopup(bool flushSaves, std::string line1, std::string line2, std::string line3);

// The popup's font: the catalogue's name for "Meiryo", size 11.
void SetErrorPopupFont();

// A line too wide for the screen is shown as two halves: cut near the middle of its bytes, at
// the start of a UTF-8 character so that no character is torn apart.
std::pair<std::string, std::string> SplitPopupLine(const std::string& line);

// The line with the program's folder cut out: `anywhere` removes everything up to and including
// its first occurrence, otherwise only a folder at the very start is removed.
std::string CutProgramFolder(const std::string& line, bool anywhere);

// Polls of the wait in a row with the decide key or the left button held that close the popup.
inline constexpr int kPopupHeldPollsToClose = 10;
