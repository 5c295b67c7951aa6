#include "data/data_file_header.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>

#include "data/data_cursor.h"
#include "platform/files.h"
#include "support/data_file_writer.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DataFileOptions;
using testsupport::HeaderForm;
using testsupport::HeaderLayout;
using testsupport::TempFolder;
using testsupport::WrapDataFile;

DataFileLayout ToLayout(HeaderLayout layout) {
    switch (layout) {
        case HeaderLayout::GameSettings: return DataFileLayout::GameSettings;
        case HeaderLayout::Map: return DataFileLayout::Map;
        case HeaderLayout::Standard: break;
    }
    return DataFileLayout::Standard;
}

std::vector<uint8_t> SampleBody() {
    ByteWriter body;
    body.Int32(3).Int8(-5).Int16(0x1234).String("tile set").Zeros(40).Int32(-1);
    return body.Data();
}

struct FormCase {
    HeaderLayout layout;
    HeaderForm form;
    std::array<uint8_t, 3> seeds;
    bool utf8;
    DataFileForm expectedForm;
};

// Each layout in each of its forms: the reader finds the same records where the writer put them.
TEST(DataFileHeader, EveryFormGivesBackTheBody) {
    const FormCase cases[] = {
        {HeaderLayout::Standard, HeaderForm::Plain, {0, 0, 0}, true, DataFileForm::Plain},
        {HeaderLayout::Standard, HeaderForm::Plain, {7, 8, 9}, false, DataFileForm::Plain},
        {HeaderLayout::Standard, HeaderForm::Protected, {0x31, 0x02, 0xF3}, true, DataFileForm::Protected},
        {HeaderLayout::Standard, HeaderForm::Scrambled, {0x31, 0x02, 0xF3}, false, DataFileForm::Scrambled},
        {HeaderLayout::Standard, HeaderForm::Scrambled, {0, 0, 0}, true, DataFileForm::Scrambled},
        {HeaderLayout::GameSettings, HeaderForm::Plain, {0, 0, 0}, true, DataFileForm::Plain},
        {HeaderLayout::GameSettings, HeaderForm::Protected, {0x10, 0x20, 0x30}, false, DataFileForm::Protected},
        {HeaderLayout::GameSettings, HeaderForm::Scrambled, {0xFF, 0, 1}, true, DataFileForm::Scrambled},
        {HeaderLayout::Map, HeaderForm::Plain, {0, 0, 0}, true, DataFileForm::Plain},
        {HeaderLayout::Map, HeaderForm::Scrambled, {0x55, 0x66, 0x77}, false, DataFileForm::Scrambled},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(c.layout) << " form "
                                        << static_cast<int>(c.form) << " seed " << int(c.seeds[0]));
        DataFileOptions options;
        options.layout = c.layout;
        options.form = c.form;
        options.seeds = c.seeds;
        options.utf8 = c.utf8;
        options.protectedBlock = {0x5A, 1, 2};
        std::vector<uint8_t> body = SampleBody();
        std::vector<uint8_t> file = WrapDataFile(body, options);
        if (c.form == HeaderForm::Scrambled && c.seeds != std::array<uint8_t, 3>{0, 0, 0}) {
            EXPECT_NE(std::vector<uint8_t>(file.end() - body.size(), file.end()), body);
        }

        DataCursor cursor;
        cursor.Load(file);
        DataFileHeader header;
        ASSERT_TRUE(OpenDataFile(cursor, ToLayout(c.layout), kDataFileKindRecords, header));
        EXPECT_EQ(header.form, c.expectedForm);
        EXPECT_EQ(header.utf8, c.utf8);
        EXPECT_EQ(cursor.isUtf8, c.utf8 ? 1 : 0);
        if (c.layout != HeaderLayout::GameSettings || c.form != HeaderForm::Plain) {
            EXPECT_EQ(header.seeds, c.seeds);  // a plain Game.dat has 'M' in the place of seed 2
        }
        if (c.form == HeaderForm::Protected) {
            EXPECT_EQ(header.protectedBlock, (std::vector<uint8_t>{0x5A, 1, 2}));
        }
        EXPECT_EQ(std::vector<uint8_t>(cursor.buffer.begin() + cursor.position, cursor.buffer.end()), body);
    }
}

TEST(DataFileHeader, PlainFormNeedsTheFilesKindLetter) {
    DataFileOptions options;
    options.kindLetter = kDataFileKindCommonEvents;
    std::vector<uint8_t> file = WrapDataFile(SampleBody(), options);
    DataFileHeader header;
    ASSERT_TRUE(ParseDataFileHeader(file, DataFileLayout::Standard, kDataFileKindCommonEvents, header));
    EXPECT_EQ(header.form, DataFileForm::Plain);
    ASSERT_TRUE(ParseDataFileHeader(file, DataFileLayout::Standard, kDataFileKindRecords, header));
    EXPECT_EQ(header.form, DataFileForm::Scrambled);
}

