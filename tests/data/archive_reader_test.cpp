#include "data/archive_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/archive_writer.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ArchiveEntryKind;
using testsupport::ArchiveWriter;
using testsupport::ArchiveWriterOptions;
using Bytes = std::vector<uint8_t>;

// Text-like bytes (compress well) or noise (do not), reproducible from the seed.
Bytes Sample(size_t size, unsigned seed, bool text) {
    std::mt19937 random(seed);
    Bytes out;
    const std::string words[] = {"map ", "event ", "picture ", "\\cself[1] ", "Game.dat ", "\r\n", "ABCDEFG "};
    while (out.size() < size) {
        if (text) {
            const std::string& w = words[random() % 7];
            out.insert(out.end(), w.begin(), w.end());
        } else {
            out.push_back(static_cast<uint8_t>(random() % 97));  // skewed, so Huffman has work
        }
    }
    out.resize(size);
    return out;
}

struct Fixture {
    std::map<std::string, Bytes> files;
    ArchiveWriter writer;
};

// Every way of storing an entry, in one archive.
Fixture MakeFixture() {
    Fixture f;
    auto add = [&](const std::string& path, Bytes bytes, ArchiveEntryKind kind) {
        f.files[path] = bytes;
        f.writer.AddFile(path, std::move(bytes), kind, 133000000000000000ull);
    };
    add("Readme.txt", Sample(300, 1, true), ArchiveEntryKind::Stored);
    add("BasicData/Game.dat", Sample(5000, 2, true), ArchiveEntryKind::Lz);
    add("BasicData/Huff.bin", Sample(5000, 3, false), ArchiveEntryKind::Huffman);
    add("BasicData/Both.bin", Sample(30000, 4, true), ArchiveEntryKind::LzHuffman);
    add("Pictures/Big.png", Sample(20000, 5, false), ArchiveEntryKind::Huffman);
    add("Pictures/BigBoth.png", Sample(50000, 6, false), ArchiveEntryKind::LzHuffman);
    add("Empty.dat", {}, ArchiveEntryKind::LzHuffman);
    add("A/B/C/deep.txt", Sample(100, 7, true), ArchiveEntryKind::Stored);
    f.writer.AddFolder("EmptyFolder");
    return f;
}

std::string WriteBytes(const testsupport::TempFolder& folder, const std::string& name, const Bytes& bytes) {
    return folder.Write(name, bytes.data(), bytes.size());
}

Bytes ReadAll(ArchiveEntryStream& stream) {
    Bytes out;
    uint8_t chunk[1000];
    while (size_t n = stream.Read(chunk, sizeof chunk)) out.insert(out.end(), chunk, chunk + n);
    return out;
}

enum class Mode { Streamed, Whole, WholeAsync, StreamedAsyncEntries };

int Open(GameArchive& archive, const std::string& path, std::optional<std::string_view> key, Mode mode) {
    switch (mode) {
        case Mode::Whole: return archive.OpenFromFileIntoMemory(path, key, false);
        case Mode::WholeAsync: return archive.OpenFromFileIntoMemory(path, key, true);
        default: return archive.OpenFromFile(path, key);
    }
}

const Mode kModes[] = {Mode::Streamed, Mode::Whole, Mode::WholeAsync, Mode::StreamedAsyncEntries};

// Opens, reads and closes every entry of an archive that may be damaged: whatever it holds, this
// must neither crash nor read outside its buffers (the sanitizers watch).
int ReadEverything(const std::string& path, const std::vector<std::string>& entries, Mode mode,
                   std::optional<std::string_view> key = std::nullopt) {
    GameArchive archive;
    if (Open(archive, path, key, mode) != 0) return -1;
    int opened = 0;
    for (const std::string& entry : entries) {
        ArchiveEntryStream stream;
        if (stream.Open(archive, entry, mode == Mode::StreamedAsyncEntries) != 0) continue;
        ++opened;
        ReadAll(stream);
        stream.Seek(-3, 2);
        ReadAll(stream);
    }
    ArchiveSearch search;
    GameFileInfo info;
    archive.FindFirst("*", search, info);
    archive.FindFirst("BasicData/*", search, info);
    return opened;
}

struct Config {
    const char* name;
    std::optional<std::string> key;
    bool scramble;
    bool compressHead;
    uint8_t huffmanKb;
};

