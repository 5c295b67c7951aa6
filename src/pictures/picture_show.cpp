// Showing a picture placed by its anchor point or by its four corners, and the steps every show,
// move and erase shares (declared in picture.h).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "services/debug_log_window.h"
#include "state/screen_state.h"

namespace {

// Flags of a show: bits 0..3 the blend mode (15 keeps it), bit 8 the picture follows the map,
// bit 9 a frame repeats its edges.
constexpr int32_t kBlendMask = 0xF;
constexpr int32_t kBlendKeep = 0xF;
constexpr int32_t kFollowsMapFlag = 0x100;
constexpr int32_t kTiledFrameFlag = 0x200;
// The kit draws at most this many image handles properly.
constexpr int64_t kSpriteLimit = 32000;
// The map's display position is in quarter pixels.
constexpr int32_t kQuarterPixels = 4;
// A frame picture is cut into 3 x 3 cells.
constexpr int32_t kFrameCells = 3;
constexpr size_t kFrameCellCount = 9;
// Shows from data version 312 on place by corners unturned and unzoomed.
constexpr int kCornerShowPlainFromVersion = 312;
constexpr double kNeutralZoom = 100;
constexpr double kPercent = 100;
constexpr double kQuarter = 0.25;

// Shape forms, recognised at the start of a name; "FRAME" anywhere draws the outline only.
constexpr std::string_view kSquareForm = "<SQUARE>";
constexpr std::string_view kLineForm = "<LINE>";
constexpr std::string_view kCircleForm = "<CIRCLE>";
constexpr std::string_view kTriangleForm = "<TRI-";
constexpr std::string_view kGradientXForm = "<GRADX-";
constexpr std::string_view kGradientYForm = "<GRADY-";
constexpr std::string_view kOutlineMark = "FRAME";
constexpr int32_t kShapeSquare = 0;
constexpr int32_t kShapeLine = 1;
constexpr int32_t kShapeCircle = 2;
constexpr int32_t kShapeTriangle = 3;
constexpr int32_t kShapeGradientX = 4;
constexpr int32_t kShapeGradientY = 5;
// A gradient name "<GRADX-123-456>" is exactly this long; its digits stand at these bytes.
constexpr size_t kGradientNameLength = 15;
constexpr std::array<size_t, 6> kGradientDigitAt = {7, 8, 9, 11, 12, 13};
// Triangle directions after "<TRI-", as shapeParam 1 to 4.
constexpr std::array<std::string_view, 4> kTriangleDirections = {"DOWN>", "LEFT>", "RIGHT>", "UP>"};

// The cut form "<CUT/Xx1-x2/Yy1-y2>name", at least this long.
constexpr std::string_view kCutForm = "<CUT/X";
constexpr size_t kCutFormMinLength = 14;

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The decimal number at `at` (digits only; reading stops at the first other byte), held within
// the int32 range; 0 when `at` is npos or no digit stands there.
int32_t NumberAt(const std::string& text, size_t at) {
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), INT32_MAX);
    return static_cast<int32_t>(value);
}

// The anchor's offset from the top left of a cell of width x height (halves truncated).
std::array<int32_t, 2> AnchorOffset(int32_t anchor, int32_t width, int32_t height) {
    switch (anchor) {
        case 1: return {width / 2, height / 2};
        case 2: return {0, height};
        case 3: return {width, 0};
        case 4: return {width, height};
        case 5: return {width / 2, 0};
        case 6: return {width / 2, height};
        default: return {0, 0};
    }
}

