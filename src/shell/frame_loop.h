// Pacing of the frame loop, the frame-skip setting and the frame counter.
//
// The loop runs one pass per game frame. While the measured rate is at least 54 frames per second
// a pass waits in milliseconds until 16 ms after the previous pass began and then waits on the
// microsecond counter to 16,650 us (sleeping, and spinning only at the very end); below that it
// paces in milliseconds against a target of FrameTimeFactor x 16.6 ms and may skip the drawing of
// a late frame, never of two in a row.
#pragma once

#include <functional>

class GameScene;

// At this measured rate or above the loop paces on the microsecond counter.
inline constexpr int kMicrosecondModeFps = 54;
// Length of a pass in the microsecond mode, and the millisecond wait that precedes the spin.
inline constexpr int kSpinFrameMicros = 16650;
inline constexpr int kCoarseWaitMs = 16;
// One 60 Hz step in ms, multiplied by FrameTimeFactor for the target of the millisecond mode.
inline constexpr double kStepMs = 16.6;
// Replay fast-forward targets: the decide key held, and the sub key held with it.
inline constexpr int kReplayFastFrameMs = 5;
inline constexpr int kReplayFastestFrameMs = 1;

// Clamps the mode to 0..2 and sets the speed factor (1.0, 0.5, 0.25), FrameSkipMode and
// FrameSkipSetting.
void ApplyFrameSkip(int mode);

// Frames per second and play time.
namespace FrameCounter {
// Counts a frame (when countFrame) into the running half-second slot, advances the play time by
// whole seconds, and publishes MeasuredFps and the play-time values.
void Tick(bool countFrame);
// Starts counting afresh at the next Tick (tests).
void Restart();
}  // namespace FrameCounter

// Called once per pass right after the frame update; tests observe the pacing through it and
// let time pass as a slow update would.
extern std::function<void(GameScene&)> FramePassHook;
