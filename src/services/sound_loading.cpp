/*
 * Loads, caches and releases the sounds behind database entries and behind files played by name.
 * LoadDbSound puts an entry's sound into the entry handle table. A file played by name goes
 * through LoadFile into a cache, and PlayFile ties it to one of the temporary entries at the end
 * of its type, used as a ring. MIDI music has no sound handle: it sits in the MIDI list under the
 * entry id + 1 and is marked in a flag table. Releasing has to keep entry table, caches and
 * per-handle data in step, as one handle may stand in several.
 */
#include "services/sound_loading.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "platform/crt.h"
#include "services/midi_library.h"
#include "services/sound_kit.h"
#include "services/sound_manager.h"
#include "services/sound_record.h"

namespace {

constexpr std::string_view kLoopStartTag = "LOOPSTART=";
constexpr std::string_view kLoopLengthTag = "LOOPLENGTH=";
// The MIDI suffix is searched for in the last this many characters of a name.
constexpr size_t kMidiSuffixWindow = 5;

// The caption of most loading errors.
std::string SoundReadErrorCaption() {
    return GetLocalizedText(u"音声ファイル読み込みエラー");
}

bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> needles, size_t from = 0) {
    if (from > text.size()) from = text.size();
    for (std::string_view needle : needles)
        if (text.find(needle, from) != std::string_view::npos) return true;
    return false;
}

platform::SoundLoadMode LoadModeOf(int kind) {
    // Music stays compressed and is decoded while it plays; effects are decoded at once.
    return kind == kSoundSe ? platform::SoundLoadMode::Decode : platform::SoundLoadMode::Stream;
}

}  // namespace

// --- Helpers ------------------------------------------------------------------------------

std::string SoundEntryFile(int kind, int id) {
    return GetDatabaseString(SystemDatabase, SoundType(kind), id, kSoundFieldFile);
}

int32_t SoundEntryInt(int kind, int id, int field) {
    return GetDatabaseInt(SystemDatabase, SoundType(kind), id, field);
}

// A field of 0 counts as 100, so an entry left at 0 plays unchanged.
int32_t SoundEntryPercent(int kind, int id, int field) {
    const int32_t value = SoundEntryInt(kind, id, field);
    return value == 0 ? 100 : value;
}

bool HasMidiSuffix(const std::string& name) {
    // Names shorter than the window are searched whole (never from before their start).
    const size_t from = name.size() > kMidiSuffixWindow ? name.size() - kMidiSuffixWindow : 0;
    // Five characters for a four-character suffix let "song.midi" match as well: the search starts
    // at ".midi".
    return ContainsAny(name, {".mid", ".MID"}, from);
}

bool ContainsMidiName(const std::string& name) {
    return ContainsAny(name, {".mid", ".MID"});
}

bool LooksLikeImagePath(const std::string& path) {
    return ContainsAny(path, {".png", ".PNG", ".jpg", ".JPG"});
}

// Scans the raw file bytes for the tags without parsing the format; "LOOPSTART=44100" gives 44100.
// A tag must begin inside the window, but its digits may run past it. When a tag occurs more than
// once, the last one counts.
LoopTags FindLoopTags(const uint8_t* image, size_t size) {
    LoopTags tags;
    const size_t window = std::min(size, kLoopTagWindow);
    // Every comparison and every digit stays inside the image, however near its end a tag starts.
    auto tagAt = [&](size_t at, std::string_view tag) {
        return size - at >= tag.size() && std::memcmp(image + at, tag.data(), tag.size()) == 0;
    };
    auto digitsFrom = [&](size_t at) {
        int64_t value = 0;
        // Capped at each step, so a long row of digits ends at the int32 maximum and the product
        // never leaves 64 bits.
        for (; at < size && image[at] >= '0' && image[at] <= '9'; ++at)
            value = std::min<int64_t>(value * 10 + (image[at] - '0'), std::numeric_limits<int32_t>::max());
        return value;
    };
    for (size_t i = 0; i < window; ++i) {
        if (image[i] != 'L') continue;
        if (tagAt(i, kLoopStartTag))
            tags.start = digitsFrom(i + kLoopStartTag.size());
        else if (tagAt(i, kLoopLengthTag))
            tags.length = digitsFrom(i + kLoopLengthTag.size());
    }
    return tags;
}

