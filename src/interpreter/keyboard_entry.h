// The keyboard text entry that an event opens for the player to type a string: one kit entry with
// one owner. Moving the handle hands the entry over; it cannot be copied, so that a copy of an
// interpreter (a save snapshot, a vector that grows) never deletes the entry its original uses.
#pragma once

class KeyboardEntryHandle {
public:
    KeyboardEntryHandle() = default;
    // Opens a kit entry that takes at most `maxBytes` bytes; Escape cancels it when allowed.
    static KeyboardEntryHandle Open(int maxBytes, bool cancelAllowed);

    KeyboardEntryHandle(KeyboardEntryHandle&& other) noexcept;
    KeyboardEntryHandle& operator=(KeyboardEntryHandle&& other) noexcept;
    KeyboardEntryHandle(const KeyboardEntryHandle&) = delete;
    KeyboardEntryHandle& operator=(const KeyboardEntryHandle&) = delete;
    // Deletes the kit entry.
    ~KeyboardEntryHandle();

    // The kit's handle; 0 when no entry is open.
    int Get() const { return handle_; }
    bool IsOpen() const { return handle_ != 0; }
    // Deletes the kit entry now; the handle becomes 0.
    void Release();

private:
    explicit KeyboardEntryHandle(int handle) : handle_(handle) {}
    int handle_ = 0;
};

// True once the process has begun to exit: the game's globals are being destroyed in an order
// nobody chose, so interpreters and their entries must not reach other globals any more. It is
// known from the first entry opened or the first interpreter run on (NoteGlobalsBuilt).
bool InterpreterGlobalsEnding();
// Called once the game's globals are built (first run of an interpreter, first entry opened).
void NoteGlobalsBuilt();
