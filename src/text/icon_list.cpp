#include "text/icon_list.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "data/archive_layer.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "platform/code_page.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "services/image_cache.h"
#include "text/font_manager.h"

namespace {

constexpr const char* kIconFolderName = "BasicData";
constexpr const char* kIconFolder = "BasicData\\";
constexpr size_t kIconFolderLength = std::string_view(kIconFolder).size();
constexpr const char* kIconListFile = "BasicData\\EncodedIconList.xxxxx";
// The number part of a list line: the four characters after the first four.
constexpr size_t kListNumberStart = 4;
constexpr size_t kListNumberLength = 4;
// Folder names: "icon" + the number characters + ".png".
constexpr std::string_view kIconPrefix = "icon";
constexpr std::string_view kIconSuffix = ".png";
constexpr size_t kShortNumberLength = 3;
constexpr size_t kLongNumberLength = 4;
// The four-character search only takes the numbers the three-character one cannot give.
constexpr int kFirstLongNumber = 1000;

// Icon files whose loading was tried, since the program started.
uint64_t IconFileLoads = 0;

std::string FoldedAscii(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// Whether a list line names a file of the icon folder itself in a form that every lookup finds
// only under a name of the folder's listing, ASCII letters folded: one component of printable
// ASCII (an archive's code page converts it as it is; a NUL would cut the path short), not ending
// in a dot or a blank and without "~" (a FAT disk finds "a.png." and the short alias "ICON00~1.PNG"
// too).
bool IsPlainFolderName(std::string_view line) {
    if (line.empty() || line.back() == '.' || line.back() == ' ') return false;
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c >= ' ' && c < '~' && c != '\\' && c != '/'; });
}

// Whether a name is one component, so that a name of the folder's listing spelt the same names
// the file it leads to (a disk may hold a backslash in a name, which a lookup takes for a
// separator).
bool IsOneComponent(std::string_view name) {
    return !name.empty() && name.find_first_of("\\/") == std::string_view::npos;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The names the icon folder holds, on disk and in the archive that serves it, ASCII letters folded
// as the lookups fold them: read once for a list file, so that its names cost a look into a set.
// A list that is not UTF-8 is in the game's code page, as the rest of its data: its lines are
// looked for, and loaded, under their UTF-8 names, as every other file the game names.
class IconFolderNames {
public:
    explicit IconFolderNames(std::string_view listText) {
        for (std::string& name : GameFolderNames(DataPath + kIconFolderName)) names_.insert(FoldedAscii(std::move(name)));
        if (!IsValidUtf8(listText)) converter_.emplace(CodePageOfLocale(CurrentLocaleName()));
    }
    // The name to load the file of a list line by (`name`, "BasicData\" + the line): the line as
    // written when the folder holds it so (a folder copied with names in the game's code page),
    // else its UTF-8 form. nullopt when it is not there to load: a name the folder does not hold
    // that only the listing is asked about, and any other once IconNameLookupLimit others were
    // let through.
    std::optional<std::string> NameToLoad(const std::string& name) {
        const std::string_view line = std::string_view(name).substr(kIconFolderLength);
        if (Holds(line)) return name;
        std::string utf8;
        if (converter_ && !IsAscii(line)) {
            utf8 = kIconFolder;
            converter_->Append(line, utf8);
            converter_->Finish(utf8);
            if (Holds(std::string_view(utf8).substr(kIconFolderLength))) return utf8;
        }
        const std::string& lookup = utf8.empty() ? name : utf8;
        if (IsPlainFolderName(std::string_view(lookup).substr(kIconFolderLength))) return std::nullopt;
        if (otherLookups_++ >= IconNameLookupLimit) return std::nullopt;
        return lookup;
    }

private:
    // Whether the folder's listing holds the name, ASCII letters folded.
    bool Holds(std::string_view line) const {
        return IsOneComponent(line) && names_.count(FoldedAscii(std::string(line))) != 0;
    }

    std::unordered_set<std::string> names_;
    std::optional<platform::CodePageToUtf8Stream> converter_;
    int otherLookups_ = 0;
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return CompareFileNamesNoCase(std::string(a).c_str(), std::string(b).c_str()) == 0;
}

// The characters between "icon" and ".png" when the name has that form with at most `maxLength`
// of them (the Windows wildcard "icon???.png" also matches fewer); nullopt otherwise.
std::optional<std::string_view> IconNumberPart(std::string_view name, size_t maxLength) {
    if (name.size() < kIconPrefix.size() + kIconSuffix.size()) return std::nullopt;
    if (!EqualsNoCase(name.substr(0, kIconPrefix.size()), kIconPrefix)) return std::nullopt;
    if (!EqualsNoCase(name.substr(name.size() - kIconSuffix.size()), kIconSuffix)) return std::nullopt;
    const std::string_view part =
        name.substr(kIconPrefix.size(), name.size() - kIconPrefix.size() - kIconSuffix.size());
    if (part.size() > maxLength) return std::nullopt;
    return part;
}

// The value of the digits that lead the text (0 when there are none).
int LeadingDigits(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

int64_t IconListReadLimit = kIconListReadLimit;
int IconNameLookupLimit = kIconNameLookupLimit;

int32_t IconList::Handle(int n) const {
    return n >= 0 && static_cast<size_t>(n) < iconHandles.size() ? iconHandles[static_cast<size_t>(n)] : 0;
}

int32_t IconList::Width(int n) const {
    return n >= 0 && static_cast<size_t>(n) < iconWidths.size() ? iconWidths[static_cast<size_t>(n)] : 0;
}

int32_t IconList::Height(int n) const {
    return n >= 0 && static_cast<size_t>(n) < iconHeights.size() ? iconHeights[static_cast<size_t>(n)] : 0;
}

std::vector<IconFile> IconFilesOfList(std::string_view text) {
    std::vector<IconFile> files;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string name = kIconFolder;
        for (char c : text.substr(start, end - start))
            if (c != '\r') name += c;
        start = end + 1;
        const std::string_view line = std::string_view(name).substr(kIconFolderLength);
        if (line.size() < kListNumberStart) continue;
        const std::string number(line.substr(kListNumberStart, kListNumberLength));
        files.push_back({std::move(name), platform::CrtAtoi(number)});
    }
    return files;
}

std::vector<IconFile> IconFilesOfFolder(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CompareFileNamesNoCase(a.c_str(), b.c_str()) < 0;
    });
    std::vector<IconFile> files;
    for (const std::string& name : names)
        if (auto part = IconNumberPart(name, kShortNumberLength))
            files.push_back({kIconFolder + name, LeadingDigits(*part)});
    for (const std::string& name : names) {
        auto part = IconNumberPart(name, kLongNumberLength);
        if (!part) continue;
        const int number = LeadingDigits(*part);
        if (number >= kFirstLongNumber) files.push_back({kIconFolder + name, number});
    }
    return files;
}

