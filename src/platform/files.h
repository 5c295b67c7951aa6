// Files and folders the Linux way, for data that names them the Windows way.
// Game data writes paths with "\" separators and in any letter case; ResolveGamePath finds the
// file that such a path means on a case-sensitive file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder.h"

namespace platform {

class StagedFile;

// Remembers the program's path as it was started (argv[0]); symbolic links are not resolved, so
// a link to the program placed inside a game's folder runs that game.
void SetProgramPath(const std::string& argv0);
// The folder that holds the program, absolute, without a trailing separator.
std::string ProgramFolder();
// The program's file as it was started: ProgramFolder and the file's name (the running
// executable when no path was remembered).
std::string ProgramFile();

// Turns a game path ("\" or "/" separators, any letter case, relative to the current folder or
// absolute) into the path of the file it names. Every component that exists is replaced by its
// real spelling (an exact match wins over a case-folded one); components from the first missing
// one on are kept as given, so the result also serves to create a file. Separators become "/".
std::string ResolveGamePath(const std::string& path);
// Whether the game path names an existing file or folder.
bool GamePathExists(const std::string& path);
// Forgets the cached folder listings. Our own writes call it; call it after writing through
// other means. Listings are also re-read when a folder's modification time changes.
void ForgetGamePathCache();
// The path of `name` (one component) inside the real folder `folder`, resolved as ResolveGamePath
// resolves each component: `folder` + "/" + the name's real spelling, or the name as given when
// the folder holds nothing of that name. An empty name or "." gives the folder itself. One lookup,
// however deep the folder lies: walking a path component by component stays linear.
std::string ResolveGamePathComponent(const std::string& folder, const std::string& name);

// The path that an absolute path reaches on the disk: every symbolic link on it followed, "." and
// ".." taken as the file system takes them; missing components are kept as given, so the result
// also names a file yet to be made in folders yet to be made. A ".." after missing components
// climbs back over them, and links beyond are followed again, as the kernel will once those
// folders exist. "" when links loop or nest too deep.
std::string RealPath(const std::string& absolutePath);
// The absolute path as written, tidied without looking at the disk: empty and "." components
// dropped, ".." taking away the component before it, no link followed.
std::string TidyAbsolutePath(const std::string& path);

// How a write treats symbolic links on the path it is given. No write follows a link unless its
// caller asks for it.
enum class LinkAtPath {
    // Nothing on the path is followed: it is written as it stands, the real path that the write
    // guard checked. A link found on it now (a folder or the file itself, put there since the
    // check) fails the write with ELOOP instead of leading it elsewhere.
    Refuse,
    // Every link on the path is followed first (RealPath): the file that a link leads to receives
    // the bytes and the link stays a link. Only for paths the caller trusts as they stand (a
    // developer's tool); the game's own files go through the write guard and are written with
    // Refuse.
    Follow,
};

// Whether two paths lead to one folder as the file system tells, every link followed: the same
// path, or the same folder of the same device. Their spelling decides nothing more: on a disk that
// ignores letter case "Data" and "data" are one folder, on one that keeps it two.
bool IsSameFolder(const std::string& a, const std::string& b);

// The path lookups made so far (one per component that ResolveGamePath, ResolveGamePathComponent
// or RealPath looks up on the disk): a measure of the work that a path costs, for tests.
uint64_t PathLookupCount();

// Copies the file `from` over `to`. The copy is written beside `to` and takes its place only once
// it is complete, so a copy that fails leaves `to` as it was; a file copied onto itself (by any
// name) stays as it is. A link at `to` is treated as `links` says. Returns 0, or the error number
// (errno) of the step that failed.
int CopyFileReplacing(const std::string& from, const std::string& to, LinkAtPath links = LinkAtPath::Refuse);

// Renames `from` to `to` inside their folder (both must name the same one), failing (false) when
// `to` exists already. The folder is reached through no link (see Folder).
bool RenameNoReplace(const std::string& from, const std::string& to);

// Makes a write beyond the file-size limit of the process (ulimit -f) fail with EFBIG instead of
// ending the program with SIGXFSZ: a save that meets the limit then fails as on a full disk, and
// the old save stays whole. Called once at start-up, before any thread starts. Only this process
// ignores it for its own sake: the action it finds is remembered, and the programs it starts
// (StartProcess, process.h) get the default action back only where that was the default; where
// whoever started the game ignored the signal, it stays ignored for them too.
void IgnoreFileSizeSignal();
// Whether the file-size signal is ignored for this process's own sake only: IgnoreFileSizeSignal
// found it at another action than ignored. False before that call.
bool FileSizeSignalIgnoredForTheGame();
// Puts back the action that IgnoreFileSizeSignal found and forgets it, for tests that called it.
void RestoreFileSizeSignal();

// The user's documents folder: XDG_DOCUMENTS_DIR from ~/.config/user-dirs.dirs, else ~/Documents.
std::string DocumentsFolder();

// Opens a file of a real path to read: a plain file only (a pipe, socket or device at the name
// fails with EINVAL, a folder with EISDIR), looked at through the descriptor that was opened, so
// that nothing put at the name after a look can hold the read up; a terminal there never becomes
// the game's. The descriptor (which reads as usual, waiting for the disk), or -1 with errno set.
int OpenFileToRead(const std::string& path);
// The same as a stdio stream for binary reads; nullptr with errno set.
std::FILE* OpenFileStream(const std::string& path);

// Whole-file reads and writes of real paths (resolve game paths first). Reads take plain files
// only (see OpenFileToRead).
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path);
// A write replaces the file in one step (see StagedFile); where the folder refuses us new files
// (EACCES, EPERM) the file is written in place, but only a plain file of no other name (a hard
// link of a file found elsewhere would carry the bytes out to it). A full disk or quota fails the
// write and leaves the old file whole. Links on the path are treated as `links` says.
bool WriteFileBytes(const std::string& path, const void* data, size_t size, LinkAtPath links = LinkAtPath::Refuse);
// Appends the bytes to the file, which is made when it is missing; no link on the path is
// followed (see LinkAtPath::Refuse). Only a file that this process made at the path (here or by
// StartAppendedFile) and that has no other name is appended to: whatever else stands at the name
// (a file someone put there, a hard link of a file found elsewhere) is left as it is. False then,
// and when the file cannot be made or written whole.
bool AppendFileBytes(const std::string& path, const void* data, size_t size);
// Starts the file at the path afresh and empty, as a file that AppendFileBytes adds to: what
// stood at the name (a file, or a link as the link it is) is removed first; a folder there fails
// it. No link on the path is followed. True when the file was made.
bool StartAppendedFile(const std::string& path);
// Whether the file at the path (no link at its name followed) is the one that AppendFileBytes
// made there and adds to.
bool IsAppendedFile(const std::string& path);
// Makes the folder and every missing folder above it; no link on the path is followed (a link
// where a folder should be fails, and nothing is made beyond it). True when the folder exists.
bool MakeFolders(const std::string& path);
// Makes the one folder at the path (its parent must exist); no link on the path is followed.
// True when it was made.
bool MakeFolder(const std::string& path);
// Removes the file or link at the path (a link goes, what it leads to stays); no link on the
// folders above it is followed. 0, or the error number of the failure (ENOENT when nothing is
// there).
int RemoveFile(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
// The names in a folder (no "." or ".."), unsorted; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);

// Whether a file could be put in place of `path` (made beside it and renamed over it): its folder
// exists and we may create files in it. Nothing is created or changed.
bool CanReplaceFile(const std::string& path);

// Faults that tests make the staged writes meet, as a full disk or a folder without write
// permission would: DiskFull fails the first Write with ENOSPC, NoPermission fails Open (and
// CanReplaceFile) with EACCES; NoFreeInodes and QuotaExceeded fail Open with ENOSPC and EDQUOT,
// as a disk with no room left for even a new file's name does. NoLinks makes renames that must
// not replace (Folder::RenameNoReplace) meet a disk without hard links or renameat2's no-replace
// rename, as FAT, exFAT and many FUSE drivers are. NoModes, ModesUnsupported and ModesRefused
// fail the permission step of a commit with ENOSYS, ENOTSUP and EPERM, as disks that keep no
// permissions answer (FAT through FUSE, some network shares). LongNameLimit makes folders report
// a name limit of 1530 bytes, as the kernel's FAT driver does (Folder::NameLimit). In force
// until set back to None.
enum class FileWriteFault {
    None,
    DiskFull,
    NoPermission,
    NoFreeInodes,
    QuotaExceeded,
    NoLinks,
    NoModes,
    ModesUnsupported,
    ModesRefused,
    LongNameLimit,
};
void SetFileWriteFault(FileWriteFault fault);
// The fault in force.
FileWriteFault InjectedFileWriteFault();

// Copies what is left to read of the open file `source` into the staged file (opened already) and
// puts it in place, made durable first. 0, or the error number of the step that failed.
int CommitCopy(int source, StagedFile& staged);

// The mark between the final name and the random part of a staged file's name:
// "SaveData01.sav.staging-Ab3dE9" stands for "SaveData01.sav" while it is written. Where the
// final name is so long that the whole would pass what the file system allows in a name, only
// its beginning stands before the mark.
inline constexpr const char* kStagingMark = ".staging-";

// Removes the staged files that writes left behind in `folder` when their process ended before
// they were committed or removed (a killed game): only names of our pattern (a name, the mark
// and six letters or digits) that are plain files and that no write holds any more. A staged
// file whose write goes on, in this process or another, is held (locked) and stays. StagedFile
// calls this for a folder before the first file of this process is staged in it. The folder is
// reached through no link, and listed and cleared through the folder it holds (see Folder).
void RemoveStaleStagedFiles(const std::string& folder);

// A file written in pieces under a fresh name beside the file it is to become: the old file stays
// as it was until Commit replaces it in one step, and a staged file that is not committed is
// removed when the object goes. While the object holds its staged file it keeps it locked, so that
// RemoveStaleStagedFiles leaves it alone.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the fresh file beside the file that `path` names (links treated as `links` says):
    // that file's name (or its beginning), kStagingMark and a random suffix. Commit renames it onto
    // that same file.
    // False when it cannot be made (ELOOP for links that loop, or a link that Refuse meets).
    bool Open(const std::string& path, LinkAtPath links = LinkAtPath::Refuse);
    // The same for the file `name` inside a folder already opened: staged there, and renamed
    // there onto `name`.
    bool OpenIn(const Folder& folder, const std::string& name);
    // Appends bytes; false once any write has failed.
    bool Write(const void* data, size_t size);
    // Makes the bytes written so far durable on the disk; Commit then also makes the rename
    // durable. False once any write or this flush has failed.
    bool Flush();
    // Closes the file, which stays staged (to be read back under Path()); false when any write or
    // the close failed.
    bool Close();
    // Closes the file and puts it in place of the final path (a file already there keeps its
    // permissions). False leaves the final path as it was and removes the staged file; so does a
    // link found at the final path (ELOOP), which a write never replaces.
    bool Commit();
    // The staged file's path; "" once it was committed or removed.
    const std::string& Path() const { return path_; }
    // The errno of the first failure (0 while nothing failed); ENOSPC or EDQUOT for a full disk.
    int Error() const { return error_; }

private:
    // Notes the first failure and its errno.
    void Fail(int error);

    // Removes the staged file and lets go of its lock.
    void Discard();

    std::string path_;
    // The folder of both files, opened without following a link, and their names in it: the
    // commit renames inside that folder, wherever its path may lead by then.
    int folderFd_ = -1;
    std::string finalName_;
    std::string stagedName_;
    int fd_ = -1;
    // Holds the staged file's lock from Open until it is committed or removed (past Close).
    int lockFd_ = -1;
    bool failed_ = false;
    bool flushed_ = false;
    int error_ = 0;
};

}  // namespace platform
