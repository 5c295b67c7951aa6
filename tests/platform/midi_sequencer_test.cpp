#include "platform/midi_sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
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
    std::vector<int> work;  // what the messages sent cost the synthesizer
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
        int work = 0;
        for (size_t m = before; m < sink.sent.size(); ++m) work += platform::MidiMessageWork(sink.sent[m]);
        run.work.push_back(work);
        run.wraps.push_back(sequencer.LoopCount() - loops);
        before = sink.sent.size();
        sequencer.Advance(kSliceMicros);
    }
    return run;
}

bool SameMessage(const MidiEvent& a, const MidiEvent& b) {
    return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2;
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

// What a synthesizer holds after the messages it was sent: every channel's values, the pressure
// on each key, and the notes that sound.
struct HeldSound {
    SynthState values;
    std::array<std::array<int, 128>, 16> keyPressure;
    std::array<std::bitset<128>, 16> notes{};
    HeldSound() {
        for (auto& keys : keyPressure) keys.fill(-1);
    }
    bool operator==(const HeldSound&) const = default;

    void Apply(const MidiEvent& e) {
        const int channel = e.status & 0x0F;
        switch (e.status & 0xF0) {
            case 0x80: notes[channel].reset(e.data1); break;
            case 0x90: notes[channel].set(e.data1, e.data2 > 0); break;
            case 0xA0: keyPressure[channel][e.data1] = e.data2; break;
            default: values.Apply(e, {}); break;
        }
    }
    void ReleaseNotes() { notes = {}; }
};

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

// `repeats` times the messages of `run` at one tick, then a note 50 ms later.
std::string RunsAtOneTickThenANote(std::initializer_list<std::initializer_list<uint8_t>> run, int repeats) {
    MidiTrackWriter t;
    for (int i = 0; i < repeats; ++i) {
        for (std::initializer_list<uint8_t> message : run) t.Raw(0, message);
    }
    t.NoteOn(48, 0, 60, 100).NoteOff(48, 0, 60).EndOfTrack(0);  // 48 ticks: 50 ms
    return testsupport::MidiFile(0, 480, {t});
}

void ExpectTheWholeSongInOrder(const platform::MidiSong& song, const RecordingSink& sink) {
    ASSERT_EQ(sink.sent.size(), song.events.size());
    for (size_t i = 0; i < song.events.size(); ++i) EXPECT_TRUE(SameMessage(sink.sent[i], song.events[i])) << i;
}

std::vector<FloodCase> FloodCases() {
    constexpr int kNotes = 1000;
    constexpr int kFloodNotes = 10000;  // ten times the work a slice may save up
    constexpr int kResets = 1000;
    constexpr int kValues = 50000;
    return {
        {"NoteOnsAtOneTick", testsupport::NoteOnFloodMidi(kFloodNotes), false, 0,
         [](const platform::MidiSong& song, const RecordingSink& sink, const platform::MidiSequencer&) {
             // All of them, in order, once their slices have come.
             ExpectTheWholeSongInOrder(song, sink);
         }},
        {"ResetsAtOneTick",
         RunsAtOneTickThenANote({{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xB0, 121, 0}}, kResets), false, 0,
         [](const platform::MidiSong& song, const RecordingSink& sink, const platform::MidiSequencer&) {
             ExpectTheWholeSongInOrder(song, sink);
         }},
        {"ValuesAtOneTick",
         RunsAtOneTickThenANote({{0xB0, 7, 1}, {0xB0, 7, 2}, {0xE0, 0, 64}, {0xE0, 5, 70}, {0xA0, 60, 9}, {0xD1, 3}},
                                kValues),
         false, 0,
         [](const platform::MidiSong& song, const RecordingSink& sink, const platform::MidiSequencer&) {
             // Merged into the last values, which go out in a few slices, then the note.
             HeldSound whole, heard;
             for (const MidiEvent& e : song.events) whole.Apply(e);
             for (const MidiEvent& e : sink.sent) heard.Apply(e);
             EXPECT_TRUE(heard == whole);
             EXPECT_LT(sink.sent.size(), 100u);  // of 300,000 messages
             ASSERT_FALSE(sink.sent.empty());
             EXPECT_EQ(sink.sent.back().status, 0x80);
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

// However many messages fall due at once, a slice hands the synthesizer at most kMidiWorkBurst of
// work, a run of slices at most that and kMidiWorkPerDispatch for every slice after its first,
// and a loop wraps at most once a slice; the rest go out in the slices after.
TEST_P(MidiSequencerFlood, BoundsTheWorkOfEverySlice) {
    const FloodCase& c = GetParam();
    auto song = SongOf(c.file);
    ASSERT_TRUE(song);
    platform::MidiSequencer sequencer;
    RecordingSink sink;
    sequencer.Start(song, c.loop, c.startMicros, sink);
    EXPECT_EQ(sink.resets, 1);
    constexpr int kSlices = 200;
    SliceRun run = RunSlices(sequencer, sink, kSlices);
    int work = 0;
    for (size_t i = 0; i < run.sent.size(); ++i) {
        work += run.work[i];
        EXPECT_LE(run.work[i], platform::kMidiWorkBurst) << "slice " << i;
        const int allowed = platform::kMidiWorkBurst + static_cast<int>(i) * platform::kMidiWorkPerDispatch;
        EXPECT_LE(work, allowed) << "slice " << i;
        EXPECT_LE(run.wraps[i], 1) << "slice " << i;
    }
    c.check(*song, sink, sequencer);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiSequencerFlood, ::testing::ValuesIn(FloodCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Real songs ---------------------------------------------------------------------------------

// The densest ticks of a real song: the set-up of 16 channels with a chord on each at the
// start, and a change of every chord half a second later. They go out in their order in the
// slice they fall due, as what follows does.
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

    // Slice by slice: the first tick in the first slice, the chord change in the first slice at
    // or after half a second, the last note in the first slice at or after 1 s.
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
    EXPECT_EQ(sentBy(0), 16 * (12 + 4));
    const size_t change = firstSliceAt(0.5e6);
    EXPECT_EQ(sentBy(change - 1), 16 * (12 + 4));
    EXPECT_EQ(sentBy(change), 16 * (12 + 4) + 16 * 8);
    const size_t lastNote = firstSliceAt(1e6);
    EXPECT_EQ(sentBy(lastNote - 1), 16 * (12 + 4) + 16 * 8);
    EXPECT_EQ(sentBy(lastNote), 16 * (12 + 4) + 16 * 8 + 1);
}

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


// --- Values merged ------------------------------------------------------------------------------

struct MergeCase {
    const char* name;
    std::function<void(MidiTrackWriter&)> write;  // messages at tick 0, all due in the first slice
    std::vector<size_t> sent;                     // the indices of those that go out
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MidiSequencerMerge : public ::testing::TestWithParam<MergeCase> {};

// Of the values due in one slice only the last of each goes out, unless a message between them
// depends on it: a note or a message kept in order on its channel, a system-exclusive message
// on any. Pedals act when they change, so every change goes out.
TEST_P(MidiSequencerMerge, SendsOnlyTheValuesNothingDependsOn) {
    const MergeCase& c = GetParam();
    MidiTrackWriter t;
    c.write(t);
    auto song = SongOf(testsupport::MidiFile(0, 480, {t.EndOfTrack(480)}));
    ASSERT_TRUE(song);
    platform::MidiSequencer sequencer;
    RecordingSink sink;
    sequencer.Start(song, false, 0, sink);
    ASSERT_TRUE(sequencer.Dispatch(sink));
    ASSERT_EQ(sink.sent.size(), c.sent.size());
    for (size_t i = 0; i < c.sent.size(); ++i) EXPECT_TRUE(SameMessage(sink.sent[i], song->events[c.sent[i]])) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Values, MidiSequencerMerge,
    ::testing::Values(
        MergeCase{"ASweepGoesOutAsItsLastValue",
                  [](MidiTrackWriter& t) { t.Raw(0, {0xB0, 7, 1}).Raw(0, {0xB0, 7, 2}).Raw(0, {0xB0, 7, 3}); },
                  {2}},
        MergeCase{"EachChannelAndValueKeepsItsOwnLast",
                  [](MidiTrackWriter& t) {
                      t.Raw(0, {0xB0, 7, 1}).Raw(0, {0xB1, 7, 2}).Raw(0, {0xB0, 11, 3}).Raw(0, {0xB0, 7, 4});
                      t.Raw(0, {0xE0, 0, 60}).Raw(0, {0xD0, 5}).Raw(0, {0xE0, 0, 70}).Raw(0, {0xD0, 6});
                      t.Raw(0, {0xA0, 60, 1}).Raw(0, {0xA0, 61, 2}).Raw(0, {0xA0, 60, 3});
                  },
                  {1, 2, 3, 6, 7, 9, 10}},
        MergeCase{"ANoteHearsTheValuesBeforeIt",
                  [](MidiTrackWriter& t) {
                      t.Raw(0, {0xE0, 0, 60}).Raw(0, {0xE1, 0, 60}).NoteOn(0, 0, 60, 100);
                      t.Raw(0, {0xE0, 0, 70}).Raw(0, {0xE1, 0, 70});
                  },
                  {0, 2, 3, 4}},
        MergeCase{"PedalsGoOutAtEveryChange",
                  [](MidiTrackWriter& t) {
                      t.Raw(0, {0xB0, 64, 0}).Raw(0, {0xB0, 64, 127}).Raw(0, {0xB0, 66, 127}).Raw(0, {0xB0, 66, 0});
                  },
                  {0, 1, 2, 3}},
        MergeCase{"ParameterEntriesKeepTheirOrder",
                  [](MidiTrackWriter& t) {
                      t.Raw(0, {0xB0, 7, 1}).Raw(0, {0xB0, 101, 0}).Raw(0, {0xB0, 100, 0}).Raw(0, {0xB0, 6, 12});
                      t.Raw(0, {0xB0, 7, 2}).Raw(0, {0xB0, 100, 1}).Raw(0, {0xB0, 6, 70}).Raw(0, {0xB0, 7, 3});
                  },
                  {0, 1, 2, 3, 4, 5, 6, 7}},
        MergeCase{"ASystemExclusiveMessageHearsEveryChannel",
                  [](MidiTrackWriter& t) {
                      t.Raw(0, {0xB3, 7, 1}).Raw(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).Raw(0, {0xB3, 7, 2});
                  },
                  {0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Dense songs in time ------------------------------------------------------------------------

// A note message and the values of its channel when it went out.
struct NoteAndValues {
    uint8_t status = 0, key = 0, velocity = 0;
    std::array<int, 128> controllers{};
    int program = 0, pressure = 0, bend = 0, keyPressure = 0;
    bool operator==(const NoteAndValues&) const = default;
};

void AddNote(std::vector<NoteAndValues>& notes, const HeldSound& sound, const MidiEvent& e) {
    const uint8_t kind = e.status & 0xF0;
    if (kind != 0x80 && kind != 0x90) return;
    const int channel = e.status & 0x0F;
    const ChannelState& values = sound.values.channels[channel];
    notes.push_back({e.status, e.data1, e.data2, values.controllers, values.program, values.pressure, values.bend,
                     sound.keyPressure[channel][e.data1]});
}

// Keeps the sound of what it is sent, and how long after its time each message went out.
class SoundKeepingSink : public platform::MidiSink {
public:
    explicit SoundKeepingSink(const platform::MidiSequencer& sequencer) : sequencer_(sequencer) {}
    void Send(const MidiEvent& event, const uint8_t*) override {
        AddNote(notes, sound, event);
        sound.Apply(event);
        latest = std::max(latest, sequencer_.Position() - event.micros);
    }
    void Reset() override { sound = {}; }
    void AllNotesOff() override { sound.ReleaseNotes(); }

    HeldSound sound;
    std::vector<NoteAndValues> notes;
    double latest = 0;  // song microseconds

private:
    const platform::MidiSequencer& sequencer_;
};

// The song as a sequencer without bounds plays it: everything due by a point, at once, and every
// note released where the loop goes round.
class SongInTime {
public:
    explicit SongInTime(const platform::MidiSong& song) : song_(song) {}
    void PlayTo(int loops, double micros) {
        for (; pass_ < loops; ++pass_, next_ = 0) {
            ApplyUpTo(song_.lengthMicros);
            sound.ReleaseNotes();
        }
        ApplyUpTo(micros);
    }

    HeldSound sound;
    std::vector<NoteAndValues> notes;

private:
    void ApplyUpTo(double micros) {
        for (; next_ < song_.events.size() && song_.events[next_].micros <= micros; ++next_) {
            AddNote(notes, sound, song_.events[next_]);
            sound.Apply(song_.events[next_]);
        }
    }
    const platform::MidiSong& song_;
    size_t next_ = 0;
    int pass_ = 0;
};

struct DenseSongCase {
    const char* name;
    int sweepTicks;
    double speed;  // the master tempo: song time a slice covers, in slices
};

void PrintTo(const DenseSongCase& c, std::ostream* os) { *os << c.name; }

class MidiSequencerDenseSong : public ::testing::TestWithParam<DenseSongCase> {};

// A song as dense as orchestral music gets, looping: after every slice the synthesizer holds the
// values and notes the song has at the position, every note goes out in its order with the values
// its channel has there, nothing goes out later than the slice it falls due in, and the loop goes
// round on time. Of the values due in one slice the synthesizer need only hear the last.
TEST_P(MidiSequencerDenseSong, KeepsTimeAndLoops) {
    const DenseSongCase& c = GetParam();
    constexpr int kQuarters = 8;
    auto song = SongOf(testsupport::DenseOrchestralSongMidi(c.sweepTicks, kQuarters));
    ASSERT_TRUE(song);
    ASSERT_DOUBLE_EQ(song->lengthMicros, kQuarters * double{testsupport::kDenseSongTempo});

    platform::MidiSequencer sequencer;
    SoundKeepingSink sink(sequencer);
    SongInTime inTime(*song);
    sequencer.Start(song, true, 0, sink);
    const double step = kSliceMicros * c.speed;
    const int slices = static_cast<int>(std::ceil(2.5 * song->lengthMicros / step));
    int slicesOutOfTime = 0, firstOutOfTime = -1;
    for (int i = 0; i < slices; ++i) {
        ASSERT_TRUE(sequencer.Dispatch(sink));
        inTime.PlayTo(sequencer.LoopCount(), sequencer.Position());
        if (!(sink.sound == inTime.sound)) {
            ++slicesOutOfTime;
            if (firstOutOfTime < 0) firstOutOfTime = i;
        }
        sequencer.Advance(step);
    }
    EXPECT_EQ(slicesOutOfTime, 0) << "first at slice " << firstOutOfTime;
    EXPECT_LT(sink.latest, step);
    EXPECT_EQ(sequencer.LoopCount(), 2);
    ASSERT_EQ(sink.notes.size(), inTime.notes.size());
    for (size_t i = 0; i < sink.notes.size(); ++i) ASSERT_TRUE(sink.notes[i] == inTime.notes[i]) << "note " << i;
}

INSTANTIATE_TEST_SUITE_P(Songs, MidiSequencerDenseSong,
                         ::testing::Values(DenseSongCase{"ChordsOfTenNotesOnEveryChannel", 240, 1.0},
                                           DenseSongCase{"ControllerSweepsOnEveryThirdTick", 3, 1.0},
                                           DenseSongCase{"ControllerSweepsOnEveryTick", 1, 1.0},
                                           DenseSongCase{"ControllerSweepsOnEveryTickAtThreeTimesTheTempo", 1, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
