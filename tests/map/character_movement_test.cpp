#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/error_front.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "services/game_random.h"
#include "services/input_state.h"
#include "shell/error_popup.h"
#include "support/map_fixture.h"
#include "support/records_writer.h"

namespace {

using namespace testsupport;

// Characters that may step or stand in the way.
enum class Kind { Event, GraphiclessEvent, ThroughEvent, FullHeightEvent, Player, ThroughPlayer, Follower };

const char* Name(Kind kind) {
    switch (kind) {
        case Kind::Event:
            return "event";
        case Kind::GraphiclessEvent:
            return "graphic-less event";
        case Kind::ThroughEvent:
            return "through event";
        case Kind::FullHeightEvent:
            return "full-height event";
        case Kind::Player:
            return "player";
        case Kind::ThroughPlayer:
            return "through player";
        case Kind::Follower:
            return "follower";
    }
    return "";
}

// An open 20 x 15 map; the player far away in the corner.
void OpenMap() {
    TestMap(20, 15).Apply();
    Player.x = 36;
    Player.y = 26;
}

// Puts a character of `kind` at half tile (x, y): an event into the map, or the player, or a
// follower (who is not through here, so that only the rule that followers never block decides).
void Place(Kind kind, int32_t x, int32_t y) {
    switch (kind) {
        case Kind::Event:
            CurrentMap.events.push_back(EventAt(7, x, y));
            break;
        case Kind::GraphiclessEvent:
            CurrentMap.events.push_back(EventAt(7, x, y, false));
            break;
        case Kind::ThroughEvent:
            CurrentMap.events.push_back(EventAt(7, x, y, true, true));
            break;
        case Kind::FullHeightEvent: {
            Game_Event e = EventAt(7, x, y);
            e.fullHeight = 1;
            CurrentMap.events.push_back(e);
            break;
        }
        case Kind::Player:
        case Kind::ThroughPlayer:
            Player.x = x;
            Player.y = y;
            Player.through = kind == Kind::ThroughPlayer ? 1 : 0;
            break;
        case Kind::Follower:
            Player.followers[0].x = x;
            Player.followers[0].y = y;
            Player.followers[0].through = 0;
            break;
    }
}

// The character that tries the step: the player, a follower or a map event (id 1).
const Game_Character& Mover(Kind kind) {
    static Game_Event event;
    switch (kind) {
        case Kind::Player:
            Player.x = 2, Player.y = 4;
            return Player;
        case Kind::Follower: {
            Game_Character& f = Player.followers[1];
            f.x = 2, f.y = 4, f.through = 0;
            return f;
        }
        default:
            event = EventAt(1, 2, 4, kind != Kind::GraphiclessEvent, kind == Kind::ThroughEvent);
            return event;
    }
}

TEST(CharacterMovement, CanPassForEveryPairOfCharacters) {
    struct Case {
        Kind mover;
        Kind obstacle;
        bool passes;
    };
    // The mover stands at (2, 4) and steps right to (3, 4); the obstacle stands at (4, 4), which
    // overlaps that cell (characters are two half tiles wide).
    const Case cases[] = {
        {Kind::Event, Kind::Event, false},
        {Kind::Event, Kind::GraphiclessEvent, false},  // graphic-less events block other events
        {Kind::Event, Kind::ThroughEvent, true},
        {Kind::Event, Kind::Player, false},
        {Kind::Event, Kind::ThroughPlayer, true},
        {Kind::Event, Kind::Follower, true},           // followers never block
        {Kind::GraphiclessEvent, Kind::Player, true},  // ... and walk through the player
        {Kind::GraphiclessEvent, Kind::Event, false},
        {Kind::ThroughEvent, Kind::Event, true},
        {Kind::Player, Kind::Event, false},
        {Kind::Player, Kind::GraphiclessEvent, true},  // graphic-less events never block the party
        {Kind::Player, Kind::ThroughEvent, true},
        {Kind::Player, Kind::Follower, true},
        {Kind::Follower, Kind::Event, false},
        {Kind::Follower, Kind::GraphiclessEvent, true},
        {Kind::Follower, Kind::Player, true},  // a graphic-less follower passes the player
    };
    for (const Case& c : cases) {
        MapGlobals globals;
        OpenMap();
        Place(c.obstacle, 4, 4);
        const Game_Character& mover = Mover(c.mover);
        EXPECT_EQ(mover.CanPass(2, 4, kDirectionRight), c.passes) << Name(c.mover) << " -> " << Name(c.obstacle);
    }
}

TEST(CharacterMovement, CollisionRowsAndFullHeight) {
    MapGlobals globals;
    OpenMap();
    Place(Kind::Event, 4, 5);  // one half row lower: no overlap for an ordinary event
    EXPECT_TRUE(Mover(Kind::Event).CanPass(2, 4, kDirectionRight));
    CurrentMap.events.clear();
    Place(Kind::FullHeightEvent, 4, 5);  // reaches up into row 4
    EXPECT_FALSE(Mover(Kind::Event).CanPass(2, 4, kDirectionRight));
    CurrentMap.events.clear();

    // A through character is refused only targets outside the map; a full-height one with half
    // steps tests again from the half row above, so it cannot step up off row 0 either.
    Game_Event ghost = EventAt(1, 0, 0, true, true);
    EXPECT_TRUE(ghost.CanPass(0, 0, kDirectionDown));
    EXPECT_FALSE(ghost.CanPass(0, 0, kDirectionUp));
    ghost.fullHeight = 1;
    EXPECT_FALSE(ghost.CanPass(0, 0, kDirectionUp));  // (0, -1) is valid, (0, -2) is not
    EXPECT_TRUE(ghost.CanPass(0, 1, kDirectionUp));

    // IsFreeForPlayer: solid events with a graphic over the position or half a tile left of it.
    Place(Kind::Event, 4, 4);
    CurrentMap.events.push_back(EventAt(8, 10, 4, false));
    CurrentMap.events.push_back(EventAt(9, 14, 4, true, true));
    EXPECT_FALSE(IsFreeForPlayer(4, 4));
    EXPECT_FALSE(IsFreeForPlayer(5, 4));
    EXPECT_TRUE(IsFreeForPlayer(3, 4));
    EXPECT_TRUE(IsFreeForPlayer(4, 5));
    EXPECT_TRUE(IsFreeForPlayer(10, 4));
    EXPECT_TRUE(IsFreeForPlayer(14, 4));
}

TEST(CharacterMovement, StraightAndDiagonalSteps) {
    MapGlobals globals;
    OpenMap();
    Game_Event e = EventAt(1, 4, 4);
    e.MoveRight(true);
    EXPECT_EQ(e.x, 5);
    EXPECT_EQ(e.direction, kDirectionRight);
    EXPECT_EQ(e.lastMoveDirection, kDirectionRight);
    e.MoveLowerRight(true);
    EXPECT_EQ(e.x, 6);
    EXPECT_EQ(e.y, 5);
    EXPECT_EQ(e.direction, kDirectionLowerRight);

    // A blocked step still turns first.
    CurrentMap.events.push_back(EventAt(2, 6, 4));
    e.MoveUp(true);
    EXPECT_EQ(e.y, 5);
    EXPECT_EQ(e.direction, kDirectionUp);

    // The player's steps are recorded for the followers.
    Player.x = 10;
    Player.y = 10;
    Player.MoveLeft(true);
    Player.MoveUpperLeft(true);
    EXPECT_EQ(Player.stepHistory, (std::vector<int32_t>{kDirectionUpperLeft, kDirectionLeft}));
    EXPECT_EQ(Player.playerFlag, 1);
}

TEST(CharacterMovement, StepsDropOffsetsThatWouldHangIntoBlockedCells) {
    MapGlobals globals;
    OpenMap();
    CurrentMap.events.push_back(EventAt(2, 7, 4));
    Game_Event e = EventAt(1, 4, 4);
    e.pixelOffsetX = 5;
    e.MoveRight(true);  // the step is free, the one after it is not
    EXPECT_EQ(e.x, 5);
    EXPECT_EQ(e.pixelOffsetX, 0);

    e = EventAt(1, 10, 4);
    e.pixelOffsetX = 5;
    e.MoveLeft(true);  // a free step left keeps the offset
    EXPECT_EQ(e.x, 9);
    EXPECT_EQ(e.pixelOffsetX, 5);
    e.MoveLeft(true);  // blocked by the event at 7
    EXPECT_EQ(e.x, 9);
    EXPECT_EQ(e.pixelOffsetX, 0);
}

TEST(CharacterMovement, BlockedDiagonalSlidesOnlyWhenAllowed) {
    MapGlobals globals;
    OpenMap();
    // An event at (6, 5) blocks the diagonal cell (5, 5) of a step down-right from (4, 4), but
    // neither (4, 5) nor (5, 4).
    CurrentMap.events.push_back(EventAt(2, 6, 5));
    Game_Event e = EventAt(1, 4, 4);
    e.MoveLowerRight(true);
    EXPECT_EQ(e.x, 4);
    EXPECT_EQ(e.y, 4);
    EXPECT_EQ(e.direction, kDirectionLowerRight);

    e.slideAlways = 1;
    e.MoveLowerRight(true);  // slides down first
    EXPECT_EQ(e.x, 4);
    EXPECT_EQ(e.y, 5);
    EXPECT_EQ(e.lastMoveDirection, kDirectionDown);
    EXPECT_EQ(e.direction, kDirectionLowerRight);  // keeps the diagonal facing

    e.y = 4;  // the last move went down: now the horizontal axis goes first
    e.MoveLowerRight(true);
    EXPECT_EQ(e.x, 5);
    EXPECT_EQ(e.y, 4);
    EXPECT_EQ(e.lastMoveDirection, kDirectionRight);
}

TEST(CharacterMovement, SeededRandomMoves) {
    // From seed 1 the generator draws 16807, 282475249, 1622650073, 984943658, 1144108930,
    // 470211272, 101027544, 1457850878.
    struct Run {
        int directions;
        std::vector<int32_t> steps;
    };
    const Run runs[] = {
        {8, {9, 4, 4, 6, 6, 2, 2, 7}},  // remainder mod 8: 7 up-right, 1 left, 2 right, 0 down, 6 up-left
        {4, {8, 4, 4, 6, 6, 2, 2, 6}},  // remainder mod 4: 3 up, 1 left, 2 right, 0 down
    };
    for (const Run& run : runs) {
        MapGlobals globals;
        TheBasicSettings.byteSettings[BasicSettings::kByteMoveDirections] = static_cast<int8_t>(run.directions);
        OpenMap();
        GameRandom(kRandomSet, 1);
        Game_Event e = EventAt(1, 10, 10);
        std::vector<int32_t> steps;
        for (int i = 0; i < 8; ++i) {
            e.MoveRandom();
            steps.push_back(e.lastMoveDirection);
        }
        EXPECT_EQ(steps, run.steps) << run.directions << " directions";
    }
    MapGlobals globals;
    TheBasicSettings.byteSettings[BasicSettings::kByteMoveDirections] = 6;  // no movement directions
    OpenMap();
    Game_Event e = EventAt(1, 10, 10);
    e.MoveRandom();
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 10);
}

