/*
 * Turns held direction keys into steps, carries the player's movement through the frame and starts
 * map events by touch or by the decide key. In Update the input phase picks a step, then the
 * movement phase runs the base character update, records the pixel step, moves the followers,
 * scrolls the display, wraps looping axes, runs routes and checks for events. The step histories
 * tie player and followers together: the newest entry sits at index 0, each follower reads further
 * back than the one before it, and UpdateFollowers drops the oldest entry. The three event checks
 * give up at once while the main interpreter runs an event.
 */
#include "map/game_player.h"

#include <algorithm>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map_state.h"
#include "map/map_arithmetic.h"
#include "services/input_state.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

Game_Player Player;

namespace {

// The player's step history after the followers gathered: entries of no step.
constexpr size_t kGatheredHistory = 100;
// The pixel-step history keeps this many entries per step of follower spacing.
constexpr int64_t kPixelHistoryPerSpacing = 18;
// Followers read the pixel-step history this many entries apart per step of spacing.
constexpr int64_t kPixelStepsPerSpacing = 3;
// Follower shadow settings: -1 the player's shadow, -2 and below none (shadow 255).
constexpr int32_t kShadowOfPlayer = -1;
constexpr uint8_t kNoShadow = 255;
constexpr int kFourWays = 4;

// Kind sets of the player's checks.
constexpr TriggerKindSet kActionKeyKinds{true, false, false, false, false};
// The index into a kind set is the event's triggerKind, so kinds 3 and 4 count as touch here, and
// the set below keeps kind 4 alone.
constexpr TriggerKindSet kTouchKinds{false, false, false, true, true};
constexpr TriggerKindSet kEventTouchKinds{false, false, false, false, true};

bool KindEnabled(const TriggerKindSet& enabled, const Game_Event& event) {
    // An event without an active page has nothing to start.
    if (event.pageIndex < 0) return false;
    // triggerKind is compared with both ends of the set before it is used as an index, so an odd
    // number in the data means "not enabled" instead of a read past the array.
    return event.triggerKind >= 0 && event.triggerKind < kPageTriggerKinds &&
           enabled[static_cast<size_t>(event.triggerKind)];
}

// Whether the event's hit area meets the point (tx, ty): f rows above the point and oy below it
// widen the rows, ox the wide columns to the right.
bool EventMeets(const Game_Event& e, int64_t tx, int64_t ty, int64_t f, int64_t oy, int64_t ox, bool wideColumns) {
    const int64_t ex = e.x;
    const int64_t ey = e.y;
    // Tests one box of half sizes (rx, ry) around the point. With tx = 10, rx = 0 and ox = 0, the
    // wide form accepts ex 9 to 11 and the narrow form just 10.
    auto meets = [&](int64_t rx, int64_t ry) {
        // A full-height event is accepted one row further down than others, because its body
        // reaches one row higher above its own position.
        const bool rows = ey >= ty - f - ry && (ey <= ty + ry + oy || (e.fullHeight && ey <= ty + 1 + ry + oy));
        const bool columns =
            wideColumns ? (ex >= tx - rx - 1 && ex <= tx + 1 + rx + ox) : (ex >= tx - rx && ex <= tx + rx);
        return rows && columns;
    };
    // The largest box is tried first, which rejects distant events before their own half sizes are
    // asked for. Both boxes must match, so a half size above kMaxHitHalfSize would gain nothing.
    return meets(kMaxHitHalfSize, kMaxHitHalfSize) && meets(e.HitHalfSize(0), e.HitHalfSize(1));
}

bool FacesLeft(int d) {
    return d == kDirectionLowerLeft || d == kDirectionLeft || d == kDirectionUpperLeft;
}
bool FacesRight(int d) {
    return d == kDirectionLowerRight || d == kDirectionRight || d == kDirectionUpperRight;
}
bool FacesUp(int d) {
    return d == kDirectionUpperLeft || d == kDirectionUp || d == kDirectionUpperRight;
}
bool FacesDown(int d) {
    return d == kDirectionLowerLeft || d == kDirectionDown || d == kDirectionLowerRight;
}
bool Horizontal(int d) {
    return d == kDirectionLeft || d == kDirectionRight;
}
bool Vertical(int d) {
    return d == kDirectionDown || d == kDirectionUp;
}

// `v` wrapped into 0..size - 1.
int32_t WrapInto(int64_t v, int64_t size) {
    // The second remainder brings non-negative values back after the addition: with size 40, -1
    // gives 39 and 41 gives 1. The size must not be zero; callers test the map's width or height
    // first.
    return static_cast<int32_t>(((v % size) + size) % size);
}

// Whether a character stands exactly on its cell on an axis (no step or pixel offset under way).
bool OnItsCell(int32_t position, int32_t real) {
    // A half tile is TileSize * 2 quarter pixels, so with a TileSize of 32 position 3 rests at
    // real 192.
    return int64_t{real} == int64_t{position} * TileSize * 2;
}

// Whether the player may take the step of a held direction key (its player enable).
bool DirectionEnabled(int d) {
    const InputState& input = TheInputState;
    switch (d) {
        case kDirectionDown:
            return input.playerEnable[kBasicDown] != 0;
        case kDirectionLeft:
            return input.playerEnable[kBasicLeft] != 0;
        case kDirectionRight:
            return input.playerEnable[kBasicRight] != 0;
        case kDirectionUp:
            return input.playerEnable[kBasicUp] != 0;
        default:
            // Diagonals have no switch of their own and end here; MoveByInput splits them into two
            // straight directions before asking.
            return false;
    }
}

uint8_t LowByte(int32_t v) {
    // Numbers beyond a byte wrap instead of being limited: 300 becomes 44 and -1 becomes 255.
    return static_cast<uint8_t>(v & 0xFF);
}

void SetShadowEntry(Game_Character& c, uint8_t shadow) {
    // Entry 0 of the page options holds the shadow. A character that has no options yet gets one
    // entry first, since indexing an empty vector is undefined.
    if (c.pageOptions.empty()) c.pageOptions.resize(1);
    c.pageOptions[0] = shadow;
}

}  // namespace

