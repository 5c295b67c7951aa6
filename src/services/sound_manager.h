// The sound player: background music (BGM), background sound (BGS) and sound effects (SE). Every
// sound is an entry of the system database: kind k uses type k + 1, whose string field 0 is the
// file name (relative to the data folder), int field 1 the volume in percent (0: 100), int field
// 2 the pitch in percent (0: unchanged) and int field 3 the loop start in milliseconds for BGM
// and BGS (0: the file's loop tags). The last ten entries of each of the three types are
// temporary entries that sounds played by file name borrow in turn (a ring).
//
// BGM and BGS cross-fade over a number of frames; a MIDI file plays through the MIDI player as
// BGM only; SEs wait in a queue for their delay and may carry a tag by which a later stop finds
// them. The loading side (files, loop tags, the temporary entries, releasing handles) is in
// sound_loading.cpp.
//
// State kept elsewhere: the live sound record (sound_record.h, a part of the saved screen state)
// holds the current BGM and BGS ids, file names and entry settings and the three master volumes;
// the pass state (SoundPassState, below) holds the temporary-entry ring, the entry volumes of the
// playing BGM and BGS, the MIDI pause flag and the last file-play volume. Errors go to the error
// popup with the running command's position; the game goes on.
//
// The one instance has the record's own name, SoundManager; where the type is needed after the
// instance is declared, write `struct SoundManager`. Each pass of the outer loop assigns a
// freshly constructed record; the destructor of every record deletes all kit sounds, so the
// temporary of that assignment leaves no sound behind. Copies are member-wise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Sound kinds.
inline constexpr int kSoundBgm = 0;
inline constexpr int kSoundBgs = 1;
inline constexpr int kSoundSe = 2;
inline constexpr int kSoundKinds = 3;

// An entry id that events use for "stop" (a 16-bit -1).
inline constexpr int kSoundIdStop16 = 0xFFFF;
// What PlayFile returns when the caller has nothing more to do.
inline constexpr int kPlayFileDone = -10;
// What PlayFile returns for a name it cannot use.
inline constexpr int kPlayFileUnusable = -1;
// The file name that stops BGM and BGS and resets the manager.
inline constexpr const char* kPlayFileInitialize = "INITIALIZE";
// "SEandBGM" values: 0 nothing, 1 SE only, 2 BGM and BGS only, 3 everything.
inline constexpr int kSoundGateSeOnly = 1;
inline constexpr int kSoundGateMusicOnly = 2;
inline constexpr int kSoundGateAll = 3;
// Kit volume per volume percent: the current volume curve reaches full scale at 102 %, the older
// one (games of data version 210 and before) at 100 %.
inline constexpr double kVolumeFactorCurrent = 2.5;
inline constexpr double kVolumeFactorOlder = 1.0;
inline constexpr int kOlderVolumeDataVersion = 210;
// MIDI master volume attenuation that silences the player.
inline constexpr int kMidiSilent = -127;
// The MIDI transpose (an entry's field 3) is limited to two octaves either way.
inline constexpr int kMidiTransposeLimit = 24;
// The fade with which the reset pass after a load starts the music again.
inline constexpr int kRestoredMusicFade = 20;
// The saved music id of a BGM or BGS that was played by file name.
inline constexpr int kPlayedByFileId = -3;
// What the reset pass writes over the saved music ids before it plays them again.
inline constexpr int kMusicIdRestoring = -100;

// A value that `Update`'s fades treat as "no fade running".
inline constexpr int kNoFade = -1;
// The marker of a stop order in the SE queue, and of an SE that has started.
inline constexpr int kSeStopOrder = -1;
inline constexpr int kSeStarted = -1;

// The MIDI master volume for a computed level: games after data version 210 soften the range
// below -110, older ones halve every level at or below 0 (truncating toward zero).
int MidiVolumeCurve(int value);

// What the sounds keep for one pass of the outer loop. It lives beside the record, not in it: a
// fresh record or Reset keeps it; the outer loop renews it (ResetPassState, then
// ResetTempSoundEntries) once the pass's databases are loaded.
struct SoundPassState {
    // 1 while the MIDI player is paused because the BGM's volume is 0.
    uint8_t midiPaused = 0;
    // Per sound kind the first temporary entry and the ring position 0..9.
    std::array<int, kSoundKinds> tempSoundFirst{0, 0, 0};
    std::array<int, kSoundKinds> tempSoundRingPos{0, 0, 0};
    // The volume percent of the entry of the playing BGM and BGS.
    int bgmEntryVolume = 0;
    int bgsEntryVolume = 0;
    // The volume of the last sound played by file name.
    int lastFilePlayVolume = 0;
};

