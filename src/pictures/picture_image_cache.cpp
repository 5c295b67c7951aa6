#include "pictures/picture_image_cache.h"

#include <algorithm>
#include <set>

#include "data/basic_settings.h"
#include "data/paths.h"
#include "pictures/picture_list.h"
#include "platform/files.h"
#include "platform/graphics.h"

PictureImageCache ThePictureImageCache;

namespace {

// Modes of ExpandMyGamesPath: the folder of a path, and the path without its placeholder.
constexpr int kExpandFolder = 1;
constexpr int kExpandDropPlaceholder = 2;
// A name that begins with this names a folder of its own ("<<MYGAMES>>").
constexpr const char* kOwnFolderPrefix = "<<";

// Orders strings by length first: keys all begin with the same long folder path, which a
// comparison of lengths passes over at once.
struct LengthFirst {
    bool operator()(const std::string& a, const std::string& b) const {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
};

// The key of each name noted for release, and for each of those keys the number of pictures of
// ActivePictures that show it. Counted once for a release pass, so that a pass over many names
// costs one look at each picture, not one for each name.
struct ReleaseUsers {
    std::map<std::string, std::string> keyOfName;
    std::map<std::string, int32_t, LengthFirst> picturesOfKey;

    explicit ReleaseUsers(const std::map<std::string, int32_t>& names) {
        for (const auto& [name, unused] : names) {
            const std::string key = PictureImageKey(name);
            keyOfName.emplace(name, key);
            picturesOfKey.emplace(key, 0);
        }
        ThePictureImageCache.picturesLookedAt += static_cast<int64_t>(ActivePictures.pictures.size());
        for (const Picture& picture : ActivePictures.pictures) {
            if (picture.fileName.empty()) continue;
            const auto it = picturesOfKey.find(PictureImageKey(picture.fileName));
            if (it != picturesOfKey.end()) ++it->second;
        }
    }
    // The key of a name, taken from the noted names where it is one of them.
    std::string KeyOf(const std::string& name) const {
        const auto it = keyOfName.find(name);
        return it != keyOfName.end() ? it->second : PictureImageKey(name);
    }
};

PictureImageId IdOf(const PictureImageEntry& entry) {
    return {entry.key, entry.divX, entry.divY};
}

// Deletes the images of every entry whose key is one of `keys` and removes those entries, keeping
// the others in order: one walk of the list (and of the index), however many entries go.
void ReleaseEntriesOfFiles(const std::set<std::string>& keys) {
    PictureImageCache& cache = ThePictureImageCache;
    std::vector<PictureImageEntry>& entries = cache.entries;
    if (keys.empty() || entries.empty()) return;
    std::vector<size_t> newIndex(entries.size());
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        PictureImageEntry& entry = entries[i];
        if (keys.count(entry.key) != 0) {
            for (int32_t cell : entry.cellGraphs) platform::DeleteImage(cell);
            if (entry.ownsGraph) platform::DeleteImage(entry.graph);
            cache.cellCount -= static_cast<int64_t>(entry.cellGraphs.size());
            continue;
        }
        newIndex[i] = kept;
        if (kept != i) entries[kept] = std::move(entry);
        ++kept;
    }
    if (kept == entries.size()) return;
    entries.resize(kept);
    for (const std::string& key : keys) cache.latestDecodes.erase(key);
    for (auto it = cache.entryIndex.begin(); it != cache.entryIndex.end();) {
        if (keys.count(std::get<0>(it->first)) != 0) {
            it = cache.entryIndex.erase(it);
        } else {
            it->second = newIndex[it->second];
            ++it;
        }
    }
}

}  // namespace

std::string PictureImagePath(const std::string& name) {
    if (!name.starts_with(kOwnFolderPrefix)) return DataPath + name;
    const std::string& title = TheBasicSettings.GameTitle();
    return ExpandMyGamesPath(name, title, kExpandFolder) + ExpandMyGamesPath(name, title, kExpandDropPlaceholder);
}

std::string PictureImageKey(const std::string& name) {
    std::string key = PictureImagePath(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
        if (c == '/') c = '\\';
    }
    return key;
}

platform::FileStamp PictureImageStamp(const std::string& path) {
    return platform::StampOfFile(platform::ResolveGamePath(path));
}

int32_t FindPictureImage(const std::string& key, int32_t divX, int32_t divY) {
    const PictureImageCache& cache = ThePictureImageCache;
    const auto it = cache.entryIndex.find(PictureImageId{key, divX, divY});
    return it == cache.entryIndex.end() ? -1 : static_cast<int32_t>(it->second);
}

int32_t FindCurrentImageOfFile(const std::string& key) {
    const PictureImageCache& cache = ThePictureImageCache;
    const auto latest = cache.latestDecodes.find(key);
    if (latest == cache.latestDecodes.end()) return -1;
    const auto it = cache.entryIndex.find(latest->second.id);
    if (it == cache.entryIndex.end()) return -1;
    const PictureImageEntry& entry = cache.entries[it->second];
    if (!entry.ownsGraph || (entry.flags & kPictureImageMovie) != 0) return -1;
    // While the file stands at the path it was read from, that path still names it. A file that
    // was not there (an archived one) is looked for by its name again: one may have come since.
    const platform::FileStamp now = entry.stamp.exists ? platform::StampOfFile(latest->second.realPath)
                                                       : PictureImageStamp(PictureImagePath(entry.name));
    return now == entry.stamp ? static_cast<int32_t>(it->second) : -1;
}