bool MainInterpreterRunsEvent() {
    return CurrentScreenState.mainInterpreter.IsRunning();
}

bool FollowersFollow() {
    return CurrentScreenState.followersUsePlayerSpeed != 0;
}

bool MovementGoesOnDuringEvents() {
    return CurrentScreenState.allowPlayerMove != 0;
}

// ---- Construction ----

Game_Player::Game_Player() {
    ApplyChipSettings();
    graphicFile.clear();
    isPlayer = 1;
    slideAlways = 1;
    // The shadow number (system variable 36) is taken by the first movement phase: loadedShadow
    // -1 differs from every number. The static instance is made before the screen state exists.
    loadedShadow = -1;
    playerFlag = 0;
    stepHistory.clear();
    route.commands.clear();
    steppedThisFrame = moveTogether = 0;
    lastStepDirection = 0;
    followers.resize(kFollowerCount);
    for (int i = 0; i < kFollowerCount; ++i) {
        followers[i].through = 1;
        followers[i].isFollower = 1;
        // Follower ids count downwards: the follower at index 2 gets kCharacterFirstFollower - 2.
        followers[i].characterId = kCharacterFirstFollower - i;
    }
    pixelStepHistoryX.clear();
    pixelStepHistoryY.clear();
}

// ---- The frame ----

bool Game_Player::AcceptsInput() {
    // Update asks this twice, before the step and again after the movement, because a step, route
    // or event begun in between must hold back the decide key.
    if (IsMoving() || MainInterpreterRunsEvent() || routeForced || ShellState.windowOpen != 0) return false;
    return !(ShellState.transitionActive != 0 &&
             (ShellState.transitionFlag != 0 || ShellState.transitionCapturePending != 0));
}

