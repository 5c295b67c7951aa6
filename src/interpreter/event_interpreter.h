// The event interpreter: runs one event command list, frame by frame. The main interpreter (a
// member of the screen state) runs triggered map events, autorun common events and the reserved
// common event; every map event and every parallel common event owns interpreters of its own, and
// every call of a common event or a map-event page runs in a child interpreter owned by its caller.
//
// Each frame, Run first checks the per-frame command limit, a stop-all request, a running child,
// an open keyboard text entry and the waits (in that fixed order), then dispatches commands
// (ExecuteCommands, command_dispatcher.cpp) until one of them has to hand the frame back. The
// command handlers live in interpreter/commands/ and are listed in interpreter/command_table.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/running_position.h"
#include "data/common_event.h"
#include "data/event_command.h"
#include "data/move_route.h"
#include "interpreter/keyboard_entry.h"

class Game_Character;
struct EventInterpreter;

// Indent levels of a command list: each has a branch slot.
inline constexpr int kBranchSlotCount = 500;
// Start and ClearState reset the branch slots of the indents below this; deeper ones keep theirs.
inline constexpr int kClearedBranchSlots = 50;
// A branch slot's value once a case of its branch has been entered or the branch has ended.
inline constexpr int kBranchEntered = -100;
// waitedCharacter when the interpreter waits for no character's move route.
inline constexpr int kNoWaitedCharacter = -1000;
// The repetitions an endless loop starts with.
inline constexpr int kEndlessLoopCount = 2000000000;
// The system variable that tells the state of the keyboard text entry: 1 open, 0 confirmed, -1
// cancelled.
inline constexpr int kKeyEntryStateVariable = 39;
// Its values once an entry ends.
inline constexpr int kKeyEntryConfirmed = 0;
inline constexpr int kKeyEntryCancelled = -1;
// Frames an interpreter pauses after it reported the per-frame command limit.
inline constexpr int kLimitPauseFrames = 3;

// Everything of an interpreter that is copied member-wise. The interpreter itself adds the
// keyboard entry, which has one owner, and keeps its views of its own list aimed at its own copy.
struct InterpreterFields {
    // True for the main interpreter and for the children of its common-event calls; only those
    // obey the stop-all request.
    bool isMain = false;
    // 0 at the top; a child has its caller's depth + 1. Only a main interpreter at depth 0 selects
    // new events and releases the map event it ran.
    int callDepth = 0;
    // Index of the command being executed; -1 after the end of a list.
    int pc = 0;
    // A message or choice window opened by this interpreter is still open.
    bool windowWait = false;
    // Wait until no character runs a forced move route.
    bool waitAllMoves = false;
    // The key-input command waits for a key.
    bool keyWait = false;
    // The map that was current when the list was started.
    int mapId = 0;
    // The map event whose list runs (-1 none): "this event" of self variables and characters.
    int mapEventId = -1;
    // The common event whose list runs (-1 none): "this common event" of self variables.
    int commonEventId = -1;
    // Frames left of a timed key wait.
    int keyWaitFrames = 0;
    // Wait counter of the wait command, run down by FrameTimeFactor per frame.
    int frameWait = 0;
    // Called lists; element 0 runs before the owner goes on and is erased once it has ended.
    std::vector<EventInterpreter> children;
    // The caller (null at the top). Set by the caller each time before it runs its child.
    EventInterpreter* parent = nullptr;
    // Per indent level: the branch chosen by the last condition or choice there (kBranchEntered
    // once a case has been entered or the branch has closed).
    std::array<int, kBranchSlotCount> branchSlots{};
    // The list being run; empty (no data) while idle. It views the commands where their owner
    // keeps them (a common event, a map event's page, or ownCommands), so that a list stays
    // reachable while the vector of its owners grows.
    std::span<const EventCommand> commands;
    // The interpreter's own copy of the list it runs (the main interpreter, map-event page calls).
    std::vector<EventCommand> ownCommands;
    // Main interpreter only: copies of the autorun common events, taken by Reset.
    std::vector<CommonEventRecord> autorunEvents;
    // The open loops: the indent of each loop start, and the repetitions left.
    std::vector<int> loopIndents;
    std::vector<int> loopCounts;
    // Capture state of the key-input command's wait for any key.
    int keyCaptureKeyboard = 0;
    int keyCapturePad = 0;
    // The string variable that receives the keyboard entry, and the text it started with.
    int keyInputTarget = 0;
    std::string keyInputText;
    // 1 when the open entry may not be cancelled with Escape.
    int textEntryNoCancel = 0;
    int keyInputOption = 0;
    // Non-zero while the download command waits for its result.
    int downloadWait = 0;
    // kNoWaitedCharacter, or the move-route command waits for the character its command names.
    int waitedCharacter = kNoWaitedCharacter;
    // 1 for the interpreter of a parallel common event or parallel map-event page (and its children).
    int isParallel = 0;
    // The command being executed (set by the dispatcher before each command).
    const EventCommand* currentCommand = nullptr;
    // The variable that receives a called common event's return value (0 none), and the callee's
    // self variable that holds it.
    int returnTarget = 0;
    int returnSource = 0;
    // Wait until the map's scroll ends.
    bool scrollWait = false;
};

