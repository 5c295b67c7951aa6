#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <utility>

#include "platform/crt.h"
#include "platform/files.h"

namespace platform {
namespace {

// Folders are opened for lookups only: what is made, moved or removed is named relative to them.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// What a *at call with this flag does at the name itself: look at it, never through it.
constexpr int kNoFollow = AT_SYMLINK_NOFOLLOW;
// renameat2's flag that makes the rename fail when the new name is taken.
constexpr unsigned kRenameNoReplace = 1;
// The longest name in bytes that a name we make may have, whatever a disk reports: NAME_MAX, what
// Linux disks hold. The kernel's FAT driver reports 1530 (its 255 UTF-16 units at up to six bytes
// each) but holds 255 characters; 255 bytes of UTF-8 are never more than 255 characters, so a
// name within this fits every disk, whether it counts bytes or characters.
constexpr size_t kLongestName = NAME_MAX;
// The name limit that the kernel's FAT driver reports (the LongNameLimit fault stands it in).
constexpr long kFatReportedNameLimit = 1530;

std::mutex& FileWriteHookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& FileWriteHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Opens the folder `name` inside `fd` (never through a link), making it first when asked and
// missing. -1 with errno set: ELOOP where a link stands at the name.
int OpenChildFolder(int fd, const std::string& name, bool make, bool* made) {
    int next = ::openat(fd, name.c_str(), kFolderFlags);
    if (next < 0 && make && errno == ENOENT) {
        if (::mkdirat(fd, name.c_str(), 0777) == 0) {
            if (made) *made = true;
        } else if (errno != EEXIST) {
            return -1;
        }
        next = ::openat(fd, name.c_str(), kFolderFlags);
    }
    if (next >= 0) return next;
    int error = errno;
    // O_NOFOLLOW at a link answers ENOTDIR for O_PATH | O_DIRECTORY: say what it was.
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, kNoFollow) == 0 && S_ISLNK(st.st_mode)) error = ELOOP;
    errno = error;
    return -1;
}

// Copies the file `name` of `from` over `targetName` in `to` (a move onto another file system).
int CopyAcross(const Folder& from, const std::string& name, const Folder& to, const std::string& targetName) {
    const int source = ::openat(from.Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (source < 0) return errno;
    // What was opened must be the plain file that was looked at: a pipe swapped in would copy as
    // an empty file.
    struct stat st {};
    if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(source);
        return EINVAL;
    }
    StagedFile staged;
    const int error = staged.OpenIn(to, targetName) ? CommitCopy(source, staged) : staged.Error();
    ::close(source);
    return error;
}

}  // namespace

bool EqualNamesFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

std::string SpellingOnDisk(const std::string& name, const std::function<bool(const std::string&)>& found,
                           const std::function<SortedNames()>& sortedNames) {
    const bool there = found(name);
    if (there) {
        // A disk that keeps letter case holds the name as it is spelt: the same name with the case
        // of its letters turned is another name, which it almost never holds as well. Only a disk
        // that also finds that spelling may hold the name under a third, and only its listing
        // tells which.
        std::string turned = name;
        for (char& c : turned) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        if (turned == name || !found(turned)) return name;
    }
    // Sorted, so that of two names that differ only in letter case the same one is found on every
    // file system, whatever order it lists them in. The name as spelt comes first when it is held.
    const SortedNames names = sortedNames();
    if (!names) return there ? name : std::string();
    if (std::binary_search(names->begin(), names->end(), name)) return name;
    for (const std::string& candidate : *names)
        if (EqualNamesFolded(candidate, name)) return candidate;
    return there ? name : std::string();
}

void SetFileWriteHook(std::function<void(const std::string& path)> hook) {
    std::lock_guard lock(FileWriteHookMutex());
    FileWriteHook() = std::move(hook);
}

void CallFileWriteHook(const std::string& path) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(FileWriteHookMutex());
        hook = FileWriteHook();
    }
    if (hook) hook(path);
}

namespace {
std::atomic<uint64_t> NamesListed{0};
}  // namespace

uint64_t FolderNamesListed() {
    return NamesListed.load();
}

void CountNamesListed(size_t count) {
    NamesListed += count;
}

Folder::~Folder() {
    Close();
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), made_(other.made_), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        made_ = other.made_;
        path_ = std::move(other.path_);
    }
    return *this;
}

void Folder::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Folder Folder::Open(const std::string& path, bool make) {
    CallFileWriteHook(path);
    Folder folder;
    folder.path_ = path;
    const bool absolute = !path.empty() && path[0] == '/';
    int fd = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t start = 0;
    while (fd >= 0 && start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        const int next = OpenChildFolder(fd, part, make, &folder.made_);
        const int error = errno;
        ::close(fd);
        fd = next;
        errno = error;
    }
    if (fd < 0) folder.error_ = errno;
    folder.fd_ = fd;
    return folder;
}