void Game_Player::Update(int inputPhase, int movePhase) {
    // Motion and position are noted before the input phase, so that the event check further down
    // can tell a player who has just arrived from one who was standing all along.
    const bool wasMoving = IsMoving();
    const int32_t startX = x;
    const int32_t startY = y;
    if (inputPhase == 1 && AcceptsInput()) MoveByInput();

    if (movePhase == 1) {
        const int16_t shadow = CurrentScreenState.heroShadow;
        if (loadedShadow != shadow) SetShadowEntry(*this, LowByte(shadow));
        // Catches a step that the input phase of this same call has begun, before the base update
        // moves anything.
        if (x != startX || y != startY) steppedThisFrame = 1;
        // The drawn position before the base update; the camera scrolls by the difference that the
        // update makes.
        const int32_t realStartX = realX;
        const int32_t realStartY = realY;
        Game_Character::Update();
        // Must come before UpdateFollowers, which reads the new entry and then clears the mark
        // that one was recorded.
        RecordPixelStep(pixelDeltaX, pixelDeltaY);
        UpdateFollowers();
        // The camera runs before the wrap: a wrap moves the real position by whole map lengths,
        // which would otherwise look like one huge move to scroll after.
        if (CurrentScreenState.scrollLocked != 1) FollowWithCamera(realStartX, realStartY);
        WrapAroundLoopingMap();
        // The custom route is the player's own walking and waits while an event runs, unless the
        // event allows movement. A forced route is an event's order: it runs whatever the event
        // state, or an event that waits for the player's route would wait for ever.
        if ((MovementGoesOnDuringEvents() || !MainInterpreterRunsEvent()) && moveType == 1 &&
            StopCountPassesFrequencyGate())
            RunMoveRoute();
        if (routeForced) RunMoveRoute();
        if (pixelMoveTotalX != 0 || pixelMoveTotalY != 0) CheckPixelMoveTouches();
        if (!IsMoving() || pixelCellChanged != 0) {
            // On arrival both touch kinds may start. A player who merely stands there is tested
            // each movement phase for kind 4 alone, so a kind 3 event does not start again under a
            // resting player.
            if (wasMoving || steppedThisFrame != 0 || pixelCellChanged != 0) {
                steppedThisFrame = 0;
                CheckEventHere(kTouchKinds);
            } else {
                CheckEventHere(kEventTouchKinds);
            }
        }
        // The pixel-move values are cleared last, since the follower record, the touch check and
        // the arrival check above all read them.
        pixelMoving = pixelCellChanged = 0;
        pixelMoveTotalX = pixelMoveTotalY = 0;
        pixelDeltaX = pixelDeltaY = 0;
    }

    if (inputPhase == 1 && AcceptsInput()) {
        const InputState& input = TheInputState;
        if (input.playerEnable[kBasicDecide] != 0 && input.gameKeyPressed[kGameDecide] != 0) {
            CheckEventHere(kActionKeyKinds);
            CheckEventInFront(kActionKeyKinds);
        }
    }
}

void Game_Player::MoveByInput() {
    const InputState& input = TheInputState;
    const bool turnFirst = directionFix == 0;
    // With four directions set, diagonals never come from the keys; otherwise dir8 may hold one
    // and it is split below.
    const int d = TheBasicSettings.MoveDirections() == kFourWays ? input.dir4 : input.dir8;
    if (Horizontal(d) || Vertical(d)) {
        if (DirectionEnabled(d)) TouchAndMoveInDirection(d, turnFirst);
        return;
    }
    // Straight directions have returned already, so what passes this line is a diagonal; no key
    // held (0) and 5 face neither side and stop here.
    if (!FacesLeft(d) && !FacesRight(d)) return;
    const int horizontal = FacesLeft(d) ? kDirectionLeft : kDirectionRight;
    const int vertical = FacesUp(d) ? kDirectionUp : kDirectionDown;
    // A diagonal needs both of its straight directions enabled. If one is off, the step falls back
    // to the other: upper right with right disabled becomes a step up. With both off nothing
    // happens.
    if (DirectionEnabled(horizontal) && DirectionEnabled(vertical))
        TouchAndMoveInDirection(d, turnFirst);
    else if (DirectionEnabled(vertical))
        TouchAndMoveInDirection(vertical, turnFirst);
    else if (DirectionEnabled(horizontal))
        TouchAndMoveInDirection(horizontal, turnFirst);
}

