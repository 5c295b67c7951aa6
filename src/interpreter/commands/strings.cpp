#include "interpreter/commands/strings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/common_event.h"
#include "data/compiled_text.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "interpreter/character_access.h"
#include "interpreter/system_variables.h"
#include "interpreter/variable_store.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_player.h"
#include "pictures/picture_image_cache.h"
#include "platform/audio.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/text_input.h"
#include "save/save_manager.h"
#include "services/kit_text.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "text/font_manager.h"

namespace {

// The arguments.
constexpr size_t kArgTarget = 1;
constexpr size_t kArgOptions = 2;
constexpr size_t kArgSource = 3;
constexpr size_t kArgEncoding = 4;
constexpr size_t kStringLiteral = 0;
constexpr size_t kStringReplacement = 1;

// The option word.
constexpr uint32_t kSourceKindMask = 0xF;
constexpr uint32_t kOptionTargetIndirect = 1u << 4;
constexpr uint32_t kOperationMask = 0xF00 | 0x40000;
constexpr uint32_t kOptionEntryCancel = 1u << 12;
constexpr uint32_t kOptionEntryStartText = 1u << 13;

enum SourceKind { kSourceLiteral, kSourceVariable, kSourceIndirect, kSourceKeyboard };

enum Operation : uint32_t {
    kAssign = 0x000,
    kAppend = 0x100,
    kFirstLine = 0x200,
    kCutFirstLine = 0x300,
    kCutFirstCharacter = 0x400,
    kReadFile = 0x500,
    kWriteFile = 0x600,
    kListFolder = 0x700,
    kRemove = 0x800,
    kReplace = 0x900,
    kBefore = 0xA00,
    kAfter = 0xB00,
    kBase64 = 0xE00,
    kAppendToo = 0xF00,
    kAssignPlain = 0x40000,
    kCutLastCharacter = 0x40100,
};

// Text encodings of the file read and write (int argument 4).
enum FileEncoding { kEncodingAutomatic = 0, kEncodingUtf8 = 1, kEncodingCodePage = 2 };

const std::string kByteOrderMark = "\xEF\xBB\xBF";
const std::string kNoFile = "<NoFile>";
const std::string kNotFound = "<<NotFound>>";
const std::string kErrorText = "<<ERROR>>";
// What "<<GET_SOUNDTIME>>" gives for a file that is no sound: no length a sound can have.
const std::string kNoSoundLength = "-1";

// ExpandMyGamesPath modes: the path with the marker replaced, the base folder, the path without
// the marker, and the test for a marker path.
constexpr int kExpandPath = 0;
constexpr int kExpandBaseFolder = 1;
constexpr int kExpandRelative = 2;
constexpr int kExpandIsMyGames = 4;

// Games before this data version, and games whose text is not UTF-8, give the keyboard entry's
// length in characters of two bytes: the byte limit is one and a half times it.
constexpr int kEntryBytesVersion = 230;
constexpr int kMinEntryBytes = 4;
constexpr int kMaxEntryBytes = 5000;
// The system variables that size the entry's font: the message font size and the thickness.
constexpr int kFontSizeVariable = 8;
constexpr int kFontThicknessVariable = 125;

// The keyboard-entry state while an entry is open (system variable 39).
constexpr int kKeyEntryOpenState = 1;

// Everything one command works on.
struct StringOperation {
    EventInterpreter& self;
    const EventCommand& command;
    uint32_t options;
    uint32_t operation;
    int32_t target;
    // The source text, and the text the operation adds to the result.
    std::string source;
    std::string added;
    // The text that is stored into the target: its current text for the operations that keep it.
    std::string result;
    // False when the target keeps its value (refusals and errors).
    bool store = true;

