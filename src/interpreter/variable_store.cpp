#include "interpreter/variable_store.h"

#include <algorithm>
#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/common_event.h"
#include "data/compiled_text.h"
#include "data/data_cursor.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/text_encoding.h"
#include "interpreter/character_access.h"
#include "interpreter/variable_number.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_player.h"
#include "platform/crt.h"
#include "services/game_random.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

VariableStore Variables{VariableStore::Unsized{}};

namespace VN = VariableNumber;

namespace {

// Games from this data version on read a variable-database cell beyond the data count without
// growing the type first.
constexpr int kNoGrowOnReadVersion = 319;
// The system database's first type that sizes a series (type 14 + s sizes series s); the series
// are sized only when the system database has more types than this.
constexpr int kFirstSeriesSizeType = 14;
constexpr int kSeriesSizeTypesFrom = 15;
// Save formats: from 111 string variables carry an int32 length (before: int16).
constexpr int32_t kSaveFormatLongStrings = 111;
// Saves before format 125 hold compiled text in its older form (no length byte in a sequence).
constexpr int32_t kSaveFormatCurrentText = 125;
// The byte that starts a control sequence of compiled text.
constexpr unsigned char kControlSequenceMark = 0x01;
// Map ids are data numbers of the system database's map list. The bound keeps a bad map id (an
// event may name any number) from sizing the per-map table; real games stay far below it.
constexpr int kMaxSelfVariableMaps = 65536;
// Common-event counts a save may hold (the self-variable numbers address 0..9,999 only).
constexpr int32_t kMaxSavedCommonEvents = 10000;
// Series counts a save may hold.
constexpr int32_t kMaxSavedSeries = 9999;
// The directions a character can face: keypad numbers 1..9.
constexpr int kLowestDirection = 1;
constexpr int kHighestDirection = 9;
constexpr int kDirectionDown = 2;
constexpr int kDirectionUp = 8;
constexpr int kDirectionNone = 5;
constexpr int kFirstUpperDiagonal = 7;
// The character properties, by number.
enum Property { kTileX, kTileY, kHalfTileX, kHalfTileY, kHeight, kShadow, kDirection, kPixelX, kPixelY, kGraphic };
// A map event chooses its page again before these properties change.
constexpr int kRefreshBeforeWrite = 1;

const std::string kErrorText = "<<ERROR>>";

// ---- Error messages ----

// The usual three lines: the message, the running position, the detail.
void StoreError(const std::string& message, const std::string& detail) {
    ShowErrorPopup(false, message, ExecutionPositionText(), detail);
}

// E1 and E2: a normal or spare variable beyond its series' size.
void ReportSeriesTooSmall(int number, int series, int index) {
    std::string text =
        series == 0
            ? platform::FormatText(
                  GetLocalizedText(u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"),
                  index + 1)
            : platform::FormatText(
                  GetLocalizedText(
                      u"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"),
                  series, index + 1);
    ShowErrorPopup(false, ExecutionPositionText(), text, IntToText(number));
}

// E9: a text stored where no text can go.
void ReportTextNotStorable(int number, const std::string& text) {
    StoreError(platform::FormatText(
                   GetLocalizedText(
                       u"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"),
                   number, text.c_str()),
               "");
}

void ReportOldCommonSelfRead() {
    StoreError(GetLocalizedText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), "");
}

void ReportNumberNotStorable(int number, int value) {
    StoreError(platform::FormatText(GetLocalizedText(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません"), number,
                                    value),
               "");
}

// ---- Splitting numbers ----

struct Cell {
    int t, d, f;
};

Cell SplitCell(int number, int base) {
    int offset = number - base;
    return {offset / 1000000, (offset % 1000000) / 100, offset % 100};
}

// The database a cell number addresses, with the base of its band; null outside the cell bands.
Database* CellDatabase(int number, Database* passed, int* base) {
    if (number >= VN::UserDatabaseCell && number < VN::VariableDatabaseCell) {
        *base = VN::UserDatabaseCell;
        return &UserDatabase;
    }
    if (number >= VN::VariableDatabaseCell && number < VN::UnusedDatabaseBand) {
        *base = VN::VariableDatabaseCell;
        return passed ? passed : &VariableDatabase;
    }
    if (number >= VN::SystemDatabaseCell && number < VN::DatabaseCellsEnd) {
        *base = VN::SystemDatabaseCell;
        return &SystemDatabase;
    }
    return nullptr;
}

// The catalogue texts of a failed cell write, by database: a number, then a text.
struct CellWriteErrors {
    const char16_t* number;
    const char16_t* text;
};

CellWriteErrors CellWriteErrorsOf(int base) {
    if (base == VN::UserDatabaseCell)
        return {u"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
                u"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"};
    if (base == VN::VariableDatabaseCell)
        return {u"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
                u"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"};
    return {u"システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
            u"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"};
}

// Reads of the variable database grow the type to the data first in older games (never for a
// database the caller passes, nor for a type that does not exist).
void GrowBeforeRead(Database& database, int base, const Cell& cell, Database* passed) {
    if (base != VN::VariableDatabaseCell || passed != nullptr) return;
    if (TheBasicSettings.DataVersion() >= kNoGrowOnReadVersion) return;
    if (cell.t < database.TypeCount() && database.DataCount(cell.t) <= cell.d) {
        database.SetDataCount(cell.t, cell.d + 1);
    }
}

// Writes grow the type to the data first; for a missing type SetDataCount says so.
void GrowBeforeWrite(Database& database, const Cell& cell) {
    if (database.DataCount(cell.t) <= cell.d) {
        database.SetDataCount(cell.t, cell.d + 1);
    }
}

// ---- The areas of the store ----

int SelfVariableMap() { return Variables.selfVariableMap == -1 ? CurrentMapId() : Variables.selfVariableMap; }

int32_t ReadMapSelf(int number) {
    int map = SelfVariableMap();
    int event = (number % 100000) / 10;
    int n = number % 10;
    const auto& maps = Variables.mapSelf;
    if (map < 0 || static_cast<size_t>(map) >= maps.size()) return 0;
    if (static_cast<size_t>(event) >= maps[map].size()) return 0;
    const auto& slots = maps[map][event];
    return static_cast<size_t>(n) < slots.size() ? slots[n] : 0;
}

void WriteMapSelf(int number, int value) {
    int map = SelfVariableMap();
    if (map < 0 || map >= kMaxSelfVariableMaps) return;
    size_t event = static_cast<size_t>((number % 100000) / 10);
    size_t n = static_cast<size_t>(number % 10);
    auto& maps = Variables.mapSelf;
    if (maps.size() <= static_cast<size_t>(map)) maps.resize(static_cast<size_t>(map) + 1);
    auto& events = maps[map];
    if (events.size() <= event) events.resize(event + 1);
    auto& slots = events[event];
    if (slots.size() <= n) slots.resize(n + 1, 0);
    slots[n] = value;
}

// Series s and index i of a normal or spare variable number; null when outside the series.
int32_t* SeriesSlot(VariableStore& store, int number, int* series, int* index) {
    *series = (number - VN::Normal) / VN::SeriesStride;
    *index = number % VN::SeriesStride;
    if (static_cast<size_t>(*series) >= store.series.size()) return nullptr;
    auto& values = store.series[*series];
    return static_cast<size_t>(*index) < values.size() ? &values[*index] : nullptr;
}

int32_t* CommonSelfSlot(VariableStore& store, int event, int n) {
    if (event < 0 || static_cast<size_t>(event) >= store.commonSelf.size()) return nullptr;
    auto& values = store.commonSelf[event];
    return n >= 0 && static_cast<size_t>(n) < values.size() ? &values[n] : nullptr;
}

// ---- Character properties ----

int ReadProperty(const Game_Character& c, int p) {
    switch (p) {
        case kTileX: return CharacterHalfTileX(c) / 2;
        case kTileY: return CharacterHalfTileY(c) / 2;
        case kHalfTileX: return CharacterHalfTileX(c);
        case kHalfTileY: return CharacterHalfTileY(c);
        case kHeight: return CharacterHeight(c);
        case kShadow: return CharacterShadow(c);
        case kDirection: return CharacterDirection(c);
        case kPixelX: return CharacterPixelOffsetX(c);
        case kPixelY: return CharacterPixelOffsetY(c);
        default: return 0;
    }
}

// A value an event computed, as the int the map keeps: a product or a difference outside the int
// range wraps (computed in 64 bits so that it never overflows).
int Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// The direction a character may take: 1..9; a character without diagonal directions turns odd
// values into down (and, in the party, 7 and 9 into up); 5 (no direction) becomes down.
int AllowedDirection(const Game_Character& c, int value, bool partyMember) {
    int direction = std::clamp(value, kLowestDirection, kHighestDirection);
    if (!CharacterMayFaceDiagonally(c)) {
        if (direction % 2 == 1)
            direction = partyMember && direction >= kFirstUpperDiagonal ? kDirectionUp : kDirectionDown;
    } else if (direction == kDirectionNone) {
        direction = kDirectionDown;
    }
    return direction;
}

// Writes property p (not the graphic); `member` is the party member, -1 for a map event.
void WriteProperty(Game_Character& c, int p, int value, int member) {
    if (member < 0 && (p == kShadow || p == kDirection)) RefreshCharacter(c, kRefreshBeforeWrite);
    switch (p) {
        case kTileX: SetCharacterHalfTileX(c, Wrapped(int64_t{value} * 2)); break;
        case kTileY: SetCharacterHalfTileY(c, Wrapped(int64_t{value} * 2)); break;
        case kHalfTileX: SetCharacterHalfTileX(c, value); break;
        case kHalfTileY: SetCharacterHalfTileY(c, value); break;
        case kHeight: SetCharacterHeight(c, value); break;
        case kShadow:
            // The shadow list keeps one byte per entry.
            SetCharacterShadow(c, static_cast<uint8_t>(value));
            if (member >= 0) SetPartyShadow(member, value);
            break;
        case kDirection: SetCharacterDirection(c, AllowedDirection(c, value, member >= 0)); break;
        case kPixelX: MoveCharacterByPixels(c, Wrapped(int64_t{value} - CharacterPixelOffsetX(c)), 0); break;
        case kPixelY: MoveCharacterByPixels(c, 0, Wrapped(int64_t{value} - CharacterPixelOffsetY(c))); break;
        default: break;
    }
}

void WriteGraphic(Game_Character& c, const std::string& file, bool mapEvent) {
    if (mapEvent) RefreshCharacter(c, kRefreshBeforeWrite);
    SetCharacterGraphic(c, file);
    ShellState.EventSpriteRefreshPending = 1;
}

// ---- The four accessors, before the self-variable map is put back ----

int32_t ReadNumber(int v, Database* passed) {
    if (v < VN::LiteralEnd) return v;
    if (v < VN::OldCommonSelf) return ReadMapSelf(v);
    if (v < VN::ThisCommonSelf) {
        ReportOldCommonSelfRead();
        return 0;
    }
    if (v < VN::Normal) return 0;
    if (v < VN::SeriesEnd) {
        int s, i;
        const int32_t* slot = SeriesSlot(Variables, v, &s, &i);
        return slot ? *slot : 0;
    }
    if (v < VN::StringEnd) {
        StoreError(platform::FormatText(GetLocalizedText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), v), "");
        return -1;
    }
    if (v < VN::Random) return 0;
    if (v < VN::RandomEnd) {
        uint32_t range = static_cast<uint32_t>(v - VN::Random) + 1;
        return static_cast<int32_t>(GameRandom(kRandomNext) % range);
    }
    if (v < VN::EventProperty) return ReadSystemNumber(Variables, v % 1000000);
    if (v < VN::PartyProperty) {
        const Game_Event* event = FindMapEvent((v - VN::EventProperty) / 10);
        return event ? ReadProperty(*event, v % 10) : 0;
    }
    if (v < VN::ThisCharacterProperty) {
        const Game_Character* member = PartyMember((v - VN::PartyProperty) / 10);
        return member ? ReadProperty(*member, v % 10) : -1;
    }
    if (v < VN::CommonSelf) return 0;
    if (v < VN::CommonSelfEnd) {
        int n = v % 100;
        if (VN::IsCommonSelfString(n)) return 0;
        const int32_t* slot = CommonSelfSlot(Variables, (v % 1000000) / 100, n);
        return slot ? *slot : 0;
    }
    int base = 0;
    Database* database = CellDatabase(v, passed, &base);
    if (!database) return 0;
    Cell cell = SplitCell(v, base);
    GrowBeforeRead(*database, base, cell, passed);
    return GetDatabaseInt(*database, cell.t, cell.d, cell.f);
}

void WriteNumber(int v, int value, Database* passed) {
    if (v < VN::LiteralEnd) return;
    if (v < VN::OldCommonSelf) return WriteMapSelf(v, value);
    if (v < VN::Normal) return;
    if (v < VN::SeriesEnd) {
        int s, i;
        int32_t* slot = SeriesSlot(Variables, v, &s, &i);
        if (slot)
            *slot = value;
        else
            ReportSeriesTooSmall(v, s, i);
        return;
    }
    if (v < VN::System) return;
    if (v < VN::EventProperty) return WriteSystemNumber(Variables, v % 1000000, value);
    if (v < VN::PartyProperty) {
        Game_Event* event = FindMapEvent((v - VN::EventProperty) / 10);
        if (event) WriteProperty(*event, v % 10, value, -1);
        return;
    }
    if (v < VN::ThisCharacterProperty) {
        int m = (v - VN::PartyProperty) / 10;
        Game_Character* member = PartyMember(m);
        if (member) WriteProperty(*member, v % 10, value, m);
        return;
    }
    if (v < VN::CommonSelf) return;
    if (v < VN::CommonSelfEnd) {
        int n = v % 100;
        if (VN::IsCommonSelfString(n)) {
            StoreError(GetLocalizedText(u"整数をコモンセルフの文字列域に代入しようとしました"), IntToText(v));
            return;
        }
        int32_t* slot = CommonSelfSlot(Variables, (v % 1000000) / 100, n);
        if (slot) *slot = value;
        return;
    }
    if (v < VN::UserDatabaseCell) return;
    int base = 0;
    Database* database = CellDatabase(v, passed, &base);
    if (!database) return ReportNumberNotStorable(v, value);
    Cell cell = SplitCell(v, base);
    GrowBeforeWrite(*database, cell);
    if (!SetDatabaseInt(*database, cell.t, cell.d, cell.f, value))
        StoreError(GetLocalizedText(CellWriteErrorsOf(base).number),
                   platform::FormatText(GetLocalizedText(u"格納先 %d"), v));
}

std::string ReadString(int v, Database* passed) {
    if (v >= VN::OldCommonSelf && v < VN::ThisCommonSelf) {
        ReportOldCommonSelfRead();
        return kErrorText;
    }
    if (v >= VN::String && v < VN::StringEnd) {
        size_t i = static_cast<size_t>(v % 1000000);
        return i < Variables.strings.size() ? Variables.strings[i] : std::string();
    }
    if (v >= VN::EventProperty && v < VN::PartyProperty) {
        const Game_Event* event = FindMapEvent((v - VN::EventProperty) / 10);
        return event && v % 10 == VN::GraphicProperty ? CharacterGraphic(*event) : kErrorText;
    }
    if (v >= VN::PartyProperty && v < VN::ThisCharacterProperty) {
        const Game_Character* member = PartyMember((v - VN::PartyProperty) / 10);
        return member && v % 10 == VN::GraphicProperty ? CharacterGraphic(*member) : kErrorText;
    }
    if (v >= VN::SystemString && v < VN::SystemStringEnd) return ReadSystemString(v % 100000);
    if (v >= VN::CommonSelf && v < VN::CommonSelfEnd) {
        int n = v % 100;
        if (!VN::IsCommonSelfString(n)) return kErrorText;
        size_t event = static_cast<size_t>((v % 1000000) / 100);
        size_t slot = static_cast<size_t>(n - VN::CommonSelfStringFirst);
        const auto& strings = Variables.commonSelfStrings;
        return event < strings.size() && slot < strings[event].size() ? strings[event][slot] : std::string();
    }
    int base = 0;
    Database* database = CellDatabase(v, passed, &base);
    if (!database) return kErrorText;
    Cell cell = SplitCell(v, base);
    GrowBeforeRead(*database, base, cell, passed);
    return GetDatabaseString(*database, cell.t, cell.d, cell.f);
}

void WriteString(int v, const std::string& text, Database* passed) {
    if (v >= VN::OldCommonSelf && v < VN::ThisCommonSelf) {
        StoreError(GetLocalizedText(u"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"), "");
        return;
    }
    if (v >= VN::String && v < VN::StringEnd) {
        size_t i = static_cast<size_t>(v % 1000000);
        if (Variables.strings.size() <= i) Variables.strings.resize(i + 1);
        Variables.strings[i] = text;
        return;
    }
    if (v >= VN::EventProperty && v < VN::PartyProperty && v % 10 == VN::GraphicProperty) {
        Game_Event* event = FindMapEvent((v - VN::EventProperty) / 10);
        if (event) WriteGraphic(*event, text, true);
        return;
    }
    if (v >= VN::PartyProperty && v < VN::ThisCharacterProperty && v % 10 == VN::GraphicProperty) {
        Game_Character* member = PartyMember((v - VN::PartyProperty) / 10);
        if (member) WriteGraphic(*member, text, false);
        return;
    }
    if (v >= VN::SystemString && v < VN::SystemStringEnd) return WriteSystemString(v % 100000, text);
    if (v >= VN::CommonSelf && v < VN::CommonSelfEnd) {
        int n = v % 100;
        if (!VN::IsCommonSelfString(n)) {
            StoreError(GetLocalizedText(u"文字列をコモンセルフの整数域に代入しようとしました"),
                       platform::FormatText(GetLocalizedText(u"格納先 %d"), v));
            return;
        }
        size_t event = static_cast<size_t>((v % 1000000) / 100);
        size_t slot = static_cast<size_t>(n - VN::CommonSelfStringFirst);
        auto& strings = Variables.commonSelfStrings;
        if (strings.size() <= event) strings.resize(event + 1);
        if (strings[event].size() <= slot) strings[event].resize(slot + 1);
        strings[event][slot] = text;
        return;
    }
    int base = 0;
    Database* database = CellDatabase(v, passed, &base);
    if (!database) return ReportTextNotStorable(v, text);
    Cell cell = SplitCell(v, base);
    GrowBeforeWrite(*database, cell);
    if (!SetDatabaseString(*database, cell.t, cell.d, cell.f, text))
        StoreError(GetLocalizedText(CellWriteErrorsOf(base).text), platform::FormatText(GetLocalizedText(u"格納先 %d"), v));
}

// ---- Save part C ----

// int32 length with the NUL, the bytes, the NUL; a text beyond the saved limit is cut first.
void WriteSavedString(const std::string& text) {
    size_t length = CompiledTextCut(text, kMaxSavedStringBytes);
    SaveDataCursor.WriteInt32(static_cast<int32_t>(length + 1));
    SaveDataCursor.WriteBytes(text.data(), length);
    SaveDataCursor.WriteInt8(0);
}

bool ReadSavedString(std::string& out) {
    bool read = SaveFormatVersion >= kSaveFormatLongStrings ? SaveDataCursor.ReadString32(out)
                                                            : SaveDataCursor.ReadString16(out);
    if (read && SaveFormatVersion < kSaveFormatCurrentText) out = UpgradeCompiledText(std::move(out));
    return read;
}

}  // namespace