void NoteDecodedPictureImage(const PictureImageEntry& entry) {
    if (!entry.ownsGraph || (entry.flags & kPictureImageMovie) != 0) return;
    ThePictureImageCache.latestDecodes.insert_or_assign(
        entry.key, LatestPictureDecode{IdOf(entry), platform::ResolveGamePath(PictureImagePath(entry.name))});
}

int32_t AddPictureImage(PictureImageEntry entry) {
    PictureImageCache& cache = ThePictureImageCache;
    const size_t index = cache.entries.size();
    cache.entryIndex.try_emplace(IdOf(entry), index);
    cache.cellCount += static_cast<int64_t>(entry.cellGraphs.size());
    cache.entries.push_back(std::move(entry));
    return static_cast<int32_t>(index);
}

bool PictureCellsFit(int64_t cells) {
    return cells <= 1 || cells <= kMaxCachedPictureCells - ThePictureImageCache.cellCount;
}

void ReleasePictureImage(size_t index) {
    PictureImageCache& cache = ThePictureImageCache;
    std::vector<PictureImageEntry>& entries = cache.entries;
    if (index >= entries.size()) return;
    PictureImageEntry& entry = entries[index];
    for (int32_t cell : entry.cellGraphs) platform::DeleteImage(cell);
    if (entry.ownsGraph) platform::DeleteImage(entry.graph);
    cache.cellCount -= static_cast<int64_t>(entry.cellGraphs.size());
    const auto found = cache.entryIndex.find(IdOf(entry));
    if (found != cache.entryIndex.end() && found->second == index) cache.entryIndex.erase(found);
    const auto latest = cache.latestDecodes.find(entry.key);
    if (latest != cache.latestDecodes.end() && latest->second.id == IdOf(entry)) cache.latestDecodes.erase(latest);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& [id, i] : cache.entryIndex)
        if (i > index) --i;
}

void ReleasePictureImagesOfFile(const std::string& key) {
    ReleaseEntriesOfFiles({key});
}

void ClearPictureImageCache() {
    PictureImageCache& cache = ThePictureImageCache;
    for (const PictureImageEntry& entry : cache.entries) {
        for (int32_t cell : entry.cellGraphs) platform::DeleteImage(cell);
        if (entry.ownsGraph) platform::DeleteImage(entry.graph);
    }
    cache.entries.clear();
    cache.entryIndex.clear();
    cache.latestDecodes.clear();
    cache.cellCount = 0;
    cache.releaseCandidates.clear();
    cache.releasingPicture.clear();
}

void NoteImageUse(int mode, int pictureNumber, const std::string& name) {
    if (name.empty()) return;
    PictureImageCache& cache = ThePictureImageCache;
    if (mode == kImageUsedAgain) {
        cache.releaseCandidates.erase(name);
    } else if (mode == kImageLeftByPicture) {
        cache.releaseCandidates[name] = 1;
        cache.releasingPicture[name] = pictureNumber;
    } else if (mode == kImageLeft) {
        cache.releaseCandidates[name] = 1;
    }
}

void ReleaseUnusedImages() {
    PictureImageCache& cache = ThePictureImageCache;
    if (cache.releaseCandidates.empty()) {
        cache.releasingPicture.clear();
        return;
    }
    // Releasing entries changes no picture, so one count serves every name, and the entries of
    // every name that no picture uses go in one walk at the end.
    const ReleaseUsers users(cache.releaseCandidates);
    std::set<std::string> unusedKeys;
    for (const auto& [name, unused] : cache.releaseCandidates) {
        const std::string key = users.KeyOf(name);
        int32_t count = users.picturesOfKey.at(key);
        // The picture that left the image does not keep it while it is erased.
        const auto releasing = cache.releasingPicture.find(name);
        if (count > 0 && releasing != cache.releasingPicture.end()) {
            const auto i = static_cast<size_t>(ActivePictures.FindIndex(releasing->second));
            if (i < ActivePictures.pictures.size() && ActivePictures.pictures[i].number == releasing->second) {
                const Picture& left = ActivePictures.pictures[i];
                if (left.erased && !left.fileName.empty() && users.KeyOf(left.fileName) == key) --count;
            }
        }
        if (count == 0) unusedKeys.insert(key);
    }
    ReleaseEntriesOfFiles(unusedKeys);
    cache.releaseCandidates.clear();
    cache.releasingPicture.clear();
}

std::string PictureFileName(int pictureNumber) {
    const auto i = static_cast<size_t>(ActivePictures.FindIndex(pictureNumber));
    if (i >= ActivePictures.pictures.size() || ActivePictures.pictures[i].number != pictureNumber)
        return kPictureNotFoundText;
    const Picture& picture = ActivePictures.pictures[i];
    return picture.isString ? picture.textRenderer.source : picture.fileName;
}