TEST(ArchiveReader, RoundTripsEveryEntryKindAndKeySetting) {
    const Config configs[] = {
        {"key, whole Huffman", "secret key", true, true, 255},
        {"key, both ends of 4 KB", "secret key", true, true, 4},
        {"no key set, both ends of 1 KB", std::nullopt, true, true, 1},
        {"both ends of 0 KB: only the middle stored", "secret key", true, true, 0},
        {"short key, plain head", "abc", true, false, 4},
        {"nothing scrambled", std::nullopt, false, true, 1},
    };
    testsupport::TempFolder folder;
    for (const Config& config : configs) {
        Fixture f = MakeFixture();
        ArchiveWriterOptions options;
        options.keyString = config.key;
        options.scramble = config.scramble;
        options.compressHead = config.compressHead;
        options.huffmanKb = config.huffmanKb;
        const std::string path = WriteBytes(folder, "game.zelk", f.writer.Write(options));
        for (Mode mode : kModes) {
            SCOPED_TRACE(std::string(config.name) + ", mode " + std::to_string(static_cast<int>(mode)));
            GameArchive archive;
            ASSERT_EQ(Open(archive, path, config.key, mode), 0);
            for (const auto& [name, bytes] : f.files) {
                ArchiveEntryStream stream;
                ASSERT_EQ(stream.Open(archive, name, mode == Mode::StreamedAsyncEntries), 0) << name;
                EXPECT_EQ(stream.Size(), bytes.size()) << name;
                EXPECT_EQ(ReadAll(stream), bytes) << name;
            }
            EXPECT_EQ(archive.CheckIdle(), 1);
        }
    }
}

TEST(ArchiveReader, CodesBothEndsOfLargeEntriesAndScramblesAcrossBothParts) {
    // n = 4 and P = 10000 bytes: Huffman block of the first and last 4096, then the middle 1808.
    ArchiveWriter writer;
    const Bytes content = Sample(10000, 9, false);
    writer.AddFile("Entry.bin", content, ArchiveEntryKind::Huffman);
    ArchiveWriterOptions options;
    options.keyString = "k";
    options.huffmanKb = 4;
    testsupport::TempFolder folder;
    const std::string path = WriteBytes(folder, "ends.zelk", writer.Write(options));
    GameArchive archive;
    ASSERT_EQ(archive.OpenFromFile(path, "k"), 0);
    const std::optional<ArchiveFoundEntry> found = archive.FindEntry("ENTRY.BIN");
    ASSERT_TRUE(found);
    EXPECT_EQ(writer.Layout().entries.at("Entry.bin").storedLength, found->entry.huffmanSize + 1808);
    ArchiveEntryStream stream;
    ASSERT_EQ(stream.Open(archive, "entry.bin", false), 0);
    EXPECT_EQ(ReadAll(stream), content);
}

class ArchiveReaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_ = std::make_unique<Fixture>(MakeFixture());
        ArchiveWriterOptions options;
        options.keyString = "key";
        path_ = WriteBytes(folder_, "game.zelk", fixture_->writer.Write(options));
        ASSERT_EQ(archive_.OpenFromFile(path_, "key"), 0);
    }
    std::optional<std::string> EntryName(std::string_view path) {
        const std::optional<ArchiveFoundEntry> found = archive_.FindEntry(path);
        if (!found) return std::nullopt;
        GameFileInfo info;
        EXPECT_TRUE(archive_.StatPath(path, info));
        return info.name;
    }
    testsupport::TempFolder folder_;
    std::unique_ptr<Fixture> fixture_;
    std::string path_;
    GameArchive archive_;
};

