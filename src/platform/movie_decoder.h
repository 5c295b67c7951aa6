// Inside the platform layer only: one movie file read through FFmpeg. It demuxes the file from a
// MovieSource, decodes the best video stream frame by frame up to a requested time, converts the
// frame shown into ARGB pixels, and decodes the best sound stream into stereo 16-bit frames at
// the output's rate. Times are microseconds of the movie's own time, 0 at its first frame.
//
// Everything read from the file is untrusted: frame sizes are checked against the image limits,
// damaged packets are skipped (and so are motion-JPEG frames that ask more work than the limits
// of still JPEG pictures allow, jpeg_scans.h), PNG frames reach the decoder without the chunks
// png_chunks.h leaves out and with their rows inflated once, here (png_image_data.h), the packets
// queued ahead are bounded by what they cost, each step reads and decodes a bounded number of
// packets, and every loop ends at the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/movie.h"

namespace platform::movie_detail {

// Packets read ahead for one stream while the other is being decoded, by what they cost in
// memory: their bytes and kPacketCost for each (the packet, its buffer's records, padding and
// the allocator's headers: about 460 bytes for a packet of 4). A file whose streams lie far
// apart loses what goes beyond (its picture or sound then skips) rather than filling memory: a
// real file interleaves its streams within a second, far less than this.
constexpr size_t kMaxQueuedPacketBytes = size_t{32} << 20;
constexpr size_t kPacketCost = 512;
// Packets one step (AdvanceVideo, DecodeSound) reads from the file and gives to the decoders
// together (one more may finish a packet read); the rest waits for the next step. A real movie
// needs a few dozen a step, a few hundred after a pause of seconds; a file of millions of tiny
// packets would otherwise hold the game until it has read them all.
constexpr int kPacketsPerStep = 4096;
// The PNG frames whose rows are inflated on worker threads ahead of the decoder: a step that falls
// behind passes over at most these having been inflated for nothing.
constexpr size_t kPngFramesAhead = 4;

// What a decoder has done since it opened, for tests and benchmarks to bound a step's work by.
struct MovieWork {
    int64_t packetsRead = 0;     // from the file, of every stream
    int64_t packetsDecoded = 0;  // given to a decoder, of either stream
    int64_t packetsSkipped = 0;  // video packets passed over, as no step would show their frames
    int64_t framesDecoded = 0;   // video frames
    size_t queuedBytesPeak = 0;  // the most the queued packets of one stream cost at once
    uint64_t pngBytesInflated = 0;
};

class MovieDecoder {
public:
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens the file and decodes its first frame; null when it is no movie we can show. The
    // sound is given at `soundRate` (see SetSoundRate).
    static std::unique_ptr<MovieDecoder> Open(std::unique_ptr<MovieSource> source, int soundRate);

    // The size of the pixels ConvertFrame writes (the first frame's size).
    int Width() const;
    int Height() const;
    // As the file tells them; 0 when it does not.
    int64_t FrameCount() const;
    int64_t FrameDurationUs() const;
    // The movie's length as the file tells it; 0 when it does not.
    int64_t LengthUs() const;
    bool HasSound() const;
    // Bytes of video packets given to the video decoder so far: what the frames read asked of it.
    int64_t VideoBytesSent() const;

    // Decodes on to the frame due at `timeUs`: at most `maxFrames` frames, only as many as
    // `maxPixels` pixels (at least one frame, whatever its size), of motion JPEG only as many as
    // one frame's worth of scans (jpeg_scans.h) lets through, and only as many packets as one
    // step reads and decodes; the rest at the next call. Frames before the last key frame due
    // are passed over undecoded. True when the frame shown changed.
    bool AdvanceVideo(int64_t timeUs, int maxFrames, int64_t maxPixels);
    // True when the last AdvanceVideo reached the frame due at its time (or the last frame).
    bool VideoCaughtUp() const;
    // True once the frame shown is the last one; VideoEndUs is then the time its showing ends.
    bool VideoEnded() const;
    int64_t VideoEndUs() const;
    // Writes the frame shown as Width() x Height() opaque ARGB pixels (`stride` pixels a row),
    // and nothing beyond them.
    bool ConvertFrame(uint32_t* pixels, int stride);

    // The rate of the stereo frames DecodeSound gives; 0 stops decoding sound (its packets are
    // then dropped as they are read).
    void SetSoundRate(int rate);
    // Appends stereo frames (interleaved int16) of the sound up to `untilUs`.
    void DecodeSound(int64_t untilUs, std::vector<int16_t>& out);
    // True once the sound has been given to its end (or there is none).
    bool SoundEnded() const;

    // Goes to the key frame at or before `timeUs`, so that AdvanceVideo(timeUs, ...) decodes on
    // to the frame due there, and the sound goes on from `timeUs`. The frame shown is unknown
    // until then. False when the file could not be read from there (the decoder has then ended).
    bool Seek(int64_t timeUs);

    const MovieWork& Work() const;

private:
    struct Impl;
    explicit MovieDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::movie_detail
