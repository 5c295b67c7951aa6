/*
 * Exercises the picture list, the variable list and the page bar in two ways. Drawing tests paint
 * one page straight onto the back buffer and compare single pixels or a golden image. Loop tests
 * supply data through ListPicturesForTools or SystemDatabase, queue input frames and then call the
 * list, which returns once it has closed; the frames left in the queue and the remembered page
 * tell how far it ran. Data, page numbers and queued input are shared state, so they have to be in
 * place before the call.
 */
#include "shell/test_play_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/database.h"
#include "data/database_loading.h"
#include "platform/graphics.h"
#include "platform/input_keymap.h"
#include "platform/window.h"
#include "services/input_state.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/game_window_scope.h"
#include "support/golden.h"

namespace {

using testsupport::GameWindowScope;
namespace scan = platform::scan;

// A frame is the whole key state of one step: a key missing from it counts as released. Two
// separate presses of one key therefore need a frame without it in between.
platform::InputFrame Holding(int scanCode) {
    return platform::InputFrame{}.Hold(scanCode);
}

// A screen with something on it, so that the dimmed capture shows.
void PaintScreen() {
    platform::PixelBuffer& back = platform::BackBuffer();
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x)
            back.At(x, y) = ((x / 40 + y / 40) % 2) ? platform::RgbColour(200, 120, 40) : platform::RgbColour(40, 90, 160);
}

std::vector<PictureView> NumberedPictures(int count) {
    std::vector<PictureView> pictures;
    for (int n = 1; n <= count; ++n) {
        PictureView p;
        p.number = n;
        pictures.push_back(p);
    }
    return pictures;
}

TEST(PageBar, MarksTheShownPartOfTheTotal) {
    GameWindowScope game;
    platform::BackBuffer().Fill(platform::RgbColour(0, 0, 0));
    // The end is exclusive: 630 x 100 / 200 + 5 = 320, so column 319 is the last one filled and
    // 320 stays black. At the start, 157.5 is cut to 157 before the 5 is added.
    DrawPageBar(50, 100, 200);
    // Held by reference, so the checks after the second DrawPageBar see the new contents as well.
    const platform::PixelBuffer& back = platform::BackBuffer();
    const uint32_t frame = platform::RgbColour(225, 225, 255);
    const uint32_t fill = platform::RgbColour(125, 125, 255);
    // The frame from x 5 to 635 along y 470..479; the fill from 630 x 50 / 200 + 5 = 162 to 320.
    EXPECT_EQ(back.At(5, 470), frame);
    EXPECT_EQ(back.At(634, 479), frame);
    EXPECT_EQ(back.At(4, 470), platform::RgbColour(0, 0, 0));
    EXPECT_EQ(back.At(161, 475), platform::RgbColour(0, 0, 0));
    EXPECT_EQ(back.At(162, 475), fill);
    EXPECT_EQ(back.At(319, 475), fill);
    EXPECT_EQ(back.At(320, 475), platform::RgbColour(0, 0, 0));
    // An empty list draws the frame alone instead of dividing by zero.
    platform::BackBuffer().Fill(platform::RgbColour(0, 0, 0));
    DrawPageBar(0, 0, 0);
    EXPECT_EQ(back.At(5, 470), frame);
    EXPECT_EQ(back.At(100, 475), platform::RgbColour(0, 0, 0));
}

TEST(PictureList, APageShowsEachPicturesDetailsAndItsPlaceOnTheScreen) {
    GameWindowScope game;
    PaintScreen();
    int capture = platform::MakeScreenImage(640, 480, false);
    // The capture must be taken before the page is drawn, because it serves as the page's
    // background, and it has to live until that draw is done.
    platform::CaptureDrawTarget(capture, 0, 0, 640, 480);
    std::vector<PictureView> pictures(3);
    pictures[0].number = 1;
    pictures[0].x = 320;
    pictures[0].y = 240;
    pictures[0].anchor = 1;
    pictures[0].width = 200;
    pictures[0].height = 100;
    pictures[0].fileOrText = "Picture/face.png";
    pictures[0].opacity = 200;
    pictures[0].angle = 450;
    pictures[0].zoomX = 150;
    pictures[0].framesLeft = 12;
    pictures[0].lastShow = {1, 3, -1, 14};
    pictures[0].lastMove = {-1, -1, 20, 2};
    pictures[1].number = 20;
    pictures[1].x = 10;
    pictures[1].y = 400;
    pictures[1].isString = true;
    pictures[1].width = 120;
    pictures[1].height = 24;
    pictures[1].zoomX = 200;
    pictures[1].fileOrText = "Hello\nworld";
    pictures[2].number = 100000;
    pictures[2].freeTransform = true;
    // Four x, y pairs in the order upper left, upper right, lower left, lower right.
    pictures[2].corners = {500, 20, 620, 40, 480, 120, 630, 110};
    pictures[2].fileOrText = "Picture/frame.png";
    pictures[2].isWindow = true;
    DrawPictureListPage(capture, pictures, 0, 1);
    platform::DeleteImage(capture);
    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "shell_picture_list"));
}