TEST(CharacterMovement, ApproachAndFlee) {
    struct Case {
        int directions;
        uint32_t seed;
        int32_t playerX, playerY;
        bool away;
        int32_t x, y;  // where the event at (10, 10) ends
        const char* what;
    };
    const Case cases[] = {
        {8, 1, 6, 6, false, 9, 9, "eight ways: diagonal toward"},
        {8, 1, 10, 4, false, 10, 9, "eight ways: straight up"},
        {4, 1, 6, 6, false, 10, 9, "four ways, tie: an odd draw favours the vertical axis"},
        {4, 2, 6, 6, false, 9, 10, "four ways, tie: an even draw favours the horizontal axis"},
        {8, 1, 6, 6, true, 11, 11, "eight ways: diagonal away"},
        {8, 1, 2, 9, true, 11, 10, "eight ways: more than three times farther on x flees straight"},
        {4, 1, 6, 6, true, 10, 11, "four ways away, tie: vertical first"},
    };
    for (const Case& c : cases) {
        MapGlobals globals;
        TheBasicSettings.byteSettings[BasicSettings::kByteMoveDirections] = static_cast<int8_t>(c.directions);
        OpenMap();
        Player.x = c.playerX;
        Player.y = c.playerY;
        GameRandom(kRandomSet, c.seed);
        Game_Event e = EventAt(1, 10, 10);
        if (c.away)
            e.MoveAwayFromPlayer();
        else
            e.MoveTowardPlayer();
        EXPECT_EQ(e.x, c.x) << c.what;
        EXPECT_EQ(e.y, c.y) << c.what;
    }

    // Four ways: when the first axis is blocked the other one is tried.
    MapGlobals globals;
    TheBasicSettings.byteSettings[BasicSettings::kByteMoveDirections] = 4;
    OpenMap();
    Player.x = 4;
    Player.y = 8;
    CurrentMap.events.push_back(EventAt(2, 8, 10));
    Game_Event e = EventAt(1, 10, 10);
    e.MoveTowardPlayer();
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 9);
}

