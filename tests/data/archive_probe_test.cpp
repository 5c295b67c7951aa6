/*
 * Tests three linked steps: telling an archive's generation from its header, choosing the key
 * string for that generation, and finding a key in a separate key file. Archives are built in
 * memory by ArchiveOfGeneration and written to a temporary folder by WriteProbeFile, because the
 * probe takes a path. The generation it returns goes to ArchiveKeyStringForGeneration, and that
 * string opens the archive. Key files are first deciphered from bytes alone, then looked up on
 * disk by folder, base name and extension.
 */
#include "data/archive_probe.h"

#include <gtest/gtest.h>

#include "data/archive_keys.h"
#include "data/archive_reader.h"
#include "support/archive_writer.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ArchiveWriter;
using testsupport::ArchiveWriterOptions;
using testsupport::TempFolder;
using Bytes = std::vector<uint8_t>;

// The generation keys test reads this one entry back by its path and compares its 8 bytes, so a
// change to the path or the content has to be made there too.
Bytes ArchiveOfGeneration(int generation, std::optional<std::string> key = std::nullopt) {
    ArchiveWriter writer;
    writer.AddFile("BasicData/Game.dat", "settings", testsupport::ArchiveEntryKind::LzHuffman);
    ArchiveWriterOptions options;
    options.generation = generation;
    options.keyString = key;
    return writer.Write(options);
}

void WriteProbeFile(const TempFolder& folder, const std::string& name, const Bytes& bytes) {
    folder.Write(name, bytes.data(), bytes.size());
}

TEST(ArchiveProbe, ClassifiesPathsByTheirHeader) {
    TempFolder folder;
    for (int generation : {10, 11, 12, 1000}) WriteProbeFile(folder, "Gen" + std::to_string(generation) + ".zelk",
                                                         ArchiveOfGeneration(generation));
    Bytes unknown = ArchiveOfGeneration(10);
    unknown[46] = 5;  // upper flag bits 5: no known generation
    WriteProbeFile(folder, "Unknown.zelk", unknown);
    Bytes older = ArchiveOfGeneration(10);
    older[2] = 6;  // format version 6
    WriteProbeFile(folder, "Older.zelk", older);
    folder.Write("Text.zelk", "not an archive at all");
    // The length 4 is passed because the literal contains a zero byte, at which a plain C string
    // would end. With the rest read as 0, the header counts as generation 10.
    folder.Write("Short.zelk", std::string("DX\x08\x00", 4));  // the missing header bytes read as 0
    // No file is named Data.zelk, yet probing that name gives 0 because this folder has the same
    // name without the extension.
    folder.MakeFolder("Data");
    folder.MakeFolder("dotted.name/Inner");

    struct Case {
        const char* path;
        int result;
    };
    // Negative results are failures: -3 for an archive of unknown generation, -2 for a file that
    // is no archive, -1 for nothing at the path. A folder gives 0, format version 6 gives 9, and
    // otherwise the result is the generation itself.
    const Case cases[] = {
        {"Unknown.zelk", -3}, {"Text.zelk", -2},        {"Nothing.zelk", -1},       {"Data.zelk", 0},
        {"data.ZELK", 0},     {"Older.zelk", 9},        {"Gen10.zelk", 10},         {"Gen11.zelk", 11},
        {"Gen12.zelk", 12},   {"Gen1000.zelk", 1000},   {"gen12.ZELK", 12},         {"Short.zelk", 10},
        {"Data", 0},          {"dotted.name/Inner", 0}, {"dotted.name/Missing", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ProbeArchive(folder / c.path), c.result) << c.path;

    std::FILE* file = std::fopen((folder / "Text.zelk").c_str(), "rb");
    ASSERT_TRUE(file);
    // Filled with a known letter so that a read of 0 bytes that still wrote something would show.
    // The next read must start at "not ", which proves that the empty one did not move the file
    // position.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ReadFileLarge(buffer, file, 0), 0u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(ReadFileLarge(buffer, file, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "not ");
    std::fclose(file);
}

TEST(ArchiveProbe, GenerationKeysOpenTheArchivesOfTheirGeneration) {
    // The key strings are part of the game data format: archives made with them must keep opening.
    EXPECT_EQ(ArchiveKeyStringForGeneration(10), "Tekl-21-CQER-vD6");
    EXPECT_EQ(ArchiveKeyStringForGeneration(11), "3141k59Q2653m589R79z");
    EXPECT_EQ(ArchiveKeyStringForGeneration(12), "hwm=!WH##!rnZg7DhCS?SZ&u");
    EXPECT_EQ(ArchiveKeyStringForGeneration(1000), "");
    EXPECT_EQ(ArchiveKeyStringForGeneration(9), "");

    TempFolder folder;
    for (int generation : {10, 11, 12}) {
        const std::string path = folder / ("Data" + std::to_string(generation) + ".zelk");
        WriteProbeFile(folder, "Data" + std::to_string(generation) + ".zelk",
                   ArchiveOfGeneration(generation, ArchiveKeyStringForGeneration(generation)));
        // The key is chosen from the probed value, not from the loop variable, so the whole chain
        // from header to opened archive is exercised.
        const int probed = ProbeArchive(path);
        EXPECT_EQ(probed, generation);
        GameArchive archive;
        ASSERT_EQ(archive.OpenFromFile(path, ArchiveKeyStringForGeneration(probed)), 0) << generation;
        ArchiveEntryStream stream;
        ASSERT_EQ(stream.Open(archive, "BasicData/Game.dat", false), 0);
        char buffer[8];
        EXPECT_EQ(stream.Read(buffer, 8), 8u);
        EXPECT_EQ(std::string(buffer, 8), "settings");
    }
}

TEST(ArchiveKeyFile, TheCipherIsPinned) {
    // The fixed seed 0x5E makes the output repeatable; it is stored as the first byte. Comparing
    // literal bytes catches a change made alike in writer and reader, which a mere round trip
    // would pass.
    const Bytes file = testsupport::WriteArchiveKeyFile("abc", false, 0x5E);
    // Seed, then marker, kind, length, "abc" and the check, each XORed with the key stream.
    EXPECT_EQ(file, (Bytes{0x5E, 0x55, 0xBB, 0x2B, 0x93, 0x58, 0x6B, 0x44, 0x85, 0x74, 0x02}));
    const std::optional<ArchiveKeyFileContent> content = DecipherArchiveKeyFile(file);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->kind, ArchiveKeyFileKind::KeyString);
    EXPECT_EQ(content->keyString, "abc");
    // Any changed byte, a shorter or longer file: unusable.
    for (size_t i = 0; i < file.size(); ++i) {
        // Each pass starts from an intact copy, so exactly one bit is wrong. Index 0 is included:
        // a changed seed must be refused as well.
        Bytes damaged = file;
        damaged[i] ^= 0x10;
        EXPECT_FALSE(DecipherArchiveKeyFile(damaged)) << i;
    }
    EXPECT_FALSE(DecipherArchiveKeyFile(Bytes(file.begin(), file.end() - 1)));
    Bytes longer = file;
    longer.push_back(0);
    EXPECT_FALSE(DecipherArchiveKeyFile(longer));
    EXPECT_FALSE(DecipherArchiveKeyFile({}));
}

