// Inside the platform layer only: the sound of one movie as a stream of the sound output. The
// movie's decoder pushes stereo frames ahead of the picture (on the game thread); the pump
// (audio_device.h) feeds them to the stream. A gap in what was pushed plays as silence; once the
// last frames were pushed, the stream ends where they end.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/audio_device.h"

namespace platform::movie_detail {

class MovieSound final : public audio_detail::PumpClient {
public:
    MovieSound();
    ~MovieSound() override;
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;

    // Opens the stream at the output's rate; false while no output is open (or none is free).
    bool Open();
    bool IsOpen();
    // The rate of the frames to push (the output's), 0 while closed.
    int Rate();

    // Appends interleaved stereo frames; `last` marks the end of the movie's sound.
    void Push(const std::vector<int16_t>& frames, bool last);
    // Starts or resumes playing; holds; drops everything pushed and queued (after a seek, or at
    // the movie's end).
    void Play();
    void Pause();
    void Clear();
    void SetGain(float gain);
    void SetPitch(float pitch);
    // Frames pushed and not yet handed to the stream.
    size_t PendingFrames();

    void Pump() override;
    void DeviceClosing() override;

private:
    int Fill(int16_t* out, int frames);

    audio_detail::AudioStream stream_;
    int rate_ = 0;
    std::deque<int16_t> pending_;  // interleaved stereo
    bool last_ = false;
    bool playing_ = false;
    float gain_ = 1.0f;
    float pitch_ = 1.0f;
};

}  // namespace platform::movie_detail