TEST(CharacterMovement, MovesTowardEventsFindTheirTargetsWithoutASearch) {
    MapGlobals globals;
    OpenMap();
    // A map where every event steps toward the last one every frame.
    constexpr int32_t kEvents = 1000;
    for (int32_t id = 0; id < kEvents; ++id) CurrentMap.events.push_back(EventAt(id, 2, 2, true, true));
    CurrentMap.events.back().x = 30;
    const uint64_t before = MoveTargetEventsLookedAt();
    for (Game_Event& e : CurrentMap.events) e.MoveTowardTarget(true, kEvents - 1, 0);
    EXPECT_LE(MoveTargetEventsLookedAt() - before, 2u * kEvents);
    EXPECT_EQ(CurrentMap.events.front().x, 3);
    // Ids that repeat: the first event with the id is the target, as a search from the front finds.
    CurrentMap.events[5].characterId = kEvents - 1;
    CurrentMap.events[5].x = 0;
    CurrentMap.events.IdsChanged();
    Game_Event& mover = CurrentMap.events[10];
    mover.x = 2;
    EXPECT_TRUE(mover.MoveTowardTarget(true, kEvents - 1, 0));
    EXPECT_EQ(mover.x, 1);
}

TEST(CharacterMovement, MoveTowardTarget) {
    MapGlobals globals;
    OpenMap();
    Game_Event e = EventAt(1, 6, 6);
    EXPECT_FALSE(e.MoveTowardTarget(true, 5, 0));  // a map without events has no target
    CurrentMap.events.push_back(EventAt(5, 2, 2, true, true));
    EXPECT_FALSE(e.MoveTowardTarget(true, -1, 0));
    EXPECT_FALSE(e.MoveTowardTarget(true, 99, 0));  // no such event
    EXPECT_FALSE(e.MoveTowardTarget(true, -8, 0));  // no sixth follower
    EXPECT_TRUE(e.MoveTowardTarget(true, 5, 0));
    EXPECT_EQ(e.x, 5);
    EXPECT_EQ(e.y, 5);
    // A target a quarter tile or more off its cell counts as the next half tile on both axes:
    // at (4, 4) with such an offset it stands where e stands.
    CurrentMap.events[0].x = 4;
    CurrentMap.events[0].y = 4;
    CurrentMap.events[0].pixelOffsetX = 8;
    EXPECT_FALSE(e.MoveTowardTarget(true, 5, 0));
    CurrentMap.events[0].pixelOffsetX = 7;
    EXPECT_TRUE(e.MoveTowardTarget(true, 5, 0));
    EXPECT_EQ(e.x, 4);
    EXPECT_EQ(e.y, 4);
    e.x = e.y = 5;
    Player.followers[2].x = 5;
    Player.followers[2].y = 9;
    EXPECT_TRUE(e.MoveTowardTarget(true, -5, 0));
    EXPECT_EQ(e.y, 6);
    EXPECT_TRUE(e.MoveTowardTarget(false, 1, 1));  // the tile (1, 1): half tile (2, 2)
    EXPECT_EQ(e.x, 4);
    EXPECT_EQ(e.y, 5);
    e.x = 2;
    e.y = 2;
    EXPECT_FALSE(e.MoveTowardTarget(false, 1, 1));
}

