#include "interpreter/commands/map.h"

#include "data/basic_settings.h"
#include "data/paths.h"
#include "interpreter/variable_number.h"
#include "map/tile_edits.h"
#include "pictures/screen_state.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdMove(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdSetMoveRoute(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdParty(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdScreenShake(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdScrollScreen(EventInterpreter&, const EventCommand&) {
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

// Int argument i of the command, 0 when the command is too short.
int32_t Arg(const EventCommand& command, size_t i) {
    return i < command.arguments.size() ? command.arguments[i] : 0;
}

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
    if (Arg(command, 1) == kRestoreAllChips) {
        RestoreChipFlags();
        return true;
    }
    // The flags are taken as stored: never a variable reference.
    SetChipFlags(ChipArgument(self, Arg(command, 1)), Arg(command, 2));
    return true;
}

bool CmdChangeTileset(EventInterpreter& self, const EventCommand& command) {
    ChangeMapTileset(self.ResolveNumberArg(Arg(command, 1)));
    return true;
}

bool CmdTileOverwrite(EventInterpreter& self, const EventCommand& command) {
    const int layer = self.ResolveNumberArg(Arg(command, 1)) - 1;
    const int32_t x = self.ResolveNumberArg(Arg(command, 2));
    const int32_t y = self.ResolveNumberArg(Arg(command, 3));
    const int32_t width = self.ResolveNumberArg(Arg(command, 4));
    const int32_t height = self.ResolveNumberArg(Arg(command, 5));
    OverwriteTiles(layer, x, y, width, height, ChipArgument(self, Arg(command, 6)));
    return true;
}
