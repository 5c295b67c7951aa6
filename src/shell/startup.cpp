#include "shell/startup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/archive_keys.h"
#include "data/archive_layer.h"
#include "data/archive_probe.h"
#include "data/basic_settings.h"
#include "data/database_loading.h"
#include "data/game_files.h"
#include "data/game_movie_source.h"
#include "data/paths.h"
#include "platform/audio.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/log_file.h"
#include "platform/message_box.h"
#include "platform/movie.h"
#include "platform/window.h"
#include "platform/window_modes.h"
#include "save/save_manager.h"
#include "services/debug_log_window.h"
#include "services/game_ini.h"
#include "services/kit_text.h"
#include "services/loading_screen.h"
#include "services/midi_library.h"
#include "services/sound_record.h"
#include "shell/game_scene.h"
#include "shell/outer_loop.h"
#include "shell/runtime_hooks.h"
#include "state/screen_state.h"

std::string CommandLine;
std::string SystemLocaleLanguageName;
std::vector<std::string> AddedFontFiles;
std::vector<std::string> PreloadedArchives;

namespace {

constexpr const char* kErrorCaption = "Error!";
constexpr const char* kLogFileName = "Log.txt";
constexpr const char* kPosErrorStopFile = "Game_PosErrorStop.txt";
constexpr int kOlderVolumeCurveVersion = 210;
// Byte settings that start-up raises to at least this value.
constexpr int kMinimumRaisedSetting = 4;
constexpr size_t kRaisedSettings[] = {15, 16};
// The free screen size of a 320 x 240 game doubles it.
constexpr int kSmallWidth = 320;
constexpr int kSmallHeight = 240;
constexpr int kSmallGameScale = 2;
// The colour depth the window is made with: desktops here are never 24-bit or 16-bit.
constexpr int kColourDepth = 32;
// Steps of the loading picture's fade-in, each followed by one 60 Hz frame.
constexpr int kFadeInFirst = -100;
constexpr int kFadeInStep = 10;
constexpr int kFadeStepMs = 16;
// Generations of the archive format by their probe result.
constexpr int kFirstGeneration = 10;
constexpr int kLastGeneration = 1999;
constexpr int kGeneration10 = 10;
constexpr int kGeneration11 = 11;
constexpr int kGeneration12 = 12;
constexpr int kGeneration1000 = 1000;
// The key buffer's bytes are overwritten with C-library random values once the layer has a copy.
constexpr size_t kKeyBufferBytes = 64;
constexpr int kDiscardedDraws = 16;

void ShowStartupMessage(const char* caption, const std::string& text) {
    platform::ShowMessageBox(caption, text);
}

void Log(const char16_t* text) {
    if (TestPlay != 0) platform::WriteLog(GetLocalizedText(text));
}

bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) return false;
    return CompareFileNamesNoCase(name.substr(name.size() - suffix.size()).c_str(), suffix.c_str()) == 0;
}

// The files of a folder with one of the extensions, in listing order.
std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    for (const std::string& name : platform::ListFolder(folder)) {
        if (EndsWithNoCase(name, extension) && platform::IsRegularFile(folder + name)) names.push_back(name);
    }
    return names;
}

// The archive that holds the whole data folder: the data folder's path with the extension in
// place of its last "/" ("Data.zelk" beside "Data/").
std::string SingleArchivePath() {
    const std::string folder = DataPath.empty() ? DataPath : DataPath.substr(0, DataPath.size() - 1);
    return folder + kArchiveExtension;
}

