#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "platform/crt.h"

namespace platform {
namespace {

std::string& ProgramPath() {
    static std::string path;
    return path;
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

struct Listing {
    struct timespec modified {};
    std::vector<std::string> names;
};

struct PathCache {
    std::mutex mutex;
    std::map<std::string, Listing> listings;
};

PathCache& Cache() {
    static PathCache cache;
    return cache;
}

mode_t CurrentUmask() {
    // umask can only be read by setting it; set it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool EqualsFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

std::atomic<uint64_t> LookupCount{0};

// Finds the real spelling of `name` inside `folder`; empty when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    ++LookupCount;
    const std::string probe = folder.empty() ? name : folder + "/" + name;
    struct stat st {};
    if (::lstat(probe.c_str(), &st) == 0) return name;

    const std::string key = folder.empty() ? "." : folder;
    struct stat folderStat {};
    if (::stat(key.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) return {};

    PathCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    Listing& listing = cache.listings[key];
    if (listing.modified.tv_sec != folderStat.st_mtim.tv_sec ||
        listing.modified.tv_nsec != folderStat.st_mtim.tv_nsec || listing.names.empty()) {
        listing.names = ListFolder(key);
        // Sorted, so that of two names that differ only in letter case the same one is found on
        // every file system, whatever order it lists them in.
        std::sort(listing.names.begin(), listing.names.end());
        listing.modified = folderStat.st_mtim;
    }
    for (const auto& candidate : listing.names)
        if (EqualsFolded(candidate, name)) return candidate;
    return {};
}

}  // namespace

std::string TidyAbsolutePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

void SetProgramPath(const std::string& argv0) { ProgramPath() = argv0; }

std::string ProgramFolder() {
    std::string path = ProgramPath();
    if (path.empty()) return CurrentFolder();
    if (path.find('/') == std::string::npos) {
        // Started through PATH: the folder is the first PATH entry that holds the program.
        if (const char* env = std::getenv("PATH")) {
            std::string list = env;
            size_t start = 0;
            while (start <= list.size()) {
                size_t end = list.find(':', start);
                if (end == std::string::npos) end = list.size();
                // An empty entry stands for the current folder.
                std::string folder = end > start ? list.substr(start, end - start) : std::string(".");
                std::string candidate = folder;
                candidate += '/';
                candidate += path;
                if (::access(candidate.c_str(), X_OK) == 0) {
                    path = std::move(candidate);
                    break;
                }
                start = end + 1;
            }
        }
        if (path.find('/') == std::string::npos) return CurrentFolder();
    }
    if (path[0] != '/') path = CurrentFolder() + "/" + path;
    std::string tidy = TidyAbsolutePath(path);
    size_t slash = tidy.rfind('/');
    return slash == 0 ? "/" : tidy.substr(0, slash);
}

std::string ProgramFile() {
    const std::string& path = ProgramPath();
    if (path.empty()) {
        std::vector<char> buffer(4096);
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
    }
    const size_t slash = path.rfind('/');
    return ProgramFolder() + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string ResolveGamePath(const std::string& path) {
    std::string normal = path;
    for (char& c : normal)
        if (c == '\\') c = '/';
    std::string out = (!normal.empty() && normal[0] == '/') ? "/" : "";
    bool missing = false;
    size_t start = 0;
    while (start <= normal.size()) {
        size_t end = normal.find('/', start);
        if (end == std::string::npos) end = normal.size();
        std::string part = normal.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (!missing && part != "." && part != "..") {
            std::string found = FindInFolder(out, part);
            if (found.empty())
                missing = true;
            else
                part = found;
        }
        if (!out.empty() && out.back() != '/') out += '/';
        out += part;
    }
    return out;
}

std::string ResolveGamePathComponent(const std::string& folder, const std::string& name) {
    if (name.empty() || name == ".") return folder;
    std::string part = name;
    if (name != "..") {
        std::string found = FindInFolder(folder, name);
        if (!found.empty()) part = std::move(found);
    }
    if (folder.empty() || folder.back() == '/') return folder + part;
    return folder + "/" + part;
}

std::string RealPath(const std::string& absolutePath) {
    // Links nest at most this deep, as the kernel allows (MAXSYMLINKS).
    constexpr int kLinkLimit = 40;
    const std::string start =
        !absolutePath.empty() && absolutePath[0] == '/' ? absolutePath : CurrentFolder() + "/" + absolutePath;
    // The components still to walk, the next one last.
    std::vector<std::string> pending;
    auto push = [&pending](const std::string& path) {
        std::vector<std::string> parts;
        size_t from = 0;
        while (from <= path.size()) {
            size_t end = path.find('/', from);
            if (end == std::string::npos) end = path.size();
            if (end > from) parts.push_back(path.substr(from, end - from));
            from = end + 1;
        }
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    push(start);
    std::string out;  // the real path so far, "" for the root
    // The components at the end of `out` that do not exist (yet). They are taken as written; a
    // ".." climbs back over them, and once none is left the walk follows links again: the folders
    // that a write makes stand there then, and the kernel follows what lies beyond them.
    size_t missing = 0;
    int links = 0;
    std::vector<char> target(4096);
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            // Above an existing folder is its real parent; above a missing one, its written parent.
            const size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
            if (missing > 0) --missing;
            continue;
        }
        std::string next = out + "/" + part;
        if (missing > 0) {
            ++missing;
        } else {
            ++LookupCount;
            struct stat st {};
            if (::lstat(next.c_str(), &st) != 0) {
                missing = 1;
            } else if (S_ISLNK(st.st_mode)) {
                if (++links > kLinkLimit) return "";
                const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
                if (length <= 0 || static_cast<size_t>(length) >= target.size()) return "";
                const std::string link(target.data(), static_cast<size_t>(length));
                // A relative link continues from the folder that holds it.
                if (link[0] == '/') out.clear();
                push(link);
                continue;
            }
        }
        out = std::move(next);
    }
    return out.empty() ? "/" : out;
}

uint64_t PathLookupCount() {
    return LookupCount.load();
}

bool GamePathExists(const std::string& path) {
    struct stat st {};
    return ::stat(ResolveGamePath(path).c_str(), &st) == 0;
}

void ForgetGamePathCache() {
    PathCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.listings.clear();
}

int CopyFileReplacing(const std::string& from, const std::string& to, LinkAtPath links) {
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return errno;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{source};
    struct stat sourceStat {};
    if (::fstat(source, &sourceStat) != 0) return errno;
    if (S_ISDIR(sourceStat.st_mode)) return EISDIR;
    struct stat targetStat {};
    if (::stat(to.c_str(), &targetStat) == 0 && targetStat.st_dev == sourceStat.st_dev &&
        targetStat.st_ino == sourceStat.st_ino)
        return 0;
    StagedFile staged;
    if (!staged.Open(to, links)) return staged.Error();
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        if (!staged.Write(buffer.data(), static_cast<size_t>(n))) return staged.Error();
    }
    // Made durable before it replaces the destination: a copy is often a save's backup.
    if (!staged.Flush()) return staged.Error();
    if (!staged.Commit()) return staged.Error() != 0 ? staged.Error() : EIO;
    return 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
    long result = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1 /* RENAME_NOREPLACE */);
    if (result == 0) {
        ForgetGamePathCache();
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // File systems without renameat2: a hard link fails when the target exists.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    ForgetGamePathCache();
    return true;
}

std::string DocumentsFolder() {
    const char* homeEnv = std::getenv("HOME");
    std::string home = homeEnv && *homeEnv ? homeEnv : CurrentFolder();
    const char* configEnv = std::getenv("XDG_CONFIG_HOME");
    std::string config = configEnv && *configEnv ? configEnv : home + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return home + "/Documents";
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || IsDirectory(path)) return std::nullopt;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

namespace {

// The file that a write of `path` replaces: "" when links loop.
std::string WritePath(const std::string& path, LinkAtPath links) {
    return links == LinkAtPath::Follow ? RealPath(path) : path;
}

}  // namespace

bool WriteFileBytes(const std::string& path, const void* data, size_t size, LinkAtPath links) {
    // The bytes go to a fresh file beside the target, which then replaces it in one step: a write
    // that fails half way (a full disk) leaves the old file as it was.
    StagedFile staged;
    if (staged.Open(path, links)) {
        staged.Write(data, size);
        return staged.Commit();
    }
    // A folder we may not create files in can still hold a file we may write: write in place, at
    // the same resolved path, never through a link put there since.
    const std::string target = WritePath(path, links);
    if (target.empty()) return false;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    ForgetGamePathCache();
    return ok;
}

namespace {

std::atomic<FileWriteFault> InjectedFault{FileWriteFault::None};

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename inside `folder` durable.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void SetFileWriteFault(FileWriteFault fault) {
    InjectedFault = fault;
}

bool CanReplaceFile(const std::string& path) {
    if (InjectedFault == FileWriteFault::NoPermission) return false;
    if (IsDirectory(path)) return false;
    const std::string folder = FolderOf(path);
    return IsDirectory(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

namespace {

// Staged files are made and locked, and stale ones probed and removed, one at a time in this
// process: a sweep never finds a staged file between its creation and its lock.
std::mutex& StagingMutex() {
    static std::mutex mutex;
    return mutex;
}

// The folders swept in this process (under StagingMutex): staged files are left behind only by a
// process that ended, so one sweep per folder and run finds them all.
std::set<std::string>& SweptFolders() {
    static std::set<std::string> folders;
    return folders;
}

constexpr size_t kStagingSuffixLength = 6;

// Whether a name is a staged file's: a name, kStagingMark and six letters or digits.
bool IsStagingName(const std::string& name) {
    const size_t markLength = std::char_traits<char>::length(kStagingMark);
    if (name.size() <= markLength + kStagingSuffixLength) return false;
    const size_t mark = name.size() - kStagingSuffixLength - markLength;
    if (name.compare(mark, markLength, kStagingMark) != 0) return false;
    for (size_t i = name.size() - kStagingSuffixLength; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Removes one staged file unless a write holds it. Called under StagingMutex.
void RemoveIfStale(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {};
    struct stat named {};
    // The lock is free only when no write holds the file; the name must still be this file's.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(path.c_str());
    ::close(fd);
}

void SweepFolderLocked(const std::string& folder) {
    const std::string prefix = folder == "/" ? folder : folder + "/";
    for (const std::string& name : ListFolder(folder))
        if (IsStagingName(name)) RemoveIfStale(prefix + name);
}

}  // namespace

void RemoveStaleStagedFiles(const std::string& folder) {
    std::lock_guard lock(StagingMutex());
    SweepFolderLocked(folder);
    ForgetGamePathCache();
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    Discard();
}

void StagedFile::Discard() {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

void StagedFile::Fail(int error) {
    if (!failed_) error_ = error;
    failed_ = true;
}

bool StagedFile::Open(const std::string& path, LinkAtPath links) {
    if (fd_ >= 0 || !path_.empty()) return false;
    if (InjectedFault == FileWriteFault::NoPermission) {
        error_ = EACCES;
        return false;
    }
    // Staged beside the file that the path reaches and renamed onto it: a link at the path leads
    // the bytes to its target and stays a link (a rename onto the link's name would replace it).
    const std::string finalPath = WritePath(path, links);
    if (finalPath.empty()) {
        error_ = ELOOP;
        return false;
    }
    std::string staging = finalPath + kStagingMark + "XXXXXX";
    std::lock_guard lock(StagingMutex());
    const std::string folder = FolderOf(finalPath);
    if (SweptFolders().insert(folder).second) SweepFolderLocked(folder);
    const int fd = ::mkstemp(staging.data());
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    // The lock lives on a second descriptor of the same open file, so that it outlasts Close. A
    // file system without locks leaves the file unlocked: a sweep there cannot lock it either,
    // and so never removes it.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd >= 0) ::flock(lockFd, LOCK_EX | LOCK_NB);
    finalPath_ = finalPath;
    path_ = std::move(staging);
    fd_ = fd;
    lockFd_ = lockFd;
    failed_ = false;
    flushed_ = false;
    error_ = 0;
    return true;
}

bool StagedFile::Write(const void* data, size_t size) {
    if (fd_ < 0) Fail(EBADF);
    if (!failed_ && InjectedFault == FileWriteFault::DiskFull) Fail(ENOSPC);
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (!failed_ && written < size) {
        const ssize_t n = ::write(fd_, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            Fail(errno);
        else if (n == 0)
            Fail(EIO);
        else
            written += static_cast<size_t>(n);
    }
    return !failed_;
}

bool StagedFile::Flush() {
    if (fd_ < 0) Fail(EBADF);
    if (!failed_ && ::fsync(fd_) != 0) Fail(errno);
    flushed_ = !failed_;
    return !failed_;
}

bool StagedFile::Close() {
    if (fd_ >= 0) {
        if (::close(fd_) != 0) Fail(errno);
        fd_ = -1;
    }
    return !failed_ && !path_.empty();
}

bool StagedFile::Commit() {
    struct stat old {};
    // A file the player made keeps who may read it; a new one gets the usual permissions.
    const mode_t mode = ::stat(finalPath_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (fd_ >= 0 && ::fchmod(fd_, mode) != 0) Fail(errno);
    const bool closed = Close();
    if (closed && ::rename(path_.c_str(), finalPath_.c_str()) != 0) Fail(errno);
    if (!closed || failed_) {
        Discard();
        return false;
    }
    path_.clear();
    Discard();
    if (flushed_) SyncFolder(FolderOf(finalPath_));
    ForgetGamePathCache();
    return true;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace platform
