#include "platform/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace platform::audio_detail {
namespace {

// How long a user of the playback device waits for it to open; after that the game goes on
// without sound (a sound server that does not answer must not stop it).
constexpr int kOpenTimeoutMs = 3000;
// The rate of the silent output that stands in for a device that does not open.
constexpr int kSilentRate = 44100;
// The most the silent output mixes in one pump pass: after a stall the rest is skipped.
constexpr int64_t kMaxSilentFramesPerPass = kSilentRate / 4;
constexpr int64_t kMicrosPerSecond = 1000000;

struct Channel {
    ALuint source = 0;
    std::vector<ALuint> spare;  // buffers not queued on the source
    bool used = false;
};

struct Device {
    // Taking the lock first makes it outlive the device at exit.
    Device() { (void)AudioLock(); }
    // A program that ends without closing the device still stops the pump thread cleanly; one
    // whose device never finished opening leaves that thread behind.
    ~Device() {
        {
            std::lock_guard<std::mutex> lock(AudioLock());
            stopPump = true;
        }
        wake.notify_all();
        if (pump.joinable()) {
            if (opening)
                pump.detach();
            else
                pump.join();
        }
    }

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;  // opened by OpenLoopbackDevice: mixes only when RenderLoopback asks
    bool silent = false;    // a loopback device that the pump mixes in real time, heard by nobody
    int rate = 0;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::vector<Channel> channels;
    std::vector<PumpClient*> clients;
    std::thread pump;
    std::condition_variable wake;
    bool stopPump = false;
    // The playback device opens on the pump thread; until it has, `opening` is set and users of
    // the device wait for `opened` (DeviceReady).
    bool opening = false;
    bool gaveUp = false;  // a user waited kOpenTimeoutMs in vain; nobody waits any more
    std::condition_variable_any opened;
};

Device& TheDevice() {
    static Device device;
    return device;
}

// Whether the machine shows any sign of a sound output: a sound card, a sound server's socket,
// or a configuration that may lead to one.
bool MayHaveSoundOutput() {
    for (const char* variable : {"PULSE_SERVER", "JACK_DEFAULT_SERVER", "AUDIODEVICE", "ALSA_CONFIG_PATH"}) {
        if (std::getenv(variable) != nullptr) return true;
    }
    std::vector<std::string> paths = {"/dev/snd",          "/dev/dsp",          "/etc/asound.conf",
                                      "/run/pulse/native", "/tmp/sndio",        "/run/user/" + std::to_string(getuid())};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        paths.push_back(std::string(runtime) + "/pulse/native");
        paths.push_back(std::string(runtime) + "/pipewire-0");
    }
    if (const char* home = std::getenv("HOME")) paths.push_back(std::string(home) + "/.asoundrc");
    for (const std::string& path : paths) {
        if (access(path.c_str(), F_OK) == 0) return true;
    }
    // A JACK server keeps its shared memory there.
    if (DIR* shm = opendir("/dev/shm")) {
        bool jack = false;
        while (dirent* entry = readdir(shm)) jack = jack || std::strncmp(entry->d_name, "jack", 4) == 0;
        closedir(shm);
        if (jack) return true;
    }
    return false;
}

// OpenAL picks its output backend once per process, on its first call, and keeps it even when
// that backend then opens no device (ALSA's loads on any machine, card or none). So on a machine
// without any sign of a sound output we choose the null device before that first call, while the
// program still runs one thread. Elsewhere the default device is tried, and when it does not
// open, a silent loopback device mixed in real time stands in for the null device (RunPump).
void ChooseBackendOnce() {
    static bool chosen = false;
    if (chosen) return;
    chosen = true;
    if (std::getenv("ALSOFT_DRIVERS") != nullptr) return;  // the user (or a test) decided
    if (!MayHaveSoundOutput()) setenv("ALSOFT_DRIVERS", "null", 1);
}

// A context made current on `device`; nullptr when it cannot be made.
ALCcontext* MakeContext(ALCdevice* device, const ALCint* attributes) {
    ALCcontext* context = alcCreateContext(device, attributes);
    if (context != nullptr && alcMakeContextCurrent(context) != ALC_TRUE) {
        alcDestroyContext(context);
        context = nullptr;
    }
    return context;
}

int RateOf(ALCdevice* device) {
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    return rate > 0 ? rate : kSilentRate;
}

