#include "support/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"

namespace testsupport {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gametest.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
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
    platform::ForgetGamePathCache();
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
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            entries.push_back(relative + "->" + fs::read_symlink(it->path(), error).string());
        else if (it->is_directory())
            entries.push_back(relative + "/");
        else
            entries.push_back(relative + "=" + ReadFileText(it->path().string()));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace testsupport
