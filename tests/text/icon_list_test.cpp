// The icon list: the list file and the folder search, the numbers they give, reloading, and the
// process's current folder left alone.
#include "text/icon_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error_front.h"
#include "data/archive_layer.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "support/archive_writer.h"
#include "support/cell_image_writer.h"
#include "support/counted_file_operations.h"
#include "support/data_path_scope.h"
#include "support/fresh_graphics.h"
#include "support/temp_folder.h"
#include "text/font_manager.h"

namespace {

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// A data folder of its own and fresh icons around every test.
class IconListTest : public ::testing::Test {
protected:
    IconListTest() : data_(folder_.Path() + "/") {
        GameFonts = FontManager();
        ErrorPopupHistory().clear();
    }
    ~IconListTest() override {
        GameFonts = FontManager();
        ErrorPopupHistory().clear();
        IconListReadLimit = kIconListReadLimit;
        IconNameLookupLimit = kIconNameLookupLimit;
        ResetArchiveLayer();
    }
    // Writes an icon image of a size into BasicData.
    void WriteIcon(const std::string& name, int width, int height) {
        folder_.MakeFolder("BasicData");
        ASSERT_TRUE(testsupport::WriteCellGridPng(folder_ / ("BasicData/" + name), width, height, width, height));
        platform::ForgetGamePathCache();
    }
    void WriteList(const std::string& text) {
        folder_.Write("BasicData/EncodedIconList.xxxxx", text);
        platform::ForgetGamePathCache();
    }
    // The numbers that hold an image.
    static std::vector<int> Loaded() {
        std::vector<int> numbers;
        for (size_t n = 0; n < GameFonts.icons.iconHandles.size(); ++n)
            if (GameFonts.icons.iconHandles[n] > 0) numbers.push_back(static_cast<int>(n));
        return numbers;
    }

    testsupport::FreshGraphics graphics_;
    testsupport::TempFolder folder_;
    testsupport::DataPathScope data_;
};

TEST_F(IconListTest, ListFileNamesTheIcons) {
    WriteIcon("icon0012.png", 24, 20);
    WriteIcon("icon123.png", 16, 16);
    WriteIcon("other.png", 8, 8);
    // Carriage returns are dropped; a missing file leaves its number empty without a message;
    // the last line needs no line feed.
    WriteList("icon0012.png\r\nicon0040.png\r\nicon123.png\r\n\r\nab\r\nother7.png");
    LoadIconList();
    EXPECT_EQ(Loaded(), (std::vector<int>{12, 123}));
    const IconList& icons = GameFonts.icons;
    EXPECT_EQ(icons.Width(12), 24);
    EXPECT_EQ(icons.Height(12), 20);
    EXPECT_EQ(icons.Width(123), 16);
    EXPECT_EQ(icons.Handle(40), 0);
    EXPECT_EQ(icons.Handle(-1), 0);
    EXPECT_EQ(icons.Handle(123456), 0);
    EXPECT_EQ(icons.iconWidths.size(), static_cast<size_t>(kIconNumberCount));
    EXPECT_EQ(icons.iconHandles.size(), 124u);
    // "other7.png": characters 5 to 8 are "r7.p", which reads as 0.
    EXPECT_EQ(icons.Handle(0), 0);
    EXPECT_TRUE(ErrorPopupHistory().empty());
}

TEST_F(IconListTest, EachNumberShowsItsLastFileThatLoads) {
    WriteIcon("aaaa0004.png", 8, 8);
    WriteIcon("bbbb0004.png", 9, 9);
    WriteIcon("aaaa0003.png", 12, 12);
    WriteList("aaaa0004.png\nbbbb0004.png\naaaa0003.png\nbbbb0003.png\n");  // bbbb0003.png is missing
    LoadIconList();
    EXPECT_EQ(Loaded(), (std::vector<int>{3, 4}));
    EXPECT_EQ(GameFonts.icons.Width(4), 9);
    EXPECT_EQ(GameFonts.icons.Width(3), 12);
    EXPECT_EQ(platform::CountImages(), 2);
}

TEST_F(IconListTest, AListThatNamesFilesAgainAndAgainReadsEachOnce) {
    WriteIcon("icon0001.png", 10, 10);
    folder_.Write("BasicData/icon0002.png", std::string("not an image"));
    std::string list;
    for (int i = 0; i < 500; ++i) list += "icon0001.png\nicon0002.png\n";
    WriteList(list);
    const uint64_t before = IconFilesLoaded();
    LoadIconList();
    EXPECT_EQ(IconFilesLoaded() - before, 2u);
    EXPECT_EQ(Loaded(), std::vector<int>{1});
    EXPECT_EQ(GameFonts.icons.Width(1), 10);
    EXPECT_EQ(ErrorPopupHistory().size(), 1u);
}

// Each line of a list costs about ten times its bytes as a file to load: a list over the limit is
// taken for one that cannot be read, its bytes are never read, and the folder's icons load.
TEST_F(IconListTest, AListOverTheLimitIsNotReadAndTheFolderIsSearched) {
    WriteIcon("icon0012.png", 24, 20);
    WriteIcon("icon7.png", 8, 8);
    const std::string list = "icon0012.png\n";
    WriteList(list);
    IconListReadLimit = static_cast<int64_t>(list.size());
    LoadIconList();
    EXPECT_EQ(Loaded(), std::vector<int>{12});

    IconListReadLimit = static_cast<int64_t>(list.size()) - 1;
    testsupport::CountedFileOperations counted;
    LoadIconList();
    // Without the list, only "icon" and up to three characters number an icon below 1000.
    EXPECT_EQ(Loaded(), std::vector<int>{7});
    EXPECT_EQ(testsupport::CountedFileOperations::opens, 1);  // the one icon file
}

// `count` distinct names of files that do not exist, a line each: "miss0000.png", ...
std::string MissingIconLines(int count) {
    std::string lines;
    char line[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "miss%04d.png\n", i);
        lines += line;
    }
    return lines;
}

