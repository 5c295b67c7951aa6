// One numbered picture of the game: an image file divided into cells, a drawn shape, a frame
// drawn from a 3 x 3 image, a movie, a screenshot or a string of compiled text, placed by an
// anchor point or by four corners, with opacity, blend mode, zoom, angle, colour, per-picture
// effects and a queue of delayed commands. The pictures live by value in the PictureList
// (picture_list.h).
//
// Units: coordinates are game pixels (drawing multiplies them by ScreenScale), angles tenths of a
// degree, zooms percent, opacities 0..255, frame counts game frames. Kit handles are int32 (0 or
// -1 meaning none, as each field says).
//
// Frame-based change: every changing value has a target and a start, and all of them share
// framesLeft and framesTotal. The value shown is
//     target + (start - target) x max(framesLeft, 0) / framesTotal
// so it is the start when a change begins and the target once framesLeft reaches 0 or -1. A new
// change (a show or a move) first calls StepMoveTimer, then takes the current values as its starts
// (framesLeft above 0) or copies the targets into the starts, writes its targets and sets
// framesLeft = framesTotal = its frame count. The effect groups follow the same rule with their
// own fields (picture_effects.cpp).
//
// Images: a picture shows the shared images of the picture image cache (picture_image_cache.h),
// a capture that the screen state owns, or its own private copy made for filters. A Picture
// deletes no kit handle when it goes: the cache, the screen state and ReleaseImages do that.
//
// The record is plain data: copies and moves are member-wise. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "text/text_renderer.h"

// Picture numbers whose changes the picture command and the pictures log to the debug log in
// test play (filled by the debug-text command's "PictureWatch:" directive).
extern std::set<int32_t> WatchedPictures;

// The marker of show and move arguments that keep the current value (pattern, opacity, zoom,
// angle).
inline constexpr int32_t kPictureKeepValue = -1000000;
// Bit 24 of a colour word: the current colour stays.
inline constexpr int32_t kColorWordKeepBit = 1 << 24;
// A packed effect colour with every component at 100, the neutral value.
inline constexpr int32_t kNeutralPackedColor = 100 * 65536 + 100 * 256 + 100;
// A division of this many cells or more is refused: a show reports it, and no cells are cut.
inline constexpr int64_t kPictureCellLimit = 10000;

// Watch-line kinds of Picture::LogWatch.
inline constexpr int kWatchShow = 0;
inline constexpr int kWatchMove = 1;
inline constexpr int kWatchErase = 2;

// imageKind values.
inline constexpr int32_t kImageKindOrdinary = -1;
inline constexpr int32_t kImageKindMapScreenshot = 1;
inline constexpr int32_t kImageKindScreenshot = 2;

// shapeKind of a picture that shows an image (also the 3 x 3 frame of a shape picture).
inline constexpr int32_t kShapeKindImage = -1;

// Effect kinds of Picture::SetEffect.
enum PictureEffectKind : int {
    kEffectFlash = 0,
    kEffectTint = 1,
    kEffectOffset = 2,
    kEffectShake = 3,
    kEffectPointZoom = 4,
    kEffectBlinkUpDown = 5,
    kEffectBlinkRamp = 6,
    kEffectPulseZoom = 7,
    kEffectAnimateOnce = 8,
    kEffectAnimateLoop = 9,
    kEffectAnimateBackAndForth = 10,
    kEffectPivot = 11,
    kEffectZoomFactor = 12,
    kEffectAngleOffset = 13,
    kEffectOpacityOffset = 14,
    kEffectCopyToRange = 15,
    kEffectMoveToRange = 16,
    kEffectPulseFlash = 17,
    kEffectMovieSpeed = 18,
    kEffectMovieSeek = 19,
    kEffectMovieVolume = 20,
    kEffectFilterHsbRelative = 21,
    kEffectFilterHsbAbsolute = 22,
    kEffectFilterBlur = 23,
    kEffectFilterInvert = 24,
    kEffectReset = 25,
    kEffectFilterLevels = 26,
    kEffectRemoveFilters = 27,
};

