#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder.h"
#include "support/signal_action_scope.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

TEST(GamePath, ResolvesSeparatorsAndLetterCase) {
    TempFolder tmp;
    tmp.Write("Data/BasicData/Game.dat", "x");
    tmp.Write("Data/Picture/Face.PNG", "y");
    const std::string base = tmp.Path();
    struct Case {
        std::string given;
        std::string real;
    } cases[] = {
        {"Data/BasicData/Game.dat", "Data/BasicData/Game.dat"},
        {"Data\\BasicData\\Game.dat", "Data/BasicData/Game.dat"},
        {"DATA\\basicdata\\GAME.DAT", "Data/BasicData/Game.dat"},
        {"data/picture/face.png", "Data/Picture/Face.PNG"},
        {"Data//Picture\\\\Face.png", "Data/Picture/Face.PNG"},
        // The first missing component and everything after it stay as given.
        {"data\\Picture\\New.png", "Data/Picture/New.png"},
        {"data\\Missing\\Sub\\A.png", "Data/Missing/Sub/A.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ResolveGamePath(base + "/" + c.given), base + "/" + c.real) << c.given;
    }
    EXPECT_TRUE(platform::GamePathExists(base + "\\DATA\\PICTURE\\FACE.png"));
    EXPECT_FALSE(platform::GamePathExists(base + "\\DATA\\PICTURE\\FACE2.png"));
}

TEST(GamePath, ExactSpellingWinsOverAFoldedOne) {
    TempFolder tmp;
    tmp.Write("a.txt", "lower");
    tmp.Write("A.txt", "upper");
    EXPECT_EQ(platform::ResolveGamePath(tmp / "A.txt"), tmp / "A.txt");
    EXPECT_EQ(platform::ResolveGamePath(tmp / "a.txt"), tmp / "a.txt");
    // Neither spelling is exact: the first in byte order is taken, whatever the listing order.
    EXPECT_EQ(platform::ResolveGamePath(tmp / "a.TXT"), tmp / "A.txt");
}

// A name is found under the spelling the folder holds, as the disk answers. A disk that ignores
// letter case (exFAT, FAT, most network shares) also finds every other spelling of a name: the
// file must then still be named by the one spelling it has, or a write over it renames it to the
// event's spelling, and a driver that counts each spelling as a file of its own serves a read
// under the old spelling from a stale cache. The disks are stood in by their answers.
TEST(GamePath, ANameIsSpeltAsTheFolderHoldsItWhateverSpellingsTheDiskAlsoFinds) {
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return std::make_shared<const std::vector<std::string>>(std::move(names));
    };
    struct Disk {
        const char* what;
        std::vector<std::string> held;
        bool ignoresCase;
        bool listable;
    };
    const Disk keepsCase{"keeps case", {"Data", "data", "Save", "001"}, false, true};
    const Disk ignoresCase{"ignores case", {"Data", "SaveData03.sav", "001"}, true, true};
    const Disk unlisted{"ignores case, listing unreadable", {"Data"}, true, false};
    struct Case {
        const Disk* disk;
        std::string name;
        std::string spelling;
    } cases[] = {
        {&keepsCase, "data", "data"},
        {&keepsCase, "Data", "Data"},
        {&keepsCase, "DATA", "Data"},
        {&keepsCase, "save", "Save"},
        {&keepsCase, "Missing", ""},
        {&ignoresCase, "Data", "Data"},
        {&ignoresCase, "data", "Data"},
        {&ignoresCase, "DATA", "Data"},
        {&ignoresCase, "savedata03.SAV", "SaveData03.sav"},
        {&ignoresCase, "001", "001"},
        {&ignoresCase, "Missing", ""},
        {&unlisted, "data", "data"},
        {&unlisted, "Missing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.disk->what) + ": " + c.name);
        int listings = 0;
        const auto found = [&](const std::string& spelling) {
            for (const std::string& held : c.disk->held)
                if (held == spelling || (c.disk->ignoresCase && platform::EqualNamesFolded(held, spelling)))
                    return true;
            return false;
        };
        const auto names = [&] {
            ++listings;
            return sorted(c.disk->listable ? c.disk->held : std::vector<std::string>{});
        };
        EXPECT_EQ(platform::SpellingOnDisk(c.name, found, names), c.spelling);
        // A name the folder holds as spelt, on a disk that keeps case, costs no listing.
        if (c.disk == &keepsCase && c.name == c.spelling) {
            EXPECT_EQ(listings, 0);
        }
    }
}

TEST(GamePath, SeesFilesCreatedAfterAListingWasCached) {
    TempFolder tmp;
    tmp.Write("Folder/One.txt", "1");
    EXPECT_FALSE(platform::GamePathExists(tmp / "folder/TWO.txt"));
    tmp.Write("Folder/Two.txt", "2");  // through the test helper, which forgets the cache
    EXPECT_TRUE(platform::GamePathExists(tmp / "folder/TWO.txt"));
    // A write that bypasses us is still seen, through the folder's modification time.
    FILE* f = std::fopen((tmp / "Folder/Three.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(platform::GamePathExists(tmp / "FOLDER/three.TXT"));
}

// Made before the cache's first use, so that statics are destroyed at exit in an order where it
// forgets the cache after an ordinary static cache would be gone; a lookup fills the cache first.
void ForgetTheCacheAtExitAfterALookup() {
    static TempFolder madeFirst;
    madeFirst.Write("Folder/File.txt", "x");
    if (!platform::GamePathExists(madeFirst / "FOLDER/file.TXT")) std::exit(2);
    std::exit(0);
}

// Statics destroyed at exit may still forget or look up paths, whatever order they were made in:
// the cache outlives them. The death test starts a fresh program, where nothing has used the cache.
TEST(GamePath, TheCacheOutlivesStaticsThatForgetItAtExit) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ForgetTheCacheAtExitAfterALookup(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// One folder as the disk tells, not as the paths are spelt: a link stands in here for the other
// spelling that a disk which ignores letter case takes for the same folder.
TEST(SameFolder, IsTheSameFolderOnTheDiskWhateverThePathsSpelling) {
    TempFolder tmp;
    tmp.Write("Data/x.txt", "x");
    tmp.Write("data/y.txt", "y");
    ASSERT_EQ(::symlink((tmp / "Data").c_str(), (tmp / "Alias").c_str()), 0);
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {tmp / "Data", tmp / "Data", true},
        {tmp / "Data", tmp / "Alias", true},
        {tmp / "Alias", tmp / "Data", true},
        // Two folders on a disk that keeps letter case.
        {tmp / "Data", tmp / "data", false},
        {tmp / "Data/x.txt", tmp / "Alias/x.txt", false},  // files are no folders
        {tmp / "Missing", tmp / "Missing", true},          // the same path, made or not
        {tmp / "Missing", tmp / "missing", false},
        {tmp / "Missing", tmp / "Data", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsSameFolder(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(CopyFileReplacing, ReplacesOnlyWithACompleteCopy) {
    TempFolder tmp;
    tmp.Write("a.txt", "source");
    tmp.Write("b.txt", "old");
    EXPECT_EQ(platform::CopyFileReplacing(tmp / "a.txt", tmp / "b.txt"), 0);
    EXPECT_EQ(testsupport::ReadFileText(tmp / "b.txt"), "source");
    EXPECT_EQ(testsupport::ReadFileText(tmp / "a.txt"), "source");
    // Failures name their cause and leave the destination as it was, with nothing beside it.
    EXPECT_EQ(platform::CopyFileReplacing(tmp / "none.txt", tmp / "b.txt"), ENOENT);
    tmp.MakeFolder("folder");
    EXPECT_EQ(platform::CopyFileReplacing(tmp / "folder", tmp / "b.txt"), EISDIR);
    EXPECT_NE(platform::CopyFileReplacing(tmp / "a.txt", tmp / "folder"), 0);
    EXPECT_EQ(platform::CopyFileReplacing(tmp / "a.txt", tmp / "no/such/b.txt"), ENOENT);
    tmp.Write("c.txt", "other");
    platform::SetFileWriteFault(platform::FileWriteFault::DiskFull);
    EXPECT_EQ(platform::CopyFileReplacing(tmp / "c.txt", tmp / "b.txt"), ENOSPC);
    platform::SetFileWriteFault(platform::FileWriteFault::None);
    EXPECT_EQ(testsupport::ReadFileText(tmp / "b.txt"), "source");
    EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 4u);
}

TEST(CopyFileReplacing, AFileCopiedOntoItselfStaysAsItIs) {
    TempFolder tmp;
    tmp.Write("save.sav", "keep me");
    ASSERT_EQ(::link((tmp / "save.sav").c_str(), (tmp / "hard.sav").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "save.sav").c_str(), (tmp / "soft.sav").c_str()), 0);
    for (const char* name : {"save.sav", "./save.sav", "hard.sav", "soft.sav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::CopyFileReplacing(tmp / "save.sav", tmp / name), 0);
        EXPECT_EQ(testsupport::ReadFileText(tmp / "save.sav"), "keep me");
    }
    EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 3u);
}

// Also on a disk without hard links or a no-replace rename (FAT, exFAT: a damaged save is set
// aside there too), where the new name is claimed by a file of our own first.
TEST(RenameNoReplace, FailsWhenTheTargetExists) {
    for (const platform::FileWriteFault disk : {platform::FileWriteFault::None, platform::FileWriteFault::NoLinks}) {
        SCOPED_TRACE(disk == platform::FileWriteFault::None ? "this disk" : "no links");
        TempFolder tmp;
        tmp.Write("a", "A");
        tmp.Write("b", "B");
        ASSERT_EQ(::symlink("b", (tmp / "link").c_str()), 0);
        platform::SetFileWriteFault(disk);
        EXPECT_FALSE(platform::RenameNoReplace(tmp / "a", tmp / "b"));
        EXPECT_FALSE(platform::RenameNoReplace(tmp / "a", tmp / "link"));
        const bool renamed = platform::RenameNoReplace(tmp / "a", tmp / "c");
        EXPECT_FALSE(platform::RenameNoReplace(tmp / "missing", tmp / "d"));
        platform::SetFileWriteFault(platform::FileWriteFault::None);
        EXPECT_TRUE(renamed);
        EXPECT_EQ(
            testsupport::TreeListing(tmp.Path()),
            (std::vector<std::string>{std::string("b\0=B", 4), std::string("c\0=A", 4), std::string("link\0->b", 8)}));
    }
}

TEST(ProgramFolder, IsTheAbsoluteFolderOfTheProgramAsStarted) {
    TempFolder tmp;
    platform::SetProgramPath(tmp / "games/x/./Game");
    EXPECT_EQ(platform::ProgramFolder(), tmp / "games/x");
    platform::SetProgramPath("/opt/run/../game/Game");
    EXPECT_EQ(platform::ProgramFolder(), "/opt/game");
    platform::SetProgramPath("");
}

TEST(ProgramFile, IsTheProgramAsStartedInItsAbsoluteFolder) {
    TempFolder tmp;
    platform::SetProgramPath(tmp / "games/x/./Game");
    EXPECT_EQ(platform::ProgramFile(), tmp / "games/x/Game");
    // Without a remembered path, the running executable.
    platform::SetProgramPath("");
    EXPECT_TRUE(platform::IsRegularFile(platform::ProgramFile()));
}

TEST(ProgramFolder, StartedByBareNameIsFoundOnThePathAndALinkStaysWhereItIs) {
    TempFolder tmp;
    tmp.Write("real/Game", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((tmp / "real/Game").c_str(), 0755), 0);
    tmp.MakeFolder("game");
    ASSERT_EQ(::symlink((tmp / "real/Game").c_str(), (tmp / "game/Game").c_str()), 0);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (tmp / "empty:" + tmp.Path() + "/game:" + tmp.Path() + "/real").c_str(), 1);
    platform::SetProgramPath("Game");
    // The first PATH entry that holds the program, and the link is not followed to real/.
    EXPECT_EQ(platform::ProgramFolder(), tmp / "game");
    setenv("PATH", oldPath.c_str(), 1);
    platform::SetProgramPath("");
}

TEST(DocumentsFolder, ReadsTheUserDirsFile) {
    TempFolder tmp;
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", tmp.Path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::DocumentsFolder(), tmp / "Documents");
    tmp.Write(".config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(platform::DocumentsFolder(), tmp / "Docs");
    setenv("HOME", oldHome.c_str(), 1);
}

TEST(FileBytes, RoundTripAndFailures) {
    TempFolder tmp;
    const uint8_t data[] = {0, 1, 2, 255};
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "f.bin", data, sizeof data));
    auto bytes = platform::ReadFileBytes(tmp / "f.bin");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, std::vector<uint8_t>(data, data + 4));
    EXPECT_FALSE(platform::ReadFileBytes(tmp / "none.bin"));
    EXPECT_FALSE(platform::ReadFileBytes(tmp.Path()));
    EXPECT_FALSE(platform::WriteFileBytes(tmp / "no/such/folder/f.bin", data, 1));
}

// A replaced file keeps its permission bits, but never the set-user-ID, set-group-ID or sticky
// bits of a file that someone else put at its name: our file would run as us.
TEST(FileBytes, ReplacingAFileKeepsItsPermissionsAndLeavesNoTemporaryBehind) {
    const std::pair<mode_t, mode_t> modes[] = {{0640, 0640}, {06777, 0777}, {01644, 0644}};
    for (const auto& [old, kept] : modes) {
        SCOPED_TRACE(old);
        TempFolder tmp;
        tmp.Write("Game.ini", "old");
        ASSERT_EQ(::chmod((tmp / "Game.ini").c_str(), old), 0);
        ASSERT_TRUE(platform::WriteFileBytes(tmp / "Game.ini", "new", 3));
        EXPECT_EQ(testsupport::ReadFileText(tmp / "Game.ini"), "new");
        struct stat st {};
        ASSERT_EQ(::stat((tmp / "Game.ini").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, kept);
        EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 1u);
    }
}

// A disk that keeps no permissions refuses to set them (FAT through FUSE answers ENOSYS, others
// ENOTSUP or EPERM for everyone): the write goes on, and the file keeps what the disk gives it,
// never more than its owner's read and write bits.
TEST(FileBytes, ADiskThatKeepsNoPermissionsStillTakesEveryWrite) {
    for (const platform::FileWriteFault disk : {platform::FileWriteFault::NoModes,
                                                platform::FileWriteFault::ModesUnsupported,
                                                platform::FileWriteFault::ModesRefused}) {
        SCOPED_TRACE(static_cast<int>(disk));
        TempFolder tmp;
        tmp.Write("Game.ini", "old");
        ASSERT_EQ(::chmod((tmp / "Game.ini").c_str(), 0644), 0);
        platform::SetFileWriteFault(disk);
        const bool replaced = platform::WriteFileBytes(tmp / "Game.ini", "new", 3);
        const bool made = platform::WriteFileBytes(tmp / "demo.dat", "demo", 4);
        platform::SetFileWriteFault(platform::FileWriteFault::None);
        EXPECT_TRUE(replaced);
        EXPECT_TRUE(made);
        EXPECT_EQ(testsupport::ReadFileText(tmp / "Game.ini"), "new");
        EXPECT_EQ(testsupport::ReadFileText(tmp / "demo.dat"), "demo");
        for (const char* name : {"Game.ini", "demo.dat"}) {
            struct stat st {};
            ASSERT_EQ(::stat((tmp / name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777 & ~mode_t{0600}, 0u) << name;
        }
        EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 2u);
    }
}

// A file written in place (an append, or a write where no file can be staged beside it) must have
// no other name: a hard link of a file found elsewhere would carry the bytes out to it. Nor may a
// pipe at its name hold the write up.
TEST(FileBytes, AFileOfOtherNamesOrNoFileAtAllIsNeverWrittenInPlace) {
    TempFolder outside;
    TempFolder tmp;
    const std::string mine = outside.Write("mine.txt", "mine");
    ASSERT_EQ(::link(mine.c_str(), (tmp / "log.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
    tmp.Write("own.txt", "old");
    EXPECT_FALSE(platform::AppendFileBytes(tmp / "log.txt", "new", 3));
    EXPECT_FALSE(platform::AppendFileBytes(tmp / "pipe", "new", 3));
    // No room to stage: the write goes in place, into a file of one name only.
    platform::SetFileWriteFault(platform::FileWriteFault::NoPermission);
    EXPECT_FALSE(platform::WriteFileBytes(tmp / "log.txt", "new", 3));
    EXPECT_FALSE(platform::WriteFileBytes(tmp / "pipe", "new", 3));
    EXPECT_TRUE(platform::WriteFileBytes(tmp / "own.txt", "new", 3));
    platform::SetFileWriteFault(platform::FileWriteFault::None);
    EXPECT_EQ(testsupport::ReadFileText(mine), "mine");
    EXPECT_EQ(testsupport::ReadFileText(tmp / "own.txt"), "new");
    // Replaced whole, the name holds the new bytes and the other file keeps its own.
    EXPECT_TRUE(platform::WriteFileBytes(tmp / "log.txt", "new", 3));
    EXPECT_EQ(testsupport::ReadFileText(tmp / "log.txt"), "new");
    EXPECT_EQ(testsupport::ReadFileText(mine), "mine");
    EXPECT_EQ(fs::hard_link_count(mine), 1u);
}

// A name as long as the file system allows leaves no room for the staged file's mark: its
// beginning stands for it (cut between characters), so the file is still replaced whole, never
// written in place, and a staged file left behind is still found by the sweep. So also on a disk
// that reports a longer limit than it holds (the kernel's FAT driver reports 1530 bytes and holds
// 255 characters): no name is made longer than NAME_MAX bytes.
TEST(StagedFile, ANameAsLongAsNamesMayBeIsStillReplacedWhole) {
    // One ASCII byte first: the cut that leaves room for the mark then falls inside a kana, and has
    // to step back to where that kana begins.
    std::string kana = "k";
    while (kana.size() + 3 <= NAME_MAX) kana += "\xE3\x81\x82";  // "あ", three bytes
    std::vector<std::pair<platform::FileWriteFault, std::string>> cases;
    for (const platform::FileWriteFault disk : {platform::FileWriteFault::None, platform::FileWriteFault::LongNameLimit})
        for (const std::string& name : {std::string(NAME_MAX, 'n'), kana, std::string(NAME_MAX - 14, 'm')})
            cases.emplace_back(disk, name);
    for (const auto& [disk, name] : cases) {
        SCOPED_TRACE(std::to_string(name.size()) + (disk == platform::FileWriteFault::None ? "" : ", limit 1530"));
        TempFolder outside;
        TempFolder tmp;
        const std::string mine = outside.Write("mine.txt", "mine");
        ASSERT_EQ(::link(mine.c_str(), (tmp / name).c_str()), 0);
        platform::SetFileWriteFault(disk);
        std::string stagedName;
        {
            platform::StagedFile staged;
            EXPECT_TRUE(staged.Open(tmp / name));
            stagedName = staged.Path().substr(staged.Path().rfind('/') + 1);
        }
        const bool written = platform::WriteFileBytes(tmp / name, "new", 3);
        platform::SetFileWriteFault(platform::FileWriteFault::None);
        EXPECT_LE(stagedName.size(), static_cast<size_t>(NAME_MAX));
        const std::string kept = stagedName.substr(0, stagedName.rfind(platform::kStagingMark));
        ASSERT_LT(kept.size(), name.size());
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
        // What is cut off begins with a whole character, not a UTF-8 continuation byte.
        EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80) << kept.size();
        ASSERT_TRUE(written);
        EXPECT_EQ(testsupport::ReadFileText(tmp / name), "new");
        EXPECT_EQ(testsupport::ReadFileText(mine), "mine");
        // Left behind by a game that was killed while it wrote.
        tmp.Write(stagedName, "left over");
        platform::RemoveStaleStagedFiles(tmp.Path());
        EXPECT_EQ(platform::ListFolder(tmp.Path()), std::vector<std::string>{name});
    }
}

// Work inside a folder reached through no link: a link anywhere on the way, or at a folder it
// opens inside, fails with ELOOP; every other step acts on a last name and moves a link as a link.
TEST(Folder, OpensNoLinkAndActsOnLastNames) {
    TempFolder tmp;
    tmp.Write("game/Sub/file.txt", "file");
    tmp.MakeFolder("game/Full/inner");
    tmp.MakeFolder("outside");
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "game/out").c_str()), 0);
    ASSERT_EQ(::symlink("../outside", (tmp / "game/Sub/lnk").c_str()), 0);
    const std::string root = platform::RealPath(tmp.Path());

    EXPECT_EQ(platform::Folder::Open(root + "/game/out").Error(), ELOOP);
    EXPECT_EQ(platform::Folder::Open(root + "/game/out/new", true).Error(), ELOOP);
    EXPECT_TRUE(platform::ListFolder(tmp / "outside").empty());
    const platform::Folder game = platform::Folder::Open(root + "/game");
    ASSERT_TRUE(game.IsOpen());
    EXPECT_EQ(game.Child("out").Error(), ELOOP);
    EXPECT_EQ(game.Child("out", true).Error(), ELOOP);
    EXPECT_EQ(game.Child("..").Error(), EINVAL);
    const platform::Folder made = platform::Folder::Open(root + "/game/New/Deep", true);
    EXPECT_TRUE(made.IsOpen() && made.Made());

    const platform::Folder sub = game.Child("Sub");
    EXPECT_EQ(sub.KindOf("file.txt"), platform::EntryKind::File);
    EXPECT_EQ(sub.KindOf("lnk"), platform::EntryKind::Link);
    EXPECT_EQ(game.KindOf("Sub"), platform::EntryKind::Folder);
    EXPECT_EQ(game.FindName("sub"), "Sub");
    EXPECT_EQ(game.FindName("none"), "");
    // A file never takes the place of a folder; a link moves as a link.
    EXPECT_EQ(sub.MoveTo("file.txt", game, "Full"), EISDIR);
    EXPECT_EQ(sub.MoveTo("lnk", game, "moved"), 0);
    EXPECT_EQ(fs::read_symlink(tmp / "game/moved"), "../outside");
    EXPECT_EQ(sub.RenameNoReplace("file.txt", "file.bak"), 0);
    EXPECT_EQ(game.RemoveFolder("Full"), ENOTEMPTY);
    EXPECT_EQ(game.RemoveFile("moved"), 0);
    EXPECT_TRUE(fs::exists(tmp / "outside"));
    EXPECT_EQ(testsupport::ReadFileText(tmp / "game/Sub/file.bak"), "file");
}

TEST(StagedFile, TheOldFileStaysUntilTheCommitAndAnUnfinishedOneIsRemoved) {
    TempFolder tmp;
    tmp.Write("pic.png", "old");
    {
        platform::StagedFile staged;
        ASSERT_TRUE(staged.Open(tmp / "pic.png"));
        ASSERT_TRUE(staged.Write("ne", 2));
        ASSERT_TRUE(staged.Write("w", 1));
        EXPECT_EQ(testsupport::ReadFileText(tmp / "pic.png"), "old");
        ASSERT_TRUE(staged.Close());
        EXPECT_EQ(testsupport::ReadFileText(staged.Path()), "new");
    }
    EXPECT_EQ(testsupport::ReadFileText(tmp / "pic.png"), "old");
    EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 1u);

    platform::StagedFile staged;
    ASSERT_TRUE(staged.Open(tmp / "pic.png"));
    staged.Write("new", 3);
    ASSERT_TRUE(staged.Commit());
    EXPECT_EQ(staged.Path(), "");
    EXPECT_EQ(testsupport::ReadFileText(tmp / "pic.png"), "new");
    EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 1u);
}