    int SourceKind() const { return static_cast<int>(options & kSourceKindMask); }
    std::string Compile(const std::string& text) const { return self.CompileText(text); }
};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void ShowWithPosition(const std::string& line1, const std::string& line2 = "") {
    ShowErrorPopup(false, line1, line2, ExecutionPositionText());
}

// ---- Walking compiled text ----

constexpr unsigned char kMark = 0x01;
// Length bytes of this value and above are no sequence of ours (the text was read in another
// encoding); 0xFF is taken as one byte without a message.
constexpr unsigned char kFirstForeignLength = 0x80;
constexpr unsigned char kSilentForeignLength = 0xFF;

// The byte length of the character or control sequence at `at`, at most what is left of the
// text; 0 when the byte starts none (a continuation byte, 0xFE, 0xFF, or a sequence whose length
// byte is foreign). `silent` is set for the one foreign form taken without a message.
size_t CharacterLength(const std::string& text, size_t at, bool* silent) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t left = text.size() - at;
    size_t length = 0;
    *silent = false;
    if (lead == kMark) {
        const unsigned char count = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (count >= kFirstForeignLength) {
            *silent = count == kSilentForeignLength;
            return 0;
        }
        length = size_t{count} + 1;
    } else if (lead < 0x80) {
        length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
    } else if ((lead & 0xFC) == 0xF8) {
        length = 5;
    } else if ((lead & 0xFE) == 0xFC) {
        length = 6;
    } else {
        return 0;
    }
    return std::min(length, left);
}

// The text with every carriage return removed.
std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The position of the first line feed outside control sequences, or npos.
size_t FirstLineFeed(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) == kMark) {
            at = SequenceEnd(text, at);
            continue;
        }
        if (text[at] == '\n') return at;
        ++at;
    }
    return std::string::npos;
}

// Every backslash outside control sequences written as the compiled backslash.
std::string CompileBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) == kMark) {
            const size_t end = SequenceEnd(text, at);
            out.append(text, at, end - at);
            at = end;
            continue;
        }
        if (text[at] == '\\')
            out += kLiteralBackslash;
        else
            out += text[at];
        ++at;
    }
    return out;
}

// ---- Paths ----

