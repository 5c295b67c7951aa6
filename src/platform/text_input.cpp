/*
 * Keeps text entries in a table of slots and edits the active one from SDL's events, as UTF-8 text
 * with a byte cursor. Creating the first entry registers OnSdlEvent; from then on typed text,
 * composition updates and keys go to the entry that ActivateTextEntry chose, until Enter, Escape
 * or deletion stops typing. Callers hold only handles, which Find checks on each use, and poll the
 * state and text or have the entry drawn. The table, the colours and the active handle are one
 * shared static state.
 */
#include "platform/text_input.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/sdl_events.h"

namespace platform {
namespace {

// Handles keep the slot in their low 16 bits and a generation above, so that a deleted entry's
// handle never reaches a newer entry in the same slot.
constexpr int kSlotBits = 16;
constexpr int kSlotMask = (1 << kSlotBits) - 1;
// Fifteen bits keep a generation shifted above the slot clear of the sign bit, so handles stay
// positive.
constexpr int kGenerationMask = 0x7FFF;
// The drawn cursor's width and the composed text's underline, in pixels.
constexpr int kCursorWidth = 2;
constexpr int kUnderlineHeight = 2;

struct TextEntry {
    int generation = 0;
    size_t maxBytes = 1;
    bool cancelAllowed = false;
    TextEntryState state = TextEntryState::Typing;
    std::string text;
    std::string composition;
    // The part of the composition being converted, in bytes.
    size_t compositionStart = 0;
    size_t compositionLength = 0;
    // Byte offset into text, at most its size and never inside a character; substr and erase would
    // throw on a larger one.
    size_t cursor = 0;
};

struct TextEntries {
    bool started = false;
    TextEntryColors colors;
    std::vector<std::optional<TextEntry>> slots;
    int nextGeneration = 1;
    int active = 0;  // handle of the entry that receives typing, 0 none
};

TextEntries& Entries() {
    static TextEntries entries;
    return entries;
}

// The pointer holds only until the entry is deleted or CreateTextEntry grows the vector. The first
// entry, generation 1 in slot 0, has handle 65537; once it is deleted, the next entry in that slot
// has another generation and 65537 finds nothing.
TextEntry* Find(int handle) {
    TextEntries& e = Entries();
    int slot = (handle & kSlotMask) - 1;
    if (handle <= 0 || slot < 0 || slot >= static_cast<int>(e.slots.size()) || !e.slots[slot]) return nullptr;
    TextEntry& entry = *e.slots[slot];
    return entry.generation == (handle >> kSlotBits) ? &entry : nullptr;
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t PreviousCharacter(const std::string& s, size_t pos) {
    if (pos == 0) return 0;
    --pos;
    while (pos > 0 && IsContinuation(s[pos])) --pos;
    return pos;
}

size_t NextCharacter(const std::string& s, size_t pos) {
    if (pos >= s.size()) return s.size();
    ++pos;
    while (pos < s.size() && IsContinuation(s[pos])) ++pos;
    return pos;
}

// The longest start of text that fits in `room` bytes without cutting a character.
std::string FittingPart(const std::string& text, size_t room) {
    // With room 3, an ASCII letter followed by a three-byte character gives end 1, then next 4, so
    // only the letter is kept.
    size_t end = 0;
    while (end < text.size()) {
        size_t next = NextCharacter(text, end);
        if (next > room) break;
        end = next;
    }
    return text.substr(0, end);
}

// The byte offset of character `characters` of text (its end when it has fewer).
size_t ByteOffsetOfCharacter(const std::string& text, int characters) {
    size_t pos = 0;
    for (int i = 0; i < characters && pos < text.size(); ++i) pos = NextCharacter(text, pos);
    return pos;
}

// Leaves the entry's own state alone, which is why Finish sets it. An entry can be active without
// a running video system, so SDL is told only when there is one.
void StopTyping() {
    TextEntries& e = Entries();
    e.active = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

// The text is kept, also on cancel, so GetTextEntryText still returns what was typed.
void Finish(TextEntry& entry, TextEntryState state) {
    entry.state = state;
    entry.composition.clear();
    entry.compositionStart = 0;
    entry.compositionLength = 0;
    StopTyping();
}

void OnKey(TextEntry& entry, const SDL_KeyboardEvent& key) {
    // While the input method composes, its own keys (Enter to confirm, Escape to drop) are its.
    if (!entry.composition.empty()) return;
    switch (key.keysym.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            // A key still held down from before the entry was activated arrives as a repeat and
            // must not end it at once.
            if (!key.repeat) Finish(entry, TextEntryState::Done);
            break;
        case SDL_SCANCODE_ESCAPE:
            if (entry.cancelAllowed && !key.repeat) Finish(entry, TextEntryState::Cancelled);
            break;
        case SDL_SCANCODE_BACKSPACE:
            if (entry.cursor > 0) {
                size_t start = PreviousCharacter(entry.text, entry.cursor);
                entry.text.erase(start, entry.cursor - start);
                entry.cursor = start;
            }
            break;
        case SDL_SCANCODE_DELETE:
            entry.text.erase(entry.cursor, NextCharacter(entry.text, entry.cursor) - entry.cursor);
            break;
        case SDL_SCANCODE_LEFT:
            entry.cursor = PreviousCharacter(entry.text, entry.cursor);
            break;
        case SDL_SCANCODE_RIGHT:
            entry.cursor = NextCharacter(entry.text, entry.cursor);
            break;
        case SDL_SCANCODE_HOME:
            entry.cursor = 0;
            break;
        case SDL_SCANCODE_END:
            entry.cursor = entry.text.size();
            break;
        default:
            break;
    }
}

void OnSdlEvent(const SDL_Event& event) {
    // With no active entry the handle is 0, for which Find gives null. The state check keeps a
    // finished entry unchanged even if it is activated again.
    TextEntry* entry = Find(Entries().active);
    if (!entry || entry->state != TextEntryState::Typing) return;
    switch (event.type) {
        case SDL_TEXTINPUT: {
            // The std::min keeps the unsigned subtraction from wrapping. With maxBytes 10 and 8
            // bytes used the room is 2, and a three-byte character is dropped whole.
            std::string typed =
                FittingPart(event.text.text, entry->maxBytes - std::min(entry->maxBytes, entry->text.size()));
            entry->text.insert(entry->cursor, typed);
            entry->cursor += typed.size();
            // The composition ends once its text arrives as typed; left set, it would still be
            // drawn and OnKey would go on ignoring keys.
            entry->composition.clear();
            entry->compositionStart = 0;
            entry->compositionLength = 0;
            break;
        }
        case SDL_TEXTEDITING: {
            // The input method counts the converted part in characters.
            entry->composition = event.edit.text;
            const int start = std::max(0, static_cast<int>(event.edit.start));
            // In a composition of two three-byte characters, start 1 and length 1 give offsets 3
            // and 6, so the part starts at byte 3 and is 3 bytes long.
            entry->compositionStart = ByteOffsetOfCharacter(entry->composition, start);
            entry->compositionLength =
                ByteOffsetOfCharacter(entry->composition, start + std::max(0, static_cast<int>(event.edit.length))) -
                entry->compositionStart;
            break;
        }
        case SDL_KEYDOWN:
            OnKey(*entry, event.key);
            break;
        default:
            break;
    }
}

}  // namespace

int CreateTextEntry(int maxBytes, bool cancelAllowed) {
    TextEntries& e = Entries();
    // The handler stays registered even after DeleteAllTextEntries, so started is never set back.
    if (!e.started) {
        e.started = true;
        AddSdlEventHandler(OnSdlEvent);
    }
    auto free = std::find_if(e.slots.begin(), e.slots.end(), [](const auto& s) { return !s.has_value(); });
    if (free == e.slots.end()) {
        // The slot number plus one must fit in the low 16 bits, so at most 65535 entries exist at
        // once and a further request gets -1.
        if (e.slots.size() >= static_cast<size_t>(kSlotMask)) return -1;
        e.slots.emplace_back();
        free = e.slots.end() - 1;
    }
    TextEntry entry;
    entry.generation = e.nextGeneration;
    e.nextGeneration = e.nextGeneration % kGenerationMask + 1;
    entry.maxBytes = static_cast<size_t>(std::max(1, maxBytes));
    entry.cancelAllowed = cancelAllowed;
    *free = std::move(entry);
    int slot = static_cast<int>(free - e.slots.begin());
    return ((*free)->generation << kSlotBits) | (slot + 1);
}

bool ActivateTextEntry(int handle) {
    if (!Find(handle)) return false;
    // Typing moves here from the entry active before, which keeps its text and state. The handle
    // becomes active even when the video system cannot start; only SDL's text input is then left
    // off.
    Entries().active = handle;
    if (EnsureSdlVideo()) SDL_StartTextInput();
    return true;
}

TextEntryState GetTextEntryState(int handle) {
    TextEntry* entry = Find(handle);
    return entry ? entry->state : TextEntryState::Invalid;
}

std::string GetTextEntryText(int handle) {
    TextEntry* entry = Find(handle);
    return entry ? entry->text : std::string();
}

bool SetTextEntryText(int handle, const std::string& utf8) {
    TextEntry* entry = Find(handle);
    if (!entry) return false;
    entry->text = FittingPart(utf8, entry->maxBytes);
    entry->cursor = entry->text.size();
    return true;
}

std::string GetTextEntryComposition(int handle) {
    TextEntry* entry = Find(handle);
    return entry ? entry->composition : std::string();
}

int GetTextEntryCursor(int handle) {
    TextEntry* entry = Find(handle);
    return entry ? static_cast<int>(entry->cursor) : 0;
}

void GetTextEntryCompositionSelection(int handle, int& start, int& length) {
    TextEntry* entry = Find(handle);
    start = entry ? static_cast<int>(entry->compositionStart) : 0;
    length = entry ? static_cast<int>(entry->compositionLength) : 0;
}

void SetTextEntryColors(const TextEntryColors& colors) {
    Entries().colors = colors;
}

TextEntryColors GetTextEntryColors() {
    return Entries().colors;
}

bool DrawTextEntry(int handle, int x, int y) {
    const TextEntry* entry = Find(handle);
    if (!entry) return false;
    const TextEntryColors& colors = Entries().colors;
    const int height = DefaultFontInfo().cellHeight;
    // The cursor splits the text in two, and penX moves on by each drawn width, so composed text
    // pushes the rest of the line along instead of covering it.
    const std::string before = entry->text.substr(0, entry->cursor);
    const std::string after = entry->text.substr(entry->cursor);
    int penX = x;
    DrawString(penX, y, before, colors.text, colors.textEdge);
    penX += GetDrawStringWidth(before);
    if (entry->composition.empty()) {
        DrawBox(penX, y, penX + kCursorWidth, y + height, colors.cursor, true);
    } else {
        const std::string& composed = entry->composition;
        const size_t start = std::min(entry->compositionStart, composed.size());
        const size_t end = std::min(start + entry->compositionLength, composed.size());
        const int width = GetDrawStringWidth(composed);
        // Drawn first, since the text, the underline and the cursor go on top of it.
        DrawBox(penX, y, penX + width, y + height, colors.compositionBackground, true);
        const std::string head = composed.substr(0, start);
        const std::string selected = composed.substr(start, end - start);
        const int headWidth = GetDrawStringWidth(head);
        const int selectedWidth = GetDrawStringWidth(selected);
        DrawString(penX, y, head, colors.text, colors.textEdge);
        DrawString(penX + headWidth, y, selected, colors.selectedCompositionText, colors.selectedCompositionTextEdge);
        DrawString(penX + headWidth + selectedWidth, y, composed.substr(end), colors.text, colors.textEdge);
        DrawBox(penX, y + height - kUnderlineHeight, penX + width, y + height, colors.compositionUnderline, true);
        DrawBox(penX + headWidth, y, penX + headWidth + kCursorWidth, y + height, colors.compositionCursor, true);
        penX += width;
    }
    DrawString(penX, y, after, colors.text, colors.textEdge);
    return true;
}

void DeleteTextEntry(int handle) {
    if (!Find(handle)) return;
    TextEntries& e = Entries();
    // Done before the slot is emptied, so that SDL's text input does not stay on for an entry that
    // is gone. The empty slot remains, as other handles depend on their slot's position.
    if (e.active == handle) StopTyping();
    e.slots[(handle & kSlotMask) - 1].reset();
}

void DeleteAllTextEntries() {
    TextEntries& e = Entries();
    if (e.active) StopTyping();
    // The generation counter is not reset, so handles from before do not match the entries made
    // next in the same slots.
    e.slots.clear();
}

}  // namespace platform
