// The MIDI player: a list of Standard MIDI Files kept in memory under list ids, one of which
// plays at a time through FluidSynth and a General MIDI soundfont, rendered into an audio
// stream of the sound output (InitAudio or InitAudioLoopback must have opened it).
//
// Its operations are the entry points the game's MIDI binding forwards to; each returns
// kMidiOk or one of the errors below. Our own sequencer feeds the synthesizer, so seeking,
// looping, the master tempo and the reported position are exact to a few milliseconds
// (events are dispatched every kMidiDispatchFrames frames, within a bound on the synthesizer's
// work: see midi_sequencer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

constexpr int kMidiOk = 0;
constexpr int kMidiErrorNoSoundFont = 1;   // no soundfont, or the synthesizer did not start with it
constexpr int kMidiErrorDeviceClosed = 2;  // OpenDevice has not been called
constexpr int kMidiErrorNoItem = 3;        // no list item under that id
constexpr int kMidiErrorBadData = 4;       // the bytes are no Standard MIDI File
constexpr int kMidiErrorNoOutput = 5;      // the sound output is closed or out of voices
constexpr int kMidiErrorBadArgument = 6;

// Play options: bit 0 loops the piece from its start when it ends.
constexpr int kMidiPlayLoop = 1;
// Frames rendered between two dispatches of due events (about 1.5 ms).
constexpr int kMidiDispatchFrames = 64;

enum class MidiPlayerState : int32_t { Stopped = 0, Playing = 1, Paused = 2 };

// What GetPlayerStatus writes (20 bytes; a shorter buffer gets the start of it).
struct MidiPlayerStatus {
    int32_t state = 0;         // a MidiPlayerState
    int32_t listId = 0;        // the piece playing or paused; 0 when stopped
    int32_t positionMs = 0;    // byte offset 8: the position heard, in the piece's own time
    int32_t positionTick = 0;  // the same in ticks
    int32_t loopCount = 0;     // times the piece has come back to its start
};
static_assert(sizeof(MidiPlayerStatus) == 20);

// What GetSmfInformation writes (36 bytes; a shorter buffer gets the start of it).
struct SmfInformation {
    int32_t format = 0;
    int32_t lengthMs = 0;     // byte offset 4: the length of the piece at its own tempo
    int32_t totalTicks = 0;
    int32_t timeBase = 0;     // ticks per quarter note; 0 for SMPTE timing
    int32_t trackCount = 0;
    int32_t firstTempo = 0;   // microseconds per quarter note at the start
    int32_t noteCount = 0;
    int32_t channelMask = 0;  // bit n: channel n is used
    int32_t reserved = 0;
};
static_assert(sizeof(SmfInformation) == 36);

// The soundfont to use: the file named by the environment variable GAME_SOUNDFONT when it is
// set, else the first General MIDI soundfont found among the system's (TimGM6mb first).
// Empty when there is none.
std::string FindSoundFont();

class MidiPlayer {
public:
    MidiPlayer();
    ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    // Takes the soundfont at `path` for the synthesizer, which starts with it (and the FluidSynth
    // library is opened) when the first piece plays; false when `path` is no SoundFont 2 file.
    // A soundfont or library that then fails to load makes every Play fail with
    // kMidiErrorNoSoundFont.
    bool LoadSoundFont(const std::string& path);
    // Readies the player for playing. Any device number opens the one synthesizer we have.
    int OpenDevice(int device);
    // Plays list item `listId` from `seekMs` into the piece (notes held at that point sound
    // from there on), every note moved by `keyShift` semitones (the drum channel 10 excepted).
    // Stops what played before.
    int Play(int options, int listId, int seekMs, int keyShift);
    // Stops, silences every note and forgets the position.
    int Stop();
    // Holds the piece where it is; Restart goes on from there.
    int Pause();
    int Restart();
    // Speed factor of the piece (1.0 as written), 0.01..100; takes effect within a few buffers.
    int SetMasterTempo(float tempo);
    // Attenuation from 0 (full) down to -127 (silent), at once. Amplitude follows the General
    // MIDI volume law: ((attenuation + 127) / 127)^2.
    int SetMasterVolume(int attenuation);
    // Writes a MidiPlayerStatus (up to `size` bytes) into `buffer`.
    int GetPlayerStatus(void* buffer, int size);
    // Reads a Standard MIDI File from memory into the list under `listId`, replacing an item of
    // that id. A piece that is playing keeps playing even when its item is replaced or deleted.
    int AddListFromMemory(const void* image, int size, int options, int listId);
    // Removes one list item, or every one.
    int DeleteListItem(int listId);
    int ClearList();
    // Writes the SmfInformation of list item `listId` (up to `size` bytes) into `buffer`.
    int GetSmfInformation(void* buffer, int size, int listId);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
