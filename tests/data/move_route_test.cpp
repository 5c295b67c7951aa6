#include "data/move_route.h"

#include <gtest/gtest.h>

#include "data/data_cursor.h"
#include "data/text_encoding.h"
#include "support/records_writer.h"

namespace {

using testsupport::ByteWriter;
using testsupport::Route;
using testsupport::Step;
using testsupport::WriteMoveRoute;

std::vector<uint8_t> RouteBytes(const MoveRoute& route) {
    ByteWriter out;
    WriteMoveRoute(out, route);
    return out.Data();
}

// Writes the route through MoveRoute::WriteSave after a measuring pass; the measured size must
// match what the real pass writes.
std::vector<uint8_t> SavedBytes(const MoveRoute& route) {
    SaveDataCursor.StartWriting(true);
    route.WriteSave();
    int32_t measured = SaveDataCursor.position;
    SaveDataCursor.StartWriting(false, static_cast<size_t>(measured));
    EXPECT_TRUE(route.WriteSave());
    EXPECT_EQ(SaveDataCursor.position, measured);
    return SaveDataCursor.buffer;
}

TEST(MoveRoute, TakesTheSixStoredBytesInTheirOrderAndNamesTheOptionBits) {
    ByteWriter out;
    out.Int8(3).Int8(4).Int8(5).Int8(1).Int8(0x21).Int8(1).Int32(0);
    DataFileCursor.Load(out.Data());
    MoveRoute route;
    route.commands.resize(2);
    ASSERT_TRUE(ReadMoveRoute(route, false));
    EXPECT_EQ(route.animationSpeed, 3);
    EXPECT_EQ(route.moveSpeed, 4);
    EXPECT_EQ(route.moveFrequency, 5);
    EXPECT_EQ(route.moveType, 1);
    EXPECT_EQ(route.routeFlags & kRouteRepeat, kRouteRepeat);
    EXPECT_TRUE(route.commands.empty());
    EXPECT_EQ(DataFileCursor.position, 10);

    struct Bit {
        int (MoveRoute::*accessor)() const;
        int bit;
    };
    const Bit bits[] = {{&MoveRoute::StepAnimeOption, 0},      {&MoveRoute::WalkAnimeOption, 1},
                        {&MoveRoute::DirectionFixOption, 2},   {&MoveRoute::ThroughOption, 3},
                        {&MoveRoute::AlwaysOnTopOption, 4},    {&MoveRoute::FullHeightOption, 5},
                        {&MoveRoute::HalfTileShiftYOption, 6}, {&MoveRoute::HalfTileShiftXOption, 7}};
    for (const Bit& b : bits) {
        MoveRoute r;
        r.options = static_cast<uint8_t>(1 << b.bit);
        for (const Bit& other : bits) EXPECT_EQ((r.*other.accessor)(), other.bit == b.bit ? 1 : 0) << b.bit;
    }
    // 0x21: step animation and full-height collision.
    EXPECT_EQ(route.StepAnimeOption() + route.FullHeightOption(), 2);
    EXPECT_EQ(route.WalkAnimeOption() + route.ThroughOption(), 0);
}

TEST(MoveRoute, SaveRoundTripIsByteExact) {
    MoveRoute route = Route({Step(1), Step(12, {4, -7, 1000000}), Step(40, {}, "hero.png"),
                             Step(41, {2}, std::string(kMaxMoveCommandTextBytes, 'x'))},
                            kRouteRepeat | kRouteWaitForEnd);
    route.moveType = 3;
    route.options = 0xA5;
    std::vector<uint8_t> stored = RouteBytes(route);

    SaveDataCursor.LoadForReading(stored);
    MoveRoute read;
    ASSERT_TRUE(ReadMoveRoute(read, true));
    EXPECT_FALSE(SaveDataCursor.overrun);
    EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(stored.size()));
    ASSERT_EQ(read.commands.size(), 4u);
    EXPECT_EQ(read.commands[1].arguments, (std::vector<int32_t>{4, -7, 1000000}));
    EXPECT_EQ(read.commands[3].text.size(), kMaxMoveCommandTextBytes);
    EXPECT_EQ(SavedBytes(read), stored);

    // The data-file form is the same layout.
    DataFileCursor.Load(stored);
    MoveRoute fromFile;
    ASSERT_TRUE(ReadMoveRoute(fromFile, false));
    EXPECT_EQ(SavedBytes(fromFile), stored);
}

TEST(MoveRoute, StepTextsAreTakenAsStoredInDataFiles) {
    // Step texts are never converted, even in a file whose text is in the game's code page.
    ByteWriter out;
    out.Int8(40).Int8(0).Int8(4).Bytes("\x82\xA0" "a").Int8(0);
    out.Int8(41).Int8(0).Int8(0);  // length 0: an empty text
    DataFileCursor.Load(out.Data());
    DataFileCursor.isUtf8 = 0;
    MoveCommand step;
    ASSERT_TRUE(ReadMoveCommand(step, false));
    EXPECT_EQ(step.text, "\x82\xA0" "a");
    ASSERT_TRUE(ReadMoveCommand(step, false));
    EXPECT_EQ(step.code, 41);
    EXPECT_EQ(step.text, "");
    DataFileCursor.isUtf8 = 1;
}

