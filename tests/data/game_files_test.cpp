#include "data/game_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/archive_layer.h"
#include "support/archive_writer.h"
#include "support/counted_file_operations.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ArchiveEntryKind;
using testsupport::ArchiveWriter;
using testsupport::CountedFileOperations;
using testsupport::TempFolder;
using Bytes = std::vector<uint8_t>;

// A map-like content of `size` bytes: int32 tile numbers in runs, as a map's layers hold them.
Bytes TileRuns(size_t size) {
    Bytes bytes;
    bytes.reserve(size);
    uint32_t tile = 1000;
    for (size_t cell = 0; bytes.size() < size; ++cell) {
        if (cell % 37 == 0) tile = 1000 + static_cast<uint32_t>((cell * 7919) % 5000);
        for (int k = 0; k < 4 && bytes.size() < size; ++k) bytes.push_back(static_cast<uint8_t>(tile >> (8 * k)));
    }
    return bytes;
}

class GameFiles : public ::testing::Test {
protected:
    // Start-up's settings: archives on, extension "zelk", no key, archives first.
    void SetUp() override {
        ResetArchiveLayer();
        SetUseArchive(1);
        SetArchiveExtension("zelk");
        SetArchiveKeyString(std::nullopt);
        SetArchivePriority(0);
    }
    void TearDown() override {
        ResetArchiveLayer();
        DataFileReadLimit = kDataFileReadLimit;
    }

    // Puts `content` at Data/MapData/Map001.mps of the game folder: in Data.zelk stored as `kind`,
    // or as a plain file.
    static std::string Place(const TempFolder& game, const Bytes& content, std::optional<ArchiveEntryKind> kind) {
        if (kind) {
            ArchiveWriter writer;
            writer.AddFile("MapData/Map001.mps", content, *kind);
            const Bytes archive = writer.Write({});
            game.Write("Data.zelk", archive.data(), archive.size());
        } else {
            game.Write("Data/MapData/Map001.mps", content.data(), content.size());
        }
        return game.Path() + "/Data/MapData/Map001.mps";
    }
};

// An archived entry that had to be unpacked is in memory already when it is opened: reading it
// whole takes that memory over instead of copying it, and what is left of the open file reads as
// empty. Entries stored as they are and plain files are read.
TEST_F(GameFiles, AnUnpackedEntryIsTakenOverNotCopied) {
    struct Case {
        const char* what;
        std::optional<ArchiveEntryKind> kind;
        bool archiveInMemory;
        bool copied;
    };
    const Case cases[] = {
        {"LZ and Huffman, archive read as needed", ArchiveEntryKind::LzHuffman, false, false},
        {"LZ, archive held in memory", ArchiveEntryKind::Lz, true, false},
        {"Huffman, archive read as needed", ArchiveEntryKind::Huffman, false, false},
        {"stored as it is", ArchiveEntryKind::Stored, false, true},
        {"plain file", std::nullopt, false, true},
    };
    // A small map's size: 64 x 64 tiles in three layers (the map tests read a large one).
    const Bytes content = TileRuns(3 * 64 * 64 * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TempFolder game;
        const std::string path = Place(game, content, c.kind);
        if (c.archiveInMemory) {
            ASSERT_EQ(PreloadArchive(game.Path() + "/Data.zelk", false), 0);
        }
        CountedFileOperations counted;
        const std::optional<Bytes> bytes = ReadGameFile(path);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(*bytes == content);
        EXPECT_EQ(CountedFileOperations::bytesRead, c.copied ? static_cast<int64_t>(content.size()) : 0);

        GameFileStream stream(path);
        Bytes taken;
        ASSERT_EQ(stream.TakeContent(taken), !c.copied);
        EXPECT_EQ(taken.size(), c.copied ? 0u : content.size());
        uint8_t byte = 0;
        ASSERT_TRUE(stream.Seek(0, 0));
        EXPECT_EQ(stream.Read(&byte, 1), c.copied ? 1u : 0u);
        EXPECT_EQ(stream.Size(), c.copied ? static_cast<int64_t>(content.size()) : 0);
    }
}

// A data file (map, database, common events...) larger than the limit is refused as a file that
// cannot be read, before it is opened: an archived entry is never unpacked for it. Other files
// are not held to the limit.
TEST_F(GameFiles, DataFilesOverTheLimitAreRefusedBeforeTheyAreUnpacked) {
    constexpr int64_t kLimit = 4096;
    struct Case {
        const char* what;
        std::optional<ArchiveEntryKind> kind;
        int64_t size;
        bool archiveInMemory = false;
    };
    const Case cases[] = {
        {"plain file at the limit", std::nullopt, kLimit},
        {"plain file over it", std::nullopt, kLimit + 1},
        {"LZ entry at the limit", ArchiveEntryKind::Lz, kLimit},
        {"LZ entry over it", ArchiveEntryKind::Lz, kLimit + 1},
        {"LZ and Huffman entry over it, archive held in memory", ArchiveEntryKind::LzHuffman, kLimit + 1, true},
        {"entry stored as it is over it", ArchiveEntryKind::Stored, kLimit + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TempFolder game;
        const Bytes content = TileRuns(static_cast<size_t>(c.size));
        const std::string path = Place(game, content, c.kind);
        if (c.archiveInMemory) {
            ASSERT_EQ(PreloadArchive(game.Path() + "/Data.zelk", false), 0);
        }
        DataFileReadLimit = kLimit;
        const bool fits = c.size <= kLimit;
        {
            CountedFileOperations counted;
            const std::optional<Bytes> bytes = ReadDataFile(path);
            EXPECT_EQ(bytes.has_value(), fits);
            if (bytes) {
                EXPECT_TRUE(*bytes == content);
            }
            EXPECT_EQ(CountedFileOperations::opens, fits ? 1 : 0);

            bool tooLarge = false;
            EXPECT_EQ(ReadGameFileUpTo(path, kLimit, tooLarge).has_value(), fits);
            EXPECT_EQ(tooLarge, !fits);
        }
        const std::optional<Bytes> whole = ReadGameFile(path);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(*whole == content);

        bool tooLarge = true;
        EXPECT_FALSE(ReadGameFileUpTo(game.Path() + "/Data/MapData/Nowhere.mps", kLimit, tooLarge));
        EXPECT_FALSE(tooLarge);
    }
}

}  // namespace
