// Collision and movement of characters: CanPass, the eight steps with their wall slide, random,
// approaching and fleeing moves, jumps, turns, placement, free pixel moves, forced routes and the
// facing lock of a running event. Moves change the grid position and the facing only; the drawn
// position follows in the per-frame update.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "map/game_character.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/map_arithmetic.h"
#include "platform/crt.h"
#include "services/game_random.h"
#include "state/screen_state.h"

namespace {

// Games before this data version flee and turn away in four directions only.
constexpr int kEightWayFleeVersion = 220;
constexpr int kEightWays = 8;
constexpr int kFourWays = 4;
// A pixel offset of a quarter tile or more counts the target as standing on the next half tile.
constexpr int kQuarterTileDivisor = 4;

// Meant for the four diagonals. Any other direction falls through to right here and to up in
// VerticalPart, so callers check or know that d is diagonal first.
int HorizontalPart(int d) {
    return (d == kDirectionLowerLeft || d == kDirectionUpperLeft) ? kDirectionLeft : kDirectionRight;
}
int VerticalPart(int d) {
    return (d == kDirectionLowerLeft || d == kDirectionLowerRight) ? kDirectionDown : kDirectionUp;
}
// Directions are numbered like a numeric keypad, where opposite keys add up to 10: 2 and 8, 4 and
// 6, 1 and 9, 3 and 7.
int Opposite(int d) {
    return 10 - d;
}

bool IsDiagonal(int d) {
    return d == 1 || d == 3 || d == 7 || d == 9;
}
bool IsStraight(int d) {
    return d == 2 || d == 4 || d == 6 || d == 8;
}

// Draws the game generator's next number.
uint32_t NextRandom() {
    return GameRandom(kRandomNext);
}

// Map events looked at to find the targets of moves toward a character.
uint64_t TargetEventsLookedAt = 0;

// The character a CharacterId names for a targeted move: a map event by id, the player or a
// present follower; null for anything else.
const Game_Character* FindTargetCharacter(int32_t id) {
    if (id >= 0) {
        // Found through the list's index of ids (the first event with the id, as a search from the
        // front finds it): every event of a map may step toward another every frame, and a search
        // per step would cost the square of the events.
        ++TargetEventsLookedAt;
        return CurrentMap.events.Find(id);
    }
    if (id == kCharacterPlayer) return &Player;
    // Follower ids count downward from kCharacterFirstFollower: that id itself gives index 0, the
    // id one below it gives 1. The checks on the next line reject ids above the first follower and
    // indexes past the present followers.
    int follower = kCharacterFirstFollower - id;
    if (id <= kCharacterFirstFollower && follower < static_cast<int>(Player.followers.size()))
        return &Player.followers[static_cast<size_t>(follower)];
    return nullptr;
}

// The largest pixel move that can matter on one axis of `tiles` tiles: a move on a looping axis
// repeats every map length, so only its remainder is walked; one on a bounded axis stops at the
// map's edge. This keeps the cell-by-cell walk short whatever distance is asked for.
int32_t BoundPixelMove(int32_t d, int32_t tiles, bool loops) {
    // Both factors are raised to at least 1, so the remainder below never divides by zero, and the
    // product is formed in 64 bits.
    const int64_t length = int64_t{std::max(tiles, 1)} * std::max(TileSize, 1);
    int64_t v = d;
    // The remainder keeps the sign of the move. With 20 tiles of 32 pixels the length is 640, so
    // 1300 becomes 20 and -1300 becomes -20. On a bounded axis the same 1300 is cut to 672, one
    // tile more than the map.
    if (loops) return static_cast<int32_t>(v % length);
    return static_cast<int32_t>(std::clamp<int64_t>(v, -(length + TileSize), length + TileSize));
}

}  // namespace

// A direction without a horizontal part, 0 included, gives no shift. Jump relies on this when it
// passes direction 0 to CanPass to test the landing cell itself.
int32_t DirectionStepX(int d, int32_t unit) {
    if (d == kDirectionLowerRight || d == kDirectionRight || d == kDirectionUpperRight) return unit;
    if (d == kDirectionLowerLeft || d == kDirectionLeft || d == kDirectionUpperLeft) return -unit;
    return 0;
}

int32_t DirectionStepY(int d, int32_t unit) {
    if (d == kDirectionLowerLeft || d == kDirectionDown || d == kDirectionLowerRight) return unit;
    if (d == kDirectionUpperLeft || d == kDirectionUp || d == kDirectionUpperRight) return -unit;
    return 0;
}

// ---- Collision ----

bool Game_Character::CanPass(int32_t px, int32_t py, int d) const {
    // The second test below is needed for half-tile steps only. With whole-tile steps CanPassOnce
    // itself looks at the row above, in its row test for full-height events.
    if (!CanPassOnce(px, py, d)) return false;
    // A full-height character covers the half row above as well.
    if (fullHeight && stepUnit == 1) return CanPassOnce(px, py - 1, d);
    return true;
}