TEST(StagedFile, ACommitThatCannotReplaceLeavesNothingBehind) {
    TempFolder tmp;
    tmp.MakeFolder("pic.png");
    platform::StagedFile staged;
    ASSERT_TRUE(staged.Open(tmp / "pic.png"));
    staged.Write("new", 3);
    EXPECT_FALSE(staged.Commit());
    EXPECT_TRUE(platform::IsDirectory(tmp / "pic.png"));
    EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 1u);
    EXPECT_FALSE(platform::StagedFile().Open(tmp / "no/such/folder/f.bin"));
}

TEST(StagedFile, InjectedFaultsFailAsAFullDiskOrAClosedFolderWouldAndLeaveTheOldFile) {
    TempFolder tmp;
    tmp.Write("save.sav", "old");
    EXPECT_TRUE(platform::CanReplaceFile(tmp / "save.sav"));
    EXPECT_TRUE(platform::CanReplaceFile(tmp / "new.sav"));
    EXPECT_FALSE(platform::CanReplaceFile(tmp / "no/such/folder/new.sav"));

    platform::SetFileWriteFault(platform::FileWriteFault::DiskFull);
    {
        platform::StagedFile staged;
        ASSERT_TRUE(staged.Open(tmp / "save.sav"));
        EXPECT_FALSE(staged.Write("new", 3));
        EXPECT_FALSE(staged.Flush());
        EXPECT_FALSE(staged.Commit());
        EXPECT_EQ(staged.Error(), ENOSPC);
    }
    platform::SetFileWriteFault(platform::FileWriteFault::NoPermission);
    EXPECT_FALSE(platform::CanReplaceFile(tmp / "save.sav"));
    platform::StagedFile denied;
    EXPECT_FALSE(denied.Open(tmp / "save.sav"));
    EXPECT_EQ(denied.Error(), EACCES);
    platform::SetFileWriteFault(platform::FileWriteFault::None);
    EXPECT_EQ(testsupport::ReadFileText(tmp / "save.sav"), "old");
    EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 1u);

    platform::StagedFile flushed;
    ASSERT_TRUE(flushed.Open(tmp / "save.sav"));
    ASSERT_TRUE(flushed.Write("new", 3));
    ASSERT_TRUE(flushed.Flush());
    ASSERT_TRUE(flushed.Commit());
    EXPECT_EQ(flushed.Error(), 0);
    EXPECT_EQ(testsupport::ReadFileText(tmp / "save.sav"), "new");
}