TEST(CharacterMovement, Turns) {
    MapGlobals globals;
    OpenMap();
    Game_Event e = EventAt(1, 10, 10);
    e.direction = kDirectionUp;
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        e.TurnRight90();
        seen.push_back(e.direction);
    }
    EXPECT_EQ(seen, (std::vector<int>{9, 6, 3, 2, 1, 4, 7, 8}));
    e.TurnLeft90();
    EXPECT_EQ(e.direction, kDirectionUpperLeft);

    // Four-direction char-chips: quarter turns among the straight directions, diagonals made
    // straight by the current facing.
    e.eightDirectionChips = 0;
    e.direction = kDirectionDown;
    e.TurnRight90();
    EXPECT_EQ(e.direction, kDirectionLeft);
    e.TurnLowerRight();
    EXPECT_EQ(e.direction, kDirectionRight);  // facing left: right
    e.TurnLowerRight();
    EXPECT_EQ(e.direction, kDirectionDown);
    e.direction = kDirectionUpperLeft;  // a facing from elsewhere stays
    e.TurnRight90();
    EXPECT_EQ(e.direction, kDirectionUpperLeft);
    e.eightDirectionChips = 1;

    // TurnByAngle: tenths of a degree clockwise from up, eight sectors.
    const struct {
        int32_t dx, dy;
        int direction;
    } angles[] = {{0, -5, 8}, {5, -5, 9}, {5, 0, 6},   {5, 5, 3},   {0, 5, 2},
                  {-5, 5, 1}, {-5, 0, 4}, {-5, -5, 7}, {1, -10, 8}, {10, -6, 9}};
    for (const auto& a : angles) {
        e.TurnByAngle(a.dx, a.dy);
        EXPECT_EQ(e.direction, a.direction) << a.dx << "," << a.dy;
    }

    // Toward and away from the player; directionFix holds every turn.
    Player.x = 12;
    Player.y = 12;
    e.TurnTowardPlayer();
    EXPECT_EQ(e.direction, kDirectionLowerRight);
    e.TurnAwayFromPlayer();
    EXPECT_EQ(e.direction, kDirectionUpperLeft);
    TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = 200;
    e.TurnAwayFromPlayer();
    EXPECT_EQ(e.direction, kDirectionUp);
    Player.x = 4;
    Player.y = 10;
    e.TurnTowardPlayer();
    EXPECT_EQ(e.direction, kDirectionLeft);
    Player.x = 10;
    Player.y = 4;
    Player.pixelOffsetY = 8;  // counts as row 5: still straight up
    e.TurnTowardPlayer();
    EXPECT_EQ(e.direction, kDirectionUp);
    e.directionFix = 1;
    e.stopCount = 9;
    e.TurnDown();
    EXPECT_EQ(e.direction, kDirectionUp);
    EXPECT_EQ(e.stopCount, 9);
}

