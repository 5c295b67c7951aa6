// One picture's record in part E of a save (declared in picture.h). The writer always writes the
// newest layout; the reader takes every older one, choosing the items present by the format
// version of the save being read. Only the targets of changing values are kept (a change resumes
// from the reset starts), never the delayed commands or the private copies of images.
//
// The record, little-endian, items in this order (the format that brought an item in brackets):
//   number (int32), erasing, erased (uint8), anchor (int16), isString, isShape (uint8),
//   the text: a uint16 length with the NUL, the bytes and the NUL (a string picture's compiled
//   text, else the file name), x and y targets truncated, divX, divY, pattern, opacity target,
//   blend mode, frames left and total, zoom targets truncated, angle target, colour target and
//   start (int32 each);
//   [105] tint, offset and point-zoom groups; [107] followsMap; [114] tiledFrame, freeTransform,
//   the corner targets truncated; [115] blink; [116] zoom pulse; [117] pattern animation;
//   always: map event, common event and line of shownAt, then of movedAt (not their map ids);
//   [118] shape kind, parameter, filled; [129] pivot, zoom factor, angle and opacity offsets with
//   the sampling switch between them; [135] movie position, play state, loop, volume, speed;
//   [137] the filters (a count, then per entry its length and values), mask use, image kind and
//   the cut rectangle.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "data/compiled_text.h"
#include "data/data_cursor.h"
#include "data/save_file.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "state/screen_state.h"