// We play every sound straight to the output, through no effect: OpenAL's sources need no sends,
// which saves memory on each of the 256 voices it sets up with a context (0.7 MB of its 8 MB).
constexpr ALCint kPlaybackAttributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};

// Float output without limiter or dither at `rate`: what we render is what the mixer computed.
std::vector<ALCint> LoopbackAttributes(int rate) {
    return {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,    ALC_FLOAT_SOFT,
            ALC_FREQUENCY,            rate,            ALC_HRTF_SOFT,           ALC_FALSE,
            ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,       ALC_MAX_AUXILIARY_SENDS, 0,
            0};
}

// Mixes `frames` frames of a loopback device into `out`, or with a null `out` into a slice that
// nobody hears, pumping every client between slices. Lock held.
void MixSlices(Device& dev, float* out, int64_t frames) {
    std::vector<float> unheard(out != nullptr ? 0 : 2 * kLoopbackSliceFrames);
    while (frames > 0) {
        const int slice = static_cast<int>(std::min<int64_t>(frames, kLoopbackSliceFrames));
        PumpAll();
        dev.render(dev.device, out != nullptr ? out : unheard.data(), slice);
        if (out != nullptr) out += 2 * slice;
        frames -= slice;
    }
}

// The pump thread: opens the playback device, which may take a while (a sound server to ask,
// a mixer to set up), so that the program's start goes on meanwhile; then refills the streams
// every kPumpIntervalMs until told to stop.
void RunPump() {
    Device& dev = TheDevice();
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device != nullptr ? MakeContext(device, kPlaybackAttributes) : nullptr;
    if (device != nullptr && context == nullptr) {
        alcCloseDevice(device);
        device = nullptr;
    }
    LPALCRENDERSAMPLESSOFT render = nullptr;
    const bool silent = device == nullptr;
    if (silent) {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        device = open != nullptr && render != nullptr ? open(nullptr) : nullptr;
        context = device != nullptr ? MakeContext(device, LoopbackAttributes(kSilentRate).data()) : nullptr;
        if (device != nullptr && context == nullptr) {
            alcCloseDevice(device);
            device = nullptr;
        }
    }
    std::unique_lock<std::mutex> lock(AudioLock());
    dev.device = device;
    dev.context = context;
    dev.rate = device != nullptr ? RateOf(device) : 0;
    dev.silent = silent && device != nullptr;
    dev.render = dev.silent ? render : nullptr;
    dev.opening = false;
    dev.opened.notify_all();
    const auto start = std::chrono::steady_clock::now();
    int64_t mixed = 0;  // frames the silent output has mixed
    while (device != nullptr && !dev.stopPump) {
        if (dev.silent) {
            // As a sound card would, play what the time since the last pass asks for.
            const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
            int64_t due = micros * dev.rate / kMicrosPerSecond - mixed;
            if (due > kMaxSilentFramesPerPass) {
                mixed += due - kMaxSilentFramesPerPass;
                due = kMaxSilentFramesPerPass;
            }
            MixSlices(dev, nullptr, due);
            mixed += due;
        } else {
            PumpAll();
        }
        dev.wake.wait_for(lock, std::chrono::milliseconds(kPumpIntervalMs), [&] { return dev.stopPump; });
    }
}

