#include "data/basic_settings.h"

#include <algorithm>
#include <array>
#include <optional>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "data/data_cursor.h"
#include "data/data_file_header.h"
#include "data/game_files.h"
#include "data/text_encoding.h"
#include "platform/crt.h"
#include "platform/message_box.h"

int EngineVersion = 325;
BasicSettings TheBasicSettings;

namespace {

constexpr std::array<int8_t, BasicSettings::kDefaultByteCount> kDefaultBytes = {
    32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
// 16-bit settings 0 to 17 and 19 to 21; 18 (the edit version) is EngineVersion.
constexpr std::array<int16_t, BasicSettings::kDefaultWordCount> kDefaultWords = {
    0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, 0, 0, 0, 0};

// The version byte at the offset the file names: the two formats this reader understands.
constexpr uint8_t kVersionByteOld = 0xC2;
constexpr uint8_t kVersionByteNew = 0xC3;

// Repairs of the screen size.
constexpr int kMinScreenWidth = 100;
constexpr int kMaxScreenWidth = 1920;
constexpr int kMinScreenHeight = 100;
constexpr int kMaxScreenHeight = 1440;
// Without a free screen size the screen is this many tiles.
constexpr int kTilesAcross = 20;
constexpr int kTilesDown = 15;
// The tile size of a new game.
constexpr int kDefaultTileSize = 32;

// Settings without a data version read as this one; text in a code page marks older data.
constexpr int kNoDataVersion = 10000;
constexpr int kCodePageDataVersion = 229;

// CodePageSlot for a byte setting 17: values below 1, and values that name no slot of the table,
// select the first Japanese slot.
int CodePageSlotFor(int setting) {
    return setting >= 1 && setting < static_cast<int>(LocaleNameTable.size()) ? setting : 1;
}

std::string VersionText(int version) { return platform::FormatText("%d.%02d", version / 100, version % 100); }

// Reads the settings after the cursor was loaded with the file. False when the file is damaged.
bool ReadSettings(BasicSettings& s, DataCursor& cursor, bool warn) {
    DataFileHeader header;
    if (!OpenDataFile(cursor, DataFileLayout::GameSettings, kDataFileKindRecords, header)) return false;
    s.utf8Flag = header.utf8 ? 1 : 0;

    int32_t byteCount = cursor.ReadInt32();
    if (!cursor.FitsCount(byteCount, 1) || !cursor.ChargeBlock(byteCount, 1)) return false;
    if (s.byteSettings.size() < static_cast<size_t>(byteCount)) s.byteSettings.resize(byteCount);
    for (int32_t i = 0; i < byteCount; ++i) s.byteSettings[i] = cursor.ReadInt8();

    // The code page applies to the strings that follow, so it is taken at once. Any code page but
    // Japanese shows the system's messages in English, also one that names no slot of the table.
    CodePageSlot = CodePageSlotFor(s.CodePageSetting());
    // The language rule applies at once: the messages of the rest of start-up (the newer-editor
    // warning below among them) come in one language.
    int language = s.MessageLanguage() == 0 ? kLanguageJapanese : kLanguageEnglish;  // the catalogue knows two
    SystemLanguage = ApplySystemLanguageRule(s.CodePageSetting() >= 2 ? kLanguageEnglish : language);

    int32_t stringCount = cursor.ReadInt32();
    // Each string has a UTF-16 copy beside it.
    if (!cursor.FitsCount(stringCount, 4) || !cursor.ChargeBlock(stringCount, sizeof(std::string)) ||
        !cursor.ChargeBlock(stringCount, sizeof(std::u16string)))
        return false;
    if (s.stringSettings.size() < static_cast<size_t>(stringCount)) {
        s.stringSettings.resize(stringCount);
        s.wideStringSettings.resize(stringCount);
    }
    for (int32_t i = 0; i < stringCount; ++i) s.stringSettings[i] = cursor.ReadBoundedString(BasicSettings::kMaxStringBytes);

    int32_t versionOffset = cursor.ReadInt32();
    cursor.ReadInt32();  // count of the uninterpreted tables
    int32_t wordCount = cursor.ReadInt32();
    if (!cursor.FitsCount(wordCount, 2) || !cursor.ChargeBlock(wordCount, 2)) return false;
    if (s.wordSettings.size() < static_cast<size_t>(wordCount)) s.wordSettings.resize(wordCount);
    for (int32_t i = 0; i < wordCount; ++i) s.wordSettings[i] = cursor.ReadInt16();
    if (cursor.overrun) return false;

    if (warn && s.EditVersion() > EngineVersion) {
        std::string caption = GetLocalizedText(u"エラー");
        std::string format = GetLocalizedText(
            u"編集されたゲームデータのバージョンよりGame.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。"
            u"\r\nその場合は新しいGame.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nGame.exeのバージョン:%s");
        platform::ShowMessageBox(caption, platform::FormatText(format.c_str(), VersionText(s.EditVersion()).c_str(),
                                                               VersionText(EngineVersion).c_str()));
    }

    cursor.ReadInt32();  // offsets of the two uninterpreted tables
    cursor.ReadInt32();
    if (cursor.overrun) return false;
    if (versionOffset < 0 || static_cast<size_t>(versionOffset) >= cursor.buffer.size()) return false;
    uint8_t version = cursor.buffer[static_cast<size_t>(versionOffset)];
    return version == kVersionByteOld || version == kVersionByteNew;
}

// Values the rest of the program cannot work with are brought into range.
void Repair(BasicSettings& s) {
    for (int i = 0; i < BasicSettings::kMoveSpeedLevels * 2; ++i) {
        int16_t& speed = s.wordSettings[BasicSettings::kWordFirstMoveSpeed + i];
        speed = std::max<int16_t>(speed, 1);
    }
    int16_t& width = s.wordSettings[BasicSettings::kWordScreenWidth];
    int16_t& height = s.wordSettings[BasicSettings::kWordScreenHeight];
    width = static_cast<int16_t>(std::clamp<int>(width, kMinScreenWidth, kMaxScreenWidth));
    height = static_cast<int16_t>(std::clamp<int>(height, kMinScreenHeight, kMaxScreenHeight));
    if (s.FreeScreenSize() == 0) {
        // The screen is 20 x 15 tiles, not clamped. A tile size of 0 or below (a damaged file)
        // would give no screen at all: such a file gets the default tile size's screen.
        int tile = s.TileSizeSetting();
        if (tile <= 0) tile = kDefaultTileSize;
        width = static_cast<int16_t>(tile * kTilesAcross);
        height = static_cast<int16_t>(tile * kTilesDown);
    }
    int16_t& dataVersion = s.wordSettings[BasicSettings::kWordDataVersion];
    if (s.utf8Flag == 0 && dataVersion >= kNoDataVersion) dataVersion = kCodePageDataVersion;
}

}  // namespace

BasicSettings::BasicSettings() { SetDefaults(); }

void BasicSettings::SetDefaults() {
    byteSettings.resize(std::max(byteSettings.size(), kDefaultByteCount));
    wordSettings.resize(std::max(wordSettings.size(), kDefaultWordCount));
    stringSettings.resize(std::max(stringSettings.size(), kDefaultStringCount));
    wideStringSettings.resize(stringSettings.size());
    std::copy(kDefaultBytes.begin(), kDefaultBytes.end(), byteSettings.begin());
    std::copy(kDefaultWords.begin(), kDefaultWords.end(), wordSettings.begin());
    wordSettings[kWordEditVersion] = static_cast<int16_t>(EngineVersion);
    std::fill(stringSettings.begin(), stringSettings.begin() + kDefaultStringCount, std::string());
    stringSettings[kStringGameTitle] = GetLocalizedText(u"新規ゲーム名");
    utf8Flag = -1;
}

void ReportUnreadableBasicSettings(const std::vector<std::string>& tried) {
    std::string text;
    for (const std::string& path : tried) {
        if (!GameFileExists(path)) continue;
        // The error popup's text, which names no file, followed by the file.
        text = GetLocalizedText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません");
        text += "\r\n\r\n" + path;
        break;
    }
    if (text.empty()) {
        std::string paths;
        for (const std::string& path : tried) paths += (paths.empty() ? "" : "\r\n") + path;
        text = platform::FormatText(
            GetLocalizedText(u"基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n"
                             u"・ファイルが存在しない。\r\n・暗号化ファイルとGame.exeのバージョンが異なる。"),
            paths.c_str());
    }
    // Start-up reports a damaged file, and the first outer-loop pass, trying again, finds the
    // same: the player is told once.
    static std::string lastShown;
    if (text == lastShown) return;
    lastShown = text;
    platform::ShowMessageBox(GetLocalizedText(u"読み込みエラー"), text, platform::MessageBoxButtons::OkCancel);
}

bool BasicSettings::Load(const std::string& path, bool warn) {
    std::optional<std::vector<uint8_t>> bytes = ReadDataFile(path);
    if (!bytes) {
        if (warn) ReportUnreadableBasicSettings({path});
        return false;
    }
    // The file is read into a copy, so that a damaged one leaves the settings as they were
    // instead of half read and unrepaired.
    BasicSettings next = *this;
    int previousSlot = CodePageSlot;
    int previousLanguage = SystemLanguage;
    DataFileCursor.Load(std::move(*bytes));
    bool ok = ReadSettings(next, DataFileCursor, warn);
    DataFileCursor.Load({});
    if (!ok) {
        CodePageSlot = previousSlot;
        SystemLanguage = previousLanguage;
        // Before the game runs the popup shows nothing: with `warn` (start-up) the player learns
        // from a message box which file is damaged.
        if (warn)
            ReportUnreadableBasicSettings({path});
        else
            ShowErrorPopup(
                false, GetLocalizedText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"),
                "", "");
        return false;
    }
    Repair(next);
    *this = std::move(next);
    return true;
}

const std::string& BasicSettings::String(size_t index) const {
    static const std::string kEmpty;
    return index < stringSettings.size() ? stringSettings[index] : kEmpty;
}

int BasicSettings::MoveSpeed(int level, int table) const {
    if (level < 0 || level >= kMoveSpeedLevels || table < 0 || table > 1) return 0;
    return Word(kWordFirstMoveSpeed + 2 * static_cast<size_t>(level) + static_cast<size_t>(table));
}

const std::string& BasicSettings::FontName(size_t k) const {
    static const std::string kEmpty;
    return k < kFontNameCount ? String(kStringFirstFontName + k) : kEmpty;
}
