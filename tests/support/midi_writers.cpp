/*
 * Builds Standard MIDI Files in memory as byte strings. MidiTrackWriter gathers the events of one
 * track, each behind its delta time, and MidiFile puts the header and the track lengths around the
 * finished tracks. The song functions compose the two. The end-of-track event has to be the last
 * call on each track, since MidiFile adds none of its own.
 */
#include "support/midi_writers.h"

#include <array>
#include <vector>

#include "support/file_bytes.h"

namespace testsupport {

// Seven bits go into each byte, the lowest group first and the higher ones inserted in front with
// the top bit set to say that more follow. 480 gives 0x60, then 3 in front of it as 0x83, so the
// bytes are 83 60. Zero still yields one byte.
std::string MidiVarLen(uint32_t value) {
    std::string out;
    out.push_back(static_cast<char>(value & 0x7F));
    while ((value >>= 7) != 0) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

void MidiTrackWriter::Delta(uint32_t delta) { bytes_ += MidiVarLen(delta); }

// The bytes are taken as they stand, status byte included: no running status is used, so every
// event has to bring its own.
MidiTrackWriter& MidiTrackWriter::Raw(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    Delta(delta);
    for (uint8_t b : bytes) bytes_.push_back(static_cast<char>(b));
    return *this;
}

// Channels count from 0 to 15; a larger number would spill into the bits that hold the message
// kind. Key and velocity must stay below 128, because a set top bit marks a status byte.
MidiTrackWriter& MidiTrackWriter::NoteOn(uint32_t delta, int channel, int key, int velocity) {
    return Raw(delta, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
}

MidiTrackWriter& MidiTrackWriter::NoteOff(uint32_t delta, int channel, int key) {
    return Raw(delta, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0x40});
}

MidiTrackWriter& MidiTrackWriter::Program(uint32_t delta, int channel, int program) {
    return Raw(delta, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)});
}

// The tempo has three bytes, so it must fit in 24 bits: 500000 is 0x07A120 and is written 07 A1
// 20.
MidiTrackWriter& MidiTrackWriter::Tempo(uint32_t delta, uint32_t microsPerQuarter) {
    return Raw(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16),
                       static_cast<uint8_t>(microsPerQuarter >> 8), static_cast<uint8_t>(microsPerQuarter)});
}

MidiTrackWriter& MidiTrackWriter::EndOfTrack(uint32_t delta) { return Raw(delta, {0xFF, 0x2F, 0x00}); }

std::string MidiFile(int format, int division, const std::vector<MidiTrackWriter>& tracks) {
    std::string out = "MThd";
    PutBigEndian(out, 6, 4);
    PutBigEndian(out, static_cast<uint32_t>(format), 2);
    PutBigEndian(out, static_cast<uint32_t>(tracks.size()), 2);
    PutBigEndian(out, static_cast<uint32_t>(division), 2);
    for (const MidiTrackWriter& track : tracks) {
        out += "MTrk";
        // The length covers the events alone, without the tag or the length field itself.
        PutBigEndian(out, static_cast<uint32_t>(track.Bytes().size()), 4);
        out += track.Bytes();
    }
    return out;
}

