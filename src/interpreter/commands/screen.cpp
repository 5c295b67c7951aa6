#include "interpreter/commands/screen.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "interpreter/character_access.h"
#include "interpreter/command_arguments.h"
#include "interpreter/event_interpreter.h"
#include "pictures/picture.h"
#include "pictures/picture_commands.h"
#include "platform/crt.h"
#include "services/debug_log_window.h"
#include "services/mask_screen.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// The tone and transition-settings commands come in two forms: a short one of up to three int
// arguments (the code included) with values packed into them, and a full one of more that
// resolves each value on its own.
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

bool IsFullForm(const EventCommand& command) {
    return IntArgumentCount(command) > kShortFormIntArguments;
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

// ---- The effect command (290) ----

// Argument 1: bits 0-3 the target, bits 4-11 the effect number within it. Argument 2 the frames
// (the period of a character shake), 3 and 4 the first and last picture or CharacterId (3 alone:
// the character), 5 to 7 the effect's values; string 0 a graphic or mask image name.
constexpr size_t kArgEffectOptions = 1;
constexpr size_t kArgEffectFrames = 2;
constexpr size_t kArgEffectFirst = 3;
constexpr size_t kArgEffectLast = 4;
constexpr size_t kArgEffectValue1 = 5;
constexpr size_t kArgEffectValue2 = 6;
constexpr size_t kArgEffectValue3 = 7;
constexpr size_t kStringEffectName = 0;
constexpr uint32_t kEffectTargetMask = 0x0F;
constexpr int kEffectNumberShift = 4;
constexpr uint32_t kEffectNumberMask = 0xFF;
enum : uint32_t { kEffectOnPictures = 0, kEffectOnCharacter = 1, kEffectOnScreen = 2, kEffectOnMaskScreen = 3 };

// Character effects.
enum : int {
    kCharacterFlash = 0,
    kCharacterShake = 1,
    kCharacterColorLoopUpDown = 2,
    kCharacterColorLoopRestart = 3,
    kCharacterOpacityFade = 4,
    kCharacterFixedCell = 5,
    kCharacterAltitude = 6,
    kCharacterPixelMove = 7,
    kCharacterKeepWalking = 8,
    kCharacterGraphic = 50,
    kCharacterOverlayGraphic = 51,
};
// Colour percentages of a character's flash and colour loop: -100..100 each, packed with 100 added.
constexpr int64_t kCharacterColorLimit = 100;
constexpr int32_t kPackRed = 65536;
constexpr int32_t kPackGreen = 256;
// Game_Character::Refresh's flag for a map event about to have its graphic replaced.
constexpr int kRefreshBeforeGraphic = 1;
// ExpandMyGamesPath mode 0 replaces the placeholder.
constexpr int kExpandReplace = 0;
constexpr const char* kMyGamesMark = "<<";

// Screen effects: the map zoom, the filters off, the six filter kinds (the effect number - 10).
constexpr int kScreenZoom = 0;
constexpr int kScreenFiltersOff = 10;
constexpr int kScreenFilterOffset = 10;
constexpr int kScreenFilterEffects[] = {11, 12, 13, 16, 17, 18};
constexpr int32_t kLeastZoomPercent = 1;

// Mask-screen effects.
enum : int {
    kMaskReset = 0,
    kMaskPicturesOn = 1,
    kMaskPicturesOff = 2,
    kMaskFillZero = 3,
    kMaskFillOne = 4,
    kMaskDrawMode0 = 5,
    kMaskDrawMode1 = 6,
    kMaskCharactersOn = 7,
    kMaskCharactersOff = 8,
    kMaskTilesOn = 9,
    kMaskTilesOff = 10,
};
// The mask reset reaches every picture, the lowest and the highest number included.
constexpr int32_t kLowestPictureNumber = INT32_MIN;
constexpr int32_t kHighestPictureNumber = INT32_MAX;

int Resolved(EventInterpreter& self, const EventCommand& command, size_t argument) {
    return self.ResolveNumberArg(IntArg(command, argument));
}

// Arguments 3 and 4 resolved and put in order.
std::pair<int32_t, int32_t> ResolvedRange(EventInterpreter& self, const EventCommand& command) {
    const int a = Resolved(self, command, kArgEffectFirst);
    const int b = Resolved(self, command, kArgEffectLast);
    return std::minmax(a, b);
}

// The three colour percentages of arguments 5 to 7, each held at -100..100, packed with 100 added
// to each. 64 bits: a variable may hold any value.
int32_t PackedCharacterColor(EventInterpreter& self, const EventCommand& command) {
    const auto component = [&](size_t argument) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(Resolved(self, command, argument), -kCharacterColorLimit, kCharacterColorLimit) +
            kCharacterColorLimit);
    };
    const int32_t red = component(kArgEffectValue1);
    const int32_t green = component(kArgEffectValue2);
    const int32_t blue = component(kArgEffectValue3);
    return red * kPackRed + green * kPackGreen + blue;
}

