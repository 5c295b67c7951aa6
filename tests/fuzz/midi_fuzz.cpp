// Standard MIDI Files.
#include "fuzz/fuzz_target.h"
#include "platform/midi_file.h"
#include "support/sound_writers.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using testsupport::MidiTrackWriter;
    // At 480 ticks a quarter note, 500000 microseconds a quarter make this track's 960 ticks last
    // one second.
    MidiTrackWriter tempo;
    tempo.Tempo(0, 500000).Raw(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}).EndOfTrack(960);
    MidiTrackWriter notes;
    notes.Program(0, 0, 5).NoteOn(0, 0, 60, 100).NoteOn(240, 0, 64, 90).NoteOff(240, 0, 60);
    notes.Raw(0, {0xB0, 7, 100}).Raw(10, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}).NoteOff(0, 0, 64).EndOfTrack(0);
    // The high byte of 0xE728, read as signed, is -25 for 25 frames a second; the low byte gives
    // 40 ticks a frame, so 1000 ticks a second.
    return {fuzz::AsBytes(testsupport::MidiFile(1, 480, {tempo, notes})),
            fuzz::AsBytes(testsupport::MidiFile(0, 96, {notes})),
            fuzz::AsBytes(testsupport::MidiFile(0, 0xE728, {notes}))};  // SMPTE timing
}

}  // namespace

FUZZ_TARGET(midi, Seeds) {
    auto song = platform::ParseMidiFile(data, size);
    if (!song) return false;
    // Both results are dropped: the lookups only have to return, even for an argument as large as
    // 1e12.
    song->TickAt(1e6);
    song->TickAt(1e12);
    return true;
}
