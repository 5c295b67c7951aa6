#include "interpreter/commands/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_control.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/compiled_text.h"
#include "data/paths.h"
#include "interpreter/command_arguments.h"
#include "pictures/picture_list.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "save/save_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// Operations of the file-operation command (int argument 1).
constexpr int kOpJpegScreenshot = 0;
constexpr int kOpCreateFolders = 1;
constexpr int kOpCopy = 2;
constexpr int kOpDelete = 3;
constexpr int kOpPngScreenshot = 4;
constexpr int kOpFrameWait = 5;

// Operations of the system-extension command (int argument 1).
constexpr int kExRestart = 14;
constexpr int kExCreateFolder = 16;
constexpr int kExJpegScreenshot = 17;
constexpr int kExCopy = 18;
constexpr int kExChipImages = 20;

// JPEG screenshots: the file-operation command's quality and the system extension's finer one,
// both with half the colour resolution across.
constexpr int kScreenshotJpegQuality = 85;
constexpr int kFineJpegQuality = 95;
constexpr platform::JpegChroma kScreenshotChroma = platform::JpegChroma::Half2x1;

// Modes of ExpandMyGamesPath.
constexpr int kExpandReplace = 0;
constexpr int kExpandFolder = 1;
constexpr int kExpandStrip = 2;
constexpr int kExpandIsMyGames = 4;

// The texts of the system extension: the copy's "source>>destination", and the chip-image
// entries "name=>chip,x,y/frames,duration" or the reset of the whole table.
constexpr const char* kCopySeparator = ">>";
constexpr const char* kChipImageSeparator = "=>";
constexpr const char* kChipImageReset = "RESET";
// The highest entry of the chip-image table: ChipNumber + 1 of the last tile of a tile set (tile
// 99,999, ChipNumber 32 + 99,999). A game's text names no entry above it, so the table never
// grows past what a map can show.
constexpr int64_t kLastChipImageEntry = 32 + 99999 + 1;

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A path as the event names it: its substitution escapes replaced, and what a substituted string
// brings in compiled form (a backslash above all) written back as text.
std::string CompilePath(const EventInterpreter& self, const std::string& text) {
    return CompiledTextToSource(self.CompileText(text, true));
}

// True when the path stays inside the game folder (or the game's Documents folder); otherwise the
// path check's message names it.
bool PathAllowed(const std::string& path) {
    if (IsSafeRelativePath(path)) return true;
    ShowErrorPopup(true,
                   GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                   path, ExecutionPositionText());
    return false;
}

// The real file a checked path names: below the game folder, or below the game's Documents folder
// when it begins with "<<MYGAMES>>".
std::string RealPath(const std::string& path) {
    return AbsoluteGamePath(ExpandMyGamesPath(path, TheBasicSettings.GameTitle(), kExpandReplace));
}

// Which rule the write guard applies to a path.
enum class WriteRule {
    // Every file an event writes: inside the game folder (or the game's Documents folder).
    Game,
    // A copy's file: a numbered save slot follows the game's own "Save" folder wherever a link of
    // that name leads (another disk, a synced folder), as the saves themselves do; every other
    // path keeps the game rule.
    Copy,
};

// The guard's answer for the game path `path`, whose file is `absolute`.
WriteCheck CheckWrite(const std::string& path, const std::string& absolute, WriteRule rule) {
    // A numbered save is named below the game folder, never below the Documents folder.
    if (rule == WriteRule::Copy && IsNumberedSavePath(path)) return CheckSaveWrite(path);
    return CheckGameWrite(absolute);
}

// Places a checked path for writing: the folders it names are made below its base (the game
// folder, or the game's Documents folder). Gives the real file (every link followed, as the write
// guard checked it) and the path below the base; nothing when the write guard refuses the file,
// before anything is made (reported unless `report` is false).
struct PlacedPath {
    std::string real;
    std::string relative;
};
std::optional<PlacedPath> PlacePath(const std::string& path, bool report = true, WriteRule rule = WriteRule::Game) {
    const std::string& title = TheBasicSettings.GameTitle();
    const bool myGames = ExpandMyGamesPath(path, title, kExpandIsMyGames) == "1";
    const std::string base = myGames ? ExpandMyGamesPath(path, title, kExpandFolder) : BasePath;
    PlacedPath placed;
    placed.relative = ExpandMyGamesPath(path, title, kExpandStrip);
    WriteCheck check = CheckWrite(path, base + placed.relative, rule);
    if (!check.Allowed()) {
        if (report) ReportRefusedWrite(path, ExecutionPositionText(), true, check.verdict);
        return std::nullopt;
    }
    if (rule == WriteRule::Copy && IsNumberedSavePath(path)) {
        // Made where a save makes it: a "Save" link whose folder does not exist yet (a synced
        // folder not made so far) gets that folder, as the first save into it would.
        CreateFileFolders(check.real);
    } else {
        CreatePathDirectories(placed.relative, base);
    }
    placed.real = std::move(check.real);
    return placed;
}

