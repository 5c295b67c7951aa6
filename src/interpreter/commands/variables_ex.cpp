// Command 124: a variable set from a value of the game: a property of a character, what lies at a
// map position, one of a list of other values (sound, input, the running events, memory...) or a
// property of a picture, combined into the target with the set-variable command's assignments.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "interpreter/character_access.h"
#include "interpreter/command_arguments.h"
#include "interpreter/commands/map.h"
#include "interpreter/commands/variables.h"
#include "interpreter/variable_number.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "pictures/picture_commands.h"
#include "platform/crt.h"
#include "platform/input.h"
#include "platform/memory_info.h"
#include "services/input_state.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"

// Reads one number out of the running game and folds it into a variable. CmdSetVariableEx unpacks
// the option word, resolves the target and hands the source arguments to ReadCharacter,
// ReadPosition, ReadOther or the picture lookup. The number that comes back goes through
// AssignClamped and an optional six-digit clamp into StoreNumber. The readers answer a missing
// thing with a number such as -1 or 0 instead of failing, and which one can depend on the data
// version. This flag carries over between calls: it turns false once the outside-map notice has
// been shown.
bool OutsidePositionNoticePending = true;

namespace {

// The arguments: target, option word, then two source arguments whose meaning depends on the
// source.
constexpr size_t kArgTarget = 1;
constexpr size_t kArgOptions = 2;
// For a character, A names who and B the property code; for a position they are X and Y; for the
// other values A is the code and B is not read; for a picture, A is its number and B the property.
constexpr size_t kArgSourceA = 3;
constexpr size_t kArgSourceB = 4;

// The option word.
constexpr uint32_t kOptionSixDigits = 1u << 0;
constexpr uint32_t kOptionTargetIndirect = 1u << 4;
constexpr uint32_t kOptionHalfTiles = 1u << 5;
// The fields sit side by side above the low flag byte: assignment in bits 8 to 11, source in 12 to
// 15, position code in 16 to 23. An option word of 0x52120 means position code 5, source 2,
// assignment 1 and half-tile addressing.
constexpr int kAssignmentShift = 8;
constexpr int kSourceShift = 12;
constexpr int kPositionCodeShift = 16;
constexpr uint32_t kNibble = 0xF;
constexpr uint32_t kByteMask = 0xFF;
// Assignment codes from here on store nothing.
constexpr int kFirstSilentAssignment = 9;

// Source numbers outside 1 to 4 end the command without reading, refreshing or storing anything.
enum Source { kSourceCharacter = 1, kSourcePosition = 2, kSourceOther = 3, kSourcePicture = 4 };

// Data versions of the version-dependent readings.
constexpr int kNoPageIsMinusOneVersion = 230;
constexpr int kErasedReadsMinusOneVersion = 321;
// The last version that stays silent, so the notice starts with 230.
constexpr int kOutsideNoticeAfterVersion = 229;
// With half-tile addressing, versions from 203 up to 317 read the terrain tag of the tile row.
constexpr int kTileRowTagFirstVersion = 203;
constexpr int kTileRowTagEndVersion = 318;

constexpr int kLayerCount = 3;
constexpr int kTopLayer = kLayerCount - 1;
// Autotiles are chips 1 to 31.
constexpr int kFirstAutotileChip = 1;
constexpr int kLastAutotileChip = 31;

// The stored value of "what the main interpreter runs" for a common event: this plus its number.
constexpr int32_t kCommonEventRunning = 500000;
constexpr int kBytesPerMegabyte = 1 << 20;

// Language numbers by code-page slot: 1 Japanese, 2 English, 3 German, 4 Simplified Chinese,
// 5 Traditional Chinese, 6 Korean, 0 none.
constexpr std::array<int, 10> kSlotLanguage{1, 1, 6, 5, 4, 2, 3, 0, 0, 0};
constexpr int kCodePageSlotModulus = 100;

int DataVersion() {
    return TheBasicSettings.DataVersion();
}

// Saturates instead of wrapping, so sums and doublings made in 64 bits come back as the nearest
// 32-bit value: 2 * 2000000000 becomes 2147483647.
int32_t ToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// ---- Characters ----

enum CharacterCode {
    // These numbers come straight from the command's argument, so their order is fixed.
    // ReadCharacter also compares them as ranges and subtracts kCellsPerRow from the last cell
    // codes, so a code inserted in the middle would shift both.
    kTileX = 0,
    kTileY,
    kHalfTileX,
    kHalfTileY,
    kAltitude,
    kDirection,
    kScreenX,
    kScreenY,
    kShadow,
    kTerrainTag,
    kCharacterIdCode,
    kOnScreen,
    kActivePage,
    kStartType,
    kHitSizeX,
    kHitSizeY,
    kDrawnCell,
    kMoving,
    kCellsPerRow,
    kCellRows,
    kCellNow,
    kPixelOffsetX,
    kPixelOffsetY,
};

// A position in half tiles folded into the map; the map's size in tiles. An empty map gives 0.
int32_t TilePosition(int32_t halfTiles, int size) {
    if (size <= 0) return 0;
    // On a map 20 tiles wide, half tile 45 is tile 22 and folds to 2, and half tile -4 is tile -2
    // and folds to 18. Adding the size once covers positions down to one map length below zero;
    // the remainder of anything lower can stay negative.
    return static_cast<int32_t>((int64_t{size} + halfTiles / 2) % size);
}
int32_t HalfTilePosition(int32_t halfTiles, int size) {
    const int64_t span = 2LL * size;
    if (span <= 0) return 0;
    // On a map 20 tiles wide the span is 40, so -1 becomes 39 and 41 becomes 1. As with whole
    // tiles, a single span is added, which reaches one map length below zero.
    return static_cast<int32_t>((halfTiles + span) % span);
}

// Whether the character's cell lies on the screen or next to it.
bool IsOnScreen(const Game_Character& character) {
    const int64_t tile = TileSize;
    const int64_t mapWidth = tile * CurrentMapWidth(), mapHeight = tile * CurrentMapHeight();
    // Looping is passed as true whatever the map's own setting, unlike the kScreenX and kScreenY
    // readings, and the result is then reduced by the map's size in pixels.
    int64_t x = CharacterScreenX(character, true), y = CharacterScreenY(character, true);
    if (mapWidth > 0) x %= mapWidth;
    if (mapHeight > 0) y %= mapHeight;
    // The lower bound of 1 keeps the divisions below from dividing by zero.
    const int64_t scale = std::max(ScreenScale, 1);
    // The bounds are exclusive, and the bottom allows one tile more than the other sides. With
    // 32-pixel tiles and a 640 by 480 screen at scale 2, x from -31 to 351 and y from -31 to 303
    // count as on screen.
    return -tile < x && x < ScreenWidth / scale + tile && -tile < y && y < ScreenHeight / scale + 2 * tile;
}

int32_t ReadCharacter(EventInterpreter& self, int32_t who, int code) {
    Game_Character* found = self.FindCharacter(who);
    if (found == nullptr) return -1;
    Game_Character& character = *found;
    const bool isEvent = CharacterEventId(character) >= 0;
    // An erased event answers -1 for these codes only; its position, direction and the rest are
    // still read below. This has to come before the page tests, which would answer 0 for some of
    // the same codes.
    if (DataVersion() >= kErasedReadsMinusOneVersion && IsErasedMapEvent(character) &&
        (code == kActivePage || code == kStartType || code == kDrawnCell || code == kCellNow))
        return -1;
    // Page, start type and hit size exist only on events. This return is also what lets the switch
    // dereference `event` for those codes without a null test.
    if (code >= kActivePage && code <= kHitSizeY && !isEvent) return 0;
    // Only map events are asked for their page; one without an active page gives 0.
    auto* event = isEvent ? static_cast<Game_Event*>(&character) : nullptr;
    const bool noPage = event != nullptr && !EventHasActivePage(*event);
    // Start type is settled before the general rule on the next line, which would otherwise give 0
    // in every version.
    if (noPage && code == kStartType) return DataVersion() >= kNoPageIsMinusOneVersion ? -1 : 0;
    // kActivePage is left out of the range on purpose of the switch below: that reading refreshes
    // the character first, so the page state found above may no longer hold for it.
    if (noPage && code > kActivePage && code <= kMoving) return 0;
    switch (code) {
        case kTileX:
            return TilePosition(CharacterHalfTileX(character), CurrentMapWidth());
        case kTileY:
            return TilePosition(CharacterHalfTileY(character), CurrentMapHeight());
        case kHalfTileX:
            return HalfTilePosition(CharacterHalfTileX(character), CurrentMapWidth());
        case kHalfTileY:
            return HalfTilePosition(CharacterHalfTileY(character), CurrentMapHeight());
        case kAltitude:
            return CharacterHeight(character);
        case kDirection:
            return CharacterDirection(character);
        case kScreenX:
            return CharacterScreenX(character, MapLoopsX());
        case kScreenY:
            return CharacterScreenY(character, MapLoopsY());
        case kShadow:
            return CharacterShadowOrNone(character);
        case kTerrainTag:
            return CharacterTerrainTag(character);
        case kCharacterIdCode:
            return character.characterId;
        case kOnScreen:
            return IsOnScreen(character) ? 1 : 0;
        case kActivePage:
            RefreshCharacter(character, 1);
            // Pages are counted from 0 internally and from 1 in the command's result.
            return EventShownPage(*event) + 1;
        case kStartType:
            return EventStartType(*event);
        case kHitSizeX:
            return EventHitHalfSize(*event, 0);
        case kHitSizeY:
            return EventHitHalfSize(*event, 1);
        case kDrawnCell:
            return CharacterDrawnCell(character);
        case kMoving:
            return CharacterMovesNow(character) ? 1 : 0;
        case kCellsPerRow:
        case kCellRows:
        case kCellNow:
            // The three codes are consecutive, so the subtraction passes 0 for cells per row, 1
            // for rows and 2 for the current cell.
            return CharacterSpriteChipInfo(character, code - kCellsPerRow);
        case kPixelOffsetX:
            return CharacterHasSprite(character) ? CharacterPixelOffsetX(character) : 0;
        case kPixelOffsetY:
            return CharacterHasSprite(character) ? CharacterPixelOffsetY(character) : 0;
        default:
            return 0;
    }
}

// ---- Map positions ----

enum PositionCode {
    // The code is a byte of the option word. Each layer group spans three consecutive codes, so 5
    // to 7 are chips, 8 to 10 tags and 17 to 19 flags, with the autotile readings at 11 to 16.
    // ReadPosition recovers the layer or kind by subtracting the group's first code.
    kPositionTag = 0,
    kEventHere,
    kStandable,
    kStandableFree,
    kTopChip,
    kChipLayer0,
    kChipLayer2 = kChipLayer0 + 2,
    kTagLayer0,
    kTagLayer2 = kTagLayer0 + 2,
    kAutotileFirst,
    kAutotileChip = kAutotileFirst + 5,
    kFlagsLayer0,
    kFlagsLayer2 = kFlagsLayer0 + 2,
};

// A position of the command: in half tiles, or a tile addressed by its lower-left half tile.
struct MapPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool halfTiles = false;