// Whether an event may use the path; refusals are shown in test play only.
bool PathAllowed(const std::string& path) {
    if (IsSafeRelativePath(path)) return true;
    if (TestPlay != 0)
        ShowErrorPopup(
            false, GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
            GetLocalizedText(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
            ExecutionPositionText());
    return false;
}

const std::string& GameTitle() {
    return TheBasicSettings.GameTitle();
}

bool IsMyGamesPath(const std::string& path) {
    return ExpandMyGamesPath(path, GameTitle(), kExpandIsMyGames) == "1";
}

// The folder that a write's path lies below: the per-game Documents folder for a "<<MYGAMES>>"
// path, else the game's folder (which is the program's folder when the game runs).
std::string WriteBaseFolder(const std::string& path) {
    return IsMyGamesPath(path) ? ExpandMyGamesPath(path, GameTitle(), kExpandBaseFolder) : BasePath;
}

// ---- The source ----

// The source variable of the kinds that name one: int argument 3, or with kind 2 the variable
// whose number it holds.
int32_t SourceVariable(const StringOperation& op) {
    const int32_t argument = IntArg(op.command, kArgSource);
    if (op.SourceKind() == kSourceIndirect && IsNumericVariable(argument)) return op.self.ResolveNumberArg(argument);
    return argument;
}

bool HasSourceVariable(const StringOperation& op) {
    return op.SourceKind() == kSourceVariable || op.SourceKind() == kSourceIndirect;
}

// Gives the rest of a cut back to the source variable.
void StoreSourceRest(StringOperation& op, const std::string& rest) {
    if (HasSourceVariable(op)) op.self.StoreString(SourceVariable(op), rest);
}

// Opens the keyboard entry; false when another one is open (the command runs again next frame).
bool OpenKeyboardEntry(StringOperation& op) {
    if (ShellState.keyEntryOpen != 0) return false;
    ShellState.keyEntryOpen = 1;
    CurrentScreenState.keyboardInputState = kKeyEntryOpenState;
    const std::string& slotFont = CurrentScreenState.slot4FontName;
    const int fontType =
        TheBasicSettings.DefaultFont() != 0 ? platform::kFontTypeNormal : platform::kFontTypeAntialiasing;
    KitSetDefaultFont(slotFont.empty() ? GameFonts.defaultFontName : slotFont,
                      ScreenScale * ReadSystemNumber(Variables, kFontSizeVariable), fontType,
                      ReadSystemNumber(Variables, kFontThicknessVariable));
    int64_t maxBytes = op.self.ResolveNumberArg(IntArg(op.command, kArgSource));
    if (TheBasicSettings.DataVersion() < kEntryBytesVersion || TheBasicSettings.IsUtf8Data() == 0)
        maxBytes = maxBytes * 3 / 2;
    maxBytes = std::clamp<int64_t>(maxBytes, kMinEntryBytes, kMaxEntryBytes);
    const bool cancelAllowed = (op.options & kOptionEntryCancel) != 0;
    op.self.keyInputHandle = KeyboardEntryHandle::Open(static_cast<int>(maxBytes), cancelAllowed);
    platform::ActivateTextEntry(op.self.keyInputHandle.Get());
    op.self.textEntryNoCancel = cancelAllowed ? 0 : 1;
    if (op.options & kOptionEntryStartText)
        platform::SetTextEntryText(op.self.keyInputHandle.Get(),
                                   RestoreBackslashes(op.self.ResolveStringArg(op.target)));
    op.self.keyInputTarget = op.target;
    op.self.keyInputText = op.result;
    // The target is emptied at once (for = and +=); the run loop stores what the player types.
    op.source.clear();
    op.result.clear();
    return true;
}

// ---- Cutting ----

void FirstLine(StringOperation& op, bool cut) {
    const std::string text = WithoutCarriageReturns(op.source);
    const size_t feed = FirstLineFeed(text);
    op.added = text.substr(0, feed);
    if (cut) StoreSourceRest(op, feed == std::string::npos ? std::string() : text.substr(feed + 1));
}

void CutFirstCharacter(StringOperation& op) {
    const std::string& text = op.source;
    if (text.empty()) {
        op.added.clear();
        StoreSourceRest(op, "");
        return;
    }
    bool silent = false;
    size_t length = CharacterLength(text, 0, &silent);
    if (length == 0) {
        if (!silent)
            ShowErrorPopup(false,
                           GetLocalizedText(u"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可"
                                            u"能性があります(内部処理はUTF-8)"),
                           text, ExecutionPositionText());
        length = 1;
    }
    op.added = text.substr(0, length);
    StoreSourceRest(op, text.substr(length));
}

void CutLastCharacter(StringOperation& op) {
    const std::string& text = op.source;
    size_t last = 0;
    for (size_t at = 0; at < text.size();) {
        last = at;
        bool silent = false;
        at += std::max<size_t>(CharacterLength(text, at, &silent), 1);
    }
    op.added = text.substr(last);
    StoreSourceRest(op, text.substr(0, last));
}

// ---- Searching ----

// `text` with every occurrence of `pattern` replaced by `replacement`, each occurrence searched
// from the end of the one before. The result is built in one pass over the text: replacing in
// place would move the rest of the text at every match, and a text read from a file may hold
// millions of matches.
int64_t replacedTextBytesWritten = 0;

std::string ReplaceEveryOccurrence(const std::string& text, const std::string& pattern,
                                   const std::string& replacement) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (int at = FindInCompiledText(text, pattern, 0); at >= 0;) {
        out.append(text, from, static_cast<size_t>(at) - from);
        out += replacement;
        from = static_cast<size_t>(at) + pattern.size();
        // The search takes its start as an int: no match is found past INT_MAX.
        at = from <= static_cast<size_t>(INT_MAX) ? FindInCompiledText(text, pattern, static_cast<int>(from)) : -1;
    }
    out.append(text, from, std::string::npos);
    replacedTextBytesWritten += static_cast<int64_t>(out.size());
    return out;
}

void RemoveOccurrences(StringOperation& op) {
    op.result = ReplaceEveryOccurrence(CompileBackslashes(op.result), op.source, "");
}

