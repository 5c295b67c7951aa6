#include "services/zip_extract.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/name_spellings.h"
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
    std::vector<std::string> components;  // none empty, "." or ".."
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
        std::string component = name.substr(start, end - start);
        if (component == "..") return std::nullopt;
        if (!component.empty() && component != ".") path.components.push_back(std::move(component));
        start = end + 1;
    }
    if (path.components.empty()) return std::nullopt;
    return path;
}

// `name` inside the folder `folder` ("/" for the root).
std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Where an entry's path leads in the destination.
struct ResolvedEntry {
    std::string path;
    // The components that exist already, from the top; the next one, when there is one, is
    // the first that the walk makes, in the folder `madeIn`.
    size_t found = 0;
    std::string madeIn;
};

// The spellings of the folders an unzip writes into: each folder listed once, at its first
// lookup, and kept up to date with what the walk makes in it. Entries are found in any letter
// case as ResolveGamePath finds them, but a lookup per entry in the shared listing cache would
// read the whole folder again for every entry (each file written forgets that cache): an update
// of many files would cost the square of their number.
class FolderSpellings {
public:
    // The path of the components inside the real folder `destination`: every component that
    // exists in the spelling its folder holds it under, those from the first missing one on as
    // given.
    ResolvedEntry Resolve(const std::string& destination, const std::vector<std::string>& components) {
        ResolvedEntry entry;
        entry.path = destination;
        for (const std::string& component : components) {
            if (entry.madeIn.empty()) {
                const std::string& folder = entry.path;
                const std::string spelling = In(folder).Find(
                    component, [&folder](const std::string& name) { return Exists(Join(folder, name)); });
                if (!spelling.empty()) {
                    ++entry.found;
                    entry.path = Join(entry.path, spelling);
                    continue;
                }
                entry.madeIn = entry.path;
            }
            entry.path = Join(entry.path, component);
        }
        return entry;
    }

    // After the walk may have made the entry (its folders and its file, from the top down): notes
    // the first component it had to make in its folder when it stands now. The folders below it
    // are new, and are listed when first looked into.
    void NoteMade(const ResolvedEntry& entry, const std::vector<std::string>& components) {
        if (entry.found >= components.size()) return;
        const std::string& made = components[entry.found];
        if (Exists(Join(entry.madeIn, made))) In(entry.madeIn).Add(made);
    }

private:
    platform::NameSpellings& In(const std::string& folder) {
        auto known = folders_.find(folder);
        if (known == folders_.end())
            known = folders_.emplace(folder, platform::NameSpellings(platform::ListFolder(folder))).first;
        return known->second;
    }

    // By the folder's path as resolved here.
    std::map<std::string, platform::NameSpellings> folders_;
};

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
                       const ZipUnpackLimits& limits, const ZipWriteCheck& mayWrite, std::atomic<bool>* wroteFile) {
    std::unique_ptr<platform::ZipReader> zip = platform::ZipReader::Open(zipPath);
    if (!zip) return false;
    // An archive that says it holds more entries than the limit is refused before anything is
    // written; one whose count does not say it is stopped by the count of entries walked.
    if (const std::optional<uint64_t> declared = zip->DeclaredEntryCount(); declared && *declared > limits.entries)
        return false;
    // The folder as the caller checked it, a real path taken as it stands and never looked up
    // again: a link put on its path since (the transfer may take minutes) makes the folders fail
    // instead of leading them elsewhere. Every entry must end up inside it, links followed.
    std::string realDestination = destinationFolder;
    std::replace(realDestination.begin(), realDestination.end(), '\\', '/');
    while (realDestination.size() > 1 && realDestination.back() == '/') realDestination.pop_back();
    if (realDestination.empty()) return false;
    bool allUnpacked = platform::MakeFolders(realDestination);
    uint64_t budget = limits.bytes;
    bool limitReached = false;
    uint64_t walked = 0;
    FolderSpellings spellings;
    platform::ZipStep step = zip->First();
    for (; step == platform::ZipStep::Entry && !limitReached; step = zip->Next()) {
        if (stop != nullptr && stop->load()) break;
        if (++walked > limits.entries) {
            limitReached = true;
            break;
        }
        platform::ZipEntryInfo info;
        // An entry that cannot be read or opened ends the walk: the list is not to be trusted.
        if (!zip->Info(info)) break;
        const std::optional<EntryPath> entry = SafeEntryPath(info);
        if (!entry || info.encrypted) {
            allUnpacked = false;
            continue;
        }
        // Folders and files that exist already are found in whatever letter case they have.
        const ResolvedEntry resolved = spellings.Resolve(realDestination, entry->components);
        const std::string target = platform::RealPath(resolved.path);
        if (target.empty() || !IsInside(target, realDestination) || target == realDestination ||
            (mayWrite && !mayWrite(target))) {
            allUnpacked = false;
            continue;
        }
        if (entry->isFolder) {
            if (!platform::MakeFolders(target)) allUnpacked = false;
            spellings.NoteMade(resolved, entry->components);
            continue;
        }
        // An entry that says it is larger than what is left is not inflated at all.
        if (info.uncompressedSize > budget) {
            limitReached = true;
            break;
        }
        if (!zip->OpenEntry()) break;
        if (!MakeDirectoriesForPath(target) || !WriteEntry(*zip, target, budget, limitReached))
            allUnpacked = false;
        else if (wroteFile != nullptr)
            *wroteFile = true;
        spellings.NoteMade(resolved, entry->components);
    }
    platform::ForgetGamePathCache();
    return allUnpacked && !limitReached && step == platform::ZipStep::End;
}
