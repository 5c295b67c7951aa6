#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>

#include "platform/crt.h"
#include "platform/folder.h"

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
    // Shared with the lookups that read it, so that a lookup neither copies a large folder's
    // names nor holds the lock while it searches them.
    std::shared_ptr<const std::vector<std::string>> names;
};

struct PathCache {
    std::mutex mutex;
    std::map<std::string, Listing> listings;
};

// Made on first use and never destroyed: objects that are destroyed at exit (a static folder of
// temporary files, a log flushed by a static's destructor) may still forget or look up paths
// after the cache of an ordinary static would be gone, whichever order they were made in.
PathCache& Cache() {
    static PathCache& cache = *new PathCache;
    return cache;
}

mode_t CurrentUmask() {
    // umask can only be read by setting it; set it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::atomic<uint64_t> LookupCount{0};

// The names of `folder` ("" for the current one) in byte order, read again whenever its change
// time moves; none when it is no folder that can be read.
std::shared_ptr<const std::vector<std::string>> CachedNames(const std::string& folder) {
    const std::string key = folder.empty() ? "." : folder;
    struct stat folderStat {};
    if (::stat(key.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) return nullptr;
    PathCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    Listing& listing = cache.listings[key];
    if (listing.modified.tv_sec != folderStat.st_mtim.tv_sec ||
        listing.modified.tv_nsec != folderStat.st_mtim.tv_nsec || !listing.names || listing.names->empty()) {
        std::vector<std::string> names = ListFolder(key);
        std::sort(names.begin(), names.end());
        listing.names = std::make_shared<const std::vector<std::string>>(std::move(names));
        listing.modified = folderStat.st_mtim;
    }
    return listing.names;
}

// Finds the real spelling of `name` inside `folder`; empty when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    ++LookupCount;
    return SpellingOnDisk(
        name,
        [&folder](const std::string& spelling) {
            struct stat st {};
            return ::lstat((folder.empty() ? spelling : folder + "/" + spelling).c_str(), &st) == 0;
        },
        [&folder] { return CachedNames(folder); });
}

// The file that a write of `path` replaces: "" when links loop.
std::string WritePath(const std::string& path, LinkAtPath links) {
    return links == LinkAtPath::Follow ? RealPath(path) : path;
}

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The last component of a path.
std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes it now; false when the close reported an error (a write that did not reach the disk).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Whether the open file is a plain file with no other name. A file written in place (an append,
// or a write where no staged file can be made) must be: a hard link of a file found elsewhere
// would carry the bytes out to its other names.
bool HasNoOtherName(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// Writes all the bytes; false when any write fails.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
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

bool IsSameFolder(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && S_ISDIR(first.st_mode) &&
           S_ISDIR(second.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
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
    // Not waiting for a writer should a pipe stand there, and never taking a terminal there as the
    // game's own.
    const Descriptor source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (source.Get() < 0) return errno;
    struct stat sourceStat {};
    if (::fstat(source.Get(), &sourceStat) != 0) return errno;
    if (S_ISDIR(sourceStat.st_mode)) return EISDIR;
    if (!S_ISREG(sourceStat.st_mode)) return EINVAL;
    struct stat targetStat {};
    if (::stat(to.c_str(), &targetStat) == 0 && targetStat.st_dev == sourceStat.st_dev &&
        targetStat.st_ino == sourceStat.st_ino)
        return 0;
    StagedFile staged;
    if (!staged.Open(to, links)) return staged.Error();
    return CommitCopy(source.Get(), staged);
}

int CommitCopy(int source, StagedFile& staged) {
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
    if (FolderOf(from) != FolderOf(to)) return false;
    const Folder folder = Folder::Open(FolderOf(from));
    if (!folder.IsOpen() || folder.RenameNoReplace(NameOf(from), NameOf(to)) != 0) return false;
    ForgetGamePathCache();
    return true;
}

namespace {

// What IgnoreFileSizeSignal found, for the programs this process starts and for
// RestoreFileSizeSignal.
struct FoundFileSizeAction {
    std::mutex mutex;
    bool found = false;
    struct sigaction action {};
    // Set only where the action found was not to ignore it, read by StartProcess on any thread.
    std::atomic<bool> ignoredForTheGame{false};
};

FoundFileSizeAction& FileSizeAction() {
    static FoundFileSizeAction found;
    return found;
}

}  // namespace

void IgnoreFileSizeSignal() {
    FoundFileSizeAction& found = FileSizeAction();
    std::lock_guard lock(found.mutex);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    if (::sigaction(SIGXFSZ, &ignore, &before) != 0) return;
    found.found = true;
    found.action = before;
    found.ignoredForTheGame = before.sa_handler != SIG_IGN;
}

bool FileSizeSignalIgnoredForTheGame() {
    return FileSizeAction().ignoredForTheGame.load();
}

void RestoreFileSizeSignal() {
    FoundFileSizeAction& found = FileSizeAction();
    std::lock_guard lock(found.mutex);
    if (found.found) ::sigaction(SIGXFSZ, &found.action, nullptr);
    found.found = false;
    found.ignoredForTheGame = false;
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

int OpenFileToRead(const std::string& path) {
    // Not waiting for a writer should a pipe stand at the name, and never taking a terminal there
    // as the game's own (a ^C typed on it would end the game).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The kind is taken from what was opened: a pipe put at the name after a look at it would
    // hold every read up. Plain files only.
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

std::FILE* OpenFileStream(const std::string& path) {
    const int fd = OpenFileToRead(path);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path) {
    const Descriptor file(OpenFileToRead(path));
    struct stat st {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || st.st_size < 0) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // Cut short while we read: what is there is what the file holds.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

namespace {

// Whether a staged write that could not begin (StagedFile::Open failed with `error`) may write the
// file in place instead: only where the folder refuses us new files (its permissions, or an
// attribute) and its files may still be writable. A full disk or quota (no room even for the
// staged file's name) fails the write: in place, the old file would be emptied before the new
// bytes were whole. Anything else would fail in place just as well.
bool MayWriteInPlaceAfter(int error) {
    return error == EACCES || error == EPERM;
}

// Whether the open file `fd` is the file `name` of the folder and has no other name, so that it
// may be emptied and written in place. A second party that can change the folder may put a hard
// link of a file found elsewhere at the name, let us open it, and take its own name away again
// before we look (the file then shows one name, the one outside): so the name must lead to the
// very file we hold, and the file's link count must stay one with its change time unmoved from
// before that look to after it: every link or unlink moves the change time, so a name made and
// taken away again between the two looks shows (to the grain of the file system's clock, a few
// milliseconds at worst; a second party would have to make and undo its link within one tick).
bool IsOnlyNameOf(int folderFd, const std::string& name, int fd) {
    struct stat before {};
    struct stat named {};
    struct stat after {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode) || before.st_nlink != 1) return false;
    if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != before.st_dev ||
        named.st_ino != before.st_ino)
        return false;
    if (::fstat(fd, &after) != 0 || after.st_nlink != 1) return false;
    return after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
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
    if (!MayWriteInPlaceAfter(staged.Error())) return false;
    // A folder we may not create files in can still hold a file we may write: write in place, at
    // the same path, never through a link, and only into a file of no other name. It is opened
    // as it stands (O_TRUNC would empty another name's file before we could look), and without
    // waiting for a reader should a pipe stand there; only the file that was looked at is
    // emptied, through its descriptor.
    const std::string target = WritePath(path, links);
    if (target.empty()) return false;
    CallFileWriteHook(target);
    const Folder folder = Folder::Open(FolderOf(target));
    if (!folder.IsOpen()) return false;
    const std::string name = NameOf(target);
    constexpr int kInPlace = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folder.Descriptor(), name.c_str(), kInPlace);
    // A missing file is made new, never one that someone put there meanwhile.
    if (fd < 0 && errno == ENOENT) fd = ::openat(folder.Descriptor(), name.c_str(), kInPlace | O_CREAT | O_EXCL, 0666);
    Descriptor file(fd);
    if (file.Get() < 0) return false;
    // Between the open and the look at what was opened (tests change the name here).
    CallFileWriteHook(target);
    if (!IsOnlyNameOf(folder.Descriptor(), name, file.Get()) || ::ftruncate(file.Get(), 0) != 0) return false;
    bool ok = WriteAll(file.Get(), data, size);
    if (!file.Close()) ok = false;
    ForgetGamePathCache();
    return ok;
}

namespace {

// A file that AppendFileBytes made, held open: appends go to it and to nothing else.
struct AppendedFile {
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

// The files this process made for appending, by the path they were made at, the oldest first.
// Held open, so that the file's identity cannot pass to another file while we remember it.
struct AppendedFiles {
    std::mutex mutex;
    std::vector<AppendedFile> files;
};

// The game appends to its two logs; the bound keeps a long run of tests from holding a
// descriptor for every folder it made a log in. The oldest is let go first.
constexpr size_t kMaxAppendedFiles = 32;

AppendedFiles& Appended() {
    static AppendedFiles appended;
    return appended;
}

// The remembered file made at `path`, or nullptr. Called under the mutex.
AppendedFile* FindAppended(AppendedFiles& appended, const std::string& path) {
    for (AppendedFile& file : appended.files)
        if (file.path == path) return &file;
    return nullptr;
}

// Makes the file `name` in the folder afresh (O_EXCL: never one that stands there already, nor
// where a link leads) and remembers it as the file appended to at `path`. The descriptor, or -1.
// Called under the mutex.
int MakeAppendedFile(AppendedFiles& appended, const Folder& folder, const std::string& name, const std::string& path) {
    constexpr int kMake = O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const int fd = ::openat(folder.Descriptor(), name.c_str(), kMake, 0666);
    if (fd < 0) return -1;
    // Folder listings cached before the file was made must not miss it.
    ForgetGamePathCache();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    if (AppendedFile* old = FindAppended(appended, path)) {
        ::close(old->fd);
        appended.files.erase(appended.files.begin() + (old - appended.files.data()));
    }
    if (appended.files.size() >= kMaxAppendedFiles) {
        ::close(appended.files.front().fd);
        appended.files.erase(appended.files.begin());
    }
    appended.files.push_back({path, fd, st.st_dev, st.st_ino});
    return fd;
}

}  // namespace

bool AppendFileBytes(const std::string& path, const void* data, size_t size) {
    CallFileWriteHook(path);
    const Folder folder = Folder::Open(FolderOf(path));
    if (!folder.IsOpen()) return false;
    const std::string name = NameOf(path);
    AppendedFiles& appended = Appended();
    std::lock_guard lock(appended.mutex);
    // Only a file this process made at that name is added to. A file found there otherwise was
    // made or put there by someone else (a hard link of a file found elsewhere, swapped in and
    // out of the name as we look, can pass any look at the name): it is left as it is. The file
    // we made is held open, so its descriptor is written, never the name again.
    int fd = -1;
    struct stat named {};
    if (::fstatat(folder.Descriptor(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
        const AppendedFile* ours = FindAppended(appended, path);
        if (ours == nullptr || ours->device != named.st_dev || ours->inode != named.st_ino) return false;
        fd = ours->fd;
    } else if (errno == ENOENT) {
        fd = MakeAppendedFile(appended, folder, name, path);
    }
    if (fd < 0 || !HasNoOtherName(fd)) return false;
    return WriteAll(fd, data, size);
}

bool StartAppendedFile(const std::string& path) {
    CallFileWriteHook(path);
    const Folder folder = Folder::Open(FolderOf(path));
    if (!folder.IsOpen()) return false;
    const std::string name = NameOf(path);
    // What stands at the name goes (a link as the link it is); a folder stays and fails this.
    const EntryKind kind = folder.KindOf(name);
    if (kind == EntryKind::Folder || (kind != EntryKind::Missing && folder.RemoveFile(name) != 0)) return false;
    AppendedFiles& appended = Appended();
    std::lock_guard lock(appended.mutex);
    return MakeAppendedFile(appended, folder, name, path) >= 0;
}

bool IsAppendedFile(const std::string& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) return false;
    AppendedFiles& appended = Appended();
    std::lock_guard lock(appended.mutex);
    const AppendedFile* ours = FindAppended(appended, path);
    return ours != nullptr && ours->device == named.st_dev && ours->inode == named.st_ino;
}

bool MakeFolders(const std::string& path) {
    const Folder folder = Folder::Open(path, true);
    if (folder.Made()) ForgetGamePathCache();
    return folder.IsOpen();
}

bool MakeFolder(const std::string& path) {
    const Folder folder = Folder::Open(FolderOf(path));
    if (!folder.IsOpen() || folder.MakeFolder(NameOf(path)) != 0) return false;
    ForgetGamePathCache();
    return true;
}

int RemoveFile(const std::string& path) {
    CallFileWriteHook(path);
    const Folder folder = Folder::Open(FolderOf(path));
    if (!folder.IsOpen()) return folder.Error();
    if (const int error = folder.RemoveFile(NameOf(path)); error != 0) return error;
    ForgetGamePathCache();
    return 0;
}

namespace {

std::atomic<FileWriteFault> InjectedFault{FileWriteFault::None};

// The errno that an injected fault gives a staged file's open, or 0.
int InjectedOpenError() {
    switch (InjectedFault.load()) {
        case FileWriteFault::NoPermission: return EACCES;
        case FileWriteFault::NoFreeInodes: return ENOSPC;
        case FileWriteFault::QuotaExceeded: return EDQUOT;
        case FileWriteFault::None:
        case FileWriteFault::DiskFull:
        case FileWriteFault::NoLinks:
        case FileWriteFault::NoModes:
        case FileWriteFault::ModesUnsupported:
        case FileWriteFault::ModesRefused:
        case FileWriteFault::LongNameLimit:
            break;
    }
    return 0;
}

// Sets the permission bits of the open file: 0, or the errno (an injected one first).
int SetPermissionBits(int fd, mode_t mode) {
    switch (InjectedFault.load()) {
        case FileWriteFault::NoModes: return ENOSYS;
        case FileWriteFault::ModesUnsupported: return ENOTSUP;
        case FileWriteFault::ModesRefused: return EPERM;
        default: break;
    }
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// Whether a change of a staged file's permission bits that failed with `error` tells a disk that
// keeps no permissions: FAT through FUSE answers ENOSYS, other drivers and shares ENOTSUP
// (EOPNOTSUPP, the same number on Linux), and some refuse every change with EPERM. The staged file
// is our own, made a moment ago, and its owner may change its mode on any disk that keeps modes:
// EPERM for it is the disk refusing everyone. The write goes on there, and the file keeps what the
// disk gives it, at most the owner-only bits it was made with; any other failure fails the write.
bool DiskKeepsNoPermissions(int error) {
    return error == ENOSYS || error == ENOTSUP || error == EPERM;
}

// Makes a rename inside the folder durable.
void SyncFolder(int folderFd) {
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void SetFileWriteFault(FileWriteFault fault) {
    InjectedFault = fault;
}

FileWriteFault InjectedFileWriteFault() {
    return InjectedFault.load();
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
// The read, write and run bits of owner, group and others; never set-ID or sticky.
constexpr mode_t kPermissionBits = 0777;
// Fresh names tried before a staged file is given up (each taken one is a name left by others).
constexpr int kStagingNameAttempts = 100;

// Six random letters and digits for a staged file's name. Called under StagingMutex.
std::string RandomStagingSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(kStagingSuffixLength, 'a');
    for (char& c : suffix) c = kLetters[pick(generator)];
    return suffix;
}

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

// The staged file's name for the final name `name` in `folder`: as much of the final name as
// leaves room for the mark and the suffix, so that a file of the longest name is still replaced
// whole. Called under StagingMutex.
std::string StagingName(const Folder& folder, const std::string& name) {
    const size_t tail = std::char_traits<char>::length(kStagingMark) + kStagingSuffixLength;
    return folder.NameBeginningBefore(name, tail) + kStagingMark + RandomStagingSuffix();
}

// Removes the staged file `name` of the folder unless a write holds it. Called under
// StagingMutex.
void RemoveIfStale(int folderFd, const std::string& name) {
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {};
    struct stat named {};
    // The lock is free only when no write holds the file; the name must still be this file's.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlinkat(folderFd, name.c_str(), 0);
    ::close(fd);
}

// Lists and removes inside the folder it holds, whatever its path leads to by now.
void SweepFolderLocked(const Folder& folder) {
    for (const std::string& name : folder.Names()) {
        if (!IsStagingName(name)) continue;
        CallFileWriteHook(folder.PathOf(name));
        RemoveIfStale(folder.Descriptor(), name);
    }
}

}  // namespace

void RemoveStaleStagedFiles(const std::string& folder) {
    const Folder opened = Folder::Open(folder);
    if (!opened.IsOpen()) return;
    std::lock_guard lock(StagingMutex());
    SweepFolderLocked(opened);
    ForgetGamePathCache();
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    Discard();
}

void StagedFile::Discard() {
    if (!stagedName_.empty() && folderFd_ >= 0) ::unlinkat(folderFd_, stagedName_.c_str(), 0);
    stagedName_.clear();
    path_.clear();
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
}

void StagedFile::Fail(int error) {
    if (!failed_) error_ = error;
    failed_ = true;
}

bool StagedFile::Open(const std::string& path, LinkAtPath links) {
    if (fd_ >= 0 || !path_.empty()) return false;
    if (const int injected = InjectedOpenError(); injected != 0) {
        error_ = injected;
        return false;
    }
    // Staged beside the file that the path reaches and renamed onto it inside the same folder.
    const std::string finalPath = WritePath(path, links);
    const std::string name = NameOf(finalPath);
    if (finalPath.empty() || name.empty() || name == "." || name == "..") {
        error_ = finalPath.empty() ? ELOOP : EISDIR;
        return false;
    }
    CallFileWriteHook(finalPath);
    const Folder folder = Folder::Open(FolderOf(finalPath));
    if (!folder.IsOpen()) {
        error_ = folder.Error();
        return false;
    }
    return OpenIn(folder, name);
}

bool StagedFile::OpenIn(const Folder& folder, const std::string& name) {
    if (fd_ >= 0 || !path_.empty()) return false;
    if (const int injected = InjectedOpenError(); injected != 0) {
        error_ = injected;
        return false;
    }
    if (!folder.IsOpen() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        error_ = folder.IsOpen() ? EISDIR : EBADF;
        return false;
    }
    // A descriptor of its own: the commit renames inside this folder, wherever its path leads by
    // then.
    const int folderFd = ::fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (folderFd < 0) {
        error_ = errno;
        return false;
    }
    std::lock_guard lock(StagingMutex());
    if (SweptFolders().insert(folder.Path()).second) SweepFolderLocked(folder);
    // O_EXCL makes a file of its own, never one that stands there already, nor a link's target.
    std::string staged;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kStagingNameAttempts; ++attempt) {
        staged = StagingName(folder, name);
        fd = ::openat(folderFd, staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error_ = errno;
        ::close(folderFd);
        return false;
    }
    // The lock lives on a second descriptor of the same open file, so that it outlasts Close. A
    // file system without locks leaves the file unlocked: a sweep there cannot lock it either,
    // and so never removes it.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd >= 0) ::flock(lockFd, LOCK_EX | LOCK_NB);
    path_ = folder.PathOf(staged);
    folderFd_ = folderFd;
    finalName_ = name;
    stagedName_ = std::move(staged);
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
    const bool replacing =
        folderFd_ >= 0 && ::fstatat(folderFd_, finalName_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // A link at the name was put there since the path was checked: it is neither followed nor
    // replaced.
    if (replacing && S_ISLNK(old.st_mode)) Fail(ELOOP);
    // A file the player made keeps who may read and write it; a new one gets the usual
    // permissions. Only the permission bits carry over: set-user-ID, set-group-ID and sticky bits
    // on a file that someone else put at the name would make our new file run as us. A disk that
    // keeps no permissions gives the file what it holds, and the write goes on.
    const mode_t mode = replacing ? (old.st_mode & kPermissionBits) : (0666 & ~CurrentUmask());
    if (fd_ >= 0 && !failed_) {
        const int error = SetPermissionBits(fd_, mode);
        if (error != 0 && !DiskKeepsNoPermissions(error)) Fail(error);
    }
    const bool closed = Close();
    if (closed && !failed_ && ::renameat(folderFd_, stagedName_.c_str(), folderFd_, finalName_.c_str()) != 0)
        Fail(errno);
    if (!closed || failed_) {
        Discard();
        return false;
    }
    stagedName_.clear();
    if (flushed_) SyncFolder(folderFd_);
    Discard();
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
    CountNamesListed(names.size());
    return names;
}

}  // namespace platform