TEST(MoveRoute, TooLongStepsAreSavedWithLengthsThatAgreeWithTheirBytes) {
    // A text of 300 bytes does not fit the 8-bit length: the first 254 bytes are kept (length byte
    // 255), and the route reads back whole. More than 255 arguments are cut the same way.
    std::vector<int32_t> manyArguments(300);
    for (size_t i = 0; i < manyArguments.size(); ++i) manyArguments[i] = static_cast<int32_t>(i);
    MoveRoute route = Route({Step(40, {}, std::string(300, 'a')), Step(7, manyArguments, "t")});
    std::vector<uint8_t> saved = SavedBytes(route);
    EXPECT_EQ(saved[10 + 2], 255);  // after the six bytes, the count, code and argument count

    SaveDataCursor.LoadForReading(saved);
    MoveRoute read;
    ASSERT_TRUE(ReadMoveRoute(read, true));
    EXPECT_FALSE(SaveDataCursor.overrun);
    EXPECT_EQ(SaveDataCursor.position, static_cast<int32_t>(saved.size()));
    EXPECT_EQ(read.commands[0].text, std::string(kMaxMoveCommandTextBytes, 'a'));
    ASSERT_EQ(read.commands[1].arguments.size(), kMaxMoveCommandArguments);
    EXPECT_EQ(read.commands[1].arguments.back(), 254);
    EXPECT_EQ(read.commands[1].text, "t");

    // Long texts in UTF-8 are cut at a character boundary; texts in the game's code page (stored
    // as the file held them) at the byte limit, whatever their bytes look like.
    struct Case {
        std::string text;
        size_t kept;
    };
    const Case cases[] = {
        {std::string(253, 'a') + "\xE3\x81\x82", 253},  // "あ" in UTF-8 would pass byte 254
        {[] {
             std::string t;
             for (int i = 0; i < 150; ++i) t += "\x82\xA0";  // "あ" x 150 in code page 932
             return t;
         }(),
         254},
    };
    for (const Case& c : cases) {
        SaveDataCursor.LoadForReading(SavedBytes(Route({Step(40, {}, c.text)})));
        MoveRoute back;
        ASSERT_TRUE(ReadMoveRoute(back, true));
        EXPECT_EQ(back.commands[0].text, c.text.substr(0, c.kept)) << c.kept;
    }
}

TEST(MoveRoute, StepCountsAreCheckedOnBothCursors) {
    struct Case {
        int32_t count;
        size_t stepsStored;
        bool readable;
    };
    const Case cases[] = {
        {65536, 65536, true},        // the most a route may hold
        {65537, 65537, false},       // one more is refused even though the bytes are there
        {-1, 0, false},              // negative
        {0x7FFFFFFF, 1, false},      // far beyond the limit
        {65536, 10, false},          // within the limit but more than the bytes hold
        {3, 2, false},               // one step short
    };
    for (const Case& c : cases) {
        ByteWriter out;
        out.Int8(3).Int8(3).Int8(3).Int8(0).Int8(3).Int8(2).Int32(c.count);
        for (size_t i = 0; i < c.stepsStored; ++i) out.Int8(1).Int8(0).Int8(0);
        for (bool fromSave : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.count << (fromSave ? " save" : " file"));
            DataFileCursor.Load(out.Data());
            SaveDataCursor.LoadForReading(out.Data());
            MoveRoute route;
            route.commands = {Step(9)};
            EXPECT_EQ(ReadMoveRoute(route, fromSave), c.readable);
            bool overrun = fromSave ? SaveDataCursor.overrun : DataFileCursor.overrun;
            EXPECT_EQ(overrun, !c.readable);
            // A refused count is refused before the steps are touched.
            EXPECT_EQ(route.commands.size(), c.readable ? static_cast<size_t>(c.count) : 1u);
        }
    }
}

TEST(MoveRoute, SaveDataCutShortAnywhereIsRefused) {
    std::vector<uint8_t> stored = RouteBytes(Route({Step(12, {1, 2}, "abc"), Step(40, {}, "x")}));
    for (size_t length = 0; length < stored.size(); ++length) {
        SaveDataCursor.LoadForReading(std::vector<uint8_t>(stored.begin(), stored.begin() + length));
        MoveRoute route;
        EXPECT_FALSE(ReadMoveRoute(route, true)) << length;
        EXPECT_TRUE(SaveDataCursor.overrun) << length;
    }
}

}  // namespace