int TakeChannel() {
    Device& dev = TheDevice();
    for (size_t i = 0; i < dev.channels.size(); ++i) {
        if (!dev.channels[i].used) {
            dev.channels[i].used = true;
            return static_cast<int>(i);
        }
    }
    if (dev.channels.size() >= static_cast<size_t>(kMaxChannels)) return -1;
    alGetError();
    Channel channel;
    alGenSources(1, &channel.source);
    if (alGetError() != AL_NO_ERROR) return -1;
    channel.spare.resize(kStreamBufferCount);
    alGenBuffers(kStreamBufferCount, channel.spare.data());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &channel.source);
        return -1;
    }
    // Our frames are already stereo and placed: no 3-D placement, no distance, no panning law.
    alSourcei(channel.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(channel.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(channel.source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(channel.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    channel.used = true;
    dev.channels.push_back(std::move(channel));
    return static_cast<int>(dev.channels.size() - 1);
}

}  // namespace

std::mutex& AudioLock() {
    static std::mutex lock;
    return lock;
}

bool OpenPlaybackDevice() {
    std::lock_guard<std::mutex> lock(AudioLock());
    Device& dev = TheDevice();
    if (dev.device != nullptr || dev.opening) return true;
    // An earlier pump thread that opened nothing has ended.
    if (dev.pump.joinable()) dev.pump.join();
    ChooseBackendOnce();
    dev.loopback = false;
    dev.stopPump = false;
    dev.opening = true;
    dev.gaveUp = false;
    dev.pump = std::thread(RunPump);
    return true;
}

bool OpenLoopbackDevice(int sampleRate) {
    std::lock_guard<std::mutex> lock(AudioLock());
    Device& dev = TheDevice();
    if (dev.device != nullptr || dev.opening) return false;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || render == nullptr) return false;
    ALCdevice* device = open(nullptr);
    if (device == nullptr) return false;
    ALCcontext* context = MakeContext(device, LoopbackAttributes(sampleRate).data());
    if (context == nullptr) {
        alcCloseDevice(device);
        return false;
    }
    dev.device = device;
    dev.context = context;
    dev.rate = RateOf(device);
    dev.render = render;
    dev.loopback = true;
    dev.silent = false;
    return true;
}

void CloseDevice() {
    Device& dev = TheDevice();
    {
        std::unique_lock<std::mutex> lock(AudioLock());
        // A device still opening is waited for, unless a user already gave up on it: its pump
        // thread then closes nothing and is left to end with the program.
        if (dev.opening && !dev.gaveUp) dev.opened.wait(lock, [&] { return !dev.opening; });
        if (dev.opening) return;
        if (dev.device == nullptr) {
            lock.unlock();
            if (dev.pump.joinable()) dev.pump.join();  // a pump thread that opened nothing
            return;
        }
        for (PumpClient* client : dev.clients) client->DeviceClosing();
        dev.stopPump = true;
    }
    dev.wake.notify_all();
    if (dev.pump.joinable()) dev.pump.join();
    std::lock_guard<std::mutex> lock(AudioLock());
    for (Channel& channel : dev.channels) {
        alSourceStop(channel.source);
        alSourcei(channel.source, AL_BUFFER, 0);
        alDeleteSources(1, &channel.source);
        alDeleteBuffers(static_cast<ALsizei>(channel.spare.size()), channel.spare.data());
    }
    dev.channels.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(dev.context);
    alcCloseDevice(dev.device);
    dev.context = nullptr;
    dev.device = nullptr;
    dev.loopback = false;
    dev.silent = false;
    dev.render = nullptr;
    dev.rate = 0;
}

bool DeviceOpen() { return TheDevice().device != nullptr; }

bool DeviceReady() {
    Device& dev = TheDevice();
    if (dev.opening && !dev.gaveUp) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpenTimeoutMs);
        if (!dev.opened.wait_until(AudioLock(), deadline, [&] { return !dev.opening; })) dev.gaveUp = true;
    }
    return dev.device != nullptr;
}
bool DeviceIsLoopback() { return TheDevice().loopback; }
int DeviceRate() { return TheDevice().rate; }

bool RenderLoopback(float* out, int frames) {
    std::lock_guard<std::mutex> lock(AudioLock());
    Device& dev = TheDevice();
    if (dev.device == nullptr || !dev.loopback || frames < 0) return false;
    MixSlices(dev, out, frames);
    return true;
}

void AddPumpClient(PumpClient* client) {
    auto& clients = TheDevice().clients;
    if (std::find(clients.begin(), clients.end(), client) == clients.end()) clients.push_back(client);
}

void RemovePumpClient(PumpClient* client) {
    auto& clients = TheDevice().clients;
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
}

void PumpAll() {
    if (!DeviceOpen()) return;
    for (PumpClient* client : TheDevice().clients) client->Pump();
}

// --- AudioStream -----------------------------------------------------------------------------

bool AudioStream::Open(int dataRate, int bufferFrames) {
    if (channel_ >= 0) return true;
    if (!DeviceReady() || dataRate <= 0 || bufferFrames <= 0) return false;
    channel_ = TakeChannel();
    if (channel_ < 0) return false;
    rate_ = dataRate;
    bufferFrames_ = std::min(bufferFrames, kStreamBufferFrames);
    ended_ = playing_ = paused_ = false;
    lastEnd_.reset();
    return true;
}

void AudioStream::Close() {
    if (channel_ < 0) return;
    if (DeviceOpen()) {
        Stop();
        Channel& channel = TheDevice().channels[static_cast<size_t>(channel_)];
        alSourcef(channel.source, AL_GAIN, 1.0f);
        alSourcef(channel.source, AL_PITCH, 1.0f);
        channel.used = false;
    }
    queue_.clear();
    channel_ = -1;
}

