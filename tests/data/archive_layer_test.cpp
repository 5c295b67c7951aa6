/*
 * Checks how game files are found and read when a folder may be packed into an archive of the same
 * name beside it, so that Data.zelk answers for paths under Data. A test builds a game in a
 * temporary folder, writes archives and plain files into it, and then uses ordinary paths through
 * the reading functions, GameFileStream or numbered handles. The layer's settings and its tables
 * of open files and archives are shared by the whole process, so the fixture resets them around
 * each test.
 */
#include "data/archive_layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "data/archive_keys.h"

#include "data/game_files.h"
#include "data/paths.h"
#include "platform/log_file.h"
#include "support/archive_writer.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ArchiveEntryKind;
using testsupport::ArchiveWriter;
using testsupport::ArchiveWriterOptions;
using testsupport::TempFolder;
using Bytes = std::vector<uint8_t>;

// The marker keeps a file that could not be read apart from one that is empty.
std::string Text(const std::optional<Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

// Writes an archive of `files` (path, content) into the folder.
void WriteArchive(const TempFolder& folder, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& files, const ArchiveWriterOptions& options = {},
                  ArchiveEntryKind kind = ArchiveEntryKind::LzHuffman) {
    // The whole archive is built in memory first and then written in one go; `kind` applies to
    // each of its files.
    ArchiveWriter writer;
    for (const auto& [path, content] : files) writer.AddFile(path, content, kind);
    const Bytes bytes = writer.Write(options);
    folder.Write(name, bytes.data(), bytes.size());
}

// Resets the layer before and after each test, so that neither settings nor open archives pass
// from one to the next.
class ArchiveLayer : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { ResetArchiveLayer(); }
    // Start-up's settings: archives on, extension "zelk", no key, archives first.
    static void Start() {
        // Tests also call Start in mid-course, for a new game folder or to drop a key string, so
        // it has to undo whatever was set or opened before.
        ResetArchiveLayer();
        SetUseArchive(1);
        SetArchiveExtension("zelk");
        SetArchiveKeyString(std::nullopt);
        SetArchivePriority(0);
    }
};

TEST_F(ArchiveLayer, ServesGameDatFromArchivesOrPlainFilesByPriority) {
    struct Setup {
        const char* name;
        bool dataArchive;       // Data.zelk beside the data folder
        bool basicDataArchive;  // Data/BasicData.zelk inside the data folder
        bool plainFile;         // Data/BasicData/Game.dat
        const char* archiveFirst;
        const char* plainFirst;
    };
    // The files' contents name their source, so the text read back tells which of them answered.
    // With no plain file present, priority 1 still falls back to the archive.
    const Setup setups[] = {
        {"data folder packed, no plain folder", true, false, false, "Data.zelk", "Data.zelk"},
        {"BasicData packed inside the plain data folder", false, true, false, "BasicData.zelk", "BasicData.zelk"},
        {"plain folder only", false, false, true, "plain", "plain"},
        {"both archives: the shorter folder wins", true, true, false, "Data.zelk", "Data.zelk"},
        {"archive and plain file hold the same entry", true, false, true, "Data.zelk", "plain"},
    };
    for (const Setup& s : setups) {
        for (int priority : {0, 1}) {
            SCOPED_TRACE(std::string(s.name) + ", priority " + std::to_string(priority));
            TempFolder game;
            if (s.dataArchive) WriteArchive(game, "Data.zelk", {{"BasicData/Game.dat", "Data.zelk"}});
            if (s.basicDataArchive) WriteArchive(game, "Data/BasicData.zelk", {{"Game.dat", "BasicData.zelk"}});
            if (s.plainFile) game.Write("Data/BasicData/Game.dat", "plain");
            // Comes after the files are written and once per game folder, so each combination
            // starts with a layer that has nothing open.
            Start();
            SetArchivePriority(priority);
            // Mixes both separators and changes the case of the file name; lookups must accept
            // either in archives and on disk.
            const std::string path = game.Path() + "/Data\\BasicData\\game.DAT";
            const std::string expected = priority == 0 ? s.archiveFirst : s.plainFirst;
            EXPECT_EQ(Text(ReadGameFile(path)), expected);
            EXPECT_TRUE(GameFileExists(path));
            // Each file holds just the text naming it, so its size is the length of that text.
            EXPECT_EQ(GameFileSize(path), static_cast<int64_t>(expected.size()));
            GameFileStream stream(path);
            EXPECT_EQ(stream.IsArchived(), expected != std::string("plain"));
            EXPECT_FALSE(GameFileExists(game.Path() + "/Data/BasicData/Other.dat"));
        }
    }
}