// A list may name hundreds of thousands of files that do not exist: one listing of the icon
// folder answers for them all, so that only the files there are opened and the lookups on the
// disk do not grow with the list. The names it holds are found in any letter case.
TEST_F(IconListTest, NamesTheFolderDoesNotHoldAreNotLookedUp) {
    WriteIcon("icon0001.png", 10, 10);
    WriteIcon("Icon0002.PNG", 12, 12);
    WriteList("icon0001.png\n" + MissingIconLines(2000) + "icon0002.png\n");
    testsupport::CountedFileOperations counted;
    const uint64_t lookups = platform::PathLookupCount();
    LoadIconList();
    EXPECT_EQ(Loaded(), (std::vector<int>{1, 2}));
    EXPECT_EQ(GameFonts.icons.Width(2), 12);
    // The list file and the two icons.
    EXPECT_EQ(testsupport::CountedFileOperations::opens, 3);
    EXPECT_LT(platform::PathLookupCount() - lookups, 100u);
}

// Names that one listing cannot answer for (another folder, bytes beyond printable ASCII, a
// trailing dot) are looked up one by one as before, but only so many of them a read.
TEST_F(IconListTest, NamesOutsideTheListingAreLookedUpUpToALimit) {
    WriteIcon("icon0003.png", 8, 8);
    folder_.MakeFolder("BasicData/abc");
    ASSERT_TRUE(testsupport::WriteCellGridPng(folder_ / "BasicData/abc/0005.png", 9, 9, 9, 9));
    platform::ForgetGamePathCache();
    // Names in another folder, and Shift-JIS names the folder does not hold (a disk that ignores
    // letter case may find those in another spelling).
    std::string others;
    for (int i = 0; i < 25; ++i) others += "sub\\" + std::to_string(1000 + i) + ".png\n";
    for (int i = 0; i < 25; ++i) others += "\x83\x41\x83\x43" + std::to_string(1000 + i) + ".png\n";
    // Lines are tried from the last: the icons come after the names that use up the limit.
    const std::string list = "abc\\0005.png\nicon0003.png\n" + others;
    WriteList(list);
    IconNameLookupLimit = 51;
    LoadIconList();
    EXPECT_EQ(Loaded(), (std::vector<int>{3, 5}));

    IconNameLookupLimit = 50;
    const uint64_t before = IconFilesLoaded();
    LoadIconList();
    EXPECT_EQ(Loaded(), std::vector<int>{3});
    EXPECT_EQ(IconFilesLoaded() - before, 51u);
}