// Tests one step from (px, py), in half tiles, in the order map range, through flag, terrain,
// events, player. Nothing is changed on the character, so callers may probe cells it does not
// stand on, as MoveDiagonal does.
bool Game_Character::CanPassOnce(int32_t px, int32_t py, int d) const {
    const Game_MapState& map = CurrentMap;
    const int32_t w2 = 2 * map.Width();
    const int32_t h2 = 2 * map.Height();
    if (w2 <= 0 || h2 <= 0) return false;
    const int32_t s = stepUnit;
    int32_t nx = SaturateInt32(int64_t{px} + DirectionStepX(d, s));
    int32_t ny = SaturateInt32(int64_t{py} + DirectionStepY(d, s));
    // The range test sees the target before it is wrapped. It also comes before the through test,
    // so a character that passes through everything is still held to the range IsValid accepts.
    if (!map.IsValid(nx, ny, fullHeight != 0)) return false;
    // The remainder of a negative number is negative in C++, hence the added length. With 40 half
    // columns, -1 becomes 39 and 40 becomes 0.
    if (map.loopX) nx = static_cast<int32_t>((int64_t{nx} % w2 + w2) % w2);
    if (map.loopY) ny = static_cast<int32_t>((int64_t{ny} % h2 + h2) % h2);
    if (through) return true;
    // Terrain must agree on both sides: the cell left must allow the direction, and the cell
    // entered must allow the opposite one.
    if (!map.IsPassable(px, py, d, s, fullHeight != 0) || !map.IsPassable(nx, ny, Opposite(d), s, fullHeight != 0))
        return false;

    const bool partyMember = isPlayer || isFollower;
    const int32_t rowHere = ny % h2;
    // The events in the way are looked for only where they could stand: in the columns and rows
    // below, as the index of events by cell finds them.
    const int32_t columns[3] = {(nx - 1 + w2) % w2, nx, (nx + 1) % w2};
    // These rows are a superset of the ones that can block. The exact row test, which depends on
    // the heights of both characters, is made for each found event below.
    const int32_t rows[4] = {rowHere, ny, (ny + 1) % h2, (ny - 1) % h2};
    // The update has to come before the query, because events may have moved and the map size may
    // differ since the index was last used.
    map.eventCells.Update(map.events.Entries(), w2, h2);
    const bool blocked = map.eventCells.AnyNear(columns, rows, [&](size_t n) {
        const Game_Event& e = map.events[n];
        // A character does not block itself. Events are told apart by characterId, not by address.
        if (e.characterId == characterId || e.through) return false;
        const int32_t ey = static_cast<int32_t>((int64_t{e.y} + h2) % h2);
        const int32_t ex = static_cast<int32_t>((int64_t{e.x} + w2) % w2);
        // A low event blocks from its own row alone. A full-height one also covers the half row
        // above it, so standing at ny + 1 it still reaches into ny.
        bool inRow = ey == rowHere;
        if (e.fullHeight)
            inRow = inRow || ey == ny || ey == (ny + 1) % h2 || (s == 2 && fullHeight && ey == (ny - 1) % h2);
        // Columns one half tile to either side count too, since characters are two half tiles
        // wide. With nx = 10, events at 9, 10 and 11 are in the way, while one at 8 or 12 is
        // clear.
        const bool inColumn = ex == columns[0] || ex == nx || ex == columns[2];
        // Graphic-less events block other events but never the party.
        return inRow && inColumn && (!partyMember || e.HasGraphic());
    });
    if (blocked) return false;

    // The player is not among the map's events and needs its own test, with the same three
    // columns. Followers take this branch as well, as they are not the player.
    if (!isPlayer) {
        const Game_Player& p = Player;
        const bool rows = p.y % h2 == ny || (p.fullHeight && (p.y - 1 + h2) % h2 == ny);
        const int32_t pxm = p.x % w2;
        const bool columns = pxm == (nx + 1) % w2 || pxm == nx % w2 || pxm == (nx - 1 + w2) % w2;
        // A graphic-less character walks through the player.
        if (rows && columns && !p.through && HasGraphic()) return false;
    }
    // Followers never block.
    return true;
}

uint64_t MoveTargetEventsLookedAt() {
    return TargetEventsLookedAt;
}

// Looks at events alone, not at terrain or map edges, and skips those without a graphic as
// CanPassOnce does for the party. A map without size counts as free here, whereas CanPassOnce
// treats it as blocked.
bool IsFreeForPlayer(int32_t px, int32_t py) {
    const Game_MapState& map = CurrentMap;
    const int32_t w2 = 2 * map.Width();
    const int32_t h2 = 2 * map.Height();
    if (w2 <= 0 || h2 <= 0) return true;
    for (const Game_Event& e : map.events) {
        if (e.through || !e.HasGraphic()) continue;
        const int32_t ey = static_cast<int32_t>((int64_t{e.y} + h2) % h2);
        bool rows = ey == py % h2;
        if (e.fullHeight) rows = rows || ey == py || ey == (py + 1) % h2 || ey == (py - 1 + h2) % h2;
        const int32_t ex = e.x % w2;
        // Two columns are tested, px and the one to its left, wrapped at the map's edge: with 40
        // half columns and px = 0 they are 0 and 39.
        const bool columns = ex == px || ex == (px - 1 + w2) % w2;
        if (rows && columns) return false;
    }
    return true;
}

// ---- Turns ----

void Game_Character::FaceDirection(int d) {
    // All the turn methods end here, so a fixed direction blocks every one of them, and stopCount
    // is then left alone too. Unlock is the exception that writes the facing directly.
    if (directionFix) return;
    stopCount = 0;
    direction = static_cast<int16_t>(d);
}

void Game_Character::TurnDown() {
    FaceDirection(kDirectionDown);
}
void Game_Character::TurnLeft() {
    FaceDirection(kDirectionLeft);
}
void Game_Character::TurnRight() {
    FaceDirection(kDirectionRight);
}
void Game_Character::TurnUp() {
    FaceDirection(kDirectionUp);
}

