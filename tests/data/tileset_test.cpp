/*
 * Exercises the tile-set loader end to end, through real files and not through its inner steps. A
 * test describes its content in a TilesetFileContent, TilesetFileBytes turns that into bytes, and
 * LoadBytes writes them to a temporary data folder, runs LoadTilesets on them and hands back the
 * result together with what was printed to stderr. Damage is put in after serialising, by cutting
 * or patching the bytes, or before it through the marker and trailer fields. A successful load
 * replaces the content of the list, while a refused one must leave it as it was, which the tests
 * detect by naming the default tile set "kept".
 */
#include "data/tileset.h"

#include <gtest/gtest.h>

#include "data/data_cursor.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "support/data_path_scope.h"
#include "support/memory_budget_scope.h"
#include "support/records_writer.h"
#include "support/temp_folder.h"

namespace {

using namespace testsupport;

// Searched for as a substring of the captured stderr, so the text that follows the caption is not
// checked.
const char* const kFileFailureCaption = "[ファイル読み込みエラー]";
// The first line is an empty caption in its brackets; the search needs both lines together, so
// this message can't be mistaken for the captioned failure above.
const char* const kMarkerMessage = "[]\nタイルセットのロードに失敗しました、ファイル破損の可能性があります";

// What one load gave: the loader's return value and whatever it printed to stderr meanwhile.
struct Load {
    bool loaded = false;
    std::string messages;
};

// Writes the bytes under the loader's own file name, points the data path at them and loads into
// the caller's list. Google Test allows one stderr capture at a time, so a caller must have ended
// its own capture before calling this.
Load LoadBytes(TilesetList& list, const std::vector<uint8_t>& bytes) {
    // Static, so the calls share one folder and write the same file name again; a test that needs
    // the file to be missing has to use a folder of its own.
    static TempFolder data;
    data.Write(kTilesetFileName, AsText(bytes));
    testing::internal::CaptureStderr();
    Load result;
    DataPathScope scope(data.Path() + "/");
    result.loaded = LoadTilesets(list);
    result.messages = testing::internal::GetCapturedStderr();
    return result;
}

// Counts upwards from `first`: Sequence(1, 3) gives 1, 2, 3. Starting at 1 keeps stored values
// apart from the zeros that widening inserts.
std::vector<int32_t> Sequence(int32_t first, size_t count) {
    std::vector<int32_t> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = first + static_cast<int32_t>(i);
    return values;
}

// Builds a tile set named "Field" with images "image0", "image1" and so on. The tag and flag
// tables are independent and may differ in length.
TilesetEntry NamedTileset(size_t images, std::vector<uint8_t> tags, std::vector<int32_t> flags) {
    TilesetEntry content;
    content.name = "Field";
    for (size_t i = 0; i < images; ++i) content.images.push_back("image" + std::to_string(i));
    content.terrainTags = std::move(tags);
    content.chipFlags = std::move(flags);
    return content;
}

TEST(TilesetList, NewListHoldsOneDefaultTileset) {
    TilesetList list;
    ASSERT_EQ(list.Count(), 1);
    const TilesetRecord& r = list.tilesets[0];
    ASSERT_EQ(r.terrainTags.size(), 32u);
    // The default terrain tag of a chip is its own index, unlike the tags inserted by widening,
    // which are 0.
    EXPECT_EQ(r.terrainTags[31], 31);
    EXPECT_EQ(r.chipFlags, std::vector<int32_t>(32, 0));
}

TEST(TilesetList, OlderFormatsAreWidenedToTheCurrentChipLayout) {
    // 24 stored chips: 8 autotile chips and 16 base tiles in formats 1 and 2; 16 autotile chips
    // and 8 base tiles in format 3; format 4 as stored.
    std::vector<int32_t> stored = Sequence(1, 24);
    stored[0] = 0x10;   // implies 0x200 in formats 1 and 2
    // Format 1 keeps the low byte of a flag, so 0x100 is stored there as 0 and implies nothing; in
    // format 2 it survives and becomes 0x300.
    stored[9] = 0x100;  // likewise
    std::vector<uint8_t> tags(24);
    // Tags run from 100 to 123, so none of them can pass for an inserted 0.
    for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<uint8_t>(100 + i);

    for (int format = 1; format <= 4; ++format) {
        SCOPED_TRACE(format);
        TilesetFileContent file;
        file.format = format;
        file.tilesets = {NamedTileset(32, tags, stored)};
        TilesetList list;
        Load load = LoadBytes(list, TilesetFileBytes(file));
        ASSERT_TRUE(load.loaded) << load.messages;
        EXPECT_EQ(load.messages, "");
        // The loader leaves the format of the file it read in this global.
        EXPECT_EQ(TilesetFormat, format);
        ASSERT_EQ(list.Count(), 1);
        const TilesetRecord& r = list.tilesets[0];
        EXPECT_EQ(r.name, "Field");
        EXPECT_EQ(r.wideName, u"Field");
        // Images beyond what the format stores are empty.
        size_t images = format == 4 ? 32 : format == 3 ? 16 : 8;
        for (size_t i = 0; i < 32; ++i) EXPECT_EQ(r.imageFiles[i], i < images ? "image" + std::to_string(i) : "") << i;
        EXPECT_EQ(r.wideImageFiles[1], u"image1");

        // The expected tables are built here independently of the loader. The order matters: flags
        // are cut to a byte before the 0x110 test, and the gap at 8 goes in before the one at 16.
        // The 24 chips thus become 48 in formats 1 and 2, 40 in format 3, and stay 24 in format 4.
        std::vector<int32_t> flags(stored);
        // Format 1 stores one byte per chip.
        if (format == 1)
            for (int32_t& f : flags) f &= 0xFF;
        std::vector<uint8_t> expectedTags(tags);
        if (format <= 2) {
            // Besides the two flags set by hand, the sequence values 16 to 24 contain bit 0x10 and
            // so gain 0x200 as well.
            for (int32_t& f : flags)
                if (f & 0x110) f |= 0x200;
            flags.insert(flags.begin() + 8, 8, 0);
            expectedTags.insert(expectedTags.begin() + 8, 8, 0);
        }
        if (format <= 3) {
            // In formats 1 and 2 this position counts the gap already inserted at 8: the chip
            // stored at index 8 moves to 16, then to 32.
            flags.insert(flags.begin() + 16, 16, 0);
            expectedTags.insert(expectedTags.begin() + 16, 16, 0);
        }
        EXPECT_EQ(r.chipFlags, flags);
        EXPECT_EQ(r.terrainTags, expectedTags);
    }

    // The worked case: format 1, 24 one-byte flags, ends with 48.
    TilesetFileContent file;
    file.format = 1;
    file.tilesets = {NamedTileset(8, std::vector<uint8_t>(24, 1), stored)};
    TilesetList list;
    ASSERT_TRUE(LoadBytes(list, TilesetFileBytes(file)).loaded);
    const std::vector<int32_t>& f = list.tilesets[0].chipFlags;
    ASSERT_EQ(f.size(), 48u);
    EXPECT_EQ(f[0], 0x210);
    EXPECT_EQ(f[7], 8);
    for (size_t i = 8; i < 32; ++i) EXPECT_EQ(f[i], 0) << i;
    // Stored index 8 plus the gaps of 8 and 16; likewise index 15 lands at 39 and index 23 at 47.
    EXPECT_EQ(f[32], 9);
    EXPECT_EQ(f[39], 16 | 0x200);
    EXPECT_EQ(f[47], 24 | 0x200);
}

TEST(TilesetList, TablesShorterThanTheGapArePaddedBeforeWidening) {
    struct Case {
        int format;
        size_t stored;
        size_t widened;
    };
    // A short table is first filled up to where its gap begins. Format 1 with 3 chips goes 3, 8,
    // 16, 32; format 2 with 12 goes 12, 20, 36; format 3 with 5 goes 5, 16, 32. Format 4 has no
    // gap, so its 3 chips stay 3.
    const Case cases[] = {{1, 0, 32}, {1, 3, 32}, {2, 12, 36}, {3, 5, 32}, {3, 20, 36}, {4, 3, 3}};
    for (const Case& c : cases) {
        TilesetFileContent file;
        file.format = c.format;
        file.tilesets = {NamedTileset(0, std::vector<uint8_t>(c.stored, 7), Sequence(1, c.stored))};
        TilesetList list;
        ASSERT_TRUE(LoadBytes(list, TilesetFileBytes(file)).loaded) << c.format << " " << c.stored;
        const TilesetRecord& r = list.tilesets[0];
        ASSERT_EQ(r.chipFlags.size(), c.widened) << c.format << " " << c.stored;
        ASSERT_EQ(r.terrainTags.size(), c.widened);
        // Stored chips before the first gap keep their places.
        for (size_t i = 0; i < std::min<size_t>(c.stored, 8); ++i) EXPECT_EQ(r.chipFlags[i], static_cast<int32_t>(i + 1));
    }
}

TEST(TilesetList, EveryHeaderFormLoads) {
    for (HeaderForm form : {HeaderForm::Plain, HeaderForm::Protected, HeaderForm::Scrambled}) {
        TilesetFileContent file;
        file.header.form = form;
        file.header.seeds = {0x12, 0, 0x56};
        // The two tile sets have tables of different lengths, so a slip in the reading position
        // within the first would show in the second, whose last image and flags are checked below.
        file.tilesets = {NamedTileset(32, {1, 2}, {3, 4}), NamedTileset(32, {5}, {6})};
        TilesetList list;
        Load load = LoadBytes(list, TilesetFileBytes(file));
        ASSERT_TRUE(load.loaded) << static_cast<int>(form) << load.messages;
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.tilesets[1].imageFiles[31], "image31");
        EXPECT_EQ(list.tilesets[1].chipFlags, std::vector<int32_t>{6});
    }
}