// The product is formed in 64 bits, the division rounds toward zero and the result is clamped:
// 44100 at 150 percent gives 66150.
int32_t ScalePercent(int64_t value, int64_t percent) {
    const int64_t scaled = value * percent / 100;
    return static_cast<int32_t>(
        std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t SaturateToInt(double value) {
    // NaN has to go first: both range tests are false for it, and converting NaN or an
    // out-of-range double to an integer is undefined.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void ReportSoundError(const std::string& message, const std::string& detail) {
    ShowErrorPopup(false, message, detail, ExecutionPositionText());
}

// --- Record helpers -----------------------------------------------------------------------

int SoundManager::FirstTemporaryEntry(int kind) const {
    // A type with fewer than ten entries is all temporary entries, never a negative index.
    return std::max(0, pass.tempSoundFirst[static_cast<size_t>(kind)]);
}

// 0 stands for no sound, whether the entry was never loaded or was released. Looking up with find
// keeps a mere question from adding an entry.
int SoundManager::EntryHandle(int kind, int id) const {
    const auto& kindHandles = handles[static_cast<size_t>(kind)];
    auto it = kindHandles.find(id);
    return it == kindHandles.end() ? 0 : it->second;
}

// 1 is a MIDI piece, 0 is not one or lies outside the table, and -1 is a MIDI file that Preload
// did not find.
int SoundManager::BgmMidiFlag(int id) const {
    return id >= 0 && static_cast<size_t>(id) < bgmIsMidi.size() ? bgmIsMidi[static_cast<size_t>(id)] : 0;
}

void SoundManager::SetBgmMidiFlag(int id, int flag) {
    if (id >= 0 && static_cast<size_t>(id) < bgmIsMidi.size()) bgmIsMidi[static_cast<size_t>(id)] = flag;
}

// BGM and BGS, both streamed, share one cache; an SE is decoded at load, so the same file gets a
// handle of its own there.
std::map<std::string, int>& SoundManager::FileCache(int kind) {
    return kind == kSoundSe ? seFileHandles : musicFileHandles;
}

// Goes with the deletion of a sound, so that a later sound given the same number does not inherit
// its rate or loop points.
void SoundManager::ForgetHandleData(int handle) {
    loadFrequency.erase(handle);
    loopStartSample.erase(handle);
    loopEndSample.erase(handle);
}

// True while the playing state, an entry, a name cache, the SE queue or the orphan list still
// refers to the handle; ReleaseEntryHandle asks this before it deletes a handle as lost.
bool SoundManager::HandleHeld(int handle) const {
    if (handle == currentBgm || handle == outgoingBgm || handle == currentBgs || handle == outgoingBgs) return true;
    for (const auto& kindHandles : handles)
        for (const auto& [id, h] : kindHandles)
            if (h == handle) return true;
    for (const auto* cache : {&musicFileHandles, &seFileHandles})
        for (const auto& [name, h] : *cache)
            if (h == handle) return true;
    return SeHandleQueued(handle) || std::find(orphanSe.begin(), orphanSe.end(), handle) != orphanSe.end();
}

// --- Loading ------------------------------------------------------------------------------

bool SoundManager::LoadDbSound(int kind, int id) {
    // True here means that there is nothing to load, not that a handle exists. Temporary entries
    // are left to PlayFile and RestoreFilePlayed.
    if (id == -1 || !KindAllowed(kind) || id >= FirstTemporaryEntry(kind)) return true;
    // A MIDI entry is played from the MIDI list and gets no handle.
    if (kind == kSoundBgm && BgmMidiFlag(id) == 1) return false;
    if (EntryHandle(kind, id) != 0) return true;

    const int type = SoundType(kind);
    const std::string name = SoundEntryFile(kind, id);
    const auto image = ReadGameFile(DataPath + name);
    if (!image) {
        if (name.empty())
            ReportSoundError(
                platform::FormatText(
                    GetLocalizedText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d "
                                     u"のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"),
                    type, id),
                SoundReadErrorCaption());
        else
            ReportSoundError(
                platform::FormatText(GetLocalizedText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), type, id, name.c_str()),
                SoundReadErrorCaption());
        return false;
    }
    if (kind == kSoundBgs && ContainsMidiName(name)) {
        ReportSoundError(name, GetLocalizedText(u"音声ファイル読み込みエラー  BGSにMIDIが設定されています"));
        return false;
    }
    if (kind == kSoundSe && ContainsMidiName(name)) {
        ReportSoundError(name, GetLocalizedText(u"音声ファイル読み込みエラー\u3000SEにMIDIが設定されています"));
        return false;
    }
    const int handle = ActiveSoundKit.loadSound(image->data(), image->size(), LoadModeOf(kind), kEntrySoundVoices);
    // 0 is refused as well as -1, since 0 in the handle table means no sound.
    if (handle <= 0) return false;
    handles[static_cast<size_t>(kind)][id] = handle;
    // The file's own rate is kept because pitch is applied as a percentage of it.
    loadFrequency[handle] = ActiveSoundKit.getFrequency(handle);
    if (kind != kSoundSe) ParseLoopTags(handle, *image);
    return true;
}