std::string Folder::PathOf(const std::string& name) const {
    if (path_.empty()) return name;
    return path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

Folder Folder::Child(const std::string& name, bool make) const {
    Folder child;
    child.path_ = PathOf(name);
    CallFileWriteHook(child.path_);
    if (fd_ < 0) {
        child.error_ = EBADF;
        return child;
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        child.error_ = EINVAL;
        return child;
    }
    child.fd_ = OpenChildFolder(fd_, name, make, &child.made_);
    if (child.fd_ < 0) child.error_ = errno;
    return child;
}

std::vector<std::string> Folder::Names() const {
    std::vector<std::string> names;
    if (fd_ < 0) return names;
    // A descriptor of our own to read from (an O_PATH one cannot be read); closedir closes it.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    CountNamesListed(names.size());
    return names;
}

std::string Folder::FindName(const std::string& name) const {
    return SpellingOnDisk(
        name, [this](const std::string& spelling) { return KindOf(spelling) != EntryKind::Missing; },
        [this] {
            std::vector<std::string> names = Names();
            std::sort(names.begin(), names.end());
            return std::make_shared<const std::vector<std::string>>(std::move(names));
        });
}

EntryKind Folder::KindOf(const std::string& name) const {
    struct stat st {};
    if (fd_ < 0 || name.empty() || ::fstatat(fd_, name.c_str(), &st, kNoFollow) != 0) return EntryKind::Missing;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
}

size_t Folder::NameLimit() const {
    long limit = fd_ >= 0 ? ::fpathconf(fd_, _PC_NAME_MAX) : -1;
    if (fd_ >= 0 && InjectedFileWriteFault() == FileWriteFault::LongNameLimit) limit = kFatReportedNameLimit;
    return limit > 0 ? std::min(static_cast<size_t>(limit), kLongestName) : kLongestName;
}

std::string Folder::NameBeginningBefore(const std::string& name, size_t tail) const {
    const size_t limit = NameLimit();
    if (name.size() + tail <= limit) return name;
    size_t keep = limit > tail ? limit - tail : 1;
    // Not inside a UTF-8 character: a file system that checks names may refuse half of one.
    while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep);
}

bool Folder::HasOneName(const std::string& name) const {
    struct stat st {};
    if (fd_ < 0 || ::fstatat(fd_, name.c_str(), &st, kNoFollow) != 0) return false;
    return S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink == 1);
}

int Folder::MakeFolder(const std::string& name) const {
    CallFileWriteHook(PathOf(name));
    if (fd_ < 0) return EBADF;
    return ::mkdirat(fd_, name.c_str(), 0777) == 0 ? 0 : errno;
}

int Folder::RemoveFile(const std::string& name) const {
    CallFileWriteHook(PathOf(name));
    if (fd_ < 0) return EBADF;
    return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::RemoveFolder(const std::string& name) const {
    CallFileWriteHook(PathOf(name));
    if (fd_ < 0) return EBADF;
    return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int Folder::MoveTo(const std::string& name, const Folder& target, const std::string& targetName) const {
    CallFileWriteHook(PathOf(name));
    if (fd_ < 0 || target.fd_ < 0) return EBADF;
    // A file never takes the place of a folder; renameat would take an empty one.
    if (target.KindOf(targetName) == EntryKind::Folder && KindOf(name) != EntryKind::Folder) return EISDIR;
    if (::renameat(fd_, name.c_str(), target.fd_, targetName.c_str()) == 0) return 0;
    if (errno != EXDEV) return errno;
    // Another file system: a file is copied whole, then removed here. A link is not a file to
    // copy (what it leads to may lie anywhere), so it stays for the next attempt.
    if (KindOf(name) != EntryKind::File) return EXDEV;
    const int error = CopyAcross(*this, name, target, targetName);
    if (error != 0) return error;
    return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::RenameNoReplace(const std::string& name, const std::string& newName) const {
    CallFileWriteHook(PathOf(name));
    if (fd_ < 0) return EBADF;
    if (InjectedFileWriteFault() != FileWriteFault::NoLinks) {
#ifdef SYS_renameat2
        if (::syscall(SYS_renameat2, fd_, name.c_str(), fd_, newName.c_str(), kRenameNoReplace) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
        // File systems without renameat2: a hard link fails when the new name is taken.
        if (::linkat(fd_, name.c_str(), fd_, newName.c_str(), 0) == 0) {
            ::unlinkat(fd_, name.c_str(), 0);
            return 0;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    }
    // Nor hard links (FAT, exFAT, many FUSE drivers): the new name is claimed with an empty file
    // of our own, made only where nothing stands, so that a name taken before is never replaced.
    // The check that the claim still stands and the rename onto it are two steps: a program that
    // swaps a file of its own in for the claim between them has that file replaced.
    const int claim =
        ::openat(fd_, newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (claim < 0) return errno;
    struct stat ours {};
    const bool known = ::fstat(claim, &ours) == 0;
    const int lookError = known ? 0 : errno;
    const auto claimStands = [&] {
        struct stat there {};
        if (::fstatat(fd_, newName.c_str(), &there, kNoFollow) != 0) return false;
        // A claim we could not look at is known by what it is: an empty plain file.
        if (!known) return S_ISREG(there.st_mode) && there.st_size == 0;
        return there.st_dev == ours.st_dev && there.st_ino == ours.st_ino;
    };
    int error = !known ? lookError : claimStands() ? 0 : EEXIST;
    if (error == 0 && ::renameat(fd_, name.c_str(), fd_, newName.c_str()) != 0) error = errno;
    if (error != 0 && claimStands()) ::unlinkat(fd_, newName.c_str(), 0);
    ::close(claim);
    return error;
}

}  // namespace platform
