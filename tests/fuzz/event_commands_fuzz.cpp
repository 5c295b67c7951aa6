// Event commands as a damaged map or common-event file may hold them: any code of the command
// table, any indent, too few or too many int and string arguments, values at the edges of every
// number band, strange texts. The list runs for a few frames in a small game in memory, either as
// it was read (a map event's list) or compiled (a common event's list, called from the main
// interpreter). No command may crash, read outside its data, allocate without bound or hang.
//
// Input: a head byte (bit 0 compiled, bit 1 UTF-8 data, bits 2-3 the data version), a byte of
// frames, then commands until the input ends (at most kMaxCommands). A command
// is a byte choosing its code, an indent byte, a count byte (bits 0-3 int arguments, bits 4-5
// strings, bit 6 a move route), then its ints, strings and route (see ReadInt, ReadString,
// ReadRoute).
//
// Nothing leaves the game: the clock is virtual, files go to a scratch game folder (with a data
// folder of its own) and a scratch home, the download proxy is a closed local port, and the
// desktop opener is a stub. The two commands that end the process by design (end the game,
// restart) are left out.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "core/error_front.h"
#include "data/basic_settings.h"
#include "data/event_command.h"
#include "data/paths.h"
#include "fuzz/fuzz_target.h"
#include "interpreter/command_codes.h"
#include "interpreter/command_table.h"
#include "interpreter/common_event_compiler.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "platform/files.h"
#include "platform/clock.h"
#include "save/save_manager.h"
#include "services/download.h"
#include "services/game_ini.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/data_path_scope.h"
#include "support/database_writer.h"
#include "support/fresh_graphics.h"
#include "support/interpreter_world.h"
#include "support/leak_check_pause.h"
#include "support/records_writer.h"
#include "support/screen_globals_scope.h"