TEST_F(ArchiveReaderFixture, FindsPathsWithoutRegardToCaseOrSeparator) {
    struct Case {
        const char* path;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"BasicData\\game.DAT", "Game.dat"},
        {"BASICDATA/GAME.DAT", "Game.dat"},
        {"/Readme.txt", "Readme.txt"},
        {"a/b/c/DEEP.TXT", "deep.txt"},
        {"BasicData", std::nullopt},                // a folder is no file
        {"BasicData/", std::nullopt},
        {"BasicData/Game.dat/Any", std::nullopt},   // a file in the middle of the path
        {"Readme.txt/Readme.txt", std::nullopt},
        {"Missing/Game.dat", std::nullopt},
        {"Game.dat", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(EntryName(c.path), c.name) << c.path;

    // The current folder: walks, parents, the root, and restoring after a failed walk.
    EXPECT_EQ(archive_.ChangeDirectory("A/B", false), 0);
    EXPECT_EQ(EntryName("C/deep.txt"), "deep.txt");
    EXPECT_EQ(archive_.ChangeDirectory("..", false), 0);
    EXPECT_EQ(EntryName("B/C/deep.txt"), "deep.txt");
    EXPECT_EQ(archive_.ChangeDirectory(".", false), 0);
    ArchiveLookupName failed;
    EXPECT_EQ(archive_.ChangeDirectory("B/X/Y", true, &failed), -1);
    EXPECT_EQ(failed.words, std::string("X\0\0\0", 4));
    EXPECT_EQ(EntryName("B/C/deep.txt"), "deep.txt");  // restored to A
    EXPECT_EQ(archive_.ChangeDirectory("B/X", false), -1);
    EXPECT_EQ(EntryName("C/deep.txt"), "deep.txt");    // left in A/B
    EXPECT_EQ(archive_.ChangeDirectory("/", false), 0);
    EXPECT_EQ(archive_.ChangeDirectory("..", false), -1);  // no parent of the root
    GameFileInfo info;
    EXPECT_TRUE(archive_.StatPath("basicdata", info));
    EXPECT_TRUE(info.isFolder);
    EXPECT_EQ(info.name, "BasicData");
}

std::vector<std::string> Search(GameArchive& archive, const std::string& pattern) {
    std::vector<std::string> names;
    ArchiveSearch search;
    GameFileInfo info;
    for (int r = archive.FindFirst(pattern, search, info); r == 0; r = GameArchive::FindNext(search, info))
        names.push_back(info.name + (info.isFolder ? "/" : ""));
    return names;
}

TEST_F(ArchiveReaderFixture, SearchesListEntriesInTableOrderThenTheDots) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(Search(archive_, "A/B/*"), (Names{"C/", "./", "../"}));
    EXPECT_EQ(Search(archive_, "*"), (Names{"Readme.txt", "BasicData/", "Pictures/", "Empty.dat", "A/",
                                            "EmptyFolder/", "./"}));
    EXPECT_EQ(Search(archive_, "basicdata\\*.BIN"), (Names{"Huff.bin", "Both.bin"}));
    EXPECT_EQ(Search(archive_, "Pictures/*.png"), (Names{"Big.png", "BigBoth.png"}));
    EXPECT_EQ(Search(archive_, "Pictures/B?g.*"), (Names{"Big.png"}));
    EXPECT_EQ(Search(archive_, "EmptyFolder/*"), (Names{"./", "../"}));
    EXPECT_EQ(Search(archive_, "*.none"), Names{});
    EXPECT_EQ(Search(archive_, "Missing/*"), Names{});

    ArchiveSearch search;
    GameFileInfo info;
    ASSERT_EQ(archive_.FindFirst("basicdata/game.dat", search, info), 0);
    EXPECT_EQ(info.size, 5000);
    EXPECT_FALSE(info.isFolder);
    EXPECT_EQ(info.lastWriteTime, GameFileTimeFromWindows(133000000000000000ull));
    EXPECT_NE(info.lastWriteTime.year, 0);
}

TEST_F(ArchiveReaderFixture, SeeksClampToTheEntryAndEndOfFileFollowsReads) {
    ArchiveEntryStream stream;
    ASSERT_EQ(stream.Open(archive_, "Readme.txt", false), 0);  // 300 bytes
    struct Case {
        int64_t offset;
        int origin;
        int64_t position;
    };
    const Case cases[] = {
        {-5, 0, 0}, {100, 0, 100}, {50, 1, 150}, {-200, 1, 0}, {-10, 2, 290}, {10, 2, 300}, {1000, 0, 300},
        {INT64_MAX, 1, 300}, {INT64_MIN, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream.Seek(c.offset, c.origin), 0);
        EXPECT_EQ(stream.Tell(), c.position) << c.offset << " from " << c.origin;
    }
    EXPECT_EQ(stream.Seek(0, 7), -1);
    uint8_t buffer[16];
    ASSERT_EQ(stream.Seek(-4, 2), 0);
    EXPECT_EQ(stream.Read(buffer, 16), 4u);  // cut to what remains
    EXPECT_FALSE(stream.Eof());
    EXPECT_EQ(stream.Read(buffer, 16), 0u);
    EXPECT_TRUE(stream.Eof());
    EXPECT_EQ(stream.Seek(-1, 1), 0);
    EXPECT_FALSE(stream.Eof());  // a seek clears the flag

    ArchiveEntryStream empty;
    ASSERT_EQ(empty.Open(archive_, "Empty.dat", false), 0);
    EXPECT_EQ(empty.Read(buffer, 16), 0u);
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.Seek(-5, 0), 0);
    EXPECT_EQ(empty.Tell(), 0);

    ArchiveEntryStream folderStream;
    EXPECT_EQ(folderStream.Open(archive_, "BasicData", false), -1);
}

