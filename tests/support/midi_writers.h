// Standard MIDI Files written with MidiTrackWriter: those that load the sequencer the most for
// their size (many notes at one tick, a looping song shorter than a microsecond), and a song of
// the size a game's music has.
#pragma once

#include <string>

namespace testsupport {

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

}  // namespace testsupport