// ---- VariableStore ----

VariableStore::VariableStore() : state(&CurrentScreenState) { Reset(); }

VariableStore::VariableStore(Unsized) : state(&CurrentScreenState) {}

void VariableStore::Reset() {
    selfVariableMap = -1;
    mapSelf.clear();
    strings.clear();
    size_t commonEvents = CommonEventList.size();
    commonSelf.assign(commonEvents, std::vector<int32_t>(VN::CommonSelfCount, 0));
    commonSelfStrings.assign(commonEvents, std::vector<std::string>(VN::CommonSelfStringCount));
    series.assign(VN::SeriesCount, {});
    if (SystemDatabase.TypeCount() > kSeriesSizeTypesFrom) {
        for (int s = 0; s < VN::SeriesCount; ++s)
            series[s].assign(static_cast<size_t>(std::max(SystemDatabase.DataCount(kFirstSeriesSizeType + s), 0)), 0);
    }
}

int32_t* VariableStore::Locate(int32_t number, int commonEvent) {
    if (number >= VN::Normal && number < VN::SeriesEnd) {
        int s, i;
        return SeriesSlot(*this, number, &s, &i);
    }
    if (number >= VN::ThisCommonSelf && number < VN::ThisCommonSelf + VN::CommonSelfCount) {
        int n = number % 100;
        return VN::IsCommonSelfString(n) ? nullptr : CommonSelfSlot(*this, commonEvent, n);
    }
    int base = 0;
    Database* database = CellDatabase(number, nullptr, &base);
    if (!database) return nullptr;
    Cell cell = SplitCell(number, base);
    return database->IntFieldSlot(cell.t, cell.d, cell.f);
}

