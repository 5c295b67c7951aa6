/*
 * Sets up the program's global state for tests of the event interpreter: an in-memory map,
 * databases, common events and variables in place of a loaded game. InterpreterWorld resets these
 * globals when it is built and again when it is destroyed, so two worlds alive at once would
 * overwrite each other. Between the two, a test changes the map, events or data version, and runs
 * an interpreter frame by frame. The free functions at the end build the commands and lists that
 * such an interpreter runs.
 */
#include "support/interpreter_world.h"

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/database_access.h"
#include "data/paths.h"
#include "interpreter/argument_resolution.h"
#include "interpreter/commands/debug.h"
#include "interpreter/commands/variables.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "platform/clock.h"
#include "services/debug_log_window.h"
#include "services/input_state.h"
#include "services/sound_manager.h"
#include "shell/frame_update.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace testsupport {

namespace {

// The data version the world's game has unless a test chooses another.
constexpr int kWorldDataVersion = 325;
constexpr int kWorldMapId = 1;
// AddEvent hands out references into the event vector, so this capacity is reserved up front. A
// 33rd event could move the vector's storage and leave the earlier references dangling.
constexpr size_t kMaxWorldEvents = 32;

// The types every database of the world has: type 0 with two int fields (defaults 7 and 8) and a
// string field, three entries; type 1 with one int field and one entry.
std::vector<TestDbType> CommonTypes() { return {TestDbType{{false, false, true}, 3, {7, 8}}, TestDbType{{false}, 1, {}}}; }

// The system database also sizes the series: type 14 gives the normal variables 10 entries and
// type 15 spare series 1 five; the types of the other series do not exist.
std::vector<TestDbType> SystemTypes() {
    std::vector<TestDbType> types = CommonTypes();
    // CommonTypes fills types 0 and 1, and this fills 2 to 13 with one-field, one-entry types. The
    // two types pushed next therefore land on numbers 14 and 15.
    types.resize(14, TestDbType{{false}, 1, {}});
    types.push_back(TestDbType{{false}, 10, {}});
    types.push_back(TestDbType{{false}, 5, {}});
    return types;
}

// The map and databases a world starts with, built once. Copied into the globals, they reuse the
// memory the globals already hold, where building them afresh took some thousand allocations
// per world (the event-command fuzz target makes a world for every input).
struct StartValues {
    Game_MapState map;
    Database user = TestDatabase(0, CommonTypes());
    Database variable = TestDatabase(1, CommonTypes());
    Database system = TestDatabase(2, SystemTypes());
};

// The values are built on the first call and shared by the worlds after it. They are const, so a
// test changes its own copies in the globals and not the start of the next world.
const StartValues& Start() {
    static const StartValues values;
    return values;
}

// Order matters here: single fields such as SceneState, the data version and mapId are set after
// the whole object holding them is replaced, or the replacement would wipe them. Variables is
// rebuilt after the common events and databases, which give it its sizes.
void FreshState() {
    ShellState = decltype(ShellState)();
    SoundManager::ResetPassState();
    ShellState.SceneState = kSceneRunning;
    TheBasicSettings = BasicSettings();
    TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = kWorldDataVersion;
    CurrentMap = Start().map;
    // The copied map brings its own id, so the world's id has to be written after the copy.
    CurrentMap.mapId = kWorldMapId;
    // Tests keep references to the events they add.
    CurrentMap.events.reserve(kMaxWorldEvents);
    Player = Game_Player();
    CommonEventList = CommonEventTable();
    UserDatabase = Start().user;
    VariableDatabase = Start().variable;
    SystemDatabase = Start().system;
    CurrentScreenState = ScreenState();
    ActivePictures.Clear(true);
    Variables = VariableStore();
    RunningMapEventId = -1;
    RunningCommonEventId = -1;
    RunningLine = 0;
    StopAllEventsFlag = 0;
    FrameCommandLimit = kFrameCommandLimit;
    DatabaseAccessError = 0;
    F12ResetFlag = 0;
    AbortFrameUpdate = 0;
    FrameTimeFactor = 1;
    TheInputState = InputState();
    DebugLogText.clear();
    DebugLogChanged = 0;
    DebugWindowOpen = 0;
    WatchedVariables.clear();
    WatchedPictures.clear();
    ErrorPopupHistory().clear();
    OutsidePositionNoticePending = true;
}

}  // namespace

// Field codes count ints and strings separately: fields {int, int, string} get kIntFieldCode,
// kIntFieldCode + 1 and kStringFieldCode. Tables and type definitions share one index, the type
// number.
Database TestDatabase(int kind, const std::vector<TestDbType>& types) {
    Database db;
    db.kind = kind;
    db.tables.resize(types.size());
    db.typeDefs.resize(types.size());
    for (size_t t = 0; t < types.size(); ++t) {
        const TestDbType& type = types[t];
        DbDataTable& table = db.tables[t];
        DbTypeDef& def = db.typeDefs[t];
        table.fieldCodes.clear();
        int ints = 0, strings = 0;
        for (bool isString : type.stringFields)
            table.fieldCodes.push_back(isString ? kStringFieldCode + strings++ : kIntFieldCode + ints++);
        // Fields without a given default keep 0, string fields included, and defaults beyond the
        // last field are ignored.
        def.fieldDefaults.assign(type.stringFields.size(), 0);
        for (size_t f = 0; f < type.defaults.size() && f < def.fieldDefaults.size(); ++f) def.fieldDefaults[f] = type.defaults[f];
        def.fieldNames.assign(type.stringFields.size(), "");
        def.dataNames.assign(static_cast<size_t>(type.entries), "");
        table.entries.assign(static_cast<size_t>(type.entries), DbDataEntry{});
        for (size_t d = 0; d < table.entries.size(); ++d) {
            DbDataEntry& entry = table.entries[d];
            entry.ints.assign(static_cast<size_t>(ints), 0);
            entry.strings.assign(static_cast<size_t>(strings), "");
            int intIndex = 0;
            // The value uses the field number while the slot counts int fields alone. With fields
            // {string, int}, entry 1 holds 101 in ints[0].
            for (size_t f = 0; f < type.stringFields.size(); ++f)
                if (!type.stringFields[f]) entry.ints[static_cast<size_t>(intIndex++)] = static_cast<int32_t>(d * 100 + f);
        }
    }
    return db;
}

