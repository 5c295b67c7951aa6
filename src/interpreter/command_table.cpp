// The command table.
//
// To add a command: write its handler `bool CmdName(EventInterpreter& self, const EventCommand&
// command)` in the family file of interpreter/commands/ that fits it and declare it in that
// family's header; then point its code's line below at it. Every code the editor writes already
// has its line: a handler whose command is not built yet answers true, so a later command only
// fills in the body. A new code gets a new CommandCode value and a line here, with the kind its
// command needs (R: the handler's answer goes back to the run loop; C: the next command runs at
// once).
#include "interpreter/command_table.h"

#include <array>

#include "interpreter/commands/database.h"
#include "interpreter/commands/debug.h"
#include "interpreter/commands/downloads.h"
#include "interpreter/commands/files.h"
#include "interpreter/commands/flow.h"
#include "interpreter/commands/input.h"
#include "interpreter/commands/map.h"
#include "interpreter/commands/messages.h"
#include "interpreter/commands/pictures.h"
#include "interpreter/commands/saves.h"
#include "interpreter/commands/screen.h"
#include "interpreter/commands/sound.h"
#include "interpreter/commands/strings.h"
#include "interpreter/commands/variables.h"

namespace {

using enum CommandCode;
// Rows of this kind keep the list running within the same frame: after the handler the dispatcher
// takes pc and the command count back from the interpreter and the shell state, and leaves early
// only when the event is no longer running or the frame's limit is reached.
constexpr CommandKind C = CommandKind::Continuing;
// ExecuteCommands returns straight after a handler of this kind, before the step that raises the
// frame's command count, so these commands do not add to it.
constexpr CommandKind R = CommandKind::Returning;

// clang-format off
constexpr CommandEntry kCommandTable[] = {
    {End,                   CmdEnd,                   R},
    {Blank,                 nullptr,                  C},
    {Message,               CmdMessage,               R},
    {Choice,                CmdChoice,                R},
    {Comment,               nullptr,                  C},
    {CloseChoice,           CmdCloseChoice,           R},
    {CloseMessage,          CmdCloseMessage,          R},
    {DebugText,             CmdDebugText,             C},
    {ClearDebugText,        CmdClearDebugText,        C},
    {ConditionNumber,       CmdConditionNumber,       C},
    {ConditionString,       CmdConditionString,       C},
    {SetVariable,           CmdSetVariable,           C},
    {StringOperation,       CmdStringOperation,       R},
    {KeyInput,              CmdKeyInput,              R},
    {SetVariableEx,         CmdSetVariableEx,         C},
    {AutoInput,             CmdAutoInput,             C},
    {InputControl,          CmdInputControl,          C},
    {Move,                  CmdMove,                  R},
    {Sound,                 CmdSound,                 C},
    {SyntheticVoice,        CmdSyntheticVoice,        C},
    {Picture,               CmdPicture,               C},
    {ColorTone,             CmdColorTone,             R},
    {TransitionSettings,    CmdTransitionSettings,    R},
    {TransitionPrepare,     CmdTransitionPrepare,     R},
    {TransitionExecute,     CmdTransitionExecute,     R},
    {LoopStart,             CmdLoopStart,             C},
    {LoopBreak,             CmdLoopBreak,             C},
    {EndEvent,              CmdEndEvent,              R},
    {EraseEvent,            CmdEraseEvent,            R},
    {ReturnToTitle,         CmdReturnToTitle,         R},
    {EndGame,               CmdEndGame,               R},
    {LoopContinue,          CmdLoopContinue,          C},
    {FreezeScreen,          CmdFreezeScreen,          R},
    {UnfreezeScreen,        CmdUnfreezeScreen,        R},
    {LoopCount,             CmdLoopCount,             C},
    {Wait,                  CmdWait,                  R},
    {SetMoveRoute,          CmdSetMoveRoute,          R},
    {WaitForMoveRoutes,     CmdWaitForMoveRoutes,     R},
    {CallCommonEvent,       CmdCallCommonEvent,       R},
    {ReserveEvent,          CmdReserveEvent,          R},
    {Label,                 nullptr,                  C},
    {JumpToLabel,           CmdJumpToLabel,           C},
    {SaveLoad,              CmdSaveLoad,              R},
    {ReadSaveData,          CmdReadSaveData,          R},
    {WriteSaveData,         CmdWriteSaveData,         R},
    {AllowPlayerMove,       CmdAllowPlayerMove,       R},
    {DisallowPlayerMove,    CmdDisallowPlayerMove,    R},
    {ChangeChipSetting,     CmdChangeChipSetting,     R},
    {ChangeTileset,         CmdChangeTileset,         R},
    {TileOverwrite,         CmdTileOverwrite,         R},
    {Database,              CmdDatabase,              C},
    {DatabaseCsv,           CmdDatabaseCsv,           C},
    {DatabaseInsertRemove,  CmdDatabaseInsertRemove,  C},
    {Download,              CmdDownload,              R},
    {Party,                 CmdParty,                 R},
    {ScreenShake,           CmdScreenShake,           R},
    {ScrollScreen,          CmdScrollScreen,          R},
    {Effect,                CmdEffect,                R},
    {CallCommonEventByName, CmdCallCommonEventByName, R},
    {BranchCase,            CmdBranchCase,            C},
    {ChoiceCase,            CmdChoiceCase,            C},
    {BranchElse,            CmdBranchCase,            C},
    {ChoiceCancel,          CmdChoiceCase,            C},
    {LoopEnd,               CmdLoopEnd,               C},
    {BranchEnd,             CmdBranchEnd,             C},
    {FileOperation,         CmdFileOperation,         C},
    {Restart,               CmdRestart,               C},
    {StopAllEvents,         CmdStopAllEvents,         R},
    {SystemEx,              CmdSystemEx,              R},
};
// clang-format on

constexpr size_t kEntryCount = std::size(kCommandTable);

// Compares each pair of rows once, at compile time. The inner index starts at i + 1 because a row
// compared with itself would always match.
constexpr bool CodesAreUnique() {
    for (size_t i = 0; i < kEntryCount; ++i)
        for (size_t j = i + 1; j < kEntryCount; ++j)
            if (kCommandTable[i].code == kCommandTable[j].code) return false;
    return true;
}
// A duplicate would be resolved in two ways: in the direct index the later row overwrites the
// earlier one, while SearchCommand returns the first match. Stopping the build keeps both lookups
// in agreement.
static_assert(CodesAreUnique(), "every code has one line in the command table");

}  // namespace