TEST(PictureList, PagesTurnForwardAndBackAndCloseOnlyByDecideOnTheLastPage) {
    // Eleven pictures fit a page of a 640 x 480 screen: 25 pictures make three pages.
    GameWindowScope game;
    TestPlay = 1;
    // The expected pages below hold only for eleven pictures a page, so the test stops here if
    // that differs.
    ASSERT_EQ(PicturesPerPage(), 11);
    ListPicturesForTools = [] { return NumberedPictures(25); };
    struct Case {
        const char* name;
        std::vector<platform::InputFrame> frames;
        int pageAfter;  // the page the next list starts at
    };
    platform::InputFrame none;
    // The first frame turns from page 0 to 1 and the thirteenth from 1 to 2. Ctrl then cancels,
    // which keeps page 2; a decide there would have reset it to 0.
    std::vector<platform::InputFrame> heldDecide(13, Holding(scan::kZ));
    heldDecide.push_back(Holding(scan::kLeftCtrl));
    // In the "up" case two decides reach page 2, Up goes back to 1, and Ctrl cancels there, so 1
    // is remembered.
    const std::vector<Case> cases = {
        // Down on the last page does nothing; cancel leaves and remembers the page.
        {"down", {Holding(scan::kDown), none, Holding(scan::kDown), none, Holding(scan::kDown), none, Holding(scan::kX)},
         2},
        // Decide on the last page closes the list: the next one starts at the first page.
        {"decide", {Holding(scan::kZ), none, Holding(scan::kZ), none, Holding(scan::kZ)}, 0},
        {"up", {Holding(scan::kZ), none, Holding(scan::kZ), none, Holding(scan::kUp), none, Holding(scan::kLeftCtrl)},
         1},
        // The press turns one page, holding it from its thirteenth step another.
        {"held decide", heldDecide, 2},
    };
    for (const Case& c : cases) {
        // The list opens at the remembered page, so what the previous case left must be cleared.
        PictureListPage = 0;
        for (const platform::InputFrame& frame : c.frames) platform::QueueInputFrame(frame);
        // A list that never closes ends with the window instead of hanging the test.
        platform::QuitAfterPumps(100000);
        ShowPictureList();
        platform::QuitAfterPumps(0);
        // A list ended by the pump limit instead of its own keys would not leave the scene
        // running.
        EXPECT_EQ(ShellState.SceneState, kSceneRunning) << c.name;
        // An empty queue shows that the list did not close before the last frame of the case.
        EXPECT_EQ(platform::QueuedInputFrames(), 0u) << c.name;
        EXPECT_EQ(PictureListPage, c.pageAfter) << c.name;
        // Releases the keys. The "decide" case ends with Z down and the next one starts with Z,
        // which would otherwise count as held and not as a new press.
        game.Poll({});
    }
}

TEST(PictureList, ShiftListsOnlyThePicturesUnderTheMouse) {
    GameWindowScope game;
    TestPlay = 1;
    std::vector<PictureView> pictures = NumberedPictures(30);
    for (PictureView& p : pictures) p.underMouse = p.number == 7;
    ListPicturesForTools = [pictures] { return pictures; };
    // Shift must be down before the list opens; the frames queued below no longer hold it.
    game.PollHolding(scan::kLeftShift);
    // One page only: the first decide closes the list.
    platform::QueueInputFrame(Holding(scan::kZ));
    platform::QueueInputFrame(Holding(scan::kZ));
    ShowPictureList();
    // One of 30 pictures passes the filter, so page 0 is also the last page. Unfiltered, 30
    // pictures at eleven a page would make three pages, and the first decide would only turn to
    // the second.
    EXPECT_EQ(platform::QueuedInputFrames(), 1u);
    EXPECT_EQ(PictureListPage, 0);
}

TEST(PictureList, OutsideTestPlayNothingOpens) {
    GameWindowScope game;
    platform::QueueInputFrame(Holding(scan::kZ));
    ShowPictureList();
    // TestPlay is not set here, and the untouched frame shows that no input loop ran.
    EXPECT_EQ(platform::QueuedInputFrames(), 1u);
}