    // The half tile the map is asked about.
    int32_t HalfX() const { return halfTiles ? x : ToInt32(2LL * x); }
    int32_t HalfY() const { return halfTiles ? y : ToInt32(2LL * y); }
};

// In test play: a position outside the map is reported once per run (the command goes on).
void ReportOutsidePosition(const MapPosition& at) {
    // Each of these conditions leaves the pending flag alone, so a later call can still report.
    if (TestPlay == 0 || !OutsidePositionNoticePending || (PosErrorStopFlags & 1) != 0) return;
    // The limits use the same unit as the position: a map 20 tiles wide allows X up to 19 in tiles
    // and up to 39 in half tiles.
    const int64_t width = at.halfTiles ? 2LL * CurrentMapWidth() : CurrentMapWidth();
    const int64_t height = at.halfTiles ? 2LL * CurrentMapHeight() : CurrentMapHeight();
    if (at.x >= 0 && at.y >= 0 && at.x < width && at.y < height) return;
    // Tested before the flag is cleared, so an older data version does not use up the single
    // notice.
    if (DataVersion() <= kOutsideNoticeAfterVersion) return;
    OutsidePositionNoticePending = false;
    ShowErrorPopup(false,
                   GetLocalizedText(u"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です "
                                    u"(動作は可、このｴﾗｰは1度だけ表示されます)"),
                   platform::FormatText(GetLocalizedText(u"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"), at.x,
                                        at.y, ToInt32(width - 1), ToInt32(height - 1)),
                   ExecutionPositionText());
}

