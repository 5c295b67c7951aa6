// The show, move, erase and delay-reset entry points of the picture commands (declared in
// picture_commands.h).
#include "pictures/picture_commands.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "map/game_map_state.h"
#include "platform/crt.h"

// The four globals are read when this is called, so the result names the command running at that
// moment; the callbacks below call it once for each picture.
std::array<int32_t, 4> RunningCommandPosition() {
    return {CurrentMap.mapId, RunningMapEventId, RunningCommonEventId, RunningLine};
}

void ReportLargePictureRange(int32_t first, int32_t last, bool refused) {
    std::string detail = platform::FormatText("%d - %d", first, last);
    // The limit is a 64-bit constant while %d takes an int, hence the cast.
    if (refused) detail += platform::FormatText(" (> %d)", static_cast<int>(kPictureRangeCreateLimit));
    ShowErrorPopup(true,
                   GetLocalizedText(u"[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！"
                                    u"\u3000クラッシュの危険性があります！"),
                   detail, ExecutionPositionText());
}

namespace {

// The warning of a large show range; false when the range is refused (more numbers than
// kPictureRangeCreateLimit).
bool CheckShowRange(int32_t first, int32_t last) {
    // 64 bits: the numbers may lie at both ends of the int32 range.
    if (std::llabs(int64_t{first} - last) < kPictureRangeWarning) return true;
    // The count includes both ends: 1..100000 is 100000 numbers and passes, 1..100001 is refused.
    // With first above last the count is zero or negative, so such a range can be reported but is
    // never refused.
    const bool refused = int64_t{last} - first + 1 > kPictureRangeCreateLimit;
    ReportLargePictureRange(first, last, refused);
    return !refused;
}

// Runs `show` on every number of first..last, creating the missing pictures in number order,
// and writes their shownAt.
template <typename Show>
void ShowOnRange(int32_t first, int32_t last, Show&& show) {
    // A refused range leaves here with the list and its index untouched.
    if (!CheckShowRange(first, last)) return;
    PictureList& list = ActivePictures;
    std::vector<Picture>& pictures = list.pictures;
    if (last >= first) {
        const size_t count = static_cast<size_t>(int64_t{last} - first + 1);
        // The merge relies on the list being sorted by number without duplicates, and on this
        // being the place of the first picture numbered `first` or higher.
        const size_t start = static_cast<size_t>(list.FindIndex(first));
        size_t end = start;
        while (end < pictures.size() && pictures[end].number <= last) ++end;
        // Fewer pictures than numbers means there are gaps. For 3..6 with 4 and 6 present, end -
        // start is 2 and count is 4, so 3 and 5 have to be made. When both are equal the list is
        // used as it stands.
        if (end - start < count) {
            // The missing numbers are put in in one pass, so that a large range costs one copy of
            // the list rather than one per new picture.
            std::vector<Picture> merged;
            // This is the exact final size: 50 pictures, 2 of them in a range of 4 numbers, give
            // 52. The pushes below therefore never reallocate.
            merged.reserve(pictures.size() - (end - start) + count);
            for (size_t i = 0; i < start; ++i) merged.push_back(std::move(pictures[i]));
            size_t existing = start;
            // The counter is 64 bits wide because `last` may be INT32_MAX; an int32 counter would
            // overflow before the loop could end.
            for (int64_t n = first; n <= last; ++n) {
                if (existing < end && pictures[existing].number == n) {
                    merged.push_back(std::move(pictures[existing++]));
                } else {
                    // A new picture gets only its number here; `show` fills in the rest below.
                    merged.emplace_back();
                    merged.back().number = static_cast<int32_t>(n);
                }
            }
            for (size_t i = end; i < pictures.size(); ++i) merged.push_back(std::move(pictures[i]));
            // From here on, references and pointers to the former elements are dead, which is why
            // the walk below addresses pictures by index. The range is now dense: number first + k
            // sits at start + k.
            pictures = std::move(merged);
        }
        for (size_t k = 0; k < count; ++k) {
            // A popup of one show must not leave the walk on a picture of another number.
            const size_t i = start + k;
            if (i >= pictures.size() || pictures[i].number != static_cast<int64_t>(first) + static_cast<int64_t>(k))
                break;
            show(pictures[i]);
            // The picture is looked up by index again after `show` has returned, and the position
            // is written whatever delay the command carries.
            pictures[i].shownAt = RunningCommandPosition();
        }
    }
    // This is also reached for an empty range (first above last) and after the walk has broken off
    // early.
    list.RebuildIndex();
}

}  // namespace

