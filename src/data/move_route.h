// Move routes: the steps a character takes on its own, as event pages, move-route commands, live
// characters and save data hold them. One record type serves all of them, and the data files and
// the save data store it in the same layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One step of a move route.
struct MoveCommand {
    uint8_t code = 0;
    std::vector<int32_t> arguments;
    // A file name or other text of the step; stored as it is, never converted.
    std::string text;

    // Writes the step to SaveDataCursor (the count-only pass included).
    void WriteSave() const;
};

// Route flag bits.
constexpr uint8_t kRouteRepeat = 0x01;
constexpr uint8_t kRouteSkipBlocked = 0x02;
// The move-route command waits until the route has ended.
constexpr uint8_t kRouteWaitForEnd = 0x04;

// The most steps a stored route may hold.
constexpr int32_t kMaxMoveRouteCommands = 65536;
// The longest step text the save form can hold: its 8-bit length counts the NUL.
constexpr size_t kMaxMoveCommandTextBytes = 254;
// The most arguments a step can store: the count is one byte.
constexpr size_t kMaxMoveCommandArguments = 255;

struct MoveRoute {
    uint8_t moveType = 0;
    uint8_t animationSpeed = 3;
    uint8_t moveSpeed = 3;
    uint8_t moveFrequency = 3;
    // Option bits; the accessors below name them.
    uint8_t options = 3;
    // kRouteRepeat, kRouteSkipBlocked, kRouteWaitForEnd.
    uint8_t routeFlags = 2;
    std::vector<MoveCommand> commands;

    // Each option accessor gives its bit as 0 or 1.
    int StepAnimeOption() const { return (options >> 0) & 1; }
    // The walking-animation flag.
    int WalkAnimeOption() const { return (options >> 1) & 1; }
    // The direction-fix flag.
    int DirectionFixOption() const { return (options >> 2) & 1; }
    // The pass-through flag.
    int ThroughOption() const { return (options >> 3) & 1; }
    // The always-on-top flag.
    int AlwaysOnTopOption() const { return (options >> 4) & 1; }
    // The full-height collision flag.
    int FullHeightOption() const { return (options >> 5) & 1; }
    // The event starts half a tile up.
    int HalfTileShiftYOption() const { return (options >> 6) & 1; }
    // The event starts half a tile to the left.
    int HalfTileShiftXOption() const { return (options >> 7) & 1; }

    // Writes the route to SaveDataCursor (the count-only pass included); always true.
    bool WriteSave() const;
};

// Reads a route from DataFileCursor (`fromSave` false) or SaveDataCursor (`fromSave` true). False
// when the stored step count is negative, above kMaxMoveRouteCommands or more than the remaining
// bytes can hold, when any read passes the end, or when the steps pass the memory budget of the
// file or save; the cursor's `overrun` flag is then set so that the file or save is refused (as
// damaged, or past the budget for its memory). On such a count the route's steps stay as they
// were.
bool ReadMoveRoute(MoveRoute& route, bool fromSave);
// Reads one step from the chosen cursor; false at the first read past the end.
bool ReadMoveCommand(MoveCommand& command, bool fromSave);