namespace {

constexpr size_t kMaxCommands = 24;
constexpr int kMaxFrames = 6;
// Enough for loops to turn many times, few enough that an endless one stays fast.
constexpr int kFuzzCommandLimit = 1000;
constexpr int kMaxIntArguments = 15;
constexpr int kMaxStrings = 3;
constexpr size_t kMaxRouteSteps = 4;
constexpr int kDataVersions[] = {325, 229, 210, 150};
// Bits of the head byte; bits 2-3 choose the data version.
constexpr uint8_t kHeadCompiled = 1;
constexpr uint8_t kHeadUtf8 = 2;
// An error popup draws itself with fonts made afresh each time, some milliseconds under the
// sanitizers, and a damaged list may show one per command: after this many popups in one input
// the player closes the window (the game ends, as it does when a popup is closed).
constexpr size_t kPopupBudget = 16;

// The call command's target for common event 0.
constexpr int32_t kCommonEventCall = 500000;
// The system extension's operation that restarts the program.
constexpr int32_t kSystemExRestart = 14;

// Codes beyond the table: compiled forms read from a file, and codes no command has.
constexpr int32_t kExtraCodes[] = {CompiledCode::SkipComments, CompiledCode::CompareSingle,  CompiledCode::BreakJump,
                                   CompiledCode::Arithmetic,   CompiledCode::ArithmeticLast, CompiledCode::DatabaseCellWrite,
                                   CompiledCode::CaseJump,     CompiledCode::CountLoopEnd,   999,
                                   -2};

// Values at the edges: of int, of the variable-number bands, of counts and sizes.
constexpr int32_t kEdgeValues[] = {
    0,        1,        -1,       2,        -2,       3,        5,        10,       99,       100,      255,      256,
    999,      1000,     9999,     10000,    65535,    65536,    -100,     -1000,    INT_MIN,  INT_MAX,  INT_MIN + 1,
    INT_MAX - 1, 1000000, 1000009, 1099999, 1100000, 1100009, 1500000, 1600000, 1600005, 1600099, 1699999, 2000000,
    2000009,  2000010,  2099999,  2100000,  2100004,  2999999,  3000000,  3000001,  3999999,  8000000,  8000100,
    9000000,  9000039,  9000048,  9099999,  9100000,  9100009,  9180000,  9190000,  9900000,  9900005,  15000000,
    15000099, 1000000000, 1000000001, 1100000000, 1100100101, 1200000000, 1300000000, 1300014001, 1399999999, 0x7F00,
    0x10000, 0x1000000, -2000000, 500000, 500001, 600000, 600100};

// The texts that reach paths, escapes and separators.
const char* const kEdgeTexts[] = {
    "",
    "\\v[0]",
    "\\s[0]\\s[1]",
    "\\self[5]\\cself[5]",
    "\\v[\\v[2000000]]",
    "<<MYGAMES>>Save/a.sav",
    "../outside.txt",
    "/etc/passwd",
    "Save/a.sav>>Save/b.sav",
    "tile=>40,1,2/3,4",
    "RESET",
    "http://127.0.0.1/x.txt",
    "Data/BasicData/x.dat",
    "%s%n%d",
    "\\f[999999999]\\c[-1]\\ax[2147483647]",
    "PictureWatch:1",
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t Raw32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(value);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The codes a command byte chooses from: every line of the table but the two that end the process,
// then the extra codes.
const std::vector<int32_t>& Codes() {
    static const std::vector<int32_t> codes = [] {
        std::vector<int32_t> list;
        for (const CommandEntry& entry : CommandTable())
            if (entry.code != CommandCode::EndGame && entry.code != CommandCode::Restart)
                list.push_back(static_cast<int32_t>(entry.code));
        list.insert(list.end(), std::begin(kExtraCodes), std::end(kExtraCodes));
        return list;
    }();
    return codes;
}

// Tag (low 2 bits) 0: an edge value; 1: a small signed value; 2: four raw bytes; 3: an edge value
// plus a small offset.
int32_t ReadInt(Reader& in) {
    const uint8_t tag = in.Byte();
    switch (tag & 3) {
        case 0: return kEdgeValues[(tag >> 2) % std::size(kEdgeValues)];
        case 1: return static_cast<int8_t>(in.Byte());
        case 2: return in.Raw32();
        default: {
            const int64_t value = int64_t{kEdgeValues[(tag >> 2) % std::size(kEdgeValues)]} + static_cast<int8_t>(in.Byte());
            return static_cast<int32_t>(static_cast<uint32_t>(value));
        }
    }
}

// A byte below 0x40 picks an edge text; otherwise its low 5 bits give a length of raw bytes.
std::string ReadString(Reader& in) {
    const uint8_t tag = in.Byte();
    if (tag < 0x40) return kEdgeTexts[tag % std::size(kEdgeTexts)];
    std::string text;
    for (int n = tag & 0x1F; n > 0; --n) text.push_back(static_cast<char>(in.Byte()));
    return text;
}

// A step count byte, its route flags, then each step: its code, an int count (0-3) and a text.
MoveRoute ReadRoute(Reader& in) {
    MoveRoute route;
    const uint8_t head = in.Byte();
    route.routeFlags = in.Byte();
    for (size_t n = head % (kMaxRouteSteps + 1); n > 0; --n) {
        MoveCommand step;
        step.code = in.Byte();
        for (int k = in.Byte() % 4; k > 0; --k) step.arguments.push_back(ReadInt(in));
        if (in.Byte() & 1) step.text = ReadString(in);
        route.commands.push_back(std::move(step));
    }
    return route;
}

EventCommand ReadCommand(Reader& in) {
    const std::vector<int32_t>& codes = Codes();
    EventCommand command;
    command.arguments = {codes[in.Byte() % codes.size()]};
    const uint8_t indent = in.Byte();
    // Mostly shallow nesting, sometimes any depth.
    command.indent = indent < 0xF0 ? indent % 6 : indent;
    const uint8_t counts = in.Byte();
    for (int n = counts & 0x0F; n > 0; --n) command.arguments.push_back(ReadInt(in));
    for (int n = (counts >> 4) & 3; n > 0; --n) command.strings.push_back(ReadString(in));
    if (counts & 0x40) command.routes.push_back(ReadRoute(in));
    if (command.Code() == static_cast<int32_t>(CommandCode::SystemEx) && command.arguments.size() > 1 &&
        command.arguments[1] == kSystemExRestart)
        command.arguments[1] = 0;
    return command;
}

// The folder of what one input may write: the game's folder and the home, emptied for every
// input and always at the same paths. Paths stay fixed because the process keeps what it learnt
// of a folder: the C library keeps every value HOME ever had, and the staged writes sweep each
// folder once per process and remember it. A new folder per input was memory that grew with every
// input, so that the fuzzer ran each input twice and scanned the whole heap for leaks after it.
// The game folder lies one level down so that a path that climbs out of it ("../x") stays in the
// emptied folder.
const std::string& PlayFolder() {
    static const std::string folder = fuzz::Folder() + "play";
    return folder;
}
const std::string& GameFolder() {
    static const std::string folder = PlayFolder() + "/game/";
    return folder;
}
const std::string& HomeFolder() {
    static const std::string folder = PlayFolder() + "/home";
    return folder;
}

// The game's data folder, "Data/" in the game folder as in a real game, never the data folder
// that the replay's targets share: the one file it holds is the variable database's definitions.
// Loading a save reads them again from the game's files, and a game without that file ends at
// once, as the real one would. The game writes nothing there; should an input do so all the same,
// the folder is laid out afresh for the next.
constexpr const char* kDataFolderName = "Data";
const std::string& PlayDataPath() {
    static const std::string path = GameFolder() + kDataFolderName + "/";
    return path;
}

// The data folder, its "BasicData" folder and the definitions file in it.
constexpr size_t kDataEntries = 3;
const std::array<std::string, kDataEntries>& DataEntries() {
    static const std::array<std::string, kDataEntries> paths{
        GameFolder() + kDataFolderName, PlayDataPath() + "BasicData", PlayDataPath() + "BasicData/CDataBase.project"};
    return paths;
}

// The data entries as lstat saw them once the folder was laid out.
std::array<struct stat, kDataEntries>& DataStamps() {
    static std::array<struct stat, kDataEntries> stamps{};
    return stamps;
}

// Whether an entry is as it was: a write changes a file's size or times, an entry added to or
// removed from a folder changes the folder's times, and one put in the place of another has
// another inode.
bool SameStamp(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_nlink == b.st_nlink &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the data folder is as it was laid out. Three lstat calls: listing the folders and
// reading the file back for every input took as long as the rest of the play folder's upkeep.
// The kernel stamps times by its clock tick, so only a change within the tick of the laying out
// that keeps every size and link count would pass unseen.
bool DataFolderIntact() {
    for (size_t i = 0; i < kDataEntries; ++i) {
        struct stat now {};
        if (lstat(DataEntries()[i].c_str(), &now) != 0 || !SameStamp(now, DataStamps()[i])) return false;
    }
    return true;
}

// Lays out the data folder afresh: the definitions file and nothing else.
void LayOutDataFolder() {
    std::error_code error;
    std::filesystem::remove_all(DataEntries()[0], error);
    std::filesystem::create_directories(DataEntries()[1], error);
    const std::vector<uint8_t> definitions = testsupport::DatabaseProjectFile(testsupport::DbFileSpec{});
    if (!platform::WriteFileBytes(DataEntries()[2], definitions.data(), definitions.size())) std::abort();
    for (size_t i = 0; i < kDataEntries; ++i)
        if (lstat(DataEntries()[i].c_str(), &DataStamps()[i]) != 0) std::abort();
}

// Removes what `folder` holds but the entry `kept` (none when empty); whether it removed anything.
bool EmptyFolder(const std::filesystem::path& folder, const std::string& kept = "") {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
        if (kept.empty() || it->path().filename() != kept) entries.push_back(it->path());
    for (const std::filesystem::path& entry : entries) std::filesystem::remove_all(entry, error);
    return !entries.empty();
}

// The game folder and the home made empty, but for the game's data folder with its one file. Most
// inputs write nothing: then the folders stay as they are, and so do the listings the path
// resolution cached of them.
void FreshPlayFolder() {
    std::error_code error;
    bool changed = false;
    std::vector<std::filesystem::path> entries;
    for (auto it = std::filesystem::directory_iterator(PlayFolder(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    for (const std::filesystem::path& entry : entries) {
        const bool game = entry.filename() == "game";
        const bool kept = (game || entry.filename() == "home") &&
                          std::filesystem::symlink_status(entry, error).type() == std::filesystem::file_type::directory;
        changed =
            (kept ? EmptyFolder(entry, game ? kDataFolderName : "") : std::filesystem::remove_all(entry, error) > 0) ||
            changed;
    }
    changed = std::filesystem::create_directories(GameFolder(), error) || changed;
    changed = std::filesystem::create_directories(HomeFolder(), error) || changed;
    if (!DataFolderIntact()) {
        LayOutDataFolder();
        changed = true;
    }
    if (changed) platform::ForgetGamePathCache();
}

// Prepares what stays for the whole run: a home (see PlayFolder) and a PATH whose desktop opener
// does nothing, no proxy from the environment, a closed local port as the download proxy.
void PrepareProcess() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string bin = fuzz::Folder() + "bin";
    std::filesystem::create_directories(bin);
    const std::string opener = fuzz::WriteFile("bin/xdg-open", fuzz::AsBytes("#!/bin/sh\nexit 0\n"));
    chmod(opener.c_str(), 0755);
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path ? path : "")).c_str(), 1);
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                             "no_proxy", "NO_PROXY", "XDG_CONFIG_HOME"})
        unsetenv(name);
    setenv("HOME", HomeFolder().c_str(), 1);
    // From a view of known length: assigned from the bare literal, GCC 12 warns of an overlapping
    // copy (-Wrestrict).
    Proxy = std::string_view("127.0.0.1");
    ProxyPort = "9";
    // Every popup writes its lines to standard error first: that write is where the budget of
    // popups is kept (the lines still go where they went before).
    static std::FILE* const previous = stderr;
    cookie_io_functions_t functions{};
    functions.write = [](void*, const char* bytes, size_t size) -> ssize_t {
        if (ErrorPopupHistory().size() > kPopupBudget && ShellState.SceneState == kSceneRunning) {
            ShellState.SceneState = kSceneEnd;
            ShellState.FrameCommandCount = kFrameCommandLimit;
        }
        return static_cast<ssize_t>(std::fwrite(bytes, 1, size, previous));
    };
    if (std::FILE* counting = fopencookie(nullptr, "w", functions)) {
        setvbuf(counting, nullptr, _IONBF, 0);
        stderr = counting;
    }
}