TEST(TilesetList, VersionTrailerAndMarker) {
    struct Case {
        const char* what;
        int version;  // 0: the version byte of the format
        uint8_t trailer;
        uint8_t marker;
        bool loads;
        bool trailerMessage;
        bool markerMessage;
    };
    const Case cases[] = {
        {"format 4 ends with 0xCF", 0, 0xCF, 0xFF, true, false, false},
        {"not with its own version byte", 0, 0xD2, 0xFF, false, true, false},
        {"an unknown version is refused silently", 0xD3, 0xCF, 0xFF, false, false, false},
        {"an older unknown version too", 0xCE, 0xCF, 0xFF, false, false, false},
        {"a bad marker is reported and reading goes on", 0, 0xCF, 0x00, true, false, true},
    };
    for (const Case& c : cases) {
        TilesetFileContent file;
        file.tilesets = {NamedTileset(32, {1, 2}, {3, 4}), NamedTileset(32, {}, {})};
        file.tilesets[0].marker = c.marker;
        file.trailer = c.trailer;
        std::vector<uint8_t> bytes = TilesetFileBytes(file);
        // Byte 10 holds the version, just before the tile-set count. It is overwritten after
        // serialising, so the rest of the file still has the layout of its own format.
        if (c.version) bytes[10] = static_cast<uint8_t>(c.version);
        TilesetList list;
        list.tilesets[0].name = "kept";
        Load load = LoadBytes(list, bytes);
        EXPECT_EQ(load.loaded, c.loads) << c.what;
        EXPECT_EQ(load.messages.find(kFileFailureCaption) != std::string::npos, c.trailerMessage) << c.what;
        EXPECT_EQ(load.messages.find(kMarkerMessage) != std::string::npos, c.markerMessage) << c.what;
        if (c.loads) {
            ASSERT_EQ(list.Count(), 2);
            // The flags are stored after the marker, so correct values prove that reading stayed
            // in step past a bad one.
            EXPECT_EQ(list.tilesets[0].chipFlags, (std::vector<int32_t>{3, 4}));
        } else {
            EXPECT_EQ(list.tilesets[0].name, "kept") << c.what;
        }
    }
    // A missing file is refused silently.
    TempFolder empty;
    // This list is used for both loads below: the refused one, then the empty file, which must
    // remove even the default tile set and bring the count from 1 to 0.
    TilesetList list;
    testing::internal::CaptureStderr();
    DataPathScope scope(empty.Path() + "/");
    EXPECT_FALSE(LoadTilesets(list));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // No tile sets at all.
    ASSERT_TRUE(LoadBytes(list, TilesetFileBytes(TilesetFileContent())).loaded);
    EXPECT_EQ(list.Count(), 0);
}