// The terrain tag of a chip on a layer: of the half tile, or the larger of the tile's lower half
// row.
int TagOnLayer(const MapPosition& at, int layer) {
    if (at.halfTiles) return ChipTerrainTag(MapChipAt(at.x, at.y, layer));
    // For tile (5, 3) the row is 7, and the half tiles compared are (10, 7) and (11, 7).
    const int32_t x = at.HalfX(), row = ToInt32(int64_t{at.HalfY()} + 1);
    return std::max(ChipTerrainTag(MapChipAt(x, row, layer)), ChipTerrainTag(MapChipAt(ToInt32(x + 1LL), row, layer)));
}

int32_t PositionTag(const MapPosition& at) {
    if (!at.halfTiles) return MapTerrainTagAt(at.HalfX(), at.HalfY());
    const int version = DataVersion();
    // These versions pass half-tile coordinates to the same lookup that whole tiles use; versions
    // before and after take the layer search below.
    if (version >= kTileRowTagFirstVersion && version < kTileRowTagEndVersion) return MapTerrainTagAt(at.x, at.y);
    // The first tag other than 0 wins from the top down, so tags 0, 4 and 2 on layers 2, 1 and 0
    // give 4. Only when all are 0 is the result 0.
    for (int layer = kTopLayer; layer >= 0; --layer) {
        const int tag = ChipTerrainTag(MapChipAt(at.x, at.y, layer));
        if (tag != 0) return tag;
    }
    return 0;
}

