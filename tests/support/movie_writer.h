// Writes small AVI movies from their byte layout (RIFF "AVI " with a header list, one stream
// list per stream, the "movi" list and an "idx1" index): uncompressed frames and 16-bit PCM
// sound, so that every pixel and sample the reader gives back can be checked exactly, or motion
// JPEG frames from the JPEG writer, or PNG frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pixel_buffer.h"
#include "support/jpeg_writer.h"

namespace testsupport {

// How the frames are stored: 24-bit bottom-up BGR rows (read back exactly) or I420 planes
// (8-bit Y, then U and V at half width and height, rounded up, BT.601 studio range), which the
// reader must convert from YUV.
enum class MovieFrameFormat { Bgr24, I420 };

struct MovieFixture {
    int framesPerSecond = 10;
    // All of one size; the colours are taken as opaque.
    std::vector<platform::PixelBuffer> frames;
    MovieFrameFormat format = MovieFrameFormat::Bgr24;
    // When not empty, the movie is motion JPEG: these pictures (all of one size) are its frames,
    // and `frames` and `format` are not used.
    std::vector<JpegFixture> jpegFrames;
    // Or, when not empty, PNG files (all of one size) as its frames.
    std::vector<std::vector<uint8_t>> pngFrames;
    // Interleaved 16-bit PCM; no sound stream when empty.
    std::vector<int16_t> sound;
    int soundChannels = 1;
    int soundRate = 44100;
};

// The AVI file's bytes. The sound is cut into one chunk per frame, interleaved with the frames.
std::vector<uint8_t> AviMovieFile(const MovieFixture& movie);

// One frame per colour (0xRRGGBB), each filled with its colour.
std::vector<platform::PixelBuffer> SolidFrames(int width, int height, const std::vector<uint32_t>& colours);

// `frames` mono frames holding the level (i + 1) * step during the i-th period of
// `periodFrames` frames: a sound whose level tells where in it one is listening.
std::vector<int16_t> SteppedLevels(int frames, int periodFrames, int16_t step);

}  // namespace testsupport