void VariableStore::WriteSave() const {
    SaveCursor& out = SaveDataCursor;
    out.WriteInt32(static_cast<int32_t>(GameRandom(kRandomRead)));
    out.WriteInt32(static_cast<int32_t>(mapSelf.size()));
    for (const auto& events : mapSelf) {
        out.WriteInt32(static_cast<int32_t>(events.size()));
        for (const auto& values : events) {
            // Each event holds its ten self variables at most.
            size_t n = std::min<size_t>(values.size(), UINT8_MAX);
            out.WriteUint8(static_cast<uint8_t>(n));
            for (size_t k = 0; k < n; ++k) out.WriteInt32(values[k]);
        }
    }
    out.WriteInt32(static_cast<int32_t>(series.size()));
    for (const auto& values : series) {
        out.WriteInt32(static_cast<int32_t>(values.size()));
        for (int32_t value : values) out.WriteInt32(value);
    }
    out.WriteInt32(static_cast<int32_t>(strings.size()));
    for (const std::string& text : strings) WriteSavedString(text);
    out.WriteInt32(static_cast<int32_t>(commonSelf.size()));
    for (const auto& values : commonSelf) {
        size_t n = std::min<size_t>(values.size(), UINT8_MAX);
        out.WriteUint8(static_cast<uint8_t>(n));
        for (size_t k = 0; k < n; ++k) out.WriteInt32(values[k]);
    }
    out.WriteInt32(static_cast<int32_t>(commonSelfStrings.size()));
    for (const auto& texts : commonSelfStrings) {
        size_t n = std::min<size_t>(texts.size(), UINT8_MAX);
        out.WriteUint8(static_cast<uint8_t>(n));
        for (size_t k = 0; k < n; ++k) WriteSavedString(texts[k]);
    }
}