void SoundManager::ParseLoopTags(int handle, const std::vector<uint8_t>& image) {
    const LoopTags tags = FindLoopTags(image.data(), image.size());
    if (tags.start != 0) loopStartSample[handle] = tags.start;
    // The tag gives a length, the table keeps an end: start 1000 and length 5000 end at 6000.
    if (tags.length != 0) loopEndSample[handle] = tags.start + tags.length;
}

void SoundManager::LoadFile(int kind, int tempId, const std::string& fileName) {
    // The outcome is left in the cache, not returned, so callers look it up under this same key of
    // DataFolder and name; reading uses DataPath.
    const std::string key = DataFolder + fileName;
    std::map<std::string, int>& cache = FileCache(kind);
    // A MIDI name is read every time: the MIDI list keeps it under the entry, not under the name.
    const bool midi = kind != kSoundSe && HasMidiSuffix(fileName);
    // Set before the cache test, so an entry that held MIDI loses its mark even when its new file
    // is already cached.
    if (kind == kSoundBgm) SetBgmMidiFlag(tempId, midi ? 1 : 0);
    if (!midi && cache.count(key) != 0) return;

    if (LooksLikeImagePath(key))
        ReportSoundError(
            platform::FormatText(GetLocalizedText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"), key.c_str()),
            GetLocalizedText(u"音声ファイル読み込みエラー\u3000強制終了の可能性があります"));
    const auto image = ReadGameFile(DataPath + fileName);
    if (!image) {
        ReportSoundError(platform::FormatText(GetLocalizedText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), key.c_str()),
                         SoundReadErrorCaption());
        return;
    }
    const SoundKit& kit = ActiveSoundKit;
    if (kind == kSoundBgm) {
        if (midi) {
            if (image->size() <= static_cast<size_t>(std::numeric_limits<int>::max()))
                kit.midiAddList(image->data(), static_cast<int>(image->size()), tempId + 1);
            return;
        }
        // The ring reuses entry numbers, so a MIDI piece left under this one is dropped before a
        // sound takes over.
        kit.midiDeleteListItem(tempId + 1);
    }
    const int handle = kit.loadSound(image->data(), image->size(), LoadModeOf(kind), kEntrySoundVoices);
    // A file the kit cannot read is not cached: the entry stays without a handle.
    if (handle <= 0) return;
    cache[key] = handle;
    loadFrequency[handle] = kit.getFrequency(handle);
    if (kind == kSoundBgm) ParseLoopTags(handle, *image);
}

