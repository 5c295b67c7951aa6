// The effect and copy entry points of the picture commands (declared in picture_commands.h).
//
// Picture numbers cover the whole int32 range and a command may name all of it (the mask reset
// does): a range is never walked number by number but over the pictures that exist, and its
// length is formed in 64 bits.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pictures/picture_commands.h"

namespace {

// The number of pictures first..last, in 64 bits: |last - first| + 1 passes 2^31 for wide ranges.
int64_t RangeLength(int32_t first, int32_t last) {
    const int64_t difference = int64_t{last} - first;
    return (difference < 0 ? -difference : difference) + 1;
}

// A copy placed at a number gets its own private image: the source's belongs to the source.
void GiveOwnImages(Picture& copy) {
    if (copy.privateGraph == -1) return;
    copy.graph = copy.sharedGraph;
    copy.patternGraphs = copy.sharedPatternGraphs;
    copy.privateGraph = -1;
    copy.ReapplyFilters();
}

}  // namespace

void ApplyPictureEffect(int32_t first, int32_t last, int kind, int a, int b, int c, int frames) {
    switch (kind) {
        case kEffectCopyToRange:
            CopyPictureToRange(first, last, a, false);
            return;
        case kEffectMoveToRange:
            CopyPictureToRange(first, last, a, true);
            return;
        case kEffectMaskUseOn:
            ForEachPictureInRange(first, last, [](Picture& p) { p.maskScreenUse = 1; });
            return;
        case kEffectMaskUseOff:
            ForEachPictureInRange(first, last, [](Picture& p) { p.maskScreenUse = 0; });
            return;
        default:
            ForEachPictureInRange(first, last, [&](Picture& p) { p.SetEffect(kind, a, b, c, frames); });
            return;
    }
}

void CopyPictureToRange(int32_t first, int32_t last, int32_t source, bool move) {
    PictureList& list = ActivePictures;
    std::vector<Picture>& pictures = list.pictures;
    if (pictures.empty()) return;
    const int32_t j = std::min(list.FindIndex(source), static_cast<int32_t>(pictures.size()) - 1);
    list.walkIndex = j;
    list.RebuildIndex();
    if (pictures[static_cast<size_t>(j)].number != source || (source == first && first == last)) return;
    // The numbers are filled upward from the lower end: a range given the other way round would
    // place copies out of order.
    if (first > last) std::swap(first, last);
    const int64_t count = RangeLength(first, last);
    if (count > kPictureRangeCreateLimit) {
        // Every number becomes a picture: the whole int32 span would ask for billions of them.
        ReportLargePictureRange(first, last, true);
        return;
    }

    const Picture copy = pictures[static_cast<size_t>(j)];
    if (move) {
        pictures[static_cast<size_t>(j)].ReleaseImages();
        pictures.erase(pictures.begin() + j);
    }
    list.walkIndex = std::max(list.FindIndex(first) - 1, 0);
    list.RebuildIndex();

    // Every picture numbered first..last is replaced, and every number between gets a copy: the
    // list becomes the pictures below first, the copies, and the pictures above last. Built in one
    // pass, so that a wide range does not shift the rest of the list once per copy.
    const auto inRangeBegin = static_cast<size_t>(list.FindIndex(first));
    size_t inRangeEnd = inRangeBegin;
    while (inRangeEnd < pictures.size() && pictures[inRangeEnd].number <= last) ++inRangeEnd;
    for (size_t i = inRangeBegin; i < inRangeEnd; ++i) pictures[i].ReleaseImages();

    std::vector<Picture> rebuilt;
    rebuilt.reserve(inRangeBegin + static_cast<size_t>(count) + (pictures.size() - inRangeEnd));
    for (size_t i = 0; i < inRangeBegin; ++i) rebuilt.push_back(std::move(pictures[i]));
    for (int64_t k = 0; k < count; ++k) {
        Picture& placed = rebuilt.emplace_back(copy);
        // first + k lies within first..last: it fits in 32 bits.
        placed.number = static_cast<int32_t>(int64_t{first} + k);
        GiveOwnImages(placed);
        placed.shownAt = RunningCommandPosition();
    }
    for (size_t i = inRangeEnd; i < pictures.size(); ++i) rebuilt.push_back(std::move(pictures[i]));
    pictures = std::move(rebuilt);
    // The sample is not rebuilt: the list update of the frame does that.
}