TEST(GamePath, RealPathFollowsEveryLinkAndKeepsWhatDoesNotExist) {
    TempFolder tmp;
    tmp.MakeFolder("game/Save");
    tmp.MakeFolder("outside");
    // Our temporary folder may itself lie behind a link.
    const std::string root = platform::RealPath(tmp.Path());
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "game/out").c_str()), 0);
    ASSERT_EQ(::symlink("Save", (tmp / "game/in").c_str()), 0);
    ASSERT_EQ(::symlink("../outside/new.txt", (tmp / "game/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop2", (tmp / "game/loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (tmp / "game/loop2").c_str()), 0);
    struct Case {
        std::string given;
        std::string real;  // below the temporary folder; "" for no real path
    } cases[] = {
        {"game/Save/a.sav", "/game/Save/a.sav"},
        {"game/./Save//a.sav", "/game/Save/a.sav"},
        {"game/out/x/y.txt", "/outside/x/y.txt"},
        {"game/in/a.sav", "/game/Save/a.sav"},
        // ".." above a link is above where the link leads; above a missing folder, above its name.
        {"game/out/../game/x", "/game/x"},
        {"game/missing/../Save", "/game/Save"},
        // Once ".." has climbed back over the missing folders, links count again: a write makes
        // those folders, and the kernel then follows the link out.
        {"game/missing/../out/x", "/outside/x"},
        {"game/a/b/../../out/y", "/outside/y"},
        {"game/a/../b/../in/a.sav", "/game/Save/a.sav"},
        {"game/a/b/../out/z", "/game/a/out/z"},
        {"game/dangling", "/outside/new.txt"},
        {"game/loop1/x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(platform::RealPath(tmp / c.given), c.real.empty() ? "" : root + c.real);
    }
}

// Asked to follow links, every staged write replaces the file a link leads to, and the link stays
// a link. By default no write follows one: a link at the name or on a folder of the path (put
// there after the path was checked) fails the write, and neither the link nor its target changes.
TEST(StagedFile, WritesFollowALinkOnlyWhenAskedAndOtherwiseLeaveItAndItsTarget) {
    TempFolder tmp;
    tmp.Write("real/target.txt", "old");
    tmp.Write("source.txt", "copied");
    ASSERT_EQ(::symlink("real/target.txt", (tmp / "alias.txt").c_str()), 0);
    ASSERT_EQ(::symlink("real", (tmp / "folder").c_str()), 0);
    using platform::LinkAtPath;
    const std::vector<std::pair<std::string, std::function<bool(const std::string&, LinkAtPath)>>> writers = {
        {"bytes", [](const std::string& path, LinkAtPath links) { return platform::WriteFileBytes(path, "bytes", 5, links); }},
        {"staged",
         [](const std::string& path, LinkAtPath links) {
             platform::StagedFile file;
             return file.Open(path, links) && file.Write("staged", 6) && file.Commit();
         }},
        {"copied",
         [&tmp](const std::string& path, LinkAtPath links) {
             return platform::CopyFileReplacing(tmp / "source.txt", path, links) == 0;
         }},
    };
    for (const auto& [content, write] : writers) {
        SCOPED_TRACE(content);
        for (const char* path : {"alias.txt", "folder/target.txt"}) {
            SCOPED_TRACE(path);
            tmp.Write("real/target.txt", "old");
            EXPECT_FALSE(write(tmp / path, LinkAtPath::Refuse));
            EXPECT_EQ(testsupport::ReadFileText(tmp / "real/target.txt"), "old");
            ASSERT_TRUE(write(tmp / path, LinkAtPath::Follow));
            EXPECT_EQ(testsupport::ReadFileText(tmp / "real/target.txt"), content);
            EXPECT_TRUE(fs::is_symlink(tmp / "alias.txt"));
            EXPECT_TRUE(fs::is_symlink(tmp / "folder"));
            EXPECT_EQ(platform::ListFolder(tmp / "real").size(), 1u);
            EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 4u);
        }
    }
    platform::StagedFile refused;
    EXPECT_FALSE(refused.Open(tmp / "folder/target.txt"));
    EXPECT_EQ(refused.Error(), ELOOP);

    // Appends, folders and removals never follow one either.
    EXPECT_FALSE(platform::AppendFileBytes(tmp / "alias.txt", "more", 4));
    EXPECT_FALSE(platform::AppendFileBytes(tmp / "folder/new.txt", "more", 4));
    EXPECT_FALSE(platform::MakeFolders(tmp / "folder/sub/sub"));
    EXPECT_FALSE(platform::MakeFolder(tmp / "folder/sub"));
    EXPECT_EQ(platform::RemoveFile(tmp / "folder/target.txt"), ELOOP);
    EXPECT_EQ(platform::ListFolder(tmp / "real").size(), 1u);
    EXPECT_EQ(testsupport::ReadFileText(tmp / "real/target.txt"), "copied");
    // A removed link goes, and what it leads to stays.
    EXPECT_EQ(platform::RemoveFile(tmp / "alias.txt"), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "alias.txt")));
    EXPECT_EQ(testsupport::ReadFileText(tmp / "real/target.txt"), "copied");
    EXPECT_EQ(platform::RemoveFile(tmp / "alias.txt"), ENOENT);

    // Links that loop lead to no file to replace.
    ASSERT_EQ(::symlink("loop", (tmp / "loop").c_str()), 0);
    platform::StagedFile looped;
    EXPECT_FALSE(looped.Open(tmp / "loop", LinkAtPath::Follow));
    EXPECT_EQ(looped.Error(), ELOOP);
    EXPECT_FALSE(platform::WriteFileBytes(tmp / "loop", "x", 1, LinkAtPath::Follow));
    EXPECT_FALSE(platform::WriteFileBytes(tmp / "loop", "x", 1));
}

// Appends make the file and add to it; folders are made below one another as a path names them.
TEST(FileBytes, AppendsAndFoldersAreMadeWhereThePathNamesThem) {
    TempFolder tmp;
    ASSERT_TRUE(platform::AppendFileBytes(tmp / "log.txt", "one\n", 4));
    ASSERT_TRUE(platform::AppendFileBytes(tmp / "log.txt", "two\n", 4));
    EXPECT_EQ(testsupport::ReadFileText(tmp / "log.txt"), "one\ntwo\n");
    EXPECT_FALSE(platform::AppendFileBytes(tmp / "no/such/log.txt", "x", 1));

    EXPECT_TRUE(platform::MakeFolders(tmp / "a/b/c"));
    EXPECT_TRUE(platform::MakeFolders(tmp / "a/b/c"));
    EXPECT_TRUE(platform::IsDirectory(tmp / "a/b/c"));
    EXPECT_FALSE(platform::MakeFolders(tmp / "log.txt/d"));
    EXPECT_TRUE(platform::MakeFolder(tmp / "a/d"));
    EXPECT_FALSE(platform::MakeFolder(tmp / "a/d"));
    EXPECT_FALSE(platform::MakeFolder(tmp / "x/y"));
    EXPECT_EQ(platform::RemoveFile(tmp / "a/b"), EISDIR);
}

TEST(StagedFile, StaleStagedFilesGoWhenTheFolderIsNextWrittenAndHeldOnesStay) {
    TempFolder tmp;
    // Left by writes whose process was killed before their commit.
    tmp.Write("Save/SaveData01.sav.staging-Ab12Cd", "half a save");
    tmp.Write("Save/pack.zip_tmp.staging-000000", "half an archive");
    // Not ours: other names, a folder and a link of our pattern (and the file the link names).
    const std::vector<std::string> others = {
        "notes.txt.backup",  "SaveData02.sav.Ab12Cd", "a.staging-abc",     "b.staging-abc!12",
        "c.staging-ABCDEFG", ".staging-abcdef",       "d.staging-abcdef/", "target.txt"};
    for (const std::string& name : others) {
        if (name.back() == '/')
            tmp.MakeFolder("Save/" + name);
        else
            tmp.Write("Save/" + name, "keep");
    }
    ASSERT_EQ(::symlink("target.txt", (tmp / "Save/e.staging-abcdef").c_str()), 0);

    ASSERT_TRUE(platform::WriteFileBytes(tmp / "Save/SaveData01.sav", "new", 3));
    std::vector<std::string> names = platform::ListFolder(tmp / "Save");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{".staging-abcdef", "SaveData01.sav", "SaveData02.sav.Ab12Cd", "a.staging-abc",
                                        "b.staging-abc!12", "c.staging-ABCDEFG", "d.staging-abcdef", "e.staging-abcdef",
                                        "notes.txt.backup", "target.txt"}));

    // A write in progress holds its staged file, also once it is closed to be read back (as the
    // download worker holds an archive while it unpacks it): a sweep leaves it alone.
    platform::StagedFile held;
    ASSERT_TRUE(held.Open(tmp / "Save/dl.bin"));
    ASSERT_TRUE(held.Write("abc", 3));
    const std::string staged = held.Path();
    platform::RemoveStaleStagedFiles(tmp / "Save");
    EXPECT_TRUE(platform::IsRegularFile(staged));
    ASSERT_TRUE(held.Close());
    platform::RemoveStaleStagedFiles(tmp / "Save");
    EXPECT_EQ(testsupport::ReadFileText(staged), "abc");
    ASSERT_TRUE(held.Commit());
    EXPECT_EQ(testsupport::ReadFileText(tmp / "Save/dl.bin"), "abc");
}

