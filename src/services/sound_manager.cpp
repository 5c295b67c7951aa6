#include "services/sound_manager.h"

#include <algorithm>
#include <climits>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "platform/audio.h"
#include "services/game_ini.h"
#include "services/midi_library.h"
#include "services/sound_kit.h"
#include "services/sound_loading.h"
#include "services/sound_record.h"

namespace {

// The record's destructor deletes every kit sound, also when the global record is destroyed at
// exit. Touching the kit's sound table before the global is constructed makes the table be
// destroyed after it.
[[maybe_unused]] const bool kKitSoundTableFirst = (platform::IsSoundHandle(0), true);

// The MIDI level formula: percent volumes above this level are attenuated toward silence...
constexpr double kMidiLevelOffset = 110.0;
// ...with this many attenuation units per percent.
constexpr double kMidiLevelScale = 1.27;
// How far an outgoing MIDI piece falls over a whole fade.
constexpr double kMidiFadeRange = 127.0;
// MidiVolumeCurve: levels below this are softened in games after data version 210.
constexpr int kMidiCurveKnee = -110;
// The largest fade in frames: the fade runs fade + 1 steps in an int.
constexpr int kMaxFadeFrames = INT_MAX - 1;

// Frames one update moves the fades and delays on (start-up keeps FrameTimeFactor at 1 or more).
int FrameStep() {
    return std::max(1, FrameTimeFactor);
}

// A fade or delay read from a variable may be negative: that counts as none (a fade of -1 would
// leave a fade of 0 steps to divide by).
int ClampFrames(int frames) {
    return std::clamp(frames, 0, kMaxFadeFrames);
}

}  // namespace

struct SoundManager SoundManager;
SoundPassState SoundManager::pass;

int MidiVolumeCurve(int value) {
    if (TheBasicSettings.DataVersion() > kOlderVolumeDataVersion)
        return value < kMidiCurveKnee ? value - (value - kMidiCurveKnee) / 2 : value;
    return value <= 0 ? value / 2 : value;
}

SoundManager::~SoundManager() {
    ActiveSoundKit.deleteAllSounds();
}

bool SoundManager::KindAllowed(int kind) {
    if (kind == kSoundSe) return SEandBGM == kSoundGateSeOnly || SEandBGM == kSoundGateAll;
    return SEandBGM == kSoundGateMusicOnly || SEandBGM == kSoundGateAll;
}

void SoundManager::Play(int kind, int id, int fadeOrDelay, int startPosition, int seTag) {
    if (kind < kSoundBgm || kind > kSoundSe) return;
    // The 16-bit stop id is turned into -1 before the gate as well, so that a muted game records
    // -1 and not 65535 as its current music.
    if (id == kSoundIdStop16) id = -1;
    if (!KindAllowed(kind)) {
        // A save still records what would play.
        if (kind == kSoundBgm && id >= -1) LiveSoundRecord().currentBgm = id;
        if (kind == kSoundBgs && id >= -1) LiveSoundRecord().currentBgs = id;
        return;
    }
    if (kind == kSoundSe && LiveSoundRecord().seVolumeCorrection <= 0) return;
    if (!preloaded) Preload();
    const int frames = ClampFrames(fadeOrDelay);
    switch (kind) {
        case kSoundBgm:
            PlayBgm(id, frames, startPosition);
            break;
        case kSoundBgs:
            PlayBgs(id, frames, startPosition);
            break;
        default:
            PlaySe(id, frames, seTag);
            break;
    }
}

void SoundManager::DropStoppedEntry(int kind, int id) {
    if (id < 0) return;
    auto it = handles[kind].find(id);
    if (it == handles[kind].end() || it->second == 0) return;
    const int handle = it->second;
    // A temporary entry's handle stays in the name cache for the next play of that file.
    if (id < FirstTemporaryEntry(kind)) {
        ActiveSoundKit.deleteSound(handle);
        ForgetHandleData(handle);
    }
    it->second = 0;
    loadFrequency.erase(handle);
}

