/*
 * Owns a platform text entry through a move-only handle and records when the process begins to
 * exit. Opening an entry registers the exit handler first; once exit has begun, Release just
 * forgets the number and no longer calls the platform.
 */
#include "interpreter/keyboard_entry.h"

#include <cstdlib>
#include <utility>

#include "platform/text_input.h"

namespace {

bool ending = false;

}  // namespace

bool InterpreterGlobalsEnding() { return ending; }

// Registered after every global of the game has been built, the handler runs before any of them
// is destroyed.
void NoteGlobalsBuilt() {
    // A local static is initialised once, so repeated calls register a single handler.
    static const bool registered = [] {
        std::atexit([] { ending = true; });
        return true;
    }();
    (void)registered;
}

KeyboardEntryHandle KeyboardEntryHandle::Open(int maxBytes, bool cancelAllowed) {
    NoteGlobalsBuilt();
    return KeyboardEntryHandle(platform::CreateTextEntry(maxBytes, cancelAllowed));
}

KeyboardEntryHandle::KeyboardEntryHandle(KeyboardEntryHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)) {}

KeyboardEntryHandle& KeyboardEntryHandle::operator=(KeyboardEntryHandle&& other) noexcept {
    if (this != &other) {
        // The entry held so far has no other owner, so it is deleted before the new number is
        // taken over.
        Release();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

KeyboardEntryHandle::~KeyboardEntryHandle() { Release(); }

void KeyboardEntryHandle::Release() {
    if (handle_ != 0 && !ending) platform::DeleteTextEntry(handle_);
    handle_ = 0;
}