struct EventInterpreter : InterpreterFields {
    // The open keyboard text entry (none when its handle is 0).
    KeyboardEntryHandle keyInputHandle;

    EventInterpreter() = default;
    // A copy runs the same list at the same place, but owns no keyboard entry.
    EventInterpreter(const EventInterpreter& other);
    EventInterpreter& operator=(const EventInterpreter& other);
    EventInterpreter(EventInterpreter&& other) noexcept;
    EventInterpreter& operator=(EventInterpreter&& other) noexcept;
    // An open keyboard entry is cancelled: its starting text goes back to its variable.
    ~EventInterpreter();

    // Makes the interpreter idle; `main` marks the main interpreter, which also takes copies of
    // the autorun common events. An open keyboard entry is released.
    void Reset(bool main);
    // Forgets the running list, its waits, children, loops and the branch slots below
    // kClearedBranchSlots.
    void ClearState();
    // Starts `list` (an empty one ends at once) as map event `mapEvent` and common event
    // `commonEvent` (-1 none) on the current map.
    void Start(std::span<const EventCommand> list, int mapEvent, int commonEvent);
    bool IsRunning() const { return commands.data() != nullptr; }
    // One frame of this interpreter (and of its running child).
    void Run();
    // Main interpreter with nothing to run: starts the reserved common event, else the first map
    // event flagged to start, else the first autorun common event whose condition holds.
    void SelectNextEvent();
    // Ends the list; a top-level main interpreter lets its map event face where it did before.
    void EndEvent();
    // Moves pc so that the next command executed is the next one at the current command's indent.
    bool SkipToSameIndent();
    // The character an argument names (resolved first): -7..-3 a follower, -2 the player, -1 this
    // interpreter's map event, 0 and above a map event; null when there is none.
    Game_Character* FindCharacter(int argument);
    // Runs commands from pc until one hands the frame back (false: run it again next frame) or
    // the frame's command limit is reached (true).
    bool ExecuteCommands();

    // Argument values: relative numbers (this event, this common event, this character) rebased
    // for this interpreter, then read or written through the variable store.
    int ResolveNumberArg(int number);
    std::string ResolveStringArg(int number);
    void StoreNumber(int number, int value);
    void StoreString(int number, const std::string& text);
    // `text` compiled for this interpreter's map event, common event and map (its variables,
    // database texts and the like expanded); with `substitutionOnly` the formatting escapes stay as
    // typed.
    std::string CompileText(const std::string& text, bool substitutionOnly = false) const;
    // A move route for the character argument 1 of the current command names, with the numbers
    // that the route cannot read itself when it runs replaced by their values now.
    MoveRoute RebaseRouteSelfVariables(MoveRoute route);

    // Draws the open keyboard text entry of the innermost running call with the game's colours
    // and font look (defined with the input commands, commands/input.cpp).
    void ApplyTextInputColors();

private:
    // Closes the open keyboard entry as cancelled: the variable gets its starting text back.
    void CancelKeyboardEntry();
    // Step of Run: ends the entry when the player confirmed or cancelled it; false while it is open.
    bool PollKeyboardEntry();
    // Step of Run: the stop-all request.
    void StopAll();
    // Step of Run: the waits; true when the interpreter waits in this frame.
    bool Waiting();
    // After a copy or move from `other`: views of other's own list point at this one's.
    void AimAtOwnCommands(const EventInterpreter& other);
};

// Set to 1 by the stop-all command; the main interpreter acts on it at its next pass.
extern int StopAllEventsFlag;
// The commands all interpreters together may run in one frame (kFrameCommandLimit; tests lower it).
extern int FrameCommandLimit;