// With four-direction char-chips a diagonal facing becomes the straight one that keeps the
// horizontal facing where it already points that way.
void Game_Character::TurnLowerLeft() {
    // With four-way chips the result depends on the present facing. A character facing right turns
    // left; from any other facing, left included, it turns down. The other three diagonal turns
    // follow the same pattern.
    if (eightDirectionChips)
        FaceDirection(kDirectionLowerLeft);
    else
        FaceDirection(direction == kDirectionRight ? kDirectionLeft : kDirectionDown);
}
void Game_Character::TurnUpperLeft() {
    if (eightDirectionChips)
        FaceDirection(kDirectionUpperLeft);
    else
        FaceDirection(direction == kDirectionRight ? kDirectionLeft : kDirectionUp);
}
void Game_Character::TurnUpperRight() {
    if (eightDirectionChips)
        FaceDirection(kDirectionUpperRight);
    else
        FaceDirection(direction == kDirectionLeft ? kDirectionRight : kDirectionUp);
}
void Game_Character::TurnLowerRight() {
    if (eightDirectionChips)
        FaceDirection(kDirectionLowerRight);
    else
        FaceDirection(direction == kDirectionLeft ? kDirectionRight : kDirectionDown);
}

// Sends a direction number to its turn method, so that diagonals pass through the four-way rules
// above. Numbers that name no direction, such as 0 and 5, leave the facing as it is.
void Game_Character::TurnToward(int d) {
    switch (d) {
        case kDirectionLowerLeft:
            TurnLowerLeft();
            break;
        case kDirectionDown:
            TurnDown();
            break;
        case kDirectionLowerRight:
            TurnLowerRight();
            break;
        case kDirectionLeft:
            TurnLeft();
            break;
        case kDirectionRight:
            TurnRight();
            break;
        case kDirectionUpperLeft:
            TurnUpperLeft();
            break;
        case kDirectionUp:
            TurnUp();
            break;
        case kDirectionUpperRight:
            TurnUpperRight();
            break;
        default:
            break;
    }
}

// Looks the next facing up by the present one. Eight-way chips advance by one eighth of a circle,
// from down (2) to lower left (1); four-way chips advance by a quarter, from down (2) to left (4).
void Game_Character::TurnRight90() {
    static constexpr int kEightClockwise[10] = {0, 4, 1, 2, 7, 0, 3, 8, 9, 6};
    static constexpr int kFourClockwise[10] = {0, 0, 4, 0, 8, 0, 2, 0, 6, 0};
    // The facing is the index into a table of ten entries, so a value outside 0 to 9 must not
    // reach the lookup.
    if (direction < 0 || direction > 9) return;
    int next = (eightDirectionChips ? kEightClockwise : kFourClockwise)[direction];
    // A zero entry means no turn. It covers 0 and 5, and with four-way chips also the diagonal
    // facings.
    if (next != 0) TurnToward(next);
}

// The mirror of TurnRight90: each table undoes the step of its clockwise counterpart, so down (2)
// leads to lower right (3) or, with four-way chips, to right (6).
void Game_Character::TurnLeft90() {
    static constexpr int kEightCounter[10] = {0, 2, 3, 6, 1, 0, 9, 4, 7, 8};
    static constexpr int kFourCounter[10] = {0, 0, 6, 0, 2, 0, 8, 0, 4, 0};
    if (direction < 0 || direction > 9) return;
    int next = (eightDirectionChips ? kEightCounter : kFourCounter)[direction];
    if (next != 0) TurnToward(next);
}

void Game_Character::TurnRandomSide() {
    if (NextRandom() % 2 == 1)
        TurnLeft90();
    else
        TurnRight90();
}

void Game_Character::TurnRandom() {
    static constexpr int kEight[8] = {kDirectionUp,        kDirectionRight,     kDirectionLeft,
                                      kDirectionDown,      kDirectionLowerLeft, kDirectionLowerRight,
                                      kDirectionUpperLeft, kDirectionUpperRight};
    // The straight directions fill the first four places of the table, so a draw modulo 4 can't
    // pick a diagonal. The order of the entries decides which direction a given random number
    // yields.
    const int ways = MovementDirections();
    // Zero has to leave here, before it becomes the divisor of the remainder below. No random
    // number is drawn in that case.
    if (ways == 0) return;
    TurnToward(kEight[NextRandom() % static_cast<uint32_t>(ways)]);
}

namespace {

// The player's position as a target: a pixel offset of a quarter tile or more counts as the next
// half tile.
void PlayerTarget(int32_t& tx, int32_t& ty) {
    // With 32-pixel tiles the threshold is 8 pixels, so an offset of 7 keeps the player's own cell
    // and 8 moves the target one half tile on.
    const int32_t quarterTile = TileSize / kQuarterTileDivisor;
    tx = Player.x + (Player.pixelOffsetX >= quarterTile ? 1 : 0);
    ty = Player.y + (Player.pixelOffsetY >= quarterTile ? 1 : 0);
}

// True when neither distance is more than three times the other, which marks a target as lying
// diagonally. Distances 2 and 6 qualify, 2 and 7 do not. Equal distances qualify as well.
bool WithinThreeTimes(int64_t a, int64_t b) {
    return std::llabs(a) <= 3 * std::llabs(b) && std::llabs(b) <= 3 * std::llabs(a);
}

}  // namespace

// A positive dx means the player is to the left and a positive dy means above. With dx = -4 and dy
// = -2 the turn is to the lower right; with dx = -8 and dy = -2 the ratio is too large and it is
// plainly to the right. On the same spot the facing stays.
void Game_Character::TurnTowardPlayer() {
    int32_t tx = 0, ty = 0, dx = 0, dy = 0;
    PlayerTarget(tx, ty);
    DifferenceTo(tx, ty, dx, dy);
    if (dx == 0 && dy == 0) return;
    if (dx != 0 && dy != 0 && WithinThreeTimes(dx, dy)) {
        if (dx <= 0)
            TurnToward(dy <= 0 ? kDirectionLowerRight : kDirectionUpperRight);
        else
            TurnToward(dy <= 0 ? kDirectionLowerLeft : kDirectionUpperLeft);
    } else if (std::llabs(dy) < std::llabs(dx)) {
        TurnToward(dx <= 0 ? kDirectionRight : kDirectionLeft);
    } else {
        TurnToward(dy <= 0 ? kDirectionDown : kDirectionUp);
    }
}