void RunList(std::vector<EventCommand> list, uint8_t head, int frames);
std::vector<EventCommand> DecodeCommands(const uint8_t* data, size_t size, uint8_t& head, int& frames);
std::vector<fuzz::Seed> Seeds();

// The first use of the font library, the sound device and the HTTP library builds caches that
// live as long as the process (and that the leak check would report as lost): one pass over the
// seeds builds them before any input counts.
void WarmUp() {
    static bool done = false;
    if (done) return;
    done = true;
    testsupport::LeakCheckPause processCaches;
    for (const fuzz::Seed& seed : Seeds()) {
        uint8_t head = 0;
        int frames = 0;
        std::vector<EventCommand> list = DecodeCommands(seed.bytes.data(), seed.bytes.size(), head, frames);
        RunList(std::move(list), head, frames);
    }
}

std::vector<uint8_t> Encode(int head, int frames, const std::vector<EventCommand>& commands) {
    std::vector<uint8_t> out{static_cast<uint8_t>(head), static_cast<uint8_t>(frames)};
    auto raw = [&out](int32_t value) {
        out.push_back(2);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    };
    auto text = [&out](const std::string& s) {
        out.push_back(static_cast<uint8_t>(0x40 | std::min<size_t>(s.size(), 0x1F)));
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(s.size(), 0x1F)));
    };
    const std::vector<int32_t>& codes = Codes();
    for (const EventCommand& command : commands) {
        size_t index = 0;
        while (index < codes.size() && codes[index] != command.Code()) ++index;
        out.push_back(static_cast<uint8_t>(index));
        out.push_back(command.indent);
        const size_t ints = std::min<size_t>(command.arguments.size() - 1, kMaxIntArguments);
        const size_t strings = std::min<size_t>(command.strings.size(), kMaxStrings);
        out.push_back(static_cast<uint8_t>(ints | (strings << 4) | (command.routes.empty() ? 0 : 0x40)));
        for (size_t i = 1; i <= ints; ++i) raw(command.arguments[i]);
        for (size_t i = 0; i < strings; ++i) text(command.strings[i]);
        if (!command.routes.empty()) {
            const MoveRoute& route = command.routes[0];
            out.push_back(static_cast<uint8_t>(std::min(route.commands.size(), kMaxRouteSteps)));
            out.push_back(route.routeFlags);
            for (size_t s = 0; s < route.commands.size() && s < kMaxRouteSteps; ++s) {
                const MoveCommand& step = route.commands[s];
                out.push_back(step.code);
                out.push_back(static_cast<uint8_t>(std::min<size_t>(step.arguments.size(), 3)));
                for (size_t k = 0; k < step.arguments.size() && k < 3; ++k) raw(step.arguments[k]);
                out.push_back(step.text.empty() ? 0 : 1);
                if (!step.text.empty()) text(step.text);
            }
        }
    }
    return out;
}

