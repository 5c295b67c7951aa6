#include "save/save_snapshot.h"

#include <algorithm>
#include <utility>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/common_event.h"
#include "data/data_cursor.h"
#include "data/database_loading.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "text/font_manager.h"
#include "text/icon_list.h"

namespace {

// Part A keeps the tile layers out of a save when the screen state of that save says so. The map
// writer asks the live screen state; a snapshot is written with its own part B's choice in place.
class TilesChoiceOfSnapshot {
public:
    explicit TilesChoiceOfSnapshot(const ScreenState& screen) : saved_(CurrentScreenState.mapTilesNotSaved) {
        CurrentScreenState.mapTilesNotSaved = screen.mapTilesNotSaved;
    }
    ~TilesChoiceOfSnapshot() { CurrentScreenState.mapTilesNotSaved = saved_; }
    TilesChoiceOfSnapshot(const TilesChoiceOfSnapshot&) = delete;
    TilesChoiceOfSnapshot& operator=(const TilesChoiceOfSnapshot&) = delete;

private:
    int32_t saved_;
};

// Part A's reader notes omitted tiles in the shell state for the reset pass after an applied load;
// a read into a snapshot leaves the live note as it was.
class ShellNotesKept {
public:
    ShellNotesKept() : tilesOmitted_(ShellState.tilesOmitted) {}
    ~ShellNotesKept() { ShellState.tilesOmitted = tilesOmitted_; }
    ShellNotesKept(const ShellNotesKept&) = delete;
    ShellNotesKept& operator=(const ShellNotesKept&) = delete;

private:
    uint8_t tilesOmitted_;
};

// The snapshot's parts as the save file sees them.
class SnapshotFileParts : public SaveFileParts {
public:
    explicit SnapshotFileParts(SaveSnapshot& snapshot, bool withDefinitions = true)
        : snapshot_(snapshot), withDefinitions_(withDefinitions) {}
    bool WriteParts() override { return snapshot_.Write(); }
    bool ReadParts() override { return snapshot_.Read(withDefinitions_); }
    void ClearParts() override { snapshot_ = SaveSnapshot(); }

private:
    SaveSnapshot& snapshot_;
    bool withDefinitions_;
};

}  // namespace

// ---- SaveSnapshot ----

void SaveSnapshot::TakeLiveGame() {
    variables = Variables;
    screen = CurrentScreenState;
    map = CurrentMap;
    player = Player;
    pictures = ActivePictures;
    variableDatabase = VariableDatabase;
    AimVariablesAtScreen();
}

bool SaveSnapshot::Write() {
    {
        TilesChoiceOfSnapshot tilesChoice(screen);
        map.WriteSave();
    }
    screen.WriteSave();
    variables.WriteSave();
    player.WriteSave();
    // A part that cannot be stored in its form has said why; nothing after it is written.
    if (!pictures.WriteSave()) return false;
    variableDatabase.WriteSave();
    replay.WriteSave();
    hasData = 1;
    return true;
}

bool SaveSnapshot::Read(bool withDefinitions) {
    map.Reset();
    pictures.Clear(false);
    bool good;
    {
        ShellNotesKept notes;
        good = map.ReadSave(false);
    }
    good = good && screen.ReadSave();
    good = good && variables.ReadSave(false);
    AimVariablesAtScreen();
    good = good && player.ReadSave();
    good = good && pictures.ReadSave(false);
    good = good && variableDatabase.ReadSave(nullptr, withDefinitions);
    good = good && replay.ReadSave();
    return good && !SaveDataCursor.overrun;
}

// ---- The file ----

std::vector<uint8_t> EncodeSaveFile(SaveSnapshot& snapshot) {
    SnapshotFileParts parts(snapshot);
    return EncodeSaveFileParts(parts);
}

bool SaveFileReadsBack(const std::vector<uint8_t>& bytes) {
    // The variable database's definitions come from the game's files, not the save: not read.
    SaveSnapshot scratch;
    SnapshotFileParts parts(scratch, false);
    return SaveFileReadsBack(bytes, parts);
}

