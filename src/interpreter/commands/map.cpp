#include "interpreter/commands/map.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "interpreter/character_access.h"
#include "interpreter/command_arguments.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_number.h"
#include "map/game_character.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/map_arithmetic.h"
#include "map/tile_edits.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace {

// ---- Place-move (130) ----

// Argument 1 read as a literal first.
constexpr int32_t kMovePlayerLiteral = -1;
constexpr int32_t kMoveThisEventLiteral = -2;
constexpr int32_t kMoveStoredPlace = -10001;
// A resolved target of this value or less makes the command do nothing.
constexpr int32_t kMoveNothingBelow = -1000;
// The options (int argument 5) exist when the command has more than five int arguments.
constexpr size_t kMoveArgumentsWithoutOptions = 5;
constexpr int32_t kMoveHalfTiles = 0x01;
// Transition kinds of option bits 4-7.
constexpr int32_t kTransitionPlain = 1;
constexpr int32_t kTransitionFromEmpty = 2;
// Map id -1 in argument 4: the current map.
constexpr int32_t kCurrentMap = -1;
// System database type 7: stored places (map, x, y in tiles).
constexpr int kStoredPlaceType = 7;

// The screen transition of a place-move with option bits.
void StartMoveTransition(int32_t options) {
    const int32_t kind = (options >> 4) & 0x0F;
    if (kind == kTransitionFromEmpty) ShellState.transitionCapturePending = 1;
    if (kind != kTransitionPlain && kind != kTransitionFromEmpty) return;
    if (ShellState.windowOpen != 0 || ShellState.transitionActive != 0) return;
    // The transition fades from the screen as drawn now, whatever an earlier prepare captured.
    ShellState.PrepareTransition();
    ShellState.ExecuteTransition();
}

// Half tiles from a command's tile or half-tile value; values from variables may be any int.
int32_t ToHalfTiles(int32_t value, bool halfTiles) {
    return halfTiles ? value : SaturateInt32(int64_t{value} * 2);
}

// ---- Move route (201) ----

// From this data version a given route is prepared for its character before it runs.
constexpr int kRouteRebaseVersion = 230;

// ---- Party (270) ----

constexpr int kPartySlots = 1 + kFollowerCount;
enum PartyOperation : int32_t {
    kPartyRemove = 0,
    kPartyInsert = 1,
    kPartyReplace = 2,
    kPartyRemoveByGraphic = 3,
    kPartyWhole = 4
};
enum PartyWholeOperation : int32_t {
    kPartyCloseGaps = 0,
    kPartyRemoveAll = 1,
    kPartyGather = 2,
    kPartyMoveTogetherOn = 3,
    kPartyMoveTogetherOff = 4,
    kPartyHide = 5,
    kPartyShow = 6,
    kPartyRemember = 7,
    kPartyRestore = 8,
    kPartyFollowOn = 9,
    kPartyFollowOff = 10,
};
constexpr int32_t kPartyNameFromVariable = 0x100;
constexpr int16_t kHidden = 0;
constexpr int16_t kShown = 255;
// The escaped backslash of compiled text.
const char kCompiledBackslash[] = "\x01\x02\x01";
const char kErrorText[] = "<<ERROR>>";

// Party slot k: 0 the player, 1..5 the followers (null when the party lacks that follower).
Game_Character* PartySlot(int k) {
    if (k == 0) return &Player;
    return FindFollower(k - 1);
}

std::string SlotGraphic(int k) {
    const Game_Character* member = PartySlot(k);
    return member != nullptr ? CharacterGraphic(*member) : std::string();
}

void SetSlotGraphic(int k, const std::string& name) {
    if (Game_Character* member = PartySlot(k)) SetCharacterGraphic(*member, name);
}

// `text` with `search` replaced until none is left (a replacement may make a new one).
std::string ReplaceAllRepeatedly(std::string text, const std::string& search, const std::string& replacement) {
    while (text.find(search) != std::string::npos) text = ReplaceAll(text, search, replacement);
    return text;
}

// The graphic name of operations 1 to 3.
std::string PartyGraphicName(EventInterpreter& self, const EventCommand& command, int32_t options) {
    std::string name;
    if (options & kPartyNameFromVariable) {
        name = self.ResolveStringArg(IntArg(command, 3));
        // Argument 3 is no string variable: it names one through a number variable.
        if (name == kErrorText) name = self.ResolveStringArg(self.ResolveNumberArg(IntArg(command, 3)));
    } else {
        name = StringArg(command, 0);
    }
    name = ReplaceAllRepeatedly(name, kCompiledBackslash, "\\");
    return ReplaceAllRepeatedly(name, "\\\\", "\\");
}