void SoundManager::PlayBgm(int id, int fade, int startPosition) {
    const SoundKit& kit = ActiveSoundKit;
    SoundRecord& record = LiveSoundRecord();

    // The music that plays already goes on; a start position seeks.
    if (id == record.currentBgm) {
        if (id >= 0 && startPosition != 0) {
            if (currentIsMidi) {
                kit.midiStop();
                kit.midiPlay(midiListId, startPosition, 0);
            } else if (currentBgm != 0) {
                kit.stopSound(currentBgm);
                kit.setPositionMs(currentBgm, startPosition);
                kit.playSound(currentBgm, platform::SoundPlayMode::Loop, false);
            }
        }
        pass.bgmEntryVolume = id >= 0 ? SoundEntryPercent(kSoundBgm, id, kSoundFieldVolume) : 100;
        return;
    }

    // What still fades out from an earlier change goes now; the current music becomes the
    // outgoing one.
    if (outgoingBgm != 0 && outgoingBgm != EntryHandle(kSoundBgm, id)) {
        const int dropped = outgoingBgm;
        outgoingBgm = 0;
        kit.setVolume(dropped, 0);
        ReleaseEntryHandle(kSoundBgm, dropped);
    }
    if (outgoingIsMidi && !currentIsMidi) {
        kit.midiStop();
        kit.sleepMs(kMidiSettleMs);
    }
    outgoingBgm = currentBgm;
    outgoingIsMidi = currentIsMidi;

    if (id == -1) {
        bgmOutgoingVolume = bgmVolume;
        bgmVolume = 0;
        currentIsMidi = 0;
        if (fade == 0) DropStoppedEntry(kSoundBgm, record.currentBgm);
        record.currentBgm = -1;
        currentBgm = 0;
        bgmFadeTotal = bgmFadeLeft = fade + 1;
        bgmStartVolume = 0;
        record.bgmFileName.clear();
        return;
    }
    record.currentBgm = id;
    if (id < -1) return;

    const int midiFlag = BgmMidiFlag(id);
    if (midiFlag == 1 && MidiEnabled) {
        currentIsMidi = 1;
        currentBgm = 0;
        bgmOutgoingVolume = bgmVolume;
        kit.midiSetVolume(kMidiSilent);
        bgmPitch = SoundEntryPercent(kSoundBgm, id, kSoundFieldPitch);
        kit.midiSetTempo(static_cast<float>(bgmPitch * 0.01));
        pass.bgmEntryVolume = SoundEntryPercent(kSoundBgm, id, kSoundFieldVolume);
        bgmVolume = ScalePercent(pass.bgmEntryVolume, record.bgmVolumeCorrection);
        bgmFadeTotal = bgmFadeLeft = fade + 1;
        bgmStartVolume = 0;
        const int transpose =
            std::clamp(SoundEntryInt(kSoundBgm, id, kSoundFieldLoopStart), -kMidiTransposeLimit, kMidiTransposeLimit);
        kit.midiPlay(id + 1, startPosition, transpose);
        midiListId = id + 1;
        if (bgmVolume == 0) {
            kit.midiPause();
            pass.midiPaused = 1;
        } else {
            pass.midiPaused = 0;
        }
        record.bgmFileName = SoundEntryFile(kSoundBgm, id);
        record.bgmSettings[kSoundSettingVolume] = pass.bgmEntryVolume;
        record.bgmSettings[kSoundSettingPitch] = bgmPitch;
        record.bgmSettings[kSoundSettingLoopStart] = 0;
        return;
    }
    // A MIDI entry without the player, or one whose file was missing at preload.
    if (midiFlag != 0) return;

    // The outgoing music leaves the name cache only: it keeps sounding while it fades out.
    ReleaseEntryHandle(kSoundBgs, outgoingBgm);
    if (!LoadDbSound(kSoundBgm, id)) {
        bgmFadeTotal = bgmFadeLeft = fade + 1;
        const int32_t volume = SoundEntryInt(kSoundBgm, id, kSoundFieldVolume);
        record.bgmSettings[kSoundSettingVolume] = volume;
        record.bgmSettings[kSoundSettingPitch] = bgmPitch;
        record.bgmSettings[kSoundSettingLoopStart] = SoundEntryInt(kSoundBgm, id, kSoundFieldLoopStart);
        bgmVolume = volume;
        return;
    }
    const int handle = EntryHandle(kSoundBgm, id);
    if (handle == 0) {
        // A temporary entry whose file did not load.
        ReportSoundError(GetLocalizedText(u"サウンドデータを正常に読み込めませんでした"),
                         SoundEntryFile(kSoundBgm, id));
        record.currentBgm = -1;
        bgmOutgoingVolume = bgmVolume;
        bgmVolume = 0;
        currentBgm = 0;
        currentIsMidi = 0;
        bgmStartVolume = 0;
        pass.bgmEntryVolume = 0;
        record.bgmFileName.clear();
        return;
    }

    currentBgm = handle;
    currentIsMidi = 0;
    bgmOutgoingVolume = bgmVolume;
    pass.bgmEntryVolume = SoundEntryPercent(kSoundBgm, id, kSoundFieldVolume);
    bgmVolume = ScalePercent(pass.bgmEntryVolume, record.bgmVolumeCorrection);
    bgmStartVolume = 0;
    bgmFadeTotal = bgmFadeLeft = fade + 1;
    const int32_t loopStartMs = SoundEntryInt(kSoundBgm, id, kSoundFieldLoopStart);
    ApplyLoop(handle, loopStartMs, true);
    const int32_t pitch = SoundEntryInt(kSoundBgm, id, kSoundFieldPitch);
    bgmPitch = ApplyPitch(handle, pitch);
    if (handle != outgoingBgm) kit.setVolume(handle, 0);
    if (startPosition >= 1) {
        kit.setPositionMs(handle, startPosition);
        kit.playSound(handle, platform::SoundPlayMode::Loop, false);
    } else if (handle != outgoingBgm) {
        kit.playSound(handle, platform::SoundPlayMode::Loop, true);
    }
    record.bgmFileName = SoundEntryFile(kSoundBgm, id);
    record.bgmSettings[kSoundSettingVolume] = pass.bgmEntryVolume;
    record.bgmSettings[kSoundSettingPitch] = bgmPitch;
    record.bgmSettings[kSoundSettingLoopStart] = loopStartMs;
}

