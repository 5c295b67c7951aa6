// Input replay: the eight basic input flags of every frame (up, down, left, right, decide,
// cancel, sub and the fourth key), run-length coded, with marks that carry the state of the
// game's random generator. Played back, the record feeds the same flags into the input poll and
// the same random numbers into the game, so that a game runs again as it was played.
//
// The record is also part G of a save file: a flag byte, and with flag 1 a count and that many
// pairs of a code byte and its value (one byte below code 250, else four).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Codes of the record.
constexpr uint8_t kReplaySpentRun = 0;      // a run that playback has used up
constexpr uint8_t kReplayLongestRun = 240;  // codes 1..240: a run of that many frames
constexpr uint8_t kReplaySeedMark = 0xFA;   // the value is a generator state
constexpr uint8_t kReplaySeedCheck = 0xFB;  // the value is the state expected at that point

// Bits of the packed flags.
constexpr uint8_t kReplayUp = 0x01, kReplayDown = 0x02, kReplayLeft = 0x04, kReplayRight = 0x08;
constexpr uint8_t kReplayDecide = 0x10, kReplayCancel = 0x20, kReplaySub = 0x40, kReplayFourth = 0x80;

class InputReplay {
public:
    // An empty record whose first code is a seed mark with the generator's present state.
    InputReplay();

    // Ends the run being counted and appends a seed mark.
    void AddSeedMark(uint32_t seed);
    // Appends the run being counted, if any.
    void FlushRun();
    // Records one frame's flags (while playback is off).
    void RecordFrame(bool up, bool down, bool left, bool right, bool decide, bool cancel, bool sub, bool fourth);
    // Gives one frame's flags (while playback is on). Runs are used up in place.
    void PlayFrame(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& decide, uint8_t& cancel,
                   uint8_t& sub, uint8_t& fourth);

    // Part G of a save: the flag 0 alone, so saves carry no replay.
    bool WriteSave() const;
    // Reads part G in either form; a record read with flag 0 is empty. False when the data ends early
    // or its count cannot fit the data (the cursor's overrun flag is then set).
    bool ReadSave();

    // The value of the first seed mark, which playback seeds the generator with.
    std::optional<uint32_t> FirstSeed() const;

    uint8_t pendingFlags = 0;  // the packed flags of the run being counted
    int32_t pendingRun = 0;    // frames counted in that run
    std::vector<uint8_t> codes;
    std::vector<int32_t> values;  // parallel to codes
    int32_t readIndex = 0;        // playback position in codes
    int32_t framesPlayed = 0;     // frames given out by playback (the replay clock)

private:
    void Append(uint8_t code, int32_t value);
};

// The live record.
extern InputReplay ActiveInputReplay;
// Input comes from ActiveInputReplay instead of the devices.
extern uint8_t ReplayPlaybackOn;
// Playback ran out.
extern uint8_t ReplayEnded;

// Starts playing a record back from its beginning at the next pass of the outer loop (a save
// loaded in replay mode).
void BeginReplayPlayback(InputReplay record);
// The outer loop's step for the replay on every pass: a fresh record while no replay plays,
// otherwise the record stays and the generator takes its first seed.
void PrepareInputReplayForPass();
