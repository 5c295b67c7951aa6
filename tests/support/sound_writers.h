// Sound fixtures made at test time from their byte layouts: tones, WAV files, Ogg Vorbis files
// with comments (encoded with libvorbisenc), Standard MIDI Files written byte by byte; and small
// measurements of rendered stereo frames.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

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

// One track of a Standard MIDI File; every event takes the delta time in ticks before it.
class MidiTrackWriter {
public:
    MidiTrackWriter& Raw(uint32_t delta, std::initializer_list<uint8_t> bytes);
    MidiTrackWriter& NoteOn(uint32_t delta, int channel, int key, int velocity);
    MidiTrackWriter& NoteOff(uint32_t delta, int channel, int key);
    MidiTrackWriter& Program(uint32_t delta, int channel, int program);
    MidiTrackWriter& Tempo(uint32_t delta, uint32_t microsPerQuarter);
    MidiTrackWriter& EndOfTrack(uint32_t delta);
    const std::string& Bytes() const { return bytes_; }

private:
    void Delta(uint32_t delta);
    std::string bytes_;
};

// A Standard MIDI File: "MThd" with format, track count and division, then one "MTrk" each.
std::string MidiFile(int format, int division, const std::vector<MidiTrackWriter>& tracks);
// A variable-length quantity as the file format writes it.
std::string MidiVarLen(uint32_t value);

// --- Measurements of interleaved stereo float frames -----------------------------------------

double Rms(const std::vector<float>& stereo, int channel, size_t firstFrame = 0, size_t frames = SIZE_MAX);
double Peak(const std::vector<float>& stereo, int channel, size_t firstFrame = 0, size_t frames = SIZE_MAX);
// Upward zero crossings of one channel in the frame range: a sine of f Hz gives f per second.
int RisingZeroCrossings(const std::vector<float>& stereo, int channel, size_t firstFrame = 0,
                        size_t frames = SIZE_MAX);

}  // namespace testsupport