// The test-play watch line of every watched picture in first..last (while the debug log window is
// open).
void LogWatchedEffect(int32_t first, int32_t last) {
    if (DebugWindowOpen < 1) return;
    for (auto it = WatchedPictures.lower_bound(first); it != WatchedPictures.end() && *it <= last; ++it) {
        std::string line =
            platform::FormatText(GetLocalizedText(u"# PictureWatch=> %d <%s>"), *it, GetLocalizedText(u"Effect"));
        line += "\r\n    ";
        line += " -->[";
        if (RunningMapEventId != -1) line += platform::FormatText("MapEv%d/", RunningMapEventId);
        if (RunningCommonEventId != -1) line += platform::FormatText(GetLocalizedText(u"ｺﾓﾝ%d/"), RunningCommonEventId);
        line += platform::FormatText(GetLocalizedText(u"%d行]"), RunningLine);
        AppendDebugLogLine(line);
    }
}

void PictureEffect(EventInterpreter& self, const EventCommand& command, int effect) {
    const auto [first, last] = ResolvedRange(self, command);
    const int a = Resolved(self, command, kArgEffectValue1);
    const int b = Resolved(self, command, kArgEffectValue2);
    const int c = Resolved(self, command, kArgEffectValue3);
    const int frames = Resolved(self, command, kArgEffectFrames);
    ApplyPictureEffect(first, last, effect, a, b, c, frames);
    LogWatchedEffect(first, last);
}

// The graphic name of effects 50 and 51: compiled in full, a "<<MYGAMES>>" name made a path.
std::string CharacterGraphicName(const EventInterpreter& self, const EventCommand& command) {
    std::string name = self.CompileText(StringArg(command, kStringEffectName));
    if (name.rfind(kMyGamesMark, 0) == 0) name = ExpandMyGamesPath(name, TheBasicSettings.GameTitle(), kExpandReplace);
    return name;
}

void CharacterEffect(EventInterpreter& self, const EventCommand& command, int effect) {
    Game_Character* found = self.FindCharacter(IntArg(command, kArgEffectFirst));
    if (found == nullptr) return;
    Game_Character& character = *found;
    switch (effect) {
        case kCharacterFlash:
            StartCharacterFlash(character, PackedCharacterColor(self, command),
                                Resolved(self, command, kArgEffectFrames));
            break;
        case kCharacterShake:
            StartCharacterShake(character, Resolved(self, command, kArgEffectValue1),
                                Resolved(self, command, kArgEffectValue2), Resolved(self, command, kArgEffectValue3),
                                Resolved(self, command, kArgEffectFrames));
            break;
        case kCharacterColorLoopUpDown:
        case kCharacterColorLoopRestart:
            StartCharacterColorLoop(character, PackedCharacterColor(self, command),
                                    effect == kCharacterColorLoopUpDown ? 0 : 1,
                                    Resolved(self, command, kArgEffectFrames));
            break;
        case kCharacterOpacityFade:
            StartCharacterOpacityFade(character, Resolved(self, command, kArgEffectValue1),
                                      Resolved(self, command, kArgEffectFrames));
            break;
        case kCharacterFixedCell:
            SetCharacterFixedCell(character, Resolved(self, command, kArgEffectValue1));
            break;
        case kCharacterAltitude:
            SetCharacterHeight(character, Resolved(self, command, kArgEffectValue1));
            break;
        case kCharacterPixelMove:
            MoveCharacterByPixels(character, Resolved(self, command, kArgEffectValue1),
                                  Resolved(self, command, kArgEffectValue2));
            break;
        case kCharacterKeepWalking:
            // As stored, not resolved.
            SetCharacterKeepWalkAnimation(character, std::clamp(IntArg(command, kArgEffectValue1), 0, 1));
            break;
        case kCharacterGraphic:
        case kCharacterOverlayGraphic: {
            // A map event chooses its page first, so that the new graphic is not replaced by it.
            if (CharacterEventId(character) >= 0) RefreshCharacter(character, kRefreshBeforeGraphic);
            const std::string name = CharacterGraphicName(self, command);
            if (effect == kCharacterGraphic)
                SetCharacterGraphic(character, name);
            else
                SetCharacterOverlayGraphic(character, name, Resolved(self, command, kArgEffectValue1));
            RefreshCharacterSprite(character);
            break;
        }
        default:
            break;
    }
}

