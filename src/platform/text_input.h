// Keyboard string entry: a line of text that the player types, through the system's input method
// (so Japanese can be composed), ended by Enter or, when allowed, cancelled by Escape.
// Only the active entry receives typing. The text is UTF-8 and its length is counted in bytes.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class TextEntryState { Invalid = -1, Typing = 0, Done = 1, Cancelled = 2 };

// The colours a drawn entry uses (opaque 0xRRGGBB; edges apply to edged font types). The same
// colours serve every entry until they are set again.
struct TextEntryColors {
    uint32_t text = 0xFFFFFF;                     // the typed text
    uint32_t cursor = 0xFFFFFF;                   // the cursor in the typed text
    uint32_t compositionBackground = 0x000000;    // behind the text the input method composes
    uint32_t compositionCursor = 0xFFFFFF;        // the cursor inside the composed text
    uint32_t compositionUnderline = 0xFFFFFF;     // the line under the composed text
    uint32_t selectedCompositionText = 0xFFFFFF;  // the part of it being converted
    uint32_t inputModeText = 0xFFFFFF;            // the input method's mode (shown by the system here)
    uint32_t textEdge = 0x000000;
    uint32_t selectedCompositionTextEdge = 0x000000;
    uint32_t inputModeTextEdge = 0x000000;
};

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
// The part of the composed text the input method is converting: its start and length in bytes.
void GetTextEntryCompositionSelection(int handle, int& start, int& length);

// Sets the colours of drawn entries; GetTextEntryColors gives the ones in use.
void SetTextEntryColors(const TextEntryColors& colors);
TextEntryColors GetTextEntryColors();
// Draws the entry with the default font (font.h), its first cell's top-left corner at (x, y), in
// the current draw state: the typed text with the composed text at the cursor, which stands on a
// background with a line under it and shows its converted part in the selected colour, and the
// cursor. False for an unknown handle.
bool DrawTextEntry(int handle, int x, int y);

// Deletes the entry; later calls with its handle do nothing.
void DeleteTextEntry(int handle);
// Deletes every entry (at the end of the game).
void DeleteAllTextEntries();

}  // namespace platform
