// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// The system's temporary folder (TMPDIR, else /tmp) as the disk reaches it, every link on its path
// followed; looked up once. Fixtures live below it: the file layer writes nothing along a path that
// a link leads (it would refuse every fixture of a TMPDIR that is a link to another disk), and a
// game folder must be where its path says for the tests' checks of links leading out of it.
const std::string& RealTempDirectory();

// A fixture that cannot be written ends its test at once, with this exception: going on without
// it only fails later and for another reason, or not at all. GoogleTest reports the exception as
// the test's failure, also where ASSERT cannot stop a test (a constructor, a helper's caller).
class FixtureNotWritten : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Throws FixtureNotWritten naming `what` unless `written`.
void RequireWritten(bool written, const std::string& what);

class TempFolder {
public:
    // Made in RealTempDirectory(), so that Path() holds no link; throws when it cannot be made.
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
    // Writes a file (making its folders) and returns its absolute path; throws when it cannot.
    std::string Write(const std::string& relative, const std::string& bytes) const;
    std::string Write(const std::string& relative, const void* data, size_t size) const;
    // Makes a folder and its parents; returns its absolute path; throws when it cannot.
    std::string MakeFolder(const std::string& relative) const;

private:
    std::string path_;
};

// The bytes of a file, or an empty string when it cannot be read.
std::string ReadFileText(const std::string& path);

// Everything below a folder, no link followed, sorted, each entry under its own relative path
// (a link under its own name, not its target's): the path, a NUL, then "/" for a folder, "=bytes"
// for a file and "->target" (the link's text) for a link. Two equal listings mean that nothing in
// the tree was made, removed, renamed, retargeted or changed.
std::vector<std::string> TreeListing(const std::string& folder);

}  // namespace testsupport
