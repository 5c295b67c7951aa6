#include "platform/midi_player.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio_device.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/midi_file.h"
#include "platform/midi_sequencer.h"

namespace platform {
namespace {

// The synthesizer renders at this rate whatever the output's; OpenAL converts if they differ.
constexpr int kSynthRate = 44100;
// FluidSynth's own default of 0.2 is quiet next to sampled music; 0.5 leaves headroom for a
// full General MIDI arrangement without clipping.
constexpr double kSynthGain = 0.5;
// Frames per queued buffer: four of them hold about 93 ms, so tempo changes are heard soon.
constexpr int kMidiBufferFrames = 1024;
constexpr float kMinTempo = 0.01f;
constexpr float kMaxTempo = 100.0f;
constexpr int kMinAttenuation = -127;
// Channel 10 of General MIDI (9 counted from 0) holds drums, whose keys are instruments.
constexpr int kDrumChannel = 9;
constexpr int kMaxKeyShift = 127;

const char* const kSoundFontCandidates[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// The FluidSynth functions the player calls. The library (with the OpenMP runtime it brings) is
// opened when the first piece plays, not at program start.
#define FLUIDSYNTH_FUNCTIONS(F)                                                                            \
    F(new_fluid_settings) F(delete_fluid_settings) F(fluid_settings_setint) F(fluid_settings_setnum)       \
    F(new_fluid_synth) F(delete_fluid_synth) F(fluid_synth_sfload) F(fluid_set_log_function)               \
    F(fluid_synth_noteon) F(fluid_synth_noteoff) F(fluid_synth_key_pressure) F(fluid_synth_cc)             \
    F(fluid_synth_program_change) F(fluid_synth_channel_pressure) F(fluid_synth_pitch_bend)                \
    F(fluid_synth_sysex) F(fluid_synth_system_reset) F(fluid_synth_all_notes_off)                          \
    F(fluid_synth_all_sounds_off) F(fluid_synth_write_float)

struct FluidSynthApi {
    FLUIDSYNTH_FUNCTIONS(GAME_LIBRARY_FUNCTION)
};

// The OpenMP runtime's call that sets the threads of the calling thread's parallel regions.
using SetThreadCount = void (*)(int);

// FluidSynth of the 2.2 and 2.3 series (library version 3), whose headers we build against.
const FluidSynthApi* FluidSynth() {
    return LoadLibraryApi<FluidSynthApi>([](FluidSynthApi& a) {
        void* library = OpenDynamicLibrary({"libfluidsynth.so.3"});
        return library != nullptr FLUIDSYNTH_FUNCTIONS(GAME_LIBRARY_BIND);
    });
}

// The loaded table; only called where a synthesizer exists, so the library is there.
const FluidSynthApi& Fluid() { return *FluidSynth(); }

// FluidSynth loads a soundfont's samples in an OpenMP parallel region of as many threads as
// the machine has cores; the idle ones spin, by OpenMP's default, and the work is a few
// milliseconds of reading. Loading on the calling thread alone keeps the other cores free and
// starts no threads that outlive the load.
void LoadSamplesOnThisThread() {
    void* openMp = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (openMp == nullptr) return;  // a FluidSynth built without OpenMP
    SetThreadCount setThreads = nullptr;
    if (BindDynamicFunction(openMp, "omp_set_num_threads", setThreads)) setThreads(1);
    dlclose(openMp);  // drops only the reference that RTLD_NOLOAD took
}

struct SettingsDeleter {
    void operator()(fluid_settings_t* settings) const { Fluid().delete_fluid_settings(settings); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* synth) const { Fluid().delete_fluid_synth(synth); }
};

bool IsNoteEvent(const MidiEvent& e) {
    uint8_t kind = e.status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0;
}

int32_t ClampToInt32(double value) {
    if (!(value > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

void QuietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Warnings about soundfont details are not ours to show; errors still reach stderr.
        Fluid().fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        Fluid().fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        Fluid().fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
}

// Whether the file at `path` is a SoundFont 2 file: a RIFF form of type "sfbk".
bool IsSoundFontFile(const std::string& path) {
    std::FILE* file = OpenFileStream(path);
    if (file == nullptr) return false;
    char header[12] = {};
    bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    return read && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "sfbk", 4) == 0;
}

}  // namespace

std::string FindSoundFont() {
    if (const char* chosen = std::getenv("GAME_SOUNDFONT")) return chosen;
    for (const char* path : kSoundFontCandidates) {
        if (IsRegularFile(path)) return path;
    }
    return "";
}

struct MidiPlayer::Impl final : audio_detail::PumpClient, MidiSink {
    std::string soundFont;  // the soundfont that LoadSoundFont accepted
    bool synthFailed = false;
    // Made by StartSynth (on the game thread) with the first piece; set and read under the lock.
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth;  // after settings: deleted first
    bool deviceOpen = false;
    std::map<int, std::shared_ptr<const MidiSong>> list;

    MidiPlayerState state = MidiPlayerState::Stopped;
    std::shared_ptr<const MidiSong> song;  // the piece playing or paused
    int listId = 0;
    int keyShift = 0;
    MidiSequencer sequencer;  // where the synthesizer has rendered up to, and what it has been sent
    float tempo = 1.0f;
    int attenuation = 0;
    audio_detail::AudioStream stream;
    std::vector<float> scratch = std::vector<float>(2 * kMidiDispatchFrames);

    // Starts the synthesizer with the soundfont when the first piece plays: most games that may
    // play MIDI music never do, and the soundfont's samples take a good part of a start and of
    // the memory. Like a file load, the first piece waits for it. False when the library or the
    // soundfont does not load; it is not tried again.
    bool StartSynth() {
        if (synth) return true;
        if (synthFailed || soundFont.empty()) return false;
        synthFailed = true;
        if (FluidSynth() == nullptr) return false;
        QuietLibraryLog();
        LoadSamplesOnThisThread();
        std::unique_ptr<fluid_settings_t, SettingsDeleter> newSettings(Fluid().new_fluid_settings());
        if (!newSettings) return false;
        Fluid().fluid_settings_setnum(newSettings.get(), "synth.sample-rate", kSynthRate);
        Fluid().fluid_settings_setnum(newSettings.get(), "synth.gain", kSynthGain);
        // Every call after this one happens under the audio lock.
        Fluid().fluid_settings_setint(newSettings.get(), "synth.threadsafe-api", 0);
        std::unique_ptr<fluid_synth_t, SynthDeleter> newSynth(Fluid().new_fluid_synth(newSettings.get()));
        if (!newSynth || Fluid().fluid_synth_sfload(newSynth.get(), soundFont.c_str(), 1) == FLUID_FAILED) return false;
        std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
        settings = std::move(newSettings);
        synth = std::move(newSynth);
        synthFailed = false;
        return true;
    }

    void Pump() override {
        if (state != MidiPlayerState::Playing) return;
        if (!stream.Service(Filler())) Stop();
    }

    void DeviceClosing() override { Stop(); }

    audio_detail::StreamFiller Filler() {
        return [this](int16_t* out, int frames, std::vector<audio_detail::Segment>& segments) {
            return Fill(out, frames, segments);
        };
    }

    float Gain() const {
        double level = (attenuation - kMinAttenuation) / static_cast<double>(-kMinAttenuation);
        return static_cast<float>(level * level);
    }

    void Send(const MidiEvent& e, const uint8_t* sysex) override {
        fluid_synth_t* s = synth.get();
        int channel = e.status & 0x0F;
        int key = e.data1;
        if (IsNoteEvent(e) && channel != kDrumChannel) {
            key += keyShift;
            if (key < 0 || key > 127) return;  // shifted off the keyboard: not played
        }
        switch (e.status & 0xF0) {
            case 0x80: Fluid().fluid_synth_noteoff(s, channel, key); break;
            case 0x90:
                if (e.data2 == 0)
                    Fluid().fluid_synth_noteoff(s, channel, key);
                else
                    Fluid().fluid_synth_noteon(s, channel, key, e.data2);
                break;
            case 0xA0: Fluid().fluid_synth_key_pressure(s, channel, key, e.data2); break;
            case 0xB0: Fluid().fluid_synth_cc(s, channel, e.data1, e.data2); break;
            case 0xC0: Fluid().fluid_synth_program_change(s, channel, e.data1); break;
            case 0xD0: Fluid().fluid_synth_channel_pressure(s, channel, e.data1); break;
            case 0xE0: Fluid().fluid_synth_pitch_bend(s, channel, e.data1 | (e.data2 << 7)); break;
            case 0xF0:
                if (sysex != nullptr)
                    Fluid().fluid_synth_sysex(s, reinterpret_cast<const char*>(sysex), static_cast<int>(e.sysexLength),
                                              nullptr, nullptr, nullptr, 0);
                break;
            default: break;
        }
    }

    void Reset() override { Fluid().fluid_synth_system_reset(synth.get()); }

    void AllNotesOff() override { Fluid().fluid_synth_all_notes_off(synth.get(), -1); }

    int Fill(int16_t* out, int frames, std::vector<audio_detail::Segment>& segments) {
        const double step = 1e6 / kSynthRate * tempo;
        segments.push_back({0, sequencer.Position(), step});
        int written = 0;
        while (written < frames) {
            const int loops = sequencer.LoopCount();
            if (!sequencer.Dispatch(*this)) break;
            if (sequencer.LoopCount() != loops) segments.push_back({written, sequencer.Position(), step});
            int n = std::min(kMidiDispatchFrames, frames - written);
            Fluid().fluid_synth_write_float(synth.get(), n, scratch.data(), 0, 2, scratch.data(), 1, 2);
            for (int i = 0; i < 2 * n; ++i) {
                float v = std::clamp(scratch[static_cast<size_t>(i)] * 32768.0f, -32768.0f, 32767.0f);
                out[2 * written + i] = static_cast<int16_t>(std::lrint(v));
            }
            written += n;
            sequencer.Advance(n * step);
        }
        return written;
    }

    double PositionMicros() const {
        if (state == MidiPlayerState::Stopped) return 0;
        std::optional<double> heard = stream.Position();
        return heard ? *heard : sequencer.Position();
    }

    void Stop() {
        stream.Close();
        if (synth) Fluid().fluid_synth_all_sounds_off(synth.get(), -1);
        state = MidiPlayerState::Stopped;
        sequencer.Clear();
        song.reset();
        listId = 0;
    }
};

MidiPlayer::MidiPlayer() : impl_(std::make_unique<Impl>()) {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    audio_detail::AddPumpClient(impl_.get());
}

MidiPlayer::~MidiPlayer() {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    audio_detail::RemovePumpClient(impl_.get());
    impl_->Stop();
}

bool MidiPlayer::LoadSoundFont(const std::string& path) {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    if (!impl_->soundFont.empty()) return true;
    if (path.empty() || !IsSoundFontFile(path)) return false;
    impl_->soundFont = path;
    return true;
}

int MidiPlayer::OpenDevice(int) {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    if (impl_->soundFont.empty()) return kMidiErrorNoSoundFont;
    impl_->deviceOpen = true;
    return kMidiOk;
}

int MidiPlayer::Play(int options, int listId, int seekMs, int keyShift) {
    Impl& p = *impl_;
    {
        std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
        if (p.soundFont.empty()) return kMidiErrorNoSoundFont;
        if (!p.deviceOpen) return kMidiErrorDeviceClosed;
        if (p.list.find(listId) == p.list.end()) return kMidiErrorNoItem;
    }
    // Outside the lock: the sound that is playing stays fed while the soundfont loads.
    if (!p.StartSynth()) return kMidiErrorNoSoundFont;
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    auto item = p.list.find(listId);
    if (item == p.list.end()) return kMidiErrorNoItem;
    p.Stop();
    if (!p.stream.Open(kSynthRate, kMidiBufferFrames)) return kMidiErrorNoOutput;
    p.song = item->second;
    p.listId = listId;
    p.keyShift = std::clamp(keyShift, -kMaxKeyShift, kMaxKeyShift);
    p.sequencer.Start(p.song, (options & kMidiPlayLoop) != 0, std::max(seekMs, 0) * 1000.0, p);
    p.stream.SetGain(p.Gain());
    p.stream.Refill(p.Filler());
    p.stream.Play();
    p.state = MidiPlayerState::Playing;
    return kMidiOk;
}

int MidiPlayer::Stop() {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    impl_->Stop();
    return kMidiOk;
}

int MidiPlayer::Pause() {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    if (impl_->state == MidiPlayerState::Playing) {
        impl_->stream.Pause();
        impl_->state = MidiPlayerState::Paused;
    }
    return kMidiOk;
}

int MidiPlayer::Restart() {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    if (impl_->state == MidiPlayerState::Paused) {
        impl_->stream.Play();
        impl_->state = MidiPlayerState::Playing;
    }
    return kMidiOk;
}

int MidiPlayer::SetMasterTempo(float tempo) {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    if (!(tempo > 0)) return kMidiErrorBadArgument;  // also refuses NaN
    impl_->tempo = std::clamp(tempo, kMinTempo, kMaxTempo);
    return kMidiOk;
}

int MidiPlayer::SetMasterVolume(int attenuation) {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    impl_->attenuation = std::clamp(attenuation, kMinAttenuation, 0);
    impl_->stream.SetGain(impl_->Gain());
    return kMidiOk;
}

int MidiPlayer::GetPlayerStatus(void* buffer, int size) {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    if (buffer == nullptr || size < 0) return kMidiErrorBadArgument;
    const Impl& p = *impl_;
    MidiPlayerStatus status;
    status.state = static_cast<int32_t>(p.state);
    if (p.state != MidiPlayerState::Stopped && p.song) {
        double micros = p.PositionMicros();
        status.listId = p.listId;
        status.positionMs = ClampToInt32(std::floor(micros / 1000));
        status.positionTick = ClampToInt32(static_cast<double>(p.song->TickAt(micros)));
        status.loopCount = p.sequencer.LoopCount();
    }
    std::memcpy(buffer, &status, std::min<size_t>(static_cast<size_t>(size), sizeof status));
    return kMidiOk;
}

int MidiPlayer::AddListFromMemory(const void* image, int size, int, int listId) {
    if (image == nullptr || size <= 0) return kMidiErrorBadArgument;
    std::optional<MidiSong> song = ParseMidiFile(static_cast<const uint8_t*>(image), static_cast<size_t>(size));
    if (!song) return kMidiErrorBadData;
    auto shared = std::make_shared<const MidiSong>(std::move(*song));
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    impl_->list[listId] = std::move(shared);
    return kMidiOk;
}

int MidiPlayer::DeleteListItem(int listId) {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    return impl_->list.erase(listId) > 0 ? kMidiOk : kMidiErrorNoItem;
}

int MidiPlayer::ClearList() {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    impl_->list.clear();
    return kMidiOk;
}

int MidiPlayer::GetSmfInformation(void* buffer, int size, int listId) {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    if (buffer == nullptr || size < 0) return kMidiErrorBadArgument;
    auto item = impl_->list.find(listId);
    if (item == impl_->list.end()) return kMidiErrorNoItem;
    const MidiSong& song = *item->second;
    SmfInformation info;
    info.format = song.format;
    info.lengthMs = ClampToInt32(std::floor(song.lengthMicros / 1000));
    info.totalTicks = ClampToInt32(static_cast<double>(song.totalTicks));
    info.timeBase = song.ticksPerQuarter;
    info.trackCount = song.trackCount;
    info.firstTempo = static_cast<int32_t>(song.firstTempo);
    info.noteCount = song.noteCount;
    info.channelMask = static_cast<int32_t>(song.channelMask);
    std::memcpy(buffer, &info, std::min<size_t>(static_cast<size_t>(size), sizeof info));
    return kMidiOk;
}

}  // namespace platform
