// The event interpreter: runs one event command list, a few commands per frame. The main
// interpreter (a member of the screen state) runs triggered map events, autorun common events and
// the reserved common event; parallel common events and map events own their own.
//
// Minimal for now: the record holds what the game shell reads and writes, and the operations
// run nothing. The command loop fills them in place.
#pragma once

#include <array>

// Indent levels of a command list: each has a branch slot.
inline constexpr int kBranchSlotCount = 500;

struct EventInterpreter {
    // True for the main interpreter and the children of its common-event calls.
    bool isMain = false;
    int callDepth = 0;
    // Index of the command being executed; -1 after the end of a list (idle).
    int pc = -1;
    // A message or choice window opened by this interpreter is still open.
    bool windowWait = false;
    int mapId = -1;
    int mapEventId = -1;
    int commonEventId = -1;
    // Per indent level the branch chosen by the last condition or choice there.
    std::array<int, kBranchSlotCount> branchSlots{};
    // 1 for the interpreter of a parallel common event or map-event page.
    int isParallel = 0;

    // Makes the interpreter idle; `main` marks the main interpreter.
    void Reset(bool main);
    // Runs commands of the current list until it waits, yields or ends (once per frame).
    void Run();
    // Applies the colours of an open keyboard text entry before the frame is drawn.
    void ApplyTextInputColors();
};

// The position of the command being executed, for error messages (-1: none).
extern int RunningMapEventId;
extern int RunningCommonEventId;
extern int RunningLine;