TEST_F(ArchiveReaderFixture, PlainEntryReadInPartsGivesTheSameBytesAsOneRead) {
    const Bytes& expected = fixture_->files.at("Readme.txt");
    ArchiveEntryStream stream;
    ASSERT_EQ(stream.Open(archive_, "readme.txt", false), 0);
    Bytes first(150), second(150), again(10);
    ASSERT_EQ(stream.Read(first.data(), 150), 150u);
    // Another stream reading the same file in between must not disturb this one's position.
    ArchiveEntryStream other;
    ASSERT_EQ(other.Open(archive_, "readme.txt", false), 0);
    EXPECT_EQ(ReadAll(other), expected);
    ASSERT_EQ(stream.Read(second.data(), 150), 150u);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, expected);
    ASSERT_EQ(stream.Seek(7, 0), 0);
    ASSERT_EQ(stream.Read(again.data(), 10), 10u);
    EXPECT_EQ(again, Bytes(expected.begin() + 7, expected.begin() + 17));
}

TEST(ArchiveReader, KeysDecideWhatOpens) {
    Fixture f = MakeFixture();
    testsupport::TempFolder folder;
    ArchiveWriterOptions options;
    options.keyString = "right key";
    const std::string compressed = WriteBytes(folder, "compressed.zelk", f.writer.Write(options));
    options.compressHead = false;
    const std::string plainHead = WriteBytes(folder, "plainhead.zelk", f.writer.Write(options));
    options.scramble = false;
    const std::string unscrambled = WriteBytes(folder, "unscrambled.zelk", f.writer.Write(options));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : f.files) names.push_back(name);

    for (Mode mode : kModes) {
        // A wrong key garbles the compressed head block, which then fails to decode.
        EXPECT_EQ(ReadEverything(compressed, names, mode, "wrong key"), -1);
        // A garbled plain head block may open, but must serve nothing out of bounds.
        ReadEverything(plainHead, names, mode, "wrong key");
        // An archive that is not scrambled reads the same whatever key is given.
        EXPECT_EQ(ReadEverything(unscrambled, names, mode, "any key"), static_cast<int>(names.size()));
        EXPECT_EQ(ReadEverything(unscrambled, names, mode), static_cast<int>(names.size()));
    }
}