std::vector<fuzz::Seed> Seeds() {
    using testsupport::Command;
    using testsupport::Route;
    using testsupport::Step;
    const int32_t v0 = 2000000, s0 = 3000000, self0 = 1100000;
    // A list per family, each with the arguments an editor writes.
    const std::vector<std::vector<EventCommand>> families = {
        // Flow: condition, cases, loops, labels, calls.
        {Command(111, {0x11, v0, 5, 0}), Command(401, {1}, {}, 1), Command(170, {}, {}, 1), Command(171, {}, {}, 2),
         Command(498, {}, {}, 1), Command(499), Command(179, {3}), Command(212, {}, {"L"}), Command(176, {}, {}, 1),
         Command(498), Command(213, {}, {"L"}), Command(210, {500001, 0, 0, 0}), Command(180, {2})},
        // Variables and strings.
        {Command(121, {v0, 7, 0, 0}), Command(121, {v0 + 1, v0, 3, 0x300}), Command(124, {v0, 0, 10, 0}),
         Command(122, {s0, 0, 0}, {"abc\\v[0]"}), Command(122, {s0 + 1, s0, 0x100}, {"x"}),
         Command(112, {0x1, s0, 0}, {"abc"}), Command(121, {self0, 1, 0, 0}), Command(125, {5, 0}),
         Command(126, {0, 1})},
        // Database.
        {Command(250, {0, 1, 0, v0, 0x0, 0}, {"", "", ""}), Command(250, {1, 0, 2, v0, 0x100, 0}, {"", "", ""}),
         Command(251, {0, 0, 0, 0}, {"Save/db.csv"}), Command(252, {0, 0, 1, 0}, {"", "", ""})},
        // Messages and input.
        {Command(101, {}, {"Hello\\v[0]"}), Command(102, {2, 0}, {"Yes", "No"}), Command(402, {0}, {}, 1),
         Command(104), Command(105), Command(106, {}, {"log \\s[0]"}), Command(107), Command(123, {v0, 0x101, 0})},
        // Map and characters.
        {Command(130, {-2, 0, 3, 4, 0}), Command(240, {0, 1}), Command(241, {1}), Command(242, {0, 1, 1, 1, 1, 1, 5}),
         testsupport::WithRoute(Command(201, {-1, 0}), Route({Step(1), Step(12, {3, 4}), Step(45, {1}, "x")}, 0x07)),
         Command(202), Command(230), Command(231), Command(270, {0, 0, 1}), Command(280, {0, 5, 5, 10}),
         Command(281, {0, 2, 2, 4}), Command(173, {0, 0})},
        // Pictures and screen.
        {Command(150, {0, 1, 0, 0, 100, 255, 0, 10}, {"pic.png"}), Command(150, {0x40, 2, 0, 0, 100, 255, 0, 0}, {"Text"}),
         Command(151, {0, 100, 100, 100, 10}), Command(290, {0, 1, 5, 5, 10}), Command(160, {1, 10}),
         Command(161, {0}), Command(162, {0, 20}), Command(177), Command(178)},
        // Sound, saves, files, downloads, system.
        {Command(140, {0, 1, 100, 100}, {"bgm.ogg"}), Command(141, {0}, {"hello"}), Command(220, {0, 1}),
         Command(221, {1, 0, v0}), Command(222, {1, 0, v0, 5}), Command(1000, {3, 0}, {"Save/none.sav"}),
         Command(1000, {5, 2}), Command(10001, {18}, {"Save/a.sav>>Save/b.sav"}), Command(10001, {20}, {"t=>40,1,2/3,4"}),
         Command(260, {3, s0, 0}, {"http://127.0.0.1/a.txt", "Save/"}), Command(1002), Command(174)},
    };
    std::vector<fuzz::Seed> seeds;
    for (size_t i = 0; i < families.size(); ++i) {
        seeds.push_back(fuzz::Seed(Encode(0, 4, families[i]), true));
        seeds.push_back(fuzz::Seed(Encode(1 | static_cast<int>(i % 4) << 2, 4, families[i]), true));
    }
    return seeds;
}

