// Standard MIDI Files written byte by byte (MidiTrackWriter): those that load the sequencer the
// most for their size (many notes at one tick, a looping song shorter than a microsecond), a song
// of the size a game's music has, and songs as dense as orchestral music gets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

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


// Format 0 at 480 ticks per quarter: `noteOns` note-ons on channel 1, every one at tick 0 (the
// keys climb through an octave, velocity 100), and the end of the track a quarter later.
std::string NoteOnFloodMidi(int noteOns);

// Format 0 at 32,767 ticks per quarter and a tempo of 1 microsecond per quarter: `noteOns`
// note-ons at tick 0 and the end of the track one tick later, so the whole song lasts about
// 31 picoseconds.
inline constexpr int kShortestDivision = 32767;
std::string PicosecondSongMidi(int noteOns);

// An ordinary song of real size: format 1 at 480 ticks per quarter and 120 beats a minute, a
// conductor track and 16 tracks of one channel each (10 the drums), three minutes long. Each
// channel sets its program, volume and pan, then plays a note on every beat held for three
// quarters of it, with an expression sweep of three steps a beat: 28,848 messages, 116 KB.
inline constexpr int kRealSizedSongLengthMs = 180000;
inline constexpr int kRealSizedSongTracks = 17;
inline constexpr int kRealSizedSongNotes = 16 * 360;
std::string RealSizedSongMidi();

// The densest music a game brings: format 1 at 960 ticks per quarter and 200 beats a minute
// (3,200 ticks a second), a conductor track and 16 tracks of one channel each (10 the drums),
// `quarters` quarters long. Each channel resets its controllers and sets itself up at tick 0
// (bank, program, volume, pan, reverb, chorus, pitch-bend range, expression, bend: 15 messages,
// 240 in all), strikes a chord of 10 notes on every quarter and releases it at the tick the next
// one strikes (320 note messages at one tick), and every `sweepTicks` ticks moves its expression,
// modulation and pitch bend. Messages a second: 153,600 / sweepTicks for the sweeps and 1,067
// for the notes, so 154,667 when they sweep on every tick and 52,267 on every third.
inline constexpr int kDenseSongDivision = 960;
inline constexpr uint32_t kDenseSongTempo = 300000;  // microseconds a quarter
inline constexpr int kDenseSongChordNotes = 10;
std::string DenseOrchestralSongMidi(int sweepTicks, int quarters);

}  // namespace testsupport
