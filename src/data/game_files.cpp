#include "data/game_files.h"

#include <sys/stat.h>

#include "platform/files.h"

std::optional<std::vector<uint8_t>> ReadGameFile(const std::string& path) {
    return platform::ReadFileBytes(platform::ResolveGamePath(path));
}

bool GameFileExists(const std::string& path) { return platform::IsRegularFile(platform::ResolveGamePath(path)); }

int64_t GameFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(platform::ResolveGamePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}
