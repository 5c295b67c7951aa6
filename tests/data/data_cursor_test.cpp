#include "data/data_cursor.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "data/text_encoding.h"
#include "support/memory_budget_scope.h"

namespace {

std::vector<uint8_t> BytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

TEST(DataFileCursor, ReadsLittleEndianItemsAndStrings) {
    DataCursor cursor;
    cursor.isUtf8 = 1;
    cursor.Load(BytesOf({0xFE, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 3, 0, 0, 0, 'A', 'B', 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(cursor.ReadInt8(), -2);
    EXPECT_EQ(cursor.ReadInt16(), 0x1234);
    EXPECT_EQ(cursor.ReadInt32(), 0x12345678);
    EXPECT_EQ(cursor.ReadString(), "AB");
    EXPECT_EQ(cursor.ReadString(), "");  // only the NUL: empty, and 5 bytes taken
    EXPECT_EQ(cursor.position, 19);
    EXPECT_FALSE(cursor.overrun);
}

TEST(DataFileCursor, ConvertsCodePageTextButMovesByTheStoredLength) {
    DataCursor cursor;
    cursor.isUtf8 = 0;
    CodePageSlot = 1;
    // "あ" in code page 932 is 82 A0; in UTF-8 it takes three bytes.
    cursor.Load(BytesOf({3, 0, 0, 0, 0x82, 0xA0, 0, 7}));
    EXPECT_EQ(cursor.ReadString(), "\xE3\x81\x82");
    EXPECT_EQ(cursor.position, 7);
    EXPECT_EQ(cursor.ReadInt8(), 7);
}

TEST(DataFileCursor, ReadsPastTheEndFailWithoutMoving) {
    DataCursor cursor;
    cursor.Load(BytesOf({1, 2, 3}));
    EXPECT_EQ(cursor.ReadInt32(), 0);
    EXPECT_TRUE(cursor.overrun);
    EXPECT_EQ(cursor.position, 0);
    cursor.Load(BytesOf({0xFF, 0xFF, 0xFF, 0x7F, 'x'}));  // a string length far beyond the file
    EXPECT_EQ(cursor.ReadString(), "");
    EXPECT_TRUE(cursor.overrun);
    cursor.Load(BytesOf({0xFF, 0xFF, 0xFF, 0xFF}));  // a negative length
    EXPECT_EQ(cursor.ReadString(), "");
    EXPECT_TRUE(cursor.overrun);
    cursor.Load(BytesOf({0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(cursor.FitsCount(2, 4));
    EXPECT_FALSE(cursor.FitsCount(3, 4));
    EXPECT_TRUE(cursor.overrun);
}

// Every read form of the data cursor, given one byte less than it needs: nothing read, the
// position unchanged and the file marked as cut short.
TEST(DataFileCursor, EveryReadFormFailsCleanlyOneByteShort) {
    struct Case {
        const char* form;
        std::vector<uint8_t> bytes;  // the item, with its last byte missing
        std::function<bool(DataCursor&)> read;  // true when the read gave what a failed read gives
    };
    uint8_t run[3] = {9, 9, 9};
    const Case cases[] = {
        {"int8", {}, [](DataCursor& c) { return c.ReadInt8() == 0; }},
        {"uint8", {}, [](DataCursor& c) { return c.ReadUint8() == 0; }},
        {"int16", {1}, [](DataCursor& c) { return c.ReadInt16() == 0; }},
        {"uint16", {1}, [](DataCursor& c) { return c.ReadUint16() == 0; }},
        {"int32", {1, 2, 3}, [](DataCursor& c) { return c.ReadInt32() == 0; }},
        {"run", {1, 2}, [&](DataCursor& c) { return !c.ReadBytes(run, 3); }},
        {"skip", {1, 2}, [](DataCursor& c) { c.Skip(3); return true; }},
        {"string", {3, 0, 0, 0, 'a', 'b'}, [](DataCursor& c) { return c.ReadString().empty(); }},
        {"raw string", {3, 0, 0, 0, 'a', 'b'}, [](DataCursor& c) { return c.ReadRawString().empty(); }},
        {"bounded string", {3, 0, 0, 0, 'a', 'b'}, [](DataCursor& c) { return c.ReadBoundedString(10).empty(); }},
        {"string length", {3, 0, 0}, [](DataCursor& c) { return c.ReadString().empty(); }},
        {"negative string length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, [](DataCursor& c) { return c.ReadString().empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        DataCursor cursor;
        cursor.isUtf8 = 1;
        std::vector<uint8_t> bytes = {0x77};  // one byte before the item
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        cursor.Load(bytes);
        cursor.position = 1;
        EXPECT_TRUE(c.read(cursor));
        EXPECT_TRUE(cursor.overrun);
        EXPECT_EQ(cursor.position, 1);
    }
    EXPECT_EQ(run[0], 0);  // a failed run stores zeros, never bytes from outside the file
}

TEST(SaveDataCursor, CountOnlyPassMeasuresWhatTheRealPassWrites) {
    auto writers = [](SaveCursor& c) {
        c.WriteInt8(-1);
        c.WriteInt16(0x1234);
        c.WriteInt32(-2);
        c.WriteString8("route");
        c.WriteString16("text");
        c.WriteString32("");
    };
    SaveCursor cursor;
    cursor.StartWriting(true);
    writers(cursor);
    int32_t measured = cursor.position;
    EXPECT_TRUE(cursor.buffer.empty());
    cursor.StartWriting(false, static_cast<size_t>(measured));
    writers(cursor);
    EXPECT_EQ(cursor.position, measured);
    EXPECT_EQ(cursor.buffer, BytesOf({0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 6, 'r', 'o', 'u', 't', 'e', 0, 5, 0, 't',
                                    'e', 'x', 't', 0, 1, 0, 0, 0, 0}));

    cursor.LoadForReading(cursor.buffer);
    int8_t a;
    int16_t b;
    int32_t c;
    std::string s8, s16, s32;
    EXPECT_TRUE(cursor.ReadInt8(a) && cursor.ReadInt16(b) && cursor.ReadInt32(c));
    EXPECT_TRUE(cursor.ReadString8(s8) && cursor.ReadString16(s16) && cursor.ReadString32(s32));
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, -2);
    EXPECT_EQ(s8, "route");
    EXPECT_EQ(s16, "text");
    EXPECT_EQ(s32, "");
    EXPECT_EQ(cursor.lastWidth, 1);
    EXPECT_FALSE(cursor.overrun);
}

TEST(SaveDataCursor, OverrunIsStickyAndLeavesThePosition) {
    SaveCursor cursor;
    cursor.LoadForReading(BytesOf({1, 2, 3}));
    int16_t v;
    ASSERT_TRUE(cursor.ReadInt16(v));
    EXPECT_FALSE(cursor.ReadInt16(v));
    EXPECT_TRUE(cursor.overrun);
    EXPECT_EQ(cursor.position, 2);
    int8_t small;
    EXPECT_TRUE(cursor.ReadInt8(small));  // a later read that fits works, the flag stays
    EXPECT_TRUE(cursor.overrun);

    cursor.LoadForReading(BytesOf({9, 0, 'a', 'b'}));  // a 16-bit string longer than the data
    std::string s;
    EXPECT_FALSE(cursor.ReadString16(s));
    EXPECT_TRUE(cursor.overrun);
}

TEST(SaveDataCursor, LongTextsAreCutToWhatTheirFormHolds) {
    SaveCursor cursor;
    cursor.StartWriting(false, 0);
    cursor.WriteString8(std::string(254, 'a'));
    EXPECT_EQ(cursor.buffer[0], 255);
    EXPECT_EQ(cursor.position, 256);
    cursor.StartWriting(false, 0);
    // 300 bytes of three-byte characters: cut to 252 bytes (84 whole characters), length 253.
    std::string kana;
    for (int i = 0; i < 100; ++i) kana += "\xE3\x81\x82";
    cursor.WriteString8(kana);
    EXPECT_EQ(cursor.buffer[0], 253);
    EXPECT_EQ(cursor.position, 254);
    cursor.LoadForReading(cursor.buffer);
    std::string back;
    ASSERT_TRUE(cursor.ReadString8(back));
    EXPECT_EQ(back, kana.substr(0, 252));
}

// Every read form of the save cursor, given one byte less than it needs: false, the flag set,
// nothing stored and the position unchanged.
TEST(SaveDataCursor, EveryReadFormFailsCleanlyOneByteShort) {
    struct Case {
        const char* form;
        std::vector<uint8_t> bytes;  // the item, with its last byte missing
        std::function<bool(SaveCursor&)> read;
    };
    int8_t i8 = 9;
    uint8_t u8 = 9;
    int16_t i16 = 9;
    uint16_t u16 = 9;
    int32_t i32 = 9;
    uint8_t run[3] = {9, 9, 9};
    std::string text = "keep";
    const Case cases[] = {
        {"int8", {}, [&](SaveCursor& c) { return c.ReadInt8(i8); }},
        {"uint8", {}, [&](SaveCursor& c) { return c.ReadUint8(u8); }},
        {"int16", {1}, [&](SaveCursor& c) { return c.ReadInt16(i16); }},
        {"uint16", {1}, [&](SaveCursor& c) { return c.ReadUint16(u16); }},
        {"int32", {1, 2, 3}, [&](SaveCursor& c) { return c.ReadInt32(i32); }},
        {"run", {1, 2}, [&](SaveCursor& c) { return c.ReadBytes(run, 3); }},
        {"string8", {3, 'a', 'b'}, [&](SaveCursor& c) { return c.ReadString8(text); }},
        {"string16", {3, 0, 'a', 'b'}, [&](SaveCursor& c) { return c.ReadString16(text); }},
        {"string32", {3, 0, 0, 0, 'a', 'b'}, [&](SaveCursor& c) { return c.ReadString32(text); }},
        {"string32 negative", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, [&](SaveCursor& c) { return c.ReadString32(text); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        SaveCursor cursor;
        std::vector<uint8_t> bytes = {0x77};  // one byte before the item
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        cursor.LoadForReading(bytes);
        cursor.position = 1;
        EXPECT_FALSE(c.read(cursor));
        EXPECT_TRUE(cursor.overrun);
        EXPECT_EQ(cursor.position, 1);
    }
    EXPECT_EQ(i8, 9);
    EXPECT_EQ(u8, 9);
    EXPECT_EQ(i16, 9);
    EXPECT_EQ(u16, 9);
    EXPECT_EQ(i32, 9);
    EXPECT_EQ(run[0], 9);
    EXPECT_EQ(text, "keep");
}

TEST(SaveDataCursor, UnsignedFormsAndCountsFromTheData) {
    SaveCursor cursor;
    cursor.LoadForReading(BytesOf({0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    ASSERT_TRUE(cursor.ReadUint8(u8) && cursor.ReadUint16(u16));
    EXPECT_EQ(u8, 255);
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(cursor.lastWidth, 2);
    EXPECT_EQ(cursor.Remaining(), 5u);
    EXPECT_TRUE(cursor.FitsCount(1, 4));
    EXPECT_TRUE(cursor.FitsCount(5, 1));
    EXPECT_FALSE(cursor.overrun);
    EXPECT_FALSE(cursor.FitsCount(2, 4));  // a list the data cannot hold is refused before sizing it
    EXPECT_TRUE(cursor.overrun);
    cursor.overrun = false;
    EXPECT_FALSE(cursor.FitsCount(-1, 1));
    EXPECT_TRUE(cursor.overrun);
}

TEST(SaveDataCursor, CodePageSavesConvertTheirStringsButNeverMoveTexts) {
    SaveCursor cursor;
    CodePageSlot = 1;
    // "あ" in code page 932, in the 16-bit, 32-bit and 8-bit forms.
    cursor.LoadForReading(BytesOf({3, 0, 0x82, 0xA0, 0, 3, 0, 0, 0, 0x82, 0xA0, 0, 3, 0x82, 0xA0, 0}));
    cursor.isUtf8 = 0;
    std::string s16, s32, s8;
    ASSERT_TRUE(cursor.ReadString16(s16) && cursor.ReadString32(s32) && cursor.ReadString8(s8));
    EXPECT_EQ(s16, "\xE3\x81\x82");
    EXPECT_EQ(s32, "\xE3\x81\x82");
    EXPECT_EQ(s8, "\x82\xA0");
    EXPECT_EQ(cursor.lastWidth, 3);
    EXPECT_EQ(cursor.position, 16);
}

TEST(DataFileCursor, BoundedStringsAreCutAtACharacter) {
    DataCursor cursor;
    cursor.isUtf8 = 1;
    // "aあい" (7 bytes) into a space of 5 bytes keeps "aあ"; the position moves by the stored length.
    cursor.Load(BytesOf({8, 0, 0, 0, 'a', 0xE3, 0x81, 0x82, 0xE3, 0x81, 0x84, 0, 0x42}));
    EXPECT_EQ(cursor.ReadBoundedString(5), "a\xE3\x81\x82");
    EXPECT_EQ(cursor.position, 12);
    EXPECT_EQ(cursor.ReadUint8(), 0x42);
}

// A file's budget is the data-file budget less the file's own bytes. Blocks are charged as the
// heap takes them (8 bytes more, in steps of 16, at least 32); a text is charged its heap block
// (none while it fits in the string itself, only what it keeps once cut to its space). What passes
// the budget is refused as damage, and the refusal holds until the next file is loaded.
TEST(DataFileCursor, RecordsAreChargedToTheFilesBudget) {
    testsupport::MemoryBudgetScope budget(1000);
    DataCursor cursor;
    cursor.isUtf8 = 1;
    std::vector<uint8_t> bytes = BytesOf({101, 0, 0, 0});
    bytes.insert(bytes.end(), 100, 'x');
    bytes.push_back(0);
    for (uint8_t b : BytesOf({2, 0, 0, 0, 'a', 0})) bytes.push_back(b);
    bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 105);  // the long text again
    cursor.Load(bytes);
    int64_t left = 1000 - static_cast<int64_t>(bytes.size());
    EXPECT_EQ(cursor.budgetLeft, left);
    EXPECT_EQ(cursor.ReadString(), std::string(100, 'x'));
    EXPECT_EQ(cursor.budgetLeft, left -= 112);
    EXPECT_EQ(cursor.ReadString(), "a");
    EXPECT_EQ(cursor.budgetLeft, left);
    EXPECT_EQ(cursor.ReadBoundedString(20), std::string(20, 'x'));
    EXPECT_EQ(cursor.budgetLeft, left -= 32);
    EXPECT_EQ(cursor.WideCopy(std::string(20, 'y')), std::u16string(20, u'y'));
    EXPECT_EQ(cursor.budgetLeft, left -= 64);

    struct Case {
        int64_t count, bytesEach;
        bool fits;
        int64_t charged;
    };
    const Case cases[] = {
        {0, 4, true, 0},
        {1, 1, true, 32},
        {10, 4, true, 48},
        {-1, 4, false, 0},
        {INT32_MAX, 1 << 20, false, 0},  // no overflow of the product
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        DataCursor fresh;
        fresh.Load({});
        const int64_t before = fresh.budgetLeft;
        EXPECT_EQ(fresh.ChargeBlock(c.count, c.bytesEach), c.fits);
        EXPECT_EQ(fresh.overrun, !c.fits);
        if (c.fits) {
            EXPECT_EQ(before - fresh.budgetLeft, c.charged);
        }
    }

    // The rest of the budget fits to the byte; past it the file is damaged, and stays so.
    EXPECT_TRUE(cursor.Charge(cursor.budgetLeft));
    EXPECT_FALSE(cursor.overrun);
    EXPECT_FALSE(cursor.Charge(1));
    EXPECT_TRUE(cursor.overrun);
    EXPECT_FALSE(cursor.Charge(0));
    cursor.Load(BytesOf({1, 0, 0, 0, 0}));
    EXPECT_TRUE(cursor.Charge(0));
    EXPECT_EQ(cursor.budgetLeft, 1000 - 5);
}

TEST(DataFileCursor, WritesEveryItemFormLittleEndian) {
    DataCursor cursor;
    cursor.StartWriting();
    cursor.WriteInt8(-1);
    cursor.WriteInt16(0x1234);
    cursor.WriteInt32(-2);
    cursor.WriteString("ab");
    cursor.WriteText("[x]\r\n");
    EXPECT_EQ(cursor.buffer, BytesOf({0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'a', 'b', 0, '[', 'x', ']',
                                    '\r', '\n'}));
    EXPECT_EQ(cursor.position, 19);
    // What was written reads back through the same cursor.
    cursor.position = 0;
    EXPECT_EQ(cursor.ReadInt8(), -1);
    EXPECT_EQ(cursor.ReadUint16(), 0x1234);
    EXPECT_EQ(cursor.ReadInt32(), -2);
    EXPECT_EQ(cursor.ReadRawString(), "ab");
}

}  // namespace

TEST(SaveDataCursor, OlderCodePageSavesKeepTheirOlderSequencesWhole) {
    // "あ", the older "\\E" (0x01 then code 5, no length byte), "い".
    const std::vector<uint8_t> bytes = BytesOf({9, 0, 0, 0, 0x82, 0xA0, 0x01, 0x05, 0x82, 0xA2, 0x41, 0x42, 0});
    SaveCursor cursor;
    CodePageSlot = 1;
    cursor.LoadForReading(bytes);
    cursor.isUtf8 = 0;
    std::string text;
    SaveFormatVersion = 124;
    ASSERT_TRUE(cursor.ReadString32(text));
    EXPECT_EQ(text, "\xE3\x81\x82\x01\x05\xE3\x81\x84" "AB");
    // From format 125 on the byte after the mark is a length: five bytes follow unconverted.
    cursor.LoadForReading(bytes);
    cursor.isUtf8 = 0;
    SaveFormatVersion = 142;
    ASSERT_TRUE(cursor.ReadString32(text));
    EXPECT_EQ(text, "\xE3\x81\x82\x01\x05\x82\xA2" "AB");
}