// Patches a little-endian field of a written archive.
void Patch(Bytes& bytes, uint64_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

TEST(ArchiveReader, DamagedArchivesFailCleanly) {
    Fixture f = MakeFixture();
    std::vector<std::string> names;
    for (const auto& [name, bytes] : f.files) names.push_back(name);
    testsupport::TempFolder folder;

    // Truncated anywhere: the header, the data area, the head block.
    ArchiveWriterOptions options;
    options.keyString = "key";
    const Bytes good = f.writer.Write(options);
    const uint64_t headOffset = f.writer.Layout().headOffset;
    for (uint64_t length : {uint64_t{0}, uint64_t{2}, uint64_t{4}, uint64_t{63}, uint64_t{64}, uint64_t{1000},
                            headOffset, headOffset + 5, uint64_t{good.size() - 1}}) {
        const std::string path = WriteBytes(folder, "cut.zelk", Bytes(good.begin(), good.begin() + length));
        for (Mode mode : kModes) EXPECT_EQ(ReadEverything(path, names, mode, "key"), -1) << length;
    }

    // Header and table fields out of range, in an archive whose head block is plain to edit.
    options.scramble = false;
    options.compressHead = false;
    const Bytes plain = f.writer.Write(options);
    const testsupport::ArchiveWriterLayout layout = f.writer.Layout();
    const uint64_t files = layout.headOffset + layout.fileTableOffset;
    const uint64_t dirs = layout.headOffset + layout.directoryTableOffset;
    const uint64_t gameEntry = files + layout.entries.at("BasicData/Game.dat").fileEntryOffset;
    const uint64_t picturesDir = dirs + layout.entries.at("Pictures").directoryOffset;
    struct Damage {
        const char* name;
        uint64_t at;
        uint64_t value;
        int width;
        bool opens;  // whether the archive itself still opens
    };
    const Damage damages[] = {
        {"wrong magic", 0, 0x5845, 2, false},
        {"version 7", 2, 7, 2, false},
        {"head beyond the file", 16, plain.size() + 10, 8, false},
        {"head size beyond the file", 4, 0x7FFFFFFF, 4, false},
        {"empty head block", 4, 0, 4, false},
        {"file table beyond the head", 24, layout.headSize + 1, 8, false},
        {"directory table beyond the head", 32, layout.headSize + 1, 8, false},
        {"entry data beyond the file", gameEntry + 40, plain.size(), 8, true},
        {"data area beyond the file", 8, uint64_t{1} << 62, 8, true},
        {"entry size huge", gameEntry + 48, uint64_t{1} << 62, 8, true},
        {"LZ size beyond the file", gameEntry + 56, plain.size() * 2, 8, true},
        {"name beyond the head", gameEntry + 0, layout.headSize, 8, true},
        {"root entry count huge", dirs + 16, uint64_t{1} << 60, 8, true},
        {"root entries beyond the table", dirs + 24, layout.headSize, 8, true},
        {"folder entry to a missing directory", files + layout.entries.at("A").fileEntryOffset + 40, 1u << 20, 8, true},
    };
    for (const Damage& d : damages) {
        Bytes bytes = plain;
        Patch(bytes, d.at, d.value, d.width);
        const std::string path = WriteBytes(folder, "damaged.zelk", bytes);
        for (Mode mode : kModes) {
            const int opened = ReadEverything(path, names, mode);
            EXPECT_EQ(opened >= 0, d.opens) << d.name;
            EXPECT_LT(opened, static_cast<int>(names.size())) << d.name;
        }
    }

    // Folder links that loop, in a scrambled archive (the key strings follow the folder chain):
    // C leads back to A, and the Pictures folder is its own parent. Whole-file loading refuses to
    // unscramble a folder twice; look-ups and key strings still come to an end.
    options.scramble = true;
    Bytes looped = f.writer.Write(options);
    const std::vector<uint8_t> key = testsupport::WriterArchiveKey("key");
    auto patchHead = [&](uint64_t at, uint64_t value) {
        for (int i = 0; i < 8; ++i)
            looped.at(at + i) = static_cast<uint8_t>(value >> (8 * i)) ^ key[(at + i - layout.headOffset) % 7];
    };
    patchHead(files + layout.entries.at("A/B/C").fileEntryOffset + 40, layout.entries.at("A").directoryOffset);
    patchHead(picturesDir + 8, layout.entries.at("Pictures").directoryOffset);
    const std::string loopPath = WriteBytes(folder, "loop.zelk", looped);
    EXPECT_EQ(ReadEverything(loopPath, names, Mode::Whole, "key"), -1);
    const int opened = ReadEverything(loopPath, names, Mode::Streamed, "key");
    EXPECT_GE(opened, 0);
    EXPECT_LT(opened, static_cast<int>(names.size()));
    GameArchive archive;
    ASSERT_EQ(archive.OpenFromFile(loopPath, "key"), 0);
    EXPECT_FALSE(archive.FindEntry("A/B/C/B/C/B/C/deep.txt"));
    const std::optional<ArchiveFoundEntry> big = archive.FindEntry("Pictures/Big.png");
    ASSERT_TRUE(big);
    EXPECT_EQ(archive.BuildEntryKeyString(*big).size(), kArchiveEntryKeyStringMax);
    EXPECT_EQ(archive.ChangeDirectory("A/B/C/B/C/B", true), 0);

    // Two folders that list the same entries (C lists BasicData's files): whole-file loading
    // would unscramble them twice, and in a hostile head block such sharing makes the walk
    // quadratic, so it is refused; streamed look-ups stay bounded per folder.
    looped = f.writer.Write(options);
    const uint64_t basicDataDir = dirs + layout.entries.at("BasicData").directoryOffset;
    const uint64_t cDir = dirs + layout.entries.at("A/B/C").directoryOffset;
    uint64_t basicDataFirst = 0;
    for (int i = 0; i < 8; ++i) basicDataFirst |= static_cast<uint64_t>(plain.at(basicDataDir + 24 + i)) << (8 * i);
    patchHead(cDir + 16, 3);
    patchHead(cDir + 24, basicDataFirst);
    const std::string sharedPath = WriteBytes(folder, "shared.zelk", looped);
    EXPECT_EQ(ReadEverything(sharedPath, names, Mode::Whole, "key"), -1);
    EXPECT_GE(ReadEverything(sharedPath, names, Mode::Streamed, "key"), 0);
}

// Keeps a limit that a test lowers: the value in force comes back when the scope ends.
struct ArchiveLimitScope {
    uint64_t& limit;
    const uint64_t saved = limit;
    explicit ArchiveLimitScope(uint64_t& limit) : limit(limit) {}
    ~ArchiveLimitScope() { limit = saved; }
    ArchiveLimitScope(const ArchiveLimitScope&) = delete;
    ArchiveLimitScope& operator=(const ArchiveLimitScope&) = delete;
};

// LZ unpacks a run of zeros to thousands of times its stored size: an entry unpacks beyond the
// floor (lowered here from the size of the largest picture) only when it is stored in at least a
// sixteenth of its size, and one that asks for more fails to open before anything is unpacked.
TEST(ArchiveReader, EntriesUnpackBeyondTheFloorOnlyWithinTheirRatio) {
    const ArchiveLimitScope scope(ArchiveUnpackFloor);
    ArchiveWriter writer;
    writer.AddFile("zeros.bin", Bytes(64 << 10, 0), ArchiveEntryKind::Lz);
    writer.AddFile("zerosBoth.bin", Bytes(64 << 10, 0), ArchiveEntryKind::LzHuffman);
    writer.AddFile("noise.bin", Sample(64 << 10, 9, false), ArchiveEntryKind::LzHuffman);
    writer.AddFile("small.bin", Bytes(4 << 10, 0), ArchiveEntryKind::Lz);
    testsupport::TempFolder folder;
    const std::string path = WriteBytes(folder, "ratio.zelk", writer.Write(ArchiveWriterOptions{}));
    struct Case {
        uint64_t floor;
        std::vector<std::string> opening;
    };
    const Case cases[] = {
        {kArchiveUnpackFloor, {"zeros.bin", "zerosBoth.bin", "noise.bin", "small.bin"}},
        {16 << 10, {"noise.bin", "small.bin"}},
    };
    for (const Case& c : cases) {
        ArchiveUnpackFloor = c.floor;
        for (Mode mode : kModes) {
            GameArchive archive;
            ASSERT_EQ(Open(archive, path, std::nullopt, mode), 0);
            std::vector<std::string> opened;
            for (const char* name : {"zeros.bin", "zerosBoth.bin", "noise.bin", "small.bin"}) {
                ArchiveEntryStream stream;
                if (stream.Open(archive, name, mode == Mode::StreamedAsyncEntries) != 0) continue;
                opened.push_back(name);
                EXPECT_EQ(ReadAll(stream).size(), stream.Size()) << name;
            }
            EXPECT_EQ(opened, c.opening) << c.floor << " mode " << static_cast<int>(mode);
        }
    }
}

// A head block unpacks only up to what the largest archive can hold; beyond that the archive is
// refused from its header, before anything of the head is read or unpacked (the limit is lowered
// here to the fixture's own head).
TEST(ArchiveReader, AHeadBlockBeyondTheLimitIsRefusedBeforeItIsUnpacked) {
    const ArchiveLimitScope scope(ArchiveHeadLimit);
    ArchiveWriter writer;
    writer.AddFile("BasicData/Game.dat", Sample(300, 1, true), ArchiveEntryKind::Lz);
    writer.AddFile("Picture/Title.png", Sample(300, 2, false), ArchiveEntryKind::Stored);
    testsupport::TempFolder folder;
    for (bool compressHead : {true, false}) {
        SCOPED_TRACE(compressHead ? "compressed head" : "plain head");
        ArchiveWriterOptions options;
        options.compressHead = compressHead;
        const std::string path = WriteBytes(folder, "head.zelk", writer.Write(options));
        const uint64_t headSize = writer.Layout().headSize;
        for (Mode mode : kModes) {
            GameArchive archive;
            ArchiveHeadLimit = headSize;
            EXPECT_EQ(Open(archive, path, std::nullopt, mode), 0);
            archive.Close();
            ArchiveHeadLimit = headSize - 1;
            const uint64_t decoded = ArchiveBytesDecoded();
            EXPECT_EQ(Open(archive, path, std::nullopt, mode), -1);
            EXPECT_EQ(ArchiveBytesDecoded(), decoded);
        }
    }

    // At the real limit: a compressed head that declares 4 GiB, and one whose LZ stream is longer
    // than any stream of the head it declares (16 bytes) can be.
    ArchiveHeadLimit = kArchiveHeadLimit;
    const Bytes good = writer.Write(ArchiveWriterOptions{});
    for (uint64_t declared : {uint64_t{0xFFFFFFFF}, uint64_t{16}}) {
        Bytes bytes = good;
        Patch(bytes, 4, declared, 4);
        const std::string path = WriteBytes(folder, "declared.zelk", bytes);
        for (Mode mode : kModes) {
            GameArchive archive;
            const uint64_t decoded = ArchiveBytesDecoded();
            EXPECT_EQ(Open(archive, path, std::nullopt, mode), -1) << declared;
            EXPECT_EQ(ArchiveBytesDecoded(), decoded) << declared;
        }
    }
}

// A compressed head block runs to the end of the file, and is read no further than its coding
// table and longest codes let a stream of its head's size run: bytes after it (here 8 MiB; a head
// placed early in a file of gigabytes alike) are not read.
TEST(ArchiveReader, ACompressedHeadIsReadNoFurtherThanItsStreamCanRun) {
    ArchiveWriter writer;
    writer.AddFile("BasicData/Game.dat", Sample(300, 1, true), ArchiveEntryKind::Lz);
    writer.AddFile("Picture/Title.png", Sample(300, 2, false), ArchiveEntryKind::Stored);
    Bytes bytes = writer.Write(ArchiveWriterOptions{});
    const uint64_t headStream = bytes.size() - writer.Layout().headOffset;
    bytes.resize(bytes.size() + (size_t{8} << 20), 0x5A);
    testsupport::TempFolder folder;
    const std::string path = WriteBytes(folder, "trailing.zelk", bytes);
    for (Mode mode : kModes) {
        GameArchive archive;
        const uint64_t read = ArchiveHeadBytesRead();
        ASSERT_EQ(Open(archive, path, std::nullopt, mode), 0);
        EXPECT_LE(ArchiveHeadBytesRead() - read, headStream * 8 + kArchiveHuffmanHeaderMaxBytes);
        ArchiveEntryStream stream;
        ASSERT_EQ(stream.Open(archive, "BasicData/Game.dat", false), 0);
        EXPECT_EQ(ReadAll(stream), Sample(300, 1, true));
    }
}

// The head block of a large game's archive, packed as the editor packs it: thousands of files
// with long Japanese names in code page 932, in folders, the head compressed and scrambled.
TEST(ArchiveReader, AnArchiveOfManyFilesWithLongNamesOpens) {
    ArchiveWriter writer;
    std::string longName;
    for (int i = 0; i < 9; ++i) longName += "長い名前";  // 36 characters, 72 bytes in code page 932
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i)
        writer.AddFile("Picture/" + std::to_string(i % 20) + "/" + longName + std::to_string(i) + ".png", Bytes{});
    ArchiveWriterOptions options;
    options.codePage = 932;
    options.keyString = "key";
    testsupport::TempFolder folder;
    const std::string path = WriteBytes(folder, "large.zelk", writer.Write(options));
    EXPECT_GT(writer.Layout().headSize, uint64_t{kFiles} * (kArchiveFileEntrySize + 2 * 72));
    const std::string last = "Picture/19/" + longName + std::to_string(kFiles - 1) + ".png";
    for (Mode mode : {Mode::Streamed, Mode::Whole}) {
        GameArchive archive;
        ASSERT_EQ(Open(archive, path, "key", mode), 0);
        EXPECT_TRUE(archive.FindEntry(Utf8ToArchiveCodePage(932, last)));
        ArchiveSearch search;
        GameFileInfo info;
        ASSERT_EQ(archive.FindFirst("Picture/7/*", search, info), 0);
        EXPECT_EQ(search.results.size(), size_t{kFiles / 20 + 2});
    }
}