// Finds the game data and hands the archive layer the key of the archives' generation. False
// after a message when the data cannot be used.
bool ChooseArchiveKey() {
    std::string key = FindArchiveKeyFile(-1, BasePath, DataFolder);
    std::string singleArchive = SingleArchivePath();
    int result = ProbeArchive(singleArchive);
    std::string probedPath = singleArchive;
    if (result == -1) {
        ShowStartupMessage(
            kErrorCaption,
            platform::FormatText(
                GetLocalizedText(u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s"),
                DataPath.c_str()));
        return false;
    }
    if (result == -3) {
        ShowStartupMessage(
            kErrorCaption,
            platform::FormatText(
                GetLocalizedText(u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s"),
                singleArchive.c_str()));
        return false;
    }
    std::string dataFolderKey;
    if (result == 0) {
        dataFolderKey = FindArchiveKeyFile(0, BasePath, DataFolder);
        int firstGeneration = 0;
        std::string firstName;
        result = 0;
        for (const std::string& name : FilesWithExtension(DataPath, kArchiveExtension)) {
            int probe = ProbeArchive(DataPath + name);
            // A file with the extension that is no archive is left aside.
            if (probe == -2) continue;
            if (probe >= kFirstGeneration && probe <= kLastGeneration) {
                if (firstGeneration == 0) {
                    firstGeneration = probe;
                    firstName = DataPath + name;
                } else if (probe != firstGeneration) {
                    ShowStartupMessage(
                        kErrorCaption,
                        platform::FormatText(
                            GetLocalizedText(
                                u"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなけれ"
                                u"ばデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s"),
                            firstName.c_str(), (DataPath + name).c_str()));
                    return false;
                }
            } else if (probe == -3) {
                ShowStartupMessage(
                    kErrorCaption,
                    platform::FormatText(GetLocalizedText(u"以下の暗号化データは、現在の Game.exe "
                                                          u"では\r\n動作させられない未知のバージョンのため読み込めませ"
                                                          u"ん。\r\n起動を中断します。\r\n\r\n %s"),
                                         (DataPath + name).c_str()));
                return false;
            } else if (probe == 9) {
                ShowStartupMessage(kErrorCaption,
                                   platform::FormatText(
                                       GetLocalizedText(u"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込む"
                                                        u"ことができませんでした。\r\n起動を中断します。\r\n\r\n %s"),
                                       (DataPath + name).c_str()));
                return false;
            }
            result = probe;
            probedPath = DataFolder + name;
        }
    }
    switch (result) {
        case kGeneration10:
            key = !dataFolderKey.empty() ? dataFolderKey : ArchiveKeyStringForGeneration(kGeneration10);
            break;
        case kGeneration11:
        case kGeneration12:
            key = ArchiveKeyStringForGeneration(result);
            break;
        case kGeneration1000:
            // Without a key file the key stays empty; the archives then read as missing files,
            // which the basic settings report.
            if (key.empty()) key = !dataFolderKey.empty() ? dataFolderKey : FindArchiveKeyFile(0, BasePath, DataFolder);
            break;
        case -2:
        case 9:
            ShowStartupMessage(kErrorCaption,
                               platform::FormatText(
                                   GetLocalizedText(u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲー"
                                                    u"ムデータと認識できませんでした。起動を中止します。\r\n\r\n %s"),
                                   probedPath.c_str()));
            return false;
        default:
            break;
    }
    SetArchiveExtension(std::string(kArchiveExtension).substr(1));
    SetArchiveKeyString(key);
    SetArchivePriority(0);
    // Our copy of the key is not kept: overwrite it with values of the C library's generator.
    for (int i = 0; i < kDiscardedDraws; ++i) platform::CrtRand();
    key.resize(kKeyBufferBytes);
    for (char& c : key) c = static_cast<char>(platform::CrtRand() % 255);
    for (int i = 0; i < kDiscardedDraws; ++i) platform::CrtRand();
    return true;
}

// The budget for preloading archives: 60 % of the free memory, at most about 3 GB.
long long PreloadBudget() {
    long long pages = sysconf(_SC_AVPHYS_PAGES);
    long long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kPreloadMaxArchiveBytes;
    return std::min(kPreloadBudgetCap, static_cast<long long>(static_cast<double>(pages) * pageSize * 0.6));
}

void PreloadArchives() {
    PreloadedArchives.clear();
    long long budget = PreloadBudget();
    auto preload = [&budget](const std::string& path) {
        long long size = platform::IsRegularFile(path) ? static_cast<long long>(GameFileSize(path)) : 0;
        if (size > 0 && size < kPreloadMaxArchiveBytes && size < budget) {
            if (PreloadArchive(path, false) >= 0) PreloadedArchives.push_back(path);
            budget -= size;
        }
        platform::PumpMessages();
    };
    std::string single = SingleArchivePath();
    if (platform::IsRegularFile(single)) {
        preload(single);
        return;
    }
    for (const std::string& name : FilesWithExtension(DataPath, kArchiveExtension)) preload(DataPath + name);
}

// The game's font files, beside the program and in the data folder, for this run only.
void AddGameFonts() {
    AddedFontFiles.clear();
    for (const char* extension : {".ttf", ".ttc", ".otf", ".fnt"}) {
        for (const std::string& name : FilesWithExtension(BasePath, extension)) {
            if (AddGameFontFile(BasePath + name)) AddedFontFiles.push_back(name);
        }
    }
    for (const char* extension : {".ttf", ".ttc"}) {
        for (const std::string& name : FilesWithExtension(DataPath, extension)) {
            if (AddGameFontFile(DataPath + name)) AddedFontFiles.push_back(DataFolder + name);
        }
    }
}

}  // namespace

void ChooseScreen() {
    int tileSetting = TheBasicSettings.TileSizeSetting();
    if (tileSetting == 16 || tileSetting == 32 || tileSetting == 40 || tileSetting == 48) TileSize = tileSetting;
    int width = static_cast<int16_t>(TheBasicSettings.ScreenWidthSetting());
    int height = static_cast<int16_t>(TheBasicSettings.ScreenHeightSetting());
    ScreenScale = TheBasicSettings.ScreenScaleSetting();
    if (TheBasicSettings.FreeScreenSize() == 1 && width == kSmallWidth && height == kSmallHeight) {
        ScreenScale = kSmallGameScale;
    }
    // A scale of 0 or less would make an empty screen and a division by zero wherever game
    // coordinates are taken from window coordinates.
    ScreenScale = std::max(1, ScreenScale);
    ScreenWidth = width * ScreenScale;
    ScreenHeight = height * ScreenScale;
    // The player may resize the window; the drawing is scaled to it.
    platform::SetWindowResizable(true);
    platform::SetPresentSmoothing(TheBasicSettings.SmoothScaling() == 1);
    // Above 60 frames per second the quotient is 0, and every countdown divided by it would
    // divide by zero: such games run at 60.
    FrameTimeFactor = std::max(1, kStepsPerSecond / std::max(1, TheBasicSettings.FramesPerSecond()));
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> tokens;
    size_t at = 0;
    while (static_cast<int>(tokens.size()) < kMaxTokens) {
        at = commandLine.find_first_not_of(' ', at);
        if (at == std::string::npos) break;
        size_t end = commandLine.find(' ', at);
        if (end == std::string::npos) end = commandLine.size();
        tokens.push_back(commandLine.substr(at, std::min(end - at, kMaxTokenBytes)));
        at = end;
    }
    return tokens;
}

void ReadCommandLineTokens(const std::vector<std::string>& tokens, int& testPlay, std::string& dataFolder) {
    for (int i = 0; i < kExaminedTokens && i < static_cast<int>(tokens.size()); ++i) {
        if (tokens[i] == kTestPlayToken) testPlay = 1;
        if (tokens[i] == kDataFolderToken) {
            // Without a folder after it the data folder would become "/", the root of the file
            // system: the token is ignored instead.
            if (i + 1 >= static_cast<int>(tokens.size())) {
                std::fprintf(stderr, "%s: no folder follows, the data folder stays %s\n", kDataFolderToken,
                             dataFolder.c_str());
                break;
            }
            dataFolder = tokens[i + 1] + "/";
            ++i;
        }
    }
}

std::string QuerySystemLanguageName() {
    static const std::pair<const char*, const char*> kLanguages[] = {
        {"ja", "Japanese"}, {"en", "English"}, {"ko", "Korean"},  {"zh", "Chinese"},
        {"de", "German"},   {"fr", "French"},  {"es", "Spanish"}, {"it", "Italian"},
    };
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    for (const auto& [code, name] : kLanguages) {
        if (locale.compare(0, 2, code) == 0) return name;
    }
    return "English";
}

int RunGame(const std::string& commandLine) {
    InstallRuntimeHooks();
    // The sound manager plays from the live screen state's sound record.
    BindSoundRecord(CurrentScreenState);
    // 1-2: command line and version.
    CommandLine = commandLine;
    TestPlay = 0;
    EngineVersion = kProgramVersionMajor * 100 + kProgramVersionMinor / 10;
    std::vector<std::string> tokens = SplitCommandLine(commandLine);
    ReadCommandLineTokens(tokens, TestPlay, DataFolder);
    // 3-7: log, language, folders. The folders are known first: the log is written where the
    // write guard allows, as every file of the game.
    SetupGamePaths();
    if (TestPlay != 0) {
        const WriteCheck log = CheckGameWrite(kLogFileName);
        if (log.Allowed()) platform::EnableLogFile(log.real);
    }
    SystemLanguage = kLanguageEnglish;
    std::string languageName = QuerySystemLanguageName();
    if (languageName == "Japanese") SystemLanguage = kLanguageJapanese;
    SystemLocaleIsJapanese = languageName == "Japanese";
    Log(u"Main 初期化開始\n");
    // Images are game files too: they come from the archives like every other file (relative
    // names lie in the game folder, whatever folder the program was started from).
    platform::SetGameFileReader([](const std::string& path) { return ReadGameFile(path); });
    // Movies stream from the same files, read in pieces.
    platform::SetMovieFileOpener(OpenGameMovieSource);
    if (TestPlay != 0 && platform::IsRegularFile(BasePath + kPosErrorStopFile)) PosErrorStopFlags |= 1;

    // 8-9: archives.
    SetUseArchive(1);
    ApplyDownloadedFiles();
    if (!ChooseArchiveKey()) return -1;

    // 10-12: basic settings and screen.
    TheBasicSettings.Load(DataPath + kBasicSettingsFile, true);
    // Games of data version 210 and earlier give their volumes for the older volume curve.
    platform::SetSoundVolumeCurve(TheBasicSettings.DataVersion() <= kOlderVolumeCurveVersion
                                      ? platform::SoundVolumeCurve::Older
                                      : platform::SoundVolumeCurve::Current);
    // The game keeps running while its window is inactive until the outer loop applies the
    // game's own choice.
    platform::SetRunWhenInactive(true);
    SystemLocaleLanguageName = languageName;
    MidiEnabled = 1;
    for (size_t index : kRaisedSettings) {
        if (index < TheBasicSettings.byteSettings.size() &&
            TheBasicSettings.byteSettings[index] < kMinimumRaisedSetting) {
            TheBasicSettings.byteSettings[index] = kMinimumRaisedSetting;
        }
    }
    Log(u"ゲーム基本情報ファイル読み込み完了\n");
    ChooseScreen();

    // 13-15: settings file, window mode, crash detection, window.
    CurrentScreenState.SetDefaults();
    int start = 0;
    ReadGameIni(start, SoftModeFlag, WindowModeFlag, SEandBGM, FrameSkipSetting);
    // "Display_Number" counts displays from 1; 0 takes the display under the mouse pointer.
    platform::SelectDisplay(Display_Number > 0 ? Display_Number - 1 : -1);
    if (start == 1) {
        WindowModeFlag = 1;
        platform::ShowMessageBox(
            GetLocalizedText(u"起動中です、初期化処理を行っています"),
            GetLocalizedText(u"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以"
                             u"下のどちらかをお試しください。\r\n\r\n-"
                             u"「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n- "
                             u"または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。"));
    }
    if (SoftModeFlag != 1) WriteGameIni(1, 0);
    UpdateWindowTitle(-1);
    platform::SetWindowSizeRate(1.0);
    if (!platform::OpenWindow(ScreenWidth, ScreenHeight, kColourDepth)) {
        platform::ShowMessageBox(
            GetLocalizedText(u"エラー"),
            GetLocalizedText(u"起動に失敗しました。\r\nすでにGame."
                             u"exeが実行されている可能性があります。\r\n\r\n※タスクバー上にもGameを確認できない場合は、"
                             u"\r\n　Ctrl+Alt+Delの「タスクマネージャ」からGameプロセスを切ってください。"));
        WriteGameIni(0, 0);
        return -1;
    }
    // 1 is a window; 0, -1 and any other value the full screen.
    platform::SetFullScreen(WindowModeFlag != 1);
    UpdateWindowTitle(0);
    DrawLoadingScreen(kLoadingScreenLoad);
    for (int value = kFadeInFirst; value <= 0; value += kFadeInStep) {
        DrawLoadingScreen(value);
        platform::WaitMs(kFadeStepMs);
    }

    // 16-20: fonts, preloads, error log, debug window, MIDI.
    AddGameFonts();
    PreloadArchives();
    DrawLoadingScreen(7);
    platform::SetWindowCommandHook(MainWindowHook);
    DeleteErrorLog();
    UpdateWindowTitle(1);
    for (int i = 0; i < kExaminedTokens && i < static_cast<int>(tokens.size()); ++i) {
        if (tokens[i] == kDebugWindowToken && WindowModeFlag != 0) DebugLogWindow::Open();
    }
    LoadMidiLibraryAtStartUp(TheBasicSettings.UsesMidi(), TheBasicSettings.MidiDevice());

    // 21: databases, the scene, the outer loop.
    WriteGameIni(0, 0);
    StartClipboardText = platform::GetClipboardUtf8();
    DrawLoadingScreen(12);
    LoadAllDatabases(false);
    BuildDatabaseNameIndexes();
    int exitCode = kExitSuccess;
    {
        GameScene scene;
        DrawLoadingScreen(17);
        Log(u"タイトル処理開始\n");
        exitCode = RunOuterLoop(scene);
    }
    FlushDirtySaves();
    return exitCode;
}
