/*
 * Checks the test play helpers: the frame time bar, picture bounds, window title, overlays,
 * clipboard copy and the snapshot of live pictures. Pure helpers are compared against tables of
 * values. The title and overlay tests set global state such as ShellState, CurrentScreenState and
 * TestPlay, call UpdateTitleAndOverlays once per simulated frame, and read back the window title
 * or the back buffer. ListActivePictures turns ActivePictures into PictureView values, while the
 * overlay and clipboard tests feed such values in through ListPicturesForTools. Several tests put
 * the globals back before their checks, so that later tests start from defaults.
 */
#include "shell/test_play_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/basic_settings.h"
#include "interpreter/system_variables.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/clipboard.h"
#include "platform/graphics.h"
#include "platform/input_keymap.h"
#include "platform/window.h"
#include "shell/game_ini.h"
#include "shell/input_replay.h"
#include "shell/input_state.h"
#include "shell/shell_state.h"
#include "shell/startup_globals.h"
#include "support/game_window_scope.h"
#include "support/golden.h"

namespace {

using testsupport::GameWindowScope;

// Indexes into TheBasicSettings.stringSettings: the first text is appended to the title at index
// 0, the second is a template that replaces the built-in title format when it is filled.
constexpr size_t kStringTitlePlus = 8;
constexpr size_t kStringWindowTitle = 12;

// The system variable of the drawn frames per second.
constexpr int kSystemDrawnFps = 32;

// Takes a string and not a char because the square and star marks are several bytes each in UTF-8.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Time is cut to whole milliseconds, so 9999 microseconds give nine marks and not ten. At 30 ms
// the five squares are complete, and the first star appears at 31. The cap is 10 + 5 + 6 = 21
// marks.
TEST(FrameTimeBar, MarksMillisecondsPlainlyThenEveryThirdThenEveryFifth) {
    struct Case {
        int64_t micros;
        std::string bar;
    };
    const Case cases[] = {
        {0, ""},
        {9999, Repeat("|", 9)},
        {10000, Repeat("|", 10)},
        {13000, Repeat("|", 10) + "■"},
        {30000, Repeat("|", 10) + Repeat("■", 5)},
        {31000, Repeat("|", 10) + Repeat("■", 5) + "★"},
        // At most 21 marks, however long the frame took.
        {500000, Repeat("|", 10) + Repeat("■", 5) + Repeat("★", 6)},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameTimeBar(c.micros), c.bar) << c.micros;
}

// Bounds are left, top, right, bottom. The anchor says which point of the zoomed box lies at x, y:
// 0 upper left, 1 centre, 2 lower left, 3 upper right, 4 lower right, 5 top centre, 6 and 9 bottom
// centre. For anchor 1 the left edge is 100 - 60 / 2 = 70 and the top edge 50 - 10 / 2 = 45.
TEST(PictureBounds, FollowTheAnchorSizeAndZoom) {
    struct Case {
        int anchor;
        std::array<int, 4> bounds;
    };
    // A 40 x 20 image at (100, 50) shown at 150 % by 50 %: 60 x 10 on screen.
    const Case cases[] = {
        {0, {100, 50, 160, 60}}, {1, {70, 45, 130, 55}}, {2, {100, 40, 160, 50}}, {3, {40, 50, 100, 60}},
        {4, {40, 40, 100, 50}},  {5, {70, 50, 130, 60}}, {6, {70, 40, 130, 50}}, {9, {70, 40, 130, 50}},
    };
    for (const Case& c : cases) {
        PictureView p;
        p.x = 100;
        p.y = 50;
        p.width = 40;
        p.height = 20;
        p.zoomX = 150;
        p.zoomY = 50;
        p.anchor = c.anchor;
        EXPECT_EQ(PictureBounds(p), c.bounds) << c.anchor;
    }
    PictureView corners;
    corners.freeTransform = true;
    // The box of a freely transformed picture spans the smallest and largest corner values: x from
    // 0 to 90, y from -3 to 60. Negative coordinates are not clipped to the screen.
    corners.corners = {10, 5, 90, -3, 0, 40, 70, 60};
    EXPECT_EQ(PictureBounds(corners), (std::array<int, 4>{0, -3, 90, 60}));
}

TEST(PlayWindowTitle, ThePlainTitleReplacesTheLoadingTitleOnceAndFollowsTheTemplate) {
    GameWindowScope game;
    TheBasicSettings.stringSettings[0] = "Quest";
    TheBasicSettings.stringSettings[kStringTitlePlus] = " II";
    // This mode asks for one rebuild of the title; the update then moves on to the plain mode,
    // which leaves the title alone on later frames.
    ShellState.InfoDisplayMode = kInfoRestoreTitle;
    platform::SetWindowTitle("loading");
    UpdateTitleAndOverlays();
    EXPECT_EQ(platform::WindowTitle(), "Quest II\u3000 \u3000 F4:画面変更 / F8:情報変更");
    EXPECT_EQ(ShellState.InfoDisplayMode, kInfoPlainTitle);
    // Mode 0 builds the title only when it was not applied last.
    platform::SetWindowTitle("kept");
    UpdateTitleAndOverlays();
    EXPECT_EQ(platform::WindowTitle(), "kept");

    // <TITLE> stands for the title at index 0 alone: the " II" set above does not show up in the
    // result.
    TheBasicSettings.stringSettings[kStringWindowTitle] = "<TITLE> [<SOFT>]";
    SoftModeFlag = 1;
    // Needed again, because in the plain mode the changed template would not be applied.
    ShellState.InfoDisplayMode = kInfoRestoreTitle;
    UpdateTitleAndOverlays();
    // The flag is global, so it is cleared as soon as the title has been built.
    SoftModeFlag = 0;
    EXPECT_EQ(platform::WindowTitle(), "Quest [【ソフトウェアモード】]");
}

TEST(PlayWindowTitle, TheFrameRateTitleNamesTheSkipModeAndTheMouseLock) {
    GameWindowScope game;
    ShellState.InfoDisplayMode = kInfoFpsTitle;
    CurrentScreenState.programFps = 58;
    UpdateTitleAndOverlays();
    EXPECT_EQ(platform::WindowTitle(), "[描画FPS0/内部FPS58] [高スペック用/なめらか(F5で変更)]\u3000 F8:情報変更");
    // Built again only when something it shows changed.
    platform::SetWindowTitle("kept");
    UpdateTitleAndOverlays();
    EXPECT_EQ(platform::WindowTitle(), "kept");
    CurrentScreenState.frameSkipLevel = 2;
    ShellState.mouseConfineAllowed = 1;
    // Switches off the F5 hotkey, the one after F4, and with it the "(F5で変更)" hint in the title.
    // The F9 part comes from mouseConfineAllowed.
    TheBasicSettings.byteSettings[BasicSettings::kByteFirstHotkeyEnable + 1] = 0;
    UpdateTitleAndOverlays();
    EXPECT_EQ(platform::WindowTitle(),
              "[描画FPS0/内部FPS58] [低スペック用/ガクガク]\u3000 F8:情報変更 / F9:カーソルロック[ON]");
}

TEST(PlayWindowTitle, TestPlayShowsFrameTimesEveryFifthDrawnFrame) {
    GameWindowScope game;
    TestPlay = 1;
    // Behaves like the frame rate mode and turns into it during the updates, as the check after
    // the loop shows.
    ShellState.InfoDisplayMode = kInfoFpsTitleAfterShot;
    // Microseconds. The first entry is shown as the drawing time, 12345 as 12.3ms; the second as
    // the event time, 31000 as 31.0ms, and it also sets the length of the bar.
    ShellState.FrameUpdateTimes = {12345, 31000, 4000, 0, 0};
    ShellState.FrameCommandCount = 12345;
    CurrentScreenState.frameSkipLevel = 1;
    CurrentScreenState.programFps = 60;
    game.Poll(platform::InputFrame{});
    std::vector<std::string> titles;
    for (int frame = 1; frame <= 10; ++frame) {
        // Clearing the title before each update makes an empty string mean that this frame did not
        // write one.
        platform::SetWindowTitle("");
        // A second passes over the first thirty frames.
        UpdateTitleAndOverlays();
        titles.push_back(platform::WindowTitle());
    }
    EXPECT_EQ(ShellState.InfoDisplayMode, kInfoFpsTitle);
    EXPECT_EQ(titles[0], "");
    EXPECT_EQ(titles[3], "");
    // Index 4 is the fifth frame. The image count is read at run time because it depends on what
    // is loaded, and 12345 commands are shown as 12.3k.
    EXPECT_EQ(titles[4], "FPS[描画0=12.3ms<Skipx2>/内部60]ﾏｳｽX0 Y0/ｽﾌﾟﾗｲﾄ" + std::to_string(platform::CountImages()) +
                             "枚 [(12.3k)Ev処理]=31.0ms" + Repeat("|", 10) + Repeat("■", 5) + "★");
    // Seven bytes: four for "FPS[" and three for the first Japanese character in UTF-8.
    EXPECT_EQ(titles[9].substr(0, 7), "FPS[描");
}

TEST(PlayWindowTitle, DrawnFramesPerSecondAreCountedOverEachSecond) {
    GameWindowScope game;
    // The first update runs at 0 ms and the 41st at 40 x 25 = 1,000 ms. The last one, at 1,100 ms,
    // is too early to close a second count, so 41 stands.
    for (int frame = 0; frame < 45; ++frame) {
        UpdateTitleAndOverlays();
        game.Clock().Advance(25000);
    }
    // Frames 1 to 40 fall into the first 1,000 ms; the 41st closes the count.
    EXPECT_EQ(DrawnFramesPerSecond, 41);
    // Events read the rate as system variable 32.
    const VariableStore store;
    EXPECT_EQ(ReadSystemNumber(store, kSystemDrawnFps), 41);
}

TEST(TestPlayOverlay, TheReplayClockCountsPlayedFramesAtSixtyASecond) {
    GameWindowScope game;
    ReplayPlaybackOn = 1;
    // 1 h 2 min 3 s at sixty frames a second, plus 59 frames, one short of the next full second:
    // 223,439 frames.
    ActiveInputReplay.framesPlayed = (1 * 3600 + 2 * 60 + 3) * 60 + 59;
    UpdateTitleAndOverlays();
    // Playback and the replay are globals; the clock is already on the back buffer, so both can be
    // reset before it is read.
    ReplayPlaybackOn = 0;
    ActiveInputReplay = InputReplay();
    // Only the lower right 120 x 30 pixels are compared, where the clock is drawn.
    platform::PixelBuffer clock = platform::ReadDrawTarget(520, 450, 640, 480);
    EXPECT_TRUE(testsupport::MatchesGolden(clock, "shell_replay_clock"));
}

TEST(TestPlayOverlay, HoldingF8InTestPlayShowsTheDebugData) {
    GameWindowScope game;
    TestPlay = 1;
    platform::PixelBuffer& back = platform::BackBuffer();
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x) back.At(x, y) = platform::RgbColour(x / 3, 90, y / 2);
    std::vector<PictureView> pictures;
    for (int n : {1, 2, 5, 10, 11, 12, 13, 14, 15, 16, 17, 100001}) {
        PictureView p;
        p.number = n;
        pictures.push_back(p);
    }
    ListPicturesForTools = [pictures] { return pictures; };
    CurrentMap.mapId = 3;
    CurrentMap.runners.emplace_back(4);
    // Having an interpreter is what makes a runner count as running; the runner added after this
    // one gets none.
    CurrentMap.runners.back().interpreters.emplace_back();
    CurrentMap.runners.back().interpreters.back().pc = 7;
    CurrentMap.runners.emplace_back(9);  // not running: not listed
    CurrentScreenState.mainInterpreter.mapEventId = 2;
    CurrentScreenState.mainInterpreter.commonEventId = 5;
    CurrentScreenState.mainInterpreter.pc = 12;
    game.PollHolding(platform::scan::kF8);
    UpdateTitleAndOverlays();
    CurrentMap = Game_MapState();
    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "shell_debug_overlay"));
    // Without F8 held nothing is drawn over the frame.
    platform::BackBuffer().Fill(platform::RgbColour(1, 2, 3));
    // An empty frame releases F8. TestPlay is still on, so the key alone decides whether the
    // overlay is drawn.
    game.Poll({});
    UpdateTitleAndOverlays();
    EXPECT_EQ(platform::BackBuffer().At(0, 0), platform::RgbColour(1, 2, 3));
}