std::vector<EventCommand> DecodeCommands(const uint8_t* data, size_t size, uint8_t& head, int& frames) {
    Reader in(data, size);
    head = in.Byte();
    frames = 1 + in.Byte() % kMaxFrames;
    std::vector<EventCommand> list;
    while (!in.Done() && list.size() < kMaxCommands) list.push_back(ReadCommand(in));
    return list;
}

// Runs one decoded list.
void RunList(std::vector<EventCommand> list, uint8_t head, int frames) {
    const testsupport::ScreenGlobalsScope screen;
    const testsupport::FreshGraphics graphics;
    testsupport::InterpreterWorld world;
    // The game's files, its data folder and its documents ("<<MYGAMES>>") in the play folder (see
    // PlayFolder) in place of the world's own folder.
    FreshPlayFolder();
    BasePath = GameFolder();
    const testsupport::DataPathScope data(PlayDataPath());
    auto clock = std::make_shared<platform::VirtualClock>(0, 10);
    platform::SetClock(clock);
    FrameCommandLimit = kFuzzCommandLimit;
    world.SetDataVersion(kDataVersions[(head >> 2) & 3]);
    TheBasicSettings.utf8Flag = (head & kHeadUtf8) != 0 ? 1 : 0;
    world.AddEvent(0, 0, 0);
    // Event 1 runs the list; its page holds it too, for the calls of map-event pages.
    world.AddEvent(1, 2, 2).record.pages[0].commands = testsupport::CommandList(list);
    world.AddEvent(2, 4, 0);

    const bool compiled = (head & kHeadCompiled) != 0;
    std::vector<CommonEventRecord> events{testsupport::Common({}), testsupport::Common({})};
    if (compiled) events[0].commands = testsupport::CommandList(list);
    world.SetCommonEvents(std::move(events));
    if (compiled) CompileCommandList(CommonEventList.events[0].commands, 0, Variables);

    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    main.Reset(true);
    std::vector<EventCommand> own = testsupport::CommandList(std::move(list));
    if (compiled) {
        static const std::vector<EventCommand> call = testsupport::CommandList({testsupport::Plain(210, {kCommonEventCall})});
        main.Start(call, -1, -1);
    } else {
        main.Start(own, 1, -1);
    }
    for (int f = 0; f < frames && ShellState.SceneState != kSceneEnd; ++f) {
        world.RunFrame(main);
        clock->Advance(16667);
    }
    main.Reset(true);
    ActiveDownload.WaitForWorker();
    platform::SetClock(nullptr);
    // The save commands keep a snapshot of every save file they touched: kept for the next input,
    // they would answer its reads from files that input never wrote, and their memory, growing
    // with each input, made the fuzzer scan for leaks after every one. Pending writes go with them.
    TheSaveManager = SaveManager();
}

}  // namespace

FUZZ_TARGET(event_commands, Seeds) {
    PrepareProcess();
    WarmUp();
    uint8_t head = 0;
    int frames = 0;
    std::vector<EventCommand> list = DecodeCommands(data, size, head, frames);
    RunList(std::move(list), head, frames);
    return true;
}
