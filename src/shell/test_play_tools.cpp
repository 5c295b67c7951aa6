/*
 * Draws the developer's information over a finished frame and composes the window title.
 * UpdateTitleAndOverlays is the entry point for each drawn frame: it counts the frame, draws the
 * replay clock, refreshes the title and, in test play with F8 held, covers the screen with the
 * debug overlay. What must survive between frames sits in `title`, while
 * ShellState.InfoDisplayMode says which title is wanted. The overlay and the clipboard copy see
 * pictures only as PictureView snapshots from ListPicturesForTools, so they do not work on Picture
 * objects directly. Texts shown to the user go through the message catalogue.
 */
#include "shell/test_play_tools.h"

#include <algorithm>
#include <map>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/compiled_text.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/text_encoding.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map_state.h"
#include "pictures/frame_change.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "services/debug_log_window.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "services/input_replay.h"
#include "services/input_state.h"
#include "services/loading_screen.h"
#include "services/sound_manager.h"
#include "shell/system_keys.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

// The overlay and the clipboard copy both call through this object, so replacing it changes what
// both of them see. It must hold a callable function, because neither caller tests it for being
// empty.
std::function<std::vector<PictureView>()> ListPicturesForTools = ListActivePictures;
int DrawnFramesPerSecond = 0;

namespace {

// The replay clock counts frames of 60 per second.
constexpr int kFramesPerHour = 216000;
constexpr int kFramesPerMinute = 3600;
constexpr int kFramesPerSecond = 60;
constexpr int kReplayClockX = 530;
constexpr int kReplayClockY = 460;
constexpr uint32_t kReplayClockColour = platform::RgbColour(235, 235, 255);
// The test-play title is built on every fifth drawn frame.
constexpr int kTestTitleInterval = 5;
// Frame-time bar: plain marks for the first milliseconds, then squares and stars.
constexpr int kBarPlainMs = 10;
constexpr int kBarSquareLastMs = 25;
constexpr int kBarSquareEvery = 3;
constexpr int kBarStarEvery = 5;
// The limit is reached by 10 plain marks, 5 squares (at 12, 15, 18, 21 and 24) and 6 stars (at 30
// to 55), so the bar stops growing at 56 ms.
constexpr int kBarMaxMarks = 21;
// The debug-data overlay.
constexpr int kOverlayAlpha = 180;
constexpr int kOverlayFontSize = 10;
constexpr int kOverlayRow = 12;
constexpr int kOverlayItemsX = 120;
constexpr int kOverlayItemsXEnglish = 160;
constexpr int kOverlayItemSpacing = 60;
constexpr int kOverlayWrapMargin = 50;
constexpr int kOverlayChainPerRow = 4;
constexpr int kOverlayListsY = 62;
constexpr int kOverlaySpritesX = 320;
constexpr int kOverlayLowerBandY = 300;
constexpr int kOverlayNumbersY = 322;
constexpr int kOverlayNumbersPerRow = 10;
constexpr uint32_t kWhite = platform::RgbColour(255, 255, 255);
constexpr uint32_t kParallelColour = platform::RgbColour(255, 120, 120);
constexpr uint32_t kHeadingColour = platform::RgbColour(255, 255, 111);
// System database types of the sound entries (BGM, BGS, SE), file name in field 0.
constexpr int kFirstSoundType = 1;

// Values that have to outlive a single frame. The -1 entries can equal no real frame rate or skip
// mode, so the first frame-rate title is built without a special case.
struct TitleState {
    bool started = false;
    int frameCount = 0;
    int countStartMs = 0;
    // Drawn frames in all, for the test-play title's rhythm.
    int64_t drawnFrames = 0;
    // The mode last applied and the values the last frame-rate title showed.
    int appliedMode = kInfoPlainTitle;
    int titleFps = -1;
    int titleMeasuredFps = -1;
    int titleSkipMode = -1;
    // The largest per-frame command counts of the last five test-play titles, newest first.
    std::array<int, 5> commandCounts{};
};
TitleState title;

std::string Localized(const char16_t* key) {
    return GetLocalizedText(key);
}

void DrawText(int font, int x, int y, const std::string& text, uint32_t colour) {
    platform::DrawFontString(font, x, y, text, colour);
}

// The frame-rate title outside test play.
std::string FrameRateTitle() {
    static const char16_t* const kSkipNames[] = {u"高スペック用/なめらか", u"中スペック用/ノーマル",
                                                 u"低スペック用/ガクガク"};
    // The level is used as an index into the three names, so a value outside 0 to 2 is pulled to
    // the nearest end first.
    int skip = std::clamp(static_cast<int>(CurrentScreenState.frameSkipLevel), 0, 2);
    std::string skipName = Localized(kSkipNames[skip]);
    std::string f5 = TheBasicSettings.HotkeyEnable(kHotkeyF5) >= 1 ? Localized(u"(F5で変更)") : "";
    if (ShellState.mouseConfineAllowed != 0) {
        // Translations of this format must keep the same conversions in the same order, since the
        // arguments are passed by position.
        return platform::FormatText(
            Localized(u"[描画FPS%d/内部FPS%d] [%s%s]\u3000 F8:情報変更 / F9:カーソルロック[%s]").c_str(),
            DrawnFramesPerSecond, CurrentScreenState.programFps, skipName.c_str(), f5.c_str(),
            ShellState.mouseConfineMode != 0 ? "ON" : "OFF");
    }
    return platform::FormatText(Localized(u"[描画FPS%d/内部FPS%d] [%s%s]\u3000 F8:情報変更").c_str(),
                                DrawnFramesPerSecond, CurrentScreenState.programFps, skipName.c_str(), f5.c_str());
}

// The test-play title: frame rates, frame time, mouse, images and the events' work.
std::string TestPlayTitle() {
    // Building this title also moves the command-count history on by one place, so a second call
    // in the same frame would push an older count out too early.
    static const char* const kSkipNames[] = {"NoSkip", "Skipx2", "Skipx3"};
    const auto& times = ShellState.FrameUpdateTimes;
    // Times are in microseconds and entry 0 is the one shown as the current frame time; the
    // longest of the stored times feeds the bar, so a short spike stays visible for several
    // titles.
    int64_t current = times[0];
    int64_t longest = *std::max_element(times.begin(), times.end());
    // The ranges overlap, so the copy runs from the back; a forward copy would spread the newest
    // count over all five places. The shift must come before slot 0 is overwritten.
    std::copy_backward(title.commandCounts.begin(), title.commandCounts.end() - 1, title.commandCounts.end());
    title.commandCounts[0] = ShellState.FrameCommandCount;
    int commands = *std::max_element(title.commandCounts.begin(), title.commandCounts.end());
    int skip = std::clamp(static_cast<int>(CurrentScreenState.frameSkipLevel), 0, 2);
    // Whole milliseconds and one decimal, cut off and not rounded: 16780 microseconds gives 16 and
    // 780 / 100 = 7, shown as 16.7ms.
    std::string work = platform::FormatText("%d.%dms", static_cast<int>(longest / 1000),
                                            static_cast<int>(longest % 1000 / 100)) +
                       FrameTimeBar(longest);
    // The 64-bit conversions in the format need 64-bit arguments, hence the casts. The command
    // count is shown in thousands with one decimal: 12345 becomes 12.3k.
    return platform::FormatText(
        Localized(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s").c_str(),
        DrawnFramesPerSecond, static_cast<int64_t>(current / 1000), static_cast<int64_t>(current % 1000 / 100),
        kSkipNames[skip], CurrentScreenState.programFps, TheInputState.mouseX, TheInputState.mouseY,
        platform::CountImages(), commands / 1000, commands % 1000 / 100, work.c_str());
}

void UpdateTitle() {
    // A reference, so the assignments below change the shell's own mode and are seen by whatever
    // reads it next.
    int& mode = ShellState.InfoDisplayMode;
    // The plain title is set only on request or when the mode has just changed to plain.
    // `appliedMode` still holds the previous frame's mode here, so an unchanged plain mode costs
    // no call to the window.
    if (mode == kInfoRestoreTitle || (mode == kInfoPlainTitle && title.appliedMode != kInfoPlainTitle)) {
        platform::SetWindowTitle(PlainWindowTitle());
        mode = kInfoPlainTitle;
        return;
    }
    if (mode != kInfoFpsTitle && mode != kInfoFpsTitleAfterShot) return;
    if (TestPlay != 0) {
        mode = kInfoFpsTitle;
        // The frame was counted before this call, so titles appear on drawn frames 5, 10, 15 and
        // so on; the command counts of the frames between are not sampled.
        if (title.drawnFrames % kTestTitleInterval == 0) platform::SetWindowTitle(TestPlayTitle());
        return;
    }
    // Outside test play the title is rebuilt only when the mode, a frame rate or the skip level
    // differs from what was last recorded.
    if (mode != title.appliedMode || DrawnFramesPerSecond != title.titleFps ||
        CurrentScreenState.programFps != title.titleMeasuredFps ||
        CurrentScreenState.frameSkipLevel != title.titleSkipMode) {
        platform::SetWindowTitle(FrameRateTitle());
        title.titleFps = DrawnFramesPerSecond;
        title.titleMeasuredFps = CurrentScreenState.programFps;
        title.titleSkipMode = CurrentScreenState.frameSkipLevel;
    }
}

void DrawReplayClock() {
    // A negative frame count would print negative clock parts, so it is shown as zero. As an
    // example, 220000 frames give 1 hour, then 4000 / 3600 = 1 minute, then 400 / 60 = 6 seconds:
    // 01:01:06.
    int frames = std::max(0, static_cast<int>(ActiveInputReplay.framesPlayed));
    std::string clock = platform::FormatText("%.2i:%.2i:%.2i", frames / kFramesPerHour,
                                             frames % kFramesPerHour / kFramesPerMinute,
                                             frames % kFramesPerMinute / kFramesPerSecond);
    platform::DrawString(kReplayClockX, kReplayClockY, clock, kReplayClockColour);
}

// The file names of the sounds the sound manager holds.
std::vector<std::string> LoadedSoundNames() {
    std::vector<std::string> names;
    for (int kind = 0; kind < kSoundKinds; ++kind) {
        for (const auto& [id, handle] : SoundManager.handles[kind]) {
            // Only ids below the first temporary one are named through the database, and an entry
            // with handle 0 holds no sound. The type number is the sound kind plus one, because
            // the sound types start at 1.
            if (handle != 0 && id < SoundManager::pass.tempSoundFirst[kind])
                names.push_back(GetDatabaseString(SystemDatabase, kFirstSoundType + kind, id, 0));
        }
    }
    // Sounds held by file name carry that name as the map key, so no database lookup is needed for
    // them.
    for (const auto* cache : {&SoundManager.musicFileHandles, &SoundManager.seFileHandles})
        for (const auto& entry : *cache) names.push_back(entry.first);
    return names;
}

// Items drawn one after another along rows from x0, wrapping before the right margin.
class RowWriter {
public:
    // Remembers the start column separately from the current one, so that each wrapped row begins
    // under the first item and not under the label to its left.
    RowWriter(int font, int x0, int y, uint32_t colour) : font_(font), x0_(x0), x_(x0), y_(y), colour_(colour) {}
    void Put(const std::string& text) {
        // The first test keeps an item at the start of a row from wrapping, which would leave
        // blank rows on a narrow screen. With a width of 640 and a start at 120, items go at 120
        // to 540; the next, at 600, is past 590 and wraps, giving 8 a row.
        if (x_ > x0_ && x_ >= ScreenWidth - kOverlayWrapMargin) NewRow();
        DrawText(font_, x_, y_, text, colour_);
        x_ += kOverlayItemSpacing;
    }
    void NewRow() {
        x_ = x0_;
        y_ += kOverlayRow;
    }
    // The row of the last item put, not the next free one; the caller adds a row height before it
    // draws further down.
    int Y() const { return y_; }

private:
    int font_, x0_, x_, y_;
    uint32_t colour_;
};

// The main interpreter's position as the overlay names it: "<Ev2 ｺﾓﾝ5 12行>".
std::string InterpreterPosition(const EventInterpreter& interpreter) {
    // A negative id means that the interpreter has no such event, and its part of the text is left
    // out.
    bool hasEvent = interpreter.mapEventId >= 0;
    bool hasCommon = interpreter.commonEventId >= 0;
    std::string event = hasEvent ? std::to_string(interpreter.mapEventId) : "";
    std::string common = hasCommon ? std::to_string(interpreter.commonEventId) : "";
    // All five arguments are passed in every case; an absent part is an empty string, so the
    // format needs no variants.
    return platform::FormatText(Localized(u"<%s%s%s%s %d行>").c_str(), hasEvent ? "Ev" : "", event.c_str(),
                                hasCommon ? Localized(u" ｺﾓﾝ").c_str() : "", common.c_str(), interpreter.pc);
}

// Paints from back to front: a dark sheet, the header and running events, the lists of loaded
// files, then a second dark band with the picture numbers. Moving a box after the text it belongs
// under would dim that text.
void DrawDebugOverlay() {
    int font = TestPlayToolFont(kOverlayFontSize);
    // The blend mode stays in force until changed, so it is put back to None after the box;
    // otherwise the text would be drawn translucent as well.
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, kOverlayAlpha);
    platform::DrawBox(0, 0, ScreenWidth, ScreenHeight, platform::RgbColour(0, 0, 0), true);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    std::vector<PictureView> pictures = ListPicturesForTools();
    std::vector<std::string> pictureImages;
    for (const PictureImageEntry& entry : ThePictureImageCache.entries) pictureImages.push_back(entry.name);
    DrawText(font, 0, 0,
             platform::FormatText(
                 Localized(u"[デバッグデータ]\u3000\u3000[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]/ 現在マップ %d")
                     .c_str(),
                 static_cast<int>(pictures.size()), static_cast<int>(pictureImages.size()), platform::CountImages(),
                 SoundManager.CountLoaded(), CurrentMap.mapId),
             kWhite);

    // The labels at the left are wider in English, so the items beside them start further right.
    int itemsX = SystemLanguage == kLanguageEnglish ? kOverlayItemsXEnglish : kOverlayItemsX;
    int y = kOverlayRow;
    DrawText(font, 0, y, Localized(u"[実行中並列コモン]"), kParallelColour);
    RowWriter parallel(font, itemsX, y, kWhite);
    for (const CommonEventRunner& runner : CurrentMap.runners) {
        // A runner without an interpreter has nothing running, and calling front() on its empty
        // list would be undefined.
        if (runner.interpreters.empty()) continue;
        parallel.Put(platform::FormatText("%d(%d),", runner.commonEvent, runner.interpreters.front().pc));
    }
    // The parallel events may have wrapped to several rows, so the next label goes below the last
    // row really used.
    y = parallel.Y() + kOverlayRow;
    DrawText(font, 0, y, Localized(u"[実行中イベント]"), kParallelColour);
    // The main interpreter's call chain, four levels a row. The interpreter keeps no child
    // interpreters yet: the chain is its own level while it runs.
    std::vector<const EventInterpreter*> chain;
    // A negative position means that the interpreter is not running, which leaves the chain empty
    // and draws no row.
    if (CurrentScreenState.mainInterpreter.pc >= 0) chain.push_back(&CurrentScreenState.mainInterpreter);
    std::string row;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (i % kOverlayChainPerRow != 0) row += " -> ";
        row += InterpreterPosition(*chain[i]);
        // A row is drawn when it holds four levels or when the chain ends. Without the second test
        // a chain of one level would be collected but not drawn.
        if ((i + 1) % kOverlayChainPerRow == 0 || i + 1 == chain.size()) {
            DrawText(font, itemsX, y, row, kWhite);
            row.clear();
            y += kOverlayRow;
        }
    }

    // Left column: picture images, then sounds; right column: the image cache.
    y = kOverlayListsY;
    DrawText(font, 0, y, Localized(u"[読込ピクチャ]"), kHeadingColour);
    // The row is advanced inside the argument, before the text is drawn, so the first name lands
    // under the heading and `y` ends on the last name.
    for (const std::string& name : pictureImages) DrawText(font, 0, y += kOverlayRow, name, kWhite);
    y += kOverlayRow;
    DrawText(font, 0, y, Localized(u"[読込サウンド]"), kHeadingColour);
    for (const std::string& name : LoadedSoundNames()) DrawText(font, 0, y += kOverlayRow, name, kWhite);
    // Back to the top, because the right column starts level with the left one however long that
    // was.
    y = kOverlayListsY;
    DrawText(font, kOverlaySpritesX, y, Localized(u"[読込スプライト]"), kHeadingColour);
    for (const auto& [name, index] : TheImageCache.imageIndexByName)
        DrawText(font, kOverlaySpritesX, y += kOverlayRow, name, kWhite);

    // The lists above have no length limit and can run into the lower part of the screen. This
    // band is drawn over them so that the picture numbers stay readable.
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, kOverlayAlpha);
    platform::DrawBox(0, kOverlayLowerBandY, ScreenWidth, ScreenHeight, platform::RgbColour(0, 0, 0), true);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    for (size_t i = 0; i < pictures.size(); ++i) {
        int column = static_cast<int>(i % kOverlayNumbersPerRow);
        int row = static_cast<int>(i / kOverlayNumbersPerRow);
        // Ten numbers a row: the picture at index 12 goes to column 2 of row 1, that is x 120 and
        // y 322 + 12 = 334.
        DrawText(font, column * kOverlayItemSpacing, kOverlayNumbersY + row * kOverlayRow,
                 platform::FormatText("%d,", pictures[i].number), kWhite);
    }
}

// The view of one picture: its values as they show now, positions on the screen.
PictureView ViewOfPicture(const Picture& p) {
    // Takes the values as they stand in the middle of a move, through CurrentValue with target and
    // start, so that the tools show what is on screen and not where the picture is heading.
    PictureView view;
    view.number = p.number;
    // A picture that follows the map lies on the screen by the map's scroll (quarter pixels).
    const int mapX = p.followsMap ? CurrentMap.displayX / 4 : 0;
    const int mapY = p.followsMap ? CurrentMap.displayY / 4 : 0;
    view.freeTransform = p.freeTransform;
    if (p.freeTransform) {
        int64_t sumX = 0, sumY = 0;
        for (size_t k = 0; k < p.cornerXTarget.size(); ++k) {
            // Each corner is cut to a whole number before it is summed, so the centre below is
            // worked out from the same corner values that the view reports.
            const int x = TruncateToInt32(p.CurrentValue(p.cornerXTarget[k], p.cornerXStart[k]) - mapX);
            const int y = TruncateToInt32(p.CurrentValue(p.cornerYTarget[k], p.cornerYStart[k]) - mapY);
            view.corners[2 * k] = x;
            view.corners[2 * k + 1] = y;
            sumX += x;
            sumY += y;
        }
        // A picture moved by its corners has no single position, so the mean of the corners stands
        // in for it.
        view.x = static_cast<int>(sumX / 4);
        view.y = static_cast<int>(sumY / 4);
    } else {
        // The loop offsets belong to the position on screen and are added before the cut to a
        // whole number, so that fractions are dropped only once.
        view.x = TruncateToInt32(p.CurrentValue(p.xTarget, p.xStart) - mapX + p.loopOffsetX);
        view.y = TruncateToInt32(p.CurrentValue(p.yTarget, p.yStart) - mapY + p.loopOffsetY);
    }
    view.anchor = p.anchor;
    // A shape or frame is as large as its divisions say; other pictures have their cell size.
    view.width = p.isShape ? p.divX : p.cellWidth;
    view.height = p.isShape ? p.divY : p.cellHeight;
    view.isString = p.isString;
    view.isWindow = p.isShape && p.shapeKind == kShapeKindImage;
    view.fileOrText = p.isString ? p.textRenderer.source : p.fileName;
    view.opacity = p.CurrentIntValue(p.opacityTarget, p.opacityStart);
    view.angle = p.CurrentIntValue(p.angleTarget, p.angleStart);
    view.zoomX = TruncateToInt32(p.CurrentValue(p.zoomXTarget, p.zoomXStart));
    view.zoomY = TruncateToInt32(p.CurrentValue(p.zoomYTarget, p.zoomYStart));
    view.framesLeft = p.framesLeft;
    // The delay is the first value of the first waiting command. Both the list and that command
    // may be empty, and both are tested before front() is called; either case counts as no delay.
    view.delay = p.delayedCommands.empty() || p.delayedCommands.front().empty() ? 0 : p.delayedCommands.front().front();
    view.lastShow = p.shownAt;
    view.lastMove = p.movedAt;
    // A hidden or erased picture counts as drawn with opacity 0 whatever its own opacity is;
    // CopyTextToClipboard uses this to pass over it.
    view.drawnOpacity = p.hidden || p.erased ? 0 : view.opacity;
    // The mouse against the box the picture was last drawn in, borders included.
    double left = std::min(p.drawnLeft, p.drawnRight), right = std::max(p.drawnLeft, p.drawnRight);
    // The drawn edges may be stored in either order, so they are sorted before the mouse test,
    // which needs left <= right and top <= bottom.
    double top = std::min(p.drawnTop, p.drawnBottom), bottom = std::max(p.drawnTop, p.drawnBottom);
    if (p.freeTransform) {
        // For a picture moved by corners the test uses the upright box around them. A pointer
        // beside a slanted edge but inside that box therefore still counts as over the picture.
        left = right = p.drawnCorners[0];
        top = bottom = p.drawnCorners[1];
        for (size_t i = 2; i < p.drawnCorners.size(); i += 2) {
            left = std::min(left, p.drawnCorners[i]);
            right = std::max(right, p.drawnCorners[i]);
            top = std::min(top, p.drawnCorners[i + 1]);
            bottom = std::max(bottom, p.drawnCorners[i + 1]);
        }
    }
    const int mouseX = TheInputState.mouseX, mouseY = TheInputState.mouseY;
    // Edges are included. An erased picture is ruled out first, because its box from the last
    // drawing may still be stored.
    view.underMouse = !p.erased && mouseX >= left && mouseX <= right && mouseY >= top && mouseY <= bottom;
    return view;
}

}  // namespace

