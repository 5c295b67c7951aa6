#include "services/zip_extract.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_folder.h"
#include "support/zip_fixture.h"

namespace {

using testsupport::MakeStoredZip;
using testsupport::MakeZipWithTool;
using testsupport::ReadFileText;
using testsupport::TempFolder;

// "ソ" and "表" in code page 932: both end in the byte 0x5C.
const std::string kSoCp932 = "\x83\x5C";
const std::string kHyouCp932 = "\x95\x5C";

// `count` empty files "<prefix>0000.txt", "<prefix>0001.txt", ...
std::vector<testsupport::ZipSource> NumberedEmptyFiles(const std::string& prefix, size_t count) {
    std::vector<testsupport::ZipSource> files;
    for (size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        files.push_back({prefix + std::string(4 - std::min<size_t>(4, number.size()), '0') + number + ".txt", ""});
    }
    return files;
}

// Every file below the folder, as "relative path=contents", sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), folder).string() + "=" +
                            ReadFileText(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ZipExtract, UnpacksNestedEntriesWithoutFolderEntriesAndCodePageNames) {
    TempFolder temp;
    const std::string zip = temp.Write(
        "pack.zip", MakeZipWithTool({{"top.txt", "top"},
                                     {"a/b/deep.txt", "deep"},
                                     {kSoCp932 + "/" + kHyouCp932 + ".txt", "sjis"}}));
    ASSERT_TRUE(ExtractZipArchive(zip, temp / "out/"));
    EXPECT_EQ(FilesIn(temp / "out"),
              (std::vector<std::string>{"a/b/deep.txt=deep", "top.txt=top", "ソ/表.txt=sjis"}));
}

TEST(ZipExtract, TakesNamesMarkedUtf8AsTheyAreAndMeetsExistingFoldersInAnyCase) {
    TempFolder temp;
    temp.MakeFolder("out/Data");
    const std::string zip = temp.Write(
        "pack.zip", testsupport::MarkZipNamesUtf8(MakeZipWithTool({{"data/über.txt", "u"}})));
    ASSERT_TRUE(ExtractZipArchive(zip, temp / "out"));
    EXPECT_EQ(FilesIn(temp / "out"), (std::vector<std::string>{"Data/über.txt=u"}));
}

TEST(ZipExtract, RefusesEveryNameThatLeavesTheFolderAndUnpacksTheRest) {
    // Each bad name is written by the zip tool under a harmless name of the same length and
    // renamed in the archive's bytes afterwards (the tool itself strips such names).
    struct Case {
        const char* stored;
        const char* patched;
    };
    const Case cases[] = {
        {"XX/escape1.txt", "../escape1.txt"},
        {"XX_escape2.txt", "..\\escape2.txt"},
        {"sub/XX/XX/e3.txt", "sub/../../e3.txt"},
        {"Xescape4.txt", "/escape4.txt"},
        {"XXXescape5.txt", "C:\\escape5.txt"},
        {"XXescape6.txt", "\\\\escape6.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patched);
        TempFolder temp;
        std::string bytes = MakeZipWithTool({{"good.txt", "good"}, {c.stored, "bad"}});
        bytes = testsupport::RenameZipEntries(bytes, c.stored, c.patched);
        const std::string zip = temp.Write("pack.zip", bytes);
        EXPECT_FALSE(ExtractZipArchive(zip, temp / "game/out/"));
        EXPECT_EQ(FilesIn(temp.Path()), (std::vector<std::string>{"game/out/good.txt=good", "pack.zip=" + bytes}));
        EXPECT_FALSE(std::filesystem::exists("/escape4.txt"));
    }
}

TEST(ZipExtract, ADamagedEntryLeavesTheFileItWouldReplace) {
    // Stored data shows the damage as a CRC mismatch; deflated data as data that cannot be
    // inflated (or, where it still inflates, a CRC mismatch).
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "deflated");
        TempFolder temp;
        temp.Write("out/broken.txt", "old");
        const std::string text(4000, 'x');
        std::string bytes = MakeZipWithTool({{"broken.txt", text + "1"}, {"fine.txt", "fine"}}, stored);
        bytes = testsupport::DamageZipEntryData(bytes, "broken.txt");
        const std::string zip = temp.Write("pack.zip", bytes);
        EXPECT_FALSE(ExtractZipArchive(zip, temp / "out/"));
        EXPECT_EQ(FilesIn(temp / "out"), (std::vector<std::string>{"broken.txt=old", "fine.txt=fine"}));
    }
}

