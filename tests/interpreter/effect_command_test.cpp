// The effect command (290): how its option word, frames, range and values are decoded for each of
// its four targets (pictures, a character, the screen, the mask screen), with arguments read from
// variables where the command resolves them and as stored where it does not.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "data/paths.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/mask_screen.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "shell/debug_log_window.h"
#include "support/bmp_writer.h"
#include "support/data_path_scope.h"
#include "support/fresh_graphics.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"
#include "support/screen_globals_scope.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::Var;

using testsupport::Command;

constexpr int32_t kEffect = 290;
constexpr int32_t kVariable2 = 2000002;
enum Target { kPictures = 0, kCharacter = 1, kScreen = 2, kMaskScreen = 3 };

// The command: target and effect number in the option word, then frames, first, last and the
// three values; the name as string 0.
EventCommand Effect(int target, int number, std::array<int32_t, 6> arguments, const std::string& name = "") {
    std::vector<int32_t> ints{target | (number << 4)};
    ints.insert(ints.end(), arguments.begin(), arguments.end());
    return Command(kEffect, ints, {name});
}

class EffectCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::OpenWindow(64, 48, 32));
        ScreenMask = MaskScreen();
        SetNumberVariable(Var(1), 20);
        SetNumberVariable(kVariable2, -150);
    }
    void TearDown() override {
        ActivePictures.Clear(true);
        ScreenMask = MaskScreen();
    }
    // Runs the commands for one frame as map event `mapEvent`.
    void Run(std::vector<EventCommand> commands, int mapEvent = -1) {
        world.RunCommands(std::move(commands), mapEvent);
    }
    // Picture `number` in the live list.
    static Picture& AddPicture(int number) {
        ActivePictures.pictures.emplace_back().number = number;
        ActivePictures.RebuildIndex();
        return ActivePictures.pictures.back();
    }

    testsupport::ScreenGlobalsScope globals;
    testsupport::FreshGraphics graphics;
    testsupport::InterpreterWorld world;
};

TEST_F(EffectCommand, PictureEffectsActOnTheSortedRangeWithResolvedValues) {
    for (int n : {4, 5, 10, 11}) AddPicture(n);
    // Effect 2 (offset) on 10..5: x offset 7, y offset from variable 2, frames from variable 1.
    Run({Effect(kPictures, 2, {Var(1), 10, 5, 7, kVariable2, 0})});
    for (const Picture& p : ActivePictures.pictures) {
        const bool inRange = p.number >= 5 && p.number <= 10;
        EXPECT_EQ(p.offsetXTarget, inRange ? 7 : 0) << p.number;
        EXPECT_EQ(p.offsetYTarget, inRange ? -150 : 0) << p.number;
        EXPECT_EQ(p.offsetFrames, inRange ? 20 : 0) << p.number;
    }
    // Effect 15 copies picture (value 1) 4 onto 6..7.
    Run({Effect(kPictures, 15, {0, 6, 7, 4, 0, 0})});
    EXPECT_EQ(ActivePictures.pictures.size(), 6u);

    // In test play with the debug window open, watched pictures of the range are logged.
    WatchedPictures = {3, 5, 12};
    DebugWindowOpen = 1;
    Run({Effect(kPictures, 0, {1, 4, 10, 0, 0, 0})});
    DebugWindowOpen = 0;
    EXPECT_EQ(DebugLogText.find("# PictureWatch=> 3"), std::string::npos);
    EXPECT_NE(DebugLogText.find("# PictureWatch=> 5 <Effect>\r\n     -->["), std::string::npos) << DebugLogText;
    EXPECT_EQ(DebugLogText.find("# PictureWatch=> 12"), std::string::npos);
}