void Game_Player::FollowWithCamera(int32_t startX, int32_t startY) {
    Game_MapState& map = CurrentMap;
    const int64_t t = TileSize;
    // A scale below 1 counts as 1, which also keeps the divisions by it from dividing by zero.
    const int64_t scale = std::max(ScreenScale, 1);
    const ScreenState& screen = CurrentScreenState;
    int64_t vx = int64_t{realX} - map.displayX;
    int64_t vy = int64_t{realY} - map.displayY;
    // On a looping axis the player's screen position counts from the display's left (top) edge
    // around the map.
    const int64_t mapWidth = t * map.Width();
    const int64_t mapHeight = t * map.Height();
    // Adds as many whole maps as it takes to make the offset non-negative. On a 20-tile map of
    // 32-pixel tiles mapWidth is 640; vx = -400 is -100 pixels, (100 + 639) / 640 = 1 map, so vx
    // becomes -400 + 2560 = 2160.
    if (map.loopX && mapWidth > 0 && vx / 4 < 0) vx += ((-(vx / 4) + mapWidth - 1) / mapWidth) * mapWidth * 4;
    if (map.loopY && mapHeight > 0 && vy / 4 < 0) vy += ((-(vy / 4) + mapHeight - 1) / mapHeight) * mapHeight * 4;
    // The point the camera keeps the player's centre on, in quarter pixels from the display.
    const int64_t holdX = 2 * (ScreenWidth / scale + 2LL * screen.heroCentreOffsetX - t);
    // The result is the top left corner of a tile centred on the hold point. For a length of 640,
    // scale 1, no offset and 32-pixel tiles it is 2 * (640 - 32) = 1216 quarter pixels, or 304
    // pixels.
    const int64_t holdY = 2 * (ScreenHeight / scale + 2LL * screen.heroCentreOffsetY - t);
    const int64_t movedX = int64_t{realX} - startX;
    const int64_t movedY = int64_t{realY} - startY;
    // The display scrolls when the player moves towards a side and already stands past the hold
    // point on that side. Near a map edge, where the display has stopped, the player can thus walk
    // back to the centre before scrolling resumes.
    if (movedY > 0 && vy > holdY) map.ScrollDown(SaturateInt32(movedY));
    if (movedX < 0 && vx < holdX) map.ScrollLeft(SaturateInt32(-movedX));
    if (movedX > 0 && vx > holdX) map.ScrollRight(SaturateInt32(movedX));
    if (movedY < 0 && vy < holdY) map.ScrollUp(SaturateInt32(-movedY));
}

void Game_Player::WrapAroundLoopingMap() {
    Game_MapState& map = CurrentMap;
    // The display moves with the player, so nothing jumps on the screen; under the scroll lock it
    // stays.
    const bool displayFollows = CurrentScreenState.scrollLocked != 1;
    // The wrap waits until the character rests on its cell, so a step under way ends before the
    // position jumps. The axis length is given in half tiles, two per map tile.
    if (map.loopX && OnItsCell(x, realX)) {
        const int64_t shift = WrapOntoLoopingAxis(x, realX, 2LL * map.Width());
        if (displayFollows) map.displayX = SaturateInt32(map.displayX + shift);
    }
    if (map.loopY && OnItsCell(y, realY)) {
        const int64_t shift = WrapOntoLoopingAxis(y, realY, 2LL * map.Height());
        if (displayFollows) map.displayY = SaturateInt32(map.displayY + shift);
    }
}

void Game_Player::CheckPixelMoveTouches() {
    const int sx = (pixelMoveTotalX > 0) - (pixelMoveTotalX < 0);
    const int sy = (pixelMoveTotalY > 0) - (pixelMoveTotalY < 0);
    // A positive pixel offset means the player already reaches into the next cell to the right or
    // below, so a move to the left or up starts from there.
    const int64_t ox = pixelOffsetX >= 1 ? 1 : 0;
    const int64_t oy = pixelOffsetY >= 1 ? 1 : 0;
    // Moving right looks at x + 1. Moving left looks at x - 1, or at x itself while a pixel offset
    // is left: x = 10 gives 9 without an offset and 10 with one.
    const int64_t tx = int64_t{x} + (sx > 0 ? 1 : sx < 0 ? ox - 1 : 0);
    const int64_t ty = int64_t{y} + (sy > 0 ? 1 : sy < 0 ? oy - 1 : 0);
    // The keypad direction of the move: 5 + sx - 3 sy.
    const int d = 5 + sx - 3 * sy;
    // The direction is handed over as a number because the player turns only afterwards. Right and
    // up, for example, is 5 + 1 + 3 = 9.
    CheckEventTouch(SaturateInt32(tx), SaturateInt32(ty), d);
    TurnByAngle(pixelMoveTotalX, pixelMoveTotalY);
}

// ---- Display and followers ----