struct SoundManager {
    // The pass state (see SoundPassState).
    static SoundPassState pass;

    // --- The record ------------------------------------------------------------------------
    // Per kind (BGM, BGS, SE): entry id to kit sound handle (0: none).
    std::array<std::map<int, int>, kSoundKinds> handles;
    // Handle to the playback rate the kit reported at load (Hz); pitch scales it.
    std::map<int, int> loadFrequency;
    // Handle to the "LOOPSTART=" sample position, and to "LOOPSTART=" + "LOOPLENGTH=".
    std::map<int, int64_t> loopStartSample;
    std::map<int, int64_t> loopEndSample;
    // The outgoing sound fades out while the current one fades in.
    int32_t outgoingBgm = 0;
    int32_t currentBgm = 0;
    int32_t outgoingBgs = 0;
    int32_t currentBgs = 0;
    // Frames of the running fade (kNoFade: none). A fade of n frames runs n + 1 steps.
    int32_t bgmFadeLeft = kNoFade;
    int32_t bgsFadeLeft = kNoFade;
    int32_t bgmFadeTotal = kNoFade;
    int32_t bgsFadeTotal = kNoFade;
    // Target volume in percent after the master volume, and pitch in percent.
    int32_t bgmVolume = 100;
    int32_t bgsVolume = 100;
    int32_t bgmPitch = 100;
    int32_t bgsPitch = 100;
    // The volume the outgoing sound fades from, and the one the incoming sound fades from.
    int32_t bgmOutgoingVolume = 0;
    int32_t bgsOutgoingVolume = 0;
    int32_t bgmStartVolume = 0;
    int32_t bgsStartVolume = 0;
    // The SE queue, three parallel lists: the handle (kSeStopOrder: a stop order), the frames
    // until it starts (kSeStarted: playing) and its tag (0: none).
    std::vector<int32_t> seHandle;
    std::vector<int32_t> seDelay;
    std::vector<int32_t> seTag;
    // Per BGM entry: 1 a MIDI file in the MIDI list, 0 sampled, -1 file missing at preload; sized
    // to the BGM entry count + 20 (an id outside it counts as sampled).
    std::vector<int32_t> bgmIsMidi;
    uint8_t currentIsMidi = 0;
    uint8_t outgoingIsMidi = 0;
    uint8_t preloaded = 0;
    // List id of the MIDI BGM playing (entry id + 1).
    int32_t midiListId = 0;
    // Handles of temporary SE entries replaced while they still sounded.
    std::vector<int> orphanSe;
    // Kit volume per percent (kVolumeFactorCurrent or kVolumeFactorOlder), set by Update.
    double volumeFactor = kVolumeFactorCurrent;
    // Sounds loaded by file name, by DataFolder + file name: one cache for BGM and BGS, one for
    // SE. A fresh record starts with both empty, as its kit sounds are gone.
    std::map<std::string, int> musicFileHandles;
    std::map<std::string, int> seFileHandles;

    SoundManager() = default;
    SoundManager(const SoundManager&) = default;
    SoundManager& operator=(const SoundManager&) = default;
    // Deletes every kit sound (the MIDI list stays).
    ~SoundManager();

    // --- Playing (sound_manager.cpp) -------------------------------------------------------
    // Starts, cross-fades or stops entry `id` of `kind` (-1 or 0xFFFF stops). BGM and BGS:
    // `fadeOrDelay` is the fade in frames and `startPosition` a position in milliseconds (0: from
    // the top). SE: `fadeOrDelay` delays the start by frames and `seTag` tags it (0: none).
    void Play(int kind, int id, int fadeOrDelay, int startPosition, int seTag);
    // Once per frame: fades, the SE queue.
    void Update();
    // Stops the queued SEs with `tag` (all for -1); 0 and -1 also stop every SE entry.
    void StopSe(int tag = -1);
    // Empties the SE queue (after a save was applied).
    void ClearSeLists();
    // Plays SE entry `id` at once (tag -1) when it names a file (the choice cursor).
    void PlaySeIfSet(int id);
    // Loaded handles over the three kinds (test-play overlay).
    int CountLoaded() const;
    // The play position and the length in milliseconds of the BGM or BGS now current (a MIDI BGM
    // through the MIDI player); 0 when none plays (position) or none is loaded (length).
    int MusicPositionMs(int kind) const;
    int MusicLengthMs(int kind) const;

