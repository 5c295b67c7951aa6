#include "platform/associated_program.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/process.h"

namespace platform {
namespace {
constexpr const char* kOpener = "xdg-open";
}  // namespace

bool OpenWithAssociatedProgram(const std::string& target) {
    // The opener reads nothing from the game's input.
    const int pid = StartProcess(kOpener, {target}, {.searchPath = true, .inputFromNothing = true});
    if (pid < 0) return false;
    // The opener may run as long as the browser it starts: reap it whenever it ends.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform
