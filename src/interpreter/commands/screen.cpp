#include "interpreter/commands/screen.h"

#include <algorithm>
#include <cstdint>

#include "interpreter/command_arguments.h"
#include "pictures/screen_state.h"
#include "shell/shell_state.h"

namespace {

// The tone and transition-settings commands come in two forms: a short one of up to three int
// arguments with values packed into them, and a full one that resolves each value on its own.
constexpr size_t kShortFormIntArguments = 3;

// The tone command: bit 24 of int argument 1 flashes instead of toning. In the full form the
// frames and the three percentages are arguments 2 to 5; in the short form the percentages are
// the three low bytes of argument 1 and the frames argument 2.
constexpr uint32_t kFlashBit = 1u << 24;
constexpr size_t kArgToneOptions = 1;
constexpr size_t kArgToneFrames = 2;
constexpr size_t kArgToneRed = 3;
constexpr size_t kArgToneGreen = 4;
constexpr size_t kArgToneBlue = 5;
constexpr int kBitsPerByte = 8;
constexpr uint32_t kByteMask = 0xFF;
// Colour percentages: 100 leaves a colour as it is; the component runs -255..255.
constexpr int64_t kNeutralPercent = 100;
constexpr int64_t kComponentLimit = 255;

// The transition-settings command: the transition number as stored, the wait flag in bit 16 of
// argument 2 and the frames in its low 16 bits, or resolved from argument 3 in the full form.
constexpr size_t kArgTransitionNumber = 1;
constexpr size_t kArgTransitionOptions = 2;
constexpr size_t kArgTransitionFrames = 3;
constexpr uint32_t kTransitionWaitBit = 1u << 16;
constexpr uint32_t kTransitionFramesMask = 0xFFFF;

// Argument 0 is the code: the int arguments follow it.
bool IsFullForm(const EventCommand& command) {
    return command.arguments.size() > kShortFormIntArguments + 1;
}

// The component a colour percentage gives: (p - 100) x 255 / 100, truncated toward zero. A
// percentage outside 0..200 (a byte of the short form above 200, or a variable's value) would
// leave the component range: it is held at -255..255. 64 bits, as a variable may hold any value.
int PercentToComponent(int64_t percent) {
    return static_cast<int>(
        std::clamp((percent - kNeutralPercent) * kComponentLimit / kNeutralPercent, -kComponentLimit, kComponentLimit));
}

// Whether the frame-drawing state lets the transition capture the screen now.
bool CaptureAllowed() {
    return ShellState.windowOpen == 0 && ShellState.transitionActive == 0;
}

}  // namespace

bool CmdColorTone(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgToneOptions));
    int red = 0;
    int green = 0;
    int blue = 0;
    if (IsFullForm(command)) {
        red = PercentToComponent(self.ResolveNumberArg(IntArg(command, kArgToneRed)));
        green = PercentToComponent(self.ResolveNumberArg(IntArg(command, kArgToneGreen)));
        blue = PercentToComponent(self.ResolveNumberArg(IntArg(command, kArgToneBlue)));
    } else {
        red = PercentToComponent(options & kByteMask);
        green = PercentToComponent((options >> kBitsPerByte) & kByteMask);
        blue = PercentToComponent((options >> (2 * kBitsPerByte)) & kByteMask);
    }
    const int frames = self.ResolveNumberArg(IntArg(command, kArgToneFrames));
    if ((options & kFlashBit) != 0)
        CurrentScreenState.StartFlash(red, green, blue, frames);
    else
        CurrentScreenState.StartTone(red, green, blue, frames);
    return true;
}

bool CmdTransitionSettings(EventInterpreter& self, const EventCommand& command) {
    const int32_t number = IntArg(command, kArgTransitionNumber);
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgTransitionOptions));
    int frames = IsFullForm(command) ? self.ResolveNumberArg(IntArg(command, kArgTransitionFrames))
                                     : static_cast<int>(options & kTransitionFramesMask);
    // The frames divide the fade's level while it runs: at least one.
    frames = std::max(frames, 1);
    const uint8_t wait = (options & kTransitionWaitBit) != 0 ? 1 : 0;
    CurrentScreenState.transitionKind = number;
    CurrentScreenState.transitionFrames = frames;
    CurrentScreenState.transitionFlag = wait;
    ShellState.SetTransitionRule(number, frames, wait);
    return true;
}

bool CmdTransitionPrepare(EventInterpreter&, const EventCommand&) {
    if (!CaptureAllowed()) return false;
    ShellState.PrepareTransition();
    return true;
}

bool CmdTransitionExecute(EventInterpreter&, const EventCommand&) {
    // Without a prepared screen the command captures one itself; while a window is open it
    // captures nothing and the transition fades from the screen captured last.
    if (ShellState.transitionPrepared == 0 && CaptureAllowed()) ShellState.PrepareTransition();
    if (ShellState.transitionActive != 0) return false;
    ShellState.ExecuteTransition();
    return true;
}

bool CmdFreezeScreen(EventInterpreter&, const EventCommand&) {
    CurrentScreenState.mapDrawnLive = 0;
    ShellState.CaptureFrozenScreen();
    return true;
}

bool CmdUnfreezeScreen(EventInterpreter&, const EventCommand&) {
    CurrentScreenState.mapDrawnLive = 1;
    return true;
}

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdEffect(EventInterpreter&, const EventCommand&) {
    return true;
}