TEST(ArchiveKeyFile, IsFoundBesideTheProgramOrInTheDataFolder) {
    struct Setup {
        const char* name;
        std::vector<std::pair<std::string, Bytes>> files;  // relative to the program's folder
        // With -1 the search looks beside the program, with 0 in the data folder; 1 finds nothing
        // even when a key file is there.
        int mode;
        std::string key;
    };
    const Bytes archive = ArchiveOfGeneration(1000);
    // Where two key files compete, the one that must lose is listed and written first, so picking
    // the first one written would fail. Game.resource beats List.data because the base name is
    // decided before the extension. A key file written with true holds a reference instead of a
    // key: it leads to GameFile.data in the data folder, but only one step, so a second reference
    // there yields no key.
    const Setup setups[] = {
        {"an archive candidate is passed over",
         {{"Game.zelk", archive}, {"List.data", testsupport::WriteArchiveKeyFile("list key")}}, -1, "list key"},
        {"base names before extensions",
         {{"List.data", testsupport::WriteArchiveKeyFile("list")}, {"Game.resource", testsupport::WriteArchiveKeyFile("game")}},
         -1, "game"},
        {"extensions in their order",
         {{"Data2.pak", testsupport::WriteArchiveKeyFile("pak")}, {"Data2.data", testsupport::WriteArchiveKeyFile("data")}},
         -1, "data"},
        {"any letter case", {{"basicdata2.RES", testsupport::WriteArchiveKeyFile("res")}}, -1, "res"},
        {"in the data folder", {{"Data/GameFile.bin", testsupport::WriteArchiveKeyFile("in data")}}, 0, "in data"},
        {"not beside the program when asked for the data folder",
         {{"GameFile.bin", testsupport::WriteArchiveKeyFile("beside")}}, 0, ""},
        {"a reference to the older key file",
         {{"List.bin", testsupport::WriteArchiveKeyFile("", true)},
          {"Data/GameFile.data", testsupport::WriteArchiveKeyFile("older key")}},
         -1, "older key"},
        {"a reference without the older file", {{"List.bin", testsupport::WriteArchiveKeyFile("", true)}}, -1, ""},
        {"an older file that refers on", {{"List.bin", testsupport::WriteArchiveKeyFile("", true)},
                                          {"Data/GameFile.data", testsupport::WriteArchiveKeyFile("", true)}},
         -1, ""},
        {"an unusable key file", {{"Game.data", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}}}, -1, ""},
        {"no key file", {{"Game.zelk", archive}}, -1, ""},
        {"another mode", {{"Game.data", testsupport::WriteArchiveKeyFile("x")}}, 1, ""},
    };
    for (const Setup& s : setups) {
        // A new folder for each row, since a key file left by an earlier row could be found by a
        // later one.
        TempFolder program;
        program.MakeFolder("Data");
        for (const auto& [name, bytes] : s.files) WriteProbeFile(program, name, bytes);
        EXPECT_EQ(FindArchiveKeyFile(s.mode, program.Path(), "Data/"), s.key) << s.name;
    }
    TempFolder program;
    WriteProbeFile(program, "Data/GameFile.data", testsupport::WriteArchiveKeyFile("direct"));
    // The extra slash after the program's path must make no difference. The same file is not found
    // with -1, so the data folder is no fallback for a search beside the program.
    EXPECT_EQ(ReadArchiveKeyFile(0, program.Path() + "/", "Data/"), "direct");
    EXPECT_EQ(ReadArchiveKeyFile(-1, program.Path(), "Data/"), "");
}

}  // namespace
