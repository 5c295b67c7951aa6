#include "data/save_snapshot.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "data/basic_settings.h"
#include "data/common_event.h"
#include "data/data_cursor.h"
#include "data/data_file_header.h"
#include "data/database_loading.h"
#include "data/paths.h"
#include "pictures/image_cache.h"
#include "platform/crt.h"
#include "platform/graphics.h"
#include "shell/error_popup.h"
#include "shell/frame_loop.h"
#include "shell/game_ini.h"
#include "shell/outer_loop.h"
#include "shell/shell_state.h"
#include "shell/sound_manager.h"
#include "shell/startup_globals.h"
#include "shell/test_play_tools.h"
#include "text/font_manager.h"
#include "text/icon_list.h"

namespace {

// Header places of the seeds, the check sum and the UTF-8 mark, and the byte that is always 0.
constexpr int32_t kSeedAt[3] = {0, 3, 9};
constexpr int32_t kChecksumAt = 2;
constexpr int32_t kUtf8MarkAt = 6;
constexpr int32_t kZeroByteAt = 8;
constexpr uint8_t kUtf8Mark = 'U';
// A seed is bits 4..11 of a draw of the C library generator, a random header byte bits 8..15.
constexpr int kSeedShift = 4;
constexpr int kHeaderFillShift = 8;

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

// One writer pass over the whole body behind the header; false when a part refused to be written.
bool WriteBodyPass(SaveSnapshot& snapshot) {
    SaveCursor& c = SaveDataCursor;
    for (int32_t i = 0; i < kSaveHeaderSize; ++i) c.WriteUint8(0);
    c.WriteUint8(kSaveBodyMark);
    WriteSaveTitleAndVersion();
    if (!snapshot.Write()) return false;
    c.WriteUint8(kSaveBodyMark);
    return true;
}

// The seed of the C library generator for the seeds and the random header bytes: the wall clock in
// microseconds, so that two saves in a row get different ones.
uint32_t ClockSeed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

uint8_t DrawSeed() {
    return static_cast<uint8_t>(platform::CrtRand() >> kSeedShift);
}

// A save read from a place the game may not write (the data folder, its archive, beyond a link):
// a file there may be one of the game's own, read by a load that named it, so it is never set
// aside; the load stops with a message that says only that.
bool ReportUnsetAsideSave(const std::string& path, SaveSnapshot& snapshot) {
    if (MayWriteGamePath(path)) return false;
    snapshot = SaveSnapshot();
    ShowErrorPopup(false,
                   platform::FormatText(GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\n"
                                                         u"ロードを中止します。"),
                                        path.c_str()),
                   "", "");
    return true;
}

// A save that this game cannot read at all: moved aside so that it is not offered again.
void SetAsideForeignSave(const std::string& path, const std::string& reason) {
    SaveSnapshot unused;
    if (ReportUnsetAsideSave(path, unused)) return;
    const std::string renamed = RenameDamagedFile(AbsoluteGamePath(path), kAnotherGameSaveSuffix);
    ShowErrorPopup(false, GetLocalizedText(u"【セーブエラー】"), reason,
                   platform::FormatText(GetLocalizedText(u"ファイル 「%s」 を削除して下さい"),
                                        (renamed.empty() ? path : renamed).c_str()));
}

// The title and version fields: false for a cut body (overrun) and for a save that is not this
// game's or is newer than this program (set aside and reported).
bool CheckSaveTitleAndVersion(const std::string& path) {
    // The title holds no control sequences: the cursor's conversion of a text in the game's code
    // page gives its UTF-8 whatever the format.
    std::string title;
    uint16_t version = 0;
    if (!SaveDataCursor.ReadString16(title) || !SaveDataCursor.ReadUint16(version)) return false;
    SaveFormatVersion = version;
    if (title != TheBasicSettings.GameTitle()) {
        SetAsideForeignSave(
            path, platform::FormatText(GetLocalizedText(u"異なるゲーム「%s」のセーブデータをロードしようとしました。"
                                                        u"セーブファイル名を変更します"),
                                       title.c_str()));
        return false;
    }
    if (version > kSaveFormatVersion) {
        SetAsideForeignSave(path,
                            GetLocalizedText(u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n"
                                             u"読み込めないためセーブファイル名を変更します。"));
        return false;
    }
    return true;
}