// Random damage to a small archive holding every entry kind: flipped bytes anywhere (header,
// stored entries, head block), overwritten runs and truncations. The seed is fixed so that a
// failure reproduces; whatever the damage, opening and reading must stay within bounds.
TEST(ArchiveReader, RandomlyDamagedArchivesNeverReadOutOfBounds) {
    ArchiveWriter writer;
    writer.AddFile("Stored.txt", Sample(200, 21, true), ArchiveEntryKind::Stored);
    writer.AddFile("BasicData/Game.dat", Sample(1500, 22, true), ArchiveEntryKind::Lz);
    writer.AddFile("BasicData/Ends.bin", Sample(3000, 23, false), ArchiveEntryKind::Huffman);
    writer.AddFile("Map/Both.bin", Sample(5000, 24, true), ArchiveEntryKind::LzHuffman);
    writer.AddFile("Map/Small.bin", Sample(40, 25, false), ArchiveEntryKind::LzHuffman);
    writer.AddFile("Empty.dat", Bytes{}, ArchiveEntryKind::Lz);
    writer.AddFolder("Map/Sub");
    const std::vector<std::string> names = {"Stored.txt", "BasicData/Game.dat", "BasicData/Ends.bin",
                                            "Map/Both.bin", "Map/Small.bin", "Empty.dat", "Map/Sub/none"};
    testsupport::TempFolder folder;
    std::mt19937 random(20240611);
    for (bool scrambled : {true, false}) {
        ArchiveWriterOptions options;
        options.keyString = "fuzz";
        options.scramble = scrambled;
        options.compressHead = scrambled;  // the plain head block puts table fields under the flips
        options.huffmanKb = 1;             // Ends.bin and Both.bin are coded at both ends
        const Bytes good = writer.Write(options);
        ASSERT_EQ(ReadEverything(WriteBytes(folder, "good.zelk", good), names, Mode::Whole, "fuzz"),
                  static_cast<int>(names.size()) - 1);
        for (int round = 0; round < 150; ++round) {
            Bytes bytes = good;
            switch (random() % 4) {
                case 0:  // a truncation
                    bytes.resize(random() % bytes.size());
                    break;
                case 1:  // a run of bytes overwritten
                    for (size_t at = random() % bytes.size(), n = 1 + random() % 16; n > 0 && at < bytes.size(); --n)
                        bytes[at++] = static_cast<uint8_t>(random());
                    break;
                default:  // a few single bits
                    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
                        bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
                    break;
            }
            const std::string path = WriteBytes(folder, "fuzzed.zelk", bytes);
            for (Mode mode : kModes) {
                SCOPED_TRACE("scrambled " + std::to_string(scrambled) + ", round " + std::to_string(round));
                ReadEverything(path, names, mode, "fuzz");
            }
        }
    }
}