void SoundManager::PlayBgs(int id, int fade, int startPosition) {
    const SoundKit& kit = ActiveSoundKit;
    SoundRecord& record = LiveSoundRecord();
    if (id == record.currentBgs) return;

    if (outgoingBgs != 0 && (id == -1 || outgoingBgs != EntryHandle(kSoundBgs, id))) {
        const int dropped = outgoingBgs;
        outgoingBgs = 0;
        kit.setVolume(dropped, 0);
        ReleaseEntryHandle(kSoundBgs, dropped);
    }
    outgoingBgs = currentBgs;

    if (id == -1) {
        bgsOutgoingVolume = bgsVolume;
        bgsVolume = 0;
        if (fade == 0) DropStoppedEntry(kSoundBgs, record.currentBgs);
        record.currentBgs = -1;
        currentBgs = 0;
        bgsFadeTotal = bgsFadeLeft = fade + 1;
        bgsStartVolume = 0;
        record.bgsFileName.clear();
        return;
    }
    // An id below -1, or an entry that ends up without a handle, leaves no BGS.
    auto clearSilently = [&] {
        record.currentBgs = -1;
        bgsOutgoingVolume = bgsVolume;
        bgsVolume = 0;
        currentBgs = 0;
        bgsFadeTotal = bgsFadeLeft = fade + 1;
        bgsStartVolume = 0;
        pass.bgsEntryVolume = record.bgsSettings[kSoundSettingVolume];
        record.bgsFileName.clear();
    };
    if (id < -1) {
        clearSilently();
        return;
    }
    record.currentBgs = id;

    // The outgoing sound leaves the name cache only: it keeps sounding while it fades out.
    ReleaseEntryHandle(kSoundBgm, outgoingBgs);
    if (!LoadDbSound(kSoundBgs, id)) {
        bgsFadeTotal = bgsFadeLeft = fade + 1;
        const int32_t volume = SoundEntryInt(kSoundBgs, id, kSoundFieldVolume);
        record.bgsSettings[kSoundSettingVolume] = volume;
        record.bgsSettings[kSoundSettingPitch] = bgsPitch;
        record.bgsSettings[kSoundSettingLoopStart] = SoundEntryInt(kSoundBgs, id, kSoundFieldLoopStart);
        bgsVolume = volume;
        return;
    }
    const int handle = EntryHandle(kSoundBgs, id);
    if (handle == 0) {
        clearSilently();
        return;
    }

    currentBgs = handle;
    bgsOutgoingVolume = bgsVolume;
    pass.bgsEntryVolume = SoundEntryPercent(kSoundBgs, id, kSoundFieldVolume);
    bgsVolume = std::max(1, ScalePercent(pass.bgsEntryVolume, record.bgsVolumeCorrection));
    bgsStartVolume = 0;
    bgsFadeTotal = bgsFadeLeft = fade + 1;
    const int32_t loopStartMs = SoundEntryInt(kSoundBgs, id, kSoundFieldLoopStart);
    ApplyLoop(handle, loopStartMs, false);
    bgsPitch = ApplyPitch(handle, SoundEntryInt(kSoundBgs, id, kSoundFieldPitch));
    if (handle != outgoingBgs) kit.setVolume(handle, 0);
    if (startPosition >= 1) {
        kit.setPositionMs(handle, startPosition);
        kit.playSound(handle, platform::SoundPlayMode::Loop, false);
    } else {
        kit.playSound(handle, platform::SoundPlayMode::Loop, true);
    }
    kit.setVolume(handle, 0);
    record.bgsFileName = SoundEntryFile(kSoundBgs, id);
    record.bgsSettings[kSoundSettingVolume] = SoundEntryInt(kSoundBgs, id, kSoundFieldVolume);
    record.bgsSettings[kSoundSettingPitch] = bgsPitch;
    record.bgsSettings[kSoundSettingLoopStart] = loopStartMs;
}

