/*
 * Checks how input frames are packed into runs, saved, read back and played. A record is two
 * parallel arrays: `codes` holds a run length or a mark, and `values` holds the flags of that run
 * or the number of that mark. Recording gathers equal frames in a pending run, which moves into
 * the arrays when the flags change, the run is full or a mark is added. Playback counts the codes
 * down in place. The playback flags, generator, save cursor and active record are globals, so a
 * test sets the ones it relies on.
 */
#include "services/input_replay.h"

#include <gtest/gtest.h>


#include "data/data_cursor.h"
#include "services/game_random.h"
#include "support/replay_part_writer.h"

namespace {

using testsupport::ReplayPair;

struct Flags {
    uint8_t up = 0, down = 0, left = 0, right = 0, decide = 0, cancel = 0, sub = 0, fourth = 0;
    // The bit order has to agree with the kReplay flags the tests compare against: up and decide
    // together give 1 | 16 = 17.
    uint8_t Packed() const {
        return up | down << 1 | left << 2 | right << 3 | decide << 4 | cancel << 5 | sub << 6 | fourth << 7;
    }
};

Flags Play(InputReplay& replay) {
    Flags f;
    replay.PlayFrame(f.up, f.down, f.left, f.right, f.decide, f.cancel, f.sub, f.fourth);
    return f;
}

class InputReplayTest : public ::testing::Test {
protected:
    // These flags outlive a test, so one that starts playback would otherwise leave the next in
    // playback mode.
    void SetUp() override {
        ReplayPlaybackOn = 0;
        ReplayEnded = 0;
    }
    void TearDown() override {
        ReplayPlaybackOn = 0;
        ReplayEnded = 0;
    }
};

TEST_F(InputReplayTest, StartsWithASeedMarkOfTheGeneratorState) {
    GameRandom(kRandomSet, 4242);
    InputReplay replay;
    ASSERT_EQ(replay.codes.size(), 1u);
    EXPECT_EQ(replay.codes[0], kReplaySeedMark);
    EXPECT_EQ(replay.values[0], 4242);
    EXPECT_EQ(replay.FirstSeed(), 4242u);
}

TEST_F(InputReplayTest, RecordsRunsAndSplitsLongOnesAt240Frames) {
    InputReplay replay;
    // One frame more than a run can hold: the first 240 become a stored pair and the last stays
    // pending.
    for (int i = 0; i < 241; ++i) replay.RecordFrame(true, false, false, false, true, false, false, false);
    ASSERT_EQ(replay.codes.size(), 2u);
    EXPECT_EQ(replay.codes[1], 240);
    EXPECT_EQ(replay.values[1], kReplayUp | kReplayDecide);
    EXPECT_EQ(replay.pendingRun, 1);
    EXPECT_EQ(replay.pendingFlags, kReplayUp | kReplayDecide);

    replay.RecordFrame(false, false, false, false, false, false, false, true);
    replay.RecordFrame(false, false, false, false, false, false, false, true);
    ASSERT_EQ(replay.codes.size(), 3u);
    EXPECT_EQ(replay.codes[2], 1);  // the pending frame of the long run
    EXPECT_EQ(replay.pendingRun, 2);
    // A mark has to come after the frames recorded before it, so the two pending frames are stored
    // at index 3 and the mark at index 4.
    replay.AddSeedMark(77);
    ASSERT_EQ(replay.codes.size(), 5u);
    EXPECT_EQ(replay.codes[3], 2);
    EXPECT_EQ(replay.values[3], kReplayFourth);
    EXPECT_EQ(replay.codes[4], kReplaySeedMark);
    EXPECT_EQ(replay.values[4], 77);
    EXPECT_EQ(replay.pendingRun, 0);
}

TEST_F(InputReplayTest, PlaysRunsInPlaceThenEnds) {
    InputReplay replay;
    // Marks take no frame of their own, so the runs 2, 1, 0 and 1 give four playable frames.
    replay.codes = {kReplaySeedMark, 2, kReplaySeedMark, 1, 0, 1};
    replay.values = {5, kReplayLeft | kReplaySub, 9, 0, kReplayUp, kReplayRight};
    EXPECT_EQ(Play(replay).Packed(), kReplayLeft | kReplaySub);
    EXPECT_EQ(Play(replay).Packed(), kReplayLeft | kReplaySub);
    EXPECT_EQ(Play(replay).Packed(), 0);             // a run whose flags are 0
    EXPECT_EQ(Play(replay).Packed(), kReplayRight);  // the spent code 0 is passed over
    EXPECT_EQ(replay.framesPlayed, 4);
    EXPECT_EQ(replay.codes[1], 0);  // playback uses the record up
    EXPECT_EQ(ReplayEnded, 0);
    // The end shows only in the call that finds nothing left, not in the one that plays the last
    // frame. That call returns no keys but is still counted.
    EXPECT_EQ(Play(replay).Packed(), 0);
    EXPECT_EQ(ReplayEnded, 1);
    EXPECT_EQ(replay.framesPlayed, 5);
}

TEST_F(InputReplayTest, SeedChecksOnlyReportAndPlayGoesOn) {
    InputReplay replay;
    replay.codes.assign(12, kReplaySeedMark);
    replay.values.assign(12, 0);
    replay.codes[3] = kReplaySeedCheck;   // before index 10: not compared
    replay.codes[11] = kReplaySeedCheck;  // compared, and differs
    replay.values[11] = 1;
    replay.codes.push_back(1);
    replay.values.push_back(kReplayDown);
    GameRandom(kRandomSet, 99);
    // One call walks over all twelve marks to the run behind them.
    EXPECT_EQ(Play(replay).Packed(), kReplayDown);
    EXPECT_EQ(ReplayEnded, 0);
}

TEST_F(InputReplayTest, SavesCarryNoReplay) {
    InputReplay replay;
    for (int i = 0; i < 10; ++i) replay.RecordFrame(i & 1, false, false, false, false, false, false, false);
    SaveDataCursor.StartWriting(false, 0);
    ASSERT_TRUE(replay.WriteSave());
    EXPECT_EQ(SaveDataCursor.buffer, std::vector<uint8_t>{0});

    // Reading into the filled record shows that a flag of 0 clears it, opening seed mark included.
    SaveDataCursor.LoadForReading(SaveDataCursor.buffer);
    ASSERT_TRUE(replay.ReadSave());
    EXPECT_TRUE(replay.codes.empty());
    EXPECT_TRUE(replay.values.empty());
    EXPECT_EQ(replay.pendingRun, 0);
    EXPECT_FALSE(SaveDataCursor.overrun);
}

TEST_F(InputReplayTest, ReadsTheFullFormWithWideValuesForMarks) {
    InputReplay replay;
    // Marks and runs are mixed because the value width depends on the code: a wrong width would
    // shift the pairs after it.
    SaveDataCursor.LoadForReading(testsupport::ReplayPartBytes(
        {{kReplaySeedMark, -5}, {3, kReplayUp | kReplayFourth}, {kReplaySeedCheck, 0x12345678}, {240, 0}}));
    ASSERT_TRUE(replay.ReadSave());
    EXPECT_EQ(replay.codes, (std::vector<uint8_t>{kReplaySeedMark, 3, kReplaySeedCheck, 240}));
    EXPECT_EQ(replay.values, (std::vector<int32_t>{-5, kReplayUp | kReplayFourth, 0x12345678, 0}));
    EXPECT_EQ(SaveDataCursor.Remaining(), 0u);
    // Values are signed but seeds are not, so -5 comes back as 4294967291.
    EXPECT_EQ(replay.FirstSeed(), static_cast<uint32_t>(-5));
}

TEST_F(InputReplayTest, RefusesCountsThatTheDataCannotHold) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a count far beyond the data", testsupport::ReplayPartBytes({{1, 0}}, 0x7FFFFFFF)},
        {"a negative count", testsupport::ReplayPartBytes({{1, 0}}, -1)},
        {"one pair more than stored", testsupport::ReplayPartBytes({{1, 0}, {2, 0}}, 3)},
        {"a wide value cut short",
         [] {
             auto b = testsupport::ReplayPartBytes({{kReplaySeedMark, 1}});
             b.pop_back();
             return b;
         }()},
        {"no count at all", {1, 0, 0}},
        {"no flag", {}},
    };
    for (const Case& c : cases) {
        InputReplay replay;
        SaveDataCursor.LoadForReading(c.bytes);
        EXPECT_FALSE(replay.ReadSave()) << c.what;
        EXPECT_TRUE(SaveDataCursor.overrun) << c.what;
        // No row stores more than two pairs, so a larger size would mean the arrays were sized
        // from the count.
        EXPECT_LE(replay.codes.size(), 2u) << c.what;
    }
}

TEST_F(InputReplayTest, PassesKeepAPlayingRecordAndSeedTheGenerator) {
    GameRandom(kRandomSet, 1000);
    PrepareInputReplayForPass();
    EXPECT_EQ(ActiveInputReplay.FirstSeed(), 1000u);

    InputReplay recorded;
    recorded.codes = {kReplaySeedMark, 5};
    recorded.values = {31337, kReplayCancel};
    BeginReplayPlayback(recorded);
    // A different state is set first, so reading 31337 proves that the pass seeded the generator
    // from the kept record.
    GameRandom(kRandomSet, 1);
    PrepareInputReplayForPass();
    EXPECT_EQ(GameRandom(kRandomRead), 31337u);
    EXPECT_EQ(ActiveInputReplay.codes, recorded.codes);
    EXPECT_EQ(ReplayPlaybackOn, 1);
}

}  // namespace
