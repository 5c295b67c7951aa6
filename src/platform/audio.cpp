#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_decoder.h"
#include "platform/audio_device.h"

namespace platform {
namespace {

using namespace audio_detail;

// A handle is (generation << kSlotBits) | (slot + 1): never 0, never negative.
constexpr int kSlotBits = 16;
constexpr int kMaxSlots = (1 << kSlotBits) - 1;
constexpr int kMaxGeneration = 0x7FFF;
// The older curve reaches full level at this volume.
constexpr int kOlderCurveFull = 100;

struct SoundData {
    SoundLoadMode mode = SoundLoadMode::Stream;  // how a play from the top uses the voices
    SoundImage image;  // sounds decoded while they play (each voice decodes for itself)
    SharedPcmLayout layout;  // what the first decoder of the image found out, for the others
    StereoPcm pcm;     // sounds decoded at load
    int rate = 0;
    int64_t frames = 0;
};

struct Voice {
    AudioStream stream;  // open while the voice sounds
    std::unique_ptr<PcmReader> reader;
    int64_t cursor = 0;  // next frame the filler reads
    bool looping = false;
    uint64_t serial = 0;  // start order, to find the oldest voice
};

struct Sound {
    std::shared_ptr<const SoundData> data;
    int volume = kSoundVolumeMax;
    int pan = 0;
    int frequency = 0;  // 0: the file's rate
    int64_t loopStart = 0;
    int64_t loopEnd = -1;
    int64_t position = 0;  // where a play that does not rewind starts
    std::vector<std::unique_ptr<Voice>> voices;
    int newest = 0;
};

class SoundTable final : public PumpClient {
public:
    // Touching the device first makes it outlive this table at exit.
    SoundTable() { (void)DeviceOpen(); }
    ~SoundTable() override {
        std::lock_guard<std::mutex> lock(AudioLock());
        RemovePumpClient(this);
        slots.clear();
    }

    std::vector<std::unique_ptr<Sound>> slots;
    std::vector<uint16_t> generations;
    SoundVolumeCurve curve = SoundVolumeCurve::Current;
    uint64_t serial = 0;