// --- Temporary entries --------------------------------------------------------------------

int SoundManager::PlayFile(int kind, int fade, int loopStart, int volume, int pitch, int startPosition,
                           const std::string& fileName) {
    // Returns the temporary entry prepared for the file, kPlayFileDone when nothing is left to
    // start, or kPlayFileUnusable. A new file is only set up here; starting it is up to the
    // caller.
    if (kind < kSoundBgm || kind > kSoundSe) return kPlayFileUnusable;
    // Both Play calls come before Reset, which wipes the record of what is playing.
    if (fileName == kPlayFileInitialize) {
        Play(kSoundBgm, -1, 0, 0, -1);
        Play(kSoundBgs, -1, 0, 0, -1);
        Reset();
        return kPlayFileDone;
    }
    pass.lastFilePlayVolume = volume;
    const size_t k = static_cast<size_t>(kind);
    const int type = SoundType(kind);
    const int first = FirstTemporaryEntry(kind);
    const int ringPos = pass.tempSoundRingPos[k];
    // With the first temporary entry at 90 and the ring at 3 this is 93. The type is extended when
    // that row does not exist yet.
    const int slot = first + ringPos;
    if (slot >= SystemDatabase.DataCount(type)) SystemDatabase.SetDataCount(type, slot + 1);

    // The name, and optional lines after it: volume, pitch and loop start. An empty or missing
    // line keeps the argument.
    std::string text = fileName;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const size_t lineFeed = text.find('\n');
    // Position 0 means no name before the line feed; a name of one character followed by a line
    // feed is turned down too.
    if (text.empty() || lineFeed == 0 || lineFeed == 1) return kPlayFileUnusable;
    std::string name = text.substr(0, lineFeed);
    if (lineFeed != std::string::npos) {
        // "a.ogg\n80\n\n1000" sets the volume to 80, keeps the pitch argument and sets the loop
        // start to 1000.
        int* targets[] = {&volume, &pitch, &loopStart};
        size_t at = lineFeed + 1;
        for (int* target : targets) {
            if (at > text.size()) break;
            const size_t end = std::min(text.find('\n', at), text.size());
            if (end > at) *target = platform::CrtAtoi(text.substr(at, end - at));
            at = end + 1;
        }
        pass.lastFilePlayVolume = volume;
    }

    const std::string key = DataFolder + name;
    // A start position reads the file afresh.
    if (startPosition != 0) ForgetFile(key);
    LoadFile(kind, slot, name);
    const auto cached = FileCache(kind).find(key);
    const int handle = cached == FileCache(kind).end() ? 0 : cached->second;

    SoundRecord& record = LiveSoundRecord();
    const SoundKit& kit = ActiveSoundKit;
    // Current MIDI music has no handle, so its file name is compared instead; for the others
    // handle 0 never matches. An SE never counts as the same and takes a new slot each time.
    const bool sameAsCurrent =
        kind == kSoundBgm ? (currentIsMidi ? name == record.bgmFileName : handle != 0 && handle == currentBgm)
                          : kind == kSoundBgs && handle != 0 && handle == currentBgs;
    if (sameAsCurrent) {
        // A fade of 0 gives one step and 30 gives 31; the inner limit keeps the + 1 from
        // overflowing.
        const int steps = std::max(1, std::min(fade, INT_MAX - 1) + 1);
        if (kind == kSoundBgm) {
            bgmFadeLeft = bgmFadeTotal = steps;
            // The fade starts from the old volume, so it is copied before the new one is stored.
            bgmStartVolume = bgmOutgoingVolume = bgmVolume;
            bgmPitch = pitch;
            bgmVolume = ScalePercent(volume, record.bgmVolumeCorrection);
            if (currentIsMidi) {
                // Tempo is a factor: pitch 150 becomes 1.5.
                kit.midiSetTempo(static_cast<float>(pitch * 0.01));
                if (startPosition != 0) {
                    kit.midiStop();
                    kit.midiPlay(midiListId, startPosition, 0);
                }
            } else {
                if (startPosition != 0) {
                    kit.stopSound(handle);
                    // Set while the sound is stopped; playing with fromTop false then begins at
                    // this position.
                    kit.setPositionMs(handle, startPosition);
                    kit.playSound(handle, platform::SoundPlayMode::Loop, false);
                }
                // Computed from the rate at load, so repeated pitch changes do not multiply up.
                kit.setFrequency(handle, ScalePercent(LoadFrequencyOf(handle), pitch));
            }
            // RestoreMusicAfterLoad reads these back, so the change has to reach the record too.
            record.bgmSettings[kSoundSettingVolume] = bgmVolume;
            record.bgmSettings[kSoundSettingPitch] = pitch;
        } else {
            bgsFadeLeft = bgsFadeTotal = steps;
            bgsStartVolume = bgsOutgoingVolume = bgsVolume;
            bgsPitch = pitch;
            bgsVolume = ScalePercent(volume, record.bgsVolumeCorrection);
            kit.setFrequency(handle, ScalePercent(LoadFrequencyOf(handle), pitch));
            record.bgsSettings[kSoundSettingVolume] = bgsVolume;
            record.bgsSettings[kSoundSettingPitch] = pitch;
        }
        return kPlayFileDone;
    }

    if (kind == kSoundSe) {
        // The slot's earlier sound may still ring out: StopSe must still be able to reach it.
        const int old = EntryHandle(kSoundSe, slot);
        if (old != 0 && SoundPlaying(old) && std::find(orphanSe.begin(), orphanSe.end(), old) == orphanSe.end())
            orphanSe.push_back(old);
    }
    handles[k][slot] = handle;
    SetDatabaseString(SystemDatabase, type, slot, kSoundFieldFile, name);
    SetDatabaseInt(SystemDatabase, type, slot, kSoundFieldVolume, volume);
    SetDatabaseInt(SystemDatabase, type, slot, kSoundFieldPitch, pitch);
    if (kind != kSoundSe) SetDatabaseInt(SystemDatabase, type, slot, kSoundFieldLoopStart, loopStart);
    // Adding the ring size less one steps back without a negative remainder: in a ring of ten,
    // position 0 leads to 9. Only the file name of that row is cleared; its handle stays in the
    // table.
    const int previous = first + (ringPos + kTemporarySoundEntries - 1) % kTemporarySoundEntries;
    SetDatabaseString(SystemDatabase, type, previous, kSoundFieldFile, "");
    pass.tempSoundRingPos[k] = (ringPos + 1) % kTemporarySoundEntries;
    return slot;
}

