// The sound part of the saved screen state: what plays as BGM and BGS, the entries' settings that
// started it and the three master volumes. The screen state holds it as a base (as it holds the
// key configuration), so it travels with saved games; the sound manager works on the live record
// that the program binds at start (BindSoundRecord).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Index of the numeric settings of the sound entry in bgmSettings and bgsSettings.
inline constexpr size_t kSoundSettingVolume = 0;
inline constexpr size_t kSoundSettingPitch = 1;
inline constexpr size_t kSoundSettingLoopStart = 2;

struct SoundRecord {
    // Entry of system database type 1 / 2 of the BGM / BGS playing; -1 none, -3 a temporary entry
    // (saved form).
    int32_t currentBgm = -1;
    int32_t currentBgs = -1;
    // Volume corrections of BGM, BGS and SE in percent (100-102).
    int32_t bgmVolumeCorrection = 100;
    int32_t bgsVolumeCorrection = 100;
    int32_t seVolumeCorrection = 100;
    // File and numeric settings 1-3 (volume, pitch, loop start) of the sound entry that started
    // the BGM / BGS playing (system strings 33, 34; 95 and 97 are the volumes).
    std::string bgmFileName;
    std::string bgsFileName;
    std::array<int32_t, 3> bgmSettings{0, 0, 0};
    std::array<int32_t, 3> bgsSettings{0, 0, 0};
};

// Binds the sound manager to the live record (the running game's screen state). Called once at
// the program's start and by the test programs' start.
void BindSoundRecord(SoundRecord& record);
// The live record the sound manager plays from and writes to.
SoundRecord& LiveSoundRecord();
