/*
 * Stands in for the sound backend by a table of functions that change plain records in memory. The
 * table's lambdas capture nothing, so they reach the recorder through the static `current`, which
 * the constructor sets and the destructor clears. Calls that act on a handle write their log line
 * even when the handle is unknown, then report failure by their return value; tests read back both
 * the log and the records. No time passes here: a sound plays until it is stopped, deleted or
 * ended with Finish.
 */
#include "support/recording_sound_kit.h"

#include <cstdio>

#include "services/sound_kit.h"

namespace testsupport {

RecordingSoundKit* RecordingSoundKit::current = nullptr;

namespace {

// Dereferences `current` without a check, so the table's functions may run only while a
// RecordingSoundKit lives.
RecordingSoundKit& Kit() {
    return *RecordingSoundKit::current;
}

void Log(const std::string& text) {
    Kit().calls.push_back(text);
}

std::string Text(const char* format, auto... values) {
    // snprintf cuts longer text to 127 characters and the terminating zero. The values go through
    // C varargs, so their types must match the format exactly; that is why callers cast int64_t to
    // long long for %lld.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// The pointer leads into the map's own entry: it stays valid while other sounds are added, but not
// past the erasure of this one.
RecordedSound* Find(int handle) {
    auto it = Kit().sounds.find(handle);
    return it == Kit().sounds.end() ? nullptr : &it->second;
}

constexpr SoundKit kRecordingKit{
    .loadSound =
        [](const void* data, size_t size, platform::SoundLoadMode mode, int voices) {
            bool decoded = mode == platform::SoundLoadMode::Decode;
            // Checked before a handle is taken, so a failed load uses up no number: if the first
            // load fails, the next good one still gets handle 1.
            if (Kit().failLoads) {
                Log(Text("load failed %s", decoded ? "decode" : "stream"));
                return -1;
            }
            int handle = Kit().nextHandle++;
            RecordedSound sound;
            // Copied with its length, so zero bytes inside the sound data are kept.
            sound.bytes.assign(static_cast<const char*>(data), size);
            sound.decoded = decoded;
            sound.voices = voices;
            Kit().sounds[handle] = sound;
            // The voice count ends the line: a first sound decoded with 4 voices gives "load 1
            // decode 4".
            Log(Text("load %d %s %d", handle, decoded ? "decode" : "stream", voices));
            return handle;
        },
    .duplicateSound =
        [](int handle, int voices) {
            RecordedSound* original = Find(handle);
            if (original == nullptr) {
                Log(Text("dup %d failed", handle));
                return -1;
            }
            int copy = Kit().nextHandle++;
            // The copy starts from the whole record, so it keeps the bytes, the load mode, the
            // loop points and the last position; play state, volume, frequency and voices are then
            // set afresh.
            RecordedSound sound = *original;
            sound.playing = false;
            sound.volume = 255;
            sound.frequency = 0;
            sound.voices = voices;
            Kit().sounds[copy] = sound;
            Log(Text("dup %d %d", handle, copy));
            return copy;
        },
    .deleteSound =
        [](int handle) {
            Log(Text("delete %d", handle));
            // erase returns the number of entries removed, so deleting the same handle twice gives
            // true, then false.
            return Kit().sounds.erase(handle) != 0;
        },
    .deleteAllSounds =
        [] {
            Log("deleteAll");
            // nextHandle is left alone, so handles given out later never match the ones cleared
            // here. The MIDI state is not touched either.
            Kit().sounds.clear();
        },
    .playSound =
        [](int handle, platform::SoundPlayMode mode, bool fromTop) {
            bool loop = mode == platform::SoundPlayMode::Loop;
            Log(Text("play %d %s %s", handle, loop ? "loop" : "once", fromTop ? "top" : "resume"));
            RecordedSound* sound = Find(handle);
            if (sound == nullptr) return false;
            sound->playing = true;
            sound->looped = loop;
            // When resuming, the position stays at the last one sought.
            if (fromTop) sound->positionMs = 0;
            return true;
        },
    .stopSound =
        [](int handle) {
            Log(Text("stop %d", handle));
            RecordedSound* sound = Find(handle);
            if (sound == nullptr) return false;
            sound->playing = false;
            return true;
        },
    .isSoundPlaying =
        [](int handle) {
            RecordedSound* sound = Find(handle);
            return sound != nullptr && sound->playing;
        },
    .setVolume =
        [](int handle, int volume) {
            Log(Text("volume %d %d", handle, volume));
            RecordedSound* sound = Find(handle);
            if (sound == nullptr) return false;
            sound->volume = volume;
            return true;
        },
    .setFrequency =
        [](int handle, int frequency) {
            Log(Text("freq %d %d", handle, frequency));
            RecordedSound* sound = Find(handle);
            if (sound == nullptr) return false;
            sound->frequency = frequency;
            return true;
        },
    .getFrequency =
        [](int handle) {
            RecordedSound* sound = Find(handle);
            // With loadRate 44100, a sound whose frequency was set to 22050 reports 22050, one set
            // to 0 reports 44100, and an unknown handle reports -1.
            return sound == nullptr ? -1 : (sound->frequency > 0 ? sound->frequency : Kit().loadRate);
        },
    .setLoopStartSamples =
        [](int handle, int64_t frame) {
            Log(Text("loopStart %d %lld", handle, static_cast<long long>(frame)));
            RecordedSound* sound = Find(handle);
            if (sound == nullptr) return false;
            sound->loopStartSamples = frame;
            // A start in samples cancels an earlier one in milliseconds. The reverse does not
            // hold: setLoopStartMs leaves loopStartSamples as it was, so look at loopStartMs first
            // to tell which was set last.
            sound->loopStartMs = -1;
            return true;
        },
    .setLoopEndSamples =
        [](int handle, int64_t frame) {
            Log(Text("loopEnd %d %lld", handle, static_cast<long long>(frame)));
            RecordedSound* sound = Find(handle);
            if (sound == nullptr) return false;
            sound->loopEndSamples = frame;
            return true;
        },
    .setLoopStartMs =
        [](int handle, int64_t ms) {
            Log(Text("loopStartMs %d %lld", handle, static_cast<long long>(ms)));
            RecordedSound* sound = Find(handle);
            if (sound == nullptr) return false;
            sound->loopStartMs = ms;
            return true;
        },
    .setPositionMs =
        [](int handle, int64_t ms) {
            Log(Text("seek %d %lld", handle, static_cast<long long>(ms)));
            RecordedSound* sound = Find(handle);
            if (sound == nullptr) return false;
            sound->positionMs = ms;
            return true;
        },
    // Reads are not recorded: the position is the last one sought, the length unknown.
    .getPositionMs = [](int handle) -> int64_t {
        const RecordedSound* sound = Find(handle);
        return sound == nullptr ? 0 : sound->positionMs;
    },
    .getLengthMs = [](int) -> int64_t { return 0; },
    .midiPlay =
        [](int listId, int seek, int last) {
            Log(Text("midiPlay %d %d %d", listId, seek, last));
            RecordedMidi& midi = Kit().midi;
            // Tempo and volume keep what earlier calls set, and listId is not checked against the
            // items added.
            midi.playing = true;
            midi.paused = false;
            midi.listId = listId;
            midi.seek = seek;
            midi.transpose = last;
            return 0;
        },
    .midiStop =
        [] {
            Log("midiStop");
            Kit().midi.playing = false;
            Kit().midi.paused = false;
        },
    .midiPause =
        [] {
            Log("midiPause");
            // `playing` stays true, so a paused tune has both flags set, while a stopped one has
            // neither.
            Kit().midi.paused = true;
        },
    .midiRestart =
        [] {
            Log("midiRestart");
            // Only lifts the pause: after midiStop this does not set `playing` again.
            Kit().midi.paused = false;
        },
    .midiSetTempo =
        [](float tempo) {
            // The log rounds to two decimals (1.5 gives "midiTempo 1.50"); the stored tempo is not
            // rounded.
            Log(Text("midiTempo %.2f", static_cast<double>(tempo)));
            Kit().midi.tempo = tempo;
        },
    .midiSetVolume =
        [](int attenuation) {
            Log(Text("midiVolume %d", attenuation));
            Kit().midi.volume = attenuation;
        },
    .midiAddList =
        [](const void* image, int size, int listId) {
            Log(Text("midiAdd %d", listId));
            // An item already stored under this id is replaced. The size is not in the log, so
            // check it through the stored bytes.
            Kit().midi.list[listId].assign(static_cast<const char*>(image), static_cast<size_t>(size));
            return 0;
        },
    .midiDeleteListItem =
        [](int listId) {
            Log(Text("midiDelete %d", listId));
            Kit().midi.list.erase(listId);
            return 0;
        },
    .midiPositionMs = [] { return 0; },
    .midiLengthMs = [](int) { return 0; },
    .sleepMs = [](int ms) { Log(Text("sleep %d", ms)); },
};

}  // namespace

RecordingSoundKit::RecordingSoundKit() {
    // Set before the table goes in, since its functions need `current`; the destructor undoes the
    // two steps in reverse order.
    current = this;
    ActiveSoundKit = kRecordingKit;
}

RecordingSoundKit::~RecordingSoundKit() {
    ActiveSoundKit = PlatformSoundKit();
    current = nullptr;
}

std::vector<std::string> RecordingSoundKit::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    // The match is on plain text: "play 1" also finds "play 10 once top", so end the prefix with a
    // space to pick out one handle. An empty prefix returns the whole log.
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    return found;
}

bool RecordingSoundKit::Playing(int handle) const {
    auto it = sounds.find(handle);
    return it != sounds.end() && it->second.playing;
}

int RecordingSoundKit::Volume(int handle) const {
    auto it = sounds.find(handle);
    return it == sounds.end() ? -1 : it->second.volume;
}

// Writes nothing to the log, as no call of the sound manager caused it. The position stays as it
// was, and an unknown handle is ignored.
void RecordingSoundKit::Finish(int handle) {
    auto it = sounds.find(handle);
    if (it != sounds.end()) it->second.playing = false;
}

}  // namespace testsupport