void RunWholePartyOperation(int32_t operation) {
    switch (operation) {
        case kPartyCloseGaps: {
            std::array<std::string, kPartySlots> present;
            int count = 0;
            for (int k = 0; k < kPartySlots; ++k) {
                std::string graphic = SlotGraphic(k);
                if (!graphic.empty()) present[static_cast<size_t>(count++)] = std::move(graphic);
            }
            if (count == 0) return;
            for (int k = 0; k < kPartySlots; ++k) SetSlotGraphic(k, present[static_cast<size_t>(k)]);
            break;
        }
        case kPartyRemoveAll:
            for (int k = 0; k < kPartySlots; ++k) SetSlotGraphic(k, "");
            break;
        case kPartyGather:
            Player.ResetFollowers();
            break;
        case kPartyMoveTogetherOn:
        case kPartyMoveTogetherOff:
            Player.moveTogether = operation == kPartyMoveTogetherOn ? 1 : 0;
            Player.lastStepDirection = 0;
            break;
        case kPartyHide:
        case kPartyShow:
            for (int k = 0; k < kPartySlots; ++k)
                if (Game_Character* member = PartySlot(k)) member->opacity = operation == kPartyHide ? kHidden : kShown;
            break;
        case kPartyRemember: {
            std::vector<std::string>& memory = CurrentScreenState.partyGraphics;
            memory.clear();
            for (int k = 0; k < kPartySlots; ++k) memory.push_back(SlotGraphic(k));
            break;
        }
        case kPartyRestore: {
            const std::vector<std::string> memory = CurrentScreenState.partyGraphics;
            for (int k = 0; k < kPartySlots; ++k)
                SetSlotGraphic(k, static_cast<size_t>(k) < memory.size() ? memory[static_cast<size_t>(k)] : "");
            break;
        }
        case kPartyFollowOn:
        case kPartyFollowOff:
            CurrentScreenState.followersUsePlayerSpeed = operation == kPartyFollowOn ? 1 : 0;
            break;
        default:
            break;
    }
}

// ---- Shake and scroll (280, 281) ----

enum ShakeOperation : int32_t { kShakeVertical = 0, kShakeHorizontal = 1, kShakeStop = 2 };
enum ScrollOperation : int32_t { kScrollByOffset = 0, kScrollToPlayer = 1, kScrollLock = 2, kScrollUnlock = 3 };
constexpr int32_t kScrollWaits = 0x100;
constexpr int32_t kScrollInPixels = 0x200;
// The return to the player counts the screen as this many tiles, whatever its size.
constexpr int64_t kScrollLimitTilesX = 20;
constexpr int64_t kScrollLimitTilesY = 15;

// The display target of the return to the player on one axis, in quarter pixels.
int64_t ScrollTargetToPlayer(int32_t cell, int64_t screen, int32_t offset, int32_t mapTiles, bool loops,
                             int64_t limitTiles) {
    const int64_t t = TileSize;
    int64_t target = ((int64_t{cell} + 1) * t - screen - 2LL * offset) * 2;
    if (!loops) target = std::max<int64_t>(std::min<int64_t>(target, (mapTiles - limitTiles) * t * 4), 0);
    return target;
}

}  // namespace

bool CmdMove(EventInterpreter& self, const EventCommand& command) {
    const int32_t stored = IntArg(command, 1);
    const bool hasOptions = IntArgumentCount(command) > kMoveArgumentsWithoutOptions;
    const int32_t options = hasOptions ? IntArg(command, 5) : 0;
    const bool halfTiles = (options & kMoveHalfTiles) != 0;

    bool transfer = stored == kMovePlayerLiteral || stored == kMoveStoredPlace;
    int32_t characterArgument = kCharacterThisEvent;
    if (!transfer && stored != kMoveThisEventLiteral) {
        const int32_t id = self.ResolveNumberArg(stored);
        if (id <= kMoveNothingBelow) return true;
        transfer = id == kCharacterPlayer;
        // A resolved value is a character id; one that could be read as a variable names none.
        if (id >= VariableNumber::LiteralEnd) return true;
        characterArgument = id;
    }

    if (!transfer) {
        Game_Character* character = self.FindCharacter(characterArgument);
        if (character == nullptr) return true;
        character->MoveTo(self.ResolveNumberArg(IntArg(command, 2)), self.ResolveNumberArg(IntArg(command, 3)),
                          halfTiles);
    } else {
        if (ShellState.transferPending != 0 || ShellState.transitionActive != 0) return false;
        ShellState.transferPending = 1;
        int32_t map = CurrentMapId();
        int32_t x = 0;
        int32_t y = 0;
        if (stored == kMoveStoredPlace) {
            const int entry = self.ResolveNumberArg(IntArg(command, 2));
            map = self.ResolveNumberArg(GetDatabaseInt(SystemDatabase, kStoredPlaceType, entry, 0));
            x = ToHalfTiles(self.ResolveNumberArg(GetDatabaseInt(SystemDatabase, kStoredPlaceType, entry, 1)), false);
            y = ToHalfTiles(self.ResolveNumberArg(GetDatabaseInt(SystemDatabase, kStoredPlaceType, entry, 2)), false);
        } else {
            // A player named through a variable stays on the current map.
            if (stored == kMovePlayerLiteral && IntArg(command, 4) != kCurrentMap)
                map = self.ResolveNumberArg(IntArg(command, 4));
            x = ToHalfTiles(self.ResolveNumberArg(IntArg(command, 2)), halfTiles);
            y = ToHalfTiles(self.ResolveNumberArg(IntArg(command, 3)), halfTiles);
        }
        ShellState.transferTarget = {map, x, y};
        // One frame's pause lets the transfer happen before the next command runs.
        self.frameWait = 1;
    }
    if (hasOptions) StartMoveTransition(options);
    return true;
}

