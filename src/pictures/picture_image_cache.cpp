#include "pictures/picture_image_cache.h"

#include <algorithm>

#include "data/basic_settings.h"
#include "data/paths.h"
#include "pictures/picture_list.h"
#include "platform/graphics.h"

PictureImageCache ThePictureImageCache;

namespace {

// Modes of ExpandMyGamesPath: the folder of a path, and the path without its placeholder.
constexpr int kExpandFolder = 1;
constexpr int kExpandDropPlaceholder = 2;
// A name that begins with this names a folder of its own ("<<MYGAMES>>").
constexpr const char* kOwnFolderPrefix = "<<";

// Whether some picture other than `skipped` shows the image of `key`.
bool ImageInUse(const std::string& name, const std::string& key, const Picture* skipped) {
    for (const Picture& picture : ActivePictures.pictures) {
        if (&picture == skipped || picture.fileName.empty()) continue;
        if (picture.fileName == name || PictureImageKey(picture.fileName) == key) return true;
    }
    return false;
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

int32_t FindPictureImage(const std::string& key, int32_t divX, int32_t divY) {
    const std::vector<PictureImageEntry>& entries = ThePictureImageCache.entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].divX == divX && entries[i].divY == divY && entries[i].key == key) return static_cast<int32_t>(i);
    return -1;
}

void ReleasePictureImage(size_t index) {
    std::vector<PictureImageEntry>& entries = ThePictureImageCache.entries;
    if (index >= entries.size()) return;
    PictureImageEntry& entry = entries[index];
    for (int32_t cell : entry.cellGraphs) platform::DeleteImage(cell);
    if (entry.ownsGraph) platform::DeleteImage(entry.graph);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void ClearPictureImageCache() {
    PictureImageCache& cache = ThePictureImageCache;
    while (!cache.entries.empty()) ReleasePictureImage(cache.entries.size() - 1);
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
    for (const auto& [name, unused] : cache.releaseCandidates) {
        // The picture that left the image does not keep it while it is erased.
        const Picture* skipped = nullptr;
        const auto releasing = cache.releasingPicture.find(name);
        if (releasing != cache.releasingPicture.end()) {
            const auto i = static_cast<size_t>(ActivePictures.FindIndex(releasing->second));
            if (i < ActivePictures.pictures.size() && ActivePictures.pictures[i].number == releasing->second &&
                ActivePictures.pictures[i].erased)
                skipped = &ActivePictures.pictures[i];
        }
        const std::string key = PictureImageKey(name);
        if (ImageInUse(name, key, skipped)) continue;
        for (size_t i = 0; i < cache.entries.size();) {
            if (cache.entries[i].key == key) {
                ReleasePictureImage(i);
            } else {
                ++i;
            }
        }
    }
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
