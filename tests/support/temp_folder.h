// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class TempFolder {
public:
    TempFolder();
    // No folder at all: Path() is empty and nothing is removed. For an owner that has its folder
    // elsewhere (a fuzz target's many short worlds would make and remove one per input).
    struct None {};
    explicit TempFolder(None) {}
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The absolute path of `relative` inside the folder ("/" separators).
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes a file (making its folders) and returns its absolute path.
    std::string Write(const std::string& relative, const std::string& bytes) const;
    std::string Write(const std::string& relative, const void* data, size_t size) const;
    // Makes a folder and its parents; returns its absolute path.
    std::string MakeFolder(const std::string& relative) const;

private:
    std::string path_;
};

// The bytes of a file, or an empty string when it cannot be read.
std::string ReadFileText(const std::string& path);

// Everything below a folder, no link followed, sorted: "relative/" for a folder,
// "relative=bytes" for a file and "relative->target" for a link. Two equal listings mean that
// nothing in the tree was made, removed, renamed or changed.
std::vector<std::string> TreeListing(const std::string& folder);

}  // namespace testsupport
