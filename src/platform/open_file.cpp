#include "platform/open_file.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

bool OpenWithAssociatedProgram(const std::string& pathOrUrl) {
    // A shell starts xdg-open in the background and ends at once: waiting for it leaves no
    // zombie, and xdg-open itself, which may run as long as the program it opens, is adopted by
    // init. The path goes in as an argument, never into the command text.
    const char* argv[] = {"sh", "-c", "command -v xdg-open >/dev/null || exit 127; xdg-open \"$1\" >/dev/null 2>&1 </dev/null &", "sh", pathOrUrl.c_str(),
                          nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