void Game_Player::CenterOn(int32_t cx, int32_t cy) {
    const Game_MapState& map = CurrentMap;
    const int64_t t = TileSize;
    const int64_t scale = std::max(ScreenScale, 1);
    const int64_t w = ScreenWidth / scale;
    const int64_t h = ScreenHeight / scale;
    const ScreenState& screen = CurrentScreenState;
    // In quarter pixels, with the tile's middle on the centre point: cx = 20, 32-pixel tiles, a
    // width of 640 and no offset give 42 * 32 - 1280 = 64, so the display starts 16 pixels into
    // the map.
    int64_t dx = (2LL * cx + 2) * t - 2 * w - 4LL * screen.heroCentreOffsetX;
    int64_t dy = (2LL * cy + 2) * t - 2 * h - 4LL * screen.heroCentreOffsetY;
    // The lower limit is applied last, so a map smaller than the screen sits at 0: a 480-pixel map
    // on 640 pixels has the limit (480 - 640) * 4 = -640, which the max raises to 0. Looping axes
    // have no edge to stop at.
    if (!map.loopX) dx = std::max<int64_t>(std::min<int64_t>(dx, (map.Width() * t - w) * 4), 0);
    if (!map.loopY) dy = std::max<int64_t>(std::min<int64_t>(dy, (map.Height() * t - h) * 4), 0);
    CurrentMap.displayX = SaturateInt32(dx);
    CurrentMap.displayY = SaturateInt32(dy);
}

void Game_Player::MoveToAndCenter(int32_t tx, int32_t ty) {
    MoveTo(tx, ty, true);
    // Centred on where the player stands: a target beyond the map was brought onto it.
    CenterOn(x, y);
}

void Game_Player::ResetFollowers() {
    for (Game_Character& follower : followers) {
        follower.x = x;
        follower.y = y;
        follower.realX = realX;
        follower.realY = realY;
        follower.pixelOffsetX = pixelOffsetX;
        follower.pixelOffsetY = pixelOffsetY;
    }
    // Zeros mean "no step", so each follower waits in place until real steps have moved back to
    // its index. The usual insert and drop per step keep the length as it is, which also bounds
    // how far back a follower can read.
    stepHistory.assign(kGatheredHistory, 0);
    // The pixel histories start empty instead; UpdateFollowers treats an index past their end as
    // no movement.
    pixelStepHistoryX.clear();
    pixelStepHistoryY.clear();
}

// While the party moves together just the latest direction is kept and the path history rests.
// Either way playerFlag tells the next UpdateFollowers that there is a step to hand on.
void Game_Player::RecordStep(int d) {
    if (moveTogether != 0)
        lastStepDirection = d;
    else
        stepHistory.insert(stepHistory.begin(), d);
    playerFlag = 1;
}

void Game_Player::RecordPixelStep(int32_t dx, int32_t dy) {
    // Cleared before the early return, so a frame without pixel movement cannot make the followers
    // repeat the last entry.
    pixelStepRecorded = 0;
    if (dx == 0 && dy == 0) return;
    pixelStepHistoryX.insert(pixelStepHistoryX.begin(), dx);
    pixelStepHistoryY.insert(pixelStepHistoryY.begin(), dy);
    pixelStepRecorded = 1;
}