// Filter kinds of a `filters` entry {kind, p1, p2, p3, p4}: the effect kind minus 21.
enum PictureFilterKind : int32_t {
    kPictureFilterHsbRelative = 0,
    kPictureFilterHsbAbsolute = 1,
    kPictureFilterBlur = 2,
    kPictureFilterInvert = 3,
    kPictureFilterNone = 4,
    kPictureFilterLevels = 5,
};

// The movie volume on the kit's 0..10000 scale for a volume in percent (100 full, 0 silent):
// 10000 - trunc((100 - V)^3 / 100), with V kept within 0..100 so that the result stays in the
// kit's range.
int32_t MovieKitVolume(int64_t percent);
// The kit volume of a movie picture at `volume` percent under the BGM volume correction of
// CurrentScreenState: MovieKitVolume(trunc(volume x correction / 100)).
int32_t CorrectedMovieVolume(int32_t volume);
// A movie picture's speed is a percentage of the movie's own speed.
inline constexpr double kMovieSpeedPerPercent = 0.01;
// New cell images cut from `image`: down rows of across cells of cellWidth x cellHeight, row by
// row from the top left. None for counts below 1 or of kPictureCellLimit cells or more.
std::vector<int32_t> CutPictureCells(int32_t image, int32_t across, int32_t down, int32_t cellWidth,
                                     int32_t cellHeight);
// The number of cells CutPictureCells makes for across x down: 0 for counts below 1 or of
// kPictureCellLimit cells or more.
int64_t PictureCellCount(int32_t across, int32_t down);

struct Picture {
    // --- Image and identity ---------------------------------------------------------------
    // Kit image of the whole image shown (shared cache image, screenshot, movie or the private
    // copy); 0 none.
    int32_t graph = 0;
    // `graph` when the current show began; 0: the show was a first display. An immediate erase
    // sets it to 0.
    int32_t shownGraph = 0;
    // The laid-out text of a string picture; its `source` is the picture's text.
    TextRenderer textRenderer;
    // One kit image per cell, row by row from the top left; pattern p (1-based) is element p - 1.
    std::vector<int32_t> patternGraphs;
    // The image name last noted with the picture image cache.
    std::string cacheFileName;
    // The name given to the last show: image file, shape form or special name.
    std::string fileName;

    // --- Changing values: target and start ------------------------------------------------
    double xTarget = 0, xStart = 0;
    double yTarget = 0, yStart = 0;
    // 1-based cell shown.
    int32_t pattern = 1;
    int32_t opacityTarget = 0, opacityStart = 0;
    int32_t blendMode = 0;
    // Frames left of the current change (-1 when finished) and its length.
    int32_t framesLeft = 0;
    int32_t framesTotal = 0;
    int32_t angleTarget = 0, angleStart = 0;
    // Cell size (for a cut image at most the cut size); the starts hold the size from before the
    // last image load (a show ends with them equal).
    int32_t cellWidth = 0;
    int32_t cellWidthStart = 0;
    int32_t cellHeight = 0, cellHeightStart = 0;
    double zoomXTarget = 100, zoomXStart = 100;
    double zoomYTarget = 100, zoomYStart = 100;
    // Colour offsets added when drawing (R, G, B), each (c - 100) x 2.55 truncated: -254..254.
    std::array<int32_t, 3> colorTarget{0, 0, 0};
    std::array<int32_t, 3> colorStart{0, 0, 0};
    // Wrap offsets that drawing accumulates for a picture following a looping map.
    int32_t loopOffsetX = 0, loopOffsetY = 0;

    // --- Placement by corners (0 top left, 1 top right, 2 bottom left, 3 bottom right) -----
    std::array<double, 4> cornerXTarget{};
    std::array<double, 4> cornerXStart{};
    std::array<double, 4> cornerYTarget{};
    std::array<double, 4> cornerYStart{};
    bool freeTransform = false;