int SoundManager::RestoreFilePlayed(int kind, int id, std::string file, int32_t volume, int32_t pitch,
                                    int32_t loopStart) {
    const int first = FirstTemporaryEntry(kind);
    // An id below the temporary range, unless it is the played-by-file mark, needs no slot and is
    // returned as it is.
    if (id != kPlayedByFileId && id < first) return id;
    if (file.empty()) return -1;
    const int type = SoundType(kind);
    if (first >= SystemDatabase.DataCount(type)) SystemDatabase.SetDataCount(type, first + 1);
    SetDatabaseString(SystemDatabase, type, first, kSoundFieldFile, file);
    SetDatabaseInt(SystemDatabase, type, first, kSoundFieldVolume, volume);
    SetDatabaseInt(SystemDatabase, type, first, kSoundFieldPitch, pitch);
    SetDatabaseInt(SystemDatabase, type, first, kSoundFieldLoopStart, loopStart);
    // Each kind loads with its own kind: a BGS loaded as BGM would overwrite the MIDI flag and
    // MIDI list item of the BGM entry with the same number.
    LoadFile(kind, first, file);
    const auto& cache = FileCache(kind);
    const auto cached = cache.find(DataFolder + file);
    handles[static_cast<size_t>(kind)][first] = cached == cache.end() ? 0 : cached->second;
    // Counts the slot as used: from position 0 the next PlayFile takes first + 1 instead of this
    // one.
    pass.tempSoundRingPos[static_cast<size_t>(kind)] += 1;
    return first;
}