TEST_F(ArchiveLayer, SwitchedOffReadsPlainFilesOnly) {
    TempFolder game;
    WriteArchive(game, "Data.zelk", {{"BasicData/Game.dat", "archived"}, {"Only.txt", "archived only"}});
    game.Write("Data/BasicData/Game.dat", "plain");
    SetUseArchive(0);
    EXPECT_EQ(Text(ReadGameFile(game.Path() + "/Data/BasicData/Game.dat")), "plain");
    // A file that exists in the archive alone disappears while archives are off, and the next
    // check shows that it returns without a reset.
    EXPECT_FALSE(ReadGameFile(game.Path() + "/Data/Only.txt"));
    SetUseArchive(1);
    EXPECT_EQ(Text(ReadGameFile(game.Path() + "/Data/Only.txt")), "archived only");
}

TEST_F(ArchiveLayer, RelativePathsStartFromTheGameFolderNotTheProcesssFolder) {
    TempFolder game;
    WriteArchive(game, "Data.zelk", {{"Picture/A.png", "archived"}});
    game.Write("Data/BasicData/Game.dat", "plain");
    // BasePath is global and is put back on the last line. The checks in between are EXPECTs,
    // which carry on after a failure; an ASSERT could leave the path of a deleted folder to later
    // tests.
    const std::string oldBase = BasePath;
    BasePath = game.Path() + "/";
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        SetUseArchive(on);
        // Data.zelk exists but lacks this file, so the plain one is read even with archives
        // switched on and first in priority.
        EXPECT_EQ(Text(ReadGameFile("Data\\BasicData\\Game.dat")), "plain");
        EXPECT_TRUE(GameFileExists("data/basicdata/game.dat"));
        EXPECT_EQ(FindGameFiles("Data/BasicData/*.dat").size(), 1u);
    }
    SetUseArchive(1);
    EXPECT_EQ(Text(ReadGameFile("Data/Picture/A.png")), "archived");
    BasePath = oldBase;
}

TEST_F(ArchiveLayer, StreamsSeekAndReportTheEndAlikeForArchivedAndPlainFiles) {
    TempFolder game;
    const std::string content = "0123456789abcdefghij";
    WriteArchive(game, "Data.zelk", {{"Archived.txt", content}}, {}, ArchiveEntryKind::Lz);
    game.Write("Data/Plain.txt", content);
    for (const char* name : {"/Data/Archived.txt", "/Data/Plain.txt"}) {
        SCOPED_TRACE(name);
        GameFileStream stream;
        ASSERT_TRUE(stream.Open(game.Path() + name));
        EXPECT_EQ(stream.Size(), 20);
        char buffer[32] = {};
        // A seek before the start succeeds and stops at 0.
        EXPECT_TRUE(stream.Seek(-5, 0));
        EXPECT_EQ(stream.Tell(), 0);
        EXPECT_TRUE(stream.Seek(15, 0));
        EXPECT_EQ(stream.Read(buffer, 32), 5u);
        EXPECT_EQ(std::string(buffer, 5), "fghij");
        // A short read does not count as reaching the end. The flag is set by the next read, which
        // gets no bytes, and cleared by the seek after it.
        EXPECT_FALSE(stream.Eof());
        EXPECT_EQ(stream.Read(buffer, 32), 0u);
        EXPECT_TRUE(stream.Eof());
        // Origin 2 counts from the end: 20 - 10 = 10, where the letters begin. Origin 3 does not
        // exist and is refused below.
        EXPECT_TRUE(stream.Seek(-10, 2));
        EXPECT_FALSE(stream.Eof());
        EXPECT_EQ(stream.Read(buffer, 3), 3u);
        EXPECT_EQ(std::string(buffer, 3), "abc");
        EXPECT_FALSE(stream.Seek(0, 3));
    }
    // Handles may carry a tag in their upper bits; element counts are whole elements.
    const int handle = ArchiveLayerOpen(game.Path() + "/Data/Archived.txt", false);
    ASSERT_NE(handle, 0);
    char buffer[32];
    // Ten elements of 3 bytes are asked for and 20 bytes are there, so 6 whole elements are
    // reported. The position still moves to 20, past the 2 bytes that make up no element.
    EXPECT_EQ(ArchiveLayerRead(buffer, 3, 10, handle | 0x10000000), 6);
    EXPECT_EQ(ArchiveLayerTell(handle), 20);
    EXPECT_EQ(ArchiveLayerClose(handle), 0);
    // The handle is no longer valid after the first close, so closing or reading with it gives -1.
    EXPECT_EQ(ArchiveLayerClose(handle), -1);
    EXPECT_EQ(ArchiveLayerRead(buffer, 1, 1, handle), -1);
}