namespace {

// Charges a list of `count` items of T that replaces or enlarges `list` (nothing for one that
// stays as large as it is): the new block is taken before the old one is given back.
template <typename T>
bool ChargeList(const std::vector<T>& list, int64_t count) {
    if (count >= 0 && static_cast<size_t>(count) <= list.capacity()) return true;
    return SaveDataCursor.ChargeBlock(count, sizeof(T));
}

}  // namespace

bool VariableStore::ReadSave(bool restoreRandom) {
    SaveCursor& in = SaveDataCursor;
    // Every count is checked against the bytes left before anything is sized from it: each item
    // it counts takes at least the bytes given to FitsCount, so a damaged count fails here
    // instead of asking for memory the data could never fill. What the lists take is charged to
    // the save's memory budget before they are made: an empty event of one stored byte is a list
    // of 24.
    int32_t randomState = 0;
    if (!in.ReadInt32(randomState)) return false;
    if (restoreRandom) GameRandom(kRandomSet, static_cast<uint32_t>(randomState));

    int32_t maps = 0;
    if (!in.ReadInt32(maps) || !in.FitsCount(maps, 4) || !ChargeList(mapSelf, maps)) return false;
    mapSelf.resize(static_cast<size_t>(maps));
    for (auto& events : mapSelf) {
        int32_t count = 0;
        if (!in.ReadInt32(count) || !in.FitsCount(count, 1) || !ChargeList(events, count)) return false;
        events.resize(static_cast<size_t>(count));
        for (auto& values : events) {
            uint8_t n = 0;
            if (!in.ReadUint8(n) || !in.FitsCount(n, 4) || !ChargeList(values, n)) return false;
            values.resize(n);
            for (int32_t& value : values)
                if (!in.ReadInt32(value)) return false;
        }
    }

    int32_t seriesCount = 0;
    if (!in.ReadInt32(seriesCount)) return false;
    if (seriesCount > kMaxSavedSeries || !in.FitsCount(seriesCount, 4)) {
        in.overrun = true;
        return false;
    }
    if (!ChargeList(series, seriesCount)) return false;
    series.resize(static_cast<size_t>(seriesCount));
    for (auto& values : series) {
        int32_t count = 0;
        if (!in.ReadInt32(count) || !in.FitsCount(count, 4) || !ChargeList(values, count)) return false;
        if (values.size() < static_cast<size_t>(count)) values.resize(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k)
            if (!in.ReadInt32(values[k])) return false;
        std::fill(values.begin() + count, values.end(), 0);
    }

    int32_t stringCount = 0;
    int32_t lengthBytes = SaveFormatVersion >= kSaveFormatLongStrings ? 4 : 2;
    if (!in.ReadInt32(stringCount) || !in.FitsCount(stringCount, lengthBytes) || !ChargeList(strings, stringCount))
        return false;
    if (strings.size() < static_cast<size_t>(stringCount)) strings.resize(static_cast<size_t>(stringCount));
    for (int32_t k = 0; k < stringCount; ++k)
        if (!ReadSavedString(strings[k])) return false;
    std::fill(strings.begin() + stringCount, strings.end(), std::string());

    size_t commonEvents = CommonEventList.size();
    int32_t count = 0;
    if (!in.ReadInt32(count)) return false;
    if (count > kMaxSavedCommonEvents || !in.FitsCount(count, 1)) {
        in.overrun = true;
        return false;
    }
    const int64_t commonSize = static_cast<int64_t>(std::max(commonEvents, static_cast<size_t>(count)));
    // The events the save lacks get a full set of self variables.
    if (!ChargeList(commonSelf, commonSize) ||
        !in.ChargeBlock(commonSize - count, HeapBlockBytes(VN::CommonSelfCount * 4)))
        return false;
    commonSelf.resize(static_cast<size_t>(commonSize));
    for (size_t c = static_cast<size_t>(count); c < commonSelf.size(); ++c) commonSelf[c].assign(VN::CommonSelfCount, 0);
    for (int32_t c = 0; c < count; ++c) {
        uint8_t n = 0;
        if (!in.ReadUint8(n) || !in.FitsCount(n, 4) || !ChargeList(commonSelf[c], n)) return false;
        commonSelf[c].resize(n);
        for (int32_t& value : commonSelf[c])
            if (!in.ReadInt32(value)) return false;
    }

    if (!in.ReadInt32(count)) return false;
    if (count > kMaxSavedCommonEvents || !in.FitsCount(count, 1)) {
        in.overrun = true;
        return false;
    }
    const int64_t stringsSize = static_cast<int64_t>(std::max(commonEvents, static_cast<size_t>(count)));
    if (!ChargeList(commonSelfStrings, stringsSize) ||
        !in.ChargeBlock(stringsSize - count, HeapBlockBytes(VN::CommonSelfStringCount * sizeof(std::string))))
        return false;
    commonSelfStrings.resize(static_cast<size_t>(stringsSize));
    for (size_t c = static_cast<size_t>(count); c < commonSelfStrings.size(); ++c)
        commonSelfStrings[c].assign(VN::CommonSelfStringCount, std::string());
    for (int32_t c = 0; c < count; ++c) {
        uint8_t n = 0;
        if (!in.ReadUint8(n) || !in.FitsCount(n, lengthBytes) || !ChargeList(commonSelfStrings[c], n)) return false;
        commonSelfStrings[c].resize(n);
        for (std::string& text : commonSelfStrings[c])
            if (!ReadSavedString(text)) return false;
    }
    return !in.overrun;
}

