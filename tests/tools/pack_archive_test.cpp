// Runs tools/pack_archive as built and reads what it wrote with the runtime's own readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive_keys.h"
#include "data/archive_probe.h"
#include "data/archive_reader.h"
#include "support/temp_folder.h"

namespace {

using testsupport::TempFolder;

// The tool's exit code.
int RunPackArchive(const std::string& arguments) {
    // The arguments go to the shell as they stand, so callers quote paths themselves; the tool's
    // error text is dropped because some tests provoke failures on purpose.
    const int status = std::system((std::string("'") + GAME_PACK_ARCHIVE + "' " + arguments + " 2>/dev/null").c_str());
    // std::system gives a wait status, not the exit code. A shell that could not be started or a
    // run ended by a signal becomes -1, which matches none of the codes 0, 1 and 2 the tests
    // expect.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and shell characters literal, provided the path holds no single quote
// itself.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

// An entry's content read through the archive reader, or "<missing>".
std::string ReadEntry(const std::string& archivePath, std::optional<std::string_view> key, const std::string& entry) {
    GameArchive archive;
    // An archive that does not open and an entry that is not found give the same text, so a
    // refused key also reads as "<missing>".
    if (archive.OpenFromFile(archivePath, key) != 0) return "<missing>";
    ArchiveEntryStream stream;
    if (stream.Open(archive, entry, false) != 0) return "<missing>";
    std::string out(static_cast<size_t>(stream.Size()), '\0');
    // Cutting the text to the count that was read makes a short read differ from the expected
    // content.
    out.resize(stream.Read(out.data(), out.size()));
    return out;
}

TEST(PackArchive, PacksFoldersThatTheRuntimeOpens) {
    TempFolder game;
    const std::string big(5000, 'b');
    game.Write("Data/BasicData/Game.dat", "settings");
    game.Write("Data/Picture/Title.png", big);
    game.MakeFolder("Data/Empty");

    struct Case {
        const char* name;
        std::string arguments;
        int generation;
        std::optional<std::string> key;  // what the runtime opens it with
    };
    const Case cases[] = {
        {"defaults: generation 10 with its key", "", 10, ArchiveKeyStringForGeneration(10)},
        {"generation 12 with its key", "--generation 12 --kind lz", 12, ArchiveKeyStringForGeneration(12)},
        {"generation 1000 with a key", "--generation 1000 --key 'file key' --kind huffman --huffman-kb 1", 1000,
         "file key"},
        {"nothing scrambled, plain head", "--generation 11 --no-scramble --plain-head --kind stored", 11, "any"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = game / "Data.zelk";
        ASSERT_EQ(RunPackArchive(Quote(game / "Data") + " " + Quote(archive) + " " + c.arguments), 0);
        EXPECT_EQ(ProbeArchive(archive), c.generation);
        // Entry paths start below the packed folder, without "Data". The two lookups differ from
        // the written names in letter case, and this one uses a backslash too.
        EXPECT_EQ(ReadEntry(archive, c.key, "BasicData\\game.dat"), "settings");
        EXPECT_EQ(ReadEntry(archive, c.key, "PICTURE/TITLE.PNG"), big);
        // The generation 11 case is packed unscrambled and opens with an arbitrary key, so a wrong
        // key proves nothing there.
        if (c.generation != 11) {
            EXPECT_EQ(ReadEntry(archive, "wrong key", "Picture/Title.png"), "<missing>");
        }
        GameArchive opened;
        ASSERT_EQ(opened.OpenFromFile(archive, c.key), 0);
        // An empty folder has no entry to read, so entering it shows that it was packed.
        EXPECT_EQ(opened.ChangeDirectory("Empty", true), 0);
    }

    // A game reached through a link (a home folder that links to another disk) packs as by its
    // real path, and the archive lands where the link leads.
    TempFolder home;
    std::filesystem::create_directory_symlink(game.Path(), home / "game");
    ASSERT_EQ(RunPackArchive(Quote(home / "game/Data") + " " + Quote(home / "game/Linked.zelk")), 0);
    EXPECT_EQ(ReadEntry(game / "Linked.zelk", ArchiveKeyStringForGeneration(10), "BasicData/Game.dat"), "settings");
}

TEST(PackArchive, WritesKeyFilesAndRefusesBadArguments) {
    TempFolder game;
    game.MakeFolder("Data");
    ASSERT_EQ(RunPackArchive("--key-file " + Quote(game / "List.data") + " 'list key'"), 0);
    EXPECT_EQ(FindArchiveKeyFile(-1, game.Path(), "Data/"), "list key");
    ASSERT_EQ(RunPackArchive("--key-file " + Quote(game / "Data/Game.bin") + " '' --refer-to-older"), 0);
    ASSERT_EQ(RunPackArchive("--key-file " + Quote(game / "Data/GameFile.data") + " 'older key'"), 0);
    // Game.bin was written with --refer-to-older, so the lookup must go on to GameFile.data for
    // its key.
    EXPECT_EQ(FindArchiveKeyFile(0, game.Path(), "Data/"), "older key");

    // Exit code 2 means a refused command line; the well-formed call below fails with 1 because
    // its source folder does not exist.
    for (const char* arguments : {"", "only-one", "--key-file", "a b --generation 9", "a b --kind zip", "a b --bogus"})
        EXPECT_EQ(RunPackArchive(arguments), 2) << arguments;
    EXPECT_EQ(RunPackArchive(Quote(game / "Missing") + " " + Quote(game / "Missing.zelk")), 1);
}

}  // namespace