void SoundManager::RestoreMusicAfterLoad(int fade) {
    SoundRecord& record = LiveSoundRecord();
    int bgmId = record.currentBgm;
    int bgsId = record.currentBgs;
    record.currentBgm = kMusicIdRestoring;
    record.currentBgs = kMusicIdRestoring;
    bgmId = RestoreFilePlayed(kSoundBgm, bgmId, record.bgmFileName, record.bgmSettings[kSoundSettingVolume],
                              record.bgmSettings[kSoundSettingPitch], record.bgmSettings[kSoundSettingLoopStart]);
    bgsId = RestoreFilePlayed(kSoundBgs, bgsId, record.bgsFileName, record.bgsSettings[kSoundSettingVolume],
                              record.bgsSettings[kSoundSettingPitch], record.bgsSettings[kSoundSettingLoopStart]);
    Play(kSoundBgm, bgmId, fade, 0, -1);
    Play(kSoundBgs, bgsId, fade, 0, -1);
}

// --- Releasing ----------------------------------------------------------------------------

void SoundManager::ForgetFile(const std::string& cacheKey) {
    for (auto* cache : {&musicFileHandles, &seFileHandles}) {
        auto it = cache->find(cacheKey);
        if (it == cache->end()) continue;
        const int handle = it->second;
        cache->erase(it);
        ActiveSoundKit.deleteSound(handle);
        ForgetHandleData(handle);
    }
}

// True only when a sound was deleted; current music is refused.
bool SoundManager::ReleaseSound(int kind, int id) {
    if (kind < kSoundBgm || kind > kSoundSe || id < 0) return false;
    auto it = handles[static_cast<size_t>(kind)].find(id);
    if (it == handles[static_cast<size_t>(kind)].end() || it->second == 0) return false;
    const int handle = it->second;
    if (handle == currentBgm || handle == currentBgs) return false;
    const SoundKit& kit = ActiveSoundKit;
    kit.stopSound(handle);
    kit.deleteSound(handle);
    it->second = 0;
    ForgetHandleData(handle);
    // A temporary entry's file is also in the name cache; left there, the next LoadFile would
    // count the deleted sound as loaded.
    if (id >= FirstTemporaryEntry(kind)) {
        auto& cache = FileCache(kind);
        auto cached = cache.find(DataFolder + SoundEntryFile(kind, id));
        if (cached != cache.end()) {
            kit.stopSound(cached->second);
            kit.deleteSound(cached->second);
            ForgetHandleData(cached->second);
            cache.erase(cached);
        }
    }
    return true;
}

// Deletes a sound by its handle unless it is the current music of that kind or a queued SE; first
// through its entry, then through the name cache.
void SoundManager::ReleaseEntryHandle(int kind, int handle) {
    // 0 is no sound and -1 a stop order of the SE queue.
    if (handle <= 0) return;
    if (kind == kSoundBgm && handle == currentBgm) return;
    if (kind == kSoundBgs && handle == currentBgs) return;
    if (kind == kSoundSe && SeHandleQueued(handle)) return;
    const SoundKit& kit = ActiveSoundKit;
    bool deleted = false;
    for (auto& [id, h] : handles[static_cast<size_t>(kind)]) {
        if (h != handle) continue;
        h = 0;
        kit.stopSound(handle);
        kit.deleteSound(handle);
        ForgetHandleData(handle);
        deleted = true;
        break;
    }
    auto& cache = FileCache(kind);
    auto cached = std::find_if(cache.begin(), cache.end(), [&](const auto& item) { return item.second == handle; });
    if (cached == cache.end()) return;
    // Erased before HandleHeld is asked, since that also searches the caches and would find this
    // very item.
    cache.erase(cached);
    // A handle that only the name cache still knew (its entry was stopped or reused) would
    // otherwise be lost while it lives on in the kit.
    if (!deleted && !HandleHeld(handle)) {
        kit.stopSound(handle);
        kit.deleteSound(handle);
        ForgetHandleData(handle);
    }
}

