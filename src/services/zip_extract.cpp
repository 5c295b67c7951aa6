#include "services/zip_extract.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/zip_file.h"

namespace fs = std::filesystem;

namespace {

// Bytes read from an entry and written at a time.
constexpr size_t kEntryChunkBytes = 81920;
// Names that the archive does not mark as UTF-8 are in the code page of the systems the games
// come from.
constexpr int kZipNameCodePage = platform::kDefaultAnsiCodePage;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// An entry's place below the destination folder: its folder steps and whether it names a folder.
struct EntryPath {
    std::string relative;  // components joined by "/", no leading or trailing separator
    bool isFolder = false;
};

// The entry's name as a path inside the destination; nothing for a name that would leave it.
std::optional<EntryPath> SafeEntryPath(const platform::ZipEntryInfo& info) {
    const std::string name = info.utf8Name ? info.name
                                           : platform::Utf16ToCodePage(
                                                 platform::kCodePageUtf8,
                                                 platform::CodePageToUtf16(kZipNameCodePage, info.name));
    if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string::npos) return std::nullopt;
    EntryPath path;
    path.isFolder = IsSeparator(name.back());
    size_t start = 0;
    while (start < name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string component = name.substr(start, end - start);
        if (component == "..") return std::nullopt;
        if (!component.empty() && component != ".") {
            if (!path.relative.empty()) path.relative += '/';
            path.relative += component;
        }
        start = end + 1;
    }
    if (path.relative.empty()) return std::nullopt;
    return path;
}

// Reads the open entry into a file that replaces `target` (a real path, written through no link)
// only when the entry was whole and stayed within `budget` bytes, which it uses up. `overBudget`
// tells a budget run out.
bool WriteEntry(platform::ZipReader& zip, const std::string& target, uint64_t& budget, bool& overBudget) {
    platform::StagedFile file;
    const bool created = file.Open(target);
    std::vector<char> chunk(kEntryChunkBytes);
    bool whole = true;
    for (;;) {
        const int64_t n = zip.ReadEntry(chunk.data(), chunk.size());
        if (n == platform::kZipReadEnd) break;
        if (n < 0) {
            // Data that cannot be inflated ends the entry; reading on would never finish.
            whole = false;
            break;
        }
        if (static_cast<uint64_t>(n) > budget) {
            overBudget = true;
            whole = false;
            break;
        }
        budget -= static_cast<uint64_t>(n);
        if (created) file.Write(chunk.data(), static_cast<size_t>(n));
    }
    // A CRC that does not match shows only here.
    if (!zip.CloseEntry()) whole = false;
    return created && whole && file.Commit();
}

// Whether a real path is the folder or lies inside it (the folder without a trailing "/").
bool IsInside(const std::string& path, const std::string& folder) {
    if (path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

}  // namespace

bool NarrowPathExists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool MakeDirectoriesForPath(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    std::string folder = path.substr(0, end);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // No link on the way is followed: the entries' paths are the real ones that were checked.
    return folder.empty() || platform::MakeFolders(folder);
}

bool ExtractZipArchive(const std::string& zipPath, const std::string& destinationFolder, const std::atomic<bool>* stop,
                       uint64_t byteLimit, const ZipWriteCheck& mayWrite, std::atomic<bool>* wroteFile) {
    std::unique_ptr<platform::ZipReader> zip = platform::ZipReader::Open(zipPath);
    if (!zip) return false;
    // The folder as the caller checked it, a real path taken as it stands and never looked up
    // again: a link put on its path since (the transfer may take minutes) makes the folders fail
    // instead of leading them elsewhere. Every entry must end up inside it, links followed.
    std::string realDestination = destinationFolder;
    std::replace(realDestination.begin(), realDestination.end(), '\\', '/');
    while (realDestination.size() > 1 && realDestination.back() == '/') realDestination.pop_back();
    if (realDestination.empty()) return false;
    const std::string destination = realDestination == "/" ? realDestination : realDestination + "/";
    bool allUnpacked = platform::MakeFolders(realDestination);
    uint64_t budget = byteLimit;
    bool overBudget = false;
    platform::ZipStep step = zip->First();
    for (; step == platform::ZipStep::Entry && !overBudget; step = zip->Next()) {
        if (stop != nullptr && stop->load()) break;
        platform::ZipEntryInfo info;
        // An entry that cannot be read or opened ends the walk: the list is not to be trusted.
        if (!zip->Info(info)) break;
        const std::optional<EntryPath> entry = SafeEntryPath(info);
        if (!entry || info.encrypted) {
            allUnpacked = false;
            continue;
        }
        // Folders that exist already are found in whatever letter case they have.
        const std::string target = platform::RealPath(platform::ResolveGamePath(destination + entry->relative));
        if (target.empty() || !IsInside(target, realDestination) || target == realDestination ||
            (mayWrite && !mayWrite(target))) {
            allUnpacked = false;
            continue;
        }
        if (entry->isFolder) {
            if (!platform::MakeFolders(target)) allUnpacked = false;
            continue;
        }
        // An entry that says it is larger than what is left is not inflated at all.
        if (info.uncompressedSize > budget) {
            overBudget = true;
            break;
        }
        if (!zip->OpenEntry()) break;
        if (!MakeDirectoriesForPath(target) || !WriteEntry(*zip, target, budget, overBudget))
            allUnpacked = false;
        else if (wroteFile != nullptr)
            *wroteFile = true;
    }
    platform::ForgetGamePathCache();
    return allUnpacked && !overBudget && step == platform::ZipStep::End;
}
