// The commands that move characters and the map: place-move (130), move route (201), party
// (270), shake (280) and scroll (281).
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "data/database.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/screen_state.h"
#include "shell/shell_state.h"
#include "support/interpreter_world.h"
#include "support/map_fixture.h"
#include "support/records_writer.h"
#include "support/variable_numbers.h"

namespace {

using namespace testsupport;

// The lists run under this id, so a place-move that means "this event" must move the second event
// on the map.
constexpr int kRunningEvent = 5;

// An open 20 x 15 map (map 1) with map events 3 and 5; lists run on an interpreter as event 5.
class MapCommands : public ::testing::Test {
protected:
    // Members are built before this body runs, so globals and world already exist when the
    // database, variables and map are filled in here.
    MapCommands() {
        // System database type 7 holds stored places: int field f of entry d is d x 100 + f.
        std::vector<TestDbType> types(16, TestDbType{{false}, 1, {}});
        // Three int fields in four entries, so entry 3, which the stored-place transfer reads, is
        // the last one and holds 300, 301 and 302.
        types[7] = TestDbType{{false, false, false}, 4, {}};
        types[14] = TestDbType{{false}, 10, {}};
        SystemDatabase = TestDatabase(2, types);
        Variables = VariableStore();
        TestMap(20, 15).Apply();
        // The room for eight events is taken first, so the two added below never move, and
        // references returned by Event() stay valid as long as no more than eight are held.
        CurrentMap.events.reserve(8);
        CurrentMap.events.push_back(EventAt(3, 0, 0));
        CurrentMap.events.push_back(EventAt(kRunningEvent, 2, 2));
        // Tests count from this start: the route test expects x 11 after one step from 10.
        Player.MoveTo(10, 10, true);
    }

    // Runs the commands (the end command added) for `frames` frames as event 5.
    void Run(std::vector<EventCommand> commands, int frames = 1) {
        // The list is a member so that it outlives this call; several tests go on running the
        // interpreter frame by frame after Run has returned.
        list = CommandList(std::move(commands));
        // One interpreter serves all runs of a test, and an earlier list may have been left
        // waiting, so it is reset before each start.
        interpreter.Reset(false);
        interpreter.Start(list, kRunningEvent, -1);
        world.RunFrames(interpreter, frames);
    }

    // An id that is not on the map gives the first event rather than a failure, so a mistyped id
    // silently checks event 3. The list must not be empty.
    Game_Event& Event(int id) {
        for (Game_Event& e : CurrentMap.events)
            if (e.characterId == id) return e;
        return CurrentMap.events.front();
    }

    // Index 0 is the player and 1 to 5 are the followers, while the party command counts members
    // from 1: member 3 is names[2], the graphic of followers[1].
    std::array<std::string, 6> Party() const {
        std::array<std::string, 6> names;
        names[0] = Player.graphicFile;
        for (size_t i = 0; i < 5; ++i) names[i + 1] = Player.followers[i].graphicFile;
        return names;
    }
    void SetParty(const std::array<std::string, 6>& names) {
        Player.SetGraphic(names[0]);
        for (size_t i = 0; i < 5; ++i) Player.followers[i].SetGraphic(names[i + 1]);
    }

