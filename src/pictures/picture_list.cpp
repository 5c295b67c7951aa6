#include "pictures/picture_list.h"

#include <algorithm>
#include <cstdint>

#include "data/data_cursor.h"
#include "pictures/picture_image_cache.h"
#include "platform/movie.h"

PictureList ActivePictures;

namespace {

// Entries 0..30 of the sample are filled; entry 31 only ever cleared.
constexpr size_t kFilledSampleEntries = kNumberSampleSize - 1;

}  // namespace

void PictureList::Clear(bool alsoImageCache) {
    // Only the live list is cleared with its cache, and its pictures own their private copies
    // (a snapshot's pictures only name them): they go with the cache instead of being left behind.
    if (alsoImageCache)
        for (Picture& picture : pictures) picture.ReleaseImages();
    pictures.clear();
    sampledCount = 0;
    numberSample.fill(0);
    if (alsoImageCache) ClearPictureImageCache();
}

int32_t PictureList::FindIndex(int32_t number) const {
    size_t i = 0;
    while (i < kFilledSampleEntries && numberSample[i] < number) ++i;
    // 64 bits: i x sampledCount passes 2^31 for lists of more than 2^26 pictures. A sample taken
    // before pictures were removed could point past the end: the scan starts there at most.
    const int64_t start = static_cast<int64_t>(i) * sampledCount / static_cast<int64_t>(kNumberSampleSize);
    size_t s = std::min(static_cast<size_t>(std::max<int64_t>(start, 0)), pictures.size());
    while (s < pictures.size() && pictures[s].number < number) ++s;
    return static_cast<int32_t>(s);
}

void PictureList::RebuildIndex() {
    sampledCount = static_cast<int32_t>(pictures.size());
    if (sampledCount <= 0) return;
    for (size_t i = 0; i < kFilledSampleEntries; ++i) {
        // The largest index, sampledCount x 31 / 32, lies below sampledCount.
        const int64_t at =
            int64_t{sampledCount} * static_cast<int64_t>(i + 1) / static_cast<int64_t>(kNumberSampleSize);
        numberSample[i] = pictures[static_cast<size_t>(at)].number;
    }
}

void PictureList::Assign(const PictureList& other) {
    *this = other;
}

// Part E until the pictures are built: the form of an empty list, so that saves are whole and
// their later parts stand where every reader expects them.
bool PictureList::WriteSave() const {
    SaveDataCursor.WriteUint16(0);
    return true;
}

bool PictureList::ReadSave(bool reload) {
    (void)reload;
    uint16_t count = 0;
    if (!SaveDataCursor.ReadUint16(count)) return false;
    if (count == 0) return true;
    SaveDataCursor.overrun = true;
    return false;
}

void UpdatePictures() {
    // The movies move on first, so that a picture sees a movie that reached its end in this frame.
    platform::UpdateMovies();
    std::vector<Picture>& pictures = ActivePictures.pictures;
    // A run of removable pictures [runStart, i) leaves the list in one step when it ends.
    size_t runStart = SIZE_MAX;
    for (size_t i = 0; i < pictures.size(); ++i) {
        pictures[i].Update();
        if (pictures[i].erased && pictures[i].delayedCommands.empty()) {
            if (runStart == SIZE_MAX) runStart = i;
        } else if (runStart != SIZE_MAX) {
            pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(runStart),
                           pictures.begin() + static_cast<std::ptrdiff_t>(i));
            // The picture that moved down to runStart is updated already.
            i = runStart;
            runStart = SIZE_MAX;
        }
    }
    if (runStart != SIZE_MAX) pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(runStart), pictures.end());
    ActivePictures.RebuildIndex();
    ReleaseUnusedImages();
}
