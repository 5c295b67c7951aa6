// Standard MIDI Files that load the sequencer the most for their size, written with
// MidiTrackWriter: many notes at one tick, and a looping song shorter than a microsecond.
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

}  // namespace testsupport