    // --- Loading and temporary entries (sound_loading.cpp) ---------------------------------
    // Loads an entry's file; false after a reported error, or for a BGM entry that is MIDI.
    bool LoadDbSound(int kind, int id);
    // Loads a file by name into the kind's name cache (a MIDI BGM into the MIDI list as tempId + 1).
    void LoadFile(int kind, int tempId, const std::string& fileName);
    // Reads "LOOPSTART=" and "LOOPLENGTH=" from the start of a file image into the loop maps.
    void ParseLoopTags(int handle, const std::vector<uint8_t>& image);
    // Fills the kind's next temporary entry from a file name (with optional lines for volume,
    // pitch and loop start): the entry id to Play, kPlayFileUnusable, or kPlayFileDone when the
    // sound was already current and has only been adjusted (or the name was "INITIALIZE").
    int PlayFile(int kind, int fade, int loopStart, int volume, int pitch, int startPosition,
                 const std::string& fileName);
    // Deletes a handle cached under the name (DataFolder + file name) in either cache.
    void ForgetFile(const std::string& cacheKey);
    // Releases entry `id`'s handle unless it plays as the current BGM or BGS; true when
    // something was released.
    bool ReleaseSound(int kind, int id);
    // Releases a handle of the kind: the kind's entry holding it loses it (stopped and deleted)
    // and the kind's name cache forgets it; nothing for the kind's current music or a queued SE.
    // Passing the other music kind releases a BGM or BGS from the shared name cache only.
    void ReleaseEntryHandle(int kind, int handle);
    // Releases every handle that no longer sounds; `all` releases everything and every cache.
    void ReleaseUnused(bool all = false);
    // Before the first play: marks the MIDI BGM entries and puts their files in the MIDI list.
    void Preload();
    // Sizes the BGM MIDI table by the system database.
    void SetupTables();
    // Releases everything and starts over with the initial values (the pass state stays).
    void Reset();
    // Renews the pass state.
    static void ResetPassState();
    // Points the temporary sound entries at the last ten entries of each sound type.
    static void ResetTempSoundEntries();
    // The music step of the reset pass after a load: a BGM or BGS that was played by file name
    // becomes the first temporary entry again; then both start with a fade of `fade` frames.
    void RestoreMusicAfterLoad(int fade = kRestoredMusicFade);

    // --- Helpers ---------------------------------------------------------------------------
    // The first temporary entry of the kind (never below 0).
    int FirstTemporaryEntry(int kind) const;
    // The handle of an entry (0: none).
    int EntryHandle(int kind, int id) const;
    // bgmIsMidi[id], 0 outside the table.
    int BgmMidiFlag(int id) const;
    void SetBgmMidiFlag(int id, int flag);
    // The name cache of the kind (BGM and BGS share one).
    std::map<std::string, int>& FileCache(int kind);
    // Whether "SEandBGM" lets the kind sound.
    static bool KindAllowed(int kind);

private:
    void PlayBgm(int id, int fade, int startPosition);
    void PlayBgs(int id, int fade, int startPosition);
    void PlaySe(int id, int delay, int tag);
    void UpdateBgmFade();
    void UpdateBgsFade();
    void UpdateSeQueue();
    // Sets the loop of a BGM or BGS handle: the entry's loop start in milliseconds, else the
    // file's tags (the loop end only `withEnd`).
    void ApplyLoop(int handle, int32_t loopStartMs, bool withEnd);
    // Sets the frequency for a pitch field (below 1: the file's own rate); the pitch in effect.
    int ApplyPitch(int handle, int32_t pitch);
    int LoadFrequencyOf(int handle) const;
    // Whether a real handle (not 0, not a stop order) still sounds.
    bool SoundPlaying(int handle) const;
    void EraseSeEntry(size_t index);
    bool SeHandleQueued(int handle) const;
    // Stops a BGM or BGS entry whose fade is 0: its handle goes at once (temporary entries keep
    // theirs in the name cache).
    void DropStoppedEntry(int kind, int id);
    // Forgets the frequency and loop tags of a deleted handle.
    void ForgetHandleData(int handle);
    // Whether anything still refers to the handle: an entry, the music, the SE queue or lists.
    bool HandleHeld(int handle) const;
    // The reset pass's step for one kind: the id to play again.
    int RestoreFilePlayed(int kind, int id, std::string file, int32_t volume, int32_t pitch, int32_t loopStart);
};

extern struct SoundManager SoundManager;