bool CmdSetMoveRoute(EventInterpreter& self, const EventCommand& command) {
    Game_Character* character = self.FindCharacter(IntArg(command, 1));
    if (character == nullptr || command.routes.empty()) return true;
    if (CharacterEventId(*character) >= 0) RefreshCharacter(*character, 1);
    const MoveRoute& given = command.routes[0];
    if (given.routeFlags & kRouteWaitForEnd) self.waitedCharacter = IntArg(command, 1);
    MoveRoute route = given;
    if (TheBasicSettings.DataVersion() >= kRouteRebaseVersion) route = self.RebaseRouteSelfVariables(std::move(route));
    character->ForceMoveRoute(route);
    if (CurrentScreenState.routeImmediate != 0) character->RunMoveRoute();
    return true;
}

bool CmdParty(EventInterpreter& self, const EventCommand& command) {
    // The followers' shadows are looked up again on every run.
    const uint8_t playerShadow = static_cast<uint8_t>(CurrentScreenState.heroShadow & 0xFF);
    for (int i = 0; i < FollowerCount(); ++i) {
        if (Game_Character* follower = FindFollower(i)) {
            follower->loadedShadow = -1;
            SetCharacterShadow(*follower, playerShadow);
        }
    }
    const int32_t options = IntArg(command, 1);
    const int32_t operation = options & 0x0F;
    int32_t member = 0;
    if (operation == kPartyRemove || operation == kPartyInsert || operation == kPartyReplace) {
        member = self.ResolveNumberArg(IntArg(command, 2));
        if (member < 1) {
            ShowErrorPopup(true, GetLocalizedText(u"キャラ操作エラー：「0」人目以下の値が指定されました"),
                           GetLocalizedText(u"この指定は「1」人目以上でなければなりません"), ExecutionPositionText());
            return true;
        }
        if (member > kPartySlots) {
            ShowErrorPopup(true, GetLocalizedText(u"キャラ操作エラー：「7」人目以上の値が指定されました"),
                           GetLocalizedText(u"この指定は「6」人目以下でなければなりません"), ExecutionPositionText());
            return true;
        }
    }
    switch (operation) {
        case kPartyRemove:
            SetSlotGraphic(member - 1, "");
            break;
        case kPartyInsert: {
            const std::string name = PartyGraphicName(self, command, options);
            for (int k = kPartySlots - 1; k >= member; --k) SetSlotGraphic(k, SlotGraphic(k - 1));
            SetSlotGraphic(member - 1, name);
            break;
        }
        case kPartyReplace:
            SetSlotGraphic(member - 1, PartyGraphicName(self, command, options));
            break;
        case kPartyRemoveByGraphic: {
            const std::string name = PartyGraphicName(self, command, options);
            for (int k = 0; k < kPartySlots; ++k)
                if (SlotGraphic(k) == name) SetSlotGraphic(k, "");
            break;
        }
        case kPartyWhole:
            RunWholePartyOperation((options >> 4) & 0x0F);
            break;
        default:
            break;
    }
    return true;
}

bool CmdScreenShake(EventInterpreter& self, const EventCommand& command) {
    const int32_t w = IntArg(command, 1);
    const int32_t operation = (w >> 8) & 0x0F;
    if (operation == kShakeVertical || operation == kShakeHorizontal)
        CurrentMap.StartShake(w & 0x0F, (w >> 4) & 0x0F, operation, self.ResolveNumberArg(IntArg(command, 2)));
    else if (operation == kShakeStop)
        CurrentMap.StopShake();
    return true;
}