void ShowPictures(int32_t first, int32_t last, const std::string& name, int32_t divX, int32_t divY, int32_t x,
                  int32_t y, int32_t pattern, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX,
                  int32_t zoomY, int32_t angle, int32_t anchor, int32_t colorWord, int32_t delay, uint8_t relative,
                  uint8_t asShape) {
    // Only the value 1 selects a shape; every other value shows an image.
    const int32_t kind = asShape == 1 ? Picture::kShowShape : Picture::kShowImage;
    // Capturing by reference is sound because ShowOnRange runs the callback before it returns and
    // does not store it.
    ShowOnRange(first, last, [&](Picture& p) {
        p.Show(divX, divY, x, y, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, colorWord, delay,
               relative != 0, kind, name);
    });
}

void ShowPicturesFreeTransform(int32_t first, int32_t last, const std::string& name, int32_t divX, int32_t divY,
                               int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                               int32_t y3, int32_t pattern, int32_t opacity, int32_t flags, int32_t frames,
                               int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t colorWord,
                               int32_t delay, uint8_t relative) {
    // The four corner points take the place of the single x, y; creation, warning and shownAt work
    // as in ShowPictures.
    ShowOnRange(first, last, [&](Picture& p) {
        p.ShowFreeTransform(divX, divY, x0, y0, x1, y1, x2, y2, x3, y3, pattern, opacity, flags, frames, zoomX, zoomY,
                            angle, anchor, colorWord, delay, relative != 0, Picture::kShowFreeTransformKind, name);
    });
}

void ShowStringPictures(int32_t first, int32_t last, const std::string& text, int32_t x, int32_t y, int32_t pattern,
                        int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle,
                        int32_t anchor, int32_t colorWord, int32_t delay, uint8_t relative) {
    // The same text goes to every number of the range. There are no divisions to pass, since the
    // content is not an image cut into cells.
    ShowOnRange(first, last, [&](Picture& p) {
        p.ShowString(x, y, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, colorWord, delay,
                     relative != 0, text);
    });
}

void MovePictures(int32_t first, int32_t last, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend,
                  int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colorWord, int32_t delay,
                  bool relative) {
    // Missing numbers are skipped rather than created, so a huge range costs only the pictures
    // present and needs no warning.
    ForEachPictureInRange(first, last, [&](Picture& p) {
        p.Move(x, y, pattern, opacity, blend, frames, zoomX, zoomY, angle, colorWord, delay, relative);
        // Written at once even when `delay` postpones the move, so it names the command that
        // ordered the move, not the frame in which it starts.
        p.movedAt = RunningCommandPosition();
    });
}

void MovePicturesFreeTransform(int32_t first, int32_t last, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, int32_t x3, int32_t y3, int32_t pattern, int32_t opacity, int32_t blend,
                               int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colorWord,
                               int32_t delay, bool relative) {
    ForEachPictureInRange(first, last, [&](Picture& p) {
        p.MoveFreeTransform(x0, y0, x1, y1, x2, y2, x3, y3, pattern, opacity, blend, frames, zoomX, zoomY, angle,
                            colorWord, delay, relative);
        p.movedAt = RunningCommandPosition();
    });
}

void ErasePictures(int32_t first, int32_t last, int32_t frames, int32_t delay, int32_t colorWord) {
    // Neither shownAt nor movedAt is touched, so an erased picture still tells which commands last
    // showed and moved it.
    ForEachPictureInRange(first, last, [&](Picture& p) { p.Erase(frames, delay, colorWord); });
}

void ResetPictureDelays(int32_t first, int32_t last) {
    // Both lists are emptied together, so that no delayed text outlives the commands. What the
    // picture currently shows or is moving towards stays as it is.
    ForEachPictureInRange(first, last, [](Picture& p) {
        p.delayedCommands.clear();
        p.delayedTexts.clear();
    });
}
