#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <utility>

#include "platform/files.h"

extern char** environ;

namespace platform {
namespace {

struct ProcessState {
    std::vector<std::string> arguments;
    ProcessStarter starter;
};

ProcessState& State() {
    static ProcessState state;
    return state;
}

}  // namespace

int StartProcess(const std::string& program, const std::vector<std::string>& arguments, const ProcessOptions& options) {
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(program);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) return -1;
    // The signals this process ignores for its own sake: IgnoreFileSizeSignal makes a write past
    // the file-size limit fail instead of ending the game. An ignored signal stays ignored across
    // exec, but a program we start owes nothing to the game's choice about file-size limits: it
    // gets the default action, as it would from a shell. Signals that whoever started the game
    // ignored (a hangup under nohup, the file-size signal under a shell that ignores it) are not
    // ours to undo and stay as they are.
    sigset_t defaults;
    ::sigemptyset(&defaults);
    if (FileSizeSignalIgnoredForTheGame()) ::sigaddset(&defaults, SIGXFSZ);
    bool ready = ::posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
                 ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0;
    posix_spawn_file_actions_t actions;
    const bool haveActions = ready && ::posix_spawn_file_actions_init(&actions) == 0;
    ready = haveActions && (!options.inputFromNothing ||
                            ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0);
    pid_t pid = -1;
    if (ready) {
        const auto spawn = options.searchPath ? ::posix_spawnp : ::posix_spawn;
        if (spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    }
    if (haveActions) ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    return pid;
}

void SetProgramArguments(std::vector<std::string> arguments) {
    State().arguments = std::move(arguments);
}

const std::vector<std::string>& ProgramArguments() {
    return State().arguments;
}

bool StartProgramAgain() {
    const std::string program = ProgramFile();
    const ProcessStarter& starter = State().starter;
    // The new process keeps the game's standard streams, so that its messages land where this
    // process's did.
    return starter ? starter(program, State().arguments) : StartProcess(program, State().arguments) >= 0;
}

void SetProcessStarter(ProcessStarter starter) {
    State().starter = std::move(starter);
}

}  // namespace platform
