// Zip archives that a download unpacks into a folder of the game. Whatever an archive holds, it
// must not crash the walk, and nothing may appear outside the target folder: not beside it, not
// through the link in it that leads out, and not in the data folder that the write area guards.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/paths.h"
#include "fuzz/fuzz_target.h"
#include "platform/files.h"
#include "services/zip_extract.h"
#include "support/temp_folder.h"
#include "support/zip_fixture.h"

namespace {

namespace fs = std::filesystem;

// Small, so that no input fills the disk; the seeds include one archive that goes past it.
constexpr uint64_t kFuzzUnpackLimit = uint64_t{1} << 20;
// Small, so that no input makes thousands of files: a run stays quick.
constexpr uint64_t kFuzzEntryLimit = 256;
// What the guarded data folder holds before and after every input.
constexpr const char* kDataFile = "Data/keep.txt";
constexpr const char* kDataText = "game data";

std::vector<fuzz::Seed> Seeds() {
    using testsupport::MakeZipWithTool;
    const auto bytes = [](const std::string& text) { return fuzz::AsBytes(text); };
    // "ソ" and "表" in code page 932, whose second bytes are 0x5C.
    const std::string codePageNames = "\x83\x5C/\x95\x5C.txt";
    return {
        bytes(MakeZipWithTool({{"top.txt", "top"}, {"a/b/deep.txt", "deep"}, {codePageNames, "sjis"}})),
        bytes(testsupport::MarkZipNamesUtf8(MakeZipWithTool({{"data2/über.txt", "u"}}, true))),
        // Refused entries: out through the link, into the data folder, out by a parent step.
        {bytes(MakeZipWithTool({{"away/x.txt", "x"}, {"fine.txt", "fine"}})), false},
        {bytes(MakeZipWithTool({{"DATA/keep.txt", "changed"}, {"Data/new.txt", "new"}})), false},
        {bytes(testsupport::RenameZipEntries(MakeZipWithTool({{"good.txt", "good"}, {"XX/escape.txt", "bad"}}),
                                             "XX/escape.txt", "../escape.txt")),
         false},
        {bytes(
             testsupport::DamageZipEntryData(MakeZipWithTool({{"broken.txt", std::string(4000, 'x')}}), "broken.txt")),
         false},
        // Inflates past the limit.
        {bytes(MakeZipWithTool({{"large.bin", std::string(kFuzzUnpackLimit + 1, '\0')}})), false},
        {bytes("no zip archive"), false},
    };
}

// Every path below `folder` (relative, "/" separators, links not followed) except what lies below
// `skipped`, sorted.
std::vector<std::string> TreeBelow(const fs::path& folder, const fs::path& skipped) {
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path() == skipped) {
            it.disable_recursion_pending();
            continue;
        }
        paths.push_back(fs::relative(it->path(), folder).generic_string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Ends the run as a finding: the archive wrote where it must not.
void Escaped(const char* what) {
    std::fprintf(stderr, "zip_extract: %s\n", what);
    std::abort();
}

}  // namespace

FUZZ_TARGET(zip_extract, Seeds) {
    const std::string archive = fuzz::WriteFile("pack.zip", data, size);
    // A fresh place for each input: the target folder with a link out of it and a guarded data
    // folder in it, and an empty folder beside it that the link names.
    const fs::path place = fs::path(fuzz::Folder()) / "unzip";
    const fs::path target = place / "target";
    std::error_code error;
    fs::remove_all(place, error);
    fs::create_directories(place / "outside");
    fs::create_directories(target / "Data");
    if (::symlink("../outside", (target / "away").c_str()) != 0) std::abort();
    if (std::FILE* file = std::fopen((target / kDataFile).c_str(), "wb")) {
        std::fputs(kDataText, file);
        std::fclose(file);
    }
    platform::ForgetGamePathCache();

    WriteArea area;
    area.gameFolder = platform::RealPath(target.string());
    area.dataFolder = area.gameFolder + "/data";
    area.dataArchive = area.gameFolder + "/data.zelk";
    for (char& c : area.dataFolder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : area.dataArchive) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<std::string> before = TreeBelow(fuzz::Folder(), target);

    const bool unpacked = ExtractZipArchive(archive, target.string() + "/", nullptr,
                                            {.bytes = kFuzzUnpackLimit, .entries = kFuzzEntryLimit},
                                            [&area](const std::string& real) { return area.Allows(real); });

    if (TreeBelow(fuzz::Folder(), target) != before) Escaped("a file appeared outside the target folder");
    if (TreeBelow(target / "Data", "") != std::vector<std::string>{"keep.txt"} ||
        testsupport::ReadFileText((target / kDataFile).string()) != kDataText)
        Escaped("the data folder changed");
    fs::remove_all(place, error);
    platform::ForgetGamePathCache();
    return unpacked;
}
