// A small game world in memory for the event interpreter's tests: a running scene whose error
// log goes into a temporary folder, map 1 with a few events, common events, three small
// databases and a fresh variable store; every frame starts with a command count of 0.
//
//   testsupport::InterpreterWorld world;
//   world.SetCommonEvents({Common({Compiled(...), ...})});
//   EventInterpreter& main = CurrentScreenState.mainInterpreter;
//   main.Reset(true);
//   world.RunFrames(main, 3);
//
// Compiled command lists are written by hand (Compiled, Slot): the operand slots are the test's
// own ints, so a test sees exactly what each compiled form did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/database.h"
#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "support/temp_folder.h"

class Game_Event;
struct Game_MapState;

namespace testsupport {

// One type of a test database: its fields (true: a string field) and its entries' values.
struct TestDbType {
    std::vector<bool> stringFields;
    int entries = 1;
    // Default of each int field by field number (missing: 0).
    std::vector<int32_t> defaults;
};

// A database of `kind` (0 user, 1 variable, 2 system) with these types; int fields hold 0 (or
// their default) and string fields "", except that int field f of entry d holds d * 100 + f.
Database TestDatabase(int kind, const std::vector<TestDbType>& types);

class InterpreterWorld {
public:
    InterpreterWorld();
    ~InterpreterWorld();
    InterpreterWorld(const InterpreterWorld&) = delete;
    InterpreterWorld& operator=(const InterpreterWorld&) = delete;

    void SetDataVersion(int version);
    // Makes `map` (its tiles, tables and loop flags) the current map as map 1, without events;
    // AddEvent adds them.
    void SetMap(const Game_MapState& map);
    // Adds map event `id` standing on half tiles (x, y) of the current map (up to 32 events; the
    // reference stays valid).
    Game_Event& AddEvent(int id, int x = 0, int y = 0);
    // Replaces the common events (numbered by their index) and sizes the variable store for them.
    void SetCommonEvents(std::vector<CommonEventRecord> events);
    // Starts a new frame (no commands counted yet) and runs the interpreter once.
    void RunFrame(EventInterpreter& interpreter);
    void RunFrames(EventInterpreter& interpreter, int frames);
    // The error popups since the last call, their lines joined by "\n"; clears them.
    std::vector<std::string> TakePopups();
    // Runs `commands` (the end command is added) for one frame in the world's own interpreter,
    // as map event `mapEvent` and common event `commonEvent` (-1: none). The interpreter stays
    // as the commands left it until the next call.
    EventInterpreter& RunCommands(std::vector<EventCommand> commands, int mapEvent = -1, int commonEvent = -1);

    TempFolder folder;

private:
    std::string savedBasePath_;
    std::vector<EventCommand> runList_;
    EventInterpreter runner_;
};

// A common event with the commands (the end command is added) and the trigger byte.
CommonEventRecord Common(std::vector<EventCommand> commands, uint8_t trigger = 0);
// The commands followed by the end command.
std::vector<EventCommand> CommandList(std::vector<EventCommand> commands);
// A command of `code` with int arguments after the code: it holds one int argument more than the
// list given, as argument 0 is the code. Build it at exactly the size the editor writes.
EventCommand Plain(int32_t code, std::vector<int32_t> arguments = {}, uint8_t indent = 0);
// A command in a compiled form: its code, compiled data and operand slots.
EventCommand Compiled(int32_t code, std::vector<int32_t> data, std::vector<int32_t*> operands,
                      std::vector<int32_t> arguments = {}, uint8_t indent = 0);
// The compiled arithmetic form a (0 =, 1 +=, 2 -=, 3 *=, 4 /=), c (0 +, 1 -, 2 *) on the slots.
EventCommand Arithmetic(int a, int c, int32_t* target, int32_t* left, int32_t* right);

}  // namespace testsupport