namespace {

// Save formats that brought the record's items in.
enum : int32_t {
    kFormatEffects = 105,
    kFormatFollowsMap = 107,
    kFormatCorners = 114,
    kFormatBlink = 115,
    kFormatPulseZoom = 116,
    kFormatAnimation = 117,
    kFormatShapes = 118,
    kFormatOffsets = 129,
    kFormatMovie = 135,
    kFormatFilters = 137,
};

// The cells of a frame picture: its divX and divY are its size in pixels, kept as read.
constexpr int32_t kFrameCells = 3;
// A shape form ("<SQUARE>" and the like) needs no image; a frame picture names an image file.
constexpr char kShapeFormMark = '<';

// Writes fields in their stored widths; doubles as int32 truncated toward zero.
struct FieldWriter {
    SaveCursor& c;
    bool operator()(const bool& v) const {
        c.WriteUint8(v ? 1 : 0);
        return true;
    }
    bool operator()(const int16_t& v) const {
        c.WriteInt16(v);
        return true;
    }
    bool operator()(const int32_t& v) const {
        c.WriteInt32(v);
        return true;
    }
    bool operator()(const double& v) const {
        c.WriteInt32(TruncateToInt32(v));
        return true;
    }
    template <typename T, size_t N>
    bool operator()(const std::array<T, N>& values) const {
        for (const T& v : values) (*this)(v);
        return true;
    }
};

// Reads fields stored by FieldWriter; false (the cursor's overrun flag set) at the end of the data.
struct FieldReader {
    SaveCursor& c;
    bool operator()(bool& v) const {
        uint8_t b = 0;
        if (!c.ReadUint8(b)) return false;
        v = b != 0;
        return true;
    }
    bool operator()(int16_t& v) const { return c.ReadInt16(v); }
    bool operator()(int32_t& v) const { return c.ReadInt32(v); }
    bool operator()(double& v) const {
        int32_t stored = 0;
        if (!c.ReadInt32(stored)) return false;
        v = stored;
        return true;
    }
    template <typename T, size_t N>
    bool operator()(std::array<T, N>& values) const {
        for (T& v : values)
            if (!(*this)(v)) return false;
        return true;
    }
};

// The fields in order; stops at the first one that is not there.
template <typename Io, typename... T>
bool Fields(const Io& io, T&... fields) {
    return (io(fields) && ...);
}

// The items before the text. P is Picture or const Picture, so that one list of items serves the
// writer and the reader alike.
template <typename Io, typename P>
bool HeadItems(const Io& io, P& p) {
    return Fields(io, p.number, p.erasing, p.erased, p.anchor, p.isString, p.isShape);
}

// The items between the text and the image load.
template <typename Io, typename P>
bool PlacementItems(const Io& io, P& p) {
    return Fields(io, p.xTarget, p.yTarget, p.divX, p.divY);
}

// The items after the image load up to the movie, as far as `format` holds them.
template <typename Io, typename P>
bool BodyItems(const Io& io, P& p, int32_t format) {
    if (!Fields(io, p.pattern, p.opacityTarget, p.blendMode, p.framesLeft, p.framesTotal, p.zoomXTarget, p.zoomYTarget,
                p.angleTarget, p.colorTarget, p.colorStart))
        return false;
    if (format >= kFormatEffects &&
        !Fields(io, p.tintTarget, p.tintStart, p.tintLeft, p.tintFrames, p.offsetXTarget, p.offsetYTarget,
                p.offsetXStart, p.offsetYStart, p.offsetLeft, p.offsetFrames, p.pointZoomXTarget, p.pointZoomXStart,
                p.pointZoomYTarget, p.pointZoomYStart, p.pointZoomLeft, p.pointZoomFrames, p.pointZoomTarget,
                p.pointZoomStart))
        return false;
    if (format >= kFormatFollowsMap && !Fields(io, p.followsMap)) return false;
    if (format >= kFormatCorners && !Fields(io, p.tiledFrame, p.freeTransform, p.cornerXTarget, p.cornerYTarget))
        return false;
    if (format >= kFormatBlink && !Fields(io, p.blinkColor, p.blinkPeriod, p.blinkPhase, p.blinkMode)) return false;
    if (format >= kFormatPulseZoom &&
        !Fields(io, p.pulseZoomX, p.pulseZoomY, p.pulseZoomPhase, p.pulseZoomPeriod, p.pulseZoomPause))
        return false;
    if (format >= kFormatAnimation &&
        !Fields(io, p.animFirst, p.animLast, p.animCountdown, p.animInterval, p.animMode, p.animPattern))
        return false;
    // The map ids (entry 0) are not kept.
    if (!Fields(io, p.shownAt[1], p.shownAt[2], p.shownAt[3], p.movedAt[1], p.movedAt[2], p.movedAt[3])) return false;
    if (format >= kFormatShapes && !Fields(io, p.shapeKind, p.shapeParam, p.shapeFilled)) return false;
    if (format >= kFormatOffsets &&
        !Fields(io, p.pivotXTarget, p.pivotXStart, p.pivotYTarget, p.pivotYStart, p.pivotFrames, p.pivotLeft,
                p.zoomFactorXTarget, p.zoomFactorXStart, p.zoomFactorYTarget, p.zoomFactorYStart, p.zoomFactorFrames,
                p.zoomFactorLeft, p.angleOffsetTarget, p.angleOffsetStart, p.angleOffsetFrames, p.angleOffsetLeft,
                p.nearestSampling, p.opacityOffsetTarget, p.opacityOffsetStart, p.opacityOffsetFrames,
                p.opacityOffsetLeft))
        return false;
    if (format >= kFormatMovie &&
        !Fields(io, p.moviePosition, p.moviePlaying, p.movieLoop, p.movieVolume, p.movieSpeed))
        return false;
    return true;
}

// The items after the filters (format 137 and later).
template <typename Io, typename P>
bool TailItems(const Io& io, P& p) {
    return Fields(io, p.maskScreenUse, p.imageKind, p.cut, p.cutX, p.cutWidth, p.cutY, p.cutHeight);
}

// The filter list: a count, then each entry's length and values. The counts come from the data:
// each must fit the bytes left before anything is sized by it.
bool ReadFilters(SaveCursor& c, std::vector<std::vector<int32_t>>& filters) {
    int32_t count = 0;
    if (!c.ReadInt32(count) || !c.FitsCount(count, sizeof(int32_t)) ||
        !c.ChargeBlock(count, sizeof(std::vector<int32_t>)))
        return false;
    std::vector<std::vector<int32_t>> read(static_cast<size_t>(count));
    for (std::vector<int32_t>& entry : read) {
        int32_t length = 0;
        if (!c.ReadInt32(length) || !c.FitsCount(length, sizeof(int32_t)) || !c.ChargeBlock(length, sizeof(int32_t)))
            return false;
        entry.resize(static_cast<size_t>(length));
        for (int32_t& value : entry)
            if (!c.ReadInt32(value)) return false;
    }
    filters = std::move(read);
    return true;
}

void WriteFilters(SaveCursor& c, const std::vector<std::vector<int32_t>>& filters) {
    c.WriteInt32(static_cast<int32_t>(filters.size()));
    for (const std::vector<int32_t>& entry : filters) {
        c.WriteInt32(static_cast<int32_t>(entry.size()));
        for (int32_t value : entry) c.WriteInt32(value);
    }
}

bool HasImage(const Picture& p) {
    return p.graph != 0 && p.graph != -1;
}

// The image of a picture being loaded into the live game, right after its file name and division
// were read. A string picture is measured instead; a picture without a file name loads nothing.
void LoadSavedImage(Picture& p) {
    if (p.isString) {
        p.hidden = false;
        p.textRenderer.speed = CurrentScreenState.pictureTextSpeed;
        int width = 0, height = 0;
        p.textRenderer.Measure(width, height);
        p.cellWidth = p.cellWidthStart = width;
        p.cellHeight = p.cellHeightStart = height;
        return;
    }
    if (p.fileName.empty()) return;
    if (p.isShape) {
        if (p.fileName[0] == kShapeFormMark) {
            p.hidden = false;
            return;
        }
        const int32_t width = p.divX, height = p.divY;
        if (p.LoadImage(kFrameCells, kFrameCells, p.fileName) && HasImage(p)) p.hidden = false;
        p.divX = width;
        p.divY = height;
        return;
    }
    if (p.LoadImage(p.divX, p.divY, p.fileName) && HasImage(p)) {
        p.hidden = false;
        // LoadImage leaves divX and divY at the division it made, at least 1 x 1.
        p.cellWidthStart = p.imageWidth / std::max(p.divX, 1);
        p.cellHeightStart = p.imageHeight / std::max(p.divY, 1);
    }
}

// A picture that a load does not bring back (no image, or a screen capture that a new game does not
// have): erased at once, so that the list drops it. Only a picture of the live game (`reload`) has
// images and notes in the picture image cache to give up; a snapshot's picture touches neither.
void DropLoadedPicture(Picture& p, bool reload) {
    if (reload) {
        p.EraseNow();
        return;
    }
    p.erased = true;
    p.hidden = true;
    p.shownGraph = 0;
    p.graph = 0;
}

}  // namespace