TEST_F(ArchiveLayer, FindsFilesAndFoldersInArchivesAndOnDisk) {
    TempFolder game;
    WriteArchive(game, "Data.zelk",
                 {{"BasicData/Game.dat", "g"}, {"BasicData/TileSetData.dat", "t"}, {"BasicData/icon001.png", "i"}});
    game.Write("Data/Added/new.png", "n");
    game.Write("Data/Added/old.PNG", "o");
    // Marks folders with a trailing slash so that one list of names checks both the order and the
    // kind of the results.
    auto names = [](const std::vector<GameFileInfo>& found) {
        std::vector<std::string> out;
        for (const GameFileInfo& info : found) out.push_back(info.name + (info.isFolder ? "/" : ""));
        return out;
    };
    using Names = std::vector<std::string>;
    const std::string data = game.Path() + "/Data/";
    EXPECT_EQ(names(FindGameFiles(data + "BasicData/*.dat")), (Names{"Game.dat", "TileSetData.dat"}));
    // Matching ignores case, but the name comes back as it was stored.
    EXPECT_EQ(names(FindGameFiles(data + "basicdata\\ICON???.png")), (Names{"icon001.png"}));
    // Not in the archive: the plain folder is searched.
    EXPECT_EQ(names(FindGameFiles(data + "Added/*.png")), (Names{"new.png", "old.PNG"}));
    // A bare "*" on a plain folder also lists the folder itself and its parent; callers that walk
    // folders have to skip these two.
    EXPECT_EQ(names(FindGameFiles(data + "Added/*")), (Names{"./", "../", "new.png", "old.PNG"}));
    EXPECT_TRUE(FindGameFiles(data + "Missing/*").empty());
    EXPECT_TRUE(GameFolderExists(data + "BasicData"));
    EXPECT_TRUE(GameFolderExists(data + "added"));
    // The two kinds do not mix: a file is not reported as a folder, nor a folder as a file, on the
    // next line.
    EXPECT_FALSE(GameFolderExists(data + "BasicData/Game.dat"));
    EXPECT_FALSE(GameFileExists(data + "BasicData"));
    EXPECT_EQ(GameFileSize(data + "Added/new.png"), 1);
}

