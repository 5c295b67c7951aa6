#include "platform/text_input.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/sdl_events.h"

namespace platform {
namespace {

// Handles keep the slot in their low 16 bits and a generation above, so that a deleted entry's
// handle never reaches a newer entry in the same slot.
constexpr int kSlotBits = 16;
constexpr int kSlotMask = (1 << kSlotBits) - 1;
constexpr int kGenerationMask = 0x7FFF;

struct TextEntry {
    int generation = 0;
    size_t maxBytes = 1;
    bool cancelAllowed = false;
    TextEntryState state = TextEntryState::Typing;
    std::string text;
    std::string composition;
    size_t cursor = 0;
};

struct TextEntries {
    bool started = false;
    std::vector<std::optional<TextEntry>> slots;
    int nextGeneration = 1;
    int active = 0;  // handle of the entry that receives typing, 0 none
};

TextEntries& Entries() {
    static TextEntries entries;
    return entries;
}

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
    size_t end = 0;
    while (end < text.size()) {
        size_t next = NextCharacter(text, end);
        if (next > room) break;
        end = next;
    }
    return text.substr(0, end);
}

void StopTyping() {
    TextEntries& e = Entries();
    e.active = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

void Finish(TextEntry& entry, TextEntryState state) {
    entry.state = state;
    entry.composition.clear();
    StopTyping();
}

void OnKey(TextEntry& entry, const SDL_KeyboardEvent& key) {
    // While the input method composes, its own keys (Enter to confirm, Escape to drop) are its.
    if (!entry.composition.empty()) return;
    switch (key.keysym.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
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
    TextEntry* entry = Find(Entries().active);
    if (!entry || entry->state != TextEntryState::Typing) return;
    switch (event.type) {
        case SDL_TEXTINPUT: {
            std::string typed =
                FittingPart(event.text.text, entry->maxBytes - std::min(entry->maxBytes, entry->text.size()));
            entry->text.insert(entry->cursor, typed);
            entry->cursor += typed.size();
            entry->composition.clear();
            break;
        }
        case SDL_TEXTEDITING:
            entry->composition = event.edit.text;
            break;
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
    if (!e.started) {
        e.started = true;
        AddSdlEventHandler(OnSdlEvent);
    }
    auto free = std::find_if(e.slots.begin(), e.slots.end(), [](const auto& s) { return !s.has_value(); });
    if (free == e.slots.end()) {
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

void DeleteTextEntry(int handle) {
    if (!Find(handle)) return;
    TextEntries& e = Entries();
    if (e.active == handle) StopTyping();
    e.slots[(handle & kSlotMask) - 1].reset();
}

void DeleteAllTextEntries() {
    TextEntries& e = Entries();
    if (e.active) StopTyping();
    e.slots.clear();
}

}  // namespace platform