// An icon list in the game's code page (Shift-JIS) names its files as the rest of the game's
// data does: a line is found in the one listing under its UTF-8 name, or as the list spells it
// for a folder copied with names in the code page, however many lines there are, and no line
// takes a lookup of its own. Most names hold "ソ", whose second byte is a backslash in ASCII.
TEST_F(IconListTest, ShiftJisNamesAreFoundInTheListingWithoutLookups) {
    WriteIcon("model.png", 6, 6);
    const std::string png = testsupport::ReadFileText(folder_ / "BasicData/model.png");
    constexpr int kIcons = 1050;
    std::string list;
    for (int i = 1; i <= kIcons; ++i) {
        char number[12];
        std::snprintf(number, sizeof number, "%04d", i);
        const bool spelledAsListed = i % 10 == 0;
        list += std::string("\x83\x41\x83\x43") + number + (spelledAsListed ? "\x83\x93" : "\x83\x5C") + ".png\n";
        folder_.Write("BasicData/" + (spelledAsListed ? std::string("\x83\x41\x83\x43") + number + "\x83\x93.png"
                                                       : "アイ" + std::string(number) + "ソ.png"),
                      png);
    }
    WriteList(list);
    IconNameLookupLimit = 0;
    const uint64_t tries = IconFilesLoaded();
    LoadIconList();
    const std::vector<int> loaded = Loaded();
    ASSERT_EQ(loaded.size(), static_cast<size_t>(kIcons));
    EXPECT_EQ(loaded.front(), 1);
    EXPECT_EQ(loaded.back(), kIcons);
    EXPECT_EQ(IconFilesLoaded() - tries, static_cast<uint64_t>(kIcons));
    EXPECT_TRUE(ErrorPopupHistory().empty());
}

// Icons served by an archive are found by the same one listing, the archive's and the disk's
// together, whichever comes first.
TEST_F(IconListTest, IconsInAnArchiveAreListedWithThoseOnDisk) {
    ASSERT_TRUE(testsupport::WriteCellGridPng(folder_ / "archived.png", 14, 14, 14, 14));
    testsupport::ArchiveWriter writer;
    writer.AddFile("ICON0006.PNG", testsupport::ReadFileText(folder_ / "archived.png"));
    ASSERT_TRUE(writer.WriteFile(folder_ / "BasicData.zelk", {}));
    WriteIcon("icon0007.png", 16, 16);
    WriteList(MissingIconLines(500) + "icon0006.png\nicon0007.png\n");
    for (const int priority : {0, 1}) {
        SCOPED_TRACE(priority);
        ResetArchiveLayer();
        SetUseArchive(1);
        SetArchiveExtension("zelk");
        SetArchivePriority(priority);
        testsupport::CountedFileOperations counted;
        LoadIconList();
        EXPECT_EQ(Loaded(), (std::vector<int>{6, 7}));
        EXPECT_EQ(GameFonts.icons.Width(6), 14);
        EXPECT_EQ(testsupport::CountedFileOperations::opens, 3);
    }
}

// A Shift-JIS archive is listed under UTF-8 names too; a list in UTF-8 or in Shift-JIS finds its
// non-ASCII names there and on disk without a lookup of their own.
TEST_F(IconListTest, NonAsciiNamesOfEitherEncodingAreFoundOnDiskAndInAShiftJisArchive) {
    ASSERT_TRUE(testsupport::WriteCellGridPng(folder_ / "archived.png", 14, 14, 14, 14));
    // The number is read from the line's bytes 5 to 8: "ア-" takes four of UTF-8, "アイ" four of Shift-JIS.
    testsupport::ArchiveWriter writer;
    writer.AddFile("ア-0006ソ.png", testsupport::ReadFileText(folder_ / "archived.png"));
    writer.AddFile("アイ0006ソ.png", testsupport::ReadFileText(folder_ / "archived.png"));
    testsupport::ArchiveWriterOptions options;
    options.codePage = 932;
    ASSERT_TRUE(writer.WriteFile(folder_ / "BasicData.zelk", options));
    WriteIcon("ア-0008ソ.png", 16, 16);
    WriteIcon("アイ0008ソ.png", 16, 16);
    IconNameLookupLimit = 0;
    for (const char* list : {"ア-0006ソ.png\nア-0008ソ.png\n",
                             "\x83\x41\x83\x43" "0006\x83\x5C.png\n\x83\x41\x83\x43" "0008\x83\x5C.png\n"}) {
        SCOPED_TRACE(list);
        WriteList(list);
        ResetArchiveLayer();
        SetUseArchive(1);
        SetArchiveExtension("zelk");
        LoadIconList();
        EXPECT_EQ(Loaded(), (std::vector<int>{6, 8}));
        EXPECT_EQ(GameFonts.icons.Width(6), 14);
    }
}