// A system database with names for the variable list: two normal variables, one spare series
// entry, two string variables, two system variables and one system string.
void FillVariableNames() {
    SystemDatabase = Database();
    // Types up to 15 are indexed below, so both vectors need 16 entries before any name is set.
    SystemDatabase.tables.resize(16);
    SystemDatabase.typeDefs.resize(16);
    auto name = [](int type, std::vector<std::string> names) {
        // The size is read before the names are moved away on the next line.
        SystemDatabase.SetDataCount(type, static_cast<int>(names.size()));
        SystemDatabase.typeDefs[static_cast<size_t>(type)].dataNames = std::move(names);
    };
    name(14, {"Gold", "A name far too long to be shown whole in its column"});
    name(15, {"Spare"});
    name(4, {"Hero", "Town"});
    name(6, {"Map", "X"});
    name(5, {"Save"});
}

TEST(VariableList, RowsNameEveryEntryWithItsValue) {
    GameWindowScope game;
    FillVariableNames();
    // The readers receive a full variable number; the remainder by 1000 leaves the entry's index,
    // so S01 reads "text1" and Sys01 reads 1.
    std::vector<VariableListRow> rows = BuildVariableListRows(
        [](int n) { return n % 1000; }, [](int n) { return "text" + std::to_string(n % 1000); });
    SystemDatabase = Database();
    std::vector<std::string> texts;
    // The "# " prefix lets one list of strings check both the text and the heading flag.
    for (const VariableListRow& row : rows) texts.push_back((row.heading ? "# " : "") + row.text);
    // Numbers are padded to five places, strings are not. The long name keeps 36 characters
    // followed by "..", and the spare series V1 follows V0 without a heading of its own.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "# ■通常変数-----",
                         "■V0-00:    0(Gold)",
                         "■V0-01:    1(A name far too long to be shown whol..)",
                         "■V1-00:    0(Spare)",
                         "# ■文字列変数---",
                         "●S00:text0(Hero)",
                         "●S01:text1(Town)",
                         "# ■ｼｽﾃﾑ変数-----",
                         "★Sys00:    0(Map)",
                         "★Sys01:    1(X)",
                         "# ■ｼｽﾃﾑ文字列(読み取り専用)---",
                         "※SysS00:text0(Save)",
                     }));
}

TEST(VariableList, APageFillsColumnsAndShowsItsShareInThePageBar) {
    GameWindowScope game;
    PaintScreen();
    int capture = platform::MakeScreenImage(640, 480, false);
    platform::CaptureDrawTarget(capture, 0, 0, 640, 480);
    std::vector<VariableListRow> rows{{"■通常変数-----", true}};
    // With the heading this makes 121 rows, more than one page holds, so the page ends at row 86
    // and leaves 35.
    for (int i = 0; i < 120; ++i) rows.push_back({"■V0-" + std::to_string(i) + ":   " + std::to_string(i * 7) + "(name)"});
    CurrentScreenState.mainInterpreter.mapEventId = 3;
    CurrentScreenState.mainInterpreter.pc = 8;
    size_t end = DrawVariableListPage(capture, rows, 0);
    platform::DeleteImage(capture);
    // Two columns of 43 rows fit 640 x 480.
    EXPECT_EQ(end, 86u);
    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "shell_variable_list"));
}

TEST(VariableList, WaitsOnEachPageForTheDecideKey) {
    GameWindowScope game(320, 240);
    TestPlay = 1;
    SystemDatabase = Database();
    SystemDatabase.tables.resize(16);
    SystemDatabase.typeDefs.resize(16);
    // 30 variables and four headings make the 34 rows; a heading is listed even when its group is
    // empty. The pages then hold 19 and 15 rows.
    SystemDatabase.SetDataCount(14, 30);
    // 34 rows, 19 a page at 320 x 240: two pages, two presses of decide.
    platform::QueueInputFrame(Holding(scan::kZ));
    platform::QueueInputFrame({});
    platform::QueueInputFrame(Holding(scan::kZ));
    platform::QueueInputFrame({});
    // Starts away from zero so that the check at the end proves the list resets it.
    VariableListScroll = 5;
    ShowVariableList(1);
    SystemDatabase = Database();
    // Only the release after the second decide is left, so each page took exactly one press.
    EXPECT_EQ(platform::QueuedInputFrames(), 1u);
    EXPECT_EQ(VariableListScroll, 0);
}

}  // namespace