void SoundManager::ApplyLoop(int handle, int32_t loopStartMs, bool withEnd) {
    const SoundKit& kit = ActiveSoundKit;
    // An entry's own loop start wins over the file's tags.
    if (loopStartMs != 0) {
        kit.setLoopStartMs(handle, loopStartMs);
        return;
    }
    if (auto start = loopStartSample.find(handle); start != loopStartSample.end())
        kit.setLoopStartSamples(handle, start->second);
    else
        kit.setLoopStartMs(handle, 0);
    if (!withEnd) return;
    if (auto end = loopEndSample.find(handle); end != loopEndSample.end()) kit.setLoopEndSamples(handle, end->second);
}

int SoundManager::ApplyPitch(int handle, int32_t pitch) {
    if (pitch >= 1) {
        ActiveSoundKit.setFrequency(handle, ScalePercent(LoadFrequencyOf(handle), pitch));
        return pitch;
    }
    ActiveSoundKit.setFrequency(handle, -1);
    return 100;
}

int SoundManager::LoadFrequencyOf(int handle) const {
    auto it = loadFrequency.find(handle);
    return it == loadFrequency.end() ? 0 : it->second;
}

void SoundManager::PlaySe(int id, int delay, int tag) {
    const SoundKit& kit = ActiveSoundKit;
    if (id >= 0) LoadDbSound(kSoundSe, id);
    if (id == -1) {
        if (delay == 0) {
            StopSe(tag);
        } else {
            seHandle.push_back(kSeStopOrder);
            seDelay.push_back(delay);
            seTag.push_back(tag);
        }
        return;
    }
    if (id < -1) return;
    const int entryHandle = EntryHandle(kSoundSe, id);
    // Nothing loaded is nothing to queue (a failed duplicate of it would even read as a stop
    // order).
    if (entryHandle == 0) return;
    int handle = entryHandle;
    if (tag != 0) {
        handle = kit.duplicateSound(entryHandle, kTaggedSeVoices);
        if (handle <= 0) return;
    }
    const int32_t fieldVolume = SoundEntryInt(kSoundSe, id, kSoundFieldVolume);
    const int32_t master = LiveSoundRecord().seVolumeCorrection;
    const int32_t percent = fieldVolume == 0 ? master : std::max(1, ScalePercent(fieldVolume, master));
    kit.setVolume(handle, SaturateToInt(percent * volumeFactor));
    const int32_t pitch = SoundEntryInt(kSoundSe, id, kSoundFieldPitch);
    kit.setFrequency(handle, pitch != 0 ? ScalePercent(LoadFrequencyOf(entryHandle), pitch) : -1);
    seHandle.push_back(handle);
    seDelay.push_back(delay);
    seTag.push_back(tag);
}