TEST(CharacterMovement, MoveToClampsToTheMap) {
    MapGlobals globals;
    OpenMap();
    ErrorPopupHistory().clear();
    Game_Event e = EventAt(1, 0, 0);
    e.pixelOffsetX = 5;
    e.lockedDirection = 4;
    e.MoveTo(3, 4, false);
    EXPECT_EQ(e.x, 6);
    EXPECT_EQ(e.y, 8);
    EXPECT_EQ(e.realX, 6 * 64);
    EXPECT_EQ(e.pixelOffsetX, 0);
    EXPECT_EQ(e.lockedDirection, 0);
    EXPECT_TRUE(ErrorPopupHistory().empty());

    e.MoveTo(50, 3, false);  // tiles: onto the last column
    EXPECT_EQ(e.x, 38);
    EXPECT_EQ(e.y, 6);
    e.MoveTo(50, 3, true);  // half tiles: onto the last tile as well
    EXPECT_EQ(e.x, 38);
    EXPECT_EQ(e.y, 3);
    e.MoveTo(-3, INT_MAX, true);
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 28);
    ASSERT_EQ(ErrorPopupHistory().size(), 3u);
    EXPECT_NE(ErrorPopupHistory()[0].find("[X50 Y3](Map1)"), std::string::npos);
    EXPECT_NE(ErrorPopupHistory()[0].find("[19,14]"), std::string::npos);
}

