// The player character with its five followers; one instance, Player.
//
// The player turns key input into steps, starts map events by the action key and by touch, keeps
// the display on itself (the camera), wraps around looping maps, and leads the followers, which
// walk the steps it recorded. The frame update calls Update in two phases: input, then movement
// (older games run both in one call).
#pragma once

#include <cstdint>
#include <vector>

#include "map/game_character.h"
#include "map/game_event.h"

class Game_Player : public Game_Character {
public:
    Game_Player();

    // One frame of the player: `inputPhase` reads the keys and starts a step (and, after the
    // movement, the action key), `movePhase` moves, follows with the camera and the followers and
    // starts the events the player arrived on.
    void Update(int inputPhase, int movePhase);
    // Places the display so that the half-tile position (x, y) is at the screen's centre point.
    void CenterOn(int32_t x, int32_t y);
    // Places the player at (x, y) in half tiles and centres the display on it (map transfers).
    void MoveToAndCenter(int32_t x, int32_t y);
    // Gathers the followers on the player; their step history starts again.
    void ResetFollowers();
    // Records a successful step for the followers.
    void RecordStep(int direction);
    // Records the pixels the player moved in this frame for the followers.
    void RecordPixelStep(int32_t dx, int32_t dy);
    // One frame of the followers: their speed, shadow, steps after the player and update.
    void UpdateFollowers();
    // Starts the events of the enabled trigger kinds that the player stands on; whether any.
    bool CheckEventHere(const TriggerKindSet& enabled);
    // Starts the first event of the enabled kinds in front of the player, or across a counter.
    bool CheckEventInFront(const TriggerKindSet& enabled);
    // Starts the touch events that the player touches at (tx, ty) moving in `direction`.
    bool CheckEventTouch(int32_t tx, int32_t ty, int direction);
    // The player's steps: first the touch check one step away, then the step.
    void TouchAndMoveDown(bool turnFirst);
    void TouchAndMoveLeft(bool turnFirst);
    void TouchAndMoveRight(bool turnFirst);
    void TouchAndMoveUp(bool turnFirst);
    void TouchAndMoveLowerLeft(bool turnFirst);
    void TouchAndMoveLowerRight(bool turnFirst);
    void TouchAndMoveUpperLeft(bool turnFirst);
    void TouchAndMoveUpperRight(bool turnFirst);
    // Any of the eight directions (others do nothing).
    void TouchAndMoveInDirection(int direction, bool turnFirst);

    // Part D of a save on SaveDataCursor (player_save.cpp): the player's record, the followers',
    // the party flags and the step histories (the measuring pass included).
    void WriteSave() const;
    // Reads part D of format SaveFormatVersion. False (the cursor's overrun flag set) when the
    // data ends early or holds a count it cannot; the fields read so far keep their new values.
    bool ReadSave();

    // The grid position changed during the input phase of this frame.
    uint8_t steppedThisFrame = 0;
    // Followers copy the player's last step instead of following the path.
    uint8_t moveTogether = 0;
    int32_t lastStepDirection = 0;
    std::vector<Game_Character> followers;

private:
    // The input phase's step by the held direction.
    void MoveByInput();
    // Whether the player may act on input: standing, no event running on the main interpreter,
    // no forced route, no window open, no transition the events wait for.
    bool AcceptsInput();
    // The camera follows the drawn position's change since (startX, startY).
    void FollowWithCamera(int32_t startX, int32_t startY);
    // Brings the player back onto a looping map, with the display, when it stands beyond an edge.
    void WrapAroundLoopingMap();
    // Starts the pixel-move touches of this frame.
    void CheckPixelMoveTouches();
};

extern Game_Player Player;

// Whether the main interpreter runs an event: the player's input and checks and the events' touch
// tests rest meanwhile.
bool MainInterpreterRunsEvent();
// The screen-state switches the party reads: the followers walk after the player (party command),
// and the player's custom route and the events' own movement go on while an event runs
// (commands 230 and 231).
bool FollowersFollow();
bool MovementGoesOnDuringEvents();
