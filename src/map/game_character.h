// The map characters: the base of the player, the five followers and every map event.
//
// A character stands on a grid position in half tiles and is drawn at a real position in quarter
// pixels that follows the grid position frame by frame (the per-frame update interpolates, jumps
// and animates). Moves, turns and jumps change only the grid position and the facing; the
// collision test CanPass asks the map (tile passability) and the other characters. The record is
// also the character's save form: WriteSave and ReadSave store every field that a save keeps, and
// the reader follows the older save formats by SaveFormatVersion.
//
// Sources: game_character.cpp (record, update, effects, graphics, screen coordinates),
// character_movement.cpp (collision, steps, turns, jumps, placement, pixel moves, forced routes),
// character_save.cpp (the save record), character_route.cpp (the move-route interpreter).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/move_route.h"
#include "map/grid_coordinate.h"
#include "state/party.h"

class CharacterSprite;
class Game_Character;

// One step of a move in a direction with its turnFirst flag: the character's own step, or a map
// event's touch-checking step. The choosing moves (random, toward the player, forward) take it so
// that both kinds of step make the same choices and the same random draws.
using StepFunction = void (*)(Game_Character& character, int direction, bool turnFirst);

// CharacterId values besides the map events' ids (0 and above).
inline constexpr int kCharacterThisEvent = -1;
inline constexpr int kCharacterPlayer = -2;
inline constexpr int kCharacterFirstFollower = -3;

// Directions, numbered as on a numeric keypad.
inline constexpr int kDirectionLowerLeft = 1;
inline constexpr int kDirectionDown = 2;
inline constexpr int kDirectionLowerRight = 3;
inline constexpr int kDirectionLeft = 4;
inline constexpr int kDirectionRight = 6;
inline constexpr int kDirectionUpperLeft = 7;
inline constexpr int kDirectionUp = 8;
inline constexpr int kDirectionUpperRight = 9;

// Indexes of the speed and animation tables run 0..6; values from saves and routes are clamped.
inline constexpr int kSpeedLevels = 7;
// A character shake whose count reaches this never ends.
inline constexpr int32_t kEndlessShakeCount = 100000;
// Overlay char-chip layers 1..5.
inline constexpr int kOverlayLayers = 5;
// Longest overlay file name a save holds, in bytes.
inline constexpr size_t kMaxOverlayNameBytes = 255;
// The smallest character save record of any format: the items every format has, with empty
// texts, routes and lists. Readers check a count of records against it before they size a list.
inline constexpr int64_t kMinCharacterSaveBytes = 16 + 5 + 2 + 10 + 2 * 10 + 12 + 3 + 4;

// The frames between pattern changes per animation speed. The first character update of a run
// adjusts the table once for five-frame char-chips; a run keeps the adjusted table. Reset by
// assigning a fresh instance (tests do).
struct CharacterAnimationTable {
    int32_t frames[kSpeedLevels] = {0, 6, 10, 16, 24, 60, 84};
    // Set by the first character update of the run, which looks at the settings once.
    bool checked = false;

    // The table entry for an animation speed (clamped to 0..6).
    int32_t At(int animSpeed) const;
    // The one-time adjustment: halves entries 1..4 and shortens 5 and 6 when the game uses five
    // frames per direction row.
    void AdjustOnce();
};
extern CharacterAnimationTable CharacterAnimation;

class Game_Character {
public:
    Game_Character();
    virtual ~Game_Character() = default;
    Game_Character(const Game_Character&) = default;
    Game_Character& operator=(const Game_Character&) = default;
    Game_Character(Game_Character&&) = default;
    Game_Character& operator=(Game_Character&&) = default;

    // Chooses the character's page again (map events); does nothing for the player and followers.
    virtual void Refresh(int flag);

