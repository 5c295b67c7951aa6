// frame_runner: plays a game folder headless for a number of frames and reports what the game
// did, for end-to-end tests and for authors who check a game without watching it.
//
//   frame_runner [--input FILE] [--shot FRAME]... [--seed N] [--out FOLDER] GAME_FOLDER FRAMES
//
// The game runs as the runtime runs it from GAME_FOLDER (its "Data" folder or its archives), with
// the dummy video driver, a silent sound output that mixes nothing, a virtual clock and scripted
// input. Frames count from 1, the first frame of play. After frame FRAMES the game ends and
// FOLDER/variables.json holds the variable store: the normal variables, the string variables, the
// numeric system variables (0 to 146) and the system strings (1 to 71, but for the clipboard's,
// 57, which asks the player before it is read). Each --shot N writes the picture of frame N to
// FOLDER/frame_N.png (N with five digits). FOLDER defaults to ".". --seed N (1 or more) starts the
// game's random numbers (events' random values, random movement) at state N, so that two runs
// draw the same frames; without it they start from the system's clock, as in play.
//
// The input file gives the keys held in ranges of frames, one range a line; "#" starts a comment:
//
//   12-14 Down      hold the down key in frames 12, 13 and 14
//   20 Enter Z      hold Enter and Z in frame 20
//
// A key is a name: Up, Down, Left, Right, Enter, Space, Escape, Shift, Ctrl, or a key's label as
// the key settings name it, written without its blanks and in any case, such as Z, X, F5, 7 (the
// digit key above the letters) or Num7 (the one on the number pad). "scan:N" names the key of
// keyboard scan code N (decimal, 0 to 255), for keys without a label. Frames the file does not
// name hold no key.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/system_variables.h"
#include "interpreter/variable_store.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/png_file.h"
#include "platform/window.h"
#include "services/game_random.h"
#include "services/key_config.h"
#include "shell/frame_loop.h"
#include "shell/outer_loop.h"
#include "shell/startup.h"
#include "state/shell_state.h"

namespace {

// The virtual clock starts at one second and moves a little on every read, so that the frame
// loop's spin on the counter ends.
constexpr int64_t kClockStartMicros = 1000000;
constexpr int64_t kMicrosPerRead = 5;
// The silent output's rate.
constexpr int kSampleRate = 44100;
// The system variables the report holds.
constexpr int kFirstSystemString = 1;
constexpr int kLastSystemString = 71;
constexpr int kClipboardString = 57;
constexpr int kScanCodes = 256;

struct Options {
    std::string game;
    int frames = 0;
    std::string input;
    std::vector<int> shots;
    std::string out = ".";
    // The random state to start from; 0 leaves the generator as it starts in play.
    int seed = 0;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: frame_runner [--input FILE] [--shot FRAME]... [--seed N] [--out FOLDER] GAME_FOLDER FRAMES\n"
                 "FILE: one line per range of frames, FIRST[-LAST] KEY..., such as \"5-8 Down\" or \"12 Enter 7\";\n"
                 "a KEY is Up, Down, Left, Right, Enter, Space, Escape, Shift, Ctrl, a key's label without blanks\n"
                 "(Z, F5, 7, Num7), or scan:N for keyboard scan code N.\n");
    return 2;
}

bool ParseNumber(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::atoi(text.c_str());
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--input" && hasValue) {
            options.input = argv[++i];
        } else if (argument == "--out" && hasValue) {
            options.out = argv[++i];
        } else if (argument == "--shot" && hasValue) {
            int frame = 0;
            if (!ParseNumber(argv[++i], frame) || frame < 1) return false;
            options.shots.push_back(frame);
        } else if (argument == "--seed" && hasValue) {
            if (!ParseNumber(argv[++i], options.seed) || options.seed < 1) return false;
        } else if (argument.rfind("--", 0) == 0) {
            return false;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2 || !ParseNumber(positional[1], options.frames) || options.frames < 1) return false;
    options.game = positional[0];
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A key's label as the input file writes it: in lower case, without blanks ("Num 7" is "num7").
std::string LabelWord(const std::string& label) {
    std::string word;
    for (char c : Lower(label))
        if (c != ' ') word += c;
    return word;
}

// The scan code of a key name, a key's label or "scan:N"; -1 for none. Names and labels come
// first, so that the digit keys are named by their digits.
int ScanCodeOf(const std::string& key) {
    static const std::map<std::string, int> kNamed = {
        {"up", 200},   {"down", 208}, {"left", 203}, {"right", 205}, {"enter", 28},
        {"space", 57}, {"escape", 1}, {"esc", 1},    {"shift", 42},  {"ctrl", 29},
    };
    static const std::string kScanPrefix = "scan:";
    const std::string name = Lower(key);
    if (auto found = kNamed.find(name); found != kNamed.end()) return found->second;
    // Scan codes without a key give the label "???", which names no key.
    for (int scan = 0; scan < kScanCodes; ++scan)
        if (const std::string label = KeyName(scan); label != "???" && LabelWord(label) == name) return scan;
    int code = 0;
    if (name.rfind(kScanPrefix, 0) == 0 && ParseNumber(name.substr(kScanPrefix.size()), code))
        return code < kScanCodes ? code : -1;
    return -1;
}

