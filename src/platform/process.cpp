#include "platform/process.h"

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

// Starts `program` with `arguments` as a process of its own. It keeps the game's standard
// streams, so that its messages land where this process's did.
bool SpawnProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(program);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace

void SetProgramArguments(std::vector<std::string> arguments) {
    State().arguments = std::move(arguments);
}

const std::vector<std::string>& ProgramArguments() {
    return State().arguments;
}

bool StartProgramAgain() {
    const std::string program = ProgramFile();
    const ProcessStarter& starter = State().starter;
    return starter ? starter(program, State().arguments) : SpawnProcess(program, State().arguments);
}

void SetProcessStarter(ProcessStarter starter) {
    State().starter = std::move(starter);
}

}  // namespace platform