TEST(CopyTextToClipboard, CopiesTheChosenLineOrTheTopmostStringPictureUnderTheMouse) {
    GameWindowScope game;
    SelectedText_to_ClipBoard_F2 = 1;
    auto picture = [](int number, bool isString, bool underMouse, int drawnOpacity, std::string text) {
        PictureView p;
        p.number = number;
        p.isString = isString;
        p.underMouse = underMouse;
        p.drawnOpacity = drawnOpacity;
        p.fileOrText = std::move(text);
        return p;
    };
    // Pictures 1 and 2 both qualify and the later one wins. The other three each fail one
    // condition: 3 is drawn with opacity 0, 4 is not a string and 5 is not under the mouse.
    ListPicturesForTools = [&] {
        return std::vector<PictureView>{
            picture(1, true, true, 255, std::string("lower \x01\x02\x01 text", 14)),
            picture(2, true, true, 255, std::string("upper\x01\x03\x10! text", 14)),
            picture(3, true, true, 0, "invisible"),
            picture(4, false, true, 255, "image.png"),
            picture(5, true, false, 255, "not under the mouse"),
        };
    };
    platform::SetClipboardUtf8("before");
    CopyTextToClipboard();
    // The control sequence is dropped.
    EXPECT_EQ(platform::GetClipboardUtf8(), "upper text");

    // A non-empty choiceText takes precedence over the pictures, although picture 2 is still under
    // the mouse. lastChoice counts from zero, so 2 picks "c".
    ShellState.choiceText = "a\nb\nc\n";
    ShellState.choiceTexts = {"a", "b", "c"};
    ShellState.lastChoice = 2;
    CopyTextToClipboard();
    EXPECT_EQ(platform::GetClipboardUtf8(), "c");

    // Nothing under the mouse, or the clipboard switched off: the clipboard is left alone.
    ShellState.choiceText.clear();
    ListPicturesForTools = [&] { return std::vector<PictureView>{picture(1, true, false, 255, "x")}; };
    CopyTextToClipboard();
    EXPECT_EQ(platform::GetClipboardUtf8(), "c");
    ListPicturesForTools = [&] { return std::vector<PictureView>{picture(1, true, true, 255, "x")}; };
    // This picture meets every condition, so the switch alone keeps "x" out of the clipboard.
    ClipBoard_Use = 0;
    CopyTextToClipboard();
    EXPECT_EQ(platform::GetClipboardUtf8(), "c");
}

