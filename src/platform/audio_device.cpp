#include "platform/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

namespace platform::audio_detail {
namespace {

// How long the probe of the default device may take before we settle for the null device.
constexpr int kProbeTimeoutMs = 3000;
constexpr int kProbePollMs = 5;

struct Channel {
    ALuint source = 0;
    std::vector<ALuint> spare;  // buffers not queued on the source
    bool used = false;
};

struct Device {
    // Taking the lock first makes it outlive the device at exit.
    Device() { (void)AudioLock(); }
    // A program that ends without closing the device still stops the pump thread cleanly.
    ~Device() {
        {
            std::lock_guard<std::mutex> lock(AudioLock());
            stopPump = true;
        }
        wake.notify_all();
        if (pump.joinable()) pump.join();
    }

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    int rate = 0;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::vector<Channel> channels;
    std::vector<PumpClient*> clients;
    std::thread pump;
    std::condition_variable wake;
    bool stopPump = false;
};

Device& TheDevice() {
    static Device device;
    return device;
}

// OpenAL picks its output backend once per process, on the first call, and keeps it even when
// that backend then opens no device. So before that first call we ask a child process whether
// the default device opens; when it does not (no sound card, no sound server), the null device
// is chosen instead and the game runs silently with the same timing.
bool DefaultDeviceAnswers() {
    pid_t child = fork();
    if (child < 0) return true;
    if (child == 0) {
        ALCdevice* device = alcOpenDevice(nullptr);
        _exit(device != nullptr ? 0 : 1);
    }
    for (int waited = 0;; waited += kProbePollMs) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return true;
        if (waited >= kProbeTimeoutMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kProbePollMs));
    }
}

void ChooseBackendOnce() {
    static bool chosen = false;
    if (chosen) return;
    chosen = true;
    if (std::getenv("ALSOFT_DRIVERS") != nullptr) return;  // the user (or a test) decided
    if (!DefaultDeviceAnswers()) setenv("ALSOFT_DRIVERS", "null", 1);
}

void PumpThread() {
    Device& dev = TheDevice();
    std::unique_lock<std::mutex> lock(AudioLock());
    while (!dev.stopPump) {
        PumpAll();
        dev.wake.wait_for(lock, std::chrono::milliseconds(kPumpIntervalMs), [&] { return dev.stopPump; });
    }
}

bool MakeContext(Device& dev, const ALCint* attributes) {
    dev.context = alcCreateContext(dev.device, attributes);
    if (dev.context == nullptr || alcMakeContextCurrent(dev.context) != ALC_TRUE) {
        if (dev.context != nullptr) alcDestroyContext(dev.context);
        alcCloseDevice(dev.device);
        dev.context = nullptr;
        dev.device = nullptr;
        return false;
    }
    ALCint rate = 0;
    alcGetIntegerv(dev.device, ALC_FREQUENCY, 1, &rate);
    dev.rate = rate > 0 ? rate : 44100;
    return true;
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
    if (dev.device != nullptr) return true;
    ChooseBackendOnce();
    dev.device = alcOpenDevice(nullptr);
    if (dev.device == nullptr) return false;
    if (!MakeContext(dev, nullptr)) return false;
    dev.loopback = false;
    dev.stopPump = false;
    dev.pump = std::thread(PumpThread);
    return true;
}

bool OpenLoopbackDevice(int sampleRate) {
    std::lock_guard<std::mutex> lock(AudioLock());
    Device& dev = TheDevice();
    if (dev.device != nullptr) return false;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    dev.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || dev.render == nullptr) return false;
    dev.device = open(nullptr);
    if (dev.device == nullptr) return false;
    // Float output without limiter or dither: what we render is what the mixer computed.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,            sampleRate,      ALC_HRTF_SOFT,        ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,       0};
    if (!MakeContext(dev, attributes)) return false;
    dev.loopback = true;
    return true;
}

void CloseDevice() {
    Device& dev = TheDevice();
    {
        std::lock_guard<std::mutex> lock(AudioLock());
        if (dev.device == nullptr) return;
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
    dev.render = nullptr;
    dev.rate = 0;
}

bool DeviceOpen() { return TheDevice().device != nullptr; }
bool DeviceIsLoopback() { return TheDevice().loopback; }
int DeviceRate() { return TheDevice().rate; }

bool RenderLoopback(float* out, int frames) {
    std::lock_guard<std::mutex> lock(AudioLock());
    Device& dev = TheDevice();
    if (dev.device == nullptr || !dev.loopback || frames < 0) return false;
    while (frames > 0) {
        int slice = std::min(frames, kLoopbackSliceFrames);
        PumpAll();
        dev.render(dev.device, out, slice);
        out += 2 * slice;
        frames -= slice;
    }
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
    if (!DeviceOpen() || dataRate <= 0 || bufferFrames <= 0) return false;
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