bool Picture::WriteSave() const {
    SaveCursor& c = SaveDataCursor;
    const FieldWriter writer{c};
    HeadItems(writer, *this);
    c.WriteString16(isString ? textRenderer.source : fileName);
    PlacementItems(writer, *this);
    BodyItems(writer, *this, kSaveFormatVersion);
    WriteFilters(c, filters);
    TailItems(writer, *this);
    return true;
}

bool Picture::ReadSave(bool reload) {
    SaveCursor& c = SaveDataCursor;
    const int32_t format = SaveFormatVersion;
    const FieldReader reader{c};
    if (!HeadItems(reader, *this)) return false;
    // The cursor converts a text of the game's code page to UTF-8, its control sequences kept.
    std::string text;
    if (!c.ReadString16(text)) return false;
    if (isString)
        textRenderer.source = format < kLengthByteSaveFormat ? UpgradeCompiledText(std::move(text)) : std::move(text);
    else
        fileName = std::move(text);
    if (!PlacementItems(reader, *this)) return false;
    // A picture saved while it was erased is dropped below: its image is not loaded for nothing.
    if (reload && !erased) LoadSavedImage(*this);
    if (!BodyItems(reader, *this, format)) return false;
    // The next update puts the movie back at its saved position, speed and volume.
    if (format >= kFormatMovie) movieReapply = 1;
    if (format >= kFormatFilters) {
        if (!ReadFilters(c, filters) || !TailItems(reader, *this)) return false;
        if (cut != 0) {
            cellWidth = cellWidthStart = std::min(cellWidth, cutWidth);
            cellHeight = cellHeightStart = std::min(cellHeight, cutHeight);
        }
        anchorStart = anchor;
    }
    if (erased || (!isString && fileName.empty()) || imageKind >= kImageKindMapScreenshot) {
        DropLoadedPicture(*this, reload);
        return true;
    }
    // The filters go on once the whole record is known: a private copy depends on the cut and the
    // image kind, which follow the filter list in the data.
    if (HasImage(*this)) {
        ReapplyFilters();
    }
    return true;
}