    // ---- Settings, state queries and effects (game_character.cpp) ----
    // Takes the chip settings of the basic settings: collision height, step unit, resting pattern.
    void ApplyChipSettings();
    // One frame: position (jump, walk or stand), flash, colour loop, shake, opacity fade,
    // animation, move-route wait and the movement history.
    void Update();
    // Whether the drawn position still differs from the grid position (stored in `moving`).
    bool IsMoving();
    bool RecentlyMoved() const { return moving || movedLastFrame || movedTwoFramesAgo; }
    bool IsJumping() const { return jumpCount > 0; }
    bool IsLocked() const { return locked != 0; }
    void ResetStopCount() { stopCount = 0; }
    // Back to the resting pattern; the facing lock and the animation time are cleared.
    void Straighten();
    void StartFlash(int32_t color, int32_t frames);
    // Period below 1 counts as 1.
    void StartShake(int32_t amplitudeX, int32_t amplitudeY, int32_t count, int32_t period);
    void StartColorLoop(int32_t color, int32_t mode, int32_t frames);
    // Fades the opacity offset from its current value to `target` over `frames`.
    void StartOpacityFade(int32_t target, int32_t frames);
    // The opacity offset now: the fade's interpolated value.
    int32_t OpacityOffset() const;
    // Sets the char-chip file and its layout (ignored on an erased map event).
    void SetGraphic(const std::string& name);
    // Sets overlay layer 1..5 (clamped); trailing empty layers are dropped.
    void SetOverlayGraphic(const std::string& name, int layer);
    int PriorityOffset() const { return alwaysOnTop ? 999 : 0; }
    // The terrain tag under the character's feet.
    uint8_t TerrainTag() const;
    // The character has something to draw: a char-chip file or a tile graphic.
    bool HasGraphic() const { return !graphicFile.empty() || tileGraphic != -1; }
    // Whether the standing character has waited longer than its autonomous-move gate
    // (moveFrequency squared times 20, computed in 64 bits: the frequency may be any 16-bit value).
    bool StopCountPassesFrequencyGate() const;
    // Screen coordinates in pixels; `wrap` folds positions on looping maps into view.
    int32_t ScreenX(bool wrap) const;
    int32_t ScreenY(bool wrap) const;
    // The draw-row key of the draw order.
    int32_t ScreenZ() const;

    // ---- Collision and movement (character_movement.cpp) ----
    // May the character step from (x, y) in `direction` (0 tests the position itself)?
    bool CanPass(int32_t x, int32_t y, int direction) const;
    void MoveDown(bool turnFirst);
    void MoveLeft(bool turnFirst);
    void MoveRight(bool turnFirst);
    void MoveUp(bool turnFirst);
    void MoveLowerLeft(bool turnFirst);
    void MoveLowerRight(bool turnFirst);
    void MoveUpperLeft(bool turnFirst);
    void MoveUpperRight(bool turnFirst);
    // One step in any of the eight directions (others do nothing).
    void MoveInDirection(int direction, bool turnFirst);
    void MoveRandom();
    void MoveTowardPlayer();
    void MoveAwayFromPlayer();
    void MoveForward();
    void MoveBackward();
    // The same choices, each step taken by `step`.
    void MoveRandomWith(StepFunction step);
    void MoveTowardPlayerWith(StepFunction step);
    void MoveForwardWith(StepFunction step);
    // The character's own step (MoveInDirection).
    static void PlainStep(Game_Character& character, int direction, bool turnFirst);
    // A step toward a character (a = CharacterId) or a tile (a, b); false when there is no target
    // or the character stands on it.
    bool MoveTowardTarget(bool byCharacter, int32_t a, int32_t b);
    // Jumps by (dx, dy) steps; false when the landing cell is blocked.
    bool Jump(int32_t dx, int32_t dy);
    void TurnDown();
    void TurnLeft();
    void TurnRight();
    void TurnUp();
    void TurnLowerLeft();
    void TurnLowerRight();
    void TurnUpperLeft();
    void TurnUpperRight();
    // Faces any of the eight directions through the turn above it.
    void TurnToward(int direction);
    void TurnRight90();
    void TurnLeft90();
    void TurnRandomSide();
    void TurnRandom();
    void TurnTowardPlayer();
    void TurnAwayFromPlayer();
    // Faces the direction of the vector (dx, dy), eight-direction char-chips only.
    void TurnByAngle(int32_t dx, int32_t dy);
    // Places the character at (x, y) in half tiles or in tiles; positions beyond the map are
    // reported and brought onto it.
    void MoveTo(int32_t x, int32_t y, bool halfTile);
    // Moves the character freely by pixels, cell by cell as far as it can pass.
    void MoveByPixels(int32_t dx, int32_t dy);
    // Runs `newRoute` now, keeping the interrupted route to go on with afterwards.
    void ForceMoveRoute(const MoveRoute& newRoute);
    // A running event turns its character toward the player and holds its facing; Unlock restores it.
    void Lock();
    void Unlock();

    // ---- Move routes (character_route.cpp) ----
    // Executes the current route while it is forced: the commands up to the next step or turn,
    // or the end of the route.
    void RunMoveRoute();
    // Reports misused variables in the current route; changes nothing.
    void CheckRouteVariables();