TEST_F(IconListTest, ListLinesGiveNamesAndNumbers) {
    using Files = std::vector<IconFile>;
    struct Case {
        const char* text;
        Files files;
    };
    const Case cases[] = {
        {"icon0012.png\nicon123.png\n", {{"BasicData\\icon0012.png", 12}, {"BasicData\\icon123.png", 123}}},
        {"icon0012.png", {{"BasicData\\icon0012.png", 12}}},
        {"a\r\n\r\nabc\nabcd\n", {{"BasicData\\abcd", 0}}},  // short lines have no number part
        {"icon-012.png\nimg  +7x.png", {{"BasicData\\icon-012.png", -12}, {"BasicData\\img  +7x.png", 7}}},
        {"icon99999.png", {{"BasicData\\icon99999.png", 9999}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(IconFilesOfList(c.text), c.files) << c.text;
}

TEST_F(IconListTest, FolderNamesGiveNumbers) {
    const std::vector<IconFile> files =
        IconFilesOfFolder({"icon1012.png", "ICON7.PNG", "icon0012.png", "icon12345.png", "other.png", "icon1.png",
                           "icon12a.png", "icon999.bmp", "icon0999.png", "Icon.png"});
    // Three characters first (in name order), then four characters numbering 1000 or more.
    const std::vector<IconFile> expected = {
        {"BasicData\\Icon.png", 0},  // the wildcard's "?" also matches no character
        {"BasicData\\icon1.png", 1}, {"BasicData\\icon12a.png", 12},
        {"BasicData\\ICON7.PNG", 7}, {"BasicData\\icon1012.png", 1012},
    };
    EXPECT_EQ(files, expected);
}

TEST_F(IconListTest, WithoutAListTheFolderIsSearchedWithoutChangingTheCurrentFolder) {
    WriteIcon("icon1.png", 10, 10);
    WriteIcon("ICON7.PNG", 12, 12);
    WriteIcon("icon0012.png", 14, 14);
    WriteIcon("icon1012.png", 16, 16);
    WriteIcon("icon001.png", 18, 18);  // number 1 too, before icon1.png in name order
    const std::string before = CurrentFolder();
    LoadIconList();
    EXPECT_EQ(CurrentFolder(), before);
    EXPECT_EQ(Loaded(), (std::vector<int>{1, 7, 1012}));
    EXPECT_EQ(GameFonts.icons.Width(1), 10);
    EXPECT_EQ(GameFonts.icons.Width(1012), 16);
    // icon001.png, which icon1.png replaces, was not loaded at all.
    EXPECT_EQ(platform::CountImages(), 3);
}

TEST_F(IconListTest, ReloadingReplacesTheImagesAndClearsTheFontCache) {
    WriteIcon("icon5.png", 10, 10);
    LoadIconList();
    const int32_t old = GameFonts.icons.Handle(5);
    ASSERT_GT(old, 0);
    const int font = GameFonts.GetFontHandle(0, 16, 5, 0, kAntialiasOn);
    ASSERT_GT(font, 0);
    LoadIconList();
    EXPECT_FALSE(platform::IsImage(old));
    EXPECT_GT(GameFonts.icons.Handle(5), 0);
    EXPECT_EQ(platform::CountImages(), 1);
    EXPECT_FALSE(platform::IsFontHandle(font));
    EXPECT_EQ(GameFonts.handleCount, 0);
}

TEST_F(IconListTest, AnIconThatIsNoImageIsReported) {
    folder_.Write("BasicData/icon3.png", std::string("not an image"));
    platform::ForgetGamePathCache();
    LoadIconList();
    EXPECT_TRUE(Loaded().empty());
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_NE(ErrorPopupHistory()[0].find("BasicData\\icon3.png"), std::string::npos);
}

}  // namespace