    // --- Delayed commands -------------------------------------------------------------------
    // Per queued command: its file name or text, then (queued in test play with the debug window
    // open) its watch line.
    std::vector<std::vector<std::string>> delayedTexts;
    // Per queued command: delay in frames, command kind, then the command's own values.
    std::vector<std::vector<int32_t>> delayedCommands;

    // --- Kind and state ---------------------------------------------------------------------
    bool isString = false;
    // A shape form or a 3 x 3 frame image.
    bool isShape = false;
    // The position is in map coordinates and moves with the map's scroll.
    bool followsMap = false;
    // A 3 x 3 frame repeats its edge and centre cells instead of stretching them.
    bool tiledFrame = false;
    // 0 top left, 1 centre, 2 bottom left, 3 top right, 4 bottom right, 5 top centre, 6 bottom
    // centre; and the anchor at the start of the change.
    int16_t anchor = 0;
    int16_t anchorStart = 0;
    // Set by the list after it inserts the record.
    int32_t number = -1;
    // Cells across and down; for a shape picture its width and height in pixels.
    int32_t divX = 1, divY = 1;
    // An erase with a fade runs; the picture is gone (or its show failed); not shown yet.
    bool erasing = false;
    bool erased = false;
    bool hidden = true;

    // --- Last drawn geometry ----------------------------------------------------------------
    double drawnLeft = -100, drawnRight = -100, drawnTop = -100, drawnBottom = -100;
    // x and y of the four corners as last drawn.
    std::array<double, 8> drawnCorners{};

    // --- Effects (colours packed R x 65536 + G x 256 + B, components 0..200, 100 neutral) ---
    int32_t flashColor = 0, flashFrames = 0, flashLeft = 0;
    int32_t pulseColor = 0, pulseFrames = 0, pulseLeft = 0;
    int32_t tintTarget = kNeutralPackedColor, tintStart = kNeutralPackedColor, tintFrames = 0, tintLeft = 0;
    int32_t offsetXTarget = 0, offsetXStart = 0, offsetYTarget = 0, offsetYStart = 0, offsetFrames = 0, offsetLeft = 0;
    int32_t shakeX = 0, shakeY = 0, shakeCount = 0, shakePeriod = 0, shakePhase = 0;
    int32_t pointZoomXTarget = 0, pointZoomXStart = 0, pointZoomYTarget = 0, pointZoomYStart = 0, pointZoomTarget = 100,
            pointZoomStart = 100, pointZoomFrames = 0, pointZoomLeft = 0;
    int32_t blinkColor = 0, blinkPeriod = 0, blinkPhase = 0, blinkMode = 0;
    int32_t pulseZoomX = 0, pulseZoomY = 0, pulseZoomPhase = 0, pulseZoomPeriod = 0, pulseZoomPause = 0;
    int32_t animFirst = 0, animLast = 0, animCountdown = 0, animInterval = 0, animMode = 0, animPattern = 0;
    int32_t pivotXTarget = 0, pivotXStart = 0, pivotYTarget = 0, pivotYStart = 0, pivotFrames = 0, pivotLeft = 0;
    int32_t zoomFactorXTarget = 100, zoomFactorXStart = 100, zoomFactorYTarget = 100, zoomFactorYStart = 100,
            zoomFactorFrames = 0, zoomFactorLeft = 0;
    int32_t angleOffsetTarget = 0, angleOffsetStart = 0, angleOffsetFrames = 0, angleOffsetLeft = 0;
    int32_t opacityOffsetTarget = 0, opacityOffsetStart = 0, opacityOffsetFrames = 0, opacityOffsetLeft = 0;

    // --- Provenance: map id, map event, common event, line of the last show and move --------
    std::array<int32_t, 4> shownAt{-1, -1, -1, -1};
    std::array<int32_t, 4> movedAt{-1, -1, -1, -1};