TEST(DataFileHeader, ShortFilesAndProtectedBlocksBeyondTheEndFail) {
    DataCursor cursor;
    DataFileHeader header;
    cursor.Load(std::vector<uint8_t>(9, 0));
    EXPECT_FALSE(OpenDataFile(cursor, DataFileLayout::Standard, 'M', header));
    cursor.Load(std::vector<uint8_t>(19, 0));
    EXPECT_FALSE(OpenDataFile(cursor, DataFileLayout::Map, 'M', header));
    EXPECT_TRUE(cursor.overrun);

    // A protected block whose length claims more bytes than the file has.
    ByteWriter file;
    file.Bytes(std::string("\0P\0\0\0TUK\0\0", 10)).Zeros(5).Int32(1000).Zeros(8);
    cursor.Load(file.Data());
    EXPECT_FALSE(OpenDataFile(cursor, DataFileLayout::Standard, 'M', header));
    EXPECT_TRUE(cursor.overrun);
}

TEST(DataFileScrambler, ScramblingTwiceRestoresAndZeroSeedsDoNothing) {
    std::vector<uint8_t> original(300);
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 7);
    const uint8_t seeds[3] = {0x12, 0x00, 0xC4};
    for (int n = 1; n <= 3; ++n) {
        std::vector<uint8_t> bytes = original;
        ScrambleDataFile(bytes, 10, 290, n, seeds, kScrambleOnly, nullptr, "");
        EXPECT_NE(bytes, original);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
                  std::vector<uint8_t>(original.begin(), original.begin() + 10));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 290, bytes.end()),
                  std::vector<uint8_t>(original.begin() + 290, original.end()));
        ScrambleDataFile(bytes, 10, 290, n, seeds, kScrambleOnly, nullptr, "");
        EXPECT_EQ(bytes, original);
    }
    // The test writer's scrambler is an independent copy: both give the same bytes.
    std::vector<uint8_t> ours = original, theirs = original;
    ScrambleDataFile(ours, 0, 300, 3, seeds, kScrambleOnly, nullptr, "");
    testsupport::ScrambleRange(theirs, 0, 300, {seeds[0], seeds[1], seeds[2]});
    EXPECT_EQ(ours, theirs);

    const uint8_t zeros[3] = {0, 0, 0};
    std::vector<uint8_t> bytes = original;
    uint8_t checksum = 0x77;
    ScrambleDataFile(bytes, 0, 300, 3, zeros, kScrambleSumThenScramble, &checksum, "");
    EXPECT_EQ(bytes, original);
    EXPECT_EQ(checksum, 0x77);
}

TEST(DataFileScrambler, SaveModeStoresTheSumOfThePlainBytes) {
    std::vector<uint8_t> bytes = {200, 100, 1, 2, 3};
    const uint8_t seeds[3] = {1, 2, 3};
    uint8_t checksum = 0;
    ScrambleDataFile(bytes, 1, 5, 3, seeds, kScrambleSumThenScramble, &checksum, "");
    EXPECT_EQ(checksum, 106);
    EXPECT_EQ(bytes[0], 200);
    // The reader's mode descrambles and checks the same sum without complaint.
    ScrambleDataFile(bytes, 1, 5, 3, seeds, kScrambleThenCheck, &checksum, "unused");
    EXPECT_EQ(bytes, (std::vector<uint8_t>{200, 100, 1, 2, 3}));
}