void ReportPattern(const Picture& p) {
    ShowErrorPopup(true,
                   platform::FormatText(GetLocalizedText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"),
                                        p.number, p.pattern, static_cast<int>(p.patternGraphs.size())),
                   GetLocalizedText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"), ExecutionPositionText());
}

// Parses a shape form into the picture; false for a name that matches none (reported).
bool ParseShapeForm(Picture& p, const std::string& name) {
    const bool outline = Contains(name, kOutlineMark);
    if (name.starts_with(kSquareForm)) {
        p.shapeKind = kShapeSquare;
    } else if (name.starts_with(kLineForm)) {
        p.shapeKind = kShapeLine;
        return true;
    } else if (name.starts_with(kCircleForm)) {
        p.shapeKind = kShapeCircle;
    } else if (name.starts_with(kTriangleForm)) {
        p.shapeKind = kShapeTriangle;
        const std::string_view direction = std::string_view(name).substr(kTriangleForm.size());
        const auto found = std::find_if(kTriangleDirections.begin(), kTriangleDirections.end(),
                                        [&](std::string_view d) { return direction.starts_with(d); });
        if (found != kTriangleDirections.end()) {
            p.shapeParam = static_cast<int32_t>(found - kTriangleDirections.begin()) + 1;
        } else {
            // The triangle is still shown, with the direction it had.
            ShowErrorPopup(true, GetLocalizedText(u"[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです"),
                           name, ExecutionPositionText());
        }
    } else if ((name.starts_with(kGradientXForm) || name.starts_with(kGradientYForm)) &&
               name.size() == kGradientNameLength) {
        p.shapeKind = name.starts_with(kGradientXForm) ? kShapeGradientX : kShapeGradientY;
        // Six digits, read as one number; a byte that is no digit counts as 0, so that the value
        // stays six decimal digits, as drawing reads it.
        int32_t value = 0;
        for (size_t at : kGradientDigitAt) {
            const char c = name[at];
            value = value * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
        }
        p.shapeParam = value;
        return true;
    } else {
        ShowErrorPopup(true, GetLocalizedText(u"[ピクチャ表示]対応する図形モードがありません　＞　") + name,
                       GetLocalizedText(u"選択例一覧=>[<SQUARE><LINE><TRI-?\?>(?\?=UP/DOWN/LEFT/RIGHT) "
                                        u"<CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                       ExecutionPositionText());
        return false;
    }
    if (outline) p.shapeFilled = 0;
    return true;
}

}  // namespace

void Picture::QueueDelayed(std::vector<int32_t> ints, const std::string& text, int watchKind) {
    std::vector<std::string> texts{text};
    if (TestPlay != 0 && DebugWindowOpen >= 1) texts.push_back(LogWatch(watchKind));
    delayedCommands.push_back(std::move(ints));
    delayedTexts.push_back(std::move(texts));
}

void Picture::ShiftCornerTargets(double x, double y, bool relative) {
    double dx = x, dy = y;
    if (!relative) {
        dx -= TruncateToInt32((cornerXStart[0] + cornerXStart[1] + cornerXStart[2] + cornerXStart[3]) * kQuarter);
        dy -= TruncateToInt32((cornerYStart[0] + cornerYStart[1] + cornerYStart[2] + cornerYStart[3]) * kQuarter);
    }
    for (size_t k = 0; k < cornerXTarget.size(); ++k) {
        cornerXTarget[k] = cornerXStart[k] + dx;
        cornerYTarget[k] = cornerYStart[k] + dy;
    }
}

void Picture::StartFirstDisplay(double x, double y, bool colourGiven) {
    opacityStart = 0;
    angleStart = angleTarget;
    xStart = x;
    yStart = y;
    zoomXStart = zoomXTarget;
    zoomYStart = zoomYTarget;
    if (colourGiven) colorStart = colorTarget;
}

void Picture::TakeCurrentAsStarts(bool withOpacity, bool corners) {
    if (framesLeft <= 0) {
        xStart = xTarget;
        yStart = yTarget;
        cornerXStart = cornerXTarget;
        cornerYStart = cornerYTarget;
        zoomXStart = zoomXTarget;
        zoomYStart = zoomYTarget;
        angleStart = angleTarget;
        opacityStart = opacityTarget;
        colorStart = colorTarget;
        return;
    }
    if (corners) {
        for (size_t k = 0; k < cornerXStart.size(); ++k) {
            cornerXStart[k] = TruncateToInt32(CurrentValue(cornerXTarget[k], cornerXStart[k]));
            cornerYStart[k] = TruncateToInt32(CurrentValue(cornerYTarget[k], cornerYStart[k]));
        }
    } else {
        xStart = TruncateToInt32(CurrentValue(xTarget, xStart));
        yStart = TruncateToInt32(CurrentValue(yTarget, yStart));
    }
    zoomXStart = CurrentValue(zoomXTarget, zoomXStart);
    zoomYStart = CurrentValue(zoomYTarget, zoomYStart);
    angleStart = CurrentIntValue(angleTarget, angleStart);
    if (withOpacity) opacityStart = CurrentIntValue(opacityTarget, opacityStart);
    for (size_t c = 0; c < colorStart.size(); ++c) colorStart[c] = CurrentIntValue(colorTarget[c], colorStart[c]);
}

bool Picture::CheckDivision(int32_t& wantedDivX, int32_t& wantedDivY) {
    if (wantedDivX <= 0 || wantedDivY <= 0) {
        if (TestPlay != 0)
            ShowErrorPopup(true,
                           platform::FormatText(GetLocalizedText(u"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"),
                                                number, wantedDivX, wantedDivY),
                           GetLocalizedText(u"ディレイを使用していた場合は↓と位置が変わることがあります"),
                           ExecutionPositionText());
        wantedDivX = std::max(wantedDivX, 1);
        wantedDivY = std::max(wantedDivY, 1);
    }
    // 64 bits: both counts come from events.
    const int64_t cells = int64_t{wantedDivX} * wantedDivY;
    if (cells >= kPictureCellLimit) {
        ShowErrorPopup(true,
                       platform::FormatText(GetLocalizedText(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"),
                                            number, wantedDivX, wantedDivY),
                       GetLocalizedText(u"このピクチャは表示されません。分割数は1万個以内にしてください！"),
                       ExecutionPositionText());
        erased = true;
        return false;
    }
    if (platform::CountImages() + cells >= kSpriteLimit) {
        ShowErrorPopup(true,
                       GetLocalizedText(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。"
                                        u"表示中のピクチャや、ピクチャの分割数を減らしてください"),
                       ExecutionPositionText(), "");
        erased = true;
        return false;
    }
    return true;
}

bool Picture::LoadShownImage(int32_t wantedDivX, int32_t wantedDivY, std::string& name) {
    if (!name.starts_with("<")) {
        if (LoadImage(wantedDivX, wantedDivY, name)) return true;
        erased = true;
        return false;
    }
    bool loaded = false;
    if (name.starts_with(kCutForm) && name.size() >= kCutFormMinLength) {
        // Each number stands after its separator; a missing separator reads 0.
        const size_t xDash = name.find('-', kCutForm.size());
        const size_t yMark = name.find("/Y", kCutForm.size());
        const size_t yDash = yMark == std::string::npos ? std::string::npos : name.find('-', yMark);
        const int32_t x1 = NumberAt(name, kCutForm.size());
        const int32_t x2 = NumberAt(name, xDash == std::string::npos ? xDash : xDash + 1);
        const int32_t y1 = NumberAt(name, yMark == std::string::npos ? yMark : yMark + 2);
        const int32_t y2 = NumberAt(name, yDash == std::string::npos ? yDash : yDash + 1);
        cut = 1;
        cutX = x1;
        cutY = y1;
        // A second number below the first would give a negative size: the rectangle is then empty.
        cutWidth = std::max(x2 - x1, 0);
        cutHeight = std::max(y2 - y1, 0);
        // Without ">" the whole name stays, and is looked for as a file (and not found).
        const size_t close = name.find('>');
        if (close != std::string::npos) name = name.substr(close + 1);
        if (!name.starts_with("<")) {
            if (!LoadImage(wantedDivX, wantedDivY, name)) {
                erased = true;
                return false;
            }
            loaded = true;
        }
    }
    if (!loaded && name.starts_with(kScreenshotName)) {
        imageKind = kImageKindScreenshot;
        CurrentScreenState.fullCaptureRequest = 1;
        if (CurrentScreenState.CaptureScreen(kCaptureFull) == 1) ReloadImagesOfFile(name);
        // Before the first capture the picture shows nothing until one is made.
        LoadImage(wantedDivX, wantedDivY, name);
    } else if (!loaded && !LoadImage(wantedDivX, wantedDivY, name)) {
        erased = true;
        return false;
    }
    if (cut != 0) {
        // The rectangle is fitted into the cell; an image not there yet (no capture) has cells of
        // 0 x 0, and the corner then stays at 0.
        cutX = std::max(std::min(cutX, cellWidth - 1), 0);
        cutY = std::max(std::min(cutY, cellHeight - 1), 0);
        cutWidth = std::min(cutWidth, std::max(cellWidth - cutX, 1));
        cutHeight = std::min(cutHeight, std::max(cellHeight - cutY, 1));
        cellWidth = std::min(cellWidth, cutWidth);
        cellHeight = std::min(cellHeight, cutHeight);
    }
    return true;
}

void Picture::FollowMapPoint(bool follows, bool relative, bool followedBefore, double& x, double& y) {
    // The display position is in quarter pixels; whole pixels, truncated.
    const int32_t displayX = CurrentMap.displayX / kQuarterPixels;
    const int32_t displayY = CurrentMap.displayY / kQuarterPixels;
    if (follows && !(relative && followedBefore)) {
        x += displayX;
        y += displayY;
    } else if (!follows && followedBefore && relative) {
        x -= displayX;
        y -= displayY;
    }
}

bool Picture::SetShowTargets(int32_t newPattern, int32_t opacity, int32_t flags, int32_t zoomX, int32_t zoomY,
                             int32_t angle, int32_t newAnchor, int32_t colorWord) {
    if (newPattern != kPictureKeepValue) pattern = newPattern;
    if (opacity != kPictureKeepValue) opacityTarget = opacity;
    if (zoomX != kPictureKeepValue) zoomXTarget = zoomX;
    if (zoomY != kPictureKeepValue) zoomYTarget = zoomY;
    if (angle != kPictureKeepValue) angleTarget = angle;
    if ((flags & kBlendMask) != kBlendKeep) blendMode = flags & kBlendMask;
    anchor = static_cast<int16_t>(newAnchor);
    return SetColorTargetFromWord(colorWord);
}

bool Picture::CheckPattern() const {
    if (patternGraphs.empty() || pattern <= static_cast<int64_t>(patternGraphs.size())) return true;
    ReportPattern(*this);
    return false;
}

void Picture::Show(int32_t wantedDivX, int32_t wantedDivY, int32_t x, int32_t y, int32_t newPattern, int32_t opacity,
                   int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t newAnchor,
                   int32_t colorWord, int32_t delay, bool relative, int32_t kind, const std::string& shownName) {
    if (delay >= 1) {
        QueueDelayed({delay, kind, wantedDivX, wantedDivY, x, y, newPattern, opacity, flags, frames, zoomX, zoomY, angle,
                      newAnchor, colorWord, relative ? 1 : 0},
                     shownName, kWatchShow);
        return;
    }
    const bool asShape = kind == kShowShape;
    erased = hidden = erasing = isString = false;
    isShape = asShape;
    shapeFilled = 1;
    imageKind = kImageKindOrdinary;
    cut = 0;
    ReleaseImages();
    nearestSampling = CurrentScreenState.nextPictureSharp;

    if (!asShape && !CheckDivision(wantedDivX, wantedDivY)) return;

    double px = x, py = y;
    const bool follows = (flags & kFollowsMapFlag) != 0;
    FollowMapPoint(follows, relative, followsMap, px, py);
    followsMap = follows;
    tiledFrame = (flags & kTiledFrameFlag) != 0;

    shownGraph = graph;

    std::string name = shownName;
    if (asShape) {
        freeTransform = false;
        if (name.starts_with("<")) {
            if (!ParseShapeForm(*this, name)) {
                erased = true;
                return;
            }
            // A shape form holds no image: the handles of an image shown before (which the cache
            // may release now) are not kept.
            graph = 0;
            patternGraphs.clear();
        } else {
            if (!LoadImage(kFrameCells, kFrameCells, name)) {
                erased = true;
                return;
            }
            // An image too small for 3 x 3 cells was cut as one (and reported): a frame needs its
            // nine cells, so it is not shown.
            if (patternGraphs.size() != kFrameCellCount) {
                erased = true;
                return;
            }
        }
        divX = wantedDivX;
        divY = wantedDivY;
    } else if (!LoadShownImage(wantedDivX, wantedDivY, name)) {
        return;
    }

    // Every show starts a movie from its beginning.
    if (graph != 0 && platform::PlayMovie(graph, platform::MovieEnd::Stop)) {
        platform::SeekMovie(graph, 0);
        platform::PlayMovie(graph, platform::MovieEnd::Stop);
    }

    if (name != fileName) {
        NoteImageUse(kImageLeftByPicture, number, cacheFileName);
        if (freeTransform) {
            // Another image ends the placement by corners: the picture stands at their centre.
            freeTransform = false;
            for (size_t k = 0; k < cornerXStart.size(); ++k) {
                cornerXStart[k] = framesLeft > 0 ? TruncateToInt32(CurrentValue(cornerXTarget[k], cornerXStart[k]))
                                                 : cornerXTarget[k];
                cornerYStart[k] = framesLeft > 0 ? TruncateToInt32(CurrentValue(cornerYTarget[k], cornerYStart[k]))
                                                 : cornerYTarget[k];
            }
            xTarget = xStart = (cornerXStart[0] + cornerXStart[1] + cornerXStart[2] + cornerXStart[3]) * kQuarter;
            yTarget = yStart = (cornerYStart[0] + cornerYStart[1] + cornerYStart[2] + cornerYStart[3]) * kQuarter;
        }
    }
    fileName = name;
    cacheFileName = name;
    NoteImageUse(kImageUsedAgain, number, name);

    StepMoveTimer();
    if (!freeTransform) {
        TakeCurrentAsStarts(false, false);
        anchorStart = anchor;
        xTarget = relative ? px + xStart : px;
        yTarget = relative ? py + yStart : py;
        if (shownGraph != 0) {
            // The image keeps its place on the screen when the anchor changes.
            const std::array<int32_t, 2> from = AnchorOffset(anchor, cellWidth, cellHeight);
            const std::array<int32_t, 2> to = AnchorOffset(newAnchor, cellWidth, cellHeight);
            xStart -= TruncateToInt32((int64_t{from[0]} - to[0]) * zoomXStart / kPercent);
            yStart -= TruncateToInt32((int64_t{from[1]} - to[1]) * zoomYStart / kPercent);
        }
    } else {
        TakeCurrentAsStarts(false, true);
        anchorStart = anchor;
        ShiftCornerTargets(px, py, relative);
    }

    const bool colourGiven = SetShowTargets(newPattern, opacity, flags, zoomX, zoomY, angle, newAnchor, colorWord);

    if (shownGraph == 0) StartFirstDisplay(px, py, colourGiven);
    anchorStart = anchor;
    cellWidthStart = cellWidth;
    cellHeightStart = cellHeight;

    if (!asShape && !CheckPattern()) return;
    loopOffsetX = loopOffsetY = 0;
    framesLeft = framesTotal = frames;
}

void Picture::ShowFreeTransform(int32_t wantedDivX, int32_t wantedDivY, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t newPattern, int32_t opacity,
                                int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle,
                                int32_t newAnchor, int32_t colorWord, int32_t delay, bool relative, int32_t kind,
                                const std::string& shownName) {
    if (delay >= 1) {
        QueueDelayed({delay, kind, wantedDivX, wantedDivY, x0, y0, x1, y1, x2, y2, x3, y3, newPattern, opacity, flags,
                      frames, zoomX, zoomY, angle, newAnchor, colorWord, relative ? 1 : 0},
                     shownName, kWatchShow);
        return;
    }
    erased = hidden = erasing = isString = isShape = false;
    shapeKind = kShapeKindImage;
    imageKind = kImageKindOrdinary;
    cut = 0;
    nearestSampling = CurrentScreenState.nextPictureSharp;
    if (!freeTransform) {
        // The corners start from the box the picture was last drawn in; they are its current
        // corners, so they are the starts as well as the targets (a change running now would
        // otherwise carry them toward corners of an earlier placement).
        cornerXTarget = {drawnLeft, drawnRight, drawnLeft, drawnRight};
        cornerYTarget = {drawnTop, drawnTop, drawnBottom, drawnBottom};
        cornerXStart = cornerXTarget;
        cornerYStart = cornerYTarget;
    }

    if (!CheckDivision(wantedDivX, wantedDivY)) return;

    std::array<double, 4> cx{double(x0), double(x1), double(x2), double(x3)};
    std::array<double, 4> cy{double(y0), double(y1), double(y2), double(y3)};
    const bool follows = (flags & kFollowsMapFlag) != 0;
    for (size_t k = 0; k < cx.size(); ++k) FollowMapPoint(follows, relative, followsMap, cx[k], cy[k]);
    followsMap = follows;

    shownGraph = graph;
    ReleaseImages();

    std::string name = shownName;
    if (!LoadShownImage(wantedDivX, wantedDivY, name)) return;

    if (name != fileName) NoteImageUse(kImageLeftByPicture, number, cacheFileName);
    fileName = name;
    cacheFileName = name;
    NoteImageUse(kImageUsedAgain, number, name);

    StepMoveTimer();
    TakeCurrentAsStarts(false, true);
    anchorStart = anchor;
    for (size_t k = 0; k < cx.size(); ++k) {
        cornerXTarget[k] = relative ? cx[k] + cornerXStart[k] : cx[k];
        cornerYTarget[k] = relative ? cy[k] + cornerYStart[k] : cy[k];
    }
    if (shownGraph != 0) {
        const std::array<int32_t, 2> from = AnchorOffset(anchorStart, cellWidth, cellHeight);
        const std::array<int32_t, 2> to = AnchorOffset(newAnchor, cellWidth, cellHeight);
        xStart -= TruncateToInt32((int64_t{from[0]} - to[0]) * zoomXStart / kPercent);
        yStart -= TruncateToInt32((int64_t{from[1]} - to[1]) * zoomYStart / kPercent);
    }

    const bool colourGiven = SetShowTargets(newPattern, opacity, flags, zoomX, zoomY, angle, newAnchor, colorWord);
    if (TheBasicSettings.DataVersion() >= kCornerShowPlainFromVersion) {
        angleTarget = 0;
        zoomXTarget = zoomYTarget = kNeutralZoom;
    }

    if (shownGraph == 0) {
        for (size_t k = 0; k < cx.size(); ++k) {
            cornerXStart[k] = cornerXTarget[k] = cx[k];
            cornerYStart[k] = cornerYTarget[k] = cy[k];
        }
        opacityStart = 0;
        // The angle runs from the one given even where the target is held at 0.
        angleStart = angle == kPictureKeepValue ? 0 : angle;
        zoomXStart = zoomXTarget;
        zoomYStart = zoomYTarget;
        if (colourGiven) colorStart = colorTarget;
    }
    anchorStart = anchor;
    cellWidthStart = cellWidth;
    cellHeightStart = cellHeight;

    if (!CheckPattern()) return;
    freeTransform = true;
    loopOffsetX = loopOffsetY = 0;
    framesLeft = framesTotal = frames;
}
