// ".zelk" archives, opened streamed and whole, walked through every folder, every entry read,
// and the same file served to the game's file reads by the archive layer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/archive_layer.h"
#include "data/archive_reader.h"
#include "data/game_files.h"
#include "fuzz/fuzz_target.h"
#include "support/archive_writer.h"

namespace {

constexpr const char* kKey = "fuzz key";
// Bounds on one walk: entries listed and folder depth.
constexpr int kMaxListed = 64;
constexpr int kMaxDepth = 4;

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    ArchiveWriter writer;
    std::vector<uint8_t> large(5000);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
    writer.AddFile("BasicData/Game.dat", "settings", ArchiveEntryKind::Stored);
    writer.AddFile("BasicData/Lz.bin", large, ArchiveEntryKind::Lz);
    writer.AddFile("Pictures/Huffman.bin", large, ArchiveEntryKind::Huffman);
    writer.AddFile("Pictures/Both.bin", large, ArchiveEntryKind::LzHuffman);
    writer.AddFile("Empty.txt", "", ArchiveEntryKind::Stored);
    writer.AddFolder("A/B");
    std::vector<fuzz::Seed> seeds;
    struct Variant {
        bool scramble, compressHead;
        uint8_t huffmanKb;
        uint32_t codePage;
    };
    // Coded whole or at both ends (0 KB at each end included), plain or compressed head block.
    const Variant variants[] = {{true, true, 255, 65001}, {true, false, 1, 932}, {false, true, 0, 65001},
                                {false, false, 1, 1252}};
    for (const Variant& v : variants) {
        ArchiveWriterOptions options;
        options.keyString = kKey;
        options.scramble = v.scramble;
        options.compressHead = v.compressHead;
        options.huffmanKb = v.huffmanKb;
        options.codePage = v.codePage;
        seeds.push_back(writer.Write(options));
    }
    // A plain head block of size 0.
    fuzz::Bytes empty = seeds[1].bytes;
    constexpr size_t kHeadSizeEnd = 8;
    if (empty.size() >= kHeadSizeEnd) std::fill(empty.begin() + 4, empty.begin() + kHeadSizeEnd, uint8_t{0});
    seeds.push_back(fuzz::Seed(empty, false));
    return seeds;
}

// Whether the entry opened and read to its size.
bool ReadEntry(GameArchive& archive, const std::string& path) {
    ArchiveEntryStream stream;
    if (stream.Open(archive, path, false) != 0) return false;
    uint8_t buffer[4096];
    uint64_t total = 0;
    for (size_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) total += n;
    return total == stream.Size();
}

// Reads every entry below `folder`; whether all of them read.
bool Walk(GameArchive& archive, const std::string& folder, int depth, int& budget) {
    ArchiveSearch search;
    GameFileInfo info;
    bool all = true;
    if (archive.FindFirst(folder + "*", search, info) != 0) return all;
    do {
        if (--budget < 0) return all;
        if (info.name == "." || info.name == "..") continue;
        const std::string path = folder + info.name;
        if (!info.isFolder)
            all = ReadEntry(archive, path) && all;
        else if (depth < kMaxDepth)
            all = Walk(archive, path + "/", depth + 1, budget) && all;
    } while (GameArchive::FindNext(search, info) == 0);
    return all;
}

}  // namespace

FUZZ_TARGET(archive, Seeds) {
    const std::string path = fuzz::WriteFile("Data.zelk", data, size);
    bool valid = true;
    for (bool whole : {false, true}) {
        GameArchive archive;
        const int opened = whole ? archive.OpenFromFileIntoMemory(path, kKey, false) : archive.OpenFromFile(path, kKey);
        if (opened != 0) {
            valid = false;
            continue;
        }
        int budget = kMaxListed;
        valid = Walk(archive, "", 0, budget) && valid;
        archive.ChangeDirectory("BasicData", true);
        archive.FindEntry("Game.dat");
    }
    // The game's own file reads, served from the archive beside the data folder.
    SetUseArchive(1);
    SetArchiveExtension("zelk");
    SetArchiveKeyString(std::string(kKey));
    ReadGameFile(fuzz::Folder() + "Data/BasicData/Game.dat");
    FindGameFiles(fuzz::Folder() + "Data/Pictures/*");
    CloseUnusedArchives(true);
    SetUseArchive(0);
    return valid;
}