// Without `all`, sounds that play and SEs that are queued stay, as do files known only to a name
// cache. With it everything goes, including sounds no entry refers to.
void SoundManager::ReleaseUnused(bool all) {
    const SoundKit& kit = ActiveSoundKit;
    for (size_t kind = 0; kind < handles.size(); ++kind) {
        for (auto& [id, handle] : handles[kind]) {
            if (handle == 0) continue;
            if (!all && (SoundPlaying(handle) || (kind == kSoundSe && SeHandleQueued(handle)))) continue;
            const int released = handle;
            handle = 0;
            kit.deleteSound(released);
            ForgetHandleData(released);
            for (auto* cache : {&musicFileHandles, &seFileHandles})
                std::erase_if(*cache, [&](const auto& item) { return item.second == released; });
        }
    }
    if (!all) return;
    kit.deleteAllSounds();
    musicFileHandles.clear();
    seFileHandles.clear();
}

// --- Set-up -------------------------------------------------------------------------------

void SoundManager::Preload() {
    // With an empty table SetBgmMidiFlag would drop each mark.
    if (bgmIsMidi.empty()) SetupTables();
    const int first = FirstTemporaryEntry(kSoundBgm);
    for (int entry = 0; entry < first; ++entry) {
        const std::string name = SoundEntryFile(kSoundBgm, entry);
        if (!HasMidiSuffix(name)) continue;
        const std::string path = DataPath + name;
        if (GameFileExists(path)) {
            if (MidiEnabled) {
                const auto image = ReadGameFile(path);
                if (image && image->size() <= static_cast<size_t>(std::numeric_limits<int>::max()))
                    ActiveSoundKit.midiAddList(image->data(), static_cast<int>(image->size()), entry + 1);
            }
            // Marked even when MIDI is switched off, so LoadDbSound does not try to load the file
            // as a sound.
            SetBgmMidiFlag(entry, 1);
        } else if (!name.empty()) {
            ReportSoundError(
                platform::FormatText(GetLocalizedText(u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"),
                                     SoundType(kSoundBgm), entry, name.c_str()),
                GetLocalizedText(u"MIDI読み込みエラー"));
            SetBgmMidiFlag(entry, -1);
        }
    }
    preloaded = 1;
}

void SoundManager::SetupTables() {
    // Every mark starts at 0 again. The count is raised to at least 0 before the unsigned
    // conversion, and the spare leaves room for entries beyond the count.
    bgmIsMidi.assign(
        static_cast<size_t>(std::max(0, SystemDatabase.DataCount(SoundType(kSoundBgm)))) + kBgmMidiTableSpare, 0);
    volumeFactor = kVolumeFactorCurrent;
}

void SoundManager::ResetPassState() {
    pass = SoundPassState();
}

void SoundManager::ResetTempSoundEntries() {
    // Runs over database types, so the index is the type less one. With ten temporary entries, a
    // count of 100 puts the first at 90; a count below ten gives a negative number, which
    // FirstTemporaryEntry raises to 0.
    for (int kind = 1; kind <= 3; ++kind) {
        pass.tempSoundFirst[kind - 1] = std::max(0, SystemDatabase.DataCount(kind)) - kTemporarySoundEntries;
        pass.tempSoundRingPos[kind - 1] = 0;
    }
}

void SoundManager::Reset() {
    // The fields below forget a MIDI piece that still plays or fades out: stop it now, or
    // nothing would ever stop it.
    if (currentIsMidi || outgoingIsMidi) ActiveSoundKit.midiStop();
    // Has to come before the assignment, while the handle tables still name what the kit holds.
    ReleaseUnused(true);
    *this = SoundManager();
    SetupTables();
}