// Appends go only to the file that this run made at the name, through the descriptor it holds. A
// second program that can write the folder may put something else there at any moment: a hard
// link of a file outside (which, swapped out of the name again while an append looks, passes any
// look at the name), a fresh file, a link. Nothing put there gets a line, before the first append
// or in place of the game's own file.
TEST(FileBytes, AppendsGoOnlyToTheFileThisRunMadeAtTheName) {
    TempFolder outside;
    TempFolder tmp;
    const std::string notes = outside.Write("notes.txt", "notes");
    const std::string log = tmp / "log.txt";
    struct Planted {
        const char* what;
        std::function<void()> put;
        // What the name reads as afterwards.
        const char* content;
    };
    const std::vector<Planted> planted = {
        {"a hard link of a file outside", [&] { ASSERT_EQ(::link(notes.c_str(), log.c_str()), 0); }, "notes"},
        {"a fresh file of one name", [&] { fs::rename(tmp.Write("fresh.tmp", "planted"), log); }, "planted"},
        {"a link to a file outside", [&] { ASSERT_EQ(::symlink(notes.c_str(), log.c_str()), 0); }, "notes"},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.what);
        fs::remove(log);
        p.put();
        EXPECT_FALSE(platform::AppendFileBytes(log, "line\n", 5));
        EXPECT_EQ(testsupport::ReadFileText(log), p.content);

        fs::remove(log);
        ASSERT_TRUE(platform::AppendFileBytes(log, "one\n", 4));
        platform::SetFileWriteHook([&](const std::string& path) {
            if (path != log) return;
            fs::remove(log);
            p.put();
        });
        EXPECT_FALSE(platform::AppendFileBytes(log, "two\n", 4));
        platform::SetFileWriteHook(nullptr);
        EXPECT_EQ(testsupport::ReadFileText(log), p.content);
        EXPECT_EQ(testsupport::ReadFileText(notes), "notes");
    }
    // A log started afresh takes the name from whatever stood there, and the file outside keeps
    // its bytes and loses nothing but that name.
    fs::remove(log);
    ASSERT_EQ(::link(notes.c_str(), log.c_str()), 0);
    ASSERT_TRUE(platform::StartAppendedFile(log));
    EXPECT_TRUE(platform::IsAppendedFile(log));
    ASSERT_TRUE(platform::AppendFileBytes(log, "one\n", 4));
    EXPECT_EQ(testsupport::ReadFileText(log), "one\n");
    EXPECT_EQ(testsupport::ReadFileText(notes), "notes");
    EXPECT_EQ(fs::hard_link_count(notes), 1u);
}