void Game_Character::TurnAwayFromPlayer() {
    int32_t tx = 0, ty = 0, dx = 0, dy = 0;
    PlayerTarget(tx, ty);
    DifferenceTo(tx, ty, dx, dy);
    if (dx == 0 && dy == 0) return;
    // Fleeing diagonals need both the eight-way movement setting and new enough data. Otherwise
    // the longer axis alone decides, and equal distances go to the vertical one.
    const bool diagonals = MovementDirections() == kEightWays && TheBasicSettings.DataVersion() >= kEightWayFleeVersion;
    if (diagonals && dx != 0 && dy != 0 && WithinThreeTimes(dx, dy)) {
        if (dx <= 0)
            TurnToward(dy <= 0 ? kDirectionUpperLeft : kDirectionLowerLeft);
        else
            TurnToward(dy <= 0 ? kDirectionUpperRight : kDirectionLowerRight);
    } else if (std::llabs(dy) < std::llabs(dx)) {
        TurnToward(dx <= 0 ? kDirectionLeft : kDirectionRight);
    } else {
        TurnToward(dy <= 0 ? kDirectionUp : kDirectionDown);
    }
}

void Game_Character::TurnByAngle(int32_t dx, int32_t dy) {
    if (!eightDirectionChips || directionFix) return;
    // Tenths of a degree, 0 pointing up and growing clockwise.
    const double angle = std::atan2(static_cast<double>(dx), -static_cast<double>(dy));
    // Adding a full turn before the remainder makes negative angles positive: left comes out of
    // atan2 as -900 tenths and becomes 2700.
    const int64_t t = static_cast<int64_t>(angle / 3.1415926535 * 1800 + 3600) % 3600;
    static constexpr int kSectors[9] = {kDirectionUp,         kDirectionUpperRight, kDirectionRight,
                                        kDirectionLowerRight, kDirectionDown,       kDirectionLowerLeft,
                                        kDirectionLeft,       kDirectionUpperLeft,  kDirectionUp};
    // Each sector is 45 degrees wide and centred on its direction, hence the added half sector.
    // 224 still gives up and 225 gives upper right. From 3375 on the index is 8, which is why up
    // stands in the table twice.
    TurnToward(kSectors[(t + 225) / 450]);
}

// ---- Steps ----

int Game_Character::MovementDirections() {
    // Any setting other than 4 or 8 is reported as 0, which the random, approaching and fleeing
    // moves take as no movement at all.
    int ways = TheBasicSettings.MoveDirections();
    return (ways == kEightWays || ways == kFourWays) ? ways : 0;
}

// Moves without any test, so callers must have asked CanPass first. The position is not wrapped on
// a looping map; code that reads it, like CanPassOnce, wraps for itself. The stored direction
// later steers the wall slide in MoveDiagonal.
void Game_Character::TakeStraightStep(int d) {
    x = SaturateInt32(int64_t{x} + DirectionStepX(d, stepUnit));
    y = SaturateInt32(int64_t{y} + DirectionStepY(d, stepUnit));
    stopCount = 0;
    if (isPlayer) Player.RecordStep(d);
    lastMoveDirection = d;
}

void Game_Character::ApplyDownRule() {
    // A positive offset means the character reaches part of the way into the next half tile below.
    // If that cell is closed, the offset is dropped so that the character sits flush in its own
    // cell.
    if (pixelOffsetY >= 1 && !CanPass(x, y, kDirectionDown)) pixelOffsetY = 0;
}

void Game_Character::ApplyRightRule() {
    if (pixelOffsetX >= 1 && !CanPass(x, y, kDirectionRight)) pixelOffsetX = 0;
}

void Game_Character::MoveStraight(int d, bool turnFirst) {
    // With turnFirst a blocked character still turns to face the obstacle. Without it the facing
    // changes only when the step succeeds.
    if (turnFirst) TurnToward(d);
    const bool free = CanPass(x, y, d);
    if (free) {
        TurnToward(d);
        TakeStraightStep(d);
    }
    // An offset into the next cell may not hang into a blocked one.
    if (d == kDirectionDown) ApplyDownRule();
    if (d == kDirectionRight) ApplyRightRule();
    if (d == kDirectionLeft && !free) pixelOffsetX = 0;
    if (d == kDirectionUp && !free) pixelOffsetY = 0;
}

