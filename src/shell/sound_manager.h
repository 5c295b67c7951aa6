// The sound player: background music, background sound and sound effects, each an entry of the
// system database, with cross-fades and the temporary entries of sounds played by file name.
//
// MINIMAL STAND-IN: the game shell's outer loop, frame loop and reset pass call these operations
// in their order; they play nothing yet. The sound manager replaces this file in place.
//
// The one instance has the record's own name, SoundManager; where the type is needed after the
// instance is declared, write `struct SoundManager`.
#pragma once

#include <string>

// Sound kinds.
inline constexpr int kSoundBgm = 0;
inline constexpr int kSoundBgs = 1;
inline constexpr int kSoundSe = 2;

struct SoundManager {
    // Plays entry `id` of `kind` (-1 stops it) with a fade of `fadeFrames`.
    void Play(int kind, int id, int fadeFrames, int delay, int tag);
    // One frame: fades, delayed sound effects, volume.
    void Update();
    // Stops every sound effect.
    void StopSe();
    // Releases the sounds that no entry uses any longer.
    void ReleaseUnused();
    // Sizes the tables by the system database.
    void SetupTables();
    // Loads the file for entry `id` of `kind`.
    void LoadFile(int kind, int id, const std::string& file);
};

extern struct SoundManager SoundManager;
