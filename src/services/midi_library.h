// The binding to the MIDI player: what the sound manager, start-up, the frame loop and the
// extended set-variable command call to play MIDI music. The player starts only when a General
// MIDI soundfont is found (Load); until then, and for good when none is found, every operation
// does nothing, and those with a result return kMidiLibraryMissing, so callers never check
// whether MIDI is there.
#pragma once

#include <memory>

namespace platform {
class MidiPlayer;
}

// 1 once start-up has read the basic settings; 0 when the MIDI library could not be loaded.
extern int MidiEnabled;

class MidiLibrary {
public:
    // What an operation with a result returns while the library is not loaded.
    static constexpr int kMidiLibraryMissing = 15;

    // The one binding, made on first use.
    static MidiLibrary& Instance();

    MidiLibrary();
    ~MidiLibrary();
    MidiLibrary(MidiLibrary&&) noexcept;
    MidiLibrary& operator=(MidiLibrary&&) noexcept;

    // Starts the player with the soundfont that platform::FindSoundFont names: 0 on success
    // (also when it was loaded before), 1 when there is none or it does not load.
    int Load();
    // Whether Load has succeeded.
    bool IsLoaded() const;

    // Device -1 or -1100 (the start-up's choice); both open the one synthesizer.
    int OpenDevice(int device);
    // Plays list item `listId` looped from `seek` milliseconds; `last` moves every note by that
    // many semitones (the sound manager passes the entry's field 3, clamped to -24..24).
    int Play(int listId, int seek, int last);
    // Stop silences and forgets the position; Pause holds it and Restart goes on from there.
    void Stop();
    void Pause();
    void Restart();
    // Speed factor: the pitch percentage × 0.01.
    void SetMasterTempo(float tempo);
    // Attenuation 0 (full) to -127 (silent), as computed by MidiVolumeCurve.
    void SetMasterVolume(int volume);
    // Fills 20 bytes; the int32 at byte offset 8 is the playing position in milliseconds.
    int GetPlayerStatus(void* buffer);
    // Keeps a MIDI file image (read at once) under `listId`; removes one item, or all of them.
    int AddListFromMemory(const void* image, int size, int listId);
    int DeleteListItem(int listId);
    int ClearList();
    // Fills 36 bytes; the int32 at byte offset 4 is the length of the piece in milliseconds.
    int GetSmfInformation(void* buffer, int listId);

private:
    std::unique_ptr<platform::MidiPlayer> player_;  // null until Load succeeds
};

// Start-up's MIDI step: when the basic settings say MIDI is used (`midiUsed` 1), loads the
// library; on failure shows the message box and sets MidiEnabled to 0, on success opens the
// device the settings choose (`deviceChoice` 0: -1, else -1100).
void LoadMidiLibraryAtStartUp(int midiUsed, int deviceChoice);
