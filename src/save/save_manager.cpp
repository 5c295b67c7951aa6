#include "save/save_manager.h"

#include <cerrno>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/data_cursor.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "interpreter/variable_number.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "services/input_replay.h"
#include "state/shell_state.h"

SaveManager TheSaveManager;

namespace {

namespace VN = VariableNumber;

bool IsAbsolutePath(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || path.find(":\\") != std::string::npos;
}

// The self variables of the running event and of the running common event: a save holds no
// running event, so these numbers address nothing in it.
bool IsThisEventSelf(int number) {
    return number >= VN::ThisEventSelf && number < VN::ThisEventSelf + 100000;
}
bool IsThisCommonSelf(int number) {
    return number >= VN::ThisCommonSelf && number < VN::ThisCommonSelfEnd;
}

// The variable accessors work on the live store: while a snapshot's variables are read or
// written, its store stands in for the live one (its system variables are those of its part B and
// its variable database is passed along). The swap moves vectors, so every pointer into either
// store stays valid.
class SnapshotVariablesInPlace {
public:
    explicit SnapshotVariablesInPlace(SaveSnapshot& snapshot) : snapshot_(snapshot) {
        std::swap(Variables, snapshot_.variables);
    }
    ~SnapshotVariablesInPlace() { std::swap(Variables, snapshot_.variables); }
    SnapshotVariablesInPlace(const SnapshotVariablesInPlace&) = delete;
    SnapshotVariablesInPlace& operator=(const SnapshotVariablesInPlace&) = delete;

private:
    SaveSnapshot& snapshot_;
};

// The line that says where a failed write came from.
std::string WritePositionLine(int mode) {
    if (mode == kSaveMessagesEndOfFrame) return GetLocalizedText(u"セーブデータへの変数の書き込み(フレーム終了時処理)");
    return ExecutionPositionText();
}

void ReportUnwritableSave(const std::string& positionLine, const std::string& path) {
    ShowErrorPopup(
        false, positionLine, path,
        GetLocalizedText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"));
}

// The snapshot of `key` after a load for the saved-variable services, or null when the file could
// not be read.
SaveSnapshot* CachedSnapshot(int slot, const std::string& name) {
    if (!TheSaveManager.Load(slot, false, false, name)) return nullptr;
    auto found = TheSaveManager.snapshots.find(SaveFileKey(SaveFilePath(slot, name)));
    return found == TheSaveManager.snapshots.end() ? nullptr : &found->second;
}

// Brings the file into the cache for a variable write: the snapshot to change, or null when the
// write cannot go ahead (reported). A missing or unreadable-because-damaged save starts empty.
SaveSnapshot* SnapshotToChange(int slot, const std::string& name) {
    if (slot < 0) return nullptr;
    const std::string path = SaveFilePath(slot, name);
    const std::string key = SaveFileKey(path);
    SaveManager& manager = TheSaveManager;
    // Refused before the file is read: a file of the data folder is not even looked at (a read
    // would set a file that is no save aside as damaged).
    const WriteCheck check = CheckSaveWrite(path);
    if (!check.Allowed()) {
        ReportRefusedWrite(path, ExecutionPositionText(), false, check.verdict);
        return nullptr;
    }
    const std::string& real = check.real;
    const bool wasLoaded = manager.loaded[key];
    const bool read = manager.Load(slot, false, false, name);
    if (!read) {
        // A file that is still there could not be read (no permission): writing a new save over
        // it would lose it. One no longer than a save's header holds nothing to lose.
        if (platform::IsRegularFile(real) && GameFileSize(real) > kSaveHeaderSize) {
            ReportUnwritableSave(ExecutionPositionText(), path);
            return nullptr;
        }
        manager.snapshots[key] = SaveSnapshot();
    }
    if (!wasLoaded || !read) {
        // Checked without touching the file: the old save stays whole until the new one is
        // complete.
        CreateFileFolders(real);
        if (!platform::CanReplaceFile(real)) {
            ReportUnwritableSave(ExecutionPositionText(), path);
            return nullptr;
        }
    }
    return &manager.snapshots[key];
}

// After a variable write into the snapshot of `slot` and `name`.
void NoteSnapshotChanged(int slot, const std::string& name) {
    const std::string path = SaveFilePath(slot, name);
    const std::string key = SaveFileKey(path);
    MarkSaveDirty(path);
    TheSaveManager.missing[key] = false;
    TheSaveManager.loaded[key] = true;
}

}  // namespace

std::string SaveFilePath(int slot, const std::string& name) {
    if (slot < 0) return "";
    if (slot == 0) return ExpandMyGamesPath(name, TheBasicSettings.GameTitle(), 0);
    return platform::FormatText("%s%.2i.sav", name.c_str(), slot);
}

std::string SaveFileKey(const std::string& path) {
    std::string key = IsAbsolutePath(path) ? path : BasePath + path;
    for (char& c : key) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// ---- SaveManager ----

bool SaveManager::Save(int slot, const std::string& name) {
    if (ReplayPlaybackOn != 0) return false;
    if (slot < 0) return false;
    if (slot == 0 && (name.find(':') != std::string::npos || name.find("..") != std::string::npos)) {
        if (TestPlay != 0)
            ShowErrorPopup(
                true, GetLocalizedText(u"ゲームフォルダ外部にはファイル出力できません。"),
                GetLocalizedText(u"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                ExecutionPositionText());
        return false;
    }
    const std::string path = SaveFilePath(slot, name);
    // A save never lands in the data folder or on its archive, whatever name the player typed.
    const WriteCheck check = CheckSaveWrite(path);
    if (!check.Allowed()) {
        ReportRefusedWrite(path, ExecutionPositionText(), false, check.verdict);
        return false;
    }
    snapshots[SaveFileKey(path)].TakeLiveGame();
    CurrentScreenState.currentSaveNumber = slot;
    return WriteFile(kSaveMessagesCommand, path);
}

bool SaveManager::WriteFile(int mode, const std::string& path) {
    const std::string key = SaveFileKey(path);
    pendingWrites.erase(key);
    auto found = snapshots.find(key);
    // A snapshot dropped since its write was asked for has nothing left to write.
    if (found == snapshots.end()) return false;
    const std::vector<uint8_t> bytes = EncodeSaveFile(found->second);
    if (bytes.empty()) {
        // A part that cannot be stored has said why; the old file stays as it was, and the
        // snapshot no longer matches it.
        loaded[key] = false;
        return false;
    }
    // A save that could not be loaded again (beyond the size or memory limits of saves) would
    // take the place of one that can: the old file stays.
    if (!SaveFileReadsBack(bytes)) {
        loaded[key] = false;
        if (mode != kSaveMessagesSilent)
            ShowErrorPopup(false, WritePositionLine(mode),
                           GetLocalizedText(u"セーブデータチェック:メモリが確保できませんでした"), path);
        return false;
    }

    const WriteCheck check = CheckSaveWrite(path);
    if (!check.Allowed()) {
        loaded[key] = false;
        if (mode != kSaveMessagesSilent) ReportRefusedWrite(path, WritePositionLine(mode), false, check.verdict);
        return false;
    }
    CreateFileFolders(check.real);
    // Written where the guard looked: a save that is a link to another file updates that file.
    platform::StagedFile file;
    const bool written = file.Open(check.real) &&
                         file.Write(bytes.data(), bytes.size()) && file.Flush() && file.Commit();
    if (!written) {
        // The snapshot no longer matches the file, which kept its old content.
        loaded[key] = false;
        if (mode == kSaveMessagesSilent) return false;
        if (file.Error() == ENOSPC || file.Error() == EDQUOT) {
            ShowErrorPopup(false, WritePositionLine(mode),
                           GetLocalizedText(u"不要なデータを削除して、ファイル容量を増やしてください"),
                           GetLocalizedText(u"セーブ処理エラー：ハードディスク容量が足りませんでした"));
        } else {
            ReportUnwritableSave(WritePositionLine(mode), path);
        }
        return false;
    }
    loaded[key] = true;
    missing[key] = false;
    return true;
}

bool SaveManager::Load(int slot, bool apply, bool replay, const std::string& name) {
    if (slot < 0) return false;
    const std::string path = SaveFilePath(slot, name);
    const std::string key = SaveFileKey(path);
    if (!apply && !replay) {
        if (loaded[key]) return true;
        if (missing[key]) return false;
    }

    SaveDataCursor.overrun = false;
    GameFileStream file;
    if (!file.Open(AbsoluteGamePath(path))) {
        missing[key] = true;
        loaded[key] = false;
        return false;
    }
    missing[key] = false;

    SaveSnapshot& snapshot = snapshots[key];
    snapshot = SaveSnapshot();
    VerifiedSave verified;
    if (!ReadSaveFile(file, path, snapshot, apply ? &verified : nullptr)) {
        // A damaged or foreign file has been renamed away; an empty one stays.
        loaded[key] = false;
        missing[key] = !platform::IsRegularFile(AbsoluteGamePath(path));
        return false;
    }
    // A save without the map and the variable database cannot stand for a game: its load is
    // refused as that of a damaged file. The live game is untouched at this point, so it goes on,
    // and the file stays: a game may keep its own variables in such a save.
    if (apply && snapshot.variableDatabase.TypeCount() == 0) {
        ShowErrorPopup(
            false, ExecutionPositionText(),
            platform::FormatText(GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\n"
                                                  u"ロードを中止します。"),
                                 path.c_str()),
            "");
        return false;
    }
    loaded[key] = true;

    if (replay) {
        ShellState.SceneState = kSceneTitle;
        BeginReplayPlayback(snapshot.replay);
    } else if (apply) {
        pendingLoad_ = PendingLoad{std::move(verified), slot};
    }
    return true;
}

void SaveManager::ClearDirty(const std::string& path) {
    pendingWrites.erase(SaveFileKey(path));
}

void SaveManager::Reset() {
    snapshots.clear();
    loaded.clear();
    missing.clear();
}

bool SaveManager::ApplyPendingLoad() {
    if (!pendingLoad_) return false;
    PendingLoad load = std::move(*pendingLoad_);
    pendingLoad_.reset();
    ApplyVerifiedSave(std::move(load.save));
    // The loaded game fades in from the screen as last drawn (nothing is captured while a window
    // is open), unless a transition already runs.
    if (ShellState.transitionActive == 0) {
        if (ShellState.transitionPrepared == 0 && ShellState.windowOpen == 0) ShellState.PrepareTransition();
        ShellState.ExecuteTransition();
    }
    CurrentScreenState.currentSaveNumber = load.slot;
    Reset();
    return true;
}

// ---- Saved variables ----

int ReadSavedIntVariable(int slot, int variable, const std::string& name) {
    if (slot < 0 || IsThisEventSelf(variable) || IsThisCommonSelf(variable)) return 0;
    SaveSnapshot* snapshot = CachedSnapshot(slot, name);
    if (snapshot == nullptr) return 0;
    SnapshotVariablesInPlace inPlace(*snapshot);
    return GetNumberVariable(variable, &snapshot->variableDatabase);
}

std::string ReadSavedStringVariable(int slot, int variable, const std::string& name) {
    if (slot < 0) return GetLocalizedText(u"ERROR -1番目以下のデータを読みに行っています");
    if (IsThisCommonSelf(variable)) return "";
    SaveSnapshot* snapshot = CachedSnapshot(slot, name);
    if (snapshot == nullptr) return "";
    SnapshotVariablesInPlace inPlace(*snapshot);
    return GetStringVariable(variable, &snapshot->variableDatabase);
}

void WriteSavedIntVariable(int slot, int variable, int value, const std::string& name) {
    if (IsThisEventSelf(variable) || IsThisCommonSelf(variable)) return;
    SaveSnapshot* snapshot = SnapshotToChange(slot, name);
    if (snapshot == nullptr) return;
    {
        SnapshotVariablesInPlace inPlace(*snapshot);
        SetNumberVariable(variable, value, &snapshot->variableDatabase);
    }
    NoteSnapshotChanged(slot, name);
}

void WriteSavedStringVariable(int slot, int variable, const std::string& value, const std::string& name) {
    if (IsThisCommonSelf(variable)) return;
    SaveSnapshot* snapshot = SnapshotToChange(slot, name);
    if (snapshot == nullptr) return;
    {
        SnapshotVariablesInPlace inPlace(*snapshot);
        SetStringVariable(variable, value, &snapshot->variableDatabase);
    }
    NoteSnapshotChanged(slot, name);
}

void MarkSaveDirty(const std::string& path) {
    TheSaveManager.pendingWrites[SaveFileKey(path)] = path;
}

bool FlushDirtySaves() {
    // Taken out first: a report shown while writing must not find the list it is walking.
    std::map<std::string, std::string> pending = std::move(TheSaveManager.pendingWrites);
    TheSaveManager.pendingWrites.clear();
    for (const auto& [key, path] : pending) TheSaveManager.WriteFile(kSaveMessagesEndOfFrame, path);
    return true;
}

bool ForgetSave(const std::string& name) {
    SaveManager& manager = TheSaveManager;
    const std::string key = SaveFileKey(name);
    bool known = false;
    if (manager.loaded.count(key) != 0) {
        known = true;
        auto found = manager.snapshots.find(key);
        if (found != manager.snapshots.end()) found->second.hasData = 0;
    }
    manager.missing[key] = true;
    manager.loaded[key] = false;
    manager.pendingWrites.erase(key);
    return known;
}

void ForgetChangedGameFile(const std::string& name) {
    platform::ForgetGamePathCache();
    SaveManager& manager = TheSaveManager;
    const std::string key = SaveFileKey(name);
    // Neither loaded nor missing: the next read opens the file again, whatever it now holds (a
    // copy may just have made it).
    manager.loaded.erase(key);
    manager.missing.erase(key);
    manager.pendingWrites.erase(key);
}

void ForgetChangedGameFiles() {
    platform::ForgetGamePathCache();
    SaveManager& manager = TheSaveManager;
    for (auto it = manager.loaded.begin(); it != manager.loaded.end();) {
        if (manager.pendingWrites.count(it->first) == 0)
            it = manager.loaded.erase(it);
        else
            ++it;
    }
    manager.missing.clear();
}