// The keys held per frame (frame number -> scan codes). False with a message for a bad line.
bool ReadInputScript(const std::string& path, std::map<int, std::vector<int>>& held) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "frame_runner: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string range;
        if (!(words >> range)) continue;
        const size_t dash = range.find('-');
        int first = 0, last = 0;
        bool ok = ParseNumber(range.substr(0, dash), first) &&
                  (dash == std::string::npos ? (last = first, true) : ParseNumber(range.substr(dash + 1), last));
        std::vector<int> keys;
        for (std::string key; ok && words >> key;) {
            const int scan = ScanCodeOf(key);
            ok = scan >= 0;
            keys.push_back(scan);
        }
        if (!ok || first < 1 || last < first || keys.empty()) {
            std::fprintf(stderr, "frame_runner: %s:%d: expected FIRST[-LAST] KEY...\n", path.c_str(), number);
            return false;
        }
        for (int frame = first; frame <= last; ++frame) held[frame].insert(held[frame].end(), keys.begin(), keys.end());
    }
    return true;
}

platform::InputFrame FrameInput(const std::map<int, std::vector<int>>& held, int frame) {
    platform::InputFrame input;
    if (auto found = held.find(frame); found != held.end())
        for (int scan : found->second) input.Hold(scan);
    return input;
}

// A JSON string: the text's UTF-8 as it is, control bytes escaped, and bytes that are not UTF-8
// (a compiled text may hold any byte) as the replacement character.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            bool valid = length > 0 && c < 0xF5 && i + length <= text.size();
            for (size_t k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid) {
                out.append(text, i, length);
                i += length;
            } else {
                out += "\\ufffd";
                ++i;
            }
        }
    }
    return out + "\"";
}

std::string VariablesJson(int frames) {
    std::string json = "{\n  \"frames\": " + std::to_string(frames) + ",\n  \"normal\": [";
    const std::vector<int32_t> normal = Variables.series.empty() ? std::vector<int32_t>() : Variables.series[0];
    for (size_t i = 0; i < normal.size(); ++i) json += (i ? ", " : "") + std::to_string(normal[i]);
    json += "],\n  \"strings\": [";
    for (size_t i = 0; i < Variables.strings.size(); ++i) json += (i ? ", " : "") + JsonString(Variables.strings[i]);
    json += "],\n  \"system\": [";
    for (int n = 0; n <= kLastSystemNumber; ++n)
        json += (n ? ", " : "") + std::to_string(ReadSystemNumber(Variables, n));
    json += "],\n  \"systemStrings\": {";
    for (int n = kFirstSystemString; n <= kLastSystemString; ++n) {
        if (n == kClipboardString) continue;
        json += std::string(n > kFirstSystemString ? ", " : "") + "\"" + std::to_string(n) +
                "\": " + JsonString(ReadSystemString(n));
    }
    return json + "}\n}\n";
}

std::string ShotPath(const std::string& folder, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", frame);
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return Usage();
    std::map<int, std::vector<int>> held;
    if (!options.input.empty() && !ReadInputScript(options.input, held)) return 1;
    std::error_code error;
    std::filesystem::create_directories(options.out, error);
    // The folder the developer named, wherever links on its path lead: the writes below follow
    // no link, as every write of the runtime.
    options.out = platform::RealPath(std::filesystem::absolute(options.out).string());

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetProgramPath((std::filesystem::absolute(options.game) / "Game").string());
    platform::InitAudioLoopback(kSampleRate);
    platform::SetClock(std::make_shared<platform::VirtualClock>(kClockStartMicros, kMicrosPerRead));
    platform::StartScriptedInput();
    platform::SetInputFrame(FrameInput(held, 1));
    if (options.seed > 0) GameRandom(kRandomSet, static_cast<uint32_t>(options.seed));

    bool shotsWritten = true;
    int frame = 0;
    FramePassHook = [&](GameScene&) {
        ++frame;
        for (int shot : options.shots)
            if (shot == frame) shotsWritten &= platform::SavePng(ShotPath(options.out, frame), platform::BackBuffer());
        if (frame >= options.frames) ShellState.SceneState = kSceneEnd;
        platform::SetInputFrame(FrameInput(held, frame + 1));
    };
    const int result = RunGame("");
    FramePassHook = nullptr;

    const std::string jsonPath = (std::filesystem::path(options.out) / "variables.json").string();
    const std::string json = VariablesJson(frame);
    const bool jsonWritten = platform::WriteFileBytes(jsonPath, json.data(), json.size());
    ShutDown();
    if (result != kExitSuccess) {
        std::fprintf(stderr, "frame_runner: the game did not run (%d)\n", result);
        return 1;
    }
    if (!jsonWritten || !shotsWritten || frame < options.frames) {
        std::fprintf(stderr, "frame_runner: ran %d of %d frames; report %s\n", frame, options.frames,
                     jsonWritten && shotsWritten ? "written" : "not written");
        return 1;
    }
    return 0;
}