void ScreenEffect(EventInterpreter& self, const EventCommand& command, int effect) {
    const int frames = Resolved(self, command, kArgEffectFrames);
    if (effect == kScreenZoom) {
        StartMapZoom(Resolved(self, command, kArgEffectValue1), Resolved(self, command, kArgEffectValue2),
                     std::max(Resolved(self, command, kArgEffectValue3), kLeastZoomPercent), frames);
    } else if (effect == kScreenFiltersOff) {
        CurrentScreenState.SetFilter(kFilterReset, 0, 0, 0, 0);
    } else if (std::find(std::begin(kScreenFilterEffects), std::end(kScreenFilterEffects), effect) !=
               std::end(kScreenFilterEffects)) {
        CurrentScreenState.SetFilter(effect - kScreenFilterOffset, Resolved(self, command, kArgEffectValue1),
                                     Resolved(self, command, kArgEffectValue2),
                                     Resolved(self, command, kArgEffectValue3), frames);
    }
}

void MaskScreenEffect(EventInterpreter& self, const EventCommand& command, int effect) {
    switch (effect) {
        case kMaskReset:
            // One walk over the pictures that exist, not one call per number.
            ApplyPictureEffect(kLowestPictureNumber, kHighestPictureNumber, kEffectMaskUseOff, 0, 0, 0, 0);
            ScreenMask.DeleteAll();
            break;
        case kMaskPicturesOn:
        case kMaskPicturesOff: {
            const auto [first, last] = ResolvedRange(self, command);
            ApplyPictureEffect(first, last, effect == kMaskPicturesOn ? kEffectMaskUseOn : kEffectMaskUseOff, 0, 0, 0,
                               0);
            break;
        }
        case kMaskFillZero:
        case kMaskFillOne:
            ScreenMask.Fill(effect == kMaskFillOne ? 1 : 0);
            break;
        case kMaskDrawMode0:
        case kMaskDrawMode1: {
            const std::string name = self.CompileText(StringArg(command, kStringEffectName), true);
            // The centring flag as stored: 1 centres the image on the point.
            ScreenMask.DrawMask(Resolved(self, command, kArgEffectValue1), Resolved(self, command, kArgEffectValue2),
                                effect == kMaskDrawMode1 ? 1 : 0, IntArg(command, kArgEffectValue3), name);
            break;
        }
        case kMaskCharactersOn:
        case kMaskCharactersOff: {
            const auto [first, last] = ResolvedRange(self, command);
            SetCharactersMaskUse(first, last, self.mapEventId, effect == kMaskCharactersOn);
            break;
        }
        case kMaskTilesOn:
        case kMaskTilesOff:
            CurrentScreenState.tileMaskUse = effect == kMaskTilesOn ? 1 : 0;
            break;
        default:
            break;
    }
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

bool CmdEffect(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgEffectOptions));
    const int effect = static_cast<int>((options >> kEffectNumberShift) & kEffectNumberMask);
    switch (options & kEffectTargetMask) {
        case kEffectOnPictures:
            PictureEffect(self, command, effect);
            break;
        case kEffectOnCharacter:
            CharacterEffect(self, command, effect);
            break;
        case kEffectOnScreen:
            ScreenEffect(self, command, effect);
            break;
        case kEffectOnMaskScreen:
            MaskScreenEffect(self, command, effect);
            break;
        default:
            break;
    }
    return true;
}
