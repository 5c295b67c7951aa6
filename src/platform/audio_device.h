// The audio device and the streams that play on it: shared by the sound handles and the MIDI
// player, not meant for code outside src/platform.
//
// Everything reaches OpenAL through streams: an OpenAL source fed with a short queue of buffers
// that we fill ourselves, whether the frames come from a decoder, from frames decoded at load
// or from the MIDI synthesizer. Loop points, seeks and positions are therefore exact and ours,
// and every stream is stereo and plays through OpenAL's direct channels, so a sample leaves the
// mixer at the level it went in (OpenAL would play a mono source at about 0.596 of its level on
// each channel; we hand it stereo instead).
//
// The pump: a background thread refills the queues every kPumpIntervalMs, so music keeps
// playing while the game thread is busy (loading, a message box). With the loopback device that
// tests use there is no thread: RenderAudio refills the queues between small slices of mixing,
// which makes every rendered sample reproducible.
//
// Locking: AudioLock() guards the device, every stream and every sound handle. Functions of this
// header expect the caller to hold it unless they say otherwise.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::audio_detail {

// Frames per queued buffer and buffers per stream: about 0.37 s queued at 44.1 kHz, enough to
// ride out a late pump at any pitch the game asks for.
constexpr int kStreamBufferFrames = 4096;
constexpr int kStreamBufferCount = 4;
// Milliseconds between two passes of the pump thread.
constexpr int kPumpIntervalMs = 10;
// Frames mixed per slice when rendering through the loopback device.
constexpr int kLoopbackSliceFrames = 512;
// OpenAL Soft offers 256 sources; a few stay free for whatever else may need one.
constexpr int kMaxChannels = 248;

std::mutex& AudioLock();

// Starts opening the system's default device on the pump thread, which then pumps (DeviceReady
// waits for it): OpenAL's null device where the machine shows no sign of a sound output, and a
// silent device that keeps time where the default one does not open. True once started.
bool OpenPlaybackDevice();
// Opens a loopback device (stereo, 32-bit float) at `sampleRate`; nothing plays until
// RenderLoopback is called.
bool OpenLoopbackDevice(int sampleRate);
// Tells every pump client, stops the pump thread and closes the device. Takes the lock itself:
// call without holding it.
void CloseDevice();
// Whether a device is open, whether it is the loopback one, and its mixing rate.
bool DeviceOpen();
// Whether a device is open, once a playback device that is still opening has opened: waits for
// it (the lock is released meanwhile), for up to a few seconds.
bool DeviceReady();
bool DeviceIsLoopback();
int DeviceRate();
// Mixes `frames` stereo frames into `out` (interleaved floats), refilling every stream between
// slices. Loopback device only.
bool RenderLoopback(float* out, int frames);

// Something that owns streams: pumped on every pump pass, told before the device closes.
class PumpClient {
public:
    virtual ~PumpClient() = default;
    virtual void Pump() = 0;
    virtual void DeviceClosing() = 0;
};
void AddPumpClient(PumpClient* client);
void RemovePumpClient(PumpClient* client);
// Runs one pump pass over every client.
void PumpAll();

// Maps frames of a queued buffer back to the position they came from: from frame `offset` of
// the buffer on, frame offset + k came from position + k * step (source frames for a sound,
// song microseconds for MIDI).
struct Segment {
    int offset = 0;
    double position = 0;
    double step = 1;
};

// Writes up to `frames` stereo frames into `out` and records where they came from; returns the
// number written. Fewer than asked means the data has ended.
using StreamFiller = std::function<int(int16_t* out, int frames, std::vector<Segment>& segments)>;

// One OpenAL source with its own buffers, fed by a filler.
class AudioStream {
public:
    AudioStream() = default;
    ~AudioStream() { Close(); }
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Takes a source from the device's pool for frames at `dataRate` per second, queued in
    // buffers of `bufferFrames`; false when none is left or no device is open.
    bool Open(int dataRate, int bufferFrames = kStreamBufferFrames);
    // Stops and gives the source back.
    void Close();
    bool IsOpen() const { return channel_ >= 0; }

    // Queues filled buffers until kStreamBufferCount are queued or the data has ended.
    void Refill(const StreamFiller& fill);
    // Starts (or resumes) playing what is queued.
    void Play();
    void Pause();
    // Stops and drops everything queued; the stream stays open.
    void Stop();
    // Unqueues what has played, refills and restarts after an underrun. False once everything
    // has been played to the end.
    bool Service(const StreamFiller& fill);
    bool IsPaused() const { return paused_; }

    // The position of the frame being heard now (see Segment); empty when nothing is queued.
    std::optional<double> Position() const;
    void SetGain(float gain);
    void SetPitch(float pitch);

private:
    struct Queued {
        unsigned buffer = 0;
        int frames = 0;
        std::vector<Segment> segments;
    };
    void UnqueuePlayed();
    void UnqueueAll();

    int channel_ = -1;
    int rate_ = 0;
    int bufferFrames_ = kStreamBufferFrames;
    std::deque<Queued> queue_;
    std::vector<int16_t> scratch_;
    bool ended_ = false;
    bool playing_ = false;
    bool paused_ = false;
    std::optional<double> lastEnd_;
};

}  // namespace platform::audio_detail