bool ReadSaveFile(std::vector<uint8_t> bytes, const std::string& path, SaveSnapshot& snapshot, VerifiedSave* verified) {
    SnapshotFileParts parts(snapshot);
    if (!DecodeSaveFileParts(std::move(bytes), path, parts, verified)) return false;
    snapshot.hasData = 1;
    return true;
}

bool ReadSaveFile(GameFileStream& file, const std::string& path, SaveSnapshot& snapshot, VerifiedSave* verified) {
    SnapshotFileParts parts(snapshot);
    if (!DecodeSaveFileParts(file, path, parts, verified)) return false;
    snapshot.hasData = 1;
    return true;
}

void ApplyVerifiedSave(VerifiedSave save) {
    SaveCursor& c = SaveDataCursor;

    // Music stops; images, fonts and icons start over; the state is about to be replaced.
    const int bgm = CurrentScreenState.currentBgm;
    const int bgs = CurrentScreenState.currentBgs;
    SoundManager.Play(kSoundBgm, -1, 0, 0, -1);
    SoundManager.Play(kSoundBgs, -1, 0, 0, -1);
    ReleaseCachedImages();
    ShellState.MakeScreenGraphs();
    ShellState.StateReloadPending = 1;
    ShellState.CurrentInterpreter = nullptr;
    CurrentMap.Reset();
    GameFonts.ChooseDefaultFont();
    GameFonts.ClearCache();
    LoadIconList();

    CurrentScreenState = ScreenState();
    Variables = VariableStore();
    Player = Game_Player();
    ActivePictures.Clear(true);
    // Kept aside for its storage: the databases are read again over it.
    Database spareVariableDatabase = std::move(VariableDatabase);
    VariableDatabase = Database();

    // In test play the author may have edited the events since the start.
    if (TestPlay != 0 && LoadCommonEvents(kCommonEventFile)) {
        RebuildCommonEventNameIndex();
        Variables.CompileCommonEventLists();
    }
    CurrentScreenState.frameSkipLevel = FrameSkipSetting;
    ApplyFrameSkip(FrameSkipSetting);

    SoundManager.ReleaseSound(kSoundBgm, bgm);
    SoundManager.ReleaseSound(kSoundBgs, bgs);
    SoundManager.ClearSeLists();
    LoadAllDatabases(false, &spareVariableDatabase);
    BuildDatabaseNameIndexes();
    // Data names may come from another database: the freshly loaded ones point at each other.
    for (Database* database : {&SystemDatabase, &UserDatabase, &VariableDatabase}) {
        database->systemDatabase = &SystemDatabase;
        database->userDatabase = &UserDatabase;
        database->variableDatabase = &VariableDatabase;
    }

    // The bytes move into the cursor: the save is held once while its parts are applied.
    c.LoadForReading(std::move(save.bytes));
    c.isUtf8 = save.isUtf8;
    c.position = save.partsStart;
    SaveFormatVersion = save.format;
    CurrentMap.ReadSave(true);
    CurrentScreenState.ReadSave();
    CurrentScreenState.ApplyLoadedState();
    Variables.ReadSave(true);
    Variables.state = &CurrentScreenState;
    Player.ReadSave();
    ActivePictures.ReadSave(true);
    VariableDatabase.ReadSave(&spareVariableDatabase);

    CurrentScreenState.RestoreKeyEnables();
    CurrentMap.refreshRequested = 1;
    Player.pageOptions.resize(std::max<size_t>(Player.pageOptions.size(), 1));
    Player.pageOptions[0] = static_cast<uint8_t>(CurrentScreenState.heroShadow);
    ShellState.SetTransitionRule(CurrentScreenState.transitionKind, CurrentScreenState.transitionFrames,
                                 CurrentScreenState.transitionFlag);
    for (int slot = 0; slot < kFontSlotCount && static_cast<size_t>(slot) < CurrentScreenState.fontSlotNames.size();
         ++slot)
        GameFonts.SetSlotFontName(slot, CurrentScreenState.fontSlotNames[static_cast<size_t>(slot)]);
    if (TestPlay == 0) ShellState.InfoDisplayMode = kInfoRestoreTitle;

    ActiveInputReplay.ReadSave();
    c.StartWriting(true);
    c.Release();
}
