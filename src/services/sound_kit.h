// The sound and MIDI operations the sound manager uses, as one table of plain functions. The game
// runs with the table that goes straight to the platform's audio layer and to the MIDI binding;
// tests put a table in its place that records the calls and plays nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio.h"

struct SoundKit {
    // Sound handles (platform/audio.h): -1 on failure.
    int (*loadSound)(const void* data, size_t size, platform::SoundLoadMode mode, int voices);
    int (*duplicateSound)(int handle, int voices);
    bool (*deleteSound)(int handle);
    void (*deleteAllSounds)();
    bool (*playSound)(int handle, platform::SoundPlayMode mode, bool fromTop);
    bool (*stopSound)(int handle);
    bool (*isSoundPlaying)(int handle);
    // Volume in kit units 0..255.
    bool (*setVolume)(int handle, int volume);
    // Playback rate in Hz; -1 restores the file's own rate.
    bool (*setFrequency)(int handle, int frequency);
    int (*getFrequency)(int handle);
    bool (*setLoopStartSamples)(int handle, int64_t frame);
    bool (*setLoopEndSamples)(int handle, int64_t frame);
    bool (*setLoopStartMs)(int handle, int64_t ms);
    bool (*setPositionMs)(int handle, int64_t ms);
    // Play position and length of a sound in milliseconds. May be null (a test's table): the
    // sound manager then reads 0.
    int64_t (*getPositionMs)(int handle);
    int64_t (*getLengthMs)(int handle);

    // The MIDI player (shell/midi_library.h); list ids are BGM entry ids + 1.
    int (*midiPlay)(int listId, int seek, int last);
    void (*midiStop)();
    void (*midiPause)();
    void (*midiRestart)();
    void (*midiSetTempo)(float tempo);
    void (*midiSetVolume)(int attenuation);
    int (*midiAddList)(const void* image, int size, int listId);
    int (*midiDeleteListItem)(int listId);
    // The position of the piece playing (0 when none plays) and the length of a listed piece, in
    // milliseconds. May be null, as above.
    int (*midiPositionMs)();
    int (*midiLengthMs)(int listId);

    // Lets `ms` milliseconds pass (the player settles after a stop).
    void (*sleepMs)(int ms);
};

// The table that plays through the platform and the MIDI binding.
SoundKit PlatformSoundKit();

// The table the sound manager calls; PlatformSoundKit() until a test replaces it.
extern SoundKit ActiveSoundKit;