TEST(ZipExtract, FailsForAnArchiveThatCannotBeOpenedOrAFileInTheWayOfAFolder) {
    TempFolder temp;
    EXPECT_FALSE(ExtractZipArchive(temp / "missing.zip", temp / "out/"));
    EXPECT_FALSE(ExtractZipArchive(temp.Write("junk.zip", "this is no zip archive"), temp / "out/"));

    temp.Write("out/a", "a file where a folder should be");
    const std::string zip = temp.Write("pack.zip", MakeZipWithTool({{"a/b.txt", "b"}, {"c.txt", "c"}}));
    EXPECT_FALSE(ExtractZipArchive(zip, temp / "out/"));
    EXPECT_EQ(ReadFileText(temp / "out/c.txt"), "c");
    EXPECT_FALSE(MakeDirectoriesForPath(temp / "out/a/b/c.txt"));
}

TEST(ZipExtract, UnpacksNoMoreThanItsLimitAndFailsAtIt) {
    TempFolder temp;
    const std::string a(3000, 'a');
    const std::string b(3000, 'b');
    const std::string zip = temp.Write("pack.zip", MakeZipWithTool({{"a.txt", a}, {"b.txt", b}, {"c.txt", "c"}}));
    // The entry that would pass the limit is not written, and the walk ends there.
    EXPECT_FALSE(ExtractZipArchive(zip, temp / "cut/", nullptr, {.bytes = 5000}));
    EXPECT_EQ(FilesIn(temp / "cut"), (std::vector<std::string>{"a.txt=" + a}));
    EXPECT_TRUE(ExtractZipArchive(zip, temp / "whole/", nullptr, {.bytes = 6001}));
    EXPECT_EQ(FilesIn(temp / "whole"), (std::vector<std::string>{"a.txt=" + a, "b.txt=" + b, "c.txt=c"}));
    EXPECT_FALSE(ExtractZipArchive(zip, temp / "tight/", nullptr, {.bytes = 6000}));
}

