// Writes small AVI movies from their byte layout (RIFF "AVI " with a header list, one stream
// list per stream, the "movi" list and an "idx1" index): uncompressed frames and 16-bit PCM
// sound, so that every pixel and sample the reader gives back can be checked exactly, or motion
// JPEG frames from the JPEG writer, or PNG frames. And MP4 files of one motion-JPEG frame whose
// sample tables declare as many samples as a test asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pixel_buffer.h"
#include "support/jpeg_writer.h"

namespace testsupport {

// How the frames are stored: 24-bit bottom-up BGR rows (read back exactly), I420 planes (8-bit
// Y, then U and V at half width and height, rounded up, BT.601 studio range), which the reader
// must convert from YUV, or Microsoft Video 1 at 16 bits, a codec of key and delta frames: each
// 4 x 4 block is of one colour (its top-left pixel's, 5 bits a channel), and a frame the index
// does not mark as a key frame leaves out the blocks that did not change since the frame before
// (the size must be a multiple of 4 each way).
enum class MovieFrameFormat { Bgr24, I420, Video1 };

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
    // The sound of each frame's time is cut into chunks of this many sample frames (0: one chunk).
    size_t soundFramesPerChunk = 0;
    // The frames the index marks as key frames: every n-th from the first (0: the first alone),
    // so that a reader that seeks must decode on from the key frame before the time it seeks.
    // (FFmpeg takes every frame of a codec without delta frames for a key frame, whatever the
    // index says: give Video1 frames for this.)
    int keyFrameInterval = 1;
};

// The AVI file's bytes. The sound is cut into one chunk per frame, interleaved with the frames.
std::vector<uint8_t> AviMovieFile(const MovieFixture& movie);

// An MP4 file ("isom": ftyp, mdat, moov with one video track) whose every sample is the same
// motion-JPEG picture, stored once; perhaps with a sound track of plain samples declared in one
// chunk at that picture (most of it past the file's end).
struct Mp4Fixture {
    std::vector<uint8_t> jpegFrame;
    int width = 0, height = 0;
    int framesPerSecond = 30;
    // The samples the track's tables declare, each of one tick at framesPerSecond.
    uint32_t samples = 1;
    // True: one chunk per sample, every chunk offset naming the one picture (a real index of
    // that many entries, 4 bytes a sample); false: one chunk holding them all (a few bytes for
    // any number of samples, most of them past the file's end).
    bool chunkPerSample = true;
    // Stereo 16-bit PCM ("twos") sample frames of the sound track at soundRate; none when 0.
    uint32_t soundSamples = 0;
    int soundRate = 48000;
    // When set, the file is QuickTime's ("qt  "), and each track's minf holds a second handler
    // of this subtype after the media handler, as QuickTime and FFmpeg write them ("url ",
    // "alis").
    const char* minfHandler = nullptr;
};
std::vector<uint8_t> Mp4MovieFile(const Mp4Fixture& movie);

// One frame per colour (0xRRGGBB), each filled with its colour.
std::vector<platform::PixelBuffer> SolidFrames(int width, int height, const std::vector<uint32_t>& colours);

// `frames` mono frames holding the level (i + 1) * step during the i-th period of
// `periodFrames` frames: a sound whose level tells where in it one is listening.
std::vector<int16_t> SteppedLevels(int frames, int periodFrames, int16_t step);

}  // namespace testsupport
