// The game's basic settings from "BasicData/Game.dat": screen and tile size, frame rate, code page
// and message language, move speeds, hotkey enables, title, font names and the data version that
// selects version-dependent behaviour everywhere.
//
// Three vectors hold the settings by number: byte settings (35 by default), 16-bit settings (22)
// and strings (13). A file with more entries grows a vector; one with fewer leaves the entries it
// lacks at their previous values, since the settings are read again at every return to the title
// without being reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The settings file in the data folder, and its name where it is looked for beside the program
// when the data folder's cannot be read.
inline constexpr const char* kBasicSettingsFile = "BasicData/Game.dat";
inline constexpr const char* kBasicSettingsFileName = "Game.dat";

// The program's own version, major * 100 + minor / 10 (3.250 gives 325); start-up sets it from
// the program's version and every newer-editor check compares with it.
extern int EngineVersion;

struct BasicSettings {
    static constexpr size_t kDefaultByteCount = 35;
    static constexpr size_t kDefaultWordCount = 22;
    static constexpr size_t kDefaultStringCount = 13;
    // A string setting holds at most this many bytes (1024 with its NUL), stored and converted.
    static constexpr size_t kMaxStringBytes = 1023;

    // Byte settings by number.
    static constexpr size_t kByteTileSize = 0;
    static constexpr size_t kByteCharacterDirections = 1;
    static constexpr size_t kByteMoveDirections = 2;
    static constexpr size_t kByteUsesMidi = 3;
    static constexpr size_t kByteFramesPerSecond = 4;
    static constexpr size_t kByteMidiDevice = 6;
    static constexpr size_t kByteCharacterFrames = 7;
    static constexpr size_t kByteDefaultFont = 14;
    static constexpr size_t kByteCodePage = 17;
    static constexpr size_t kByteSmoothScaling = 18;
    static constexpr size_t kByteRunWhileInactive = 19;
    static constexpr size_t kByteMessageLanguage = 20;
    static constexpr size_t kByteFreeScreenSize = 21;
    static constexpr size_t kByteFirstHotkeyEnable = 22;  // 22 to 27
    static constexpr size_t kHotkeyEnableCount = 6;
    static constexpr size_t kByteScreenScale = 32;
    static constexpr size_t kByteContinuousAnimation = 34;
    // 16-bit settings by number.
    static constexpr size_t kWordFirstMoveSpeed = 1;  // 1 to 14: two tables per speed level
    static constexpr int kMoveSpeedLevels = 7;
    static constexpr size_t kWordDataVersion = 15;
    static constexpr size_t kWordScreenWidth = 16;
    static constexpr size_t kWordScreenHeight = 17;
    static constexpr size_t kWordEditVersion = 18;
    // String settings by number.
    static constexpr size_t kStringGameTitle = 0;
    static constexpr size_t kStringFirstFontName = 3;  // 3 to 6
    static constexpr size_t kFontNameCount = 4;

    std::vector<int8_t> byteSettings;
    std::vector<int16_t> wordSettings;
    std::vector<std::string> stringSettings;  // UTF-8
    // UTF-16 copies, as many as the strings; nothing fills them, they keep their defaults (empty).
    std::vector<std::u16string> wideStringSettings;
    // -1 before a file was read; 1 when the file's text is UTF-8, else 0.
    int utf8Flag = -1;

    // The defaults, as SetDefaults makes them.
    BasicSettings();
    // Sizes the vectors to at least their default counts (never shrinking) and writes the
    // defaults; the UTF-8 flag becomes -1.
    void SetDefaults();
    // Reads "Game.dat" at `path` (a game path, archives first). `warn` shows a message box for a
    // file that cannot be read (ReportUnreadableBasicSettings) and for data from a newer editor;
    // without it a damaged file goes to the error popup. On failure the settings, CodePageSlot
    // and SystemLanguage stay as they were. Sets CodePageSlot and SystemLanguage from byte
    // settings 17 and 20 (through the language rule) and repairs out-of-range values.
    bool Load(const std::string& path, bool warn);
    // -1, 0 or 1 (see utf8Flag).
    int IsUtf8Data() const { return utf8Flag; }

    // Entries by number; 0 or "" for a number beyond the vector.
    int Byte(size_t index) const { return index < byteSettings.size() ? byteSettings[index] : 0; }
    int Word(size_t index) const { return index < wordSettings.size() ? wordSettings[index] : 0; }
    const std::string& String(size_t index) const;

    int TileSizeSetting() const { return Byte(kByteTileSize); }
    int CharacterDirections() const { return Byte(kByteCharacterDirections); }
    int MoveDirections() const { return Byte(kByteMoveDirections); }
    int UsesMidi() const { return Byte(kByteUsesMidi); }
    int FramesPerSecond() const { return Byte(kByteFramesPerSecond); }
    int MidiDevice() const { return Byte(kByteMidiDevice); }
    int CharacterFrames() const { return Byte(kByteCharacterFrames); }
    int DefaultFont() const { return Byte(kByteDefaultFont); }
    int CodePageSetting() const { return Byte(kByteCodePage); }
    int SmoothScaling() const { return Byte(kByteSmoothScaling); }
    int RunWhileInactive() const { return Byte(kByteRunWhileInactive); }
    int MessageLanguage() const { return Byte(kByteMessageLanguage); }
    int FreeScreenSize() const { return Byte(kByteFreeScreenSize); }
    // Enable byte of system hotkey k (0 to 5).
    int HotkeyEnable(size_t k) const { return k < kHotkeyEnableCount ? Byte(kByteFirstHotkeyEnable + k) : 0; }
    int ScreenScaleSetting() const { return Byte(kByteScreenScale); }
    int ContinuousAnimation() const { return Byte(kByteContinuousAnimation); }

    // Move speed of level s (0 to 6) from table t (0 or 1): 16-bit setting 2s + 1 + t.
    int MoveSpeed(int level, int table) const;
    int DataVersion() const { return Word(kWordDataVersion); }
    int ScreenWidthSetting() const { return Word(kWordScreenWidth); }
    int ScreenHeightSetting() const { return Word(kWordScreenHeight); }
    int EditVersion() const { return Word(kWordEditVersion); }

    const std::string& GameTitle() const { return String(kStringGameTitle); }
    // Font name k (0 to 3): string settings 3 to 6.
    const std::string& FontName(size_t k) const;
};

// The one instance, constructed with the defaults and loaded at start-up and at every outer pass.
extern BasicSettings TheBasicSettings;

// Says in a message box that the basic settings could be read from none of the files `tried`
// (in the order tried): damaged, naming the first that exists, or else not found, naming every
// one. The same message is shown once per run.
void ReportUnreadableBasicSettings(const std::vector<std::string>& tried);
