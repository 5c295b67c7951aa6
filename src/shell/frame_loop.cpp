/*
 * Runs the game in passes: each one waits for its time, presents the frame drawn in the pass
 * before, polls input, updates the game and counts the frame. The rate that FrameCounter::Tick
 * publishes at the end of a pass picks how the next one waits, on the microsecond counter or in
 * milliseconds with skipped drawing. RunLoop decides in drawThisFrame whether UpdateFrame may
 * draw, and learns from drewLastFrame whether it did. It returns when the window closes, a replay
 * ends or the scene changes.
 */
#include "shell/frame_loop.h"

#include <algorithm>
#include <cstdint>

#include "core/run_values.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "services/game_ini.h"
#include "services/input_replay.h"
#include "services/input_state.h"
#include "services/midi_library.h"
#include "services/sound_manager.h"
#include "shell/game_scene.h"
#include "shell/system_keys.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

std::function<void(GameScene&)> FramePassHook;

namespace {

// The kit's wait: a wait of 0 returns at once.
void PacingWait(int ms) {
    if (ms > 0) platform::WaitMs(ms);
}

// Milliseconds between two readings of the 32-bit tick, correct across its wrap.
int TickSince(int startMs) {
    // Unsigned subtraction wraps: a start of 0xFFFFFFF0 and a tick of 0x10 give 32.
    return static_cast<int>(static_cast<uint32_t>(platform::GetTickMs()) - static_cast<uint32_t>(startMs));
}

void ShiftIn(std::array<int, 3>& recent, int newest) {
    recent[2] = recent[1];
    recent[1] = recent[0];
    recent[0] = newest;
}

}  // namespace


namespace FrameCounter {
namespace {
// Both slots begin at 0, so the published rate is 0 until the first slot closes and the loop
// starts out in its millisecond mode.
struct CounterState {
    bool started = false;
    int count = 0;
    std::array<int, 2> slots{0, 0};
    int slotIndex = 0;
    int slotStart = 0;
    int secondStart = 0;
};
CounterState counter;
// Half-second slots: two of them make a second's count.
constexpr int kSlotMs = 500;
constexpr int kSecondMs = 1000;
}  // namespace

void Tick(bool countFrame) {
    int now = platform::GetTickMs();
    if (!counter.started) {
        counter.started = true;
        counter.slotStart = counter.secondStart = now;
    }
    auto since = [now](int start) {
        return static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start));
    };
    if (countFrame) {
        ++counter.count;
        // A slot closes at the first counted frame 500 ms or more after its start and replaces the
        // older of the two. Slots of 30 and 29 frames publish a rate of 59.
        if (since(counter.slotStart) >= kSlotMs) {
            counter.slots[counter.slotIndex] = counter.count;
            counter.slotIndex = (counter.slotIndex + 1) % 2;
            counter.count = 0;
            counter.slotStart = now;
        }
    }
    int passed = since(counter.secondStart);
    if (passed >= kSecondMs) {
        // The start moves on by whole seconds, not to now, so no remainder is lost: 2300 ms passed
        // adds 2 seconds and leaves 300 ms as the published milliseconds.
        int seconds = passed / kSecondMs;
        CurrentScreenState.playTimeSeconds += seconds;
        counter.secondStart =
            static_cast<int>(static_cast<uint32_t>(counter.secondStart) + static_cast<uint32_t>(seconds) * kSecondMs);
    }
    ShellState.PlayTimeSecondStart = counter.secondStart;
    CurrentScreenState.playTimeMilliseconds = since(counter.secondStart);
    CurrentScreenState.programFps = counter.slots[0] + counter.slots[1];
}

void Restart() {
    counter = CounterState();
}

}  // namespace FrameCounter