void ReplaceOccurrences(StringOperation& op) {
    const std::string replacement = op.Compile(StringArg(op.command, kStringReplacement));
    op.result = ReplaceEveryOccurrence(CompileBackslashes(op.result), op.source, replacement);
}

void TextAround(StringOperation& op, bool before) {
    const std::string text = CompileBackslashes(op.result);
    const std::string pattern = WithoutCarriageReturns(op.source);
    const int at = FindInCompiledText(text, pattern, 0);
    if (at < 0)
        op.result = kNotFound;
    else
        op.result =
            before ? text.substr(0, static_cast<size_t>(at)) : text.substr(static_cast<size_t>(at) + pattern.size());
}

// ---- Request tokens ----

// Whether the kit's file search finds the path (files and folders, archives included).
bool FoundBySearch(const std::string& path, bool folderOnly) {
    if (!IsSafeRelativePath(path)) return false;
    const std::string expanded = StartsWith(path, "<<") ? ExpandMyGamesPath(path, GameTitle(), kExpandPath) : path;
    const std::vector<GameFileInfo> found = FindGameFiles(expanded);
    return !found.empty() && (!folderOnly || found.front().isFolder);
}

std::string SoundLength(const std::string& path) {
    if (!IsSafeRelativePath(path)) return kNoSoundLength;
    const auto bytes = ReadGameFile(path);
    if (!bytes || bytes->empty()) return kNoSoundLength;
    const int handle = platform::LoadSoundFromMemory(bytes->data(), bytes->size(), platform::SoundLoadMode::Stream);
    if (handle == -1) return kNoSoundLength;
    const int64_t length = platform::GetSoundLengthMs(handle);
    platform::DeleteSound(handle);
    return std::to_string(length);
}

// The graphic file of a character followed by a line feed and each overlay file, or a map
// event's tile.
std::string CharacterFiles(int id) {
    const Game_Character* character = nullptr;
    const Game_Event* event = nullptr;
    if (id == -2) {
        character = &Player;
    } else if (id <= -3) {
        character = FindFollower(-3 - id);
    } else if (id >= 0) {
        event = FindLastMapEvent(id);
        character = event;
    }
    if (character == nullptr) return kNotFound;
    // A tile graphic is numbered past the 32 autotile slots of the chip numbering.
    constexpr int kTileChipOffset = 32;
    if (event != nullptr && CharacterTileGraphic(*event) != -1)
        return "<TILE>" + std::to_string(int64_t{CharacterTileGraphic(*event)} + kTileChipOffset);
    std::string files = CharacterGraphic(*character);
    for (const std::string& overlay : CharacterOverlayGraphics(*character)) files += "\n" + overlay;
    return files;
}

std::string StringWidth(const StringOperation& op, const std::string& text) {
    std::string counted = ReplaceAll(ReplaceAll(text, std::string(kLiteralBackslash), "X"), "\\", "X");
    counted = CompiledTextToPlain(op.Compile(counted));
    counted = ReplaceAll(ReplaceAll(counted, "\r\n", ""), "\n", "");
    return std::to_string(CountStringWidth(counted.c_str()));
}

std::string CutToWidth(const StringOperation& op, const std::string& argument) {
    const size_t close = argument.find(">>");
    if (close == std::string::npos) return "";
    const int width = std::max(platform::CrtAtoi(argument.substr(0, close)), 0);
    // Backslashes stay characters through the compilation and count one cell each.
    std::string text = RestoreBackslashes(op.Compile(CompileBackslashes(argument.substr(close + 2))));
    return CompileBackslashes(CutStringToWidth(text, static_cast<unsigned>(width), false));
}

struct RequestToken {
    const char* token;
    std::function<std::string(const StringOperation& op, const std::string& argument)> answer;
};

