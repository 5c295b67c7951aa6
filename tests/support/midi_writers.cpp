#include "support/midi_writers.h"

#include "support/sound_writers.h"

namespace testsupport {
namespace {

constexpr int kOctave = 12;
constexpr int kMiddleC = 60;
constexpr int kVelocity = 100;

MidiTrackWriter& AddNotesAtOneTick(MidiTrackWriter& track, int noteOns) {
    for (int i = 0; i < noteOns; ++i) track.NoteOn(0, 0, kMiddleC + i % kOctave, kVelocity);
    return track;
}

}  // namespace

std::string NoteOnFloodMidi(int noteOns) {
    constexpr int kQuarter = 480;
    MidiTrackWriter track;
    AddNotesAtOneTick(track, noteOns).EndOfTrack(kQuarter);
    return MidiFile(0, kQuarter, {track});
}

std::string PicosecondSongMidi(int noteOns) {
    constexpr uint32_t kShortestTempo = 1;  // microseconds per quarter
    MidiTrackWriter track;
    track.Tempo(0, kShortestTempo);
    AddNotesAtOneTick(track, noteOns).EndOfTrack(1);
    return MidiFile(0, kShortestDivision, {track});
}

}  // namespace testsupport