    // ---- Save record (character_save.cpp) ----
    void WriteSave() const;
    // False (with the cursor's overrun flag set) when the data ends early or holds an impossible
    // count; the fields read so far keep their new values.
    bool ReadSave();

    // ---- Fields (in the order of the record, but for those read on every frame, below) ----
    int16_t opacity = 255;
    int16_t blendMode = 0;
    int16_t pageDirection = kDirectionDown;
    // 0 standard, 1 "T.png", 2 "TX.png", -1 "$.png".
    int16_t layoutKind = 0;
    int32_t jumpPeak = 0;
    int32_t lockedDirection = 0;
    MoveRoute savedRoute;
    int16_t savedRouteIndex = 0;
    uint8_t alwaysOnTop = 0;
    uint8_t locked = 0;
    uint8_t slideAlways = 0;
    int16_t loadedShadow = -1;
    uint8_t playerFlag = 0;
    // Pixels the sprite is lifted off the ground.
    int32_t altitude = 0;
    // Kept only for the save format.
    std::vector<int32_t> reservedList;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t flashColor = 0;
    int32_t flashDuration = 1;
    // The shake's amplitudes are read only while shakeCount > 0, which StartShake sets with them.
    int32_t shakeAmplitudeX = 0;
    int32_t shakeAmplitudeY = 0;
    int32_t shakePeriod = 1;
    int32_t shakePhase = 0;
    // Red, green, blue percentages plus 100 in bits 16-23, 8-15, 0-7.
    int32_t colorLoopColor = 0;
    int32_t colorLoopCounter = 0;
    int32_t colorLoopMode = 0;
    // The active page's byte settings: [0] shadow number, [1] and [2] the hit size.
    std::vector<uint8_t> pageOptions{0};
    // The player's step history for the followers, newest first.
    std::vector<int32_t> stepHistory;
    int32_t opacityTarget = 0;
    int32_t opacityStart = 0;
    int32_t opacityDuration = 0;
    std::vector<std::string> overlayGraphics;
    // 1 or more: the sprite always shows this cell.
    int32_t fixedCell = 0;
    int32_t overlaysChanged = 0;
    uint8_t useMaskScreen = 0;
    // The sprite that draws this character sets it; not owned, not saved.
    CharacterSprite* sprite = nullptr;
    std::vector<int32_t> pixelStepHistoryX;
    std::vector<int32_t> pixelStepHistoryY;
    // Set when the player recorded a pixel step in this frame.
    uint8_t pixelStepRecorded = 0;

    // ---- Fields read on every frame ----
    // Kept together and last, next to the per-frame fields that Game_Event declares first, so
    // that updating a crowd of events reads a few cache lines of each instead of most of it.
    // The save record names every field, so their place here is free.
    double animCounter = 0.0;
    MoveRoute route;
    int32_t realX = 0;
    int32_t realY = 0;
    // Time standing still, in frames x FrameTimeFactor.
    int32_t stopCount = 0;
    int32_t routeWait = 0;
    // Half tiles per step: 1 or 2.
    int32_t stepUnit = 1;
    int32_t flashFramesLeft = 0;
    int32_t shakeCount = 0;
    int32_t shakeOffsetX = 0;
    int32_t shakeOffsetY = 0;
    int32_t colorLoopFrames = 0;
    int32_t opacityFramesLeft = 0;
    int32_t keepWalkAnimation = 0;
    int32_t lastMoveDirection = 0;
    int32_t pixelOffsetX = 0;
    int32_t pixelOffsetY = 0;
    int32_t pixelMoving = 0;
    int32_t pixelCellChanged = 0;
    int32_t pixelMoveTotalX = 0;
    int32_t pixelMoveTotalY = 0;
    int32_t pixelDeltaX = 0;
    int32_t pixelDeltaY = 0;
    int32_t pixelDeltaX1 = 0;
    int32_t pixelDeltaX2 = 0;
    int32_t pixelDeltaY1 = 0;
    int32_t pixelDeltaY2 = 0;
    int16_t direction = kDirectionDown;
    int16_t pattern = 1;
    int16_t restPattern = 1;
    // 0 none, 1 custom route, 2 random, 3 approach.
    int16_t moveType = 0;
    int16_t moveSpeed = 3;
    int16_t animSpeed = 2;
    int16_t moveFrequency = 6;
    int16_t animStep = 0;
    int16_t patternBase = 1;
    int16_t routeIndex = 0;
    uint8_t isPlayer = 0;
    uint8_t isFollower = 0;
    uint8_t routeForced = 0;
    uint8_t walkAnime = 1;
    uint8_t stepAnime = 0;
    uint8_t directionFix = 0;
    uint8_t eightDirectionChips = 0;
    uint8_t slideOnce = 0;
    uint8_t erased = 0;
    uint8_t moving = 0;
    uint8_t movedLastFrame = 0;
    uint8_t movedTwoFramesAgo = 0;
    // Last, those the collision test and the touch checks read of every character near a step.
    std::string graphicFile;
    int32_t characterId = kCharacterPlayer;
    // The grid position; every write to it is noted for the map's index of events by cell.
    GridCoordinate x = 0;
    GridCoordinate y = 0;
    int32_t tileGraphic = -1;
    int32_t jumpCount = 0;
    uint8_t through = 0;
    // Occupies its half row and the half row above.
    uint8_t fullHeight = 0;

private:
    // game_character.cpp
    void UpdateMove();
    void UpdateStop();
    void UpdateJump();
    void UpdateAnimation();
    void UpdateShakeEffect();
    // The drawn position the grid position and pixel offsets ask for, in quarter pixels.
    int32_t TargetRealX() const;
    int32_t TargetRealY() const;
    // Quarter pixels per frame of the current move speed.
    int32_t MoveStep() const;