TEST(CharacterMovement, PixelMoves) {
    MapGlobals globals;
    OpenMap();
    Game_Event e = EventAt(1, 4, 4);
    e.MoveByPixels(32, 0);  // one tile: exactly two half tiles, the offset unchanged
    EXPECT_EQ(e.x, 6);
    EXPECT_EQ(e.pixelOffsetX, 0);
    EXPECT_EQ(e.realX, 6 * 64);
    EXPECT_EQ(e.pixelCellChanged, 1);
    EXPECT_EQ(e.pixelDeltaX, 32);

    e.MoveByPixels(10, 0);
    EXPECT_EQ(e.pixelOffsetX, 10);
    e.MoveByPixels(10, 0);  // past the half tile: the next cell and 4 pixels into it
    EXPECT_EQ(e.x, 7);
    EXPECT_EQ(e.pixelOffsetX, 4);
    EXPECT_EQ(e.realX, 7 * 64 + 16);
    e.MoveByPixels(-7, 0);
    EXPECT_EQ(e.x, 6);
    EXPECT_EQ(e.pixelOffsetX, 13);
    EXPECT_EQ(e.realX, 6 * 64 + 52);
    EXPECT_EQ(e.pixelMoveTotalX, 32 + 10 + 10 - 7);

    // Blocked on the right: the offset that would hang into the blocked cell is dropped.
    CurrentMap.events.push_back(EventAt(2, 8, 4));
    e.MoveByPixels(4, 0);
    EXPECT_EQ(e.x, 6);
    EXPECT_EQ(e.pixelOffsetX, 0);
    EXPECT_EQ(e.realX, 6 * 64);
    // With an x offset a move down also needs the cell to the right of the one below.
    e.pixelOffsetX = 3;
    e.realX += 12;
    e.MoveByPixels(0, 5);
    EXPECT_EQ(e.pixelOffsetY, 5);
    EXPECT_EQ(e.realY, 4 * 64 + 20);
    CurrentMap.events.push_back(EventAt(3, 8, 5));
    e.MoveByPixels(0, 3);
    EXPECT_EQ(e.pixelOffsetY, 0);
    EXPECT_EQ(e.realY, 4 * 64);
}

TEST(CharacterMovement, HugePixelMovesEndQuickly) {
    MapGlobals globals;
    TestMap(10, 8).Apply();
    Player.x = 16;  // out of the way
    Player.y = 14;
    Game_Event e = EventAt(1, 4, 4);
    e.MoveByPixels(INT_MAX, 0);  // a bounded map: up to the edge
    EXPECT_EQ(e.x, 18);
    EXPECT_EQ(e.pixelOffsetX, 0);
    e.MoveByPixels(INT_MIN, INT_MIN);
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);

    CurrentMap.loopX = CurrentMap.loopY = 1;
    // A looping axis repeats every 320 pixels: INT_MAX moves like its remainder, 127 pixels.
    Game_Event f = EventAt(1, 4, 4);
    f.MoveByPixels(INT_MAX, 0);
    EXPECT_EQ(f.x, 4 + 7);
    EXPECT_EQ(f.pixelOffsetX, 15);
    EXPECT_EQ(f.pixelMoveTotalX, 127);
}

TEST(CharacterMovement, PlayerPixelMovesMoveTheCamera) {
    MapGlobals globals;
    TestMap(40, 30).Apply();
    Player.x = 40;  // 640 pixels: beyond the screen centre
    Player.y = 20;
    Player.realX = HalfTilesToQuarterPixels(40);
    Player.realY = HalfTilesToQuarterPixels(20);
    Player.MoveByPixels(8, 0);
    EXPECT_EQ(CurrentMap.displayX, 32);
    CurrentScreenState.scrollLocked = 1;
    Player.MoveByPixels(8, 0);
    EXPECT_EQ(CurrentMap.displayX, 32);
}

