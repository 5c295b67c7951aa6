// The picture command (code 150): how its option word and arguments reach the picture entry
// points, its names from string variables, its watch log, and a whole game that shows, moves and
// fades out a picture with it.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "interpreter/command_codes.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "shell/debug_log_window.h"
#include "shell/shell_state.h"
#include "support/cell_image_writer.h"
#include "support/game_folder_writer.h"
#include "support/in_process_game.h"
#include "support/interpreter_world.h"
#include "support/picture_world.h"
#include "support/records_writer.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::kNormalVariable0;
using testsupport::kStringVariable0;

using testsupport::Plain;

// The command's code. Every command built by PictureCommand carries it, as do the three picture
// commands in the whole game at the end.
constexpr int32_t kPictureCode = 150;
// Option word fields.
constexpr int32_t kMove = 1, kErase = 2, kReset = 3;
// The option word is packed in four-bit fields from the bottom: operation (0 is show), kind,
// blend, anchor, relative, zoom form, then single flags from bit 24. A move of a shape with blend
// 2 is 1 + 0x30 + 0x200 = 0x231.
constexpr int32_t KindBits(int kind) { return kind << 4; }
constexpr int32_t BlendBits(int blend) { return blend << 8; }
constexpr int32_t AnchorBits(int anchor) { return anchor << 12; }
constexpr int32_t RelativeBits(int value) { return value << 16; }
// Forms 0 to 4 each choose differently which axes argument 10 sets; the zoom cases below pin each
// one, and 9 as a form outside them.
constexpr int32_t ZoomFormBits(int form) { return form << 20; }
constexpr int32_t kRange = 1 << 24, kFollows = 1 << 25, kCorners = 1 << 26, kTiled = 1 << 27;
constexpr int32_t kImageKind = 0, kImageOfVariable = 1, kStringKind = 2, kShapeKind = 3, kShapeOfVariable = 4;
// The same bit as kFollows, but it belongs in argument 13, not in the option word. When set, the
// colour comes from arguments 16 to 18, each held to 0 to 200: 250 counts as 200 and -5 as 0.
constexpr int32_t kColorBit25 = 1 << 25;

// A picture command: the option word and int arguments 2.. by index (missing ones up to the
// highest given are 0), with string argument 0.
EventCommand PictureCommand(int32_t options, const std::map<size_t, int32_t>& args, const std::string& text = "") {
    // Indexes count from 1 with the option word as 1, so the array needs one slot even when args
    // is empty.
    size_t top = 1;
    for (const auto& [index, value] : args) top = std::max(top, index);
    std::vector<int32_t> arguments(top, 0);
    arguments[0] = options;
    // Index n lands in slot n - 1: {{2, 1}, {3, 10}} becomes {options, 1, 10}. Keys must be 2 or
    // more, since 1 would overwrite the option word and 0 would write outside the array.
    for (const auto& [index, value] : args) arguments[index - 1] = value;
    EventCommand command = Plain(kPictureCode, arguments);
    command.strings = {text};
    return command;
}

// A square shown on picture 1 at (x, y) = (5, 6), fully opaque, at once, zoom 30, with the
// arguments up to 12 (no colour, delay or range argument).
std::map<size_t, int32_t> SquareArgs() {
    // The tests change single entries by index: 2 is the picture number, 3 the frames, 4 and 5 the
    // divisions, 7 the opacity, 8 and 9 the position, 10 the zoom and 12 the string variable that
    // holds a name.
    return {{2, 1}, {3, 0}, {4, 10}, {5, 10}, {6, 1}, {7, 255}, {8, 5}, {9, 6}, {10, 30}, {11, 0}, {12, 0}};
}

class PictureCommand150 : public ::testing::Test {
protected:
    // Cells of 16 in an image of 32 by 32, so dividing it 2 by 2 gives the four patterns that the
    // names test counts.
    PictureCommand150() { pictures.WriteGrid("Picture/a.png", 32, 32, 16, 16); }