namespace {

constexpr int kOctave = 12;
constexpr int kMiddleC = 60;
constexpr int kVelocity = 100;

// Every delta is 0, so the notes share the tick of the event before them. The keys run from 60 to
// 71 and start over, so the thirteenth note strikes key 60 again with no note-off between.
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

std::string RealSizedSongMidi() {
    constexpr int kQuarter = 480;
    // A beat lasts 500 ms at the conductor's tempo of 500000 microseconds, which makes 360 beats.
    // Change the two together.
    constexpr int kBeats = kRealSizedSongLengthMs / 500;
    constexpr int kChannels = kRealSizedSongTracks - 1;
    constexpr uint8_t kVolume = 7, kPan = 10, kExpression = 11;
    MidiTrackWriter conductor;
    conductor.Tempo(0, 500000).EndOfTrack(kBeats * kQuarter);
    std::vector<MidiTrackWriter> tracks = {conductor};
    for (int channel = 0; channel < kChannels; ++channel) {
        const uint8_t control = static_cast<uint8_t>(0xB0 | channel);
        MidiTrackWriter t;
        t.Program(0, channel, channel * 8)
            .Raw(0, {control, kVolume, 100})
            .Raw(0, {control, kPan, static_cast<uint8_t>(channel * 8)});
        // The four steps of a beat are 120 ticks each: the note is released at tick 360 and the
        // last sweep step falls on 480, where the next beat starts. After 360 beats the track
        // stands at the conductor's end tick, so its own end needs a delta of 0.
        for (int beat = 0; beat < kBeats; ++beat) {
            const int key = 48 + (beat * 5 + channel * 3) % 24;
            t.NoteOn(0, channel, key, kVelocity);
            t.Raw(kQuarter / 4, {control, kExpression, static_cast<uint8_t>(90 + beat % 30)});
            t.Raw(kQuarter / 4, {control, kExpression, static_cast<uint8_t>(100 + beat % 20)});
            t.NoteOff(kQuarter / 4, channel, key);
            t.Raw(kQuarter / 4, {control, kExpression, 110});
        }
        tracks.push_back(t.EndOfTrack(0));
    }
    return MidiFile(1, kQuarter, tracks);
}

// `sweepTicks` must be at least 1, as it is used as a divisor.
std::string DenseOrchestralSongMidi(int sweepTicks, int quarters) {
    constexpr int kChannels = 16;
    constexpr int kDrums = 9;
    constexpr uint8_t kBankHigh = 0, kBankLow = 32, kModulation = 1, kDataEntry = 6, kDataEntryLow = 38;
    constexpr uint8_t kVolume = 7, kPan = 10, kExpression = 11, kReverb = 91, kChorus = 93;
    constexpr uint8_t kParameterLow = 100, kParameterHigh = 101, kResetControllers = 121;
    constexpr std::array<int, kDenseSongChordNotes> kChord = {0, 4, 7, 12, 16, 19, 24, 28, 31, 36};
    const int end = quarters * kDenseSongDivision;
    MidiTrackWriter conductor;
    conductor.Tempo(0, kDenseSongTempo).EndOfTrack(static_cast<uint32_t>(end));
    std::vector<MidiTrackWriter> tracks = {conductor};
    for (int channel = 0; channel < kChannels; ++channel) {
        const auto control = static_cast<uint8_t>(0xB0 | channel);
        const auto bend = static_cast<uint8_t>(0xE0 | channel);
        MidiTrackWriter t;
        // The reset comes first because it would undo the expression, modulation and bend set
        // below.
        t.Raw(0, {control, kResetControllers, 0}).Raw(0, {control, kBankHigh, 0}).Raw(0, {control, kBankLow, 0});
        t.Program(0, channel, channel == kDrums ? 0 : channel * 8);
        t.Raw(0, {control, kVolume, 100}).Raw(0, {control, kPan, static_cast<uint8_t>(channel * 8)});
        t.Raw(0, {control, kReverb, 40}).Raw(0, {control, kChorus, 20});
        // The two zeros select the pitch-bend range, and the data entries that follow set it to 2
        // semitones and 0 cents. The selection has to come before the values.
        t.Raw(0, {control, kParameterHigh, 0}).Raw(0, {control, kParameterLow, 0});
        t.Raw(0, {control, kDataEntry, 2}).Raw(0, {control, kDataEntryLow, 0});
        t.Raw(0, {control, kExpression, 100}).Raw(0, {bend, 0, 64}).Raw(0, {control, kModulation, 0});
        int base = -1;  // the lowest key of the chord that sounds
        int last = 0;   // the tick of the track's last event
        // The end tick is included so that the last chord is released there; no new chord or sweep
        // starts on it.
        for (int tick = 0; tick <= end; ++tick) {
            const bool quarter = tick % kDenseSongDivision == 0;
            const bool sweep = tick < end && tick % sweepTicks == 0;
            if (!quarter && !sweep) continue;
            // The first event at a tick takes the whole delta and the others take 0. Without that
            // reset, each later event would move further along the song.
            auto delta = static_cast<uint32_t>(tick - last);
            last = tick;
            if (quarter) {
                for (int step : kChord) {
                    if (base < 0) break;
                    t.NoteOff(delta, channel, base + step);
                    delta = 0;
                }
                // The lowest key stays within 36 to 59, so the chord's top note reaches 95 at
                // most. Quarter 3 on channel 2 gives 36 + (15 + 4) % 24 = 55.
                base = tick < end ? 36 + (tick / kDenseSongDivision * 5 + channel * 2) % 24 : -1;
                for (int step : kChord) {
                    if (base < 0) break;
                    t.NoteOn(delta, channel, base + step, kVelocity);
                    delta = 0;
                }
            }
            if (sweep) {
                // The value stays between 64 and 127, and the bend's low byte below 128, so each
                // is a valid data byte.
                const auto value = static_cast<uint8_t>(64 + (tick / sweepTicks + channel) % 64);
                t.Raw(delta, {control, kExpression, value}).Raw(0, {control, kModulation, value});
                t.Raw(0, {bend, static_cast<uint8_t>(tick % 128), value});
            }
        }
        tracks.push_back(t.EndOfTrack(static_cast<uint32_t>(end - last)));
    }
    return MidiFile(1, kDenseSongDivision, tracks);
}

}  // namespace testsupport