// Whatever the form, a file with seeds is checked against its header's sum over exactly the
// bytes that were parsed: a plain file too, and never the bytes after the records.
TEST(DataFileScrambler, TheSumCoversExactlyTheParsedBytes) {
    const struct {
        HeaderLayout layout;
        HeaderForm form;
        const char* name;
    } cases[] = {
        {HeaderLayout::Standard, HeaderForm::Scrambled, "Data/BasicData/TileSetData.dat"},
        {HeaderLayout::Standard, HeaderForm::Protected, "Data/BasicData/DataBase.dat"},
        {HeaderLayout::Standard, HeaderForm::Plain, "Data/BasicData/CDataBase.dat"},
        {HeaderLayout::Map, HeaderForm::Scrambled, "Data/MapData/Map001.mps"},
        {HeaderLayout::Map, HeaderForm::Plain, "Data/MapData/Map002.mps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        DataFileOptions options;
        options.layout = c.layout;
        options.form = c.form;
        options.seeds = {3, 1, 4};
        options.trailer = {0xAA, 0xBB, 0xCC};  // after the records: never part of the sum
        std::vector<uint8_t> body = SampleBody();
        std::string path = folder.Write(c.name, testsupport::AsText(WrapDataFile(body, options)));

        DataCursor cursor;
        cursor.Load(*platform::ReadFileBytes(path));
        DataFileHeader header;
        ASSERT_TRUE(OpenDataFile(cursor, ToLayout(c.layout), 'M', header));
        cursor.Skip(body.size());
        CheckDataFileSum(cursor, header, path);  // returns: the parsed bytes match
        EXPECT_TRUE(platform::IsRegularFile(path));

        // One byte fewer parsed: the sum differs, the file is renamed and the program ends with 1.
        cursor.position -= 1;
        std::string baseName = path.substr(path.rfind('/') + 1);
        EXPECT_EXIT(CheckDataFileSum(cursor, header, path), testing::ExitedWithCode(1), baseName);
        EXPECT_FALSE(platform::IsRegularFile(path));
        EXPECT_TRUE(platform::IsRegularFile(path + ".broken"));
    }
}

// A damaged file that cannot be renamed (it came from an archive: no such name on the disk) is
// never said to have been renamed; the message says that the loading stops.
TEST(DataFileScrambler, ADamagedFileThatCannotBeRenamedIsNotSaidToBe) {
    TempFolder folder;
    DataFileOptions options;
    options.seeds = {3, 1, 4};
    DataCursor cursor;
    cursor.Load(WrapDataFile(SampleBody(), options));
    DataFileHeader header;
    ASSERT_TRUE(OpenDataFile(cursor, DataFileLayout::Standard, 'M', header));
    cursor.Skip(SampleBody().size() - 1);
    const std::string path = folder.Path() + "/Data/BasicData/Archived.dat";
    EXPECT_EXIT(CheckDataFileSum(cursor, header, path), testing::ExitedWithCode(1),
                testing::AllOf(testing::HasSubstr("ロードを中止します"), testing::Not(testing::HasSubstr("変更しました"))));
}

TEST(DataFileScrambler, AFileWithoutSeedsIsNeverChecked) {
    DataFileOptions options;
    options.checksum = 0x99;  // wrong, but there are no seeds
    DataCursor cursor;
    cursor.Load(WrapDataFile(SampleBody(), options));
    DataFileHeader header;
    ASSERT_TRUE(OpenDataFile(cursor, DataFileLayout::Standard, 'M', header));
    cursor.Skip(SampleBody().size());
    CheckDataFileSum(cursor, header, "missing.dat");
    SUCCEED();
}

TEST(DataFileScrambler, DamagedFilesAreRenamedWithOneMoreXWhileTheNameIsTaken) {
    const struct {
        int namesTaken;
        const char* expectedSuffix;
    } cases[] = {{0, ".broken"}, {1, ".brokenx"}, {2, ".brokenxx"}};
    for (const auto& c : cases) {
        TempFolder folder;
        std::string path = folder.Write("Data/MapData/Map001.mps", "damaged");
        std::string taken = path + ".broken";
        for (int i = 0; i < c.namesTaken; ++i, taken += "x") platform::WriteFileBytes(taken, "old", 3);
        // The game names files the Windows way.
        std::string renamed = RenameDamagedFile(folder.Path() + "\\data\\mapdata\\MAP001.mps");
        EXPECT_EQ(renamed, path + c.expectedSuffix);
        EXPECT_EQ(testsupport::ReadFileText(renamed), "damaged");
        EXPECT_FALSE(platform::IsRegularFile(path));
    }
}

// A name so long that the suffix would pass what a name may hold is cut before the suffix (never
// inside a character), and each damaged file of that name still gets a name of its own.
TEST(DataFileScrambler, DamagedFilesOfTheLongestNamesAreStillRenamed) {
    std::string wide;
    while (wide.size() + 3 <= NAME_MAX) wide += "\xE3\x81\x82";  // "あ", three bytes
    for (const std::string& name : {std::string(NAME_MAX - 6, 'n') + ".sav", std::string(NAME_MAX - 5, 'n') + ".sav",
                                    std::string(NAME_MAX - 4, 'n') + ".sav", wide}) {
        SCOPED_TRACE(name.size());
        TempFolder folder;
        const std::string first = RenameDamagedFile(folder.Write(name, "first"));
        const std::string second = RenameDamagedFile(folder.Write(name, "second"));
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        EXPECT_NE(first, second);
        EXPECT_EQ(testsupport::ReadFileText(first), "first");
        EXPECT_EQ(testsupport::ReadFileText(second), "second");
        EXPECT_FALSE(platform::IsRegularFile(folder / name));
        const std::string kept = first.substr(first.rfind('/') + 1);
        ASSERT_NE(kept.find(".broken"), std::string::npos);
        EXPECT_EQ(name.compare(0, kept.find(".broken"), kept, 0, kept.find(".broken")), 0);
        // Whole characters only: the wide name keeps a multiple of their three bytes.
        if (name == wide) {
            EXPECT_EQ(kept.find(".broken") % 3, 0u);
        }
    }
}

TEST(DataFileScrambler, RenamingGivesUpWhenNoNameCanBeUsed) {
    TempFolder folder;
    // Not on disk (a file of an archive): nothing to rename, at once.
    EXPECT_EQ(RenameDamagedFile(folder / "Data/BasicData/Game.dat"), "");
    // Every name taken: a bounded number of tries, the file stays where it was.
    std::string path = folder.Write("x.dat", "damaged");
    std::string taken = path + ".broken";
    for (int i = 0; i < kBrokenRenameAttempts; ++i, taken += "x") platform::WriteFileBytes(taken, "o", 1);
    EXPECT_EQ(RenameDamagedFile(path), "");
    EXPECT_EQ(testsupport::ReadFileText(path), "damaged");
}

}  // namespace