// The real file (every link followed) of a checked path that an operation writes; nothing
// (reported) when the write guard refuses it.
std::optional<std::string> WritablePath(const std::string& path, WriteRule rule = WriteRule::Game) {
    WriteCheck check = CheckWrite(path, RealPath(path), rule);
    if (check.Allowed()) return std::move(check.real);
    ReportRefusedWrite(path, ExecutionPositionText(), true, check.verdict);
    return std::nullopt;
}

// After a write into the file that the checked path names has replaced it. (A failed write leaves
// the old file whole.)
void NoteWritten(const std::string& path) {
    ForgetChangedGameFile(ExpandMyGamesPath(path, TheBasicSettings.GameTitle(), kExpandReplace));
}

// Saves the drawn screen (the back buffer) into a real path as JPEG or PNG.
bool SaveScreen(const std::string& realPath, bool jpeg, int quality) {
    const int target = platform::DrawTarget();
    platform::SetDrawTarget(platform::kBackBufferTarget);
    const bool saved =
        jpeg ? platform::SaveDrawTargetJpeg(realPath, 0, 0, ScreenWidth, ScreenHeight, quality, kScreenshotChroma)
             : platform::SaveDrawTargetPng(realPath, 0, 0, ScreenWidth, ScreenHeight);
    platform::SetDrawTarget(target);
    platform::ForgetGamePathCache();
    return saved;
}

// Operations 0 and 4: a screenshot, after which pictures that show the file take the new image.
void TakeScreenshot(const std::string& path, bool jpeg) {
    if (!PathAllowed(path)) return;
    const std::optional<PlacedPath> placed = PlacePath(path);
    if (!placed) return;
    if (!SaveScreen(placed->real, jpeg, kScreenshotJpegQuality)) {
        ShowErrorPopup(true, GetLocalizedText(u"スクリーンショットの保存に失敗しました."), placed->relative,
                       ExecutionPositionText());
        return;
    }
    NoteWritten(path);
    // The image cache names files inside the data folder from the game folder ("Data/..."), and
    // every other file from inside the data folder ("../Save/...").
    std::string key = placed->relative;
    std::replace(key.begin(), key.end(), '\\', '/');
    if (!StartsWith(platform::FoldedAscii(key), platform::FoldedAscii(DataFolder))) key = "../" + key;
    ReloadImagesOfFile(key);
}

// Operation 2: copies a file. Both paths are checked before anything is made.
void CopyGameFile(const std::string& source, const std::string& destination) {
    if (!PathAllowed(source) || !PathAllowed(destination)) return;
    const std::optional<PlacedPath> to = PlacePath(destination, true, WriteRule::Copy);
    if (!to) return;
    // The source is only read: it may lie in the data folder (no report), and its folders are made
    // only where writing is allowed.
    const std::optional<PlacedPath> placedSource = PlacePath(source, false, WriteRule::Copy);
    const std::string from = placedSource ? placedSource->real : RealPath(source);
    const int error = platform::CopyFileReplacing(from, to->real);
    // A failed copy leaves the old file whole: a save-data write still pending for it stays.
    if (error == 0) {
        NoteWritten(destination);
        return;
    }
    ShowErrorPopup(true, GetLocalizedText(u"ファイルのコピーに失敗しました。"),
                   source + " => " + destination + "   / Error " + std::to_string(error), ExecutionPositionText());
}

// Operation 3: deletes a file outside the data folder, and forgets the save data cached for it.
// A file that does not exist is no error.
void DeleteGameFile(const std::string& path) {
    if (!PathAllowed(path)) return;
    // The name is deleted as the event wrote it: a link goes, and the file it leads to stays. So
    // the guard looks at the real folder that holds the name, not at where a link leads.
    const WriteCheck check = CheckGameDelete(ExpandMyGamesPath(path, TheBasicSettings.GameTitle(), kExpandReplace));
    if (!check.Allowed()) {
        ReportRefusedWrite(path, ExecutionPositionText(), true, check.verdict);
        return;
    }
    const int error = platform::RemoveFile(check.real);
    if (error != 0 && error != ENOENT) {
        ShowErrorPopup(true, GetLocalizedText(u"ファイルの削除に失敗しました。"),
                       path + "   / Error " + std::to_string(error), ExecutionPositionText());
        return;
    }
    platform::ForgetGamePathCache();
    ForgetSave(ExpandMyGamesPath(path, TheBasicSettings.GameTitle(), kExpandReplace));
}

// Operation 5: the next frame waits that much longer (never less than not at all).
void AddFrameWait(EventInterpreter& self, const EventCommand& command) {
    const int64_t wait = int64_t{ShellState.ExtraFrameWait} + self.ResolveNumberArg(IntArg(command, 2));
    ShellState.ExtraFrameWait = static_cast<int>(std::clamp<int64_t>(wait, 0, INT32_MAX));
}

