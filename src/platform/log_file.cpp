#include "platform/log_file.h"

#include <fstream>
#include <mutex>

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
    if (!path.empty()) std::ofstream(path, std::ios::binary | std::ios::trunc);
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
    std::ofstream out(log.path, std::ios::binary | std::ios::app);
    out << text;
}

}  // namespace platform