    // character_movement.cpp
    bool CanPassOnce(int32_t x, int32_t y, int direction) const;
    void MoveStraight(int direction, bool turnFirst);
    void MoveDiagonal(int direction, bool turnFirst);
    // Moves the grid position one step along a straight direction and records it.
    void TakeStraightStep(int direction);
    // The rules that drop a pixel offset that would hang into a blocked cell.
    void ApplyDownRule();
    void ApplyRightRule();
    // Turns through the straight or diagonal turn operation (directionFix, four-direction chips).
    void FaceDirection(int direction);
    // Movement directions of the basic settings (8 or 4; anything else moves nothing).
    static int MovementDirections();
    // The step toward (or away from) a target at difference (dx, dy) = own position - target.
    void ApproachEightWays(int32_t dx, int32_t dy, StepFunction step);
    void ApproachFourWays(int32_t dx, int32_t dy, bool away, StepFunction step);
    // The loop-adjusted difference to a target position.
    void DifferenceTo(int32_t tx, int32_t ty, int32_t& dx, int32_t& dy) const;
    void MovePixelsX(int32_t dx);
    void MovePixelsY(int32_t dy);
    void FollowPixelMoveWithCamera(int32_t dx, int32_t dy, int32_t movedX, int32_t movedY);
};

// Half tiles per step of the game: 2 when the basic settings ask for whole-tile steps, else 1.
int32_t GameStepUnit();
// On a looping axis of `size` half tiles: a grid position outside 0..size - 1 moves into it by
// whole map lengths and the drawn position `real` with it; returns the quarter pixels `real` moved
// (0 when the position was inside).
int64_t WrapOntoLoopingAxis(GridCoordinate& position, int32_t& real, int64_t size);
// The half tiles a step of `unit` in direction d moves along x and along y (0 for a direction that
// is none of the eight).
int32_t DirectionStepX(int d, int32_t unit);
int32_t DirectionStepY(int d, int32_t unit);
// A route argument as the route interpreter reads it for the character `characterId`: this
// event's self variables become the character's own (0 for the player and the followers, which
// have none), this character's properties its own property numbers, this common event's self
// variables 0. Party members' property numbers land below the map events' band, among the system
// variables; games may rely on that, so it stays.
int32_t RebaseRouteArgument(int32_t value, int32_t characterId);
// Set at start: the test-play notice that a following party's speed comes from the player is
// shown once per run.
extern bool FollowerSpeedNoticePending;

// The map events that moves toward a character have looked at to find their targets: a measure
// of their work, for tests.
uint64_t MoveTargetEventsLookedAt();
// No solid event with a graphic overlaps the half-tile position (x, y) of the current map.
bool IsFreeForPlayer(int32_t x, int32_t y);
// Real position (quarter pixels) of a grid position in half tiles, saturated to 32 bits.
int32_t HalfTilesToQuarterPixels(int64_t halfTiles);
// The difference a - b on an axis of `size` half tiles: on a looping axis the one of d, d - size,
// d + size with the smallest magnitude (the first of equal ones).
int32_t LoopDifference(int32_t a, int32_t b, int32_t size, bool loops);