    // Runs one command after picture 1 was shown as a square at (100, 100), zoom 30.
    void RunAfterSquare(const EventCommand& command) {
        // The table's cases share one fixture, so the picture of the case before has to go first.
        ActivePictures.Clear(true);
        std::map<size_t, int32_t> base = SquareArgs();
        // The start differs from the (5, 6) of SquareArgs so that a check can read the outcome
        // from x alone: 5 means the command placed the picture, 105 that it added to the position,
        // 100 that it left it there.
        base[8] = base[9] = 100;
        world.RunCommands({PictureCommand(KindBits(kShapeKind), base, "<SQUARE>"), command});
    }

    testsupport::InterpreterWorld world;
    testsupport::PictureWorld pictures;
};

// Every field of the option word, and the arguments it selects, as the picture shows them.
TEST_F(PictureCommand150, TheOptionWordAndArgumentsDecodeIntoTheEntryPoints) {
    // One row of the table: the option word under test, the arguments that differ from the
    // square's, and a check run on picture 1 afterwards.
    struct Case {
        const char* what;
        int32_t options;
        std::map<size_t, int32_t> changes;
        std::function<void(const Picture&)> check;
        // The arguments are the changes alone, not the square's with the changes.
        bool ownArguments = false;
    };
    const int32_t shape = KindBits(kShapeKind);
    const std::vector<Case> cases = {
        {"plain show", shape, {}, [](const Picture& p) {
             EXPECT_EQ(p.shapeKind, 0);
             EXPECT_DOUBLE_EQ(p.xTarget, 5);
             EXPECT_DOUBLE_EQ(p.yTarget, 6);
             EXPECT_EQ(p.divX, 10);
             EXPECT_EQ(p.opacityTarget, 255);
             EXPECT_EQ(p.blendMode, 0);
             EXPECT_EQ(p.anchor, 0);
             EXPECT_EQ(p.colorTarget, (std::array<int32_t, 3>{0, 0, 0}));
             EXPECT_EQ(p.shownAt[0], 1);
         }},
        {"blend", shape | BlendBits(5), {}, [](const Picture& p) { EXPECT_EQ(p.blendMode, 5); }},
        {"anchor", shape | AnchorBits(4), {}, [](const Picture& p) { EXPECT_EQ(p.anchor, 4); }},
        {"relative", shape | RelativeBits(1), {}, [](const Picture& p) { EXPECT_DOUBLE_EQ(p.xTarget, 105); }},
        {"relative only for 1", shape | RelativeBits(3), {}, [](const Picture& p) { EXPECT_DOUBLE_EQ(p.xTarget, 5); }},
        {"zoom form 0", shape | ZoomFormBits(0), {{10, 50}}, [](const Picture& p) {
             EXPECT_DOUBLE_EQ(p.zoomXTarget, 50);
             EXPECT_DOUBLE_EQ(p.zoomYTarget, 50);
         }},
        {"zoom form 1", shape | ZoomFormBits(1), {{10, 50}}, [](const Picture& p) {
             // The axis that a form leaves out goes to 100; it does not keep the 30 of the square
             // shown before.
             EXPECT_DOUBLE_EQ(p.zoomXTarget, 100);
             EXPECT_DOUBLE_EQ(p.zoomYTarget, 50);
         }},
        {"zoom form 2", shape | ZoomFormBits(2), {{10, 50}}, [](const Picture& p) {
             EXPECT_DOUBLE_EQ(p.zoomXTarget, 50);
             EXPECT_DOUBLE_EQ(p.zoomYTarget, 100);
         }},
        {"zoom form 3", shape | ZoomFormBits(3), {{10, 50}, {19, 70}}, [](const Picture& p) {
             // Only this form takes the vertical zoom from argument 19.
             EXPECT_DOUBLE_EQ(p.zoomXTarget, 50);
             EXPECT_DOUBLE_EQ(p.zoomYTarget, 70);
         }},
        {"zoom form 4 keeps", shape | ZoomFormBits(4), {{10, 50}}, [](const Picture& p) {
             // The 30 is the zoom of the square already shown; the 50 in argument 10 is ignored.
             EXPECT_DOUBLE_EQ(p.zoomXTarget, 30);
             EXPECT_DOUBLE_EQ(p.zoomYTarget, 30);
         }},
        {"zoom form 9", shape | ZoomFormBits(9), {{10, 50}}, [](const Picture& p) {
             EXPECT_DOUBLE_EQ(p.zoomXTarget, 100);
             EXPECT_DOUBLE_EQ(p.zoomYTarget, 100);
         }},
        {"follows the map", shape | kFollows, {}, [](const Picture& p) {
             EXPECT_TRUE(p.followsMap);
             EXPECT_FALSE(p.tiledFrame);
             EXPECT_EQ(p.blendMode, 0);
         }},
        {"tiled frame instead", shape | kFollows | kTiled, {}, [](const Picture& p) {
             // With both flags set the tiled frame wins, and the picture does not follow the map.
             EXPECT_FALSE(p.followsMap);
             EXPECT_TRUE(p.tiledFrame);
         }},
        {"colour literal", shape, {{13, 200 * 65536 + 100 * 256 + 0}}, [](const Picture& p) {
             // Argument 13 packs three channels, a byte each, with 100 as neutral: 200 becomes
             // 254, 100 becomes 0 and 0 becomes -254.
             EXPECT_EQ(p.colorTarget, (std::array<int32_t, 3>{254, 0, -254}));
         }},
        {"colour from arguments, clamped", shape, {{13, kColorBit25}, {16, 250}, {17, 100}, {18, -5}},
         [](const Picture& p) { EXPECT_EQ(p.colorTarget, (std::array<int32_t, 3>{254, 0, -254})); }},
        {"delay", shape, {{13, 100 * 65536 + 100 * 256 + 100}, {14, 3}}, [](const Picture& p) {
             // Argument 14 is the delay. The case must also give a neutral argument 13, because
             // PictureCommand would fill the gap with 0, which is -254 on each channel.
             ASSERT_EQ(p.delayedCommands.size(), 1u);
             EXPECT_EQ(p.delayedCommands[0][0], 3);
             EXPECT_EQ(p.delayedCommands[0][1], Picture::kShowShape);
             // The show is only queued on the existing picture, so the target is still the 100 of
             // the first square.
             EXPECT_DOUBLE_EQ(p.xTarget, 100);
         }},
        {"corners ignored by shapes", shape | kCorners, {}, [](const Picture& p) {
             // Shapes keep using arguments 8 and 9 with the corner flag set; the names test shows
             // the flag at work on an image.
             EXPECT_FALSE(p.freeTransform);
             EXPECT_DOUBLE_EQ(p.xTarget, 5);
         }},
        {"show kind 7 shows nothing", KindBits(7), {}, [](const Picture& p) { EXPECT_DOUBLE_EQ(p.xTarget, 100); }},
        {"move", kMove | BlendBits(2) | shape, {{3, 10}, {10, 50}}, [](const Picture& p) {
             EXPECT_DOUBLE_EQ(p.xTarget, 5);
             EXPECT_EQ(p.framesTotal, 10);
             EXPECT_EQ(p.blendMode, 2);
             EXPECT_DOUBLE_EQ(p.zoomXTarget, 50);
             EXPECT_EQ(p.movedAt[0], 1);
             EXPECT_EQ(p.shapeKind, 0);
         }},
        {"relative move with kept zoom", kMove | RelativeBits(1) | ZoomFormBits(4), {}, [](const Picture& p) {
             EXPECT_DOUBLE_EQ(p.xTarget, 105);
             EXPECT_DOUBLE_EQ(p.zoomXTarget, 30);
         }},
        {"erase with a fade", kErase, {{2, 1}, {3, 10}}, [](const Picture& p) {
             // A fading erase leaves the picture in the list, marked as erasing, for the frames in
             // argument 3.
             EXPECT_TRUE(p.erasing);
             EXPECT_EQ(p.framesTotal, 10);
         }, true},
        {"erase later", kErase, {{2, 1}, {3, 10}, {4, 2}}, [](const Picture& p) {
             ASSERT_EQ(p.delayedCommands.size(), 1u);
             // For an erase, argument 4 is the delay. The queued entry starts with that delay and
             // the operation, then the 10 frames of the fade.
             EXPECT_EQ(p.delayedCommands[0], (std::vector<int32_t>{2, Picture::kEraseKind, 10, 1 << 24}));
             EXPECT_FALSE(p.erasing);
         }, true},
        {"operation 5 does nothing", 5 | shape, {{3, 10}}, [](const Picture& p) {
             EXPECT_DOUBLE_EQ(p.xTarget, 100);
             EXPECT_FALSE(p.erasing);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The erase cases cannot build on the square's arguments: its argument 4 is 10, which an
        // erase would read as a delay.
        std::map<size_t, int32_t> args = c.ownArguments ? std::map<size_t, int32_t>{} : SquareArgs();
        for (const auto& [index, value] : c.changes) args[index] = value;
        RunAfterSquare(PictureCommand(c.options, args, "<SQUARE>"));
        // An assertion, because the check takes the first picture by reference.
        ASSERT_EQ(ActivePictures.pictures.size(), 1u);
        c.check(ActivePictures.pictures[0]);
    }
}

TEST_F(PictureCommand150, RangesComeFromTheirOwnArgumentPerOperation) {
    std::map<size_t, int32_t> args = SquareArgs();
    args[2] = 5;
    // The end may lie below the start: 5 with end 3 covers pictures 3, 4 and 5.
    args[15] = 3;
    world.RunCommands({PictureCommand(KindBits(kShapeKind) | kRange, args, "<SQUARE>")});
    EXPECT_EQ(ActivePictures.pictures.size(), 3u);
    // Without the range bit the end is not read.
    args[2] = 9;
    // Had the end been read, pictures 9 to 12 would make seven in all; only 9 is added, which
    // makes four.
    args[15] = 12;
    world.RunCommands({PictureCommand(KindBits(kShapeKind), args, "<SQUARE>")});
    EXPECT_EQ(ActivePictures.pictures.size(), 4u);
    // A reset ends its range at argument 3, an erase at argument 6.
    ActivePictures.pictures[0].delayedCommands = {{9, 2}};
    ActivePictures.pictures[1].delayedCommands = {{9, 2}};
    // The list is ordered by picture number, here 3, 4, 5, 9, so index 0 is picture 3 and index 1
    // is picture 4. The range from 5 down to 4 must spare picture 3.
    world.RunCommands({PictureCommand(kReset | kRange, {{2, 5}, {3, 4}})});
    EXPECT_EQ(ActivePictures.pictures[0].delayedCommands.size(), 1u);
    EXPECT_TRUE(ActivePictures.pictures[1].delayedCommands.empty());
    // With no fade and no delay, pictures 9 down to 4 are erased at once. They are marked but stay
    // in the list, so the indexes below still hold.
    world.RunCommands({PictureCommand(kErase | kRange, {{2, 9}, {3, 0}, {4, 0}, {5, 0}, {6, 4}})});
    EXPECT_FALSE(ActivePictures.pictures[0].erased);  // 3
    EXPECT_TRUE(ActivePictures.pictures[1].erased);   // 4
    EXPECT_TRUE(ActivePictures.pictures[3].erased);   // 9
}

TEST_F(PictureCommand150, NamesComeFromStringsAndStringVariables) {
    SetStringVariable(kStringVariable0, "<CIRCLE>FRAME");
    std::map<size_t, int32_t> args = SquareArgs();
    // For the two kinds that read a variable, argument 12 carries the variable's number and the
    // command's own string stays empty.
    args[12] = kStringVariable0;
    world.RunCommands({PictureCommand(KindBits(kShapeOfVariable), args)});
    EXPECT_EQ(ActivePictures.pictures.at(0).shapeKind, 2);
    // The word after the tag matters too: FRAME gives an outline and not a filled circle.
    EXPECT_EQ(ActivePictures.pictures.at(0).shapeFilled, 0);

    SetStringVariable(kStringVariable0, "Picture/a.png");
    args[4] = 2;
    args[5] = 2;
    world.RunCommands({PictureCommand(KindBits(kImageOfVariable), args)});
    EXPECT_EQ(ActivePictures.pictures.at(0).fileName, "Picture/a.png");
    EXPECT_EQ(ActivePictures.pictures.at(0).patternGraphs.size(), 4u);

    // Corners of an image: (x, y) and arguments 20 to 25.
    args[20] = 30;
    args[21] = 6;
    args[22] = 5;
    args[23] = 40;
    args[24] = 30;
    args[25] = 40;
    world.RunCommands({PictureCommand(KindBits(kImageKind) | kCorners, args, "Picture/a.png")});
    EXPECT_TRUE(ActivePictures.pictures.at(0).freeTransform);
    // Corners run top left, top right, bottom left, bottom right: (5, 6) from arguments 8 and 9,
    // then (30, 6), (5, 40) and (30, 40) from 20 to 25.
    EXPECT_EQ(ActivePictures.pictures.at(0).cornerXTarget, (std::array<double, 4>{5, 30, 5, 30}));
    EXPECT_EQ(ActivePictures.pictures.at(0).cornerYTarget, (std::array<double, 4>{6, 6, 40, 40}));
    EXPECT_TRUE(pictures.TakePopups().empty());

    // A string picture's text is compiled: its escapes are replaced.
    SetNumberVariable(kNormalVariable0, 42);
    world.RunCommands({PictureCommand(KindBits(kStringKind), args, "N=\\v[0]")});
    EXPECT_TRUE(ActivePictures.pictures.at(0).isString);
    EXPECT_EQ(ActivePictures.pictures.at(0).textRenderer.source, "N=42");
}

TEST_F(PictureCommand150, WatchedPicturesOfTheRangeAreLoggedBeforeTheOperation) {
    DebugWindowOpen = 1;
    // The range below is 1 to 4, so 2 and 4 are both watched and in it, 1 and 3 are in it but not
    // watched, and 50 is watched but outside it.
    WatchedPictures = {2, 4, 50};
    std::map<size_t, int32_t> args = SquareArgs();
    args[15] = 4;
    args[13] = 100 * 65536 + 100 * 256 + 100;
    // The delay appears in the log as D3.
    args[14] = 3;
    world.RunCommands({PictureCommand(KindBits(kShapeKind) | kRange, args, "<SQUARE>"),
                       PictureCommand(kErase, {{2, 2}, {3, 0}}), PictureCommand(kReset, {{2, 4}}),
                       PictureCommand(5, {{2, 4}})},
                      3, -1);
    const std::string log = DebugLogText;
    // Operation 5 changes no picture but is still logged, with empty brackets, because the line is
    // written before the operation is carried out.
    for (const char* line : {"# PictureWatch=> 2 <New(D3)>\r\n     -->[MapEv3/",
                             "# PictureWatch=> 4 <New(D3)>\r\n     -->[MapEv3/", "# PictureWatch=> 2 <Delete>\r\n",
                             "# PictureWatch=> 4 <Delay Reset>\r\n", "# PictureWatch=> 4 <>\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("=> 50"), std::string::npos);
    // Closed window: nothing.
    DebugLogText.clear();
    // The log was emptied first, so any text found afterwards must come from the erase of picture
    // 2, which is still watched.
    DebugWindowOpen = 0;
    world.RunCommands({PictureCommand(kErase, {{2, 2}, {3, 0}})});
    EXPECT_TRUE(DebugLogText.empty());
}

// A whole game: an autorun common event shows a picture fading in over 10 frames, moves it over
// 60 frames to the right and erases it with a fade of 20 frames.
TEST(PictureCommandGame, APictureIsShownMovedOverSixtyFramesAndFadedOut) {
    using testsupport::Command;
    testsupport::GameFolderContent content;
    content.images.push_back({"Picture/ball.png", testsupport::CellGridPixels(32, 32, 32, 32)});
    // The new event is appended, so the count before it is its number.
    const int number = static_cast<int>(content.commonEventNames.size());
    // Each common event has a block of 100 numbers for its own variables: event 2 would start at
    // 15000200.
    const int32_t self0 = 15000000 + number * 100;
    CommonEventRecord event;
    event.name = "Pictures";
    event.trigger = 0x21;  // autorun while the condition variable equals its value
    event.conditionVariable = self0;
    event.conditionValue = 0;
    // Picture 1: image, one cell, frames 10, at (100, 200), opacity 255, zoom 100, no colour.
    event.commands = {
        Command(kPictureCode, {0, 1, 10, 1, 1, 1, 255, 100, 200, 100, 0}, {"Picture/ball.png"}),
        Command(180, {10}),
        Command(kPictureCode, {kMove, 1, 60, 0, 0, -1000000, -1000000, 400, 200, 100, 0}),
        Command(180, {60}),
        Command(kPictureCode, {kErase, 1, 20}),
        Command(121, {1600000, 1, 0, 0}),
        Command(-1),
    };
    content.commonEvents.push_back(event);
    testsupport::InProcessGame game(content);
    // A copy of what one frame showed, since the picture itself changes and later leaves the list.
    // The defaults stand for a frame without a picture.
    struct Seen {
        bool exists = false;
        double x = 0;
        int opacity = 0;
        bool erasing = false;
    };
    std::vector<Seen> frames;
    game.Run([&](int pass) {
        Seen seen;
        if (!ActivePictures.pictures.empty()) {
            const Picture& p = ActivePictures.pictures[0];
            // xTarget alone would read 400 from the first frame of the move, so the value for this
            // moment is worked out from start and target.
            seen = {true, p.CurrentValue(p.xTarget, p.xStart), p.CurrentIntValue(p.opacityTarget, p.opacityStart),
                    p.erasing};
        }
        frames.push_back(seen);
        // Fade in, move and fade out take 10 + 60 + 20 = 90 frames, so pass 130 leaves some frames
        // after the end for the last check.
        if (pass == 130) ShellState.SceneState = kSceneEnd;
    });
    // The frame in which the picture appeared.
    size_t shown = 0;
    while (shown < frames.size() && !frames[shown].exists) ++shown;
    // Makes sure that enough frames were recorded after the picture appeared for all three phases.
    ASSERT_LT(shown + 95, frames.size());
    EXPECT_DOUBLE_EQ(frames[shown].x, 100);
    EXPECT_LT(frames[shown].opacity, 255);
    EXPECT_EQ(frames[shown + 10].opacity, 255);
    // The move starts once the wait is over and runs 60 frames, straight and evenly.
    size_t moving = shown;
    while (moving < frames.size() && frames[moving].x == 100) ++moving;
    ASSERT_LT(moving + 60, frames.size());
    // The first frame away from 100 is already step 1 of 60. At (400 - 100) / 60 = 5 a step it
    // stands at 105, the last frame of this loop at 395, and moving + 59 at 400.
    for (size_t f = moving; f < moving + 59; ++f) {
        EXPECT_GT(frames[f].x, frames[f - 1].x) << f;
        EXPECT_LT(frames[f].x, 400) << f;
    }
    EXPECT_DOUBLE_EQ(frames[moving + 59].x, 400);
    // Then it fades out over 20 frames and is gone.
    size_t erasing = moving;
    while (erasing < frames.size() && !frames[erasing].erasing) ++erasing;
    ASSERT_LT(erasing + 21, frames.size());
    // The erase must not begin before the move has arrived.
    EXPECT_GE(erasing, moving + 59);
    // Frame 19 of the fade is left unchecked: the picture must still exist at 18 and be gone at
    // 20.
    EXPECT_TRUE(frames[erasing + 18].exists);
    EXPECT_FALSE(frames[erasing + 20].exists);
    // Also shows that the autorun event did not run again and bring the picture back.
    EXPECT_TRUE(frames.back().exists == false);
}

}  // namespace