void Game_Character::MoveDiagonal(int d, bool turnFirst) {
    if (turnFirst) TurnToward(d);
    const int hd = HorizontalPart(d);
    const int vd = VerticalPart(d);
    const int32_t sx = DirectionStepX(hd, stepUnit);
    const int32_t sy = DirectionStepY(vd, stepUnit);
    // Both ways around the corner must be open. For a whole-tile step to the lower right from (10,
    // 10) this asks down from (10, 10), right from (10, 12), right from (10, 10) and down from
    // (12, 10). One closed edge is enough to refuse the diagonal.
    if (CanPass(x, y, vd) && CanPass(x, SaturateInt32(int64_t{y} + sy), hd) && CanPass(x, y, hd) &&
        CanPass(SaturateInt32(int64_t{x} + sx), y, vd)) {
        lastMoveDirection = d;
        TurnToward(d);
        x = SaturateInt32(int64_t{x} + sx);
        y = SaturateInt32(int64_t{y} + sy);
        stopCount = 0;
        if (isPlayer) Player.RecordStep(d);
        // Each downward or rightward part of the move gets its offset checked at the new position.
        // Upper left has neither part and needs no check.
        if (d == kDirectionLowerLeft) ApplyDownRule();
        if (d == kDirectionLowerRight) {
            ApplyRightRule();
            ApplyDownRule();
        }
        if (d == kDirectionUpperRight) ApplyRightRule();
        return;
    }
    // Without a slide flag a blocked diagonal ends here, with the facing changed only if turnFirst
    // asked for it.
    if (!slideAlways && !slideOnce) return;
    // The slide keeps the diagonal facing; the vertical axis goes first unless the last move
    // already went that way.
    int axis = 0;
    // Since a slide stores its own axis as the last move, repeated slides alternate while both
    // axes are open. Blocked toward the lower right, a character goes down first, then right, then
    // down again. If the preferred axis is closed, the other one is still tried.
    if (lastMoveDirection != vd && CanPass(x, y, vd))
        axis = vd;
    else if (CanPass(x, y, hd))
        axis = hd;
    else if (CanPass(x, y, vd))
        axis = vd;
    if (axis == 0) return;
    TakeStraightStep(axis);
    const bool vertical = axis == vd;
    // The offset on the axis not taken is cleared, except in slides to the lower right, which
    // check just the axis taken. Steps down and right are checked for their own offset in every
    // case.
    switch (d) {
        case kDirectionLowerLeft:
            if (vertical) {
                pixelOffsetX = 0;
                ApplyDownRule();
            } else {
                pixelOffsetY = 0;
            }
            break;
        case kDirectionLowerRight:
            if (vertical)
                ApplyDownRule();
            else
                ApplyRightRule();
            break;
        case kDirectionUpperLeft:
            if (vertical)
                pixelOffsetX = 0;
            else
                pixelOffsetY = 0;
            break;
        case kDirectionUpperRight:
            if (vertical) {
                pixelOffsetX = 0;
            } else {
                pixelOffsetY = 0;
                ApplyRightRule();
            }
            break;
        default:
            break;
    }
}

// A direction that is neither straight nor diagonal, such as 0 or 5, moves nothing.
void Game_Character::MoveInDirection(int d, bool turnFirst) {
    if (IsStraight(d))
        MoveStraight(d, turnFirst);
    else if (IsDiagonal(d))
        MoveDiagonal(d, turnFirst);
}

void Game_Character::MoveDown(bool turnFirst) {
    MoveStraight(kDirectionDown, turnFirst);
}
void Game_Character::MoveLeft(bool turnFirst) {
    MoveStraight(kDirectionLeft, turnFirst);
}
void Game_Character::MoveRight(bool turnFirst) {
    MoveStraight(kDirectionRight, turnFirst);
}
void Game_Character::MoveUp(bool turnFirst) {
    MoveStraight(kDirectionUp, turnFirst);
}
void Game_Character::MoveLowerLeft(bool turnFirst) {
    MoveDiagonal(kDirectionLowerLeft, turnFirst);
}
void Game_Character::MoveLowerRight(bool turnFirst) {
    MoveDiagonal(kDirectionLowerRight, turnFirst);
}
void Game_Character::MoveUpperLeft(bool turnFirst) {
    MoveDiagonal(kDirectionUpperLeft, turnFirst);
}
void Game_Character::MoveUpperRight(bool turnFirst) {
    MoveDiagonal(kDirectionUpperRight, turnFirst);
}

void Game_Character::MoveRandom() {
    MoveRandomWith(&PlainStep);
}

// The step is a parameter so that the same draw can drive a different way of stepping. It is
// called without turning first, so a blocked random move keeps the facing.
void Game_Character::MoveRandomWith(StepFunction step) {
    static constexpr int kEight[8] = {kDirectionDown,      kDirectionLeft,      kDirectionRight,
                                      kDirectionUp,        kDirectionLowerLeft, kDirectionLowerRight,
                                      kDirectionUpperLeft, kDirectionUpperRight};
    const int ways = MovementDirections();
    if (ways == 0) return;
    step(*this, kEight[NextRandom() % static_cast<uint32_t>(ways)], false);
}

// Differences are in half tiles, hence the doubled map size. Their sign is the character's
// position relative to the target: positive means the target lies to the left or above.
void Game_Character::DifferenceTo(int32_t tx, int32_t ty, int32_t& dx, int32_t& dy) const {
    dx = LoopDifference(x, tx, 2 * CurrentMap.Width(), CurrentMap.loopX != 0);
    dy = LoopDifference(y, ty, 2 * CurrentMap.Height(), CurrentMap.loopY != 0);
}

void Game_Character::PlainStep(Game_Character& character, int d, bool turnFirst) {
    character.MoveInDirection(d, turnFirst);
}

void Game_Character::ApproachEightWays(int32_t dx, int32_t dy, StepFunction step) {
    // Allows the wall slide for this approach even where slideAlways is off; it must be set before
    // the step, which reads it.
    slideOnce = 1;
    if (dx > 0 && dy > 0)
        step(*this, kDirectionUpperLeft, true);
    else if (dx > 0 && dy < 0)
        step(*this, kDirectionLowerLeft, true);
    else if (dx < 0 && dy > 0)
        step(*this, kDirectionUpperRight, true);
    else if (dx < 0 && dy < 0)
        step(*this, kDirectionLowerRight, true);
    else if (dy == 0)
        step(*this, dx > 0 ? kDirectionLeft : kDirectionRight, true);
    else
        step(*this, dy > 0 ? kDirectionUp : kDirectionDown, true);
}

