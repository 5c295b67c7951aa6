// startup_probe: starts the runtime several times and reports, as medians over the runs, how long
// it takes from exec to its first picture and to the first frame of the game, the CPU time the
// start-up took, the CPU use at a still screen afterwards and the peak memory.
//
//   startup_probe [--runs N] [--idle SECONDS] [--settle SECONDS] [--threads] [--log FILE]
//                 PROGRAM [ARGUMENTS...]
//
// PROGRAM is the runtime as a player starts it: a link named Game in the game's folder
// (scripts/prepare_play makes one). It runs with SDL_VIDEODRIVER=dummy unless the environment
// chooses a driver, and with GAME_STARTUP_MARKS naming a file into which it writes the moments
// its first picture and its first game frame reach the screen (src/shell/startup_marks.h).
// Everything else (the sound output among it) starts as it does for a player.
//
// Each run ends once the game frame is on screen, or with --idle after SECONDS more at the game
// screen: the program is then asked to quit (SIGTERM, the window's close) and waited for. --idle
// measures the CPU time of the whole process over SECONDS, after --settle SECONDS (default 3)
// that let the game come to rest; --threads adds each thread's share. With --idle it also reports
// the lengths of the frame-loop passes in that time, from the frame starts the program marks, and
// how far they stray from their median (the frame starts' jitter). The peak resident memory
// is the kernel's figure for the whole run (wait4). --marks lists every mark of each run with its
// time since exec. --log FILE keeps the program's output, which is otherwise dropped.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a run may take to reach the game screen before it counts as failed.
constexpr double kStartTimeoutSeconds = 30.0;
// How long a program that was asked to quit may take before it is killed.
constexpr double kQuitTimeoutSeconds = 10.0;
constexpr auto kPollInterval = std::chrono::milliseconds(1);

struct Options {
    int runs = 9;
    double idleSeconds = 0;
    double settleSeconds = 3;
    bool threads = false;
    bool marks = false;
    std::string log = "/dev/null";
    std::vector<std::string> command;
};

struct RunResult {
    bool ok = false;
    double firstPictureMs = 0;
    double gameScreenMs = 0;
    double startupCpuMs = 0;
    double idleCpuPercent = -1;
    double peakRssMb = 0;
    double anonMb = 0;   // at the end of the idle time
    double fileMb = 0;
    std::vector<double> frameMs;  // lengths of the frame-loop passes that began in the idle time
    std::map<std::string, double> threadPercent;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: startup_probe [--runs N] [--idle SECONDS] [--settle SECONDS] [--threads] [--marks] [--log FILE]\n"
                 "                     PROGRAM [ARGUMENTS...]\n");
    return 2;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string name = argv[i];
        if (name == "--threads") {
            options.threads = true;
            continue;
        }
        if (name == "--marks") {
            options.marks = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (name == "--runs") {
            options.runs = std::atoi(value);
        } else if (name == "--idle") {
            options.idleSeconds = std::atof(value);
        } else if (name == "--settle") {
            options.settleSeconds = std::atof(value);
        } else if (name == "--log") {
            options.log = value;
        } else {
            return false;
        }
    }
    for (; i < argc; ++i) options.command.push_back(argv[i]);
    return !options.command.empty() && options.runs >= 1;
}

int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

// The marks the program wrote so far, by name; the frame starts apart, in order.
std::map<std::string, int64_t> ReadMarks(const std::string& path, std::vector<int64_t>* frames = nullptr) {
    std::map<std::string, int64_t> marks;
    std::ifstream in(path);
    std::string name;
    long long micros = 0;
    while (in >> name >> micros) {
        if (name != "frame")
            marks[name] = micros;
        else if (frames)
            frames->push_back(micros);
    }
    return marks;
}

// Fields of /proc/PID/stat after the command name: index 0 is the state (field 3).
std::vector<std::string> StatFields(const std::string& path, std::string* comm = nullptr) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t open = text.find('(');
    size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return {};
    if (comm) *comm = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// User and system CPU time of a process or thread, in milliseconds.
double CpuMs(const std::string& statPath) {
    std::vector<std::string> fields = StatFields(statPath);
    // utime and stime are fields 14 and 15, counted from 1 with the pid and the name.
    if (fields.size() < 13) return 0;
    static const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * 1000.0 / ticksPerSecond;
}

// CPU time of each thread of a process, by "name/tid".
std::map<std::string, double> ThreadCpuMs(pid_t pid) {
    std::map<std::string, double> times;
    std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return times;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string stat = folder + "/" + entry->d_name + "/stat";
        std::string comm;
        if (StatFields(stat, &comm).empty()) continue;
        times[comm + "/" + entry->d_name] = CpuMs(stat);
    }
    closedir(dir);
    return times;
}