    // --- Shapes, sampling and movies ----------------------------------------------------------
    // -1 image, 0 square, 1 line, 2 circle, 3 triangle, 4 horizontal and 5 vertical gradient.
    int32_t shapeKind = kShapeKindImage;
    // Triangle direction (1 down, 2 left, 3 right, 4 up) or the gradient's six digits.
    int32_t shapeParam = -1;
    // 1 filled, 0 outline only; for a line its thickness.
    int32_t shapeFilled = 1;
    // 1: drawn with nearest-neighbour sampling.
    int32_t nearestSampling = 0;
    // Last position set by the seek effect (ms), play state (1 playing, 0 paused, -1 no movie),
    // loop (1 restarts at the end, 0 stops, -1 not a movie), volume and speed in percent.
    int32_t moviePosition = -1;
    int32_t moviePlaying = -1;
    int32_t movieLoop = 0;
    int32_t movieVolume = 100;
    int32_t movieSpeed = 100;
    // 1: the next update applies position, speed, volume and play state to the movie again.
    int32_t movieReapply = 0;

    // --- Effect switches, filters, private copy, mask, screenshot, cut, size ------------------
    bool zoomFactorActive = false;
    bool offsetsActive = false;
    bool pivotActive = false;
    // The filters applied to the private copy, in order: {filter kind, p1, p2, p3, p4}.
    std::vector<std::vector<int32_t>> filters;
    // The picture's own copy of its image (-1 none), and `graph` and `patternGraphs` as they were
    // before the copy replaced them.
    int32_t privateGraph = -1;
    int32_t sharedGraph = -1;
    std::vector<int32_t> sharedPatternGraphs;
    // The mask screen applies while this picture is drawn.
    int32_t maskScreenUse = 0;
    // kImageKindOrdinary, kImageKindScreenshot ("<SCREENSHOT>"), ...
    int32_t imageKind = 0;
    // 1: only the rectangle (cutX, cutY, cutWidth, cutHeight) of the image is used.
    int32_t cut = 0;
    int32_t cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
    // Size of the whole image.
    int32_t imageWidth = 0, imageHeight = 0;
    // 1: the image's file name is a movie name.
    int32_t isMovie = 0;

    // --- picture.cpp --------------------------------------------------------------------------
    // A record with every reset value, hidden and without a number (the list sets it).
    Picture() = default;
    // Gives every field its reset value; the texts, the text renderer, the cell lists, the
    // delayed texts, the filters, the corner starts, the drawn corners and the movie volume and
    // speed stay.
    void Reset();
    // framesLeft moves on by FrameTimeFactor, down to -1 at the lowest; true.
    bool StepMoveTimer();
    // The test-play watch line of a show (kWatchShow), move or erase: empty unless the debug log
    // window is open and WatchedPictures holds this picture's number.
    std::string LogWatch(int kind) const;
    // The value a changing value shows now (see the top of this file), exact and truncated
    // toward zero.
    double CurrentValue(double target, double start) const;
    int32_t CurrentIntValue(int32_t target, int32_t start) const;
    // Sets colorTarget from a colour word unless its bit 24 is set; true when it did.
    bool SetColorTargetFromWord(int32_t colorWord);

    // --- picture_images.cpp -------------------------------------------------------------------
    // Shows the image `name` divided into divX x divY cells from the picture image cache (loading
    // the file and adding an entry when none holds it), a screenshot name or a movie. False after
    // a failure, which is reported (except for an empty name and "<<ERROR>>").
    bool LoadImage(int32_t divX, int32_t divY, const std::string& name);
    // The same from a copy of the file that belongs to this picture alone (no cache entry, no
    // screenshot names, no movie set-up): the pixels the cache decoded the file into when it holds
    // them, else the file decoded anew. A copy past the room of the private copies
    // (picture_private_images.h) is refused, unreported: the caller falls back on a copy of the
    // shared image. The caller keeps the shared handles.
    bool LoadPrivateImage(int32_t divX, int32_t divY, const std::string& name);