InterpreterWorld::InterpreterWorld() {
    savedBasePath_ = BasePath;
    BasePath = folder.Path() + "/";
    FreshState();
}

// FreshState leaves the scene running, so the title scene is set after it. The old base path is
// back before the folder member is destroyed, which happens once this body ends.
InterpreterWorld::~InterpreterWorld() {
    FreshState();
    ShellState.SceneState = kSceneTitle;
    platform::SetClock(nullptr);
    BasePath = savedBasePath_;
}

// The setting is 16 bits wide, so a version must fit int16_t. It lasts until FreshState puts
// kWorldDataVersion back.
void InterpreterWorld::SetDataVersion(int version) {
    TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(version);
}

// References from earlier AddEvent calls end here. The capacity is reserved again because
// assigning a map does not promise to keep it.
void InterpreterWorld::SetMap(const Game_MapState& map) {
    CurrentMap = map;
    CurrentMap.mapId = kWorldMapId;
    CurrentMap.events.clear();
    CurrentMap.events.reserve(kMaxWorldEvents);
}

// The event is copied into the map and the reference is to that copy. Ids are not checked for
// duplicates.
Game_Event& InterpreterWorld::AddEvent(int id, int x, int y) {
    Game_Event event;
    event.characterId = id;
    event.x = x;
    event.y = y;
    CurrentMap.events.push_back(event);
    return CurrentMap.events.back();
}

// The variable store is replaced by a fresh one, so variables must be set after this call, not
// before it.
void InterpreterWorld::SetCommonEvents(std::vector<CommonEventRecord> events) {
    CommonEventList.events = std::move(events);
    for (size_t i = 0; i < CommonEventList.events.size(); ++i)
        CommonEventList.events[i].number = static_cast<int32_t>(i);
    Variables = VariableStore();
}

// The command count lies in the global ShellState and not in the interpreter. Without the reset,
// commands of an earlier frame or of another interpreter would still count in this one.
void InterpreterWorld::RunFrame(EventInterpreter& interpreter) {
    ShellState.FrameCommandCount = 0;
    interpreter.Run();
}

void InterpreterWorld::RunFrames(EventInterpreter& interpreter, int frames) {
    for (int i = 0; i < frames; ++i) RunFrame(interpreter);
}

std::vector<std::string> InterpreterWorld::TakePopups() {
    // A moved-from vector has no guaranteed content, so the clear that follows is what makes the
    // history empty.
    std::vector<std::string> popups = std::move(ErrorPopupHistory());
    ErrorPopupHistory().clear();
    return popups;
}

// Runner and list are members, so both outlast the call and the returned interpreter can be given
// more frames with RunFrame. The next call reuses the same object, so an earlier reference then
// shows the new run.
EventInterpreter& InterpreterWorld::RunCommands(std::vector<EventCommand> commands, int mapEvent, int commonEvent) {
    runner_ = EventInterpreter();
    runList_ = CommandList(std::move(commands));
    runner_.Start(runList_, mapEvent, commonEvent);
    RunFrame(runner_);
    return runner_;
}

// The record's number is left alone here; SetCommonEvents assigns it from the position in the
// list.
CommonEventRecord Common(std::vector<EventCommand> commands, uint8_t trigger) {
    CommonEventRecord record;
    record.commands = CommandList(std::move(commands));
    record.trigger = trigger;
    return record;
}

// Common and RunCommands call this themselves, so a list passed to them must not be terminated
// already, or it ends with two terminators.
std::vector<EventCommand> CommandList(std::vector<EventCommand> commands) {
    commands.push_back(Plain(kTerminatorCommandCode));
    return commands;
}

EventCommand Plain(int32_t code, std::vector<int32_t> arguments, uint8_t indent) {
    EventCommand command;
    command.arguments = {code};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.indent = indent;
    return command;
}

// The operand pointers are stored as given and not owned: the ints they point to must outlive
// every run of the command.
EventCommand Compiled(int32_t code, std::vector<int32_t> data, std::vector<int32_t*> operands,
                      std::vector<int32_t> arguments, uint8_t indent) {
    EventCommand command = Plain(code, std::move(arguments), indent);
    command.compiledData = std::move(data);
    command.operandPointers = std::move(operands);
    return command;
}

// The code carries both selectors as its last two digits: a = 1 and c = 2 give 210012, with
// compiled data starting 1, 1, 2. Keeping c below 10 keeps the codes distinct.
EventCommand Arithmetic(int a, int c, int32_t* target, int32_t* left, int32_t* right) {
    return Compiled(210000 + 10 * a + c, {1, a, c, 0, 0, 0, 0, 0}, {target, left, right});
}

}  // namespace testsupport