const std::vector<RequestToken>& RequestTokens() {
    static const std::vector<RequestToken> tokens = {
        {"<<GET_SOUNDTIME>>", [](const StringOperation&,
                                 const std::string& argument) { return SoundLength(CompiledTextToSource(argument)); }},
        {"<<GET_FILE_EXIST>>",
         [](const StringOperation&, const std::string& argument) {
             return std::string(FoundBySearch(CompiledTextToSource(argument), false) ? "1" : "0");
         }},
        {"<<GET_DIRECTORY_EXIST>>",
         [](const StringOperation&, const std::string& argument) {
             std::string path = CompiledTextToSource(argument);
             if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
             return std::string(FoundBySearch(path, true) ? "1" : "0");
         }},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>",
         [](const StringOperation&, const std::string& argument) {
             return std::to_string(MapEventIdByName(argument));
         }},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>",
         [](const StringOperation&, const std::string& argument) {
             const Game_Event* event = FindLastMapEvent(platform::CrtAtoi(argument));
             return event ? MapEventName(*event) : kNotFound;
         }},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>",
         [](const StringOperation&, const std::string& argument) {
             const auto found = CommonEventNameIndex.find(argument);
             return std::to_string(found == CommonEventNameIndex.end() ? -1 : found->second);
         }},
        {"<<GET_FILENAME_FROM_PICTURE>>",
         [](const StringOperation&, const std::string& argument) {
             return PictureFileName(platform::CrtAtoi(argument));
         }},
        {"<<GET_TILE_FILENAME>>",
         [](const StringOperation&, const std::string& argument) {
             const std::string* file = TilesetImageFile(platform::CrtAtoi(argument));
             return file ? *file : kNotFound;
         }},
        {"<<GET_MAPEV_FILENAME>>",
         [](const StringOperation&, const std::string& argument) {
             return CharacterFiles(platform::CrtAtoi(argument));
         }},
        {"<<GET_STRING_WIDTH_COUNT>>", StringWidth},
        {"<<CUT_STRING_WIDTH_COUNT=", CutToWidth},
    };
    return tokens;
}

// ---- Files ----

// A file read whole into a text; nothing when it is missing, unreadable or too large for a text
// (which is said, with its path).
std::optional<std::vector<uint8_t>> ReadFileForText(const std::string& path) {
    bool tooLarge = false;
    auto bytes = ReadGameFileUpTo(ExpandMyGamesPath(path, GameTitle(), kExpandPath), TextFileReadLimit, tooLarge);
    if (tooLarge)
        ShowWithPosition(platform::FormatText(
            GetLocalizedText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), path.c_str()));
    return bytes;
}