// A damaged save: renamed, reported, and the snapshot left empty. The game goes on.
bool ReportDamagedSave(const std::string& path, SaveSnapshot& snapshot) {
    if (ReportUnsetAsideSave(path, snapshot)) return false;
    snapshot = SaveSnapshot();
    RenameDamagedFile(AbsoluteGamePath(path), kBrokenSaveSuffix);
    ShowErrorPopup(false, path, GetLocalizedText(u"セーブデータが破損しています、.brokenファイルに置き換えました"), "");
    return false;
}

// A save whose body is whole but whose check sum fails: damaged or tampered with. It is renamed
// as a damaged save and reported as a damaged data file is; nothing of it reached the live game,
// so the game goes on.
bool ReportFailedChecksum(const std::string& path, SaveSnapshot& snapshot) {
    if (ReportUnsetAsideSave(path, snapshot)) return false;
    snapshot = SaveSnapshot();
    RenameDamagedFile(AbsoluteGamePath(path), kBrokenSaveSuffix);
    ShowErrorPopup(false,
                   platform::FormatText(GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\n"
                                                         u"ファイル名を変更しました。"),
                                        path.c_str()),
                   "", "");
    return false;
}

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

bool SaveSnapshot::Read() {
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
    good = good && variableDatabase.ReadSave();
    good = good && replay.ReadSave();
    return good && !SaveDataCursor.overrun;
}

// ---- The file ----

void WriteSaveTitleAndVersion() {
    SaveDataCursor.WriteString16(TheBasicSettings.GameTitle());
    SaveDataCursor.WriteUint16(static_cast<uint16_t>(kSaveFormatVersion));
    SaveFormatVersion = kSaveFormatVersion;
}