// Steps along the axis with the greater distance and falls back to the other one if that step did
// not start. The distances are 64-bit because the absolute value of the smallest 32-bit number,
// and the increment for a tie, would not fit otherwise.
void Game_Character::ApproachFourWays(int32_t dx, int32_t dy, bool away, StepFunction step) {
    int64_t ax = std::llabs(int64_t{dx});
    int64_t ay = std::llabs(int64_t{dy});
    // A tie is broken by a random bit: odd favours the vertical axis.
    if (ax == ay) {
        if (NextRandom() % 2 == 1)
            ++ay;
        else
            ++ax;
    }
    // Fleeing flips the sign of both differences and leaves the choice of axis alone, so a fleeing
    // character also tries the longer axis first.
    const int toward = away ? -1 : 1;
    const int horizontal = (int64_t{dx} * toward > 0) ? kDirectionLeft : kDirectionRight;
    const int vertical = (int64_t{dy} * toward > 0) ? kDirectionUp : kDirectionDown;
    const bool horizontalFirst = ax > ay;
    step(*this, horizontalFirst ? horizontal : vertical, true);
    // A step that took effect leaves the character moving, and a second one now would add a corner
    // to the move. When the first was blocked, the other axis is tried only if there is a distance
    // on it, since a zero difference gives no meaningful direction.
    if (IsMoving()) return;
    if (horizontalFirst && dy != 0) step(*this, vertical, true);
    if (!horizontalFirst && dx != 0) step(*this, horizontal, true);
}

void Game_Character::MoveTowardPlayer() {
    MoveTowardPlayerWith(&PlainStep);
}

void Game_Character::MoveTowardPlayerWith(StepFunction step) {
    int32_t dx = 0, dy = 0;
    // The player's cell is used without its pixel offset here, unlike in TurnTowardPlayer, so the
    // two can judge the direction differently while the player stands between cells.
    DifferenceTo(Player.x, Player.y, dx, dy);
    if (dx == 0 && dy == 0) return;
    const int ways = MovementDirections();
    if (ways == kEightWays) ApproachEightWays(dx, dy, step);
    if (ways == kFourWays) ApproachFourWays(dx, dy, false, step);
}

// Returns false when there is no target or the character is already on it, and RunRoute then goes
// on past the command instead of repeating it. True means an approach was attempted, not that the
// character moved.
bool Game_Character::MoveTowardTarget(bool byCharacter, int32_t a, int32_t b) {
    int32_t tx = 0, ty = 0;
    if (byCharacter) {
        // A map without events refuses any character target here, the player and followers
        // included.
        if (CurrentMap.events.empty() || a == kCharacterThisEvent) return false;
        // An id that names no event or no present follower has no target: nothing moves.
        const Game_Character* target = FindTargetCharacter(a);
        if (target == nullptr) return false;
        const int32_t next = target->pixelOffsetX >= TileSize / kQuarterTileDivisor ? 1 : 0;
        tx = SaturateInt32(int64_t{target->x} + next);
        ty = SaturateInt32(int64_t{target->y} + next);
    } else {
        // The arguments are whole tiles and positions are half tiles, so tile 7 becomes 14.
        // Doubling in 64 bits keeps large values from overflowing before they are saturated.
        tx = SaturateInt32(2 * int64_t{a});
        ty = SaturateInt32(2 * int64_t{b});
    }
    int32_t dx = 0, dy = 0;
    DifferenceTo(tx, ty, dx, dy);
    if (dx == 0 && dy == 0) return false;
    const int ways = MovementDirections();
    if (ways == kEightWays) ApproachEightWays(dx, dy, &PlainStep);
    if (ways == kFourWays) ApproachFourWays(dx, dy, false, &PlainStep);
    return true;
}

void Game_Character::MoveAwayFromPlayer() {
    int32_t dx = 0, dy = 0;
    DifferenceTo(Player.x, Player.y, dx, dy);
    if (dx == 0 && dy == 0) return;
    const int ways = MovementDirections();
    // Older data flees in four directions even when the setting allows eight; it then leaves this
    // branch and reaches ApproachFourWays below.
    if (ways == kEightWays && TheBasicSettings.DataVersion() >= kEightWayFleeVersion) {
        slideOnce = 1;
        if (dx != 0 && dy != 0 && WithinThreeTimes(dx, dy)) {
            if (dx <= 0)
                MoveDiagonal(dy <= 0 ? kDirectionUpperLeft : kDirectionLowerLeft, true);
            else
                MoveDiagonal(dy <= 0 ? kDirectionUpperRight : kDirectionLowerRight, true);
        } else if (std::llabs(int64_t{dy}) >= std::llabs(int64_t{dx}) && dy != 0) {
            // Outside the diagonal range the longer axis is fled along. Unlike the four-way
            // flight, this makes no second attempt on the other axis when the step is blocked.
            MoveStraight(dy <= 0 ? kDirectionUp : kDirectionDown, true);
        } else {
            MoveStraight(dx <= 0 ? kDirectionLeft : kDirectionRight, true);
        }
        return;
    }
    if (ways != 0) ApproachFourWays(dx, dy, true, &PlainStep);
}

void Game_Character::MoveForward() {
    MoveForwardWith(&PlainStep);
}

void Game_Character::MoveForwardWith(StepFunction step) {
    step(*this, direction, false);
}

void Game_Character::MoveBackward() {
    const uint8_t fixed = directionFix;
    // Holds the facing during the step, as a successful MoveStraight or MoveDiagonal would
    // otherwise turn the character around. The previous value is put back afterwards, so a
    // direction fix set earlier survives.
    directionFix = 1;
    if (direction >= 1 && direction <= 9) MoveInDirection(Opposite(direction), false);
    directionFix = fixed;
}

// ---- Jumps, placement ----