bool Standable(const MapPosition& at) {
    return at.halfTiles ? MapPointPassable(at.x, at.y) : MapTilePassable(at.x, at.y);
}

// The top layer whose chip satisfies `holds` (layer 0 when none does).
template <typename Test>
int TopLayerWhere(const MapPosition& at, Test holds) {
    // Layer 0 is returned without being tested, so a caller that needs the condition to hold must
    // check the chip again, as AutotileReading does.
    int layer = kTopLayer;
    while (layer > 0 && !holds(MapChipAt(at.HalfX(), at.HalfY(), layer))) --layer;
    return layer;
}

bool IsAutotileChip(int chip) {
    return chip >= kFirstAutotileChip && chip <= kLastAutotileChip;
}

int32_t AutotileReading(const MapPosition& at, int kind) {
    const int layer = TopLayerWhere(at, IsAutotileChip);
    const int chip = MapChipAt(at.HalfX(), at.HalfY(), layer);
    if (!IsAutotileChip(chip)) return -1;
    const int32_t value = MapAutotileInfo(kind, chip, at.HalfX(), at.HalfY(), layer, at.halfTiles);
    // Only the last autotile kind yields a chip number that needs converting; the other kinds, and
    // the -1 of a failed reading, go back as they are.
    if (value == -1 || kind + kAutotileFirst != kAutotileChip) return value;
    return ConvertCommandChipNumber(value, -1);
}

// The chip's flags in the command's bit order: above, row level, transparent, bush, counter.
int32_t RepackedFlags(int chip) {
    int flags = 0;
    if (!ChipTileFlags(chip, flags)) return -1;
    // The position in this table is the bit in the result. Flags 0x110 match entries 0 and 1 and
    // pack to 3; flags 0x90 match entries 0 and 4 and pack to 17.
    static constexpr std::array<int32_t, 5> kOrder{0x10, 0x100, 0x200, 0x40, 0x80};
    int32_t packed = 0;
    for (size_t bit = 0; bit < kOrder.size(); ++bit)
        if (flags & kOrder[bit]) packed |= 1 << bit;
    return packed;
}

