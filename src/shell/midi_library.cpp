/*
 * Plays MIDI through a platform player that exists only after Load has found and read a sound
 * font. Until then the playback and list calls that return a value answer kMidiLibraryMissing and
 * the others do nothing, so callers need no check of their own. LoadMidiLibraryAtStartUp loads the
 * one shared instance and opens its device.
 */
#include "shell/midi_library.h"

#include <string>

#include "catalogue/message_catalogue.h"
#include "platform/audio.h"
#include "platform/message_box.h"
#include "platform/midi_player.h"

int MidiEnabled = 0;

namespace {

// The player's options for every piece the game plays: looped.
constexpr int kPlayLooped = platform::kMidiPlayLoop;
constexpr int kDefaultDevice = -1;
constexpr int kAlternateDevice = -1100;
constexpr int kLoadFailed = 1;
constexpr int kStatusBytes = 20;
constexpr int kSmfInformationBytes = 36;

}  // namespace

MidiLibrary& MidiLibrary::Instance() {
    // Touching the sound output first makes its globals outlive the binding at exit (a call that
    // does not wait for the output to open).
    (void)platform::GetSoundVolumeCurve();
    static MidiLibrary library;
    return library;
}

MidiLibrary::MidiLibrary() = default;
// Defaulted here, where midi_player.h makes MidiPlayer complete: destroying a unique_ptr to it
// needs the full type.
MidiLibrary::~MidiLibrary() = default;
MidiLibrary::MidiLibrary(MidiLibrary&&) noexcept = default;
MidiLibrary& MidiLibrary::operator=(MidiLibrary&&) noexcept = default;

int MidiLibrary::Load() {
    // A repeated call counts as success and keeps the existing player.
    if (player_) return 0;
    std::string soundFont = platform::FindSoundFont();
    if (soundFont.empty()) return kLoadFailed;
    auto player = std::make_unique<platform::MidiPlayer>();
    if (!player->LoadSoundFont(soundFont)) return kLoadFailed;
    // The player is stored only once its sound font is loaded. After a failure the local one is
    // destroyed, player_ stays null and a later Load can try again.
    player_ = std::move(player);
    return 0;
}

bool MidiLibrary::IsLoaded() const { return player_ != nullptr; }

int MidiLibrary::OpenDevice(int device) { return player_ ? player_->OpenDevice(device) : kMidiLibraryMissing; }

int MidiLibrary::Play(int listId, int seek, int last) {
    return player_ ? player_->Play(kPlayLooped, listId, seek, last) : kMidiLibraryMissing;
}

void MidiLibrary::Stop() {
    if (player_) player_->Stop();
}

void MidiLibrary::Pause() {
    if (player_) player_->Pause();
}

void MidiLibrary::Restart() {
    if (player_) player_->Restart();
}

void MidiLibrary::SetMasterTempo(float tempo) {
    if (player_) player_->SetMasterTempo(tempo);
}

void MidiLibrary::SetMasterVolume(int volume) {
    if (player_) player_->SetMasterVolume(volume);
}

int MidiLibrary::GetPlayerStatus(void* buffer) {
    // The player is told the buffer has 20 bytes, so the caller must supply at least that many.
    return player_ ? player_->GetPlayerStatus(buffer, kStatusBytes) : kMidiLibraryMissing;
}

int MidiLibrary::AddListFromMemory(const void* image, int size, int listId) {
    return player_ ? player_->AddListFromMemory(image, size, 1, listId) : kMidiLibraryMissing;
}

int MidiLibrary::DeleteListItem(int listId) {
    return player_ ? player_->DeleteListItem(listId) : kMidiLibraryMissing;
}

int MidiLibrary::ClearList() { return player_ ? player_->ClearList() : kMidiLibraryMissing; }

int MidiLibrary::GetSmfInformation(void* buffer, int listId) {
    // The same holds here for 36 bytes.
    return player_ ? player_->GetSmfInformation(buffer, kSmfInformationBytes, listId) : kMidiLibraryMissing;
}

void LoadMidiLibraryAtStartUp(int midiUsed, int deviceChoice) {
    // Any value but 1 leaves the library unloaded and MidiEnabled as it was.
    if (midiUsed != 1) return;
    MidiLibrary& library = MidiLibrary::Instance();
    if (library.Load() != 0) {
        // The answer is not used: the game starts without MIDI either way.
        platform::ShowMessageBox(
            GetLocalizedText(u"初期化失敗"),
            GetLocalizedText(u"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。"),
            platform::MessageBoxButtons::OkCancel, platform::MessageBoxAnswer::Ok);
        // ShutDown clears the MIDI list only when this is 1.
        MidiEnabled = 0;
        return;
    }
    // A choice of 0 passes -1, any other passes -1100; the result is ignored.
    library.OpenDevice(deviceChoice == 0 ? kDefaultDevice : kAlternateDevice);
}