bool Game_Character::Jump(int32_t dx, int32_t dy) {
    // A jump reaches at most across a whole map; a farther landing is refused by CanPass anyway.
    const int64_t limit = 2LL * kMaxMapSide;
    // The distance counts steps: 3 with whole-tile steps is 6 half tiles, with half-tile steps 3.
    // The limit also keeps the squares in the length calculation small.
    const int64_t jx = std::clamp<int64_t>(int64_t{dx} * stepUnit, -limit, limit);
    const int64_t jy = std::clamp<int64_t>(int64_t{dy} * stepUnit, -limit, limit);
    // A jump on the spot skips the turn and the collision test, so it succeeds wherever the
    // character stands.
    if (jx != 0 || jy != 0) {
        if (std::llabs(jy) < std::llabs(jx))
            TurnToward(jx < 0 ? kDirectionLeft : kDirectionRight);
        else
            TurnToward(jy < 0 ? kDirectionUp : kDirectionDown);
        // Direction 0 adds no shift, so the landing cell alone is tested and obstacles on the way
        // are jumped over. The turn has already happened, so a refused jump still changes the
        // facing.
        if (!CanPass(SaturateInt32(x + jx), SaturateInt32(y + jy), 0)) return false;
    }
    Straighten();
    x = SaturateInt32(x + jx);
    y = SaturateInt32(y + jy);
    stopCount = 0;
    const int64_t length = static_cast<int64_t>(std::sqrt(static_cast<double>(jx * jx + jy * jy)));
    // Longer jumps rise higher, and a greater moveSpeed lowers the peak. For 6 across and 8 down
    // the length is 10; with speed 4 the peak is (10 - 4 + 15) / 2 = 10 and the count 20.
    jumpPeak = SaturateInt32((length - moveSpeed + 15) / 2);
    jumpCount = SaturateInt32(2 * int64_t{jumpPeak});
    return true;
}

void Game_Character::MoveTo(int32_t tx, int32_t ty, bool halfTile) {
    const int32_t w = CurrentMap.Width();
    const int32_t h = CurrentMap.Height();
    if (w <= 0 || h <= 0) return;
    // Half-tile coordinates are halved for the range check. On a map 20 tiles wide the greatest
    // accepted tx is 39 with halfTile and 19 without.
    const int32_t units = halfTile ? 2 : 1;
    if (tx < 0 || ty < 0 || tx / units >= w || ty / units >= h) {
        ShowErrorPopup(
            false,
            platform::FormatText(
                GetLocalizedText(u"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"),
                characterId, tx, ty, CurrentMap.mapId),
            platform::FormatText(GetLocalizedText(u"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"),
                                 w - 1, h - 1),
            ExecutionPositionText());
        // Onto the map, on its last tile in the unit of the call.
        tx = std::clamp(tx, 0, (w - 1) * units);
        ty = std::clamp(ty, 0, (h - 1) * units);
    }
    const int32_t scale = halfTile ? 1 : 2;
    // Positions are stored in half tiles, so whole tiles are doubled. After the range check above
    // the remainder changes nothing.
    x = (tx % (2 * w)) * scale;
    y = (ty % (2 * h)) * scale;
    // The drawn position is set along with the grid position, so the character appears at the
    // target instead of walking there.
    realX = HalfTilesToQuarterPixels(x);
    realY = HalfTilesToQuarterPixels(y);
    pixelOffsetX = pixelOffsetY = 0;
    // Zero tells Unlock that there is no facing to give back, so an event placed elsewhere while
    // locked keeps the facing it has then.
    lockedDirection = 0;
}

// ---- Pixel moves ----

void Game_Character::MovePixelsX(int32_t dx) {
    if (dx == 0) return;
    pixelMoving = 1;
    const int32_t half = TileSize / 2;
    int32_t remaining = dx;
    if (dx > 0) {
        while (true) {
            // A character that hangs into the row below needs the cell below its destination free
            // as well. When blocked, it loses its offset and ends flush with its cell.
            if (!CanPass(x, y, kDirectionRight) || (pixelOffsetY > 0 && !CanPass(x + 1, y, kDirectionDown))) {
                realX -= 4 * pixelOffsetX;
                pixelOffsetX = 0;
                return;
            }
            if (pixelOffsetX + remaining < half) {
                pixelOffsetX += remaining;
                realX += 4 * remaining;
                return;
            }
            // The remainder may turn negative and is then settled by the next round. With 32-pixel
            // tiles, offset 10 and a move of 10, this adds a cell and leaves -6; the next round
            // makes the offset 4, and realX has grown by 64 - 24 = 40, which is 10 pixels.
            ++x;
            pixelCellChanged = 1;
            realX += 4 * half;
            remaining -= half;
            if (remaining == 0) return;
        }
    }
    // BoundPixelMove has already limited the distance, so the negation can't overflow.
    remaining = -dx;
    while (true) {
        // The offset into the cell absorbs what it can without leaving the cell.
        if (remaining <= pixelOffsetX) {
            pixelOffsetX -= remaining;
            realX -= 4 * remaining;
            return;
        }
        if (!CanPass(x, y, kDirectionLeft) || (pixelOffsetY > 0 && !CanPass(x - 1, y, kDirectionDown))) {
            realX -= 4 * pixelOffsetX;
            pixelOffsetX = 0;
            return;
        }
        // Leftward the remainder works the same way. From offset 4 a move of -10 enters the cell
        // to the left with -6 remaining, and the next round raises the offset to 10.
        --x;
        pixelCellChanged = 1;
        realX -= 4 * half;
        remaining -= half;
        if (remaining == 0) return;
    }
}

