#include "support/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"

namespace testsupport {

const std::string& RealTempDirectory() {
    static const std::string path = [] {
        std::error_code error;
        const std::filesystem::path named = std::filesystem::temp_directory_path(error);
        if (error) throw FixtureNotWritten("no temporary folder: " + error.message());
        const std::filesystem::path real = std::filesystem::canonical(named, error);
        if (error) throw FixtureNotWritten("the temporary folder " + named.string() + ": " + error.message());
        return real.string();
    }();
    return path;
}

void RequireWritten(bool written, const std::string& what) {
    if (!written) throw FixtureNotWritten("fixture not written: " + what);
}

TempFolder::TempFolder() {
    std::string pattern = RealTempDirectory() + "/gametest.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw FixtureNotWritten("no folder made in " + RealTempDirectory() + ": " + std::strerror(errno));
    path_ = pattern;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Give back write permission that a test may have taken away, so that removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
    platform::ForgetGamePathCache();
}

std::string TempFolder::Write(const std::string& relative, const std::string& bytes) const {
    return Write(relative, bytes.data(), bytes.size());
}

std::string TempFolder::Write(const std::string& relative, const void* data, size_t size) const {
    if (path_.empty()) throw std::logic_error("no temporary folder to write into");
    std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    platform::ForgetGamePathCache();
    RequireWritten(static_cast<bool>(out), full.string());
    return full.string();
}

std::string TempFolder::MakeFolder(const std::string& relative) const {
    if (path_.empty()) throw std::logic_error("no temporary folder to make a folder in");
    std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full);
    platform::ForgetGamePathCache();
    return full.string();
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> TreeListing(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    std::error_code error;
    const fs::path top(folder);
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Lexically: fs::relative would follow a link and list it under its target's path, so that
        // a link renamed or moved would leave the listing as it was.
        const std::string relative = it->path().lexically_relative(top).string();
        // No name holds a NUL: what follows it (the kind and what the entry holds) cannot be
        // taken for a part of the name, nor a link for a file of a name ending in "->...".
        const std::string name = relative + '\0';
        std::error_code unreadable;  // a link that cannot be read lists as one without text
        if (it->is_symlink())
            entries.push_back(name + "->" + fs::read_symlink(it->path(), unreadable).string());
        else if (it->is_directory())
            entries.push_back(name + "/");
        else
            entries.push_back(name + "=" + ReadFileText(it->path().string()));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace testsupport
