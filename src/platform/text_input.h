// Keyboard string entry: a line of text that the player types, through the system's input method
// (so Japanese can be composed), ended by Enter or, when allowed, cancelled by Escape.
// Only the active entry receives typing. The text is UTF-8 and its length is counted in bytes.
#pragma once

#include <string>

namespace platform {

enum class TextEntryState { Invalid = -1, Typing = 0, Done = 1, Cancelled = 2 };

// Makes an entry that holds at most maxBytes bytes (at least 1); cancelAllowed lets Escape cancel
// it. Returns its handle, never 0 or -1.
int CreateTextEntry(int maxBytes, bool cancelAllowed);
// Makes the entry the one that receives typing. False for an unknown handle.
bool ActivateTextEntry(int handle);
// Typing, done (Enter) or cancelled (Escape); Invalid for an unknown or deleted handle.
TextEntryState GetTextEntryState(int handle);
// The text typed so far (empty for an unknown handle).
std::string GetTextEntryText(int handle);
// Replaces the text (a starting text); it is cut to the size limit between whole characters and
// the cursor moves to its end.
bool SetTextEntryText(int handle, const std::string& utf8);
// The text the input method is composing, not yet part of the text, for drawing it.
std::string GetTextEntryComposition(int handle);
// The cursor position in bytes from the start of the text.
int GetTextEntryCursor(int handle);
// Deletes the entry; later calls with its handle do nothing.
void DeleteTextEntry(int handle);
// Deletes every entry (at the end of the game).
void DeleteAllTextEntries();

}  // namespace platform
