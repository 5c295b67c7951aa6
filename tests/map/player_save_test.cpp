/*
 * Checks how the player's part of a save is read and written. Each case starts from Party(), whose
 * content PlayerPartBytes turns into the bytes of a given format. StartSaveReading hands those
 * bytes to the shared SaveDataCursor, so it has to run before each ReadSave, and the cursor's
 * position and overrun flag then tell how the read went.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_cursor.h"
#include "map/game_player.h"
#include "support/map_fixture.h"
#include "support/map_save_writer.h"

namespace {

using namespace testsupport;

// A party whose records, flags and histories all differ from a fresh player's.
PlayerPartContent Party() {
    PlayerPartContent part;
    part.player.characterId = -2;
    part.player.x = 14;
    part.player.graphicFile = "hero.png";
    // The ids run on from the player's -2, so follower 0 is -3 and follower 4 is -7; x runs from
    // 100 to 104, which lets a test tell which record landed in which slot.
    for (size_t i = 0; i < part.followers.size(); ++i) {
        part.followers[i].characterId = -3 - static_cast<int32_t>(i);
        part.followers[i].x = 100 + static_cast<int32_t>(i);
        part.followers[i].through = 1;
    }
    part.moveTogether = 1;
    part.playerFlag = 1;
    part.stepHistory = {6, 6, 2, 4};
    // Three (x, y) pairs. The player keeps them as two parallel lists, X {3, 0, -2} and Y {0, -1,
    // 5}.
    part.pixelSteps = {{{3, 0}}, {{0, -1}}, {{-2, 5}}};
    return part;
}

TEST(PlayerSave, ReadsAndWritesTheCurrentLayout) {
    MapGlobals globals;
    const std::vector<uint8_t> stored = PlayerPartBytes(Party(), 142);
    StartSaveReading(stored, 142);
    Game_Player player;
    ASSERT_TRUE(player.ReadSave());
    // Ending exactly at the last byte shows that no field was skipped or read twice.
    EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(stored.size()));
    EXPECT_EQ(player.x, 14);
    EXPECT_EQ(player.graphicFile, "hero.png");
    ASSERT_EQ(player.followers.size(), 5u);
    EXPECT_EQ(player.followers[4].x, 104);
    EXPECT_EQ(player.followers[4].characterId, -7);
    EXPECT_EQ(player.moveTogether, 1);
    EXPECT_EQ(player.playerFlag, 1);
    EXPECT_EQ(player.stepHistory, (std::vector<int32_t>{6, 6, 2, 4}));
    EXPECT_EQ(player.pixelStepHistoryX, (std::vector<int32_t>{3, 0, -2}));
    EXPECT_EQ(player.pixelStepHistoryY, (std::vector<int32_t>{0, -1, 5}));
    EXPECT_EQ(WriteSavePasses([&] { player.WriteSave(); }), stored);
}

TEST(PlayerSave, Format137HasNoPixelStepsAndKeepsThoseThePlayerHad) {
    MapGlobals globals;
    const std::vector<uint8_t> stored = PlayerPartBytes(Party(), 137);
    StartSaveReading(stored, 137);
    Game_Player player;
    // Values that Party() does not hold, set before the read, so that a read which cleared or
    // replaced them would show.
    player.pixelStepHistoryX = {9};
    player.pixelStepHistoryY = {8};
    ASSERT_TRUE(player.ReadSave());
    EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(stored.size()));
    EXPECT_EQ(player.stepHistory.size(), 4u);
    EXPECT_EQ(player.pixelStepHistoryX, (std::vector<int32_t>{9}));
    EXPECT_EQ(player.pixelStepHistoryY, (std::vector<int32_t>{8}));
}

TEST(PlayerSave, TheFollowerCountKeepsThePartyAtFive) {
    MapGlobals globals;
    // Seven stored followers: all are read, the first five kept, and the part reads on after them.
    PlayerPartContent more = Party();
    more.followers.resize(7);
    // A mark on the first surplus record: slot 4 must still hold 104 afterwards.
    more.followers[5].x = 555;
    const std::vector<uint8_t> seven = PlayerPartBytes(more, 142);
    StartSaveReading(seven, 142);
    Game_Player player;
    ASSERT_TRUE(player.ReadSave());
    EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(seven.size()));
    ASSERT_EQ(player.followers.size(), 5u);
    EXPECT_EQ(player.followers[4].x, 104);
    EXPECT_EQ(player.stepHistory.size(), 4u);

    // Two stored followers: the other three stay as they were.
    PlayerPartContent fewer = Party();
    fewer.followers.resize(2);
    StartSaveReading(PlayerPartBytes(fewer, 142), 142);
    Game_Player small;
    ASSERT_TRUE(small.ReadSave());
    ASSERT_EQ(small.followers.size(), 5u);
    EXPECT_EQ(small.followers[1].x, 101);
    EXPECT_EQ(small.followers[2].x, Game_Player().followers[2].x);
    // The id was not in the bytes, as only -3 and -4 were stored; -5 is what a new player gives
    // its third follower.
    EXPECT_EQ(small.followers[2].characterId, -5);
}

TEST(PlayerSave, DamagedCountsFailWithTheOverrunFlag) {
    MapGlobals globals;
    const std::vector<uint8_t> whole = PlayerPartBytes(Party(), 142);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    PlayerPartContent negative = Party();
    negative.followerCount = -1;
    PlayerPartContent huge = Party();
    huge.followerCount = 0x7FFFFFFF;
    // The step-history count is the int32 after the followers and the two flags.
    std::vector<uint8_t> hugeSteps = whole;
    // Counted back from the end: 3 pairs of 8 bytes, their count of 4, 4 steps of 4 bytes, and the
    // step count itself, 48 bytes in all. Changing the histories in Party() changes this sum.
    const size_t stepCountAt = whole.size() - 4 - 3 * 8 - 4 - 4 * 4;
    ASSERT_EQ(hugeSteps[stepCountAt], 4);
    // The count is stored low byte first, so setting its fourth byte turns 4 into 0x7F000004.
    hugeSteps[stepCountAt + 3] = 0x7F;
    // Leaves one byte of the last four-byte value, so the read runs out only at the very end.
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);
    const Case cases[] = {{"negative follower count", PlayerPartBytes(negative, 142)},
                          {"huge follower count", PlayerPartBytes(huge, 142)},
                          {"huge step count", hugeSteps},
                          {"cut in the pixel steps", cut}};
    for (const Case& c : cases) {
        StartSaveReading(c.bytes, 142);
        Game_Player player;
        EXPECT_FALSE(player.ReadSave()) << c.what;
        EXPECT_TRUE(SaveDataCursor.overrun) << c.what;
        // A failed read must still leave the party at five.
        EXPECT_EQ(player.followers.size(), 5u) << c.what;
    }
}

}  // namespace
