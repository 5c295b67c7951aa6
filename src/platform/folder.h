// Work inside a folder that was reached without following any symbolic link.
//
// The game's files are checked once (the write guard looks at where a path leads) and then
// changed. Between the two another program may put a link in the place of a folder on the path.
// So every change after the check opens the checked path one component at a time, following no
// link (a link found on the way fails with ELOOP), and then makes, renames, removes and lists
// with the *at calls on a last name inside the folder it holds: check and use never walk the path
// twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// What stands at a name in a folder, no link followed.
enum class EntryKind { Missing, File, Folder, Link, Other };

// The spelling under which a folder holds `name`, as the disk answers: `found` tells whether the
// disk finds a name in the folder, `sortedNames` lists the folder's names in byte order (only asked
// when needed). The name itself when the folder holds it so spelt; else the first held name that
// differs from it only in the letter case of ASCII letters; else the name itself when the disk
// still finds it (a listing that cannot be read, or one behind the disk); "" when there is none.
// A disk that ignores letter case finds every spelling of a name, but holds it under one: that one
// names the file, so that a write over it keeps the player's name and one file is never reached by
// two spellings (a driver that counts each spelling as a file of its own keeps a cache per
// spelling, and a rename under one leaves the other's stale).
using SortedNames = std::shared_ptr<const std::vector<std::string>>;
std::string SpellingOnDisk(const std::string& name, const std::function<bool(const std::string&)>& found,
                           const std::function<SortedNames()>& sortedNames);
// Whether two names are equal but for the letter case of ASCII letters.
bool EqualNamesFolded(const std::string& a, const std::string& b);

class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens the folder at `path` (absolute, or relative to the current folder), one component at
    // a time and never through a link. With `make`, missing folders are made on the way (Made()
    // tells whether any was). The file-write hook sees `path` first.
    static Folder Open(const std::string& path, bool make = false);

    bool IsOpen() const { return fd_ >= 0; }
    // The errno of a failed open (ELOOP where a link stood on the way); 0 when open.
    int Error() const { return error_; }
    bool Made() const { return made_; }
    // The path it was opened by, for messages and for the paths of its entries.
    const std::string& Path() const { return path_; }
    // The path of an entry: Path(), "/" and the name.
    std::string PathOf(const std::string& name) const;
    // The descriptor, for the platform's own *at calls; -1 when not open.
    int Descriptor() const { return fd_; }

    // The folder `name` inside this one, opened without following a link (a link there fails
    // with ELOOP); with `make`, made when missing. The file-write hook sees its path first.
    Folder Child(const std::string& name, bool make = false) const;
    // The names in it (no "." or ".."), unsorted; empty when it cannot be read.
    std::vector<std::string> Names() const;
    // The spelling under which this folder holds `name` (SpellingOnDisk): the name itself when it
    // is there so spelt, else the first (in byte order) that differs from it only in the letter
    // case of ASCII letters; "" when there is none.
    std::string FindName(const std::string& name) const;
    // What stands at `name`, no link followed.
    EntryKind KindOf(const std::string& name) const;
    // The longest name (in bytes) that the folder's file system allows, at most NAME_MAX (255)
    // whatever the disk reports.
    size_t NameLimit() const;
    // `name` cut so that `tail` bytes still fit after it within NameLimit(): a name that fits is
    // kept whole, a longer one keeps its beginning (cut between two UTF-8 characters, at least
    // one byte). For names that the folder makes from another (a staged file, a set-aside file).
    std::string NameBeginningBefore(const std::string& name, size_t tail) const;
    // Whether `name` is a file or folder that has no other name: a hard link of one found
    // elsewhere would carry a write in place out to its other names.
    bool HasOneName(const std::string& name) const;

    // Makes the folder `name`: 0, or the errno (EEXIST when anything stands there).
    int MakeFolder(const std::string& name) const;
    // Removes the file or link `name` (a link goes, what it leads to stays): 0 or the errno.
    int RemoveFile(const std::string& name) const;
    // Removes the empty folder `name`: 0 or the errno (ENOTEMPTY when something stayed in it).
    int RemoveFolder(const std::string& name) const;
    // Moves the entry `name` to `targetName` inside `target` (this folder or another), as
    // rename(2) does: a file or link moved replaces a file or link there but never a folder
    // (EISDIR); a folder moved replaces an empty folder there, but no folder with entries
    // (ENOTEMPTY or EEXIST) and no file or link (ENOTDIR). A file that cannot be renamed onto
    // another file system is copied there whole and then removed here. 0 or the errno.
    int MoveTo(const std::string& name, const Folder& target, const std::string& targetName) const;
    // Renames `name` to `newName` inside this folder, failing with EEXIST when anything stands
    // at the new name. On a disk without hard links or a no-replace rename (FAT, exFAT) the new
    // name is claimed first by an empty file of our own and the rename then goes onto that claim:
    // a name taken before is never replaced, but one that another program swaps in for the claim
    // between the last look and the rename is. 0 or the errno.
    int RenameNoReplace(const std::string& name, const std::string& newName) const;

private:
    Folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void Close();

    int fd_ = -1;
    int error_ = 0;
    bool made_ = false;
    std::string path_;
};

// Called with the path of every file or folder that a write, an append, a removal, a rename or
// a folder walk is about to open or change, after the caller's checks (tests put a link in its
// place there, as another program could). Empty: none.
void SetFileWriteHook(std::function<void(const std::string& path)> hook);
// Calls the hook, if any, with the path.
void CallFileWriteHook(const std::string& path);

// The names that folder listings (Folder::Names, ListFolder) have read so far: a measure of the
// work that walks over folders cost, for tests.
uint64_t FolderNamesListed();
// Adds a listing's names to that count; the listings call it.
void CountNamesListed(size_t count);

}  // namespace platform
