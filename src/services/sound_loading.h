// Helpers of the sound manager's loading side (sound_loading.cpp holds the SoundManager
// operations that load files, fill the temporary entries and release handles): the entries'
// fields in the system database, the MIDI and image name tests, the loop-tag scan and the error
// report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Fields of a sound entry (system database type kind + 1).
inline constexpr int kSoundFieldFile = 0;
inline constexpr int kSoundFieldVolume = 1;
inline constexpr int kSoundFieldPitch = 2;
inline constexpr int kSoundFieldLoopStart = 3;

// Loop tags are searched for in this many bytes at the start of a file.
inline constexpr size_t kLoopTagWindow = 1000;
// Kit playback buffers of a sound loaded for an entry, and of an SE duplicated for a tag.
inline constexpr int kEntrySoundVoices = 3;
inline constexpr int kTaggedSeVoices = 1;
// The BGM MIDI table holds this many ids beyond the BGM entries.
inline constexpr int kBgmMidiTableSpare = 20;
// The MIDI player needs a moment after a stop before a sampled BGM starts.
inline constexpr int kMidiSettleMs = 1;

// The system database type of a sound kind.
inline int SoundType(int kind) {
    return kind + 1;
}
// The fields of an entry, read through the database getters (which report a missing cell).
std::string SoundEntryFile(int kind, int id);
int32_t SoundEntryInt(int kind, int id, int field);
// A percentage field where 0 means 100.
int32_t SoundEntryPercent(int kind, int id, int field);

// Whether ".mid" or ".MID" stands within the last five characters of the name (so "a.mid" and
// "a.midi"); a shorter name is searched whole.
bool HasMidiSuffix(const std::string& name);
// Whether ".mid" or ".MID" stands anywhere in the name.
bool ContainsMidiName(const std::string& name);
// Whether ".png", ".PNG", ".jpg" or ".JPG" stands anywhere in the path.
bool LooksLikeImagePath(const std::string& path);

// The loop tags found in a file image: "LOOPSTART=" and "LOOPLENGTH=" followed by decimal
// digits, starting within the first kLoopTagWindow bytes; a later tag overrides an earlier one.
// Values are sample positions (0 when absent); digits beyond int32 saturate.
struct LoopTags {
    int64_t start = 0;
    int64_t length = 0;
};
LoopTags FindLoopTags(const uint8_t* image, size_t size);

// `value` × `percent` / 100 in 64 bits (both may come from game variables), saturated to int32.
int32_t ScalePercent(int64_t value, int64_t percent);
// A double converted toward zero, saturated to int32 (NaN gives 0).
int32_t SaturateToInt(double value);

// The error popup of a sound error: the message, a second line (caption or file name) and the
// running command's position.
void ReportSoundError(const std::string& message, const std::string& detail);