TEST(ArchiveReader, CorruptedCompressedEntriesFailToOpenNeverReadOutOfBounds) {
    ArchiveWriter writer;
    const Bytes content = Sample(3000, 12, true);
    writer.AddFile("lz.bin", content, ArchiveEntryKind::Lz);
    writer.AddFile("both.bin", content, ArchiveEntryKind::LzHuffman);
    ArchiveWriterOptions options;
    options.scramble = false;
    const Bytes good = writer.Write(options);
    testsupport::TempFolder folder;
    for (const char* name : {"lz.bin", "both.bin"}) {
        const testsupport::ArchiveWriterLayout::Entry entry = writer.Layout().entries.at(name);
        int failed = 0;
        for (uint64_t i = 0; i < entry.storedLength; i += (i < 64 ? 1 : 7)) {
            for (uint8_t flip : {0x01, 0x80, 0xFF}) {
                Bytes bytes = good;
                bytes[entry.storedOffset + i] ^= flip;
                const std::string path = WriteBytes(folder, "corrupt.zelk", bytes);
                for (Mode mode : {Mode::Streamed, Mode::Whole}) {
                    GameArchive archive;
                    ASSERT_EQ(Open(archive, path, std::nullopt, mode), 0);
                    ArchiveEntryStream stream;
                    if (stream.Open(archive, name, false) != 0) {
                        ++failed;
                        continue;
                    }
                    // A flipped literal decodes to other bytes (there is no check sum to tell), but a
                    // decoded entry always has its size.
                    ASSERT_EQ(ReadAll(stream).size(), content.size());
                }
            }
        }
        EXPECT_GT(failed, 0) << name;
    }
}

}  // namespace
