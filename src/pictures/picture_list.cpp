#include "pictures/picture_list.h"

#include <algorithm>
#include <cstdint>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "data/data_cursor.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_private_images.h"
#include "platform/crt.h"
#include "platform/movie.h"

PictureList ActivePictures;

namespace {

// Entries 0..30 of the sample are filled; entry 31 only ever cleared.
constexpr size_t kFilledSampleEntries = kNumberSampleSize - 1;
// A saved count with this bit set is refused.
constexpr uint16_t kCountTopBit = 0x8000;
// The shortest picture record (the oldest layout, an empty text): number, two flags, anchor, two
// flags, the text's length, position and division (4 int32), 14 int32 from the pattern to the
// colour start, and the six provenance int32.
constexpr int64_t kSmallestPictureRecordBytes = 4 + 1 + 1 + 2 + 1 + 1 + 2 + 4 * 4 + 14 * 4 + 6 * 4;

}  // namespace

void PictureList::Clear(bool alsoImageCache) {
    // Only the live list is cleared with its cache, and its pictures own their private copies
    // (a snapshot's pictures only name them): they go with the cache instead of being left behind.
    if (alsoImageCache)
        for (Picture& picture : pictures) picture.ReleaseImages();
    pictures.clear();
    sampledCount = 0;
    numberSample.fill(0);
    if (alsoImageCache) {
        // Copies that outlived their picture (one dropped without giving its copy up) go too.
        ClearPrivateCopies();
        ClearPictureImageCache();
    }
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

bool PictureList::WriteSave() const {
    if (pictures.size() > kMaxSavedPictures) {
        // A longer list would be stored with a count that no reader takes (or that wraps round and
        // misplaces every later part): the save is refused rather than written unreadable. The
        // catalogue has no line for this; the numbers speak for themselves.
        ShowErrorPopup(false, GetLocalizedText(u"【セーブエラー】"),
                       platform::FormatText("Pictures: %zu > %zu", pictures.size(), kMaxSavedPictures), "");
        return false;
    }
    SaveDataCursor.WriteUint16(static_cast<uint16_t>(pictures.size()));
    for (const Picture& picture : pictures) picture.WriteSave();
    return true;
}

bool PictureList::ReadSave(bool reload) {
    SaveCursor& c = SaveDataCursor;
    uint16_t count = 0;
    if (!c.ReadUint16(count)) return false;
    if ((count & kCountTopBit) != 0) return false;
    if (!c.FitsCount(count, kSmallestPictureRecordBytes) || !c.ChargeBlock(count, sizeof(Picture))) return false;
    pictures.clear();
    pictures.resize(count);
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (!pictures[i].ReadSave(reload)) return false;
        // The list is written in number order with every number once: anything else is damage,
        // and the list must never hold it.
        if (i > 0 && pictures[i].number <= pictures[i - 1].number) {
            c.overrun = true;
            return false;
        }
    }
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(), [](const Picture& p) { return p.erased; }),
                   pictures.end());
    RebuildIndex();
    return true;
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