void ReadFileText(StringOperation& op) {
    const std::string path = CompiledTextToSource(op.source);
    if (!PathAllowed(path)) {
        op.store = false;
        return;
    }
    const auto bytes = ReadFileForText(path);
    if (!bytes) {
        op.added = kNoFile;
        return;
    }
    std::string text(bytes->begin(), bytes->end());
    const bool marked = StartsWith(text, kByteOrderMark);
    const int encoding = IntArg(op.command, kArgEncoding);
    // A byte-order mark and the UTF-8 choice mean UTF-8; the code-page choice means the code page;
    // otherwise a game in a code page reads its files in it, and a UTF-8 game reads files that are
    // not UTF-8 in it.
    bool fromCodePage;
    if (marked || encoding == kEncodingUtf8)
        fromCodePage = false;
    else if (encoding == kEncodingCodePage)
        fromCodePage = true;
    else
        fromCodePage = TheBasicSettings.IsUtf8Data() == 0 || !IsValidUtf8(text.c_str());
    if (fromCodePage) text = CodePageToUtf8(text.c_str(), nullptr, CurrentLocaleName());
    if (StartsWith(text, kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    op.added = text;
}

// Whether the path names a data or project file inside a folder called BasicData.
bool IsProtectedDataFile(const std::string& path) {
    const std::string lower = AsciiLower(path);
    const bool inBasicData =
        lower.find("basicdata\\") != std::string::npos || lower.find("basicdata/") != std::string::npos;
    return inBasicData && (lower.find(".dat") != std::string::npos || lower.find(".project") != std::string::npos);
}

void WriteTargetToFile(StringOperation& op) {
    op.store = false;
    const std::string path = CompiledTextToSource(op.source);
    if (path.empty()) {
        if (TestPlay != 0)
            ShowWithPosition(
                GetLocalizedText(u"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"));
        return;
    }
    if (path.find(':') != std::string::npos || path.find("..") != std::string::npos) {
        PathAllowed(path);
        return;
    }
    if (!IsSafeRelativePath(path)) {
        ShowWithPosition(
            GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), path);
        return;
    }
    const std::string relative = ExpandMyGamesPath(path, GameTitle(), kExpandRelative);
    if (IsProtectedDataFile(relative)) {
        ShowWithPosition(GetLocalizedText(
            u"【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"));
        return;
    }
    const std::string base = WriteBaseFolder(path);
    const WriteCheck check = CheckGameWrite(base + relative);
    if (!check.Allowed()) {
        ReportRefusedWrite(path, ExecutionPositionText(), false, check.verdict);
        return;
    }
    CreatePathDirectories(relative, base);

    std::string content = CompiledTextToSource(op.result);
    const int encoding = IntArg(op.command, kArgEncoding);
    // The code page when asked for, or automatically for a game whose text is in one; UTF-8
    // otherwise, with a byte-order mark when UTF-8 was asked for.
    const bool toCodePage =
        encoding == kEncodingCodePage || (encoding != kEncodingUtf8 && TheBasicSettings.IsUtf8Data() == 0);
    if (toCodePage)
        content = Utf8ToCodePage(CurrentLocaleName(), content.c_str());
    else if (encoding == kEncodingUtf8 && !StartsWith(content, kByteOrderMark))
        content.insert(0, kByteOrderMark);
    // Written as a text file: every line feed becomes CR LF.
    content = ReplaceAll(content, "\n", "\r\n");
    // Written where the guard looked: through a link, into the file it leads to.
    if (!platform::WriteFileBytes(check.real, content.data(), content.size())) {
        ShowWithPosition(GetLocalizedText(u"【テキスト出力】 ファイルを出力できませんでした。"),
                         GetLocalizedText(u"フォルダが存在しないか、アクセス制限されている可能性があります"));
        platform::ForgetGamePathCache();
        return;
    }
    // A text written over a save file is what a save-data read finds there next.
    ForgetChangedGameFile(ExpandMyGamesPath(path, GameTitle(), kExpandPath));
}

// File names in a stable order on every file system: by the bytes of the name with ASCII letters
// folded to lower case, ties by the bytes as written.
bool FolderOrder(const std::string& a, const std::string& b) {
    const int folded = CompareFileNamesNoCase(a.c_str(), b.c_str());
    return folded != 0 ? folded < 0 : a < b;
}

void ListFolderNames(StringOperation& op) {
    std::string path = CompiledTextToSource(op.source);
    if (!IsSafeRelativePath(path)) {
        if (TestPlay != 0)
            ShowWithPosition(
                GetLocalizedText(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"), path);
        op.added = kErrorText;
        return;
    }
    const bool myGames = IsMyGamesPath(path);
    path = ExpandMyGamesPath(path, GameTitle(), kExpandPath);
    // A "<<MYGAMES>>" path is absolute once expanded; every other path lies in the game folder.
    const std::string folder = myGames ? AbsoluteGamePath(path) : AbsoluteGamePath(BasePath + path);
    if (!path.empty() && !platform::GamePathExists(folder)) {
        if (TestPlay != 0)
            ShowWithPosition(GetLocalizedText(
                u"[文字列操作]ﾃｽﾄ専用ｴﾗｰ:"
                u"指定されたフォルダが存在しないか、暗号化データ内のファイルリストは読み込めません。"));
        op.added = kErrorText;
        return;
    }
    if (!platform::IsDirectory(folder)) {
        op.added = kErrorText;
        return;
    }
    std::vector<std::string> names = platform::ListFolder(folder);
    std::sort(names.begin(), names.end(), FolderOrder);
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += '\n';
        list += name;
    }
    op.added = list;
}

void EncodeFile(StringOperation& op) {
    const std::string path = CompiledTextToSource(op.source);
    if (!PathAllowed(path)) {
        op.store = false;
        return;
    }
    static const char* const kRefusedEndings[] = {
        "commonevent.dat",   "database.dat",    "database.project",    "cdatabase.dat",
        "cdatabase.project", "sysdatabase.dat", "sysdatabase.project", ".mps",
    };
    const std::string lower = AsciiLower(path);
    for (const char* ending : kRefusedEndings) {
        const std::string end = ending;
        if (lower.size() >= end.size() && lower.compare(lower.size() - end.size(), end.size(), end) == 0) {
            ShowWithPosition(
                GetLocalizedText(u"【文字列操作】セキュリティの都合で、Base64読込では以下のファイルを読み込めません。"),
                path);
            op.store = false;
            return;
        }
    }
    const auto bytes = ReadFileForText(path);
    op.added = bytes ? EncodeBase64(bytes->data(), bytes->size()) : kNoFile;
}

void ReadFileOrToken(StringOperation& op) {
    const std::string& text = op.source;
    if (StartsWith(text, "<<") && !IsMyGamesPath(text)) {
        for (const RequestToken& request : RequestTokens()) {
            const std::string token = request.token;
            if (StartsWith(text, token)) {
                op.added = request.answer(op, text.substr(token.size()));
                return;
            }
        }
    }
    ReadFileText(op);
}

// ---- The command ----

bool KeepsTargetText(uint32_t operation) {
    switch (operation) {
        case kAppend:
        case kWriteFile:
        case kRemove:
        case kReplace:
        case kBefore:
        case kAfter:
        case kAppendToo:
            return true;
        default:
            return false;
    }
}

std::string ReadSource(const StringOperation& op) {
    const int32_t argument = IntArg(op.command, kArgSource);
    switch (op.SourceKind()) {
        case kSourceLiteral:
            return op.Compile(StringArg(op.command, kStringLiteral));
        case kSourceVariable:
            return op.self.ResolveStringArg(argument);
        case kSourceIndirect:
            return op.self.ResolveStringArg(IsNumericVariable(argument) ? op.self.ResolveNumberArg(argument)
                                                                        : argument);
        default:
            return "";
    }
}

void RunOperation(StringOperation& op) {
    switch (op.operation) {
        case kFirstLine:
            FirstLine(op, false);
            break;
        case kCutFirstLine:
            FirstLine(op, true);
            break;
        case kCutFirstCharacter:
            CutFirstCharacter(op);
            break;
        case kCutLastCharacter:
            CutLastCharacter(op);
            break;
        case kReadFile:
            ReadFileOrToken(op);
            break;
        case kWriteFile:
            WriteTargetToFile(op);
            break;
        case kListFolder:
            ListFolderNames(op);
            break;
        case kRemove:
            RemoveOccurrences(op);
            break;
        case kReplace:
            ReplaceOccurrences(op);
            break;
        case kBefore:
            TextAround(op, true);
            break;
        case kAfter:
            TextAround(op, false);
            break;
        case kBase64:
            EncodeFile(op);
            break;
        case kAssignPlain:
            op.added = CompiledTextToPlain(op.source);
            break;
        default:
            op.added = op.source;
            break;  // =, += and the codes without a meaning of their own
    }
}

}  // namespace

int64_t ReplacedTextBytesWritten() { return replacedTextBytesWritten; }

bool CmdStringOperation(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgOptions));
    int32_t target = IntArg(command, kArgTarget);
    if (options & kOptionTargetIndirect) target = self.ResolveNumberArg(target);
    StringOperation op{self, command, options, options & kOperationMask, target, "", "", "", true};
    if (KeepsTargetText(op.operation)) op.result = self.ResolveStringArg(target);
    if (op.SourceKind() == kSourceKeyboard) {
        if (!OpenKeyboardEntry(op)) return false;
    } else {
        op.source = ReadSource(op);
    }
    RunOperation(op);
    if (!op.store) return true;
    op.result += op.Compile(op.added);
    if (IsNumericVariable(target))
        self.StoreNumber(target, platform::CrtAtoi(op.result));
    else
        self.StoreString(target, op.result);
    return true;
}