// constinit forces the index to be built during compilation, so it is complete before any code
// runs and lookups need no initialisation check. Its pointers lead into kCommandTable, which has
// static storage, and so stay valid for the whole run.
constinit const std::array<const CommandEntry*, command_table_detail::kDirectCodes>
    command_table_detail::kDirectEntries = [] {
        // The empty braces set every slot to null, so a gap in the codes, such as 108, yields null
        // and the dispatcher passes over that command.
        std::array<const CommandEntry*, kDirectCodes> index{};
        for (const CommandEntry& entry : kCommandTable) {
            // The shift by one gives End (-1) slot 0, and FindCommand applies the same shift.
            // StopAllEvents (1002) lands in slot 1003; SystemEx (10001) would need slot 10002,
            // which is not below 1100, so it is left to SearchCommand. Only the upper bound is
            // tested: a row with a code below -1 would index outside the array and fail to
            // compile.
            const int32_t slot = static_cast<int32_t>(entry.code) + 1;
            if (slot < kDirectCodes) index[static_cast<size_t>(slot)] = &entry;
        }
        return index;
    }();

// Also receives codes below -1: FindCommand computes the slot unsigned, so -2 becomes 4294967295
// and fails the range test. Such a code matches no row here and ends as null.
const CommandEntry* command_table_detail::SearchCommand(int32_t code) {
    // Binding by reference matters, since the returned address must be that of the table's row and
    // not of a loop copy.
    for (const CommandEntry& entry : kCommandTable)
        if (static_cast<int32_t>(entry.code) == code) return &entry;
    // The dispatcher checks for null on ordinary commands, but its fallback for compiled database
    // cells uses the Database entry unchecked, so that row must stay and keep a handler.
    return nullptr;
}

// The span views the static table without copying it, so callers may keep it.
std::span<const CommandEntry> CommandTable() { return kCommandTable; }