TEST(CharacterMovement, ForcedRoutesAndTheEventLock) {
    MapGlobals globals;
    OpenMap();
    Game_Event e = EventAt(1, 10, 10);
    MoveRoute page;
    page.commands.resize(3);
    e.route = page;
    e.routeIndex = 2;
    e.routeWait = 9;
    e.lockedDirection = 4;
    MoveRoute first;
    first.commands.resize(1);
    e.ForceMoveRoute(first);
    EXPECT_EQ(e.routeForced, 1);
    // The route starts at once: its first command, a step down, is under way.
    EXPECT_EQ(e.y, 11);
    EXPECT_EQ(e.routeIndex, 1);
    EXPECT_EQ(e.routeWait, 0);
    EXPECT_EQ(e.lockedDirection, 0);
    EXPECT_EQ(e.savedRoute.commands.size(), 3u);
    EXPECT_EQ(e.savedRouteIndex, 2);
    MoveRoute second;
    second.commands.resize(2);
    e.ForceMoveRoute(second);  // the page's route stays the saved one
    EXPECT_EQ(e.route.commands.size(), 2u);
    EXPECT_EQ(e.savedRoute.commands.size(), 3u);

    Player.x = 4;
    Player.y = 10;
    e.direction = kDirectionDown;
    e.Lock();
    EXPECT_TRUE(e.IsLocked());
    EXPECT_EQ(e.direction, kDirectionLeft);
    e.Lock();  // a second lock keeps the first facing
    e.Unlock();
    EXPECT_FALSE(e.IsLocked());
    EXPECT_EQ(e.direction, kDirectionDown);
}

// ---- A crowded map, frame by frame ----

// Basic byte setting: 1 for whole-tile steps.
constexpr size_t kCrowdByteWholeTileSteps = 8;

// FNV-1a over the values, 32 bits.
uint32_t CrowdHash(uint32_t hash, int64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash ^= static_cast<uint32_t>((value >> (8 * i)) & 0xFF);
        hash *= 16777619u;
    }
    return hash;
}

// Where everyone stands and faces, and what lets them pass.
uint32_t CrowdState() {
    uint32_t hash = 2166136261u;
    auto add = [&](const Game_Character& c) {
        for (int64_t v :
             {int64_t{c.x}, int64_t{c.y}, int64_t{c.direction}, int64_t{c.through}, int64_t{c.realX}, int64_t{c.realY}})
            hash = CrowdHash(hash, v);
    };
    for (const Game_Event& e : CurrentMap.events) add(e);
    add(Player);
    for (const Game_Character& f : Player.followers) add(f);
    return hash;
}

// Event i of the crowd: every kind of autonomous move and route, some without a graphic, some
// full-height, some through, some starting on touch.
MapEventData CrowdEvent(int i, int32_t width, int32_t height) {
    EventPage page = Page({Command(-1)});
    page.graphicFile = i % 7 == 3 ? "" : "npc.png";
    page.condition.startType = static_cast<uint8_t>(i % 9 == 4 ? kPageTriggerEventTouch : kPageTriggerActionKey);
    page.route.moveType = static_cast<int16_t>(1 + i % 3);
    page.route.moveFrequency = static_cast<int16_t>(i % 2);
    page.route.moveSpeed = static_cast<int16_t>(4 + i % 3);
    page.route.routeFlags = kRouteRepeat | kRouteSkipBlocked;
    uint8_t options = page.route.options;
    if (i % 5 == 1) options |= 1 << 5;   // full height
    if (i % 11 == 6) options |= 1 << 3;  // through
    page.route.options = options;
    switch (i % 4) {
        case 0:
            page.route.commands = {Step(16), Step(17), Step(21, {1, 0}), Step(19)};
            break;
        case 1:
            page.route.commands = {Step(5), Step(18), Step(0), Step(6)};
            break;
        case 2:
            page.route.commands = {Step(53, {(i * 31) % 500}), Step(16), Step(21, {-1, 1})};
            break;
        default:
            page.route.commands = {Step(3), Step(2), Step(1), Step(54, {(i * 7) % width, (i * 3) % height})};
            break;
    }
    return Event(i, 1 + (i * 7) % (width - 2), 1 + (i * 13) % (height - 2), {page});
}