    // Declared before world, so it is constructed first and destroyed last.
    MapGlobals globals;
    InterpreterWorld world;
    EventInterpreter interpreter;
    std::vector<EventCommand> list;
};

// Every case sends the same place, tile (4, 6) on map 2, and changes only the target. Positions
// are kept in half tiles, so the place arrives as (8, 12), both in a transfer and on a placed
// character.
TEST_F(MapCommands, PlaceMoveChoosesCharacterOrTransferByHowTheTargetIsGiven) {
    struct Case {
        const char* name;
        int32_t target;    // int argument 1 as stored
        int32_t variable;  // value of variable 3 when the target reads it
        int32_t options;   // -1: a command without options
        bool transfer;
        int expectedMap;  // of a transfer
        int movedId;      // the character placed otherwise (kCharacterPlayer: none moved)
    };
    const Case cases[] = {
        {"literal -1: the player to map 2", -1, 0, -1, true, 2, 0},
        {"-1 read from a variable: this event", Var(3), -1, -1, false, 0, kRunningEvent},
        {"-2 read from a variable: the player, on the current map", Var(3), -2, -1, true, 1, 0},
        {"literal -2: this event", -2, 0, -1, false, 0, kRunningEvent},
        {"map event 3", 3, 0, -1, false, 0, 3},
        {"follower 1", -3, 0, -1, false, 0, -3},
        {"-1000 or less: nothing", Var(3), -1000, -1, false, 0, kCharacterPlayer},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A transfer still pending would make the next one wait at its command, so the flag of the
        // case before must be cleared.
        ShellState.transferPending = 0;
        SetNumberVariable(Var(3), test.variable);
        // All start from (0, 0), so a position of (8, 12) can only come from this case, and a
        // character moved by mistake shows as a nonzero x.
        for (Game_Event& e : CurrentMap.events) e.MoveTo(0, 0, true);
        Player.followers[0].MoveTo(0, 0, true);
        Run({Command(130, {test.target, 4, 6, 2})});
        EXPECT_EQ(ShellState.transferPending, test.transfer ? 1 : 0);
        if (test.transfer) {
            EXPECT_EQ(ShellState.transferTarget, (std::array<int, 3>{test.expectedMap, 8, 12}));
            EXPECT_EQ(interpreter.frameWait, 0) << "the one-frame pause was taken";
            // The list has stopped on the end command at index 1: the transfer itself is done, but
            // nothing after it has run yet.
            EXPECT_EQ(interpreter.pc, 1);
        }
        // The cast to the base class gives the branches one pointer type. Transfers (movedId 0)
        // and the case that moves nobody end in a null pointer, which skips the position checks.
        const Game_Character* moved = test.movedId == -3 ? static_cast<const Game_Character*>(&Player.followers[0])
                                      : test.movedId > 0 ? &Event(test.movedId)
                                                         : nullptr;
        if (moved != nullptr) {
            EXPECT_EQ(moved->x, 8);
            EXPECT_EQ(moved->y, 12);
        }
        // With a follower or nobody moved, no event equals the pointer, so both events must still
        // be at x 0.
        for (const Game_Event& e : CurrentMap.events) {
            if (&e == moved) continue;
            EXPECT_EQ(e.x, 0) << e.characterId;
        }
    }
    // The command at the size the editor writes with options, six int arguments (the code
    // included): option bit 0 gives half tiles.
    Run({Command(130, {3, 4, 6, 2, 0x01})});
    // The 4 and 6 are now taken as they are; without the bit they would have become 8 and 12.
    EXPECT_EQ(Event(3).x, 4);
    EXPECT_EQ(Event(3).y, 6);
    ShellState.transferPending = 0;
    Run({Command(130, {-1, 4, 6, 2, 0x01})});
    EXPECT_EQ(ShellState.transferTarget, (std::array<int, 3>{2, 4, 6}));
}

TEST_F(MapCommands, ATransferWaitsForARunningTransitionAndReadsStoredPlaces) {
    // A running transition keeps the transfer from starting. The scroll lock (281 with operation
    // 2) behind it serves as a marker here and in later tests: scrollLocked turns 1 only once the
    // list has got past the command before it.
    ShellState.transitionActive = 1;
    Run({Command(130, {-10001, 3, 0, 0}), Command(281, {2})}, 3);
    EXPECT_EQ(ShellState.transferPending, 0);
    EXPECT_EQ(interpreter.pc, 0) << "retried every frame";
    ShellState.transitionActive = 0;
    // The first of these frames starts the transfer; the second shows that the list is still held
    // behind it.
    world.RunFrames(interpreter, 2);
    EXPECT_EQ(ShellState.transferPending, 1);
    // Entry 3 of type 7: map 300, x 301 and y 302 tiles.
    EXPECT_EQ(ShellState.transferTarget, (std::array<int, 3>{300, 602, 604}));
    EXPECT_EQ(CurrentScreenState.scrollLocked, 0) << "the list waits for the transfer to another map";
    // A second transfer waits until the first one has been carried out.
    EventInterpreter second;
    // A second interpreter is needed because the first is itself held by its transfer. Its pc
    // stays 0 for as long as transferPending is set.
    std::vector<EventCommand> secondList = CommandList({Command(130, {-1, 1, 1, 1})});
    second.Start(secondList, kRunningEvent, -1);
    world.RunFrames(second, 2);
    EXPECT_EQ(second.pc, 0);
    // Clearing the flag by hand plays the part of the map change, after which the first list
    // reaches its lock in the next frame.
    ShellState.transferPending = 0;
    world.RunFrame(interpreter);
    EXPECT_EQ(CurrentScreenState.scrollLocked, 1);
}

TEST_F(MapCommands, PlaceMoveOptionsStartAScreenTransition) {
    // The option bits from 4 up choose the kind of transition: 0x10 starts one without a capture,
    // 0x20 starts one with a capture pending, and 0x30 starts none.
    Run({Command(130, {3, 1, 1, -1, 0x10})});
    EXPECT_EQ(ShellState.transitionActive, 1);
    EXPECT_EQ(ShellState.transitionCapturePending, 0);
    // Reset by hand, or the next check would pass on the transition that this run started.
    ShellState.transitionActive = 0;
    Run({Command(130, {3, 1, 1, -1, 0x20})});
    EXPECT_EQ(ShellState.transitionActive, 1);
    EXPECT_EQ(ShellState.transitionCapturePending, 1);
    // No transition while a window is shown; other kinds none at all.
    ShellState.transitionActive = ShellState.transitionCapturePending = 0;
    ShellState.windowOpen = 1;
    Run({Command(130, {3, 1, 1, -1, 0x10})});
    EXPECT_EQ(ShellState.transitionActive, 0);
    ShellState.windowOpen = 0;
    Run({Command(130, {3, 1, 1, -1, 0x30})});
    EXPECT_EQ(ShellState.transitionActive, 0);
}

TEST_F(MapCommands, AMoveRouteWithTheWaitBitHoldsTheListUntilTheRouteEnds) {
    // Each Step(0) adds 1 to y, so event 3 goes from y 0 to 2.
    const MoveRoute route = Route({Step(0), Step(0)}, kRouteWaitForEnd | kRouteSkipBlocked);
    Run({WithRoute(Command(201, {3}), route), Command(281, {2})});
    EXPECT_EQ(Event(3).routeForced, 1);
    EXPECT_EQ(CurrentScreenState.scrollLocked, 0);
    // The limit of 20 frames makes a list that never goes on fail the checks below instead of
    // hanging the test.
    for (int frame = 0; frame < 20 && CurrentScreenState.scrollLocked == 0; ++frame) {
        CurrentMap.Update();
        world.RunFrame(interpreter);
    }
    EXPECT_EQ(Event(3).y, 2);
    EXPECT_EQ(Event(3).routeForced, 0);
    EXPECT_EQ(CurrentScreenState.scrollLocked, 1);

    // The marker is cleared so that the next run has to set it again.
    CurrentScreenState.scrollLocked = 0;
    Run({WithRoute(Command(201, {-2}), Route({Step(2), Step(2)})), Command(281, {2})});
    EXPECT_EQ(CurrentScreenState.scrollLocked, 1) << "without the bit the list goes on at once";
    EXPECT_EQ(Player.x, 11);
    // A character that is not there: nothing happens.
    Run({WithRoute(Command(201, {44}), route), Command(281, {3})});
    // The lock was still set from the run before, so 0 proves that the unlock behind the absent
    // character's route was reached.
    EXPECT_EQ(CurrentScreenState.scrollLocked, 0);
}

TEST_F(MapCommands, PartyOperationsChangeTheMembersGraphics) {
    using Names = std::array<std::string, 6>;
    struct Case {
        const char* name;
        Names before;
        std::vector<EventCommand> commands;
        Names after;
    };
    const Names full{"A", "B", "C", "D", "E", "F"};
    // The low four bits of the first argument are the operation: 0 removes, 1 inserts, 2 replaces,
    // 3 removes by graphic, and 4 takes a further number from the bits above. An insert pushes the
    // sixth member out, while a remove leaves a gap. The literal is split before "c" because a hex
    // escape would otherwise swallow that letter as a digit.
    const Case cases[] = {
        {"insert at member 1", full, {Command(270, {1, 1}, {"X"})}, {"X", "A", "B", "C", "D", "E"}},
        {"insert at member 6", full, {Command(270, {1, 6}, {"X"})}, {"A", "B", "C", "D", "E", "X"}},
        {"replace member 3", full, {Command(270, {2, 3}, {"X"})}, {"A", "B", "X", "D", "E", "F"}},
        {"remove member 1", full, {Command(270, {0, 1})}, {"", "B", "C", "D", "E", "F"}},
        {"close gaps", {"A", "", "C", "", "E", ""}, {Command(270, {4 | (0 << 4)})}, {"A", "C", "E", "", "", ""}},
        {"remove by graphic", {"A", "B", "A", "C", "A", ""}, {Command(270, {3}, {"A"})}, {"", "B", "", "C", "", ""}},
        {"remove all", full, {Command(270, {4 | (1 << 4)})}, {"", "", "", "", "", ""}},
        {"two backslashes keep one",
         full,
         {Command(270, {2, 1},
                  {"a\\\\b\x01\x02\x01"
                   "c"})},
         {"a\\b\\c", "B", "C", "D", "E", "F"}},
        {"member 0: nothing", full, {Command(270, {2, 0}, {"X"})}, full},
        {"member 7: nothing", full, {Command(270, {0, 7})}, full},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SetParty(test.before);
        Run(test.commands);
        EXPECT_EQ(Party(), test.after);
    }
    // Popups gather over all cases, so exactly two, in case order, also shows that the valid
    // operations raised none.
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_NE(popups[0].find("「0」人目以下"), std::string::npos);
    EXPECT_NE(popups[1].find("「7」人目以上"), std::string::npos);
}

TEST_F(MapCommands, ThePartyIsRememberedRestoredAndSwitched) {
    // Only three names are remembered, so restoring them empties the last three members, and
    // remembering the party again stores all six places, empty ones included.
    CurrentScreenState.partyGraphics = {"P", "Q", "R"};
    SetParty({"A", "B", "C", "D", "E", "F"});
    Run({Command(270, {4 | (8 << 4)})});
    EXPECT_EQ(Party(), (std::array<std::string, 6>{"P", "Q", "R", "", "", ""}));
    Run({Command(270, {4 | (7 << 4)})});
    EXPECT_EQ(CurrentScreenState.partyGraphics, (std::vector<std::string>{"P", "Q", "R", "", "", ""}));

    // A value other than -1, so that the check below can see it being reset.
    Player.followers[2].loadedShadow = 7;
    CurrentScreenState.heroShadow = 3;
    Run({Command(270, {4 | (3 << 4)}), Command(270, {4 | (5 << 4)}), Command(270, {4 | (10 << 4)})});
    EXPECT_EQ(Player.moveTogether, 1);
    EXPECT_EQ(Player.opacity, 0);
    EXPECT_EQ(Player.followers[4].opacity, 0);
    EXPECT_EQ(CurrentScreenState.followersUsePlayerSpeed, 0);
    EXPECT_EQ(Player.followers[2].loadedShadow, -1) << "every run looks the shadows up again";
    EXPECT_EQ(Player.followers[2].pageOptions[0], 3);
    // These three undo the three operations of the run before, in the same order.
    Run({Command(270, {4 | (4 << 4)}), Command(270, {4 | (6 << 4)}), Command(270, {4 | (9 << 4)})});
    EXPECT_EQ(Player.moveTogether, 0);
    EXPECT_EQ(Player.followers[4].opacity, 255);
    EXPECT_EQ(CurrentScreenState.followersUsePlayerSpeed, 1);

    // The follower is put away from the player first, so that an equal x proves the gathering.
    Player.followers[1].MoveTo(0, 0, true);
    Run({Command(270, {4 | (2 << 4)})});
    EXPECT_EQ(Player.followers[1].x, Player.x);
    EXPECT_EQ(Player.stepHistory.size(), 100u);
}

TEST_F(MapCommands, ShakeStartsOnItsAxisAndStops) {
    // The first argument packs the operation from bit 8 up (1 shakes along x, 0 along y, 2 stops)
    // over two four-bit levels. Here level 3 gives amplitude 8 and level 2 gives speed 4. The
    // frame count is stored one higher, 40 as 41.
    Run({Command(280, {(1 << 8) | (2 << 4) | 3, 40})});
    EXPECT_EQ(CurrentMap.shakeAmplitudeX, 8);
    EXPECT_EQ(CurrentMap.shakeSpeedX, 4);
    EXPECT_EQ(CurrentMap.shakeFramesX, 41);
    Run({Command(280, {(0 << 8) | 1, 10})});
    EXPECT_EQ(CurrentMap.shakeFramesY, 11);
    Run({Command(280, {(3 << 8) | 5, 10})});
    // The 2 is left from the y shake before; a shake at level 5 would have replaced it.
    EXPECT_EQ(CurrentMap.shakeAmplitudeY, 2) << "operation 3 does nothing";
    Run({Command(280, {2 << 8})});
    EXPECT_EQ(CurrentMap.shakeFramesX, 0);
    EXPECT_EQ(CurrentMap.shakeFramesY, 0);
}

TEST_F(MapCommands, ScrollByTilesOrPixelsBackToThePlayerAndLock) {
    struct Case {
        const char* name;
        int32_t w;
        int32_t dx;
        int32_t remain;
    };
    // A tile is 128 scroll units and a pixel is 4, so 3 tiles are 384 and 3 pixels are 12. The
    // huge case would be 12,800,000,000, far above INT_MAX, and is cut to it.
    const Case cases[] = {
        {"3 tiles", 0, 3, 384},
        {"3 pixels", 0x200, 3, 12},
        // The product with the tile size is taken in 64 bits and limited.
        {"a huge number of tiles", 0, 100000000, INT_MAX},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Read from a variable, as an offset of any size comes.
        SetNumberVariable(Var(3), test.dx);
        Run({Command(281, {test.w, Var(3), 0})});
        // Each case replaces what the one before left to scroll: 384 becomes 12, not 396.
        EXPECT_EQ(CurrentMap.scrollRemainX, test.remain);
        EXPECT_EQ(CurrentMap.scrollDirX, 6);
    }
    // On a map as large as a 20 x 15 screen the return goes to (0, 0) wherever the player is.
    CurrentMap.displayX = 1000;
    CurrentMap.displayY = 0;
    Player.MoveTo(30, 20, true);
    Run({Command(281, {1 | (8 << 4), 0, 0})});
    // From displayX 1000 back to 0 leaves 1000 units in direction 4, to the left; displayY is
    // already 0, so nothing remains there.
    EXPECT_EQ(CurrentMap.scrollRemainX, 1000);
    EXPECT_EQ(CurrentMap.scrollDirX, 4);
    EXPECT_EQ(CurrentMap.scrollRemainY, 0);

    // The wait bit holds the list until the scroll has ended.
    Run({Command(281, {(2 << 4) | 0x100, 2, 0}), Command(281, {2})}, 2);
    EXPECT_EQ(CurrentScreenState.scrollLocked, 0);
    while (CurrentMap.IsScrolling()) CurrentMap.UpdateScroll();
    // The scroll was run to its end by hand, so this one frame is enough for the list to reach its
    // lock.
    world.RunFrame(interpreter);
    EXPECT_EQ(CurrentScreenState.scrollLocked, 1);
    Run({Command(281, {3})});
    EXPECT_EQ(CurrentScreenState.scrollLocked, 0);
}

}  // namespace
