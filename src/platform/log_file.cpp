#include "platform/log_file.h"

#include <mutex>

#include "platform/files.h"

namespace platform {
namespace {
struct LogState {
    std::mutex mutex;
    std::string path;
};
LogState& Log() {
    static LogState state;
    return state;
}
}  // namespace

void EnableLogFile(const std::string& path) {
    LogState& log = Log();
    std::lock_guard lock(log.mutex);
    log.path = path;
    // Started empty; the path is the checked one of the game's folder, written through no link.
    // The file is made afresh by us: lines are only ever added to a file this run made.
    if (!path.empty()) StartAppendedFile(path);
}

bool IsLogFileEnabled() {
    LogState& log = Log();
    std::lock_guard lock(log.mutex);
    return !log.path.empty();
}

void WriteLog(const std::string& text) {
    LogState& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.path.empty()) return;
    AppendFileBytes(log.path, text.data(), text.size());
}

}  // namespace platform