std::vector<PictureView> ListActivePictures() {
    std::vector<PictureView> views;
    views.reserve(ActivePictures.pictures.size());
    for (const Picture& picture : ActivePictures.pictures) views.push_back(ViewOfPicture(picture));
    return views;
}

std::string PlainWindowTitle() {
    std::string text = WindowTitleTemplate();
    // Only an empty template falls back to the default text, which then passes through the same
    // tag replacement as a template would.
    if (text.empty()) text = Localized(u"<TITLE><TITLE_PLUS>\u3000 <SOFT>\u3000 F4:画面変更 / F8:情報変更");
    text = ReplaceAll(FillTitle(text), "<SOFT>", SoftModeText());
    const std::string& eventTitle = CurrentScreenState.titleBarText;
    // A title set by an event replaces the whole text and is returned as it stands, without tag
    // replacement.
    return eventTitle.empty() ? text : eventTitle;
}

// Whole milliseconds are counted and the rest is dropped. For 16700 microseconds k runs from 0 to
// 15: ten plain marks, then squares at 12 and 15, so 12 marks in all. Less than 1000 microseconds
// gives an empty bar.
std::string FrameTimeBar(int64_t micros) {
    std::string bar;
    int marks = 0;
    int64_t ms = micros / 1000;
    for (int64_t k = 0; k < ms && marks < kBarMaxMarks; ++k) {
        if (k < kBarPlainMs) {
            bar += "|";
        } else if (k <= kBarSquareLastMs) {
            // Leaves before the counter is raised, so milliseconds without a mark do not use up
            // the limit.
            if (k % kBarSquareEvery != 0) continue;
            bar += Localized(u"■");
        } else {
            if (k % kBarStarEvery != 0) continue;
            bar += Localized(u"★");
        }
        ++marks;
    }
    return bar;
}