// Where no file can be staged, a write goes in place into the file it opened, and only once that
// file shows to be the file at the name, of no other name. A second program that put a hard link
// of a file outside at the name and takes that name away again once the open is done leaves the
// opened file with one name, the one outside: it is not emptied.
TEST(FileBytes, AWriteInPlaceEmptiesOnlyTheFileOfOneNameThatStandsAtTheName) {
    TempFolder outside;
    TempFolder tmp;
    const std::string notes = outside.Write("notes.txt", "notes");
    const std::string target = tmp / "own.txt";
    ASSERT_EQ(::link(notes.c_str(), target.c_str()), 0);
    int calls = 0;
    // The write's second look at the name comes right after the open.
    platform::SetFileWriteHook([&](const std::string& path) {
        if (path == target && ++calls == 2) fs::remove(target);
    });
    platform::SetFileWriteFault(platform::FileWriteFault::NoPermission);
    EXPECT_FALSE(platform::WriteFileBytes(target, "new", 3));
    platform::SetFileWriteFault(platform::FileWriteFault::None);
    platform::SetFileWriteHook(nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(testsupport::ReadFileText(notes), "notes");
}

// A disk with no room for a staged file (no free inodes, or the quota spent) has none for the new
// bytes either: the write fails and the old file stays whole, never emptied to be written in
// place.
TEST(FileBytes, AWriteWithNoRoomToStageFailsAndKeepsTheOldFile) {
    const std::pair<platform::FileWriteFault, int> faults[] = {
        {platform::FileWriteFault::NoFreeInodes, ENOSPC},
        {platform::FileWriteFault::QuotaExceeded, EDQUOT},
    };
    for (const auto& [fault, error] : faults) {
        SCOPED_TRACE(error);
        TempFolder tmp;
        tmp.Write("save.sav", "old");
        tmp.Write("source.txt", "new");
        platform::SetFileWriteFault(fault);
        EXPECT_FALSE(platform::WriteFileBytes(tmp / "save.sav", "new", 3));
        EXPECT_EQ(platform::CopyFileReplacing(tmp / "source.txt", tmp / "save.sav"), error);
        platform::SetFileWriteFault(platform::FileWriteFault::None);
        EXPECT_EQ(testsupport::ReadFileText(tmp / "save.sav"), "old");
        EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 2u);
    }
}