void SoundManager::Update() {
    volumeFactor =
        TheBasicSettings.DataVersion() <= kOlderVolumeDataVersion ? kVolumeFactorOlder : kVolumeFactorCurrent;
    if (bgmFadeLeft != kNoFade) UpdateBgmFade();
    if (bgsFadeLeft != kNoFade) UpdateBgsFade();
    UpdateSeQueue();
}

void SoundManager::UpdateBgmFade() {
    const SoundKit& kit = ActiveSoundKit;
    const SoundRecord& record = LiveSoundRecord();
    const int left = bgmFadeLeft;
    // Other writers (the volume system variables) set the fade fields too; never divide by 0.
    const int total = std::max(1, bgmFadeTotal);
    const double l = left;
    const double t = total;
    const double f = volumeFactor;

    // No fade-out of a sound that continues as the current one.
    if (outgoingBgm != 0 && outgoingBgm == currentBgm) outgoingBgm = 0;
    if (outgoingBgm != 0) {
        kit.setVolume(outgoingBgm, SaturateToInt(SaturateToInt(l / t * bgmOutgoingVolume) * f));
        if (record.currentBgm == -1 && left == 0) kit.stopSound(outgoingBgm);
    }
    if (outgoingIsMidi && !currentIsMidi) {
        const double level = (bgmOutgoingVolume - kMidiLevelOffset) * kMidiLevelScale - (t - l) * kMidiFadeRange / t;
        kit.midiSetVolume(MidiVolumeCurve(SaturateToInt(level)));
        if (left == 0) kit.midiStop();
    }
    if (record.currentBgm != -1) {
        // Whole-number division, as the fade-in from the start volume has always been computed.
        const int64_t fromStart = static_cast<int64_t>(left) * bgmStartVolume / total;
        if (currentIsMidi) {
            if ((bgmVolume == 0 || record.bgmVolumeCorrection == 0) && left == 0) {
                if (pass.midiPaused == 0) {
                    kit.midiPause();
                    pass.midiPaused = 1;
                }
            } else {
                if (pass.midiPaused != 0 && bgmVolume != 0) {
                    kit.midiRestart();
                    pass.midiPaused = 0;
                }
                const double level =
                    ((t - l) / t * bgmVolume + static_cast<double>(fromStart) - kMidiLevelOffset) * kMidiLevelScale;
                kit.midiSetVolume(MidiVolumeCurve(SaturateToInt(level)));
            }
        } else if (currentBgm != 0) {
            const double volume = static_cast<double>(SaturateToInt((t - l) / t * bgmVolume)) + fromStart;
            kit.setVolume(currentBgm, SaturateToInt(volume * f));
        }
    }
    if (left == 0) {
        const int released = outgoingBgm;
        outgoingBgm = 0;
        ReleaseEntryHandle(kSoundBgm, released);
    }
    bgmFadeLeft = left < 1 ? kNoFade : std::max(0, left - FrameStep());
}

void SoundManager::UpdateBgsFade() {
    const SoundKit& kit = ActiveSoundKit;
    const int left = bgsFadeLeft;
    const int total = std::max(1, bgsFadeTotal);
    const double l = left;
    const double t = total;
    const double f = volumeFactor;

    if (outgoingBgs != 0 && outgoingBgs == currentBgs) outgoingBgs = 0;
    if (outgoingBgs != 0) kit.setVolume(outgoingBgs, SaturateToInt(SaturateToInt(l / t * bgsOutgoingVolume) * f));
    if (LiveSoundRecord().currentBgs != -1 && currentBgs != 0) {
        const int64_t fromStart = static_cast<int64_t>(left) * bgsStartVolume / total;
        const double volume = static_cast<double>(SaturateToInt((t - l) / t * bgsVolume)) + fromStart;
        kit.setVolume(currentBgs, SaturateToInt(volume * f));
    }
    if (left == 0) {
        const int released = outgoingBgs;
        outgoingBgs = 0;
        ReleaseEntryHandle(kSoundBgs, released);
    }
    bgsFadeLeft = left < 1 ? kNoFade : std::max(0, left - FrameStep());
}

bool SoundManager::SoundPlaying(int handle) const {
    return handle > 0 && ActiveSoundKit.isSoundPlaying(handle);
}

