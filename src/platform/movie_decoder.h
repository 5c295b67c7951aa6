// Inside the platform layer only: one movie file read through FFmpeg. It demuxes the file from a
// MovieSource, decodes the best video stream frame by frame up to a requested time, converts the
// frame shown into ARGB pixels, and decodes the best sound stream into stereo 16-bit frames at
// the output's rate. Times are microseconds of the movie's own time, 0 at its first frame.
//
// Everything read from the file is untrusted: frame sizes are checked against the image limits,
// damaged packets are skipped (and so are motion-JPEG frames that ask more work than the limits
// of still JPEG pictures allow, jpeg_scans.h), PNG frames reach the decoder without the chunks
// png_chunks.h leaves out and without image data past their rows (png_image_data.h), the packets
// queued ahead are bounded, and every loop ends at the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/movie.h"

namespace platform::movie_detail {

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
    // `maxPixels` pixels (at least one frame, whatever its size), and of motion JPEG only as
    // many as one frame's worth of scans (jpeg_scans.h) lets through; the rest at the next call.
    // True when the frame shown changed.
    bool AdvanceVideo(int64_t timeUs, int maxFrames, int64_t maxPixels);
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

    // Goes to `timeUs`: the frame due there is shown at once, and the sound goes on from there.
    // False when the file could not be read from there (the decoder has then ended).
    bool Seek(int64_t timeUs);

private:
    struct Impl;
    explicit MovieDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::movie_detail
