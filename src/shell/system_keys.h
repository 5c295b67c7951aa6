// The runtime's own keys, handled once per frame-loop pass after the frame update: F2 copies a
// text to the clipboard, F3 opens and closes the debug log window, F4 steps the window size, F5
// the frame-skip mode, F7 and F9 open the test-play lists (F9 also switches the mouse lock), F8
// the title information, F11 toggles the screen (in test play it reloads the data unless Shift is
// held), F12 returns to the title and PrintScreen saves a screenshot. Also the two callbacks that
// make the images again after the screen or the window mode changed.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

#include "core/run_values.h"

struct InputState;

// The hotkeys that byte settings 22 to 27 switch on and off, by their index from 22.
enum SystemHotkey : size_t {
    kHotkeyF4 = 0,
    kHotkeyF5 = 1,
    kHotkeyF8 = 2,
    kHotkeyF11 = 3,  // outside test play
    kHotkeyF12 = 4,
    kHotkeyPrintScreen = 5,
};


// Handles the system keys of this frame. A call made while another one runs (from the wait of
// the screenshot notice or of an error popup) handles the keys once more but takes no second
// screenshot, and calls nested deeper than that do nothing: a held key cannot recurse.
void HandleSystemKeys();

// The wait of a notice over the game screen (the error popup, the screenshot notice): two message
// pumps, then an input poll every 16 ms until `confirmed` accepts it; F11 or F12 held handles the
// system keys and ends the wait. False when the window was closed meanwhile. Without a display
// and without scripted input nobody can answer: it ends at once; with scripted input that has no
// queued frames left, it ends after two seconds of game time.
bool WaitForNoticeConfirmation(const std::function<bool(const InputState&)>& confirmed);

// Make the images again after the graphics device was reset (variant 0) or the window mode
// changed (variant 1): cursor images, the image cache, icons, pictures, the screen captures, the
// transition's rule image and the tile images.
void RestoreAfterScreenModeChange();
void RestoreAfterWindowModeChange();

// The screenshot file for a local time: "ScreenShot_<year>_<month><day>_<hour>_<minute>_<second>.png"
// in the program's folder, with "_2", "_3", ... before the extension while that name is taken.
std::string ScreenshotPath(const std::tm& localTime);