// Threads renamed for comparison between runs: "name #k", the k-th thread of that name in the
// order of their ids (the main thread, whose id is the process's, first).
std::map<std::string, double> ByThreadRank(const std::map<std::string, double>& byTid) {
    std::map<std::string, std::vector<std::pair<long, double>>> byName;
    for (const auto& [key, value] : byTid) {
        size_t slash = key.rfind('/');
        byName[key.substr(0, slash)].push_back({std::atol(key.c_str() + slash + 1), value});
    }
    std::map<std::string, double> ranked;
    for (auto& [name, threads] : byName) {
        std::sort(threads.begin(), threads.end());
        for (size_t k = 0; k < threads.size(); ++k) {
            char rank[32];
            std::snprintf(rank, sizeof rank, " #%02zu", k + 1);
            ranked[name + rank] = threads[k].second;
        }
    }
    return ranked;
}

// A "Key: N kB" line of /proc/PID/status in MB.
double StatusMb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    }
    return 0;
}

void SleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Asks the program to quit and waits for it; the resource use of the whole run.
std::optional<rusage> QuitAndWait(pid_t pid) {
    kill(pid, SIGTERM);
    auto deadline = SteadyClock::now() + std::chrono::duration<double>(kQuitTimeoutSeconds);
    rusage usage{};
    int status = 0;
    for (;;) {
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) return usage;
        if (done < 0) return std::nullopt;
        if (SteadyClock::now() > deadline) {
            std::fprintf(stderr, "startup_probe: the program did not quit; killed\n");
            kill(pid, SIGKILL);
            if (wait4(pid, &status, 0, &usage) == pid) return usage;
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

RunResult RunOnce(const Options& options) {
    RunResult result;
    char marksPath[] = "/tmp/startup_probe_XXXXXX";
    int marksFd = mkstemp(marksPath);
    if (marksFd < 0) return result;
    close(marksFd);

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "GAME_STARTUP_MARKS=", 19) != 0) environment.push_back(*e);
    }
    if (!std::getenv("SDL_VIDEODRIVER")) environment.push_back("SDL_VIDEODRIVER=dummy");
    environment.push_back(std::string("GAME_STARTUP_MARKS=") + marksPath);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = options.command;
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    int64_t execMicros = SteadyMicros();
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "startup_probe: cannot start %s: %s\n", argv[0], std::strerror(spawned));
        unlink(marksPath);
        return result;
    }
    const std::string procStat = "/proc/" + std::to_string(pid) + "/stat";

    auto deadline = SteadyClock::now() + std::chrono::duration<double>(kStartTimeoutSeconds);
    std::map<std::string, int64_t> marks;
    bool exited = false;
    while (!marks.count("game_screen")) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        if (SteadyClock::now() > deadline) break;
        std::this_thread::sleep_for(kPollInterval);
        marks = ReadMarks(marksPath);
    }
    if (exited || !marks.count("game_screen")) {
        std::fprintf(stderr, "startup_probe: the program %s before its game screen\n",
                     exited ? "ended" : "took too long");
        if (!exited) QuitAndWait(pid);
        unlink(marksPath);
        return result;
    }
    result.startupCpuMs = CpuMs(procStat);
    if (options.marks) {
        std::vector<std::pair<int64_t, std::string>> inOrder;
        for (const auto& [name, micros] : marks) inOrder.push_back({micros, name});
        std::sort(inOrder.begin(), inOrder.end());
        for (const auto& [micros, name] : inOrder) std::printf("  %8.1f ms  %s\n", (micros - execMicros) / 1000.0, name.c_str());
    }
    result.firstPictureMs = (marks["first_picture"] - execMicros) / 1000.0;
    result.gameScreenMs = (marks["game_screen"] - execMicros) / 1000.0;

    int64_t from = 0, to = 0;
    if (options.idleSeconds > 0) {
        SleepSeconds(options.settleSeconds);
        std::map<std::string, double> threadsBefore = ThreadCpuMs(pid);
        double before = CpuMs(procStat);
        from = SteadyMicros();
        SleepSeconds(options.idleSeconds);
        double after = CpuMs(procStat);
        to = SteadyMicros();
        double wallMs = (to - from) / 1000.0;
        result.idleCpuPercent = 100.0 * (after - before) / wallMs;
        for (const auto& [name, ms] : ThreadCpuMs(pid)) {
            auto earlier = threadsBefore.find(name);
            double used = ms - (earlier == threadsBefore.end() ? 0.0 : earlier->second);
            result.threadPercent[name] = 100.0 * used / wallMs;
        }
        result.anonMb = StatusMb(pid, "RssAnon");
        result.fileMb = StatusMb(pid, "RssFile");
    }
    std::optional<rusage> usage = QuitAndWait(pid);
    // The frame starts reach the file when the program ends.
    std::vector<int64_t> frames;
    ReadMarks(marksPath, &frames);
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        if (frames[i] >= from && frames[i + 1] <= to) result.frameMs.push_back((frames[i + 1] - frames[i]) / 1000.0);
    }
    unlink(marksPath);
    if (!usage) return result;
    result.peakRssMb = usage->ru_maxrss / 1024.0;
    result.ok = true;
    return result;
}

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread SpreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.low = values.front();
    s.high = values.back();
    return s;
}