std::vector<uint8_t> EncodeSaveFile(SaveSnapshot& snapshot) {
    SaveCursor& c = SaveDataCursor;
    c.StartWriting(true);
    // The measuring pass meets every part first: a part that cannot be stored stops the save
    // before anything is written.
    if (!WriteBodyPass(snapshot)) {
        c.StartWriting(true);
        return {};
    }
    const size_t measured = static_cast<size_t>(c.position);
    c.StartWriting(false, measured);
    WriteBodyPass(snapshot);
    std::vector<uint8_t> bytes = std::move(c.buffer);
    bytes.resize(static_cast<size_t>(c.position));
    c.StartWriting(true);

    platform::CrtSrand(ClockSeed());
    uint8_t seeds[3] = {DrawSeed(), DrawSeed(), DrawSeed()};
    if (seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0)
        for (uint8_t& seed : seeds) seed = DrawSeed();
    const int32_t end = static_cast<int32_t>(bytes.size());
    uint8_t checksum = DataFileSum(bytes, kSaveHeaderSize, end);
    ScrambleDataFile(bytes, kSaveHeaderSize, end, 3, seeds, kScrambleSumThenScramble, &checksum, "");
    for (int32_t i = 0; i < kSaveHeaderSize; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(platform::CrtRand() >> kHeaderFillShift);
    for (int k = 0; k < 3; ++k) bytes[static_cast<size_t>(kSeedAt[k])] = seeds[k];
    bytes[kChecksumAt] = checksum;
    bytes[kZeroByteAt] = 0;
    bytes[kUtf8MarkAt] = kUtf8Mark;
    return bytes;
}

bool ReadSaveFile(std::vector<uint8_t> bytes, const std::string& path, SaveSnapshot& snapshot, VerifiedSave* verified) {
    SaveCursor& c = SaveDataCursor;
    // A file that ends inside its header holds no save at all, such as the empty file of a slot
    // that is still to be written: the load fails, and the file is neither renamed nor reported.
    if (bytes.size() <= static_cast<size_t>(kSaveHeaderSize)) {
        c.LoadForReading({});
        c.overrun = true;
        return false;
    }
    if (bytes.size() > static_cast<uint64_t>(kMaxSaveFileBytes)) {
        c.LoadForReading({});
        c.overrun = true;
        return ReportDamagedSave(path, snapshot);
    }
    const uint8_t seeds[3] = {bytes[kSeedAt[0]], bytes[kSeedAt[1]], bytes[kSeedAt[2]]};
    const bool hasSeeds = seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0;
    const uint8_t checksum = bytes[kChecksumAt];
    ScrambleDataFile(bytes, kSaveHeaderSize, static_cast<int32_t>(bytes.size()), 3, seeds, kScrambleOnly, nullptr, "");
    c.LoadForReading(std::move(bytes));
    c.isUtf8 = c.buffer[kUtf8MarkAt] == kUtf8Mark ? 1 : 0;
    c.position = kSaveHeaderSize;

    uint8_t mark = 0;
    if (!c.ReadUint8(mark) || mark != kSaveBodyMark) return ReportDamagedSave(path, snapshot);
    if (!CheckSaveTitleAndVersion(path)) {
        if (c.overrun) return ReportDamagedSave(path, snapshot);
        snapshot = SaveSnapshot();
        return false;
    }
    const int32_t partsStart = c.position;
    if (!snapshot.Read()) return ReportDamagedSave(path, snapshot);

    // The end mark must follow the parts, with no more than 200 bytes after it, end mark included.
    if (c.Remaining() > static_cast<size_t>(kSaveMaxLeftoverBytes)) return ReportDamagedSave(path, snapshot);
    if (!c.ReadUint8(mark) || mark != kSaveBodyMark) return ReportDamagedSave(path, snapshot);
    // The sum covers exactly the bytes of the body that were read.
    if (hasSeeds && DataFileSum(c.buffer, kSaveHeaderSize, c.position) != checksum)
        return ReportFailedChecksum(path, snapshot);

    snapshot.hasData = 1;
    if (verified != nullptr) {
        verified->bytes = c.buffer;
        verified->partsStart = partsStart;
        verified->format = SaveFormatVersion;
        verified->isUtf8 = c.isUtf8;
    }
    return true;
}

bool ReadSaveFile(GameFileStream& file, const std::string& path, SaveSnapshot& snapshot, VerifiedSave* verified) {
    const int64_t size = file.Size();
    if (size > kMaxSaveFileBytes) {
        // Set aside without reading it: a file of gigabytes would take as much memory and most of
        // a minute to read, only to be refused.
        file.Close();
        SaveDataCursor.LoadForReading({});
        SaveDataCursor.overrun = true;
        return ReportDamagedSave(path, snapshot);
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    const bool read = size >= 0 && bytes.size() == static_cast<size_t>(size) &&
                      (bytes.empty() || file.Read(bytes.data(), bytes.size()) == bytes.size());
    file.Close();
    if (!read) {
        // Opened but not readable (a folder, a read error): no save was seen, nothing to set aside.
        SaveDataCursor.LoadForReading({});
        SaveDataCursor.overrun = true;
        return false;
    }
    return ReadSaveFile(std::move(bytes), path, snapshot, verified);
}

void ApplyVerifiedSave(const VerifiedSave& save) {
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
    LoadAllDatabases(false);
    BuildDatabaseNameIndexes();
    // Data names may come from another database: the freshly loaded ones point at each other.
    for (Database* database : {&SystemDatabase, &UserDatabase, &VariableDatabase}) {
        database->systemDatabase = &SystemDatabase;
        database->userDatabase = &UserDatabase;
        database->variableDatabase = &VariableDatabase;
    }

    c.LoadForReading(save.bytes);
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
    VariableDatabase.ReadSave();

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
}