void SoundManager::UpdateSeQueue() {
    const SoundKit& kit = ActiveSoundKit;
    // What falls due starts; a stop order that falls due ends this pass.
    for (size_t i = 0; i < seHandle.size(); ++i) {
        if (seDelay[i] != 0) continue;
        if (seHandle[i] == kSeStopOrder) {
            StopSe(seTag[i]);
            break;
        }
        kit.playSound(seHandle[i], platform::SoundPlayMode::Once, true);
    }
    // What has ended leaves the queue; the rest count down (what was due is now playing).
    for (size_t i = 0; i < seHandle.size();) {
        if (seDelay[i] < 0 && !SoundPlaying(seHandle[i])) {
            const int handle = seHandle[i];
            const int tag = seTag[i];
            EraseSeEntry(i);
            // A stop order that never ran has no sound to stop.
            if (handle == kSeStopOrder) continue;
            if (tag != 0) {
                kit.stopSound(handle);
                kit.deleteSound(handle);
            }
            ReleaseEntryHandle(kSoundSe, handle);
            continue;
        }
        seDelay[i] = seDelay[i] <= 0 ? kSeStarted : std::max(0, seDelay[i] - FrameStep());
        ++i;
    }
}

void SoundManager::EraseSeEntry(size_t index) {
    seHandle.erase(seHandle.begin() + static_cast<std::ptrdiff_t>(index));
    seDelay.erase(seDelay.begin() + static_cast<std::ptrdiff_t>(index));
    seTag.erase(seTag.begin() + static_cast<std::ptrdiff_t>(index));
}

bool SoundManager::SeHandleQueued(int handle) const {
    return std::find(seHandle.begin(), seHandle.end(), handle) != seHandle.end();
}

void SoundManager::StopSe(int tag) {
    const SoundKit& kit = ActiveSoundKit;
    for (size_t i = 0; i < seHandle.size();) {
        if (tag != -1 && seTag[i] != tag) {
            ++i;
            continue;
        }
        const int handle = seHandle[i];
        // A stop order has no sound of its own.
        if (handle != kSeStopOrder) {
            kit.stopSound(handle);
            if (seTag[i] != 0) kit.deleteSound(handle);
        }
        EraseSeEntry(i);
    }
    if (tag != 0 && tag != -1) return;
    for (const auto& [id, handle] : handles[kSoundSe])
        if (handle != 0) kit.stopSound(handle);
    for (int handle : orphanSe)
        if (SoundPlaying(handle)) kit.stopSound(handle);
    orphanSe.clear();
}

void SoundManager::ClearSeLists() {
    seHandle.clear();
    seDelay.clear();
    seTag.clear();
}

void SoundManager::PlaySeIfSet(int id) {
    if (id >= 0 && !SoundEntryFile(kSoundSe, id).empty()) Play(kSoundSe, id, 0, 0, -1);
}

int SoundManager::MusicPositionMs(int kind) const {
    const SoundKit& kit = ActiveSoundKit;
    if (kind == kSoundBgm && currentIsMidi != 0) return kit.midiPositionMs == nullptr ? 0 : kit.midiPositionMs();
    const int handle = kind == kSoundBgm ? currentBgm : kind == kSoundBgs ? currentBgs : 0;
    if (handle == 0 || kit.getPositionMs == nullptr || !kit.isSoundPlaying(handle)) return 0;
    return static_cast<int>(std::clamp<int64_t>(kit.getPositionMs(handle), 0, INT32_MAX));
}

int SoundManager::MusicLengthMs(int kind) const {
    const SoundKit& kit = ActiveSoundKit;
    if (kind == kSoundBgm && currentIsMidi != 0)
        return kit.midiLengthMs == nullptr || midiListId == 0 ? 0 : kit.midiLengthMs(midiListId);
    const int handle = kind == kSoundBgm ? currentBgm : kind == kSoundBgs ? currentBgs : 0;
    if (handle == 0 || kit.getLengthMs == nullptr) return 0;
    return static_cast<int>(std::clamp<int64_t>(kit.getLengthMs(handle), 0, INT32_MAX));
}

int SoundManager::CountLoaded() const {
    int count = 0;
    for (const auto& kindHandles : handles)
        for (const auto& [id, handle] : kindHandles)
            if (handle != 0) ++count;
    return count;
}