// Reads take plain files only, as the opened descriptor shows them: a pipe at the name holds
// nothing up, and a folder is no file.
TEST(FileBytes, ReadsTakePlainFilesOnlyAndNeverWaitForAPipe) {
    TempFolder tmp;
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
    tmp.Write("plain.txt", "bytes");
    EXPECT_FALSE(platform::ReadFileBytes(tmp / "pipe"));
    EXPECT_EQ(platform::OpenFileStream(tmp / "pipe"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(platform::OpenFileToRead(tmp.Path()), -1);
    EXPECT_EQ(errno, EISDIR);
    std::FILE* file = platform::OpenFileStream(tmp / "plain.txt");
    ASSERT_NE(file, nullptr);
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 5u);
    std::fclose(file);
    EXPECT_EQ(std::string(bytes), "bytes");
}

// A terminal at a name the game reads or copies is never taken as the game's own terminal (where
// a ^C typed on it would end the game). Each reader runs in a child that leads a session of its
// own and has no terminal, as the first terminal it opened would become its own.
TEST(FileBytes, ATerminalAtANameNeverBecomesTheGamesOwn) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no terminals here";
    const std::string terminal = ::ptsname(master);
    TempFolder tmp;
    const std::vector<std::pair<const char*, std::function<void()>>> readers = {
        {"copy", [&] { platform::CopyFileReplacing(terminal, tmp / "copy.txt"); }},
        {"whole read", [&] { platform::ReadFileBytes(terminal); }},
        {"stream", [&] {
             if (std::FILE* file = platform::OpenFileStream(terminal)) std::fclose(file);
         }},
    };
    for (const auto& [what, read] : readers) {
        SCOPED_TRACE(what);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setsid() < 0) ::_exit(2);
            read();
            // "/dev/tty" opens only for a process that has a terminal of its own.
            ::_exit(::open("/dev/tty", O_RDONLY | O_NOCTTY) >= 0 ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::close(master);
}

// Past the file-size limit of the process (ulimit -f) a write fails as on a full disk and the old
// file stays whole, instead of the limit's signal ending the program.
TEST(FileBytes, AWritePastTheFileSizeLimitFailsAndKeepsTheOldFile) {
    TempFolder tmp;
    tmp.Write("save.sav", "old");
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    constexpr rlim_t kSmallLimit = 4096;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 2 * kSmallLimit) GTEST_SKIP() << "a smaller limit is set";
    // The signal's own default until the start-up ignores it; put back at the end.
    testsupport::GameFileSizeSignalScope fileSize(SIG_DFL);
    rlimit small = limit;
    small.rlim_cur = kSmallLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(2 * kSmallLimit, 'x');
    const bool written = platform::WriteFileBytes(tmp / "save.sav", big.data(), big.size());
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_FALSE(written);
    EXPECT_EQ(testsupport::ReadFileText(tmp / "save.sav"), "old");
    EXPECT_EQ(platform::ListFolder(tmp.Path()).size(), 1u);
}

}  // namespace