    void Pump() override;
    void DeviceClosing() override {
        for (auto& sound : slots) {
            if (!sound) continue;
            for (auto& voice : sound->voices) voice->stream.Close();
        }
    }
};

SoundTable& Table() {
    static SoundTable table;
    return table;
}

Sound* Find(int handle) {
    if (handle <= 0) return nullptr;
    int slot = (handle & kMaxSlots) - 1;
    int generation = handle >> kSlotBits;
    SoundTable& table = Table();
    if (slot < 0 || static_cast<size_t>(slot) >= table.slots.size()) return nullptr;
    if (!table.slots[static_cast<size_t>(slot)] || table.generations[static_cast<size_t>(slot)] != generation)
        return nullptr;
    return table.slots[static_cast<size_t>(slot)].get();
}

int Store(std::unique_ptr<Sound> sound) {
    SoundTable& table = Table();
    size_t slot = 0;
    while (slot < table.slots.size() && table.slots[slot]) ++slot;
    if (slot >= static_cast<size_t>(kMaxSlots)) return -1;
    if (slot == table.slots.size()) {
        table.slots.emplace_back();
        table.generations.push_back(0);
    }
    uint16_t& generation = table.generations[slot];
    generation = generation >= kMaxGeneration ? 1 : generation + 1;
    table.slots[slot] = std::move(sound);
    return (generation << kSlotBits) | static_cast<int>(slot + 1);
}

// Positions beyond about 35 years of sound are clamped, which keeps ms × rate inside 64 bits.
constexpr int64_t kMaxPositionMs = int64_t{1} << 40;

int64_t MsToFrames(const Sound& s, int64_t ms) {
    return std::clamp(ms, -kMaxPositionMs, kMaxPositionMs) * s.data->rate / 1000;
}
int64_t FramesToMs(const Sound& s, int64_t frames) { return frames * 1000 / s.data->rate; }

// The loop region [start, end) that a looping voice runs through.
void LoopRegion(const Sound& s, int64_t& start, int64_t& end) {
    int64_t length = s.data->frames;
    end = (s.loopEnd <= 0 || s.loopEnd > length) ? length : s.loopEnd;
    start = s.loopStart;
    if (start < 0 || start >= end) {
        start = 0;
        end = length;
    }
}

void ApplyPan(int pan, int16_t* frames, int count) {
    if (pan == 0) return;
    double left = 1;
    double right = 1;
    SoundPanGains(pan, left, right);
    for (int i = 0; i < count; ++i) {
        frames[2 * i] = static_cast<int16_t>(std::lround(frames[2 * i] * left));
        frames[2 * i + 1] = static_cast<int16_t>(std::lround(frames[2 * i + 1] * right));
    }
}

// Reads the voice's next frames, wrapping at the loop end while it loops.
int FillVoice(const Sound& s, Voice& v, int16_t* out, int frames, std::vector<Segment>& segments) {
    int written = 0;
    int idle = 0;  // passes without a frame: a decoder that gives nothing ends the fill
    while (written < frames && idle < 2) {
        int64_t start = 0;
        int64_t end = s.data->frames;
        if (v.looping) LoopRegion(s, start, end);
        if (v.cursor >= end) {
            if (!v.looping || !v.reader->Seek(start)) break;
            v.cursor = start;
        }
        int want = static_cast<int>(std::min<int64_t>(frames - written, end - v.cursor));
        int got = want > 0 ? v.reader->ReadStereo(out + 2 * written, want) : 0;
        if (got > 0) {
            segments.push_back({written, static_cast<double>(v.cursor), 1.0});
            ApplyPan(s.pan, out + 2 * written, got);
            v.cursor += got;
            written += got;
            idle = 0;
        } else {
            ++idle;
        }
        // A decoder that ends before the length it announced: take its end as the sound's end.
        if (got < want) v.cursor = end;
    }
    return written;
}

StreamFiller FillerFor(const Sound& s, Voice& v) {
    return [&s, &v](int16_t* out, int frames, std::vector<Segment>& segments) {
        return FillVoice(s, v, out, frames, segments);
    };
}

float PitchOf(const Sound& s) {
    int frequency = s.frequency > 0 ? s.frequency : s.data->rate;
    return static_cast<float>(static_cast<double>(frequency) / s.data->rate);
}

float GainOf(const Sound& s) { return static_cast<float>(SoundVolumeGain(s.volume, Table().curve)); }

std::unique_ptr<PcmReader> MakeReader(const SoundData& data) {
    if (data.pcm) return OpenMemoryPcmReader(data.pcm, data.rate);
    return OpenPcmReader(data.image, data.layout);
}

// Starts (or restarts) a voice at `from`. `serial` 0 gives it a fresh place in the start order.
bool StartVoice(Sound& s, Voice& v, int64_t from, bool looping, uint64_t serial = 0) {
    if (!v.reader) v.reader = MakeReader(*s.data);
    if (!v.reader) return false;
    if (!v.stream.IsOpen() && !v.stream.Open(s.data->rate)) return false;
    v.stream.Stop();
    from = std::clamp<int64_t>(from, 0, s.data->frames);
    if (!v.reader->Seek(from)) {
        v.stream.Close();
        return false;
    }
    v.cursor = from;
    v.looping = looping;
    v.serial = serial != 0 ? serial : ++Table().serial;
    v.stream.SetGain(GainOf(s));
    v.stream.SetPitch(PitchOf(s));
    v.stream.Refill(FillerFor(s, v));
    v.stream.Play();
    return true;
}

int64_t VoicePosition(const Voice& v) {
    std::optional<double> position = v.stream.Position();
    return position ? static_cast<int64_t>(std::floor(*position)) : v.cursor;
}

// Starts a sounding voice again from what is being heard now, so that new loop points or a new
// pan apply at once instead of after the frames already queued.
void Requeue(Sound& s, Voice& v) {
    if (!v.stream.IsOpen()) return;
    int64_t position = VoicePosition(v);
    if (!StartVoice(s, v, position, v.looping, v.serial)) v.stream.Close();
}

void RequeueAll(Sound& s) {
    for (auto& voice : s.voices) Requeue(s, *voice);
}

// Brings the sound's voices up to date: refills them and closes those that played to the end.
void Service(Sound& s) {
    for (size_t i = 0; i < s.voices.size(); ++i) {
        Voice& v = *s.voices[i];
        if (!v.stream.IsOpen()) continue;
        if (!v.stream.Service(FillerFor(s, v))) {
            v.stream.Close();
            if (static_cast<int>(i) == s.newest) s.position = 0;
        }
    }
}

bool AnyVoiceSounding(const Sound& s) {
    for (const auto& voice : s.voices) {
        if (voice->stream.IsOpen()) return true;
    }
    return false;
}

void StopVoices(Sound& s) {
    Voice& newest = *s.voices[static_cast<size_t>(s.newest)];
    if (newest.stream.IsOpen()) s.position = VoicePosition(newest);
    for (auto& voice : s.voices) voice->stream.Close();
}

void SoundTable::Pump() {
    for (auto& sound : slots) {
        if (sound) Service(*sound);
    }
}

std::unique_ptr<Sound> MakeSound(std::shared_ptr<const SoundData> data, int voices) {
    auto sound = std::make_unique<Sound>();
    sound->data = std::move(data);
    int count = sound->data->mode == SoundLoadMode::Stream ? 1 : std::clamp(voices, 1, kMaxSoundVoices);
    for (int i = 0; i < count; ++i) sound->voices.push_back(std::make_unique<Voice>());
    return sound;
}

// The voice a play from the top uses: a silent one, else the one that started first.
size_t VoiceForNewPlay(const Sound& s) {
    size_t chosen = 0;
    for (size_t i = 0; i < s.voices.size(); ++i) {
        if (!s.voices[i]->stream.IsOpen()) return i;
        if (s.voices[i]->serial < s.voices[chosen]->serial) chosen = i;
    }
    return chosen;
}

template <typename F>
auto Locked(F f) {
    std::lock_guard<std::mutex> lock(AudioLock());
    return f();
}

}  // namespace

// --- Device ---------------------------------------------------------------------------------

namespace {

// A program may end by a path that never reaches ShutdownAudio (a loader that ends it after its
// message): the output is closed at exit all the same, before the objects it works on are
// destroyed (they were made before this registration, so they go after it), and the sound
// library has no open device left to complain of.
void CloseAtExit() {
    static const bool registered = std::atexit([] { ShutdownAudio(); }) == 0;
    (void)registered;
}

}  // namespace

bool InitAudio() {
    if (!OpenPlaybackDevice()) return false;
    Locked([] { AddPumpClient(&Table()); });
    CloseAtExit();
    return true;
}

bool InitAudioLoopback(int sampleRate) {
    if (!OpenLoopbackDevice(sampleRate)) return false;
    Locked([] { AddPumpClient(&Table()); });
    CloseAtExit();
    return true;
}

void ShutdownAudio() {
    DeleteAllSounds();
    CloseDevice();
    Locked([] { RemovePumpClient(&Table()); });
}

bool IsAudioOpen() {
    return Locked([] { return DeviceReady(); });
}

int AudioSampleRate() {
    return Locked([] { return DeviceReady() ? DeviceRate() : 0; });
}

bool RenderAudio(float* out, int frames) { return RenderLoopback(out, frames); }

// --- Volume curves --------------------------------------------------------------------------

void SetSoundVolumeCurve(SoundVolumeCurve curve) {
    Locked([curve] {
        Table().curve = curve;
        for (auto& sound : Table().slots) {
            if (!sound) continue;
            for (auto& voice : sound->voices) voice->stream.SetGain(GainOf(*sound));
        }
    });
}

SoundVolumeCurve GetSoundVolumeCurve() {
    return Locked([] { return Table().curve; });
}

double SoundVolumeGain(int volume, SoundVolumeCurve curve) {
    volume = std::clamp(volume, 0, kSoundVolumeMax);
    if (curve == SoundVolumeCurve::Older) return std::min(volume, kOlderCurveFull) / static_cast<double>(kOlderCurveFull);
    double fraction = volume / static_cast<double>(kSoundVolumeMax);
    return fraction * fraction;
}

void SoundPanGains(int pan, double& left, double& right) {
    pan = std::clamp(pan, -kSoundPanMax, kSoundPanMax);
    left = pan > 0 ? (kSoundPanMax - pan) / static_cast<double>(kSoundPanMax) : 1.0;
    right = pan < 0 ? (kSoundPanMax + pan) / static_cast<double>(kSoundPanMax) : 1.0;
}

// --- Handles --------------------------------------------------------------------------------

int LoadSoundFromMemory(const void* bytes, size_t size, SoundLoadMode mode, int voices) {
    if (bytes == nullptr || size == 0) return -1;
    auto image = std::make_shared<const std::vector<uint8_t>>(static_cast<const uint8_t*>(bytes),
                                                              static_cast<const uint8_t*>(bytes) + size);
    // Decoding needs no lock: nothing shared is touched until the sound is stored.
    std::unique_ptr<PcmReader> reader = OpenPcmReader(image);
    if (!reader) return -1;
    auto data = std::make_shared<SoundData>();
    data->mode = mode;
    data->rate = reader->Format().rate;
    data->frames = reader->Format().frames;
    // A sound too long to decode at load plays as music does, decoded by each voice as it
    // plays; it overlaps itself all the same.
    if (mode == SoundLoadMode::Decode && data->frames <= kMaxDecodedFrames) {
        data->pcm = DecodeAll(*reader);
        if (!data->pcm) return -1;
        data->frames = static_cast<int64_t>(data->pcm->size() / 2);
        reader.reset();
    } else {
        data->image = image;
        data->layout = reader->Layout();
    }
    auto sound = MakeSound(std::move(data), voices);
    if (reader) sound->voices[0]->reader = std::move(reader);
    return Locked([&] { return Store(std::move(sound)); });
}

int DuplicateSound(int handle, int voices) {
    return Locked([&] {
        Sound* original = Find(handle);
        if (original == nullptr) return -1;
        auto copy = MakeSound(original->data, voices);
        copy->loopStart = original->loopStart;
        copy->loopEnd = original->loopEnd;
        return Store(std::move(copy));
    });
}

bool DeleteSound(int handle) {
    return Locked([&] {
        if (Find(handle) == nullptr) return false;
        Table().slots[static_cast<size_t>((handle & kMaxSlots) - 1)].reset();
        return true;
    });
}

void DeleteAllSounds() {
    Locked([] {
        for (auto& sound : Table().slots) sound.reset();
    });
}

bool IsSoundHandle(int handle) {
    return Locked([&] { return Find(handle) != nullptr; });
}

bool PlaySound(int handle, SoundPlayMode mode, bool fromTop) {
    return Locked([&] {
        Sound* s = Find(handle);
        if (s == nullptr) return false;
        bool looping = mode == SoundPlayMode::Loop;
        Service(*s);
        if (!fromTop) {
            Voice& newest = *s->voices[static_cast<size_t>(s->newest)];
            if (newest.stream.IsOpen()) {
                if (newest.looping != looping) {
                    newest.looping = looping;
                    Requeue(*s, newest);
                }
                return true;
            }
            return StartVoice(*s, newest, s->position, looping);
        }
        size_t index = VoiceForNewPlay(*s);
        s->newest = static_cast<int>(index);
        return StartVoice(*s, *s->voices[index], 0, looping);
    });
}

bool StopSound(int handle) {
    return Locked([&] {
        Sound* s = Find(handle);
        if (s == nullptr) return false;
        Service(*s);
        StopVoices(*s);
        return true;
    });
}

bool IsSoundPlaying(int handle) {
    return Locked([&] {
        Sound* s = Find(handle);
        if (s == nullptr) return false;
        Service(*s);
        return AnyVoiceSounding(*s);
    });
}

bool SetSoundVolume(int handle, int volume) {
    return Locked([&] {
        Sound* s = Find(handle);
        if (s == nullptr) return false;
        s->volume = std::clamp(volume, 0, kSoundVolumeMax);
        for (auto& voice : s->voices) voice->stream.SetGain(GainOf(*s));
        return true;
    });
}

int GetSoundVolume(int handle) {
    return Locked([&] {
        Sound* s = Find(handle);
        return s != nullptr ? s->volume : -1;
    });
}

bool SetSoundPan(int handle, int pan) {
    return Locked([&] {
        Sound* s = Find(handle);
        if (s == nullptr) return false;
        pan = std::clamp(pan, -kSoundPanMax, kSoundPanMax);
        if (pan != s->pan) {
            s->pan = pan;
            RequeueAll(*s);
        }
        return true;
    });
}

int GetSoundPan(int handle) {
    return Locked([&] {
        Sound* s = Find(handle);
        return s != nullptr ? s->pan : 0;
    });
}

bool SetSoundFrequency(int handle, int frequency) {
    return Locked([&] {
        Sound* s = Find(handle);
        if (s == nullptr) return false;
        s->frequency = frequency > 0 ? frequency : 0;
        for (auto& voice : s->voices) voice->stream.SetPitch(PitchOf(*s));
        return true;
    });
}

int GetSoundFrequency(int handle) {
    return Locked([&] {
        Sound* s = Find(handle);
        if (s == nullptr) return -1;
        return s->frequency > 0 ? s->frequency : s->data->rate;
    });
}

namespace {

bool SetLoopPoint(int handle, int64_t value, bool isStart, bool inMs) {
    return Locked([&] {
        Sound* s = Find(handle);
        if (s == nullptr) return false;
        int64_t frame = inMs ? MsToFrames(*s, value) : value;
        int64_t& target = isStart ? s->loopStart : s->loopEnd;
        if (target == frame) return true;
        target = frame;
        for (auto& voice : s->voices) {
            if (voice->looping) Requeue(*s, *voice);
        }
        return true;
    });
}

bool SetPosition(int handle, int64_t value, bool inMs) {
    return Locked([&] {
        Sound* s = Find(handle);
        if (s == nullptr) return false;
        int64_t frame = std::clamp<int64_t>(inMs ? MsToFrames(*s, value) : value, 0, s->data->frames);
        s->position = frame;
        Voice& newest = *s->voices[static_cast<size_t>(s->newest)];
        if (newest.stream.IsOpen() && !StartVoice(*s, newest, frame, newest.looping, newest.serial))
            newest.stream.Close();
        return true;
    });
}

int64_t GetPosition(int handle, bool inMs) {
    return Locked([&]() -> int64_t {
        Sound* s = Find(handle);
        if (s == nullptr) return -1;
        Service(*s);
        const Voice& newest = *s->voices[static_cast<size_t>(s->newest)];
        int64_t frame = newest.stream.IsOpen() ? VoicePosition(newest) : s->position;
        return inMs ? FramesToMs(*s, frame) : frame;
    });
}

}  // namespace

bool SetSoundLoopStartSamples(int handle, int64_t frame) { return SetLoopPoint(handle, frame, true, false); }
bool SetSoundLoopEndSamples(int handle, int64_t frame) { return SetLoopPoint(handle, frame, false, false); }
bool SetSoundLoopStartMs(int handle, int64_t ms) { return SetLoopPoint(handle, ms, true, true); }
bool SetSoundLoopEndMs(int handle, int64_t ms) { return SetLoopPoint(handle, ms, false, true); }

int64_t GetSoundLoopStartSamples(int handle) {
    return Locked([&]() -> int64_t {
        Sound* s = Find(handle);
        return s != nullptr ? s->loopStart : -1;
    });
}

int64_t GetSoundLoopEndSamples(int handle) {
    return Locked([&]() -> int64_t {
        Sound* s = Find(handle);
        return s != nullptr ? s->loopEnd : -1;
    });
}

bool SetSoundPositionSamples(int handle, int64_t frame) { return SetPosition(handle, frame, false); }
bool SetSoundPositionMs(int handle, int64_t ms) { return SetPosition(handle, ms, true); }
int64_t GetSoundPositionSamples(int handle) { return GetPosition(handle, false); }
int64_t GetSoundPositionMs(int handle) { return GetPosition(handle, true); }

int64_t GetSoundLengthSamples(int handle) {
    return Locked([&]() -> int64_t {
        Sound* s = Find(handle);
        return s != nullptr ? s->data->frames : -1;
    });
}

int64_t GetSoundLengthMs(int handle) {
    return Locked([&]() -> int64_t {
        Sound* s = Find(handle);
        return s != nullptr ? FramesToMs(*s, s->data->frames) : -1;
    });
}

}  // namespace platform