void LoadIconList() {
    GameFonts.ClearCache();
    IconList& icons = GameFonts.icons;
    for (int32_t handle : icons.iconHandles)
        if (handle > 0) platform::DeleteImage(handle);
    icons.iconHandles.clear();
    icons.iconWidths.assign(kIconNumberCount, 0);
    icons.iconHeights.assign(kIconNumberCount, 0);

    std::vector<IconFile> files;
    std::optional<IconFolderNames> folderNames;
    bool tooLarge = false;
    if (const auto list = ReadGameFileUpTo(DataPath + kIconListFile, IconListReadLimit, tooLarge)) {
        const std::string_view text(reinterpret_cast<const char*>(list->data()), list->size());
        files = IconFilesOfList(text);
        folderNames.emplace(text);
    } else {
        // Only the folder on disk is searched, by its absolute path.
        files = IconFilesOfFolder(platform::ListFolder(platform::ResolveGamePath(DataPath + kIconFolderName)));
    }

    // A number shows the last of its files that loads: a later file replaces an earlier one, and a
    // file that fails leaves the earlier one. So the files are tried from the last back, and a
    // number is done at its first file that loads. A name that failed is not read again: a list
    // of a few bytes a line may name one file millions of times, and each line must not cost a
    // read and a decode.
    std::vector<uint8_t> done(kIconNumberCount, 0);
    std::unordered_set<std::string> failed;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (file->number < 0 || file->number >= kIconNumberCount) continue;
        const size_t n = static_cast<size_t>(file->number);
        if (done[n] != 0 || failed.count(file->name) != 0) continue;
        std::optional<std::string> found;
        if (folderNames) {
            // A name the folder does not hold costs this look and no more (not even a place in
            // `failed`: there may be hundreds of thousands of them).
            found = folderNames->NameToLoad(file->name);
            if (!found) continue;
            // Lines spelt apart may give one UTF-8 name: its file is still read once.
            if (*found != file->name && failed.count(*found) != 0) continue;
        }
        const std::string& name = found ? *found : file->name;
        ++IconFileLoads;
        const int32_t handle = LoadDividedImage(name, 1, 1, nullptr, true);
        if (handle == -1) {
            if (name != file->name) failed.insert(file->name);
            failed.insert(name);
            continue;
        }
        done[n] = 1;
        if (icons.iconHandles.size() < n + 1) icons.iconHandles.resize(n + 1, 0);
        icons.iconHandles[n] = handle;
        const platform::ImageSize size = platform::GetImageSize(handle);
        icons.iconWidths[n] = size.width;
        icons.iconHeights[n] = size.height;
    }
}

uint64_t IconFilesLoaded() {
    return IconFileLoads;
}