    // --- picture_effects.cpp ------------------------------------------------------------------
    // Starts an effect of a kind (PictureEffectKind) with three values and a frame count.
    void SetEffect(int kind, int a, int b, int c, int frames);
    // Makes the picture's own copy of its image when it has none and the private copies have room
    // for it (picture_private_images.h); past that room the picture keeps the image it shows, and
    // the lack of room is reported once for its file.
    void MakePrivateImage();
    // Applies one filter entry {kind, p1, p2, p3, p4} to the private copy (made first).
    void ApplyFilter(const std::vector<int32_t>& filter);
    // Applies every entry of `filters` in order: the private copy is made again from the image
    // shown now.
    void ReapplyFilters();
    // Deletes the private copy and its cells, returns to the shared image, forgets the filters.
    void ReleaseImages();
    // A screenshot picture takes its capture and cuts its cells from it again (after a reset of
    // the graphics device).
    void SplitPatterns();

    // --- picture_show.cpp, picture_show_string.cpp, picture_move.cpp: show, move, erase -------
    // Kinds of the delayed-command queue; a show's kind is kShowImage or kShowShape.
    static constexpr int32_t kShowImage = 0;
    static constexpr int32_t kShowStringKind = 1;
    static constexpr int32_t kMoveKind = 2;
    static constexpr int32_t kEraseKind = 3;
    static constexpr int32_t kShowShape = 4;
    static constexpr int32_t kShowFreeTransformKind = 5;
    static constexpr int32_t kMoveFreeTransformKind = 6;
    // Every operation with a delay of 1 or more only queues itself (see picture_update.cpp); the
    // queued command runs with delay 0. kPictureKeepValue keeps a pattern, opacity, zoom or angle,
    // blend 15 keeps the blend mode, kColorWordKeepBit keeps the colour.
    //
    // Shows an image (kind kShowImage: a file, "<SCREENSHOT>", "<MAP_SCREENSHOT>" or a
    // "<CUT/Xx1-x2/Yy1-y2>" form before a name) or a shape (kind kShowShape: a shape form such as
    // "<SQUARE>" or a 3 x 3 frame image, divX x divY pixels) placed by its anchor point. `flags`:
    // bits 0..3 blend, bit 8 follows the map, bit 9 repeats a frame's edges. A first display
    // starts at the place with opacity 0; a re-show continues from the current values.
    void Show(int32_t divX, int32_t divY, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t flags,
              int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t colorWord,
              int32_t delay, bool relative, int32_t kind, const std::string& name);
    // Shows an image placed by its four corners (0 top left, 1 top right, 2 bottom left, 3 bottom
    // right); `relative` adds them to the current corners. Queued as `kind`.
    void ShowFreeTransform(int32_t divX, int32_t divY, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                           int32_t y2, int32_t x3, int32_t y3, int32_t pattern, int32_t opacity, int32_t flags,
                           int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor,
                           int32_t colorWord, int32_t delay, bool relative, int32_t kind, const std::string& name);
    // Makes the picture a string picture of compiled `text`, always a first display.
    void ShowString(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t flags, int32_t frames,
                    int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t colorWord, int32_t delay,
                    bool relative, const std::string& text);
    // Sends the anchor point (or the whole quadrilateral of a corner-placed picture) and the other
    // values toward new targets. Zooms change only when both are given.
    void Move(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t frames, int32_t zoomX,
              int32_t zoomY, int32_t angle, int32_t colorWord, int32_t delay, bool relative);
    // Sends the four corners toward new places and makes the picture corner-placed (a string or a
    // shape moves its anchor point to (x0, y0) instead).
    void MoveFreeTransform(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3, int32_t pattern, int32_t opacity, int32_t blend, int32_t frames, int32_t zoomX,
                           int32_t zoomY, int32_t angle, int32_t colorWord, int32_t delay, bool relative);
    // Fades the picture out over `frames` (the update ends it) or, for 0 or less, ends it at once.
    // Ignored while a fade runs.
    void Erase(int32_t frames, int32_t delay, int32_t colorWord);
    // Ends the picture: its image is left to the cache, its private copy deleted.
    void EraseNow();
    // Shared steps of the operations above.
    // Appends a queued command and its texts (the watch line of `watchKind` in test play).
    void QueueDelayed(std::vector<int32_t> ints, const std::string& text, int watchKind);
    // Takes the values shown now as the starts of a new change (framesLeft above 0; the corners
    // instead of the anchor point with `corners`, the opacity only with `withOpacity`), or copies
    // every target into its start.
    void TakeCurrentAsStarts(bool withOpacity, bool corners);
    // Sends the four corners from their starts by (x, y) (`relative`), or so that the
    // quadrilateral keeps its shape and its centre lands on (x, y).
    void ShiftCornerTargets(double x, double y, bool relative);
    // The starts of a first display: it fades in at (x, y) with the target zoom and angle, and with
    // the target colour when the show gave one.
    void StartFirstDisplay(double x, double y, bool colourGiven);
    // The division checks of a show: true when divX x divY (raised to at least 1) may be shown;
    // otherwise reported, and the picture is erased.
    bool CheckDivision(int32_t& divX, int32_t& divY);
    // Loads an image show's name (cut forms, screenshots, files); false after a failure, which
    // leaves the picture erased. `name` becomes the image's own name.
    bool LoadShownImage(int32_t divX, int32_t divY, std::string& name);
    // The pattern check of an image: true when `pattern` has a cell (or there are no cells);
    // otherwise reported.
    bool CheckPattern() const;
    // The map-following rule of a show for one point: with `follows` the point is in map pixels and
    // the map's display position is added, unless a relative show moves a picture that follows
    // the map already; a relative show of a picture that stops following has it taken off.
    static void FollowMapPoint(bool follows, bool relative, bool followedBefore, double& x, double& y);
    // The new targets of a show (each unless it is the keep value), the blend bits of `flags`, the
    // anchor and the colour; true when the colour word gave a colour.
    bool SetShowTargets(int32_t pattern, int32_t opacity, int32_t flags, int32_t zoomX, int32_t zoomY, int32_t angle,
                        int32_t anchor, int32_t colorWord);