std::array<int, 4> PictureBounds(const PictureView& p) {
    if (p.freeTransform) {
        // Starts from the first corner and not from zero; otherwise the screen's origin would be
        // drawn into the rectangle of a picture that lies away from it.
        int x1 = p.corners[0], x2 = p.corners[0], y1 = p.corners[1], y2 = p.corners[1];
        for (size_t i = 2; i < p.corners.size(); i += 2) {
            x1 = std::min(x1, p.corners[i]);
            x2 = std::max(x2, p.corners[i]);
            y1 = std::min(y1, p.corners[i + 1]);
            y2 = std::max(y2, p.corners[i + 1]);
        }
        return {x1, y1, x2, y2};
    }
    // Sizes and zooms come from the game: 64 bits keep their product from overflowing.
    int w = static_cast<int>(std::clamp<int64_t>(int64_t{p.width} * p.zoomX / 100, -(1 << 28), 1 << 28));
    // The limit of 2^28 leaves room for the doubling by the anchor tables below, which reaches
    // 2^29 at most and still fits an int.
    int h = static_cast<int>(std::clamp<int64_t>(int64_t{p.height} * p.zoomY / 100, -(1 << 28), 1 << 28));
    // Offsets of the top-left corner from the position, per anchor, in halves of the size.
    static constexpr int kHalvesX[] = {0, 1, 0, 2, 2, 1, 1};
    static constexpr int kHalvesY[] = {0, 1, 2, 0, 2, 0, 2};
    // Both tables have seven entries, and an anchor outside them is treated as the nearest valid
    // one.
    int anchor = std::clamp(p.anchor, 0, 6);
    // For a 100 by 40 picture at (300, 200), anchor 4 takes off the full size and gives (200, 160,
    // 300, 200); anchor 1 takes off half and gives (250, 180, 350, 220). A negative zoom gives a
    // negative size, so x2 or y2 can then be smaller than x1 or y1.
    int x1 = p.x - w * kHalvesX[anchor] / 2;
    int y1 = p.y - h * kHalvesY[anchor] / 2;
    return {x1, y1, x1 + w, y1 + h};
}