int32_t ReadPosition(const MapPosition& at, int code) {
    // Runs before any reading but never stops one: the value for an outside position is whatever
    // the lookups below return.
    ReportOutsidePosition(at);
    const int32_t hx = at.HalfX(), hy = at.HalfY();
    switch (code) {
        case kPositionTag:
            return PositionTag(at);
        case kEventHere:
            // Gets the raw coordinates plus their unit, whereas the chip lookups below take half
            // tiles.
            return MapEventIdAt(at.x, at.y, at.halfTiles);
        case kStandable:
            return Standable(at) ? 1 : 0;
        case kStandableFree:
            return Standable(at) && MapFreeForPlayer(hx, hy) ? 1 : 0;
        case kTopChip: {
            const int layer = TopLayerWhere(at, [](int chip) { return chip > 0; });
            return ConvertCommandChipNumber(MapChipAt(hx, hy, layer), -1);
        }
        default:
            break;
    }
    if (code >= kChipLayer0 && code <= kChipLayer2)
        return ConvertCommandChipNumber(MapChipAt(hx, hy, code - kChipLayer0), -1);
    if (code >= kTagLayer0 && code <= kTagLayer2) return TagOnLayer(at, code - kTagLayer0);
    if (code >= kAutotileFirst && code <= kAutotileChip) return AutotileReading(at, code - kAutotileFirst);
    if (code >= kFlagsLayer0 && code <= kFlagsLayer2) return RepackedFlags(MapChipAt(hx, hy, code - kFlagsLayer0));
    return 0;
}

// ---- Other values ----

enum OtherCode {
    kMapId = 0,
    kBgmEntry,
    kBgsEntry,
    kBgmPosition,
    kBgsPosition,
    kBgmLength,
    kBgsLength,
    kDecideKey,
    kCancelKey,
    kSubKey,
    kWheel,
    kMouseMoveX,
    kMouseMoveY,
    kEventUnderMouse,
    kThisMapEvent,
    kMapWidth,
    kMapHeight,
    kThisCommonEvent,
    kMainRunning,
    kMainLine,
    kMouseX,
    kMouseY,
    kWorkingSet,
    kFreeMemory,
    kLanguage,
    kTilesetNumber,
    kEventCount,
    kPadIsXInput,
};

// The playing entry of a music kind; -1 when none plays or it is a temporary entry.
int32_t MusicEntry(int kind) {
    const int32_t id = kind == kSoundBgm ? CurrentScreenState.currentBgm : CurrentScreenState.currentBgs;
    // Temporary entries are numbered from FirstTemporaryEntry upward, so one comparison excludes
    // them all.
    if (id < 0 || id >= SoundManager.FirstTemporaryEntry(kind)) return -1;
    return id;
}

int32_t KeyState(int key) {
    const InputState& input = TheInputState;
    const size_t k = static_cast<size_t>(key);
    // Tested ahead of the held state, so a key that is both pressed and held reads 2, not 1.
    if (input.gameKeyPressed[k]) return 2;
    return input.gameKeyHeld[k] ? 1 : 0;
}

// The deepest call of the main interpreter, or null when it runs nothing.
const EventInterpreter* MainDeepestCall() {
    const EventInterpreter* at = &CurrentScreenState.mainInterpreter;
    // Checked apart from the loop, which tests only the children; callers must handle the null.
    if (!at->IsRunning()) return nullptr;
    while (!at->children.empty() && at->children.front().IsRunning()) at = &at->children.front();
    return at;
}

int32_t Megabytes(int64_t bytes) {
    return ToInt32(bytes / kBytesPerMegabyte);
}

int32_t LanguageOfCodePage() {
    // Only the last two decimal digits choose the slot: a byte of 105 gives slot 5, which the
    // table maps to 2, English.
    const int slot = TheBasicSettings.Byte(BasicSettings::kByteCodePage) % kCodePageSlotModulus;
    // Slots the table has no entry for name no language.
    return slot >= 0 && static_cast<size_t>(slot) < kSlotLanguage.size() ? kSlotLanguage[static_cast<size_t>(slot)] : 0;
}