TEST_F(EffectCommand, CharacterEffectsDecodeTheirValues) {
    Game_Event& event = world.AddEvent(3);
    struct Case {
        const char* what;
        int number;
        std::array<int32_t, 6> arguments;  // frames, character, last (unused), values 1 to 3
        void (*check)(const Game_Character&);
    };
    const Case cases[] = {
        {"flash: percentages held at -100..100 and packed",
         0,
         {Var(1), 3, 0, 150, kVariable2, 0},
         [](const Game_Character& c) {
             EXPECT_EQ(c.flashColor, 200 * 65536 + 0 * 256 + 100);
             EXPECT_EQ(c.flashDuration, 20);
         }},
        {"shake: values 1 to 3 and the period",
         1,
         {7, 3, 0, 4, 5, 6},
         [](const Game_Character& c) {
             EXPECT_EQ(c.shakeAmplitudeX, 4);
             EXPECT_EQ(c.shakeAmplitudeY, 5);
             EXPECT_EQ(c.shakeCount, 6);
             EXPECT_EQ(c.shakePeriod, 7);
         }},
        {"colour loop up and down",
         2,
         {30, 3, 0, -20, 0, 40},
         [](const Game_Character& c) {
             EXPECT_EQ(c.colorLoopColor, 80 * 65536 + 100 * 256 + 140);
             EXPECT_EQ(c.colorLoopMode, 0);
             EXPECT_EQ(c.colorLoopFrames, 30);
         }},
        {"colour loop restarting",
         3,
         {30, 3, 0, 0, 0, 0},
         [](const Game_Character& c) { EXPECT_EQ(c.colorLoopMode, 1); }},
        {"opacity fade",
         4,
         {12, 3, 0, -80, 0, 0},
         [](const Game_Character& c) {
             EXPECT_EQ(c.opacityTarget, -80);
             EXPECT_EQ(c.opacityDuration, 12);
         }},
        {"fixed cell", 5, {0, 3, 0, 2, 0, 0}, [](const Game_Character& c) { EXPECT_EQ(c.fixedCell, 2); }},
        {"altitude", 6, {0, 3, 0, Var(1), 0, 0}, [](const Game_Character& c) { EXPECT_EQ(c.altitude, 20); }},
        {"pixel move",
         7,
         {0, 3, 0, 4, -2, 0},
         [](const Game_Character& c) {
             EXPECT_EQ(c.pixelMoveTotalX, 4);
             EXPECT_EQ(c.pixelMoveTotalY, -2);
         }},
        {"keep walking: the value as stored, held at 0..1",
         8,
         {0, 3, 0, kVariable2, 0, 0},
         [](const Game_Character& c) { EXPECT_EQ(c.keepWalkAnimation, 1); }},
        {"an unknown effect", 9, {0, 3, 0, 1, 1, 1}, [](const Game_Character& c) { EXPECT_EQ(c.fixedCell, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run({Effect(kCharacter, c.number, c.arguments)});
        c.check(event);
    }

    // The graphic names are compiled in full (a variable's value in place of its escape).
    Run({Effect(kCharacter, 50, {0, -2, 0, 0, 0, 0}, "CharaChip/hero\\v[1].png"),
         Effect(kCharacter, 51, {0, -2, 0, 2, 0, 0}, "CharaChip/hat.png")});
    EXPECT_EQ(Player.graphicFile, "CharaChip/hero20.png");
    EXPECT_EQ(Player.overlayGraphics, (std::vector<std::string>{"", "CharaChip/hat.png"}));

    // -1 is the running map event; without one, and for a character that does not exist, the
    // command changes nothing and the list goes on.
    Run({Effect(kCharacter, 5, {0, -1, 0, 4, 0, 0})}, 3);
    EXPECT_EQ(event.fixedCell, 4);
    Run({Effect(kCharacter, 5, {0, -1, 0, 5, 0, 0}), Effect(kCharacter, 5, {0, 30, 0, 5, 0, 0}),
         Effect(kCharacter, 5, {0, -2, 0, 6, 0, 0})});
    EXPECT_EQ(event.fixedCell, 4);
    EXPECT_EQ(Player.fixedCell, 6);
}

TEST_F(EffectCommand, ScreenEffectsZoomTheMapAndSetTheFilters) {
    Run({Effect(kScreen, 0, {Var(1), 0, 0, 100, 80, 0})});
    EXPECT_EQ(CurrentMap.zoomTargetPercent, 1) << "a zoom below 1 percent zooms to 1";
    EXPECT_EQ(CurrentMap.zoomTargetX, 100);
    EXPECT_EQ(CurrentMap.zoomDuration, 20);

    Run({Effect(kScreen, 11, {0, 0, 0, 30, 40, Var(1)})});
    EXPECT_EQ(CurrentScreenState.mapStageHsbTarget, (std::array<int32_t, 3>{30, 40, 20}));
    EXPECT_EQ(CurrentScreenState.mapStageHueType, 0);
    Run({Effect(kScreen, 12, {0, 0, 0, 50, 0, 0})});
    EXPECT_EQ(CurrentScreenState.mapStageHueType, 1);
    Run({Effect(kScreen, 13, {10, 0, 0, 6, 0, 0}), Effect(kScreen, 18, {10, 0, 0, 9, 0, 0})});
    EXPECT_EQ(CurrentScreenState.mapStageBlurTarget, 6);
    EXPECT_EQ(CurrentScreenState.pictureStageBlurTarget, 9);
    Run({Effect(kScreen, 16, {0, 0, 0, -30, 0, 0}), Effect(kScreen, 17, {0, 0, 0, 7, 0, 0})});
    EXPECT_EQ(CurrentScreenState.pictureStageHsbTarget[0], 7);
    EXPECT_EQ(CurrentScreenState.pictureStageHueType, 1);
    EXPECT_EQ(CurrentScreenState.filtersOn, 1);

    // Effects 14 and 15 are none; effect 10 switches every filter off.
    Run({Effect(kScreen, 14, {0, 0, 0, 1, 1, 1}), Effect(kScreen, 15, {0, 0, 0, 1, 1, 1})});
    EXPECT_EQ(CurrentScreenState.pictureStageHsbTarget[0], 7);
    Run({Effect(kScreen, 10, {0, 0, 0, 0, 0, 0})});
    EXPECT_EQ(CurrentScreenState.filtersOn, 0);
    EXPECT_EQ(CurrentScreenState.mapStageBlurTarget, 0);

    // Targets 4 to 15 do nothing.
    for (int target = 4; target < 16; ++target) Run({Effect(target, 0, {0, 0, 0, 1, 1, 1})});
    EXPECT_EQ(CurrentScreenState.filtersOn, 0);
}

TEST_F(EffectCommand, MaskScreenEffectsReachPicturesCharactersTilesAndTheMask) {
    const testsupport::DataPathScope data(world.folder.Path() + "/");
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    world.folder.Write("Mask/m.bmp", testsupport::MakeBmp(4, 4, white));
    for (int n : {INT32_MIN, -3, 0, 5, INT32_MAX}) AddPicture(n);
    Picture& minus3 = ActivePictures.pictures[1];
    Picture& zero = ActivePictures.pictures[2];
    Picture& five = ActivePictures.pictures[3];
    Run({Effect(kMaskScreen, 1, {0, 5, -3, 0, 0, 0})});
    EXPECT_EQ(minus3.maskScreenUse, 1);
    EXPECT_EQ(zero.maskScreenUse, 1);
    EXPECT_EQ(five.maskScreenUse, 1);
    Run({Effect(kMaskScreen, 2, {0, 0, Var(1), 0, 0, 0})});
    EXPECT_EQ(minus3.maskScreenUse, 1);
    EXPECT_EQ(zero.maskScreenUse, 0);
    EXPECT_EQ(five.maskScreenUse, 0);

    // Fills, then a draw centred by the stored flag at the resolved point.
    ScreenScale = 1;
    Run({Effect(kMaskScreen, 4, {0, 0, 0, 0, 0, 0}),
         Effect(kMaskScreen, 6, {0, 0, 0, Var(1), 10, 1}, "Mask/\\v[1].bmp")});
    EXPECT_TRUE(world.TakePopups().size() == 1) << "Mask/20.bmp does not exist";
    Run({Effect(kMaskScreen, 5, {0, 0, 0, 8, 10, 1}, "Mask/m.bmp")});
    EXPECT_EQ(ScreenMask.maskOperations,
              (std::vector<MaskOperation>{{kMaskFillMarker, -1, 1}, {20, 10, 1}, {6, 8, 0}}));
    Run({Effect(kMaskScreen, 3, {0, 0, 0, 0, 0, 0})});
    EXPECT_EQ(ScreenMask.maskOperations, (std::vector<MaskOperation>{{kMaskFillMarker, -1, 0}}));

    // Characters: -7..-1 reach the followers, the player and the running map event.
    Player = Game_Player();
    Player.followers.resize(5);
    Game_Event& running = world.AddEvent(0);
    Game_Event& other = world.AddEvent(4);
    Run({Effect(kMaskScreen, 7, {0, -1, -7, 0, 0, 0})}, 0);
    for (const Game_Character& follower : Player.followers) EXPECT_EQ(follower.useMaskScreen, 1);
    EXPECT_EQ(Player.useMaskScreen, 1);
    EXPECT_EQ(running.useMaskScreen, 1);
    EXPECT_EQ(other.useMaskScreen, 0);
    Run({Effect(kMaskScreen, 8, {0, 0, 0, 0, 0, 0})}, 4);
    EXPECT_EQ(running.useMaskScreen, 0) << "0..0 covers map event 0 only";
    EXPECT_EQ(Player.useMaskScreen, 1);
    Run({Effect(kMaskScreen, 7, {0, 4, 4, 0, 0, 0})});
    EXPECT_EQ(other.useMaskScreen, 1);

    Run({Effect(kMaskScreen, 9, {0, 0, 0, 0, 0, 0})});
    EXPECT_EQ(CurrentScreenState.tileMaskUse, 1);
    Run({Effect(kMaskScreen, 10, {0, 0, 0, 0, 0, 0})});
    EXPECT_EQ(CurrentScreenState.tileMaskUse, 0);

    // The reset: every picture stops using the mask (the lowest and highest numbers too), the mask
    // images go.
    for (Picture& p : ActivePictures.pictures) p.maskScreenUse = 1;
    Run({Effect(kMaskScreen, 0, {0, 0, 0, 0, 0, 0})});
    for (const Picture& p : ActivePictures.pictures) EXPECT_EQ(p.maskScreenUse, 0) << p.number;
    EXPECT_TRUE(ScreenMask.maskHandles.empty());
    EXPECT_EQ(ScreenMask.maskOperations, (std::vector<MaskOperation>{{kMaskFillMarker, -1, 0}}));
}

}  // namespace
