// Decoders that turn a sound file held in memory into 16-bit stereo frames.
// Ogg Vorbis goes through libvorbisfile, whose seeks land on the exact sample (loop points
// depend on that), and an Ogg file that is not Vorbis is refused; WAV, MP3, FLAC and whatever
// else libsndfile reads go through libsndfile.
// Every reader delivers interleaved stereo: a mono file is copied to both channels at full level
// and a file with more than two channels keeps its first two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio_detail {

// Frames per second and the number of frames of a decoded sound (channels as in the file).
struct PcmFormat {
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
};

// What opening a file found out about it (its length when the file does not give it, where each
// link of a chained Ogg file begins and the frames it holds): shared by every cursor over the same
// image, so that none has to find it out again.
struct PcmLayout;
using SharedPcmLayout = std::shared_ptr<const PcmLayout>;

// One cursor over one sound. Not thread-safe; the audio lock guards every use.
class PcmReader {
public:
    virtual ~PcmReader() = default;
    const PcmFormat& Format() const { return format_; }
    // What this cursor found out when it opened, for opening others over the same image.
    const SharedPcmLayout& Layout() const { return layout_; }
    // Reads up to `frames` frames as interleaved stereo into `out`; fewer only at the end.
    virtual int ReadStereo(int16_t* out, int frames) = 0;
    // Moves the cursor to `frame` (0..frames); false when the decoder cannot get there.
    virtual bool Seek(int64_t frame) = 0;

protected:
    PcmFormat format_;
    SharedPcmLayout layout_;
};

// Counts the bytes it allocates (PcmBytesAllocated): decoded sounds are held in it.
template <typename T>
struct CountedAllocator {
    using value_type = T;
    CountedAllocator() = default;
    template <typename U>
    CountedAllocator(const CountedAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
    template <typename U>
    bool operator==(const CountedAllocator<U>&) const {
        return true;
    }
};

using SoundImage = std::shared_ptr<const std::vector<uint8_t>>;
using PcmFrames = std::vector<int16_t, CountedAllocator<int16_t>>;
using StereoPcm = std::shared_ptr<const PcmFrames>;

// A sound that may be decoded whole at load: 2^22 frames, about 95 seconds at 44.1 kHz (16 MiB
// of stereo frames, a fraction of a second of decoding). A longer sound is decoded while it
// plays instead, so that loading it neither holds the game thread nor its frames in memory.
constexpr int64_t kMaxDecodedFrames = int64_t{1} << 22;
// A file that does not say how long it is (a FLAC file written through a pipe) is measured by
// the header of its last frame. One whose last frames cannot be read that way is measured by
// decoding it, at most this many samples (frames times the file's channels): 2^26, about 12
// minutes of stereo at 44.1 kHz and a fraction of a second of decoding; a longer one is refused.
constexpr int64_t kMaxCountedSamples = int64_t{1} << 26;
// A length beyond 2^36 frames (two days at the highest rate, weeks at 44.1 kHz) is taken as
// damaged; it also keeps every position in milliseconds (frames x 1000) inside 64 bits.
constexpr int64_t kMaxSoundFrames = int64_t{1} << 36;
// Sampling rates outside this range are taken as damaged files.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 384000;
// The length of a sound that its decoder has to find out itself.
constexpr int64_t kUnknownFrames = -1;

// Opens a decoder over a file image (shared, so that several cursors can read one image).
// `known` is what another cursor over the same image found out (its Layout), which spares finding
// it out again. Null when no decoder recognises the bytes, the format is out of range, or an Ogg
// file is beyond the limits of ogg_links.h.
std::unique_ptr<PcmReader> OpenPcmReader(const SoundImage& image, const SharedPcmLayout& known = nullptr);
// A cursor over frames that were decoded before (interleaved stereo).
std::unique_ptr<PcmReader> OpenMemoryPcmReader(const StereoPcm& pcm, int rate);
// Decodes the frames that `reader` announces into one buffer of that size, allocated once; fewer
// when the decoder ends early. Null when the sound is longer than kMaxDecodedFrames.
StereoPcm DecodeAll(PcmReader& reader);

// Samples (frames times the file's channels) that the file decoders have produced since the
// program started, for tests that bound the work a file causes.
int64_t DecodedSamples();
// Bytes of sound files that the Vorbis decoder has read, and the links of Ogg streams whose
// headers it has read (a plain file has one link, a chained one a link for each part), since the
// program started: for tests that bound the work a file causes.
int64_t VorbisBytesRead();
int64_t VorbisLinksOpened();
// Bytes allocated for decoded sounds since the program started (none are subtracted).
int64_t PcmBytesAllocated();
// Counts `bytes` into PcmBytesAllocated.
void CountPcmBytes(size_t bytes);

template <typename T>
T* CountedAllocator<T>::allocate(size_t n) {
    CountPcmBytes(n * sizeof(T));
    return std::allocator<T>().allocate(n);
}

}  // namespace platform::audio_detail