// System extension 20: one entry of the chip-image table, or "RESET" for the whole table.
void SetChipImage(const std::string& text) {
    ScreenState& screen = CurrentScreenState;
    if (text == kChipImageReset) {
        screen.mapSettingFiles.clear();
        screen.mapSettingFirst.clear();
        screen.mapSettingSecond.clear();
        screen.mapSettingThird.clear();
        screen.mapSettingFourth.clear();
        ShellState.TileImageReloadPending = 1;
        return;
    }
    const size_t arrow = text.find(kChipImageSeparator);
    if (arrow == std::string::npos) {
        ShowErrorPopup(true, "[MapSetting Error] Not found \"=>\"", ExecutionPositionText(), "");
        return;
    }
    // Each field runs up to its separator; a missing "," leaves the rest for the next field too,
    // so "name=>40" gives x and y 40 as well.
    auto take = [](std::string& rest, char separator, bool restEmptyWithout) {
        const size_t at = rest.find(separator);
        std::string field = rest.substr(0, at);
        if (at != std::string::npos)
            rest = rest.substr(at + 1);
        else if (restEmptyWithout)
            rest.clear();
        return field;
    };
    const std::string name = text.substr(0, arrow);
    std::string rest = text.substr(arrow + std::char_traits<char>::length(kChipImageSeparator));
    const std::string chip = take(rest, ',', false);
    const std::string x = take(rest, ',', false);
    const std::string y = take(rest, '/', true);
    const std::string frames = take(rest, ',', true);
    const std::string duration = take(rest, ',', true);
    // atoi saturates at INT32_MAX: the entry is counted in 64 bits.
    const int64_t entry = int64_t{platform::CrtAtoi(chip)} + 1;
    if (entry <= 1 || entry > kLastChipImageEntry) return;
    const size_t e = static_cast<size_t>(entry);
    auto fit = [e](auto& values) {
        if (values.size() <= e) values.resize(e + 1);
    };
    fit(screen.mapSettingFiles);
    fit(screen.mapSettingFirst);
    fit(screen.mapSettingSecond);
    fit(screen.mapSettingThird);
    fit(screen.mapSettingFourth);
    screen.mapSettingFiles[e] = name;
    screen.mapSettingFirst[e] = platform::CrtAtoi(x);
    screen.mapSettingSecond[e] = platform::CrtAtoi(y);
    screen.mapSettingThird[e] = std::max(1, platform::CrtAtoi(frames));
    screen.mapSettingFourth[e] = std::max(1, platform::CrtAtoi(duration));
    ShellState.TileImageReloadPending = 1;
}

// System extension 18: "source>>destination".
void CopyByText(const std::string& text) {
    const size_t at = text.find(kCopySeparator);
    if (at == std::string::npos) {
        ShowErrorPopup(true, "[Copy Error] Not found \">>\"", ExecutionPositionText(), "");
        return;
    }
    const std::string source = text.substr(0, at);
    const std::string destination = text.substr(at + std::char_traits<char>::length(kCopySeparator));
    if (!PathAllowed(source) || !PathAllowed(destination)) return;
    const std::optional<std::string> to = WritablePath(destination, WriteRule::Copy);
    if (!to) return;
    // Failures of this copy are not reported.
    if (platform::CopyFileReplacing(RealPath(source), *to) == 0) NoteWritten(destination);
}

}  // namespace

bool CmdFileOperation(EventInterpreter& self, const EventCommand& command) {
    const int operation = IntArg(command, 1);
    switch (operation) {
        case kOpJpegScreenshot:
        case kOpPngScreenshot:
            TakeScreenshot(CompilePath(self, StringArg(command, 0)), operation == kOpJpegScreenshot);
            break;
        case kOpCreateFolders: {
            const std::string path = CompilePath(self, StringArg(command, 0));
            if (PathAllowed(path)) (void)PlacePath(path);
            break;
        }
        case kOpCopy:
            CopyGameFile(CompilePath(self, StringArg(command, 0)), CompilePath(self, StringArg(command, 1)));
            break;
        case kOpDelete:
            DeleteGameFile(CompilePath(self, StringArg(command, 0)));
            break;
        case kOpFrameWait:
            AddFrameWait(self, command);
            break;
        default:
            break;
    }
    return true;
}

bool CmdRestart(EventInterpreter&, const EventCommand&) {
    RestartProgramAndExit();
}

bool CmdSystemEx(EventInterpreter& self, const EventCommand& command) {
    switch (IntArg(command, 1)) {
        case kExRestart:
            // Pending save writes go to their files first, as with the restart command.
            RestartProgramAndExit();
        case kExCreateFolder: {
            // One folder, as the text names it (no substitutions, no parent folders made).
            const std::string path = StringArg(command, 0);
            if (!PathAllowed(path)) break;
            if (const std::optional<std::string> real = WritablePath(path)) platform::MakeFolder(*real);
            break;
        }
        case kExJpegScreenshot: {
            const std::string path = CompilePath(self, StringArg(command, 0));
            if (!PathAllowed(path)) break;
            if (const std::optional<std::string> real = WritablePath(path)) {
                if (SaveScreen(*real, true, kFineJpegQuality)) NoteWritten(path);
            }
            break;
        }
        case kExCopy:
            CopyByText(CompilePath(self, StringArg(command, 0)));
            break;
        case kExChipImages:
            SetChipImage(CompilePath(self, StringArg(command, 0)));
            break;
        default:
            break;
    }
    return true;
}
