// Sound fixtures made at test time from their byte layouts: tones, WAV files, Ogg Vorbis files
// with comments (encoded with libvorbisenc), Standard MIDI Files written byte by byte (in
// midi_writers.h); and small measurements of rendered stereo frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/midi_writers.h"

namespace testsupport {

// --- Tones ----------------------------------------------------------------------------------

// `frames` frames of a sine at `frequency` Hz, `amplitude` a fraction of full scale, the same
// in every channel (interleaved).
std::vector<int16_t> SineTone(int frames, double frequency, int rate, double amplitude, int channels = 1);
// The value of that sine at frame `frame`, in full-scale units (±1.0), before rounding.
double SineAt(int64_t frame, double frequency, int rate, double amplitude);

// --- Files ----------------------------------------------------------------------------------

// A RIFF WAVE file holding 16-bit PCM (interleaved samples).
std::string WavFile(const std::vector<int16_t>& samples, int channels, int rate);
// A RIFF WAVE file holding 8-bit unsigned PCM.
std::string Wav8File(const std::vector<uint8_t>& samples, int channels, int rate);
// An Ogg Vorbis file (libvorbisenc, VBR at `quality` 0..1) with the given comment lines, such
// as "LOOPSTART=44100".
std::string OggVorbisFile(const std::vector<int16_t>& samples, int channels, int rate,
                          const std::vector<std::string>& comments, float quality = 1.0f);

// An Ogg Vorbis file of `frames` frames of silence, small however long: the encoder's headers
// and one silent long-block packet of its output, repeated. With `claimedFrames` at 0 or more,
// the position of the last packet claims that length instead.
std::string SilentVorbisFile(int channels, int rate, int64_t frames, int64_t claimedFrames = -1);

// The same Ogg file with every page moved to the logical stream `serial` (checksums renewed).
std::string WithOggSerial(const std::string& ogg, uint32_t serial);
// A chained Ogg file: the files one after another, each a link with a serial of its own.
std::string ChainedOggFile(const std::vector<std::string>& links);
// The setup header that libvorbisenc writes for `channels` at `rate` and `quality`.
std::string EncoderSetupHeader(int channels, int rate, float quality);
// A codebook of a Vorbis setup header as VorbisSetupHeader lays it out: `entries` codewords of one
// complete code (their lengths in runs, two at most), and with `lookup` 1 (a lattice) or 2 (a
// value for each entry and dimension) a table of one-bit values, all zero.
struct VorbisCodebookSpec {
    uint32_t dimensions = 1;
    uint32_t entries = 2;
    int lookup = 0;
};
// A residue of type 2 that classes its partitions by the codebook `classbook` into `classes`
// classes, none of them coded further.
struct VorbisResidueSpec {
    uint32_t classes = 1;
    int classbook = 0;
};
// A Vorbis setup header with the codebooks and residues given (one of each at least), one floor
// of type 1 with no points between its ends, a mapping of every channel to that floor and the
// first residue, and one mode, of short blocks.
std::string VorbisSetupHeader(const std::vector<VorbisCodebookSpec>& codebooks,
                              const std::vector<VorbisResidueSpec>& residues);
// The Ogg Vorbis file `ogg` (one stream, its headers on pages of their own) with its setup header
// replaced by `setup`: the three headers on new pages, then the audio pages as they were,
// numbered after them.
std::string WithVorbisSetupHeader(const std::string& ogg, const std::string& setup);

// The tags a piece of game music carries: title, artist, album, date, genre, track number and
// comment, then "LOOPSTART=" and "LOOPLENGTH=", and with `pictureBytes` above 0 a front cover of
// that many bytes of JPEG data kept as METADATA_BLOCK_PICTURE (a third more in Base64).
std::vector<std::string> TypicalVorbisTags(int64_t loopStart, int64_t loopLength, size_t pictureBytes = 0);

// An MP3 file (MPEG-1 Layer III through libsndfile and LAME, constant bit rate). The decoder
// gives back the encoder's delay and padding as well: the length grows by up to two frames of
// 1,152 samples and the tone starts a little late.
std::string Mp3File(const std::vector<int16_t>& samples, int channels, int rate);

// --- The committed fixtures -----------------------------------------------------------------
//
// tests/fixtures/sound holds three small files that the writers above made: a looped Ogg Vorbis
// file, a WAV file and a short MIDI piece. Tests read them from there, so that a change in a
// writer or an encoder never changes what those tests play unnoticed. To renew them after a
// change below, run the SoundFixtures tests (platform_tests) with GAME_UPDATE_FIXTURES=1 in the
// environment and commit the files they write.

// loop.ogg: a 1 kHz tone at half scale, mono at 44.1 kHz, 32,000 frames long, whose comments
// "LOOPSTART=6000" and "LOOPLENGTH=16000" make it loop from frame 6,000 to frame 22,000.
inline constexpr const char* kLoopOggFixture = "loop.ogg";
inline constexpr int kLoopOggRate = 44100;
inline constexpr int kLoopOggFrames = 32000;
inline constexpr int kLoopOggLoopStart = 6000;
inline constexpr int kLoopOggLoopLength = 16000;
std::vector<int16_t> LoopOggTone();
std::string LoopOggFixture();

// tone.wav: a 441 Hz tone at half scale, 16-bit mono at 11,025 Hz, 4,410 frames (0.4 s).
inline constexpr const char* kToneWavFixture = "tone.wav";
inline constexpr int kToneWavRate = 11025;
inline constexpr int kToneWavFrames = 4410;
inline constexpr double kToneWavHz = 441;
inline constexpr double kToneWavAmplitude = 0.5;
std::string ToneWavFixture();

// theme.mid: format 1 at 96 ticks per quarter, a conductor track (120 beats a minute, 240 from
// tick 192) and an organ playing C, E, G and C one quarter each: 384 ticks, 1.5 seconds.
inline constexpr const char* kThemeMidiFixture = "theme.mid";
inline constexpr int kThemeMidiLengthMs = 1500;
std::string ThemeMidiFixture();

// The path of a committed fixture, and its bytes (empty when it cannot be read).
std::string SoundFixturePath(const std::string& name);
std::string ReadSoundFixture(const std::string& name);

// --- Measurements of interleaved stereo float frames -----------------------------------------

double Rms(const std::vector<float>& stereo, int channel, size_t firstFrame = 0, size_t frames = SIZE_MAX);
double Peak(const std::vector<float>& stereo, int channel, size_t firstFrame = 0, size_t frames = SIZE_MAX);
// Upward zero crossings of one channel in the frame range: a sine of f Hz gives f per second.
int RisingZeroCrossings(const std::vector<float>& stereo, int channel, size_t firstFrame = 0,
                        size_t frames = SIZE_MAX);

}  // namespace testsupport