TEST(ZipExtract, WalksNoMoreEntriesThanItsLimit) {
    constexpr uint64_t kLimit = 10;
    // 0xFFFF is the count of a list that does not say how long it is: the walk counts for itself.
    constexpr uint16_t kUnknownCount = 0xFFFF;
    struct Case {
        const char* what;
        size_t entries;
        std::optional<uint16_t> declared;
        bool unpacked;
        size_t written;
        // The count of the 64-bit extension's end record, when the archive has one.
        std::optional<uint64_t> declared64 = std::nullopt;
    };
    const Case cases[] = {
        {"as many as the limit", kLimit, std::nullopt, true, kLimit},
        // Refused before anything is written.
        {"one more than the limit", kLimit + 1, std::nullopt, false, 0},
        {"a count of one more than there are", kLimit, kLimit + 1, false, 0},
        {"one more than the limit in a 64-bit count", kLimit + 1, std::nullopt, false, 0, kLimit + 1},
        // Ends at the limit, as the walk meets it.
        {"one more, the count not given", kLimit + 1, kUnknownCount, false, kLimit},
        {"many more, the count not given", 4 * kLimit, kUnknownCount, false, kLimit},
        {"one more, the 64-bit count not given", kLimit + 1, std::nullopt, false, kLimit, kUnknownCount},
        // Ends where the list ends: the record after it is no entry.
        {"as many as the limit, the count not given", kLimit, kUnknownCount, true, kLimit},
        {"as many as the limit, the 64-bit count not given", kLimit, std::nullopt, true, kLimit, kUnknownCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const std::string zip =
            temp.Write("pack.zip", MakeStoredZip(NumberedEmptyFiles("", c.entries), c.declared, c.declared64));
        EXPECT_EQ(ExtractZipArchive(zip, temp / "out/", nullptr, {.entries = kLimit}), c.unpacked);
        EXPECT_EQ(platform::ListFolder(temp / "out").size(), c.written);
    }
}

TEST(ZipExtract, WritesNothingThatALinkWouldLeadOutOfTheFolderOrThatTheGuardRefuses) {
    TempFolder temp;
    temp.MakeFolder("outside");
    temp.MakeFolder("out/inner");
    ASSERT_EQ(::symlink((temp / "outside").c_str(), (temp / "out/away").c_str()), 0);
    ASSERT_EQ(::symlink("inner", (temp / "out/inside").c_str()), 0);
    ASSERT_EQ(::symlink("../outside/new.txt", (temp / "out/dangling.txt").c_str()), 0);
    const std::string zip = temp.Write("pack.zip", MakeZipWithTool({{"away/x.txt", "x"},
                                                                    {"AWAY/sub/x.txt", "x"},
                                                                    {"dangling.txt", "x"},
                                                                    {"inside/y.txt", "y"},
                                                                    {"refused/w.txt", "w"},
                                                                    {"kept/z.txt", "z"}}));
    const ZipWriteCheck guard = [](const std::string& real) { return real.find("/refused") == std::string::npos; };
    EXPECT_FALSE(ExtractZipArchive(zip, temp / "out/", nullptr, {}, guard));
    EXPECT_TRUE(std::filesystem::is_empty(temp / "outside"));
    EXPECT_EQ(FilesIn(temp / "out"), (std::vector<std::string>{"inner/y.txt=y", "kept/z.txt=z"}));
    EXPECT_FALSE(std::filesystem::exists(temp / "out/refused"));
}

// A folder is read once, however many entries go into it: a listing per entry made each entry
// cost the whole folder again, and an update of many files the square of their number.
TEST(ZipExtract, ReadsEachFolderOnceHoweverManyEntriesGoIntoIt) {
    constexpr size_t kPresent = 50;
    constexpr size_t kEntries = 200;
    TempFolder temp;
    for (size_t i = 0; i < kPresent; ++i) temp.Write("out/sub/old" + std::to_string(i), "");
    std::vector<testsupport::ZipSource> files = NumberedEmptyFiles("new", kEntries / 2);
    for (testsupport::ZipSource& file : NumberedEmptyFiles("SUB/new", kEntries / 2)) files.push_back(file);
    const std::string zip = temp.Write("pack.zip", MakeStoredZip(files));
    const uint64_t before = platform::FolderNamesListed();
    ASSERT_TRUE(ExtractZipArchive(zip, temp / "out/"));
    // Each folder is listed by the lookups and once by the staged writes' sweep.
    EXPECT_LE(platform::FolderNamesListed() - before, 2 * (kPresent + kEntries));
    EXPECT_EQ(platform::ListFolder(temp / "out").size(), kEntries / 2 + 1);
    EXPECT_EQ(platform::ListFolder(temp / "out/sub").size(), kPresent + kEntries / 2);
}

// What the walk made itself is met in any letter case, as what was there before it: a folder
// takes the later entries that name it otherwise, and a file is replaced by one of another case.
TEST(ZipExtract, MeetsWhatItMadeItselfInAnyLetterCase) {
    TempFolder temp;
    const std::string zip = temp.Write("pack.zip", MakeStoredZip({{"Dir/a.txt", "a"},
                                                                  {"dir/b.txt", "b"},
                                                                  {"DIR/Sub/", ""},
                                                                  {"dir/sub/c.txt", "c"},
                                                                  {"X.txt", "old"},
                                                                  {"x.TXT", "new"}}));
    ASSERT_TRUE(ExtractZipArchive(zip, temp / "out/"));
    EXPECT_EQ(FilesIn(temp / "out"),
              (std::vector<std::string>{"Dir/Sub/c.txt=c", "Dir/a.txt=a", "Dir/b.txt=b", "X.txt=new"}));
}

}  // namespace
