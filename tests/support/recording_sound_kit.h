// A sound kit for tests of the sound manager: it keeps the state of every sound and of the MIDI
// player as the calls leave it, writes each call into a log, and plays nothing. While one exists
// it is the sound manager's kit (ActiveSoundKit); its destructor puts the platform's kit back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct RecordedSound {
    std::string bytes;
    bool decoded = false;
    int voices = 1;
    bool playing = false;
    bool looped = false;
    int volume = 255;
    int frequency = 0;  // as set; 0 or less: the file's own rate
    int64_t loopStartSamples = 0;
    int64_t loopEndSamples = -1;
    int64_t loopStartMs = -1;  // -1: never set in milliseconds
    int64_t positionMs = 0;
};

struct RecordedMidi {
    bool playing = false;
    bool paused = false;
    int listId = 0;
    int seek = 0;
    int transpose = 0;
    int volume = 0;
    float tempo = 1.0f;
    std::map<int, std::string> list;
};

class RecordingSoundKit {
public:
    RecordingSoundKit();
    ~RecordingSoundKit();
    RecordingSoundKit(const RecordingSoundKit&) = delete;
    RecordingSoundKit& operator=(const RecordingSoundKit&) = delete;

    // Every call in order, such as "load 1 stream", "play 1 loop top", "volume 1 250",
    // "midiPlay 3 0 0" (queries are not logged).
    std::vector<std::string> calls;
    // The live sounds by handle; deleted ones are gone.
    std::map<int, RecordedSound> sounds;
    RecordedMidi midi;
    // The rate a loaded sound reports.
    int loadRate = 44100;
    // Loads fail while set.
    bool failLoads = false;
    int nextHandle = 1;

    // The calls whose text starts with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    bool Playing(int handle) const;
    // The volume of a live sound, -1 for a deleted one.
    int Volume(int handle) const;
    // A sound played once reaches its end.
    void Finish(int handle);

    // The kit being recorded into (null when none).
    static RecordingSoundKit* current;
};

}  // namespace testsupport
