// The player character with its five followers; one instance, Player.
//
// Minimal for now: construction, the followers and the step record that the moves call; input,
// the camera, the followers' walk and the event checks come with the player's work.
#pragma once

#include <cstdint>
#include <vector>

#include "map/game_character.h"

class Game_Player : public Game_Character {
public:
    Game_Player();

    // One frame of the player: `inputStep` reads input and starts moves, `moveStep` moves and
    // triggers events. Newer games run the two steps apart, older ones together.
    void Update(int inputStep, int moveStep);
    // Records a successful step for the followers.
    void RecordStep(int direction);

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
};

extern Game_Player Player;
