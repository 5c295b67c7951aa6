#include "interpreter/commands/sound.h"

#include <cstdint>
#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/compiled_text.h"
#include "interpreter/character_access.h"
#include "interpreter/command_arguments.h"
#include "interpreter/escape_sources.h"
#include "services/sound_manager.h"
#include "text/escape_compiler.h"

namespace {

// The arguments of the sound command.
constexpr size_t kArgOptions = 1;
constexpr size_t kArgFadeOrDelay = 2;
constexpr size_t kArgId = 3;
constexpr size_t kArgStart = 4;
constexpr size_t kArgVolume = 5;
constexpr size_t kArgPitch = 6;
constexpr size_t kArgLoopStartOrTag = 7;
constexpr size_t kStringFile = 0;

// The option word: operation, kind, entry id and where the id comes from.
constexpr uint32_t kNibble = 0xF;
constexpr int kKindShift = 4;
constexpr int kIdShift = 8;
constexpr uint32_t kIdMask = 0xFFFF;
constexpr int kIdSourceShift = 24;

enum Operation { kPlay, kLoad, kRelease, kReleaseUnused };
enum IdSource { kIdInOptions, kIdInVariable, kIdFromFile };

// An id that makes play and load do nothing, and the one that stops the kind's sound.
constexpr int kIdNothing = -2;
constexpr int kIdStop = -1;
// A volume or pitch of 0 in the file form means the full percentage.
constexpr int kFullPercent = 100;

}  // namespace

bool CmdSound(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgOptions));
    const int operation = static_cast<int>(options & kNibble);
    const int kind = static_cast<int>((options >> kKindShift) & kNibble);
    const int source = static_cast<int>((options >> kIdSourceShift) & kNibble);
    // Only the three kinds have sounds; releasing the unused ones needs none.
    if ((kind < kSoundBgm || kind > kSoundSe) && operation != kReleaseUnused) return true;
    int id = source == kIdInOptions ? static_cast<int>((options >> kIdShift) & kIdMask) : kIdStop;
    // Commands written before the start position existed (fewer than five int arguments, the code
    // included) play from the top.
    const int start = IntArgumentCount(command) > kArgStart ? self.ResolveNumberArg(IntArg(command, kArgStart)) : 0;
    if (source == kIdInVariable) {
        id = self.ResolveNumberArg(IntArg(command, kArgId));
        if (operation == kRelease && id == kIdStop) return true;
    } else if (source == kIdFromFile) {
        const std::string file =
            CompiledTextToSource(CompileMessageText(self.mapEventId, self.commonEventId, CurrentMapId(), true, false,
                                                    nullptr, nullptr, false, StringArg(command, kStringFile),
                                                    GameEscapeSources()));
        const int fade = self.ResolveNumberArg(IntArg(command, kArgFadeOrDelay));
        int volume = self.ResolveNumberArg(IntArg(command, kArgVolume));
        int pitch = self.ResolveNumberArg(IntArg(command, kArgPitch));
        if (volume == 0) volume = kFullPercent;
        if (pitch == 0) pitch = kFullPercent;
        const int loopStart = kind == kSoundSe ? 0 : self.ResolveNumberArg(IntArg(command, kArgLoopStartOrTag));
        id = SoundManager.PlayFile(kind, fade, loopStart, volume, pitch, start, file);
        if (id == kPlayFileDone) return true;
    }
    switch (operation) {
        case kPlay: {
            if (id == kIdNothing) break;
            const int tag = IntArgumentCount(command) > kArgLoopStartOrTag && kind == kSoundSe
                                ? self.ResolveNumberArg(IntArg(command, kArgLoopStartOrTag))
                                : 0;
            SoundManager.Play(kind, id, self.ResolveNumberArg(IntArg(command, kArgFadeOrDelay)), start, tag);
            break;
        }
        case kLoad:
            if (id != kIdNothing) SoundManager.LoadDbSound(kind, id);
            break;
        case kRelease:
            SoundManager.ReleaseSound(kind, id);
            break;
        case kReleaseUnused:
            SoundManager.ReleaseUnused(false);
            break;
        default:
            break;
    }
    return true;
}

bool CmdSyntheticVoice(EventInterpreter&, const EventCommand&) {
    // The synthetic voice is a feature the system no longer has: every command says so and the
    // event goes on.
    ShowErrorPopup(true,
                   GetLocalizedText(
                       u"【合成音声】＜エラー＞ ZELK RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"),
                   GetLocalizedText(u"この処理は実行されません。"), ExecutionPositionText());
    return true;
}