TEST_F(ArchiveLayer, The32769thOpenFailsWithOneLogLine) {
    TempFolder game;
    WriteArchive(game, "Data.zelk", {{"a.txt", "a"}}, {}, ArchiveEntryKind::Stored);
    // Preloaded, so that the streams hold no file descriptors of their own.
    ASSERT_EQ(PreloadArchive(game.Path() + "/Data.zelk", false), 0);
    // Switched on before the loop, so the comparison with a single line also shows that the
    // successful opens log nothing.
    platform::EnableLogFile(game.Path() + "/log.txt");
    const std::string path = game.Path() + "/Data/a.txt";
    std::vector<int> handles;
    for (int i = 0; i < kMaxOpenFiles; ++i) {
        handles.push_back(ArchiveLayerOpen(path, false));
        // Handles are handed out in order from 1, which leaves 0 free to mean that the open
        // failed.
        ASSERT_EQ(handles.back(), i + 1);
    }
    EXPECT_EQ(ArchiveLayerOpen(path, false), 0);
    // Logging stops before the log is read back, and the closes that follow write nothing to it.
    platform::EnableLogFile("");
    EXPECT_EQ(testsupport::ReadFileText(game.Path() + "/log.txt"), "同時に開けるファイルの数が限界を超えました\n");
    // A closed slot is the next one handed out.
    EXPECT_EQ(ArchiveLayerClose(handles[99]), 0);
    // The reopened file has the same number as handles[99], so the loop below closes it along with
    // the others and the count returns to 0.
    EXPECT_EQ(ArchiveLayerOpen(path, false), 100);
    for (int handle : handles) ArchiveLayerClose(handle);
    EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(ArchiveLayer, KeepsSettingsWithinTheirLimits) {
    // An extension of 64 characters is not shortened but replaced by the default, as an empty one
    // is; 63 is the longest accepted.
    SetArchiveExtension(std::string(64, 'x'));
    EXPECT_EQ(ArchiveExtension(), "DXA");
    SetArchiveExtension(std::string(63, 'x'));
    EXPECT_EQ(ArchiveExtension(), std::string(63, 'x'));
    SetArchiveExtension("");
    EXPECT_EQ(ArchiveExtension(), "DXA");

    // A key string of 70 bytes works as its first 63.
    const std::string longKey = "0123456789012345678901234567890123456789012345678901234567890123456789";
    TempFolder game;
    ArchiveWriterOptions options;
    options.keyString = longKey.substr(0, 63);
    WriteArchive(game, "Data.zelk", {{"a.txt", "keyed"}}, options);
    SetArchiveExtension("zelk");
    // Passes all 70 bytes, while the archive was written with the first 63. It opens only if the
    // layer cuts the key at the same place.
    SetArchiveKeyString(longKey);
    EXPECT_EQ(CurrentArchiveSettings().keyString.size(), 63u);
    EXPECT_EQ(Text(ReadGameFile(game.Path() + "/Data/a.txt")), "keyed");
    // Without the key the archive does not open, and nothing is served.
    Start();
    EXPECT_FALSE(ReadGameFile(game.Path() + "/Data/a.txt"));
}

TEST_F(ArchiveLayer, PreloadedArchivesStayInMemoryUntilReleased) {
    TempFolder game;
    WriteArchive(game, "Data.zelk", {{"BasicData/Game.dat", "preloaded"}});
    const std::string archive = game.Path() + "/Data.zelk";
    EXPECT_EQ(PreloadArchive(game.Path() + "/Missing.zelk", false), -1);
    for (bool async : {false, true}) {
        SCOPED_TRACE(async);
        // The archive is loaded under a name in another case, yet the lookup below finds it by the
        // original spelling.
        ASSERT_EQ(PreloadArchive(game.Path() + "/data.ZELK", async), 0);
        const int slot = FindOpenArchive(archive);
        ASSERT_GE(slot, 0);
        EXPECT_TRUE(IsArchivePreloaded(slot));
        {
            GameFileStream stream(game.Path() + "/Data/BasicData/Game.dat");
            // One reference belongs to the preload and one to the stream.
            EXPECT_EQ(ArchiveReferenceCount(slot), 2);
            // Gives up the preload's reference only. The stream's own keeps the archive open, and
            // the read below still gets its data.
            ReleaseArchive(archive);
            EXPECT_EQ(OpenArchiveCount(), 1);  // the open file still uses it
            char buffer[9];
            EXPECT_EQ(stream.Read(buffer, 9), 9u);
            EXPECT_EQ(std::string(buffer, 9), "preloaded");
        }
        // The stream has gone out of scope and taken the last reference with it. The slot is not
        // emptied by that alone; closing the unused archives does it.
        EXPECT_EQ(ArchiveReferenceCount(slot), 0);
        CloseUnusedArchives(false);
        EXPECT_EQ(OpenArchiveCount(), 0);
    }
}

TEST_F(ArchiveLayer, BackgroundReadsCompleteBeforeAnyUse) {
    TempFolder game;
    std::string big;
    // Numbered lines make the parts of the text differ, so a block read to the wrong place would
    // show in the comparison.
    for (int i = 0; big.size() < 200000; ++i) big += "line " + std::to_string(i) + "\n";
    WriteArchive(game, "Data.zelk", {{"Big.txt", big}});
    GameFileStream stream;
    ASSERT_TRUE(stream.Open(game.Path() + "/Data/Big.txt", true));
    while (!stream.IsIdle()) std::this_thread::yield();
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(big.size()));
    std::string read(big.size(), '\0');
    EXPECT_EQ(stream.Read(read.data(), read.size()), big.size());
    EXPECT_EQ(read, big);
    // Unlike the first stream, this one is used straight after opening, without waiting for
    // IsIdle.
    GameFileStream eager;
    ASSERT_TRUE(eager.Open(game.Path() + "/Data/Big.txt", true));
    EXPECT_EQ(eager.Tell(), 0);  // waits for the read
    EXPECT_EQ(eager.Size(), static_cast<int64_t>(big.size()));
}

