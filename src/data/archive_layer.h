// The archive directory layer: every game file is opened through it by its ordinary path, and it
// decides whether a folder on that path exists as an archive ("Data/BasicData/Game.dat" is served
// from "Data.zelk" beside the data folder, or from "BasicData.zelk" inside it, whichever folder
// comes first on the path) or whether the plain file serves it, in the order the priority
// setting gives. It keeps the open archives with reference counts, the open file handles, the
// settings, and archives preloaded whole into memory.
//
// Callers use data/game_files.h; the functions here are the layer's own operations, which
// game_files reaches through the installed StreamFunctionTable.
//
// Handles are slot + 1 (0 means failure) and are masked with kArchiveHandleMask before use. The
// layer's lock is held while a handle or a search is opened or closed and while archives are
// opened, preloaded or released; reads and seeks on one handle are not locked (a handle belongs
// to one thread at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/game_files.h"

// The extension used while none is set.
inline constexpr std::string_view kDefaultArchiveExtension = "DXA";
// An extension longer than this (in UTF-16 units) is refused.
inline constexpr size_t kMaxArchiveExtensionLength = 63;
inline constexpr int kMaxOpenArchives = 4096;
inline constexpr int kMaxOpenFiles = 0x8000;
// Handles may carry a type tag in their upper bits.
inline constexpr int kArchiveHandleMask = 0x0FFFFFFF;

struct ArchiveSettings {
    std::string extension;  // UTF-8; empty: kDefaultArchiveExtension
    bool extensionSet = false;
    int priority = 0;       // 1: the plain file first; 0: the archive first
    bool keySet = false;
    std::string keyString;  // at most 63 bytes
    bool useArchives = false;
};

// Switches archives on (1) or off (0); reinstalls the default table when it is in force. 0.
int SetUseArchive(int flag);
// Sets the archive extension without its dot (UTF-8); one of 1 to 63 characters is kept, any
// other clears it so that "DXA" applies. 0.
int SetArchiveExtension(const std::string& extension);
int StoreArchiveExtension(const std::u16string& extension);
// Sets the key string (cut to 63 bytes); nullopt clears it, and archives then open with the
// key-padding constant. Archives already open keep the key they were opened with. 0.
int SetArchiveKeyString(std::optional<std::string_view> keyString);
// 1: plain files first; 0: archives first. 0.
int SetArchivePriority(int priority);
// The current settings, and the extension in force.
ArchiveSettings CurrentArchiveSettings();
std::string ArchiveExtension();

// The file operations that game_files uses (the kit's stream-function table).
struct StreamFunctionTable {
    int (*open)(const std::string& path, bool async);
    int (*close)(int handle);
    int64_t (*tell)(int handle);
    int (*seek)(int handle, int64_t offset, int origin);
    int64_t (*read)(void* destination, size_t elementSize, size_t elementCount, int handle);
    int (*eof)(int handle);
    int (*idleCheck)(int handle);
    int (*isArchived)(int handle);
    int (*findFirst)(const std::string& pattern, GameFileInfo& out);
    int (*findNext)(int search, GameFileInfo& out);
    int (*findClose)(int search);
    // What a path names (file or folder), without opening it.
    bool (*stat)(const std::string& path, GameFileInfo& out);
    // Moves the whole content of a file held decoded in memory into `out`; false when the file's
    // bytes are to be read (null: always read).
    bool (*takeContent)(int handle, std::vector<uint8_t>& out);
};
// Installs a caller's table, or with nullptr the default: the plain-file operations while
// archives are off, this layer's operations while they are on.
void InstallStreamFunctions(const StreamFunctionTable* table);
const StreamFunctionTable& CurrentStreamFunctions();
// Plain files only (what the layer falls back to and what runs while archives are off).
const StreamFunctionTable& PlainStreamFunctions();
const StreamFunctionTable& ArchiveLayerStreamFunctions();

// Marks the layer started; -1 when it already is. EndArchiveLayer closes every handle, search and
// archive; -1 when the layer was not started.
int InitArchiveLayer();
int EndArchiveLayer();
// Forgets everything: closes all and returns to freshly constructed settings (tests, restart).
void ResetArchiveLayer();

// Opens a file by path: a handle, or 0. The 32769th simultaneous open fails with a log line.
int ArchiveLayerOpen(const std::string& path, bool async);
// Opens a plain file only (the plain table's open).
int PlainFileOpen(const std::string& path, bool async);
// 0, or -1 for a bad handle.
int ArchiveLayerClose(int handle);
// Elements read (bytes read / element size), or -1 for a bad handle.
int64_t ArchiveLayerRead(void* destination, size_t elementSize, size_t elementCount, int handle);
// 0, or -1 for a bad handle or origin.
int ArchiveLayerSeek(int handle, int64_t offset, int origin);
// The position, or -1 for a bad handle.
int64_t ArchiveLayerTell(int handle);
// -1 at the end of the file (and for a bad handle), else 0.
int ArchiveLayerEof(int handle);
// 1 when no background read is pending, else 0; -1 for a bad handle.
int ArchiveLayerIdleCheck(int handle);
// 1 archived, 0 plain, -1 bad handle.
int ArchiveLayerIsArchived(int handle);
// Moves the content of an archived entry that was decoded when it was opened into `out` (the
// handle then reads as an empty file); false for a bad handle, a plain file, or an entry whose
// stored bytes are read as they are.
bool ArchiveLayerTakeContent(int handle, std::vector<uint8_t>& out);
// A search over a pattern path: a search number with the first result, or -1.
int ArchiveLayerFindFirst(const std::string& pattern, GameFileInfo& out);
int PlainFindFirst(const std::string& pattern, GameFileInfo& out);
// 0 with the next result, -1 when there is none.
int ArchiveLayerFindNext(int search, GameFileInfo& out);
int ArchiveLayerFindClose(int search);
bool ArchiveLayerStat(const std::string& path, GameFileInfo& out);
bool PlainStat(const std::string& path, GameFileInfo& out);
// Every name by which a file of the folder may open, whatever the priority setting: the names the
// plain folder holds and, while archives are on, those of the archive that serves the folder (in
// UTF-8), "." and ".." left out. One listing of each, for a caller that would otherwise look up
// many names of one folder one by one.
std::vector<std::string> GameFolderNames(const std::string& folderPath);

// The archive that serves a path: 0 with its slot (one reference taken) and the path inside it in
// the archive's code page, or -1 when no folder on the path exists as an archive.
int FindArchiveForPath(const std::string& path, int& slot, std::string& pathInside);
// Opens an archive by its path (or finds it open, taking a reference): its slot, or -1.
int OpenArchiveByPath(const std::string& archivePath, int slotHint, bool wholeFile, bool async);
// The slot of an open archive, or -1.
int FindOpenArchive(const std::string& archivePath);
// Closes archives nobody refers to (all of them with `all`); the number of occupied slots seen.
int CloseUnusedArchives(bool all);
// Reads an archive whole into memory and keeps it open; 0 or -1.
int PreloadArchive(const std::string& archivePath, bool async);
// Drops the preload's reference and closes the archive when nobody else uses it. 0.
int ReleaseArchive(const std::string& archivePath);

// For tests and tools: how many archives and handles are open, and an archive's reference count.
int OpenArchiveCount();
int OpenFileCount();
int ArchiveReferenceCount(int slot);
// Whether the archive in a slot was read whole into memory.
bool IsArchivePreloaded(int slot);
