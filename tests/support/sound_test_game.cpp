/*
 * Puts the global sound state into a known condition for the life of one object and lets a test
 * fill it. The constructor saves the plain settings, points the paths at a temporary folder,
 * builds a small system database and starts a new sound manager. Tests then add files and entries
 * and step the manager. As the state is global, two such objects must not overlap: the one that
 * ends first empties the system database under the other.
 */
#include "support/sound_test_game.h"

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "data/paths.h"
#include "services/game_ini.h"
#include "services/midi_library.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace testsupport {

namespace {

// A system database with the three sound types: string field 0, int fields 1 to 3.
Database SoundDatabase(int entries) {
    Database db;
    db.kind = 2;
    // Type 0 stays empty, so that a sound kind k has its entries in type k + 1.
    db.tables.resize(4);
    db.typeDefs.resize(4);
    for (int t = 1; t <= 3; ++t) {
        DbDataTable& table = db.tables[static_cast<size_t>(t)];
        table.fieldCodes = {kStringFieldCode, kIntFieldCode, kIntFieldCode + 1, kIntFieldCode + 2};
        table.entries.clear();
        // With 5 entries, ids 0 to 4 are the ordinary ones and the temporary ones start at id 5.
        db.SetDataCount(t, entries + kTemporarySoundEntries);
    }
    return db;
}

}  // namespace

// The initialisers copy the globals before the body overwrites them. `kit` and `folder` are
// declared ahead of the saved values, so both exist by then.
SoundTestGame::SoundTestGame(int entries, int dataVersion)
    : savedBasePath(BasePath),
      savedDataFolder(DataFolder),
      savedDataPath(DataPath),
      savedGate(SEandBGM),
      savedMidiEnabled(MidiEnabled),
      savedFrameTimeFactor(FrameTimeFactor),
      savedDatabaseAccessError(DatabaseAccessError),
      savedDataVersion(TheBasicSettings.DataVersion()),
      savedLanguage(SystemLanguage.load()) {
    SystemLanguage = kLanguageJapanese;
    BasePath = folder.Path() + "/";
    DataFolder = "Data/";
    DataPath = BasePath + DataFolder;
    folder.MakeFolder("Data");
    SEandBGM = 3;
    MidiEnabled = 1;
    FrameTimeFactor = 1;
    TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(dataVersion);
    SystemDatabase = SoundDatabase(entries);
    ShellState = decltype(ShellState)();
    SoundManager::ResetPassState();
    SoundManager::ResetTempSoundEntries();
    CurrentScreenState = ScreenState();
    // The variable hides the class of the same name here, hence decltype; before `::` the name
    // still finds the class.
    SoundManager = decltype(SoundManager)();
    SoundManager.SetupTables();
    SoundManager.Update();
    // Cleared last, so that whatever the set-up and first update recorded doesn't count as the
    // test's own.
    ErrorPopupHistory().clear();
    kit.calls.clear();
}

SoundTestGame::~SoundTestGame() {
    // Members are destroyed after this body, so the manager is replaced while the kit and folder
    // still exist. Manager, shell state, screen state and database end as new objects, not as they
    // were before the constructor.
    SoundManager = decltype(SoundManager)();
    ShellState = decltype(ShellState)();
    SoundManager::ResetPassState();
    CurrentScreenState = ScreenState();
    SystemDatabase = Database();
    ErrorPopupHistory().clear();
    BasePath = savedBasePath;
    DataFolder = savedDataFolder;
    DataPath = savedDataPath;
    SEandBGM = savedGate;
    MidiEnabled = savedMidiEnabled;
    FrameTimeFactor = savedFrameTimeFactor;
    DatabaseAccessError = savedDatabaseAccessError;
    TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(savedDataVersion);
    SystemLanguage = savedLanguage;
}

void SoundTestGame::WriteData(const std::string& name, const std::string& bytes) const {
    folder.Write("Data/" + name, bytes);
}

void SoundTestGame::SetEntry(int kind, int id, const std::string& file, int volume, int pitch, int loopStart) {
    // Kind 2 (SE) goes to type 3, for example.
    SetDatabaseString(SystemDatabase, kind + 1, id, 0, file);
    SetDatabaseInt(SystemDatabase, kind + 1, id, 1, volume);
    SetDatabaseInt(SystemDatabase, kind + 1, id, 2, pitch);
    SetDatabaseInt(SystemDatabase, kind + 1, id, 3, loopStart);
}

void SoundTestGame::AddSound(int kind, int id, const std::string& file, const std::string& bytes, int volume, int pitch,
                             int loopStart) const {
    WriteData(file, bytes);
    SetEntry(kind, id, file, volume, pitch, loopStart);
}

void SoundTestGame::Update(int frames) {
    for (int i = 0; i < frames; ++i) SoundManager.Update();
}

const std::vector<std::string>& SoundTestGame::Popups() {
    // This is the live list, which the destructor clears: copy it to keep it longer.
    return ErrorPopupHistory();
}

}  // namespace testsupport