// ---- The accessors ----

int GetNumberVariable(int number, Database* database) {
    int32_t value = ReadNumber(number, database);
    if (number < VN::UserDatabaseCell) Variables.selfVariableMap = -1;
    return value;
}

void SetNumberVariable(int number, int value, Database* database) {
    WriteNumber(number, value, database);
    if (number < VN::UserDatabaseCell) Variables.selfVariableMap = -1;
}

std::string GetStringVariable(int number, Database* database) { return ReadString(number, database); }

void SetStringVariable(int number, const std::string& text, Database* database) {
    WriteString(number, text, database);
    Variables.selfVariableMap = -1;
}

bool IsNumericVariable(int number) {
    if (number >= VN::ThisCommonSelf + VN::CommonSelfStringFirst &&
        number < VN::ThisCommonSelf + VN::CommonSelfStringFirst + VN::CommonSelfStringCount)
        return false;
    if (number >= VN::CommonSelf && number < VN::CommonSelfEnd && VN::IsCommonSelfString(number % 100)) return false;
    if (number >= VN::String && number < VN::StringEnd) return false;
    if (number >= VN::EventProperty && number < VN::ThisCharacterPropertyEnd && number % 10 == VN::GraphicProperty)
        return false;
    if (number >= VN::SystemString && number < VN::SystemStringEnd) return false;
    int base = 0;
    Database* database = CellDatabase(number, nullptr, &base);
    if (!database) return true;
    Cell cell = SplitCell(number, base);
    return database->FieldKind(cell.t, cell.f) == 1;
}

bool DatabaseCellNumber(int32_t base, int t, int d, int f, int32_t* number) {
    if (t < 0 || t > kMaxCellType || d < 0 || d > kMaxCellData || f < 0 || f > kMaxCellField) return false;
    *number = base + t * 1000000 + d * 100 + f;
    return true;
}

size_t CompiledTextCut(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    size_t at = 0;
    while (at < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t step = 1;
        if (lead == kControlSequenceMark && at + 1 < text.size()) {
            // A control sequence: the mark, then its length byte counting what follows the mark. A
            // length the compiler never writes is stepped over as one byte.
            size_t length = static_cast<unsigned char>(text[at + 1]);
            if (length >= 2) step = length + 1;
        } else if (lead >= 0xF0) {
            step = 4;
        } else if (lead >= 0xE0) {
            step = 3;
        } else if (lead >= 0xC0) {
            step = 2;
        }
        if (at + step > maxBytes) break;
        at += step;
    }
    return at;
}