bool CmdScrollScreen(EventInterpreter& self, const EventCommand& command) {
    const int32_t w = IntArg(command, 1);
    const int32_t operation = w & 0x0F;
    const int32_t speed = (w >> 4) & 0x0F;
    const bool waits = (w & kScrollWaits) != 0;
    const int64_t t = TileSize;
    Game_MapState& map = CurrentMap;
    if (operation == kScrollByOffset) {
        // Offsets come from variables: the product with the tile size needs 64 bits.
        const int64_t unit = (w & kScrollInPixels) ? std::max<int64_t>(t, 1) : 1;
        const int64_t dx = int64_t{self.ResolveNumberArg(IntArg(command, 2))} * t * 2 / unit * 2;
        const int64_t dy = int64_t{self.ResolveNumberArg(IntArg(command, 3))} * t * 2 / unit * 2;
        map.StartScroll(SaturateInt32(dx), SaturateInt32(dy), speed);
        self.scrollWait = waits;
    } else if (operation == kScrollToPlayer) {
        const int64_t scale = std::max(ScreenScale, 1);
        const ScreenState& screen = CurrentScreenState;
        const int64_t targetX = ScrollTargetToPlayer(Player.x, ScreenWidth / scale, screen.heroCentreOffsetX,
                                                     map.Width(), map.loopX != 0, kScrollLimitTilesX);
        const int64_t targetY = ScrollTargetToPlayer(Player.y, ScreenHeight / scale, screen.heroCentreOffsetY,
                                                     map.Height(), map.loopY != 0, kScrollLimitTilesY);
        map.StartScroll(SaturateInt32(targetX - map.displayX), SaturateInt32(targetY - map.displayY), speed);
        self.scrollWait = waits;
    } else if (operation == kScrollLock || operation == kScrollUnlock) {
        CurrentScreenState.scrollLocked = operation == kScrollLock ? 1 : 0;
    }
    return true;
}

// ---- Player movement, chips, tile sets and tiles ----

namespace {

// The chip argument that restores every chip's flags.
constexpr int32_t kRestoreAllChips = -1000000;
// Data from this version on, when it is UTF-8, numbers chips as the map does.
constexpr int kCurrentChipNumberingVersion = 230;
// The older numbering lacks autotile slots 16 to 31.
constexpr int32_t kOldNumberingGapStart = 16;
constexpr int32_t kOldNumberingGap = 16;

// A chip argument: a literal in the editor's numbering, or a variable holding a ChipNumber of the
// command numbering.
int32_t ChipArgument(EventInterpreter& self, int32_t stored) {
    if (stored < VariableNumber::LiteralEnd) return ConvertChipNumber(stored);
    return ConvertCommandChipNumber(self.ResolveNumberArg(stored), 1);
}

}  // namespace

int ConvertCommandChipNumber(int n, int direction) {
    if (TheBasicSettings.DataVersion() >= kCurrentChipNumberingVersion && TheBasicSettings.IsUtf8Data() == 1) return n;
    if (direction == 1) return n >= kOldNumberingGapStart ? n + kOldNumberingGap : n;
    if (direction == -1) {
        if (n < kOldNumberingGapStart) return n;
        if (n < kOldNumberingGapStart + kOldNumberingGap) return -1;
        return n - kOldNumberingGap;
    }
    return n;
}

bool CmdAllowPlayerMove(EventInterpreter&, const EventCommand&) {
    CurrentScreenState.allowPlayerMove = 1;
    return true;
}

bool CmdDisallowPlayerMove(EventInterpreter&, const EventCommand&) {
    CurrentScreenState.allowPlayerMove = 0;
    return true;
}

bool CmdChangeChipSetting(EventInterpreter& self, const EventCommand& command) {
    if (IntArg(command, 1) == kRestoreAllChips) {
        RestoreChipFlags();
        return true;
    }
    // The flags are taken as stored: never a variable reference.
    SetChipFlags(ChipArgument(self, IntArg(command, 1)), IntArg(command, 2));
    return true;
}

bool CmdChangeTileset(EventInterpreter& self, const EventCommand& command) {
    ChangeMapTileset(self.ResolveNumberArg(IntArg(command, 1)));
    return true;
}

bool CmdTileOverwrite(EventInterpreter& self, const EventCommand& command) {
    // Layers count from 1; a layer of INT32_MIN names none, like every other layer below 1.
    const int32_t layerNumber = self.ResolveNumberArg(IntArg(command, 1));
    const int layer = layerNumber < 1 ? -1 : layerNumber - 1;
    const int32_t x = self.ResolveNumberArg(IntArg(command, 2));
    const int32_t y = self.ResolveNumberArg(IntArg(command, 3));
    const int32_t width = self.ResolveNumberArg(IntArg(command, 4));
    const int32_t height = self.ResolveNumberArg(IntArg(command, 5));
    OverwriteTiles(layer, x, y, width, height, ChipArgument(self, IntArg(command, 6)));
    return true;
}