// 500 events walk a walled map around the player and its five followers; the collision test
// decides every step. The hashes of everyone's positions every 16 frames were recorded from the
// collision test that compared each mover with every event, so any shortcut in it must give the
// same crowd, step for step.
TEST(CharacterMovement, CrowdedMapWalksAlikeFrameByFrame) {
    struct Variant {
        const char* name;
        bool loops;
        bool wholeTiles;
        std::vector<uint32_t> hashes;
    };
    const Variant variants[] = {
        {"bounded, half-tile steps",
         false,
         false,
         {0x7F49981D, 0xB06C1D64, 0x1706017F, 0x6C3C5543, 0xC4A88B81, 0x4CE98E86, 0x7CBF2D72, 0x3333E0F2, 0xF6EADF71,
          0x32BBDD3C, 0xDDC10DCC, 0xB235AC65, 0xB4DEECE4, 0xD6B9B3B8, 0xBFA4B42C}},
        {"looping, whole-tile steps",
         true,
         true,
         {0x2D61E8F0, 0xBAD1823E, 0xF9A62CE6, 0x7FC9E2E8, 0x73B1D0DF, 0x4E702770, 0x7E4F92EF, 0x8470E365, 0x8A54CFF1,
          0xE2773D0F, 0x8436F97A, 0x7112EE6E, 0x3D3332D9, 0xB4EE425E, 0x096379D3}},
    };
    const InputState keptInput = TheInputState;
    for (const Variant& v : variants) {
        MapGlobals globals;
        TheBasicSettings.byteSettings[kCrowdByteWholeTileSteps] = v.wholeTiles ? 1 : 0;
        constexpr int32_t kWidth = 60, kHeight = 45;
        TestMap map(kWidth, kHeight);
        map.SetFlags(TestMap::TileChip(5), kTileWall);
        for (int32_t x = 0; x < kWidth; ++x)
            for (int32_t y = 0; y < kHeight; ++y)
                if ((x * 7 + y * 3) % 23 == 0) map.SetTile(0, x, y, 5);
        map.Loop(v.loops, v.loops).Apply();
        GameRandom(kRandomSet, 12345);
        constexpr int kCrowd = 500;
        CurrentMap.events.reserve(kCrowd);
        for (int i = 0; i < kCrowd; ++i) {
            const MapEventData record = CrowdEvent(i, kWidth, kHeight);
            CurrentMap.mapData.events.push_back(record);
            CurrentMap.events.emplace_back(1, record);
        }
        Player.ApplyChipSettings();
        Player.MoveTo(60, 44, true);
        for (Game_Character& follower : Player.followers) follower.graphicFile = "friend.png";
        Player.ResetFollowers();
        TheInputState = InputState();
        static constexpr int kCircle[4] = {6, 2, 4, 8};
        std::vector<uint32_t> hashes;
        for (int frame = 1; frame <= 240; ++frame) {
            TheInputState.dir8 = TheInputState.dir4 = kCircle[(frame / 40) % 4];
            CurrentMap.Update();
            Player.Update(1, 1);
            GameEventList& events = CurrentMap.events;
            // Disturbances: erasures, placements, new events, through switched by forced routes,
            // jumps and pixel moves, and two events put outside the map.
            if (frame == 30)
                for (int i = 0; i < 40; i += 2) events[static_cast<size_t>(i)].EraseOverTime(i % 4 == 0 ? 0 : 8);
            if (frame == 60)
                for (int i = 100; i < 130; ++i)
                    events[static_cast<size_t>(i)].MoveTo(Player.x + i % 6, Player.y + 2, true);
            if (frame == 90) {
                for (int i = kCrowd; i < kCrowd + 12; ++i) {
                    const MapEventData record = CrowdEvent(i, kWidth, kHeight);
                    CurrentMap.mapData.events.push_back(record);
                    events.emplace_back(1, record);
                }
            }
            if (frame == 120) {
                for (int i = 200; i < 260; i += 3) {
                    events[static_cast<size_t>(i)].ForceMoveRoute(
                        Route({Step(i % 2 == 0 ? 38 : 39), Step(16), Step(21, {2, -1})}));
                }
            }
            if (frame == 150) {
                for (int i = 300; i < 320; ++i) events[static_cast<size_t>(i)].MoveByPixels(40 - i % 80, 17 - i % 35);
                events[7].x = -3 * 2 * kWidth - 5;
                events[8].y = 2 * kHeight + 3;
            }
            if (frame == 180) events.erase(events.begin() + 400, events.begin() + 410);
            if (frame % 16 == 0) hashes.push_back(CrowdState());
        }
        EXPECT_EQ(hashes, v.hashes) << v.name;
    }
    TheInputState = keptInput;
}

}  // namespace
