// The save files the running game has touched: one SaveSnapshot per file, so that an event can
// read or change a variable inside a save without loading the game from it; changed snapshots are
// written back once, at the end of the frame. It also saves the live game into a file and loads a
// file into the live game or into input-replay playback. One instance, TheSaveManager, replaced by
// a fresh one at every outer-loop pass and reset after every applied load.
//
// Files: slot 1 and up is the name followed by the slot in at least two digits and ".sav"
// ("Save/SaveData03.sav"); slot 0 is the name itself, a leading "<<MYGAMES>>" standing for the
// game's folder below the user's Documents folder. Relative names lie in the game folder
// (BasePath). The caches are keyed by the file's full path in lower case with "/" separators, so
// that every spelling of one file shares one snapshot; the files themselves are always reached by
// the names the game gave (resolved as game paths), never by the key.
//
// Writing is safe against every failure: the bytes go to a new file beside the save, are flushed
// to the disk and then renamed over the old save in one step. A failed write reports itself and
// leaves the old save whole.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "data/paths.h"
#include "save/save_snapshot.h"

// Message modes of SaveManager::WriteFile.
inline constexpr int kSaveMessagesSilent = 0;
inline constexpr int kSaveMessagesCommand = 1;
inline constexpr int kSaveMessagesEndOfFrame = 2;
// The name the save and load commands give numbered slots.
inline constexpr const char* kDefaultSaveName = kNumberedSaveName;

class SaveManager {
public:
    // The cached content of each save file, by key.
    std::map<std::string, SaveSnapshot> snapshots;
    // The snapshot holds the file's current content.
    std::map<std::string, bool> loaded;
    // The file is known not to exist (a failed open, or forgotten).
    std::map<std::string, bool> missing;
    // Snapshots changed by a variable write, to be written at the end of the frame: key to the
    // file's name.
    std::map<std::string, std::string> pendingWrites;

    // Saves the live game into the file of `slot` and `name`. False when nothing was written:
    // during replay playback, for a slot-0 name that leaves the game folder (":" or ".."), or when
    // the write failed (reported).
    bool Save(int slot, const std::string& name);
    // Writes the snapshot of `path` (a file name as SaveFilePath gives it) and clears its pending
    // write. `mode` says how a failure is reported (kSaveMessages...). False when nothing was
    // written; the old file is then untouched.
    bool WriteFile(int mode, const std::string& path);
    // Reads the file of `slot` and `name`. Neither `apply` nor `replay`: into its cached snapshot
    // (a cached or known-missing file answers at once). `replay`: into its snapshot, whose part G
    // then plays back from the title. `apply`: into its snapshot, checked whole, and kept to replace
    // the live game at ApplyPendingLoad. False when the file is missing, damaged or not this game's
    // (damage is reported and the file renamed; the live game is untouched), and without a word
    // for a file no longer than a save's header (an empty slot). A save without the variable
    // database is read, but refused for `apply`.
    bool Load(int slot, bool apply, bool replay, const std::string& name);
    // Forgets the pending write of `path`.
    void ClearDirty(const std::string& path);
    // Drops every snapshot and the loaded and missing marks (pending writes of dropped snapshots
    // are never written).
    void Reset();

    // Whether a load waits to be applied.
    bool HasPendingLoad() const { return pendingLoad_.has_value(); }
    // Replaces the live game by the save that Load(apply) verified, then starts the screen
    // transition the load command asks for, notes the slot and resets this manager. Called where
    // no event interpreter runs (the frame update's early stop). False when no load was waiting.
    bool ApplyPendingLoad();

private:
    struct PendingLoad {
        VerifiedSave save;
        int slot = 0;
    };
    std::optional<PendingLoad> pendingLoad_;
};

extern SaveManager TheSaveManager;

// The file name of `slot` and `name` (see the top of this file); "" for a slot below 0.
std::string SaveFilePath(int slot, const std::string& name);
// The cache key of a file name.
std::string SaveFileKey(const std::string& path);

// A variable of the save file of `slot` and `name`: 0 (or "") for a slot below 0, for a number in
// the self-variable bands of the running event, and when the file cannot be read.
int ReadSavedIntVariable(int slot, int variable, const std::string& name);
std::string ReadSavedStringVariable(int slot, int variable, const std::string& name);
// Changes a variable of the save file of `slot` and `name`; a missing save is created with an
// otherwise empty state. The file is written at the end of the frame.
void WriteSavedIntVariable(int slot, int variable, int value, const std::string& name);
void WriteSavedStringVariable(int slot, int variable, const std::string& value, const std::string& name);
// Marks the snapshot of `path` to be written at the end of the frame.
void MarkSaveDirty(const std::string& path);
// Writes every marked snapshot (the frame update after the update, the error popup, the save and
// load commands and the shut-down call it). Always true.
bool FlushDirtySaves();
// Forgets the file `name` (relative to the game folder) that an event deleted: no read answers from
// its snapshot and no pending write brings it back. True when the file had a cache entry.
bool ForgetSave(const std::string& name);
// An event command has replaced the file `name` (a game path, relative to the game folder or
// with "<<MYGAMES>>" expanded) with new bytes: the game path cache forgets its folder listings,
// and the save cache the file, as after a delete, except that the file is not taken to be missing.
// The next save-data read reads the file again, and no pending write of the old snapshot lands on
// the new content. Every event command that writes a file calls this once the write succeeded.
void ForgetChangedGameFile(const std::string& name);
// The same for files whose names only the writer knew (a download names its files by the server's
// answer or the archive's entries): every cached file is read again at its next read. Snapshots
// with a pending write keep it: what the event wrote into them stays wanted.
void ForgetChangedGameFiles();