TEST_F(ArchiveLayer, ServesAFolderPackedWithItsGenerationKey) {
    TempFolder game;
    game.Write("Data/BasicData/Game.dat", "settings");
    game.Write("Data/Picture/title.png", std::string(3000, 'p'));
    ArchiveWriterOptions options;
    options.generation = 12;
    // The generation goes into the archive's options and also selects the key string; the reader
    // must be given the string for the same generation, as it is further down.
    options.keyString = ArchiveKeyStringForGeneration(12);
    ASSERT_TRUE(testsupport::PackFolderToArchive(game.Path() + "/Data", game.Path() + "/Data.zelk", options));
    // Moves the plain files out of the way, so that the archive is the only possible source for
    // the reads below.
    std::filesystem::rename(game.Path() + "/Data", game.Path() + "/Unpacked");
    SetArchiveKeyString(ArchiveKeyStringForGeneration(12));
    EXPECT_EQ(Text(ReadGameFile(game.Path() + "/Data/BasicData/Game.dat")), "settings");
    EXPECT_EQ(Text(ReadGameFile(game.Path() + "/Data/Picture/title.png")), std::string(3000, 'p'));
    const std::vector<GameFileInfo> found = FindGameFiles(game.Path() + "/Data/Picture/*.png");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "title.png");
    // The packed entry carries a file time, and the search passes it on.
    EXPECT_NE(found[0].lastWriteTime.year, 0);
}

TEST_F(ArchiveLayer, EndClosesEverythingOnce) {
    TempFolder game;
    WriteArchive(game, "Data.zelk", {{"a.txt", "a"}});
    EXPECT_EQ(InitArchiveLayer(), 0);
    // A second start without an end in between is refused, just as a second end is below.
    EXPECT_EQ(InitArchiveLayer(), -1);
    const int handle = ArchiveLayerOpen(game.Path() + "/Data/a.txt", false);
    ASSERT_NE(handle, 0);
    // Nothing opened the archive explicitly; opening a file inside it did.
    EXPECT_EQ(OpenArchiveCount(), 1);
    EXPECT_EQ(EndArchiveLayer(), 0);
    EXPECT_EQ(EndArchiveLayer(), -1);
    EXPECT_EQ(OpenArchiveCount(), 0);
    EXPECT_EQ(OpenFileCount(), 0);
    // Ending the layer closed the file behind this handle, so the read must fail on the handle
    // before it touches the null buffer.
    EXPECT_EQ(ArchiveLayerRead(nullptr, 1, 1, handle), -1);
}

}  // namespace