// Each box waits for the player: a file whose tile sets all have a damaged marker shows one box
// at each reading of it, not one per tile set, and the tile sets are read all the same.
TEST(TilesetList, DamagedMarkersShowOneBoxForTheFile) {
    TilesetFileContent file;
    file.tilesets.assign(300, NamedTileset(8, {1}, {2}));
    // Damages the even indices, 150 of the 300; the last tile set, 299, keeps a good marker.
    for (size_t i = 0; i < file.tilesets.size(); i += 2) file.tilesets[i].marker = 0x00;
    const std::vector<uint8_t> bytes = TilesetFileBytes(file);
    // The second reading shows that the limit of one box holds per reading, not for the whole run
    // of the program.
    for (int reading = 0; reading < 2; ++reading) {
        TilesetList list;
        const Load load = LoadBytes(list, bytes);
        ASSERT_TRUE(load.loaded);
        EXPECT_EQ(list.Count(), 300);
        EXPECT_EQ(list.tilesets[299].chipFlags, std::vector<int32_t>{2});
        size_t boxes = 0;
        for (size_t at = load.messages.find(kMarkerMessage); at != std::string::npos;
             at = load.messages.find(kMarkerMessage, at + 1))
            ++boxes;
        EXPECT_EQ(boxes, 1u) << reading;
    }
}