// The tools read the live pictures with every changing value where it is now, on the screen.
TEST(ListActivePictures, ShowsEachPictureAsItIsNow) {
    ActivePictures.Clear(false);
    ActivePictures.pictures.resize(3);
    // References into the vector stay valid because it is not resized again after this point.
    Picture& image = ActivePictures.pictures[0];
    image.number = -3;
    image.fileName = "Picture/a.png";
    image.cellWidth = 40;
    image.cellHeight = 20;
    image.anchor = 1;
    image.hidden = false;
    image.followsMap = true;
    image.xStart = 0;
    image.xTarget = 100;
    image.yStart = image.yTarget = 50;
    image.opacityStart = 0;
    image.opacityTarget = 255;
    image.zoomXStart = 100;
    image.zoomXTarget = 200;
    // Six of ten frames have passed, so values stand at 6/10 of the way from start to target: x
    // 60, opacity 255 x 6 / 10 = 153, zoom 160.
    image.framesTotal = 10;
    image.framesLeft = 4;
    // The view reports the wait of the first entry, 12.
    image.delayedCommands = {{12, 2}, {30, 3}};
    image.shownAt = {1, 2, -1, 7};
    // The mouse is tested against this drawn box, edges included. The box computed from position
    // and zoom would reach only from x 12 to 76 and miss the mouse at 90.
    image.drawnLeft = 50;
    image.drawnRight = 90;
    image.drawnTop = 40;
    image.drawnBottom = 60;
    Picture& text = ActivePictures.pictures[1];
    text.number = 8;
    text.isString = true;
    text.textRenderer.source = "Hello";
    text.opacityStart = text.opacityTarget = 255;
    text.freeTransform = true;
    text.cornerXTarget = {0, 100, 0, 100};
    text.cornerYTarget = {0, 0, 50, 50};
    // No move is running, so the corners are reported at their targets.
    text.framesLeft = -1;
    text.erased = true;
    Picture& frame = ActivePictures.pictures[2];
    frame.number = 9;
    frame.isShape = true;
    frame.divX = 90;
    frame.divY = 60;
    CurrentMap.displayX = 64;  // 16 pixels
    TheInputState.mouseX = 90;
    TheInputState.mouseY = 40;

    const std::vector<PictureView> views = ListActivePictures();
    // Restored before ASSERT_EQ, which leaves the test on failure and would skip anything after
    // it.
    CurrentMap = Game_MapState();
    TheInputState = InputState();
    ActivePictures.Clear(false);
    ASSERT_EQ(views.size(), 3u);
    const PictureView& a = views[0];
    EXPECT_EQ(a.number, -3);
    // The picture follows the map, so the scroll of 64 / 4 = 16 pixels is subtracted: 60 - 16 =
    // 44.
    EXPECT_EQ(a.x, 60 - 16);
    EXPECT_EQ(a.y, 50);
    EXPECT_EQ(a.anchor, 1);
    EXPECT_EQ(a.width, 40);
    EXPECT_EQ(a.height, 20);
    EXPECT_EQ(a.fileOrText, "Picture/a.png");
    EXPECT_EQ(a.opacity, 153);
    EXPECT_EQ(a.drawnOpacity, 153);
    EXPECT_EQ(a.zoomX, 160);
    EXPECT_EQ(a.zoomY, 100);
    EXPECT_EQ(a.framesLeft, 4);
    EXPECT_EQ(a.delay, 12);
    EXPECT_EQ(a.lastShow, (std::array<int, 4>{1, 2, -1, 7}));
    EXPECT_TRUE(a.underMouse);  // on the box's corner
    const PictureView& t = views[1];
    EXPECT_TRUE(t.isString);
    EXPECT_EQ(t.fileOrText, "Hello");
    EXPECT_TRUE(t.freeTransform);
    EXPECT_EQ(t.corners, (std::array<int, 8>{0, 0, 100, 0, 0, 50, 100, 50}));
    // The position of a freely transformed picture is the average of its corners: (0 + 100 + 0 +
    // 100) / 4 = 50 across and (0 + 0 + 50 + 50) / 4 = 25 down.
    EXPECT_EQ(t.x, 50);
    EXPECT_EQ(t.y, 25);
    EXPECT_EQ(t.drawnOpacity, 0);  // erased
    EXPECT_FALSE(t.underMouse);
    const PictureView& f = views[2];
    EXPECT_TRUE(f.isWindow);
    EXPECT_EQ(f.width, 90);  // a frame is as large as its divisions say
    EXPECT_EQ(f.height, 60);
    EXPECT_EQ(f.drawnOpacity, 0);  // not shown yet
}

}  // namespace