int32_t ReadOther(const EventInterpreter& self, int code) {
    const InputState& input = TheInputState;
    switch (code) {
        case kMapId:
            return PendingOrCurrentMapId();
        case kBgmEntry:
            return MusicEntry(kSoundBgm);
        case kBgsEntry:
            return MusicEntry(kSoundBgs);
        case kBgmPosition:
            return SoundManager.MusicPositionMs(kSoundBgm);
        case kBgsPosition:
            return SoundManager.MusicPositionMs(kSoundBgs);
        case kBgmLength:
            return SoundManager.MusicLengthMs(kSoundBgm);
        case kBgsLength:
            return SoundManager.MusicLengthMs(kSoundBgs);
        case kDecideKey:
            return KeyState(kGameDecide);
        case kCancelKey:
            return KeyState(kGameCancel);
        case kSubKey:
            return KeyState(kGameSub);
        case kWheel:
            return input.mouseWheel;
        case kMouseMoveX:
            return input.mouseDX;
        case kMouseMoveY:
            return input.mouseDY;
        case kEventUnderMouse:
            // The mouse is relative to the screen, so the map's display offset is added to get a
            // pixel on the map.
            return MapEventIdAtPixel(ToInt32(int64_t{MapDisplayPixelX()} + input.mouseX),
                                     ToInt32(int64_t{MapDisplayPixelY()} + input.mouseY));
        case kThisMapEvent:
            return self.mapEventId;
        case kMapWidth:
            return CurrentMapWidth();
        case kMapHeight:
            return CurrentMapHeight();
        case kThisCommonEvent:
            return self.commonEventId;
        case kMainRunning: {
            const EventInterpreter* deepest = MainDeepestCall();
            if (deepest == nullptr) return -1;
            // Common event 12 reads as 500012, while a map event reads as its plain number, so one
            // variable can tell the two apart.
            return deepest->commonEventId >= 0 ? kCommonEventRunning + deepest->commonEventId : deepest->mapEventId;
        }
        case kMainLine: {
            const EventInterpreter* deepest = MainDeepestCall();
            return deepest == nullptr ? -1 : deepest->pc;
        }
        case kMouseX:
            return input.mouseX;
        case kMouseY:
            return input.mouseY;
        case kWorkingSet:
            return Megabytes(platform::ReadMemory().residentBytes);
        case kFreeMemory:
            return Megabytes(platform::ReadMemory().availableBytes);
        case kLanguage:
            return LanguageOfCodePage();
        case kTilesetNumber:
            return CurrentTilesetNumber();
        case kEventCount:
            return MapEventCount();
        case kPadIsXInput:
            // No pad gives -1, which keeps it distinct from the 0 of a connected pad that is not
            // XInput.
            if (!platform::IsPadConnected()) return -1;
            return input.padIsXInput ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace

bool CmdSetVariableEx(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgOptions));
    int32_t target = IntArg(command, kArgTarget);
    // Serves twice: as the name of the real target when the indirect option is set, and otherwise
    // as the old value the assignment works on.
    int32_t current = self.ResolveNumberArg(target);
    if (options & kOptionTargetIndirect) {
        // A small number in the target variable names a normal variable.
        target = current < VariableNumber::LiteralEnd ? ToInt32(int64_t{current} + VariableNumber::Normal) : current;
        // Read again because the assignment needs the old value of the variable now named, not of
        // the one that named it. If the argument's variable holds 7, this reads normal variable 7.
        current = self.ResolveNumberArg(target);
    }

    const int source = static_cast<int>((options >> kSourceShift) & kNibble);
    int32_t value = 0;
    switch (source) {
        case kSourceCharacter:
            // Both arguments are passed as written; unlike the position's X and Y and the picture
            // number, the character number is not resolved here.
            value = ReadCharacter(self, IntArg(command, kArgSourceA), IntArg(command, kArgSourceB));
            break;
        case kSourcePosition: {
            MapPosition at;
            at.x = self.ResolveNumberArg(IntArg(command, kArgSourceA));
            at.y = self.ResolveNumberArg(IntArg(command, kArgSourceB));
            at.halfTiles = (options & kOptionHalfTiles) != 0;
            value = ReadPosition(at, static_cast<int>((options >> kPositionCodeShift) & kByteMask));
            break;
        }
        case kSourceOther:
            value = ReadOther(self, IntArg(command, kArgSourceA));
            break;
        case kSourcePicture:
            value = GetPicturePropertyByNumber(self.ResolveNumberArg(IntArg(command, kArgSourceA)),
                                               IntArg(command, kArgSourceB));
            break;
        default:
            return true;
    }
    // Comes before the check for silent assignments, so codes 9 to 15 still request a refresh
    // although they store nothing.
    RequestMapRefresh();

    const int assignment = static_cast<int>((options >> kAssignmentShift) & kNibble);
    if (assignment >= kFirstSilentAssignment) return true;
    const int32_t result = AssignClamped(assignment, current, value);
    // The six-digit limit applies to the combined result, not to the value read, so adding to a
    // variable near the limit is clamped as well.
    self.StoreNumber(target, ClampToSixDigits((options & kOptionSixDigits) != 0, result));
    return true;
}
