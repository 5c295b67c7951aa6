/*
 * Checks the standard MIDI file reader on files built in memory. Track writers append events with
 * delta times, MidiFile joins the tracks under a header, RiffWrapped can put the result in a RIFF
 * container, and Parse hands the bytes to ParseMidiFile. The parsed song merges the tracks into
 * one list with absolute ticks and microseconds; tempo changes shape those times but are not
 * listed as events.
 */
#include "platform/midi_file.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/sound_writers.h"

namespace {

using namespace std::string_literals;
using testsupport::MidiFile;
using testsupport::MidiTrackWriter;

std::optional<platform::MidiSong> Parse(const std::string& bytes) {
    return platform::ParseMidiFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Times are deltas, so the note ends at tick 960 and the track at 1920. This makes three events,
// since the end of track is not counted; the limit and damage tests rely on that number.
MidiTrackWriter OneNote() {
    MidiTrackWriter t;
    t.Program(0, 0, 0).NoteOn(0, 0, 60, 100).NoteOff(960, 0, 60).EndOfTrack(960);
    return t;
}

std::string RiffWrapped(const std::string& smf) {
    // RIFF sizes are little-endian, unlike the big-endian lengths inside the MIDI data.
    auto le32 = [](uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    };
    std::string body = "RMID";
    // The size says 3 but the chunk takes 4 bytes; a reader that skips only 3 would miss the data
    // chunk after it.
    body += "INFO" + le32(3) + "abc" + std::string(1, '\0');  // an odd chunk, padded
    body += "data" + le32(static_cast<uint32_t>(smf.size())) + smf;
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

struct LengthCase {
    const char* name;
    std::string file;
    int64_t totalTicks;
    double lengthMicros;
    uint32_t firstTempo;
};

class MidiFileLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(MidiFileLength, FollowsTheTempoMap) {
    std::optional<platform::MidiSong> song = Parse(GetParam().file);
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(song->totalTicks, GetParam().totalTicks);
    EXPECT_NEAR(song->lengthMicros, GetParam().lengthMicros, 1e-6);
    EXPECT_EQ(song->firstTempo, GetParam().firstTempo);
    // TickAt has to undo the tempo map: the time of the end leads back to the last tick.
    EXPECT_EQ(song->TickAt(song->lengthMicros), song->totalTicks);
}

std::vector<LengthCase> LengthCases() {
    MidiTrackWriter tempoTrack;
    // 1920 ticks at 480 per quarter are 4 quarters; at 250000 microseconds each they last 1
    // second, against 2 at the default 500000.
    tempoTrack.Tempo(0, 250000).EndOfTrack(1920);
    MidiTrackWriter tempoChange;
    // Two quarters at the default 500000 and two at 250000 give 1.5 seconds. The first tempo stays
    // 500000, because the change comes only at tick 960.
    tempoChange.Tempo(960, 250000).EndOfTrack(960);
    MidiTrackWriter smpte;
    // Used with division 0xE728: the high byte is -25, for 25 frames a second, and the low byte 40
    // ticks a frame. That makes 1000 ticks a second, so 3000 ticks last 3 seconds whatever the
    // tempo.
    smpte.NoteOn(0, 0, 60, 100).NoteOff(3000, 0, 60).EndOfTrack(0);
    MidiTrackWriter noEnd;  // ends without its end-of-track event: the last event's tick counts
    noEnd.NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60);
    // With 96 ticks per quarter, the 480 ticks of the track without an end are 5 quarters, or 2.5
    // seconds.
    std::string plain = MidiFile(0, 480, {OneNote()});
    return {
        {"DefaultTempo", plain, 1920, 2e6, 500000},
        {"TempoTrack", MidiFile(1, 480, {tempoTrack, OneNote()}), 1920, 1e6, 250000},
        {"TempoChange", MidiFile(1, 480, {tempoChange, OneNote()}), 1920, 1.5e6, 500000},
        {"Smpte25x40", MidiFile(0, 0xE728, {smpte}), 3000, 3e6, 500000},
        {"RiffWrapper", RiffWrapped(plain), 1920, 2e6, 500000},
        {"NoEndOfTrack", MidiFile(0, 96, {noEnd}), 480, 2.5e6, 500000},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, MidiFileLength, ::testing::ValuesIn(LengthCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MidiFile, MergesTracksInTimeWithTrackOrderAtEqualTicks) {
    MidiTrackWriter first;
    first.Tempo(0, 250000).Program(0, 1, 5).NoteOn(960, 1, 64, 90).EndOfTrack(0);
    MidiTrackWriter second;
    // Running status: the second and third notes reuse the first one's status byte.
    second.Program(0, 0, 7).Raw(480, {0x90, 60, 100}).Raw(0, {62, 100}).Raw(480, {60, 0}).EndOfTrack(0);
    std::optional<platform::MidiSong> song = Parse(MidiFile(1, 480, {first, second}));
    ASSERT_TRUE(song.has_value());
    ASSERT_EQ(song->events.size(), 6u);
    // The tempo event is absent. At ticks 0 and 960 both tracks have an event, and the first
    // track's, on channel 1, comes first.
    const std::vector<std::pair<int64_t, uint8_t>> expected = {
        {0, 0xC1}, {0, 0xC0}, {480, 0x90}, {480, 0x90}, {960, 0x91}, {960, 0x90}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(song->events[i].tick, expected[i].first) << i;
        EXPECT_EQ(song->events[i].status, expected[i].second) << i;
    }
    // Tick 480 is one quarter in, and the tempo set by the other track applies to this one too.
    EXPECT_DOUBLE_EQ(song->events[2].micros, 250000.0);
    EXPECT_EQ(song->events[5].data2, 0);  // a note-on of velocity 0 is a note-off
    // Keys 64, 60 and 62 count; the velocity-0 message does not.
    EXPECT_EQ(song->noteCount, 3);
    EXPECT_EQ(song->channelMask, 0b11u);
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_EQ(song->format, 1);
}

TEST(MidiFile, KeepsSystemExclusiveBytesWithoutTheirFrame) {
    MidiTrackWriter t;
    // The length 5 includes the closing 0xF7, which is dropped along with the 0xF0, leaving 4
    // bytes. They are kept in the song's sysex buffer, not in the event.
    t.Raw(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).EndOfTrack(10);
    std::optional<platform::MidiSong> song = Parse(MidiFile(0, 480, {t}));
    ASSERT_TRUE(song.has_value());
    ASSERT_EQ(song->events.size(), 1u);
    EXPECT_EQ(song->events[0].status, 0xF0);
    ASSERT_EQ(song->events[0].sysexLength, 4u);
    EXPECT_EQ(std::vector<uint8_t>(song->sysex.begin(), song->sysex.end()),
              (std::vector<uint8_t>{0x7E, 0x7F, 0x09, 0x01}));
}

TEST(MidiFile, RefusesBytesThatHoldNoPiece) {
    MidiTrackWriter t = OneNote();
    std::string good = MidiFile(0, 480, {t});
    // The header chunk takes 14 bytes (id 4, length 4, body 6), hence substr(0, 14). Literals with
    // embedded zeros need an explicit length or the s suffix, or they would be cut at the first
    // zero. A zero division or zero ticks per frame gives no way to turn ticks into time.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"empty", ""},
        {"header only", good.substr(0, 14)},
        {"short header", std::string("MThd\0\0\0\x04\0\0\0\x01", 12)},
        {"zero division", MidiFile(0, 0, {t})},
        {"zero SMPTE ticks", MidiFile(0, 0xE700, {t})},
        {"no track chunk", good.substr(0, 14) + std::string("XTRK\0\0\0\0", 8)},
        {"RIFF of another kind", "RIFF\x04\0\0\0WAVE"s},
        {"truncated RIFF", "RIFF\x04\0"s},
    };
    for (const auto& [name, bytes] : bad) EXPECT_FALSE(Parse(bytes).has_value()) << name;
    EXPECT_FALSE(platform::ParseMidiFile(nullptr, 10).has_value());
}

// A song may hold so many events (tempo changes counted, over every track): a file of more is
// refused as a whole, where it is read no further.
TEST(MidiFile, RefusesMoreEventsThanASongMayHold) {
    MidiTrackWriter conductor;
    conductor.Tempo(0, 400000).Tempo(480, 300000).EndOfTrack(0);
    MidiTrackWriter sysex;
    sysex.Raw(0, {0xF0, 0x01, 0x01, 0xF7}).EndOfTrack(0);
    const std::string oneTrack = MidiFile(0, 480, {OneNote()});                       // 3 events
    // A limit of 5 refuses this file only because tempo changes count: the notes and the
    // system-exclusive message alone make 4.
    const std::string threeTracks = MidiFile(1, 480, {conductor, OneNote(), sysex});  // 2 + 3 + 1
    const std::string wrapped = RiffWrapped(oneTrack);
    const std::vector<std::tuple<const char*, const std::string*, size_t, bool>> cases = {
        {"one track at the limit", &oneTrack, 3, true},
        {"one track over it", &oneTrack, 2, false},
        {"tracks together at the limit", &threeTracks, 6, true},
        {"tracks together over it", &threeTracks, 5, false},
        {"tempo changes counted", &threeTracks, 1, false},
        {"inside a RIFF file", &wrapped, 2, false},
    };
    for (const auto& [name, file, limit, read] : cases) {
        auto song = platform::ParseMidiFile(reinterpret_cast<const uint8_t*>(file->data()), file->size(), limit);
        EXPECT_EQ(song.has_value(), read) << name;
    }
}

// A damaged track ends where the damage starts; what came before still plays.
TEST(MidiFile, DamagedTracksEndAtTheDamage) {
    // Two sound events at ticks 0 and 100, then the damaged bytes after a further delta of 100,
    // with no end-of-track event.
    auto withTail = [](std::initializer_list<uint8_t> tail) {
        MidiTrackWriter t;
        t.NoteOn(0, 0, 60, 100).NoteOff(100, 0, 60);
        t.Raw(100, tail);
        return t;
    };
    const std::vector<std::pair<const char*, MidiTrackWriter>> cases = {
        {"data byte without running status after meta", withTail({0xFF, 0x01, 0x00, 0x00, 0x40, 0x40})},
        {"five-byte delta", withTail({0x90, 60, 1, 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})},
        {"system-exclusive longer than the track", withTail({0xF0, 0x7F, 0x01})},
        {"meta longer than the track", withTail({0xFF, 0x51, 0x40, 0x01})},
        {"status that belongs to no file", withTail({0xF8, 0x90, 60, 100})},
        {"note cut short", withTail({0x90, 60})},
    };
    for (const auto& [name, track] : cases) {
        std::optional<platform::MidiSong> song = Parse(MidiFile(0, 480, {track}));
        ASSERT_TRUE(song.has_value()) << name;
        EXPECT_GE(song->events.size(), 2u) << name;
        // A tail can add one event before its damage: the five-byte delta case has a whole note
        // ahead of the bad delta, as a delta may take four bytes at most.
        EXPECT_LE(song->events.size(), 3u) << name;
        EXPECT_EQ(song->events[1].tick, 100) << name;
    }
    // A chunk whose length runs past the end of the file is read as far as it goes.
    std::string file = MidiFile(0, 480, {OneNote()});
    // Offset 18 follows the 14-byte header and the 4-byte track id, so this is the top byte of the
    // big-endian track length, now far larger than the file.
    file[18] = '\x7F';
    std::optional<platform::MidiSong> song = Parse(file);
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(song->events.size(), 3u);
}

}  // namespace