void PrintSpread(const char* name, const std::vector<double>& values, const char* unit) {
    Spread s = SpreadOf(values);
    std::printf("%-22s median %8.1f %s   (min %.1f, max %.1f)\n", name, s.median, unit, s.low, s.high);
}

// The value below which `fraction` of the sorted values lie.
double Quantile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    size_t at = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

// How evenly the frames of all runs began: their lengths, and how far each one strayed from the
// median length (the jitter of the frame starts).
void PrintPacing(std::vector<double> lengths) {
    if (lengths.empty()) return;
    std::sort(lengths.begin(), lengths.end());
    const double median = Quantile(lengths, 0.5);
    std::vector<double> jitter;
    for (double length : lengths) jitter.push_back(std::abs(length - median) * 1000.0);
    std::sort(jitter.begin(), jitter.end());
    size_t over = static_cast<size_t>(std::count_if(jitter.begin(), jitter.end(), [](double j) { return j > 500; }));
    std::printf("%-22s median %8.3f ms   (%zu frames; min %.3f, max %.3f)\n", "frame length", median,
                lengths.size(), lengths.front(), lengths.back());
    std::printf("%-22s median %6.0f us, 90%% %6.0f us, 99%% %6.0f us, max %6.0f us; %zu frames (%.2f %%) over 500 us\n",
                "frame start jitter", Quantile(jitter, 0.5), Quantile(jitter, 0.9), Quantile(jitter, 0.99),
                jitter.back(), over, 100.0 * static_cast<double>(over) / static_cast<double>(jitter.size()));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return Usage();
    std::vector<double> firstPicture, gameScreen, startupCpu, idle, peak, frameMs;
    std::map<std::string, std::vector<double>> threads;
    int failed = 0;
    for (int run = 1; run <= options.runs; ++run) {
        RunResult r = RunOnce(options);
        if (!r.ok) {
            ++failed;
            continue;
        }
        std::printf("run %2d: first picture %7.1f ms, game screen %7.1f ms, start-up CPU %7.1f ms", run,
                    r.firstPictureMs, r.gameScreenMs, r.startupCpuMs);
        if (r.idleCpuPercent >= 0) {
            std::printf(", idle CPU %5.1f %%, RSS anon %.1f MB + file %.1f MB", r.idleCpuPercent, r.anonMb, r.fileMb);
        }
        std::printf(", peak RSS %.1f MB\n", r.peakRssMb);
        std::fflush(stdout);
        firstPicture.push_back(r.firstPictureMs);
        gameScreen.push_back(r.gameScreenMs);
        startupCpu.push_back(r.startupCpuMs);
        peak.push_back(r.peakRssMb);
        if (r.idleCpuPercent >= 0) idle.push_back(r.idleCpuPercent);
        frameMs.insert(frameMs.end(), r.frameMs.begin(), r.frameMs.end());
        for (const auto& [name, percent] : ByThreadRank(r.threadPercent)) threads[name].push_back(percent);
    }
    if (firstPicture.empty()) {
        std::fprintf(stderr, "startup_probe: no run reached the game screen\n");
        return 1;
    }
    std::printf("\n%zu runs", firstPicture.size());
    if (failed) std::printf(" (%d failed)", failed);
    std::printf(":\n");
    PrintSpread("first picture", firstPicture, "ms");
    PrintSpread("game screen", gameScreen, "ms");
    PrintSpread("start-up CPU", startupCpu, "ms");
    if (!idle.empty()) PrintSpread("idle CPU", idle, "% of a core");
    if (options.threads) {
        // Threads that stayed asleep are left out.
        for (const auto& [name, values] : threads) {
            if (SpreadOf(values).high >= 0.1) PrintSpread(("  thread " + name).c_str(), values, "%");
        }
    }
    PrintPacing(frameMs);
    PrintSpread("peak RSS", peak, "MB");
    return failed ? 1 : 0;
}