void UpdateTitleAndOverlays() {
    int now = platform::GetTickMs();
    // The first call only sets the start of the counting period; without it the time would be
    // measured from 0 and the first rate would come out after a single frame.
    if (!title.started) {
        title.started = true;
        title.countStartMs = now;
    }
    ++title.frameCount;
    ++title.drawnFrames;
    // The subtraction is done unsigned so that the elapsed time stays right when the tick counter
    // wraps round.
    if (static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(title.countStartMs)) >= 1000) {
        // The rate is the plain number of frames since the last restart. It is not scaled, so a
        // period that ended at 1016 ms still reports all its frames.
        DrawnFramesPerSecond = title.frameCount;
        title.frameCount = 0;
        title.countStartMs = now;
    }
    if (ReplayPlaybackOn != 0) DrawReplayClock();
    UpdateTitle();
    // Drawn after the replay clock, so while F8 is held the overlay's dark boxes lie over the
    // clock as well.
    if (TestPlay != 0 && TheInputState.functionHeld[8] != 0) DrawDebugOverlay();
    // Events read the drawing rate as a system variable; the screen state is replaced by loads and
    // outer-loop passes, so it is given the rate again every drawn frame.
    CurrentScreenState.drawFps = DrawnFramesPerSecond;
    // Recorded last, since UpdateTitle compares the new mode with the previous frame's and may
    // change the mode itself.
    title.appliedMode = ShellState.InfoDisplayMode;
}

void CopyTextToClipboard() {
    // Both settings have to be on; with either of them below 1 the key does nothing.
    if (SelectedText_to_ClipBoard_F2 < 1 || ClipBoard_Use < 1) return;
    std::string text;
    int cursor = ShellState.lastChoice;
    // A choice wins over pictures, but only while its text exists and the remembered cursor lies
    // inside the list; otherwise the search goes on among the pictures.
    if (!ShellState.choiceText.empty() && cursor >= 0 && cursor < static_cast<int>(ShellState.choiceTexts.size())) {
        text = ShellState.choiceTexts[static_cast<size_t>(cursor)];
    } else {
        // `chosen` points into this list, so the text has to be copied out before the list goes
        // out of scope at the end of the block.
        std::vector<PictureView> pictures = ListPicturesForTools();
        const PictureView* chosen = nullptr;
        for (const PictureView& picture : pictures) {
            // Of several visible string pictures under the pointer the one with the highest number
            // is taken, whatever order the list comes in.
            if (picture.isString && picture.underMouse && picture.drawnOpacity > 0 &&
                (!chosen || picture.number > chosen->number))
                chosen = &picture;
        }
        // With no text to copy the clipboard keeps what it had.
        if (!chosen) return;
        text = chosen->fileOrText;
    }
    SetClipboardText(CompiledTextToPlain(text));
}

void ResetTestPlayTools() {
    // Clearing `started` makes the next drawn frame begin a new counting period, and the -1 values
    // make the next frame-rate title count as changed.
    title = TitleState();
    DrawnFramesPerSecond = 0;
}