void GameScene::RunLoop() {
    speedAccumulator = 0.0f;
    frameStartMs = platform::GetTickMs();
    mapView->Reset();
    // A factor of 1 gives a target of 17 ms but 50 ms for three frames, so rounding each frame up
    // does not slow the game.
    int factor = std::max(1, FrameTimeFactor);
    normalFrameMs = targetFrameMs = static_cast<int>(factor * kStepMs + 0.5);
    threeFrameBudgetMs = static_cast<int>(factor * kStepMs * 3 + 0.5);
    recentFrameMs = {normalFrameMs, normalFrameMs, normalFrameMs};
    platform::PumpMessages();
    TheInputState.WaitFrame();

    int debt = 0;       // ms behind time
    int skipCount = 0;  // passes in a row that skipped drawing
    for (;;) {
        if (!platform::PumpMessages()) return;
        drawThisFrame = 0;
        // DrawFrame sets this back to 0, so a factor of 0.5 lets at most every second pass draw.
        speedAccumulator += CurrentScreenState.SpeedFactor();
        // A reference: the waits below use up the request in ShellState itself.
        int& extraWait = ShellState.ExtraFrameWait;
        if (CurrentScreenState.programFps >= kMicrosecondModeFps) {
            ShiftIn(recentFrameMs, TickSince(frameStartMs));
            debt = 0;
            // Waits up to 16 ms after the pass began, plus any extra wait: 10 ms already spent
            // leaves 6.
            PacingWait(std::max(0, extraWait - recentFrameMs[0] + kCoarseWaitMs));
            // Pumps until the counter is more than 16,650 us past the start of the previous pass
            // (or the window closes), sleeping through all but the end of it.
            platform::PumpUntilMicros(frameStartUs + kSpinFrameMicros + 1);
            extraWait = 0;
            if (speedAccumulator >= 1.0f) drawThisFrame = 1;
        } else {
            int elapsed = TickSince(frameStartMs);
            int late = elapsed - targetFrameMs;
            // After a skipped frame only this pass's own lateness counts: the debt may even turn
            // negative, which lets this pass draw.
            debt = drewLastFrame == 0 ? late : debt + std::max(0, late);
            ShiftIn(recentFrameMs, elapsed);
            if (debt > 0) {
                ++skipCount;
                drawThisFrame = 0;
                // The first late pass skips its drawing; a second in a row may draw and drops the
                // debt, so lateness alone cannot keep the screen still.
                if (skipCount > 1) {
                    if (speedAccumulator >= 1.0f) drawThisFrame = 1;
                    skipCount = 0;
                    debt = 0;
                }
                if (extraWait >= 1) {
                    // An extra wait is first set against the debt: 30 ms against a debt of 10
                    // waits 20, while 30 against 40 waits nothing and leaves a debt of 10.
                    if (extraWait >= debt) {
                        extraWait -= debt;
                        debt = 0;
                        PacingWait(extraWait);
                        extraWait = 0;
                    } else {
                        debt -= extraWait;
                        extraWait = 0;
                    }
                }
            } else {
                if (drewLastFrame == 1) {
                    // Fills the last three passes up to their budget: 10, 17 and 17 ms leave 6 of
                    // 50 to wait. The wait is added to the newest entry so that the next sums
                    // count it.
                    int w = std::max(0, threeFrameBudgetMs - (recentFrameMs[0] + recentFrameMs[1] + recentFrameMs[2]));
                    PacingWait(w);
                    recentFrameMs[0] += w;
                    extraWait = std::max(0, extraWait - w);
                }
                if (speedAccumulator >= 1.0f) drawThisFrame = 1;
                skipCount = 0;
                if (extraWait >= 1) {
                    PacingWait(extraWait);
                    extraWait = 0;
                }
            }
        }

        // Taken after the waits, so the next elapsed time covers this pass's presenting, input,
        // update and drawing.
        frameStartMs = platform::GetTickMs();
        frameStartUs = platform::GetMicros();
        if (drewLastFrame == 1) platform::PresentBackBuffer();
        TheInputState.Poll();
        if (ReplayPlaybackOn != 0 && ReplayEnded != 0) {
            ReplayPlaybackOn = 0;
            ReplayEnded = 0;
            ShellState.SceneState = kSceneTitle;
            messageWindow->Close();
            choiceWindow->Close();
            return;
        }
        // Copies from the back because the ranges overlap. Entry 0 then takes the start time, from
        // which UpdateFrame works out the update's length.
        std::copy_backward(ShellState.FrameUpdateTimes.begin(), ShellState.FrameUpdateTimes.end() - 1,
                           ShellState.FrameUpdateTimes.end());
        ShellState.FrameUpdateTimes[0] = platform::GetMicros();
        UpdateFrame();
        if (FramePassHook) FramePassHook(*this);
        if (ShellState.SceneState == kSceneEnd) return;
        HandleSystemKeys();
        FrameCounter::Tick(true);
        // Checked after the system keys, since they may change the scene too.
        if (ShellState.SceneState != kSceneRunning) {
            messageWindow->Close();
            choiceWindow->Close();
            MidiLibrary::Instance().Stop();
            SoundManager.StopSe();
            SoundManager.ReleaseUnused();
            return;
        }
        // Set anew in each pass, so letting go of the keys brings back the normal pace.
        targetFrameMs = normalFrameMs;
        if (ReplayPlaybackOn != 0) {
            // During playback the devices' own decide, sub and cancel keys steer the replay.
            if (TheInputState.keyHeld[kGameDecide] != 0) {
                targetFrameMs = TheInputState.keyHeld[kGameSub] != 0 ? kReplayFastestFrameMs : kReplayFastFrameMs;
            }
            // Acted on in the next pass, before its update.
            if (TheInputState.keyPressed[kGameCancel] != 0) ReplayEnded = 1;
        }
    }
}