TEST(TilesetList, DamagedFilesAreReportedAndLeaveTheListAlone) {
    TilesetFileContent file;
    file.format = 2;
    file.tilesets = {NamedTileset(8, {1, 2, 3}, {4, 5, 6}), NamedTileset(8, {}, {9})};
    std::vector<uint8_t> whole = TilesetFileBytes(file);
    std::vector<size_t> lengths;
    // Cuts at each length from 0 to 30, which covers the header, the count and the first name,
    // then at every fifth byte. Length 0 is an existing but empty file and is reported, whereas a
    // missing file is refused silently.
    for (size_t length = 0; length < whole.size(); length += length < 30 ? 1 : 5) lengths.push_back(length);
    // The steps of five may jump over this cut, which drops just the final byte.
    lengths.push_back(whole.size() - 1);
    for (size_t length : lengths) {
        TilesetList list;
        list.tilesets[0].name = "kept";
        Load load = LoadBytes(list, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        ASSERT_FALSE(load.loaded) << length;
        ASSERT_NE(load.messages.find(kFileFailureCaption), std::string::npos) << length;
        // The file holds two tile sets, so a partly applied load would show in the count as well
        // as in the name.
        ASSERT_EQ(list.Count(), 1);
        ASSERT_EQ(list.tilesets[0].name, "kept");
    }

    // Counts: the tile-set count at 11, the first tile set's name length at 15, its terrain-tag
    // and chip-flag counts after the name, 8 image names ("image0" ...) and the marker.
    size_t tags = 15 + 10 + 8 * 11 + 1;
    // Skips the tag count (4 bytes) and the three one-byte tags: 114 + 7 = 121.
    size_t flags = tags + 4 + 3;
    // One count to overwrite. `stored` is the value expected there beforehand, so a change of
    // layout fails the test instead of patching unrelated bytes.
    struct Patch {
        const char* what;
        size_t offset;
        int32_t stored;
        int32_t value;
    };
    const Patch patches[] = {
        {"huge tile-set count", 11, 2, 0x7FFFFFFF},
        {"negative tile-set count", 11, 2, -1},
        {"name longer than the file", 15, 6, 0x7FFFFFFF},
        {"huge terrain-tag count", tags, 3, 0x7FFFFFFF},
        {"negative terrain-tag count", tags, 3, -4},
        {"huge chip-flag count", flags, 3, 0x40000000},
        {"negative chip-flag count", flags, 3, -1},
    };
    for (const Patch& p : patches) {
        // Reads a single byte, the lowest of a little-endian count, which is enough because the
        // stored counts are below 256.
        ASSERT_EQ(static_cast<int32_t>(whole.at(p.offset)), p.stored) << p.what;
        ByteWriter out;
        out.Bytes(whole);
        out.PatchInt32(p.offset, p.value);
        TilesetList list;
        Load load = LoadBytes(list, out.Data());
        EXPECT_FALSE(load.loaded) << p.what;
        EXPECT_NE(load.messages.find(kFileFailureCaption), std::string::npos) << p.what;
        EXPECT_EQ(list.Count(), 1) << p.what;
    }
}

// A tile set of 141 stored bytes is a record of over 2 KB, and chip flags of one byte take four;
// each is charged to the file's budget before it is made. The charge covers what the records
// take, a budget of the file and its records loads the file, and one a byte short refuses it,
// the list left alone.
TEST(TilesetList, FilesWhoseRecordsPassTheMemoryBudgetAreRefused) {
    struct Case {
        const char* what;
        TilesetFileContent file;
        // What the records take at the least.
        int64_t held;
    };
    std::vector<Case> cases(3);
    cases[0].what = "tile sets";
    cases[0].file.tilesets.assign(300, TilesetEntry{});
    // The default entries are small in the file, so the size of the records themselves dominates
    // here.
    cases[0].held = 300 * static_cast<int64_t>(sizeof(TilesetRecord));
    cases[1].what = "chip flags of one byte";
    cases[1].file.format = 1;
    cases[1].file.tilesets = {NamedTileset(8, {}, std::vector<int32_t>(5000, 1))};
    // 5000 bytes of flags in the file become at least 20000 in memory.
    cases[1].held = 5000 * 4;
    cases[2].what = "image names";
    cases[2].file.tilesets = {NamedTileset(0, {}, {})};
    cases[2].file.tilesets[0].images.assign(kTilesetImageCount, std::string(100, 'i'));
    // A name of 100 characters takes 101 bytes with its terminator, and 2 * 101 more as UTF-16:
    // 303 for each image.
    cases[2].held = kTilesetImageCount * (101 + 2 * 101);
    // And the tile sets of a large game: 100 of them, with every image and a thousand chips.
    TilesetFileContent game;
    for (int t = 0; t < 100; ++t)
        game.tilesets.push_back(NamedTileset(kTilesetImageCount, std::vector<uint8_t>(1032, 1),
                                             std::vector<int32_t>(1032, 0x10)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = TilesetFileBytes(c.file);
        TilesetList list;
        bool loaded = false;
        // The charge does not include the file's own bytes, which is why their size is added to it
        // for the exact budget below.
        const int64_t charged = BytesChargedBy([&] { loaded = LoadBytes(list, bytes).loaded; });
        ASSERT_TRUE(loaded);
        EXPECT_GE(charged, c.held);

        MemoryBudgetScope exact(static_cast<int64_t>(bytes.size()) + charged);
        EXPECT_TRUE(LoadBytes(list, bytes).loaded);
        // One byte less than the load just made needed, so the same file must now be refused.
        DataFileMemoryBudget -= 1;
        // The loads above filled the list; it goes back to one default tile set so that the "kept"
        // check means something.
        list = TilesetList();
        list.tilesets[0].name = "kept";
        Load refused = LoadBytes(list, bytes);
        EXPECT_FALSE(refused.loaded);
        EXPECT_NE(refused.messages.find(kFileFailureCaption), std::string::npos);
        EXPECT_EQ(list.tilesets[0].name, "kept");
    }
    const std::vector<uint8_t> bytes = TilesetFileBytes(game);
    TilesetList list;
    bool loaded = false;
    const int64_t charged = BytesChargedBy([&] { loaded = LoadBytes(list, bytes).loaded; });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(list.Count(), 100);
    // A game of this size must need less than a hundredth of the budget, which leaves wide room
    // for larger ones.
    EXPECT_LT(100 * (static_cast<int64_t>(bytes.size()) + charged), kDataFileMemoryBudget);
}

TEST(TilesetList, TextsAreConvertedAndLimited) {
    TilesetFileContent file;
    // With UTF-8 off, the text bytes are read in the code page chosen by CodePageSlot. The two
    // bytes of the name below are one character in Shift-JIS, U+3042, which takes three bytes in
    // UTF-8.
    file.header.utf8 = false;
    CodePageSlot = 1;
    TilesetEntry content = NamedTileset(32, {}, {});
    content.name = "\x82\xA0";
    // An overlong text is cut and the load still succeeds, unlike a length that runs past the end
    // of the file. The letters are ASCII, so the cut can't fall inside a character.
    content.images[5] = std::string(2000, 'i');
    file.tilesets = {content};
    TilesetList list;
    ASSERT_TRUE(LoadBytes(list, TilesetFileBytes(file)).loaded);
    EXPECT_EQ(list.tilesets[0].name, "\xE3\x81\x82");
    EXPECT_EQ(list.tilesets[0].wideName, u"\u3042");
    EXPECT_EQ(list.tilesets[0].imageFiles[5], std::string(kMaxTilesetTextBytes, 'i'));
}

}  // namespace