    // --- picture_placement.cpp, picture_shapes.cpp, picture_draw.cpp: placement and drawing ---

    // Draws the picture for this frame with its effects, colour, opacity, blend mode, pattern and
    // mask use (picture_draw.h). With `draw` false nothing is drawn and the kit's draw state is
    // left alone; the placement still runs, so the drawn bounds and corners are up to date.
    void Draw(bool draw);

    // --- picture_properties.cpp: property reads ------------------------------------------------

    // The property `index` (PictureProperty) of the picture at this moment of its change; -1 for
    // an index that does not exist or does not apply to the picture.
    int32_t GetProperty(int32_t index);

    // --- picture_save.cpp: the save record -----------------------------------------------------

    // Writes the picture's record of part E at SaveDataCursor in the newest layout (the measuring
    // pass advances by the same bytes); true.
    bool WriteSave() const;
    // Reads a record of the layout of SaveFormatVersion. With `reload` (a save applied to the live
    // game) the image is loaded, a string picture measured and the saved filters applied again.
    // A picture without an image or showing a screen capture comes back erased. False when the
    // data ends inside the record (the cursor's overrun flag is set; the fields read so far stay).
    bool ReadSave(bool reload);


    // --- picture_update.cpp -------------------------------------------------------------------
    // One frame of the picture, in this order: the delayed commands that fall due run, a string
    // picture's text feed advances, the effect timers count, the movie's play state is followed,
    // and the change moves on by FrameTimeFactor (or a fading erase counts its frames and ends the
    // picture when they run out).
    void Update();
    // Counts the queued commands down by FrameTimeFactor and runs those due, in queue order.
    void UpdateDelayedCommands();
    // One step of every effect timer (each counts whole updates).
    void UpdateEffectTimers();
    // One frame of a movie picture's play state: applies saved settings when asked, follows the
    // movie's position and play state, and restarts a looping movie that reached its end.
    void UpdateMovieState();
};
