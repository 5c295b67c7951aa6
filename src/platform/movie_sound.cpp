#include "platform/movie_sound.h"

#include <algorithm>
#include <mutex>

namespace platform::movie_detail {
namespace {

using audio_detail::AudioLock;

// Frames per queued buffer: four of them hold about 190 ms at 44.1 kHz, so a pause, a seek or
// a change of volume is heard at once and the queue still rides out a late pump.
constexpr int kBufferFrames = 2048;
// Pushed frames kept at most, in seconds of the output: when the output plays slower than the
// game's clock, what lies beyond is dropped from the front, which brings the sound back to the
// picture.
constexpr int kMaxPendingSeconds = 2;

}  // namespace

// Touching the device first makes it outlive every movie's sound at exit.
MovieSound::MovieSound() { (void)audio_detail::DeviceOpen(); }

MovieSound::~MovieSound() {
    std::lock_guard<std::mutex> lock(AudioLock());
    audio_detail::RemovePumpClient(this);
    stream_.Close();
}

bool MovieSound::Open() {
    std::lock_guard<std::mutex> lock(AudioLock());
    if (stream_.IsOpen()) return true;
    if (!audio_detail::DeviceReady()) return false;
    const int rate = audio_detail::DeviceRate();
    if (!stream_.Open(rate, kBufferFrames)) return false;
    rate_ = rate;
    pending_.clear();
    last_ = playing_ = false;
    stream_.SetGain(gain_);
    stream_.SetPitch(pitch_);
    audio_detail::AddPumpClient(this);
    return true;
}

bool MovieSound::IsOpen() {
    std::lock_guard<std::mutex> lock(AudioLock());
    return stream_.IsOpen();
}

int MovieSound::Rate() {
    std::lock_guard<std::mutex> lock(AudioLock());
    return stream_.IsOpen() ? rate_ : 0;
}

void MovieSound::Push(const std::vector<int16_t>& frames, bool last) {
    std::lock_guard<std::mutex> lock(AudioLock());
    if (!stream_.IsOpen()) return;
    pending_.insert(pending_.end(), frames.begin(), frames.end() - static_cast<ptrdiff_t>(frames.size() % 2));
    const size_t limit = static_cast<size_t>(rate_) * kMaxPendingSeconds * 2;
    if (pending_.size() > limit) pending_.erase(pending_.begin(), pending_.end() - static_cast<ptrdiff_t>(limit));
    last_ = last;
}

void MovieSound::Play() {
    std::lock_guard<std::mutex> lock(AudioLock());
    if (!stream_.IsOpen()) return;
    if (stream_.IsPaused()) {
        stream_.Play();
    } else if (!playing_) {
        stream_.Refill([this](int16_t* out, int frames, std::vector<audio_detail::Segment>&) { return Fill(out, frames); });
        stream_.Play();
    }
    playing_ = true;
}

void MovieSound::Pause() {
    std::lock_guard<std::mutex> lock(AudioLock());
    stream_.Pause();
}

void MovieSound::Clear() {
    std::lock_guard<std::mutex> lock(AudioLock());
    stream_.Stop();
    pending_.clear();
    last_ = playing_ = false;
}

void MovieSound::SetGain(float gain) {
    std::lock_guard<std::mutex> lock(AudioLock());
    gain_ = gain;
    stream_.SetGain(gain);
}

void MovieSound::SetPitch(float pitch) {
    std::lock_guard<std::mutex> lock(AudioLock());
    pitch_ = pitch;
    stream_.SetPitch(pitch);
}

size_t MovieSound::PendingFrames() {
    std::lock_guard<std::mutex> lock(AudioLock());
    return pending_.size() / 2;
}

// Called with the lock held.
void MovieSound::Pump() {
    if (!playing_) return;
    auto fill = [this](int16_t* out, int frames, std::vector<audio_detail::Segment>&) { return Fill(out, frames); };
    if (!stream_.Service(fill)) playing_ = false;
}

void MovieSound::DeviceClosing() {
    stream_.Close();
    pending_.clear();
    last_ = playing_ = false;
    rate_ = 0;
}

int MovieSound::Fill(int16_t* out, int frames) {
    const size_t have = std::min(pending_.size() / 2, static_cast<size_t>(frames));
    std::copy_n(pending_.begin(), have * 2, out);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(have * 2));
    if (last_) return static_cast<int>(have);
    // The decoder fell behind: silence now keeps the stream going.
    std::fill(out + have * 2, out + static_cast<size_t>(frames) * 2, int16_t{0});
    return frames;
}

}  // namespace platform::movie_detail