void AudioStream::Refill(const StreamFiller& fill) {
    if (channel_ < 0) return;
    Channel& channel = TheDevice().channels[static_cast<size_t>(channel_)];
    scratch_.resize(static_cast<size_t>(bufferFrames_) * 2);
    while (!ended_ && queue_.size() < static_cast<size_t>(kStreamBufferCount) && !channel.spare.empty()) {
        Queued queued;
        int frames = fill(scratch_.data(), bufferFrames_, queued.segments);
        if (frames < bufferFrames_) ended_ = true;
        if (frames <= 0) break;
        queued.buffer = channel.spare.back();
        channel.spare.pop_back();
        queued.frames = frames;
        alBufferData(queued.buffer, AL_FORMAT_STEREO16, scratch_.data(), frames * 2 * static_cast<int>(sizeof(int16_t)),
                     rate_);
        alSourceQueueBuffers(channel.source, 1, &queued.buffer);
        if (!queued.segments.empty()) {
            const Segment& last = queued.segments.back();
            lastEnd_ = last.position + (frames - last.offset) * last.step;
        }
        queue_.push_back(std::move(queued));
    }
}

void AudioStream::Play() {
    if (channel_ < 0) return;
    alSourcePlay(TheDevice().channels[static_cast<size_t>(channel_)].source);
    playing_ = true;
    paused_ = false;
}

void AudioStream::Pause() {
    if (channel_ < 0 || !playing_) return;
    alSourcePause(TheDevice().channels[static_cast<size_t>(channel_)].source);
    paused_ = true;
}

void AudioStream::Stop() {
    if (channel_ < 0) return;
    alSourceStop(TheDevice().channels[static_cast<size_t>(channel_)].source);
    UnqueueAll();
    ended_ = playing_ = paused_ = false;
    lastEnd_.reset();
}

void AudioStream::UnqueuePlayed() {
    Channel& channel = TheDevice().channels[static_cast<size_t>(channel_)];
    ALint processed = 0;
    alGetSourcei(channel.source, AL_BUFFERS_PROCESSED, &processed);
    processed = std::min<ALint>(processed, static_cast<ALint>(queue_.size()));
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(channel.source, 1, &buffer);
        channel.spare.push_back(queue_.front().buffer);
        queue_.pop_front();
    }
}

void AudioStream::UnqueueAll() {
    Channel& channel = TheDevice().channels[static_cast<size_t>(channel_)];
    alSourcei(channel.source, AL_BUFFER, 0);
    for (const Queued& queued : queue_) channel.spare.push_back(queued.buffer);
    queue_.clear();
}

bool AudioStream::Service(const StreamFiller& fill) {
    if (channel_ < 0) return false;
    if (paused_ || !playing_) return true;
    UnqueuePlayed();
    Refill(fill);
    ALint state = 0;
    alGetSourcei(TheDevice().channels[static_cast<size_t>(channel_)].source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        if (queue_.empty()) return !ended_;
        // The queue ran dry before this pass came (or a seek refilled it): carry on.
        alSourcePlay(TheDevice().channels[static_cast<size_t>(channel_)].source);
    }
    return true;
}

std::optional<double> AudioStream::Position() const {
    if (channel_ < 0) return std::nullopt;
    if (queue_.empty()) return lastEnd_;
    ALuint source = TheDevice().channels[static_cast<size_t>(channel_)].source;
    ALint state = 0;
    ALint offset = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) return lastEnd_;  // everything queued has been heard
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    for (const Queued& queued : queue_) {
        if (offset < queued.frames) {
            if (queued.segments.empty()) return std::nullopt;
            const Segment* segment = &queued.segments.front();
            for (const Segment& s : queued.segments) {
                if (s.offset <= offset) segment = &s;
            }
            return segment->position + (offset - segment->offset) * segment->step;
        }
        offset -= queued.frames;
    }
    return lastEnd_;
}

void AudioStream::SetGain(float gain) {
    if (channel_ < 0) return;
    alSourcef(TheDevice().channels[static_cast<size_t>(channel_)].source, AL_GAIN, gain);
}

void AudioStream::SetPitch(float pitch) {
    if (channel_ < 0) return;
    alSourcef(TheDevice().channels[static_cast<size_t>(channel_)].source, AL_PITCH, pitch);
}

}  // namespace platform::audio_detail