void Game_Player::UpdateFollowers() {
    const ScreenState& screen = CurrentScreenState;
    const bool follow = FollowersFollow();
    // Spacings come from a system variable; the products are taken in 64 bits.
    const int64_t spacing = std::max<int64_t>(1, screen.partySpacing);
    // At least 1, so that no follower reads index 0, the movement the player is only just making.
    const int64_t pixelSpacing = std::max<int64_t>(1, kPixelStepsPerSpacing * screen.partySpacing);
    // Both lists are read at one index, so the shorter length is the limit that holds for the two
    // of them.
    const size_t pixelHistory = std::min(pixelStepHistoryX.size(), pixelStepHistoryY.size());
    for (size_t i = 0; i < followers.size(); ++i) {
        Game_Character& f = followers[i];
        // Followers take the player's speed each frame; at a slower one they would drop behind the
        // steps they copy.
        if (follow) f.moveSpeed = moveSpeed;
        const int32_t setting = i < screen.followerShadows.size() ? screen.followerShadows[i] : kShadowOfPlayer;
        const uint8_t shadow = setting == kShadowOfPlayer  ? LowByte(screen.heroShadow)
                               : setting < kShadowOfPlayer ? kNoShadow
                                                           : LowByte(setting);
        SetShadowEntry(f, shadow);
        if (follow && playerFlag != 0) {
            int d = 0;
            if (moveTogether != 0) {
                d = lastStepDirection;
            } else {
                // With a spacing of 2 the followers read indexes 2, 4, 6 and so on: the first
                // repeats the step the player took two steps ago.
                const int64_t index = (static_cast<int64_t>(i) + 1) * spacing;
                if (static_cast<int64_t>(stepHistory.size()) > index) d = stepHistory[static_cast<size_t>(index)];
            }
            // Lets through just the eight directions; 0, the "no step" entry, and any other number
            // in the history leave the follower where it is.
            if (d >= 1 && d <= 9 && d != 5) f.MoveInDirection(d, true);
        }
        if (follow && pixelStepRecorded != 0) {
            int32_t dx = 0;
            int32_t dy = 0;
            if (moveTogether != 0) {
                if (pixelHistory > 1) {
                    dx = pixelStepHistoryX[0];
                    dy = pixelStepHistoryY[0];
                }
            } else {
                // A spacing of 2 makes pixelSpacing 6, so the first follower reads entry 6 and the
                // fifth entry 30.
                const int64_t index = (static_cast<int64_t>(i) + 1) * pixelSpacing;
                if (static_cast<int64_t>(pixelHistory) > index) {
                    dx = pixelStepHistoryX[static_cast<size_t>(index)];
                    dy = pixelStepHistoryY[static_cast<size_t>(index)];
                }
            }
            // A follower with no pixel step to copy stays as it is: a zero move has no direction
            // to face.
            if (dx != 0 || dy != 0) {
                f.MoveByPixels(dx, dy);
                f.TurnByAngle(dx, dy);
            }
        }
        // The update comes after the step and the pixel move were given, so a follower sets off in
        // the same frame in which it receives them.
        f.Update();
        const Game_MapState& map = CurrentMap;
        // Followers wrap one by one when they rest on their cells. The shift is not passed to the
        // display, which follows the player's own wrap.
        if (map.loopX && OnItsCell(f.x, f.realX)) WrapOntoLoopingAxis(f.x, f.realX, 2LL * map.Width());
        if (map.loopY && OnItsCell(f.y, f.realY)) WrapOntoLoopingAxis(f.y, f.realY, 2LL * map.Height());
    }
    // One entry leaves for the step that came in. In a frame without a step nothing may be
    // dropped, or the followers' places in the path would slip.
    if (playerFlag != 0 && moveTogether == 0 && !stepHistory.empty()) stepHistory.pop_back();
    // The list grows to 18 entries per step of spacing and then loses one for each new one: at a
    // spacing of 2 it keeps 36, enough for the fifth follower's entry 30.
    if (pixelStepRecorded != 0 && moveTogether == 0 &&
        static_cast<int64_t>(pixelHistory) > kPixelHistoryPerSpacing * screen.partySpacing) {
        pixelStepHistoryX.pop_back();
        pixelStepHistoryY.pop_back();
    }
    // Both marks are used up here, so a step or pixel move is handed on once.
    pixelStepRecorded = 0;
    playerFlag = 0;
}

// ---- Events the player starts ----

bool Game_Player::CheckEventHere(const TriggerKindSet& enabled) {
    // Unlike the check in front, this one goes through the whole list and starts each event that
    // matches, steppable ones included.
    if (MainInterpreterRunsEvent()) return false;
    bool started = false;
    for (Game_Event& e : CurrentMap.events) {
        if (!KindEnabled(enabled, e) || e.IsJumping()) continue;
        // Events of this kind also react from one half column to either side; the others need the
        // column to match within their own half size.
        const bool wide = e.triggerKind == kPageTriggerEventTouch;
        if (!EventMeets(e, x, y, fullHeight, 0, 0, wide)) continue;
        e.Start();
        started = true;
    }
    return started;
}

