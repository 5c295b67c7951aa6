/*
 * Checks how a character is read from and written to save data. A CharacterRecordContent describes
 * a record, RecordBytes encodes it for a chosen format number, and StartSaveReading puts the bytes
 * behind the shared SaveDataCursor that ReadSave advances. Besides the fields, the tests look at
 * the cursor: its position shows that a record was consumed to its last byte, and its overrun flag
 * that data ran out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_cursor.h"
#include "map/game_character.h"
#include "support/map_fixture.h"
#include "support/map_save_writer.h"
#include "support/records_writer.h"

namespace {

using namespace testsupport;

// A record whose every field differs from the constructor's value.
CharacterRecordContent Busy() {
    // Distinct values help to show a row that is skipped or read in another's place.
    CharacterRecordContent c;
    c.characterId = 12;
    c.x = 9;
    c.y = 7;
    c.altitude = 6;
    c.tileGraphic = 40;
    c.graphicFile = "people/guard.png";
    c.opacity = 180;
    c.blendMode = 2;
    c.direction = 4;
    c.pattern = 0;
    c.routeForced = 1;
    c.through = 1;
    // Commands with no arguments, with a negative one and with a text give the route a varying
    // length, so a misread command would shift what follows.
    c.route = Route({Step(3), Step(21, {2, -1}), Step(44, {5}, "x")}, kRouteRepeat);
    c.savedRoute = Route({Step(1)});
    c.moveType = 2;
    c.moveSpeed = 5;
    c.moveFrequency = 2;
    c.animSpeed = 4;
    c.routeIndex = 2;
    c.savedRouteIndex = 1;
    c.directionFix = 1;
    c.alwaysOnTop = 1;
    c.locked = 1;
    c.reservedList = {7, -8};
    c.walkAnime = 0;
    c.stepAnime = 1;
    c.colorLoop = {0x64C832, 30, 11, 1};
    c.stepUnit = 2;
    c.opacityFade = {-60, 20, 5};
    // The empty middle name has to keep its slot, or the third overlay would move to the second.
    c.overlays = {"hat.png", "", "cape.png"};
    c.fixedCell = 3;
    c.useMaskScreen = 1;
    c.pixelOffsetX = 5;
    c.pixelOffsetY = 9;
    c.keepWalkAnimation = 1;
    c.restPattern = 2;
    c.pageDirection = 8;
    return c;
}

std::vector<uint8_t> RecordBytes(const CharacterRecordContent& c, int format) {
    ByteWriter out;
    WriteCharacterRecord(out, c, format);
    return out.Data();
}

TEST(CharacterSave, ReadsAndWritesTheCurrentLayout) {
    MapGlobals globals;
    const CharacterRecordContent busy = Busy();
    const std::vector<uint8_t> stored = RecordBytes(busy, 142);
    StartSaveReading(stored, 142);
    Game_Character c;
    ASSERT_TRUE(c.ReadSave());
    // Reading has to stop exactly at the end; a remainder or an excess would throw off the next
    // record in a save.
    EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(stored.size()));
    EXPECT_EQ(c.characterId, 12);
    // A half tile is 64 quarter pixels and an offset pixel is 4, so x gives 576 + 20 = 596 and y
    // gives 448 + 36 = 484.
    EXPECT_EQ(c.realX, 9 * 64 + 4 * 5);  // the pixel offsets move the drawn position
    EXPECT_EQ(c.realY, 7 * 64 + 4 * 9);
    EXPECT_EQ(c.graphicFile, "people/guard.png");
    EXPECT_EQ(c.route.commands.size(), 3u);
    EXPECT_EQ(c.route.commands[1].arguments, (std::vector<int32_t>{2, -1}));
    EXPECT_EQ(c.moveFrequency, 2);
    EXPECT_EQ(c.animSpeed, 4);
    EXPECT_EQ(c.reservedList, (std::vector<int32_t>{7, -8}));
    EXPECT_EQ(c.colorLoopColor, 0x64C832);
    EXPECT_EQ(c.opacityTarget, -60);
    EXPECT_EQ(c.opacityDuration, 20);
    EXPECT_EQ(c.opacityFramesLeft, 5);
    EXPECT_EQ(c.overlayGraphics, (std::vector<std::string>{"hat.png", "", "cape.png"}));
    EXPECT_EQ(c.pageDirection, 8);
    // Written again, the record gives the same bytes.
    EXPECT_EQ(WriteSavePasses([&] { c.WriteSave(); }), stored);
}

// Rows that a format lacks must keep the constructor's values, and the cursor must still end at
// the record's last byte.
TEST(CharacterSave, OlderFormatsLeaveTheRowsTheyLack) {
    // The numbers lie on both sides of each change of layout tested below, such as 111 and 112 for
    // walkAnime or 132 and 133 for the opacity fade.
    const int formats[] = {111, 112, 114, 115, 119, 120, 132, 133, 137, 138, 139, 140};
    for (int format : formats) {
        MapGlobals globals;
        const CharacterRecordContent busy = Busy();
        const std::vector<uint8_t> stored = RecordBytes(busy, format);
        StartSaveReading(stored, format);
        Game_Character c;
        // An untouched character supplies the expected defaults, so they are not repeated here as
        // numbers.
        const Game_Character fresh;
        ASSERT_TRUE(c.ReadSave()) << format;
        EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(stored.size())) << format;
        EXPECT_EQ(c.locked, 1) << format;  // the rows of every format
        EXPECT_EQ(c.walkAnime, format >= 112 ? 0 : fresh.walkAnime) << format;
        EXPECT_EQ(c.colorLoopFrames, format >= 115 ? 30 : fresh.colorLoopFrames) << format;
        EXPECT_EQ(c.stepUnit, format >= 120 ? 2 : fresh.stepUnit) << format;
        EXPECT_EQ(c.opacityTarget, format >= 133 ? -60 : fresh.opacityTarget) << format;
        EXPECT_EQ(c.overlayGraphics.size(), format >= 138 ? 3u : 0u) << format;
        EXPECT_EQ(c.fixedCell, format >= 138 ? 3 : fresh.fixedCell) << format;
        EXPECT_EQ(c.useMaskScreen, format >= 138 ? 1 : fresh.useMaskScreen) << format;
        EXPECT_EQ(c.pixelOffsetX, format >= 138 ? 5 : 0) << format;
        // The stored offset of 5 pixels adds 20 quarter pixels; formats before 138 have no offset
        // and stay at 576.
        EXPECT_EQ(c.realX, 9 * 64 + (format >= 138 ? 20 : 0)) << format;
        EXPECT_EQ(c.keepWalkAnimation, format >= 139 ? 1 : 0) << format;
        EXPECT_EQ(c.restPattern, format >= 140 ? 2 : fresh.restPattern) << format;
        EXPECT_EQ(c.pageDirection, format >= 140 ? 8 : fresh.pageDirection) << format;
    }
}

TEST(CharacterSave, DamagedRecordsFailCleanly) {
    MapGlobals globals;
    const std::vector<uint8_t> stored = RecordBytes(Busy(), 142);
    // Cuts the record at each length short of the full one, from empty to one byte missing, so
    // that the data runs out inside each field in turn.
    for (size_t length = 0; length < stored.size(); ++length) {
        StartSaveReading(std::vector<uint8_t>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(length)),
                         142);
        Game_Character c;
        EXPECT_FALSE(c.ReadSave()) << length;
        EXPECT_TRUE(SaveDataCursor.overrun) << length;
    }

    // Counts beyond the bytes that follow are refused before anything is sized from them.
    CharacterRecordContent plain;
    std::vector<uint8_t> bytes = RecordBytes(plain, 142);
    // Offset of the reserved list's count in a record with default contents: 16 + 5 + 3 + 8 + 2 +
    // 20 + 12 + 3 = 69. A change to the fields before it, or to their default lengths, has to be
    // carried over here.
    const size_t reservedAt = 4 * 4 + 5 + 3 + 4 * 2 + 2 + 2 * 10 + 6 * 2 + 3;
    ASSERT_EQ(bytes[reservedAt], 0);
    // The largest 32-bit count, and a negative one that would turn huge if taken as unsigned.
    for (int32_t count : {0x7FFFFFFF, -1}) {
        std::vector<uint8_t> damaged = bytes;
        // Lowest byte first: 0x7FFFFFFF is stored as FF FF FF 7F.
        for (int i = 0; i < 4; ++i)
            damaged[reservedAt + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
        StartSaveReading(damaged, 142);
        Game_Character c;
        EXPECT_FALSE(c.ReadSave()) << count;
        EXPECT_TRUE(SaveDataCursor.overrun);
    }
}

TEST(CharacterSave, OverlayNamesAreKeptToTheirLimit) {
    MapGlobals globals;
    CharacterRecordContent c;
    // The name is longer than the limit; reading still succeeds and keeps its beginning.
    c.overlays = {std::string(300, 'a')};
    StartSaveReading(RecordBytes(c, 142), 142);
    Game_Character read;
    ASSERT_TRUE(read.ReadSave());
    EXPECT_EQ(read.overlayGraphics, (std::vector<std::string>{std::string(kMaxOverlayNameBytes, 'a')}));

    // Positions from a save are kept where no position arithmetic can overflow.
    c.x = 0x7FFFFFFF;
    c.y = -0x7FFFFFFF;
    StartSaveReading(RecordBytes(c, 142), 142);
    // A position out of range is limited rather than refused, so the record still loads.
    ASSERT_TRUE(read.ReadSave());
    EXPECT_EQ(read.x, 1 << 20);
    EXPECT_EQ(read.y, -(1 << 20));
    EXPECT_EQ(read.realX, (1 << 20) * 64);
}

}  // namespace
