/*
 * Fills the table of sound operations with small functions that forward to the platform's audio
 * layer or to the MIDI binding. The functions capture nothing, which is what lets them stand as
 * plain function pointers in a constant. The active table is a separate, changeable copy, so
 * replacing entries there leaves the constant as it is. The MIDI entries ask for the binding at
 * each call, so building the table does not create it.
 */
#include "services/sound_kit.h"

#include "platform/clock.h"
#include "platform/midi_player.h"
#include "services/midi_library.h"

namespace {

// Being 64-bit, it also makes the product with an int count of milliseconds 64-bit: 50 ms becomes
// 50000.
constexpr int64_t kMicrosPerMs = 1000;

// Constant so that the table is ready before any other global is constructed.
constexpr SoundKit kPlatformSoundKit{
    .loadSound = [](const void* data, size_t size, platform::SoundLoadMode mode,
                    int voices) { return platform::LoadSoundFromMemory(data, size, mode, voices); },
    .duplicateSound = [](int handle, int voices) { return platform::DuplicateSound(handle, voices); },
    .deleteSound = [](int handle) { return platform::DeleteSound(handle); },
    .deleteAllSounds = [] { platform::DeleteAllSounds(); },
    .playSound = [](int handle, platform::SoundPlayMode mode,
                    bool fromTop) { return platform::PlaySound(handle, mode, fromTop); },
    .stopSound = [](int handle) { return platform::StopSound(handle); },
    .isSoundPlaying = [](int handle) { return platform::IsSoundPlaying(handle); },
    .setVolume = [](int handle, int volume) { return platform::SetSoundVolume(handle, volume); },
    .setFrequency = [](int handle, int frequency) { return platform::SetSoundFrequency(handle, frequency); },
    .getFrequency = [](int handle) { return platform::GetSoundFrequency(handle); },
    .setLoopStartSamples = [](int handle, int64_t frame) { return platform::SetSoundLoopStartSamples(handle, frame); },
    .setLoopEndSamples = [](int handle, int64_t frame) { return platform::SetSoundLoopEndSamples(handle, frame); },
    .setLoopStartMs = [](int handle, int64_t ms) { return platform::SetSoundLoopStartMs(handle, ms); },
    .setPositionMs = [](int handle, int64_t ms) { return platform::SetSoundPositionMs(handle, ms); },
    .getPositionMs = [](int handle) { return platform::GetSoundPositionMs(handle); },
    .getLengthMs = [](int handle) { return platform::GetSoundLengthMs(handle); },
    .midiPlay = [](int listId, int seek, int last) { return MidiLibrary::Instance().Play(listId, seek, last); },
    .midiStop = [] { MidiLibrary::Instance().Stop(); },
    .midiPause = [] { MidiLibrary::Instance().Pause(); },
    .midiRestart = [] { MidiLibrary::Instance().Restart(); },
    .midiSetTempo = [](float tempo) { MidiLibrary::Instance().SetMasterTempo(tempo); },
    .midiSetVolume = [](int attenuation) { MidiLibrary::Instance().SetMasterVolume(attenuation); },
    .midiAddList = [](const void* image, int size,
                      int listId) { return MidiLibrary::Instance().AddListFromMemory(image, size, listId); },
    .midiDeleteListItem = [](int listId) { return MidiLibrary::Instance().DeleteListItem(listId); },
    .midiPositionMs =
        [] {
            platform::MidiPlayerStatus status;
            MidiLibrary::Instance().GetPlayerStatus(&status);
            // A stopped player gives 0 here, whatever position its status still holds; in another
            // state the position is passed on.
            return status.state == static_cast<int32_t>(platform::MidiPlayerState::Stopped) ? 0 : status.positionMs;
        },
    .midiLengthMs =
        [](int listId) {
            platform::SmfInformation information;
            MidiLibrary::Instance().GetSmfInformation(&information, listId);
            return information.lengthMs;
        },
    .sleepMs = [](int ms) { platform::CurrentClock().Sleep(ms * kMicrosPerMs); },
};

}  // namespace

// Returns the table by value, so a caller can change single entries of its copy and install that
// in ActiveSoundKit.
SoundKit PlatformSoundKit() {
    return kPlatformSoundKit;
}

// Code that reads the table at the time of a call picks up a replacement from its next call on.
SoundKit ActiveSoundKit = kPlatformSoundKit;
