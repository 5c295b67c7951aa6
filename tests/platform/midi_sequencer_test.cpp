#include "platform/midi_sequencer.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/midi_player.h"
#include "support/midi_writers.h"
#include "support/sound_writers.h"

namespace {

using platform::kMidiEventsPerDispatch;
using platform::MidiEvent;
using testsupport::MidiTrackWriter;

// The song time one slice of the player covers: kMidiDispatchFrames frames at 44.1 kHz.
constexpr double kSliceMicros = 1e6 / 44100 * platform::kMidiDispatchFrames;

class RecordingSink : public platform::MidiSink {
public:
    void Send(const MidiEvent& event, const uint8_t* sysex) override {
        sent.push_back(event);
        if (sysex != nullptr) sysexBytes.emplace_back(sysex, sysex + event.sysexLength);
    }
    void Reset() override { ++resets; }
    void AllNotesOff() override { ++notesOff; }

    std::vector<MidiEvent> sent;
    std::vector<std::vector<uint8_t>> sysexBytes;
    int resets = 0;
    int notesOff = 0;
};

std::shared_ptr<const platform::MidiSong> SongOf(const std::string& file) {
    auto song = platform::ParseMidiFile(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    EXPECT_TRUE(song.has_value());
    return song ? std::make_shared<const platform::MidiSong>(std::move(*song)) : nullptr;
}

// What each slice of a run sent and whether the song wrapped in it. Start counts with the first
// slice; a slice is one Dispatch and then the song time of kMidiDispatchFrames frames.
struct SliceRun {
    std::vector<int> sent;
    std::vector<int> wraps;
    std::vector<double> position;  // where each slice began
    bool ended = false;
};

SliceRun RunSlices(platform::MidiSequencer& sequencer, RecordingSink& sink, int slices) {
    SliceRun run;
    size_t before = 0;
    for (int i = 0; i < slices && !run.ended; ++i) {
        const int loops = sequencer.LoopCount();
        run.position.push_back(sequencer.Position());
        run.ended = !sequencer.Dispatch(sink);
        run.sent.push_back(static_cast<int>(sink.sent.size() - before));
        run.wraps.push_back(sequencer.LoopCount() - loops);
        before = sink.sent.size();
        sequencer.Advance(kSliceMicros);
    }
    return run;
}

bool SameMessage(const MidiEvent& a, const MidiEvent& b) {
    return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2;
}

// --- The work of one slice --------------------------------------------------------------------

struct FloodCase {
    const char* name;
    std::string file;
    bool loop;
    double startMicros;
    // Checks what went out over the slices, beyond the bound.
    std::function<void(const platform::MidiSong&, const RecordingSink&, const platform::MidiSequencer&)> check;
};

void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

std::string ProgramChangesThenANote(int programChanges) {
    MidiTrackWriter t;
    for (int i = 0; i < programChanges; ++i) t.Program(0, 0, i % 128);
    t.NoteOn(960, 0, 60, 100).NoteOff(960, 0, 60).EndOfTrack(0);
    return testsupport::MidiFile(0, 480, {t});
}

std::vector<FloodCase> FloodCases() {
    constexpr int kNotes = 1000;
    return {
        {"NoteOnsAtOneTick", testsupport::NoteOnFloodMidi(kNotes), false, 0,
         [](const platform::MidiSong& song, const RecordingSink& sink, const platform::MidiSequencer&) {
             // All of them, in order, once their slices have come.
             ASSERT_EQ(sink.sent.size(), song.events.size());
             for (size_t i = 0; i < song.events.size(); ++i)
                 EXPECT_TRUE(SameMessage(sink.sent[i], song.events[i])) << i;
         }},
        {"LoopShorterThanAMicrosecond", testsupport::PicosecondSongMidi(kNotes), true, 0,
         [](const platform::MidiSong& song, const RecordingSink& sink, const platform::MidiSequencer& sequencer) {
             // Each pass sends the whole song once and releases its notes before the next.
             EXPECT_GE(sequencer.LoopCount(), 5);
             EXPECT_EQ(sink.notesOff, sequencer.LoopCount());
             for (size_t i = 0; i < sink.sent.size(); ++i)
                 EXPECT_TRUE(SameMessage(sink.sent[i], song.events[i % song.events.size()])) << i;
         }},
        {"StartAfterAThousandProgramChanges", ProgramChangesThenANote(kNotes), false, 1.5e6,
         [](const platform::MidiSong& song, const RecordingSink& sink, const platform::MidiSequencer&) {
             // Program changes keep their order: every one goes out, then the note held there.
             ASSERT_EQ(sink.sent.size(), static_cast<size_t>(kNotes + 1));
             for (size_t i = 0; i < kNotes; ++i) EXPECT_TRUE(SameMessage(sink.sent[i], song.events[i])) << i;
             EXPECT_EQ(sink.sent.back().status, 0x90);
         }},
    };
}

class MidiSequencerFlood : public ::testing::TestWithParam<FloodCase> {};

// However many messages fall due at once, a slice sends at most kMidiEventsPerDispatch of them
// and wraps a loop at most once; the rest go out in the slices after.
TEST_P(MidiSequencerFlood, SendsABoundedNumberOfMessagesASlice) {
    const FloodCase& c = GetParam();
    auto song = SongOf(c.file);
    ASSERT_TRUE(song);
    platform::MidiSequencer sequencer;
    RecordingSink sink;
    sequencer.Start(song, c.loop, c.startMicros, sink);
    EXPECT_EQ(sink.resets, 1);
    constexpr int kSlices = 100;
    SliceRun run = RunSlices(sequencer, sink, kSlices);
    for (size_t i = 0; i < run.sent.size(); ++i) {
        EXPECT_LE(run.sent[i], kMidiEventsPerDispatch) << "slice " << i;
        EXPECT_LE(run.wraps[i], 1) << "slice " << i;
    }
    c.check(*song, sink, sequencer);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiSequencerFlood, ::testing::ValuesIn(FloodCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Real songs ---------------------------------------------------------------------------------

// The densest ticks of a real song: the set-up of 16 channels with a chord on each at the
// start, and a change of every chord half a second later. They go out in their order within a
// few slices, and the song keeps its time: what follows goes out in the slice it falls due.
TEST(MidiSequencer, DenseTicksOfARealSongGoOutInOrderWithoutDelayingWhatFollows) {
    constexpr int kQuarter = 480;  // half a second at the default tempo
    MidiTrackWriter t;
    for (int channel = 0; channel < 16; ++channel) {
        t.Raw(0, {static_cast<uint8_t>(0xB0 | channel), 0, 0}).Raw(0, {32, 0}).Program(0, channel, channel * 7);
        for (uint8_t controller : {7, 10, 11, 91, 93}) t.Raw(0, {static_cast<uint8_t>(0xB0 | channel), controller, 80});
        t.Raw(0, {static_cast<uint8_t>(0xB0 | channel), 101, 0}).Raw(0, {100, 0}).Raw(0, {6, 12}).Raw(0, {38, 0});
        for (int key : {48, 52, 55, 60}) t.NoteOn(0, channel, key, 90);
    }
    uint32_t delta = kQuarter;
    for (int channel = 0; channel < 16; ++channel) {
        for (int key : {48, 52, 55, 60}) {
            t.NoteOff(delta, channel, key);
            delta = 0;
        }
        for (int key : {50, 53, 57, 62}) t.NoteOn(0, channel, key, 90);
    }
    t.NoteOn(kQuarter, 0, 72, 100).EndOfTrack(kQuarter);
    auto song = SongOf(testsupport::MidiFile(0, kQuarter, {t}));
    ASSERT_TRUE(song);
    ASSERT_EQ(song->events.size(), 16u * (12 + 4) + 16u * 8 + 1);

    platform::MidiSequencer sequencer;
    RecordingSink sink;
    sequencer.Start(song, false, 0, sink);
    SliceRun run = RunSlices(sequencer, sink, 1200);  // past the end at 1.5 s
    EXPECT_TRUE(run.ended);
    ASSERT_EQ(sink.sent.size(), song->events.size());
    for (size_t i = 0; i < song->events.size(); ++i) EXPECT_TRUE(SameMessage(sink.sent[i], song->events[i])) << i;

    // Slice by slice: the first tick within four slices, the chord change from the first slice
    // at or after half a second within two, the last note in the first slice at or after 1 s.
    auto firstSliceAt = [&](double micros) {
        size_t slice = 0;
        while (slice < run.position.size() && run.position[slice] < micros) ++slice;
        return slice;
    };
    auto sentBy = [&](size_t slice) {
        int total = 0;
        for (size_t i = 0; i <= slice && i < run.sent.size(); ++i) total += run.sent[i];
        return total;
    };
    EXPECT_EQ(sentBy(3), 16 * (12 + 4));
    const size_t change = firstSliceAt(0.5e6);
    EXPECT_EQ(sentBy(change - 1), 16 * (12 + 4));
    EXPECT_EQ(sentBy(change + 1), 16 * (12 + 4) + 16 * 8);
    const size_t lastNote = firstSliceAt(1e6);
    EXPECT_EQ(sentBy(lastNote - 1), 16 * (12 + 4) + 16 * 8);
    EXPECT_EQ(sentBy(lastNote), 16 * (12 + 4) + 16 * 8 + 1);
}

// What a channel keeps, as a synthesizer sees it after a run of messages.
struct ChannelState {
    std::array<int, 128> controllers;
    int program = -1;
    int programBank = -1;  // the bank select (MSB × 128 + LSB) the program was taken with
    int pressure = -1;
    int bend = -1;
    std::map<int, int> parameters;  // registered parameter (101 × 128 + 100) to its data entry
    ChannelState() { controllers.fill(-1); }
    bool operator==(const ChannelState&) const = default;
};

struct SynthState {
    std::array<ChannelState, 16> channels;
    std::vector<std::vector<uint8_t>> sysex;
    bool operator==(const SynthState&) const = default;

    void Apply(const MidiEvent& e, const std::vector<uint8_t>& sysexBytes) {
        ChannelState& c = channels[e.status & 0x0F];
        switch (e.status & 0xF0) {
            case 0xB0:
                c.controllers[e.data1] = e.data2;
                if (e.data1 == 6) c.parameters[c.controllers[101] * 128 + c.controllers[100]] = e.data2;
                break;
            case 0xC0:
                c.program = e.data1;
                c.programBank = c.controllers[0] * 128 + c.controllers[32];
                break;
            case 0xD0: c.pressure = e.data1; break;
            case 0xE0: c.bend = e.data1 | (e.data2 << 7); break;
            case 0xF0: sysex.push_back(sysexBytes); break;
            default: break;
        }
    }
};

// A piece started in its middle: every channel is set up as the whole run up to there would
// have left it, though of a controller or pitch-bend sweep only its last value goes out, so
// that the set-up fits in the first slice; the notes held there are struck again.
TEST(MidiSequencer, StartingInTheMiddleSetsTheChannelsUpAsTheWholeRunWould) {
    constexpr int kQuarter = 480;  // half a second
    constexpr int kSweep = 500;
    MidiTrackWriter t;
    t.Raw(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // a General MIDI reset
    t.Raw(0, {0xB0, 0, 1}).Raw(0, {32, 2}).Program(0, 0, 5);
    t.Raw(0, {0xB0, 101, 0}).Raw(0, {100, 0}).Raw(0, {6, 12});  // pitch-bend range: an octave
    t.Program(0, 1, 10).NoteOn(0, 1, 40, 70);                   // ends before the start point
    t.NoteOn(0, 0, 60, 99);                                     // held across it
    for (int i = 0; i < kSweep; ++i) {
        t.Raw(1, {0xB0, 7, static_cast<uint8_t>(i % 128)}).Raw(0, {0xE0, static_cast<uint8_t>(i % 128), 64});
        t.Raw(0, {0xD1, static_cast<uint8_t>(i % 100)}).Raw(0, {0xB1, 11, static_cast<uint8_t>(i % 90)});
    }
    t.NoteOff(10, 1, 40);
    t.Raw(0, {0xB1, 0, 3}).Program(0, 1, 20).Raw(0, {0xB1, 7, 55});  // a bank and program later on
    t.Raw(0, {0xB0, 101, 0}).Raw(0, {100, 2}).Raw(0, {6, 66});       // coarse tuning
    t.Raw(0, {0xB0, 7, 100});
    t.NoteOff(2 * kQuarter, 0, 60).EndOfTrack(0);
    auto song = SongOf(testsupport::MidiFile(0, kQuarter, {t}));
    ASSERT_TRUE(song);
    const double start = song->lengthMicros - 0.5e6;  // while note 60 is held
    ASSERT_LT(song->events[song->events.size() - 2].micros, start);

    SynthState whole;
    size_t sysexCount = 0;
    for (const MidiEvent& e : song->events) {
        if (e.micros >= start) break;
        std::vector<uint8_t> bytes;
        if (e.status == 0xF0)
            bytes.assign(song->sysex.begin() + e.sysexOffset, song->sysex.begin() + e.sysexOffset + e.sysexLength);
        whole.Apply(e, bytes);
        sysexCount += e.status == 0xF0;
    }
    ASSERT_EQ(sysexCount, 1u);

    platform::MidiSequencer sequencer;
    RecordingSink sink;
    sequencer.Start(song, false, start, sink);
    SliceRun run = RunSlices(sequencer, sink, 1);
    ASSERT_EQ(run.sent.size(), 1u);
    SynthState setUp;
    size_t sysexSent = 0;
    std::vector<MidiEvent> struck;
    for (const MidiEvent& e : sink.sent) {
        if ((e.status & 0xF0) == 0x90 || (e.status & 0xF0) == 0x80) {
            struck.push_back(e);
            continue;
        }
        setUp.Apply(e, e.status == 0xF0 ? sink.sysexBytes.at(sysexSent++) : std::vector<uint8_t>{});
    }
    EXPECT_TRUE(setUp == whole);
    EXPECT_LT(sink.sent.size(), 32u);  // of more than 2,000 messages
    ASSERT_EQ(struck.size(), 1u);
    EXPECT_TRUE(SameMessage(struck[0], MidiEvent{0, 0, 0x90, 60, 99, 0, 0}));
    EXPECT_EQ(sink.resets, 1);
}

}  // namespace