bool Game_Player::CheckEventInFront(const TriggerKindSet& enabled) {
    if (MainInterpreterRunsEvent()) return false;
    const int d = direction;
    const int64_t s = stepUnit;
    int64_t fx = x;
    int64_t fy = y;
    if (FacesRight(d)) fx += s;
    if (FacesLeft(d)) fx -= s;
    if (FacesDown(d)) fy += s;
    // A full-height player looks two rows up whatever the step unit, past the extra row its body
    // covers.
    if (FacesUp(d)) fy -= fullHeight ? 2 : s;
    // An offset to the right or down means the player has not quite reached x or y from that side,
    // so the cell looked at moves back by one.
    if (FacesLeft(d) && pixelOffsetX >= 1) fx += 1;
    if (FacesUp(d) && pixelOffsetY >= 1) fy += 1;
    const Game_MapState& map = CurrentMap;
    // Brings the cell back onto a looping map before the comparison: on 20 tiles, facing right
    // from 39 with a step unit of 1 gives 40, which becomes 0.
    if (map.loopX && map.Width() > 0) fx = WrapInto(fx, 2LL * map.Width());
    if (map.loopY && map.Height() > 0) fy = WrapInto(fy, 2LL * map.Height());
    const int64_t f = (d == kDirectionLeft || d == 5 || d == kDirectionRight) ? fullHeight : 0;
    const int64_t oy = (Horizontal(d) && pixelOffsetY >= 1) ? 1 : 0;
    const int64_t ox = (Vertical(d) && pixelOffsetX >= 1) ? 1 : 0;
    for (Game_Event& e : CurrentMap.events) {
        // Steppable events are passed over in front; they can be started by CheckEventHere when
        // the player stands on them.
        if (!KindEnabled(enabled, e) || e.IsJumping() || e.IsSteppable()) continue;
        if (!EventMeets(e, fx, fy, f, oy, ox, true)) continue;
        e.Start();
        // The first match in list order ends the search, so one key press starts at most one event
        // from this method.
        return true;
    }
    // A counter matters when nothing directly in front has started; an event on the counter itself
    // therefore goes first.
    if (!CurrentMap.IsCounter(SaturateInt32(fx), SaturateInt32(fy))) return false;
    // Across the counter: the cell beyond it.
    const int64_t fx2 = fx + (FacesRight(d) ? 2 : FacesLeft(d) ? -2 : 0);
    // Goes one whole tile (two half tiles) further, whatever the step unit.
    const int64_t fy2 = fy + (FacesDown(d) ? 2 : FacesUp(d) ? -2 : 0);
    for (Game_Event& e : CurrentMap.events) {
        if (!KindEnabled(enabled, e) || e.IsJumping() || e.IsSteppable()) continue;
        if (!EventMeets(e, fx2, fy2, 0, 0, 0, true)) continue;
        e.Start();
        return true;
    }
    return false;
}

bool Game_Player::CheckEventTouch(int32_t tx, int32_t ty, int d) {
    if (MainInterpreterRunsEvent()) return false;
    // A player between two rows while moving sideways touches events in the lower row too; between
    // two columns while moving up or down, those in the right one.
    const int64_t oy = (Horizontal(d) && pixelOffsetY >= 1) ? 1 : 0;
    const int64_t ox = (Vertical(d) && pixelOffsetX >= 1) ? 1 : 0;
    bool started = false;
    for (Game_Event& e : CurrentMap.events) {
        if (!KindEnabled(kTouchKinds, e) || e.IsJumping() || e.IsSteppable()) continue;
        if (!EventMeets(e, tx, ty, fullHeight, oy, ox, true)) continue;
        e.Start();
        started = true;
    }
    return started;
}

// ---- Steps ----

void Game_Player::TouchAndMoveInDirection(int d, bool turnFirst) {
    if (d < 1 || d > 9 || d == 5) return;
    // The touch comes before the step and does not depend on its outcome, so an event that blocks
    // the way is still started. Direction 0 leaves the pixel-offset widening off. The sums are
    // made in 64 bits and limited, since x may lie at the end of its range.
    CheckEventTouch(SaturateInt32(int64_t{x} + DirectionStepX(d, stepUnit)),
                    SaturateInt32(int64_t{y} + DirectionStepY(d, stepUnit)), 0);
    MoveInDirection(d, turnFirst);
}

void Game_Player::TouchAndMoveDown(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionDown, turnFirst);
}
void Game_Player::TouchAndMoveLeft(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionLeft, turnFirst);
}
void Game_Player::TouchAndMoveRight(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionRight, turnFirst);
}
void Game_Player::TouchAndMoveUp(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionUp, turnFirst);
}
void Game_Player::TouchAndMoveLowerLeft(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionLowerLeft, turnFirst);
}
void Game_Player::TouchAndMoveLowerRight(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionLowerRight, turnFirst);
}
void Game_Player::TouchAndMoveUpperLeft(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionUpperLeft, turnFirst);
}
void Game_Player::TouchAndMoveUpperRight(bool turnFirst) {
    TouchAndMoveInDirection(kDirectionUpperRight, turnFirst);
}