// The same walk as MovePixelsX with the axes exchanged: here an offset to the right requires the
// cell to the right of the destination to be free too.
void Game_Character::MovePixelsY(int32_t dy) {
    if (dy == 0) return;
    pixelMoving = 1;
    const int32_t half = TileSize / 2;
    int32_t remaining = dy;
    if (dy > 0) {
        while (true) {
            if (!CanPass(x, y, kDirectionDown) || (pixelOffsetX > 0 && !CanPass(x, y + 1, kDirectionRight))) {
                realY -= 4 * pixelOffsetY;
                pixelOffsetY = 0;
                return;
            }
            if (pixelOffsetY + remaining < half) {
                pixelOffsetY += remaining;
                realY += 4 * remaining;
                return;
            }
            ++y;
            pixelCellChanged = 1;
            realY += 4 * half;
            remaining -= half;
            if (remaining == 0) return;
        }
    }
    remaining = -dy;
    while (true) {
        if (remaining <= pixelOffsetY) {
            pixelOffsetY -= remaining;
            realY -= 4 * remaining;
            return;
        }
        if (!CanPass(x, y, kDirectionUp) || (pixelOffsetX > 0 && !CanPass(x, y - 1, kDirectionRight))) {
            realY -= 4 * pixelOffsetY;
            pixelOffsetY = 0;
            return;
        }
        --y;
        pixelCellChanged = 1;
        realY -= 4 * half;
        remaining -= half;
        if (remaining == 0) return;
    }
}

void Game_Character::MoveByPixels(int32_t dx, int32_t dy) {
    // Half a tile would be zero pixels below this size, and the walks would then never use up
    // their distance.
    if (TileSize < 2) return;
    dx = BoundPixelMove(dx, CurrentMap.Width(), CurrentMap.loopX != 0);
    dy = BoundPixelMove(dy, CurrentMap.Height(), CurrentMap.loopY != 0);
    // The totals add up the distance asked for, after bounding. The distance really covered goes
    // into pixelDeltaX and pixelDeltaY below.
    pixelMoveTotalX = SaturateInt32(int64_t{pixelMoveTotalX} + dx);
    pixelMoveTotalY = SaturateInt32(int64_t{pixelMoveTotalY} + dy);
    const int32_t savedUnit = stepUnit;
    // The walk advances in half tiles whatever step size the character has. The saved unit must be
    // restored before returning, or later ordinary steps would be halved.
    stepUnit = 1;
    const int32_t startX = realX;
    const int32_t startY = realY;
    // The order matters at corners: the vertical walk tests from the column and offset that the
    // horizontal one has reached.
    MovePixelsX(dx);
    MovePixelsY(dy);
    stepUnit = savedUnit;
    const int32_t movedX = realX - startX;
    const int32_t movedY = realY - startY;
    pixelDeltaX = SaturateInt32(int64_t{pixelDeltaX} + movedX / 4);
    pixelDeltaY = SaturateInt32(int64_t{pixelDeltaY} + movedY / 4);
    if (isPlayer && CurrentScreenState.scrollLocked != 1) FollowPixelMoveWithCamera(dx, dy, movedX, movedY);
}

void Game_Character::FollowPixelMoveWithCamera(int32_t dx, int32_t dy, int32_t movedX, int32_t movedY) {
    Game_MapState& map = CurrentMap;
    const int64_t t = TileSize;
    const int64_t scale = std::max(ScreenScale, 1);
    // Both positions are in quarter pixels, so this is the player's place on the screen in pixels.
    // On a looping axis it is brought into one map length, as player and display may be on
    // different sides of the seam.
    int64_t gx = realX / 4 - map.displayX / 4;
    int64_t gy = realY / 4 - map.displayY / 4;
    const int64_t mapWidth = t * map.Width();
    const int64_t mapHeight = t * map.Height();
    if (map.loopX && mapWidth > 0) gx = (gx % mapWidth + mapWidth) % mapWidth;
    if (map.loopY && mapHeight > 0) gy = (gy % mapHeight + mapHeight) % mapHeight;
    // The point the camera keeps the player on, doubled, shifted by the centring offsets.
    const int64_t centreX = 2 * (ScreenWidth / scale + 2LL * CurrentScreenState.heroCentreOffsetX - t);
    const int64_t centreY = 2 * (ScreenHeight / scale + 2LL * CurrentScreenState.heroCentreOffsetY - t);
    // The camera follows once the player is past the centre in the direction of the move. Both
    // sides are scaled up to avoid halves: with a 320-pixel view, 32-pixel tiles and no offset,
    // centreX is 576, so scrolling right starts above gx = 144. The amount is the distance
    // covered, not the one asked for.
    if (dy > 0 && 4 * gy > centreY) map.ScrollDown(movedY);
    if (dx < 0 && 4 * gx < centreX) map.ScrollLeft(-movedX);
    if (dx > 0 && 4 * gx > centreX) map.ScrollRight(movedX);
    if (dy < 0 && 4 * gy < centreY) map.ScrollUp(-movedY);
}

// ---- Forced routes and the event lock ----

void Game_Character::ForceMoveRoute(const MoveRoute& newRoute) {
    // The route is saved only if none is saved yet. If route B interrupts A and C then interrupts
    // B, the end of C returns to A, as EndRoute restores the saved route and clears it.
    if (savedRoute.commands.empty()) {
        savedRoute = route;
        savedRouteIndex = routeIndex;
    }
    route = newRoute;
    routeForced = 1;
    routeIndex = 0;
    lockedDirection = 0;
    routeWait = 0;
    // The variables are checked before the first command runs, so popups about them come ahead of
    // any effect of the route. RunMoveRoute then starts it within this same call.
    CheckRouteVariables();
    RunMoveRoute();
}

void Game_Character::Lock() {
    // A second lock must not pass, or it would save the facing toward the player in place of the
    // original one.
    if (locked) return;
    lockedDirection = direction;
    TurnTowardPlayer();
    locked = 1;
}

void Game_Character::Unlock() {
    if (!locked) return;
    locked = 0;
    // The facing is written directly, so stopCount is not reset as a turn would do. It stays as it
    // is under a direction fix, or if MoveTo or ForceMoveRoute has cleared lockedDirection in the
    // meantime.
    if (!directionFix && lockedDirection != 0) direction = static_cast<int16_t>(lockedDirection);
}
