/*
 * Defines the one shared instance and its operations, whose empty bodies leave all sound state
 * unchanged.
 */
#include "shell/sound_manager.h"

struct SoundManager SoundManager;

// The void casts only silence unused-parameter warnings.
void SoundManager::Play(int kind, int id, int fadeFrames, int delay, int tag) {
    (void)kind;
    (void)id;
    (void)fadeFrames;
    (void)delay;
    (void)tag;
}

void SoundManager::Update() {}

void SoundManager::StopSe() {}

void SoundManager::ReleaseUnused() {}

void SoundManager::SetupTables() {}

void SoundManager::LoadFile(int kind, int id, const std::string& file) {
    (void)kind;
    (void)id;
    (void)file;
}
