// One open ".zelk" archive (GameArchive) and the entries read from it (ArchiveEntryStream).
//
// An archive is opened streamed (the file stays open; each entry's stored bytes are read when the
// entry is opened) or whole (the file is read into memory once and every entry unscrambled there).
// Paths inside an archive are in the archive's code page, with "/" or "\" separators and without
// regard to the case of ASCII letters. Everything read from the file is checked before use: table
// offsets, entry counts and stored ranges must lie inside the head block and the file, folder
// links must not loop, and a damaged entry fails to open instead of being read out of bounds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/archive_format.h"
#include "data/game_files.h"

// What an entry that must be decoded may unpack to: any size up to ArchiveUnpackFloor, which is
// what the pixels of the largest picture take (with room for a bitmap file's header), and beyond
// that at most kArchiveMaxUnpackRatio times the bytes it is stored in. LZ unpacks to over two
// thousand times its stored size, so that without a bound a small archive could have gigabytes
// unpacked on the game thread; real entries beyond the floor are pictures, sounds and movies,
// which LZ hardly shrinks, and data files stay below it (game_files.h).
inline constexpr uint64_t kArchiveUnpackFloor = (uint64_t{256} << 20) + (uint64_t{1} << 20);
inline constexpr uint64_t kArchiveMaxUnpackRatio = 16;
// The floor in force (a test lowers it and sets it back).
extern uint64_t ArchiveUnpackFloor;
// Whether an entry of `size` bytes stored in `storedLength` bytes may be unpacked.
bool ArchiveUnpackAllowed(uint64_t size, uint64_t storedLength);
// The largest head block an archive may declare (kArchiveHeadLimit, archive_format.h): a larger
// one is refused from the header, before any of it is read or unpacked. Without it a head block
// of a few hundred KB could unpack to 4 GiB at the first file the game reads. The limit in force
// (a test lowers it and sets it back).
extern uint64_t ArchiveHeadLimit;
// Bytes of compressed head blocks read from archives since the program started, for tests that
// bound what opening a file reads of it.
uint64_t ArchiveHeadBytesRead();

struct ArchiveFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using ArchiveFileHandle = std::unique_ptr<std::FILE, ArchiveFileCloser>;

// Reads `size` bytes at the file's offset and, when `key` is given, unscrambles them from key
// position `keyPosition` (kArchiveNone: the file offset the bytes came from). False on a short read.
bool ReadArchiveBlock(void* destination, size_t size, uint64_t keyPosition, std::FILE* file, const ArchiveKey* key);

// A name in lookup form: upper-cased, zero-padded to whole 4-byte units (4 zero bytes when the
// length is already a multiple of 4), with its length in units and the 16-bit sum of its bytes.
struct ArchiveLookupName {
    std::string words;
    uint16_t units = 0;
    uint16_t checkSum = 0;
};
// The lookup form of one path component in the archive's code page.
ArchiveLookupName MakeArchiveLookupName(uint32_t codePage, std::string_view component);

// A search pattern split at its last "/", "\" or ":" into folder and name pattern, both
// upper-cased.
struct ArchiveFindPath {
    std::string folder;
    std::string pattern;
};
ArchiveFindPath SplitArchiveFindPath(uint32_t codePage, std::string_view patternPath);
// Whether `name` matches `pattern` character by character: "?" is any one character and "*"
// (a run counts as one) any run of characters, trying every length.
bool MatchArchiveWildcard(uint32_t codePage, std::string_view pattern, std::string_view name);

// The results of one search, listed when it starts.
struct ArchiveSearch {
    std::vector<GameFileInfo> results;
    size_t next = 0;
};

// A file entry that a lookup found, with where it lies.
struct ArchiveFoundEntry {
    ArchiveFileEntry entry;
    uint64_t entryOffset = 0;   // in the file table
    uint64_t folderOffset = 0;  // the directory entry of its folder
};

class GameArchive {
public:
    GameArchive() = default;
    ~GameArchive() { Close(); }
    GameArchive(const GameArchive&) = delete;
    GameArchive& operator=(const GameArchive&) = delete;

    // Opens streamed: 0, or -1 (already open, missing file, wrong magic or version, damaged head
    // block). `keyString` nullopt uses the key-padding constant; longer strings are cut to 63 bytes.
    int OpenFromFile(const std::string& path, std::optional<std::string_view> keyString);
    // Opens whole into memory; with `async` the file is read in the background and every lookup
    // waits for it. 0 or -1.
    int OpenFromFileIntoMemory(const std::string& path, std::optional<std::string_view> keyString, bool async);
    // 1 when no background read is pending (completing one that has finished), else 0.
    int CheckIdle();
    // Waits for a pending read and frees everything; 0.
    int Close();
    bool IsOpen() const { return open_; }

    // Changes the current folder: "." stays, "/" or "\" alone goes to the root, ".." to the
    // parent, anything else is walked component by component (a leading separator starts at the
    // root). On failure -1, the failing component's lookup name handed out, and the current
    // folder restored only when asked.
    int ChangeDirectory(std::string_view path, bool restoreOnFailure, ArchiveLookupName* failed = nullptr);
    // Enters the current folder's subfolder of that lookup name; 0 or -1.
    int EnterSubdirectory(const ArchiveLookupName& name);
    // Finds the file a path names (relative to the current folder, which stays as it was). A path
    // naming a folder, or one whose middle component is not a folder, finds nothing.
    std::optional<ArchiveFoundEntry> FindEntry(std::string_view path);
    // Describes what a path names, file or folder; false when it names nothing.
    bool StatPath(std::string_view path, GameFileInfo& out);
    // Starts a search: 0 with the first result, or -1 when the folder is missing or nothing
    // matches. FindNext: 0 with the next result, -1 when there is none.
    int FindFirst(std::string_view patternPath, ArchiveSearch& search, GameFileInfo& out);
    static int FindNext(ArchiveSearch& search, GameFileInfo& out);

    // The entry key string: key string, entry name, then its folders' names up to the root.
    std::string BuildEntryKeyString(const ArchiveFoundEntry& found) const;
    // Unscrambles every entry of the memory image in place, walking folders from `folderOffset`;
    // -1 when the tables are damaged (a range outside the image, a folder reached twice).
    int UnscrambleAllEntries(uint64_t folderOffset);

    const ArchiveHeader& Header() const { return header_; }
    uint32_t CodePage() const { return codePage_; }
    bool NoKey() const { return noKey_; }
    bool IsWholeFile() const { return wholeFile_; }
    const std::string& Path() const { return path_; }
    uint64_t FileSize() const { return fileSize_; }
    // The memory image (whole-file mode, after any pending read).
    const std::vector<uint8_t>& Image() const { return image_; }
    // Where an entry's stored bytes start in the file, after checking that its stored form lies
    // inside the file; nullopt for a damaged entry.
    std::optional<uint64_t> StoredStart(const ArchiveFileEntry& entry) const;

private:
    struct NameView {
        uint16_t units = 0;
        uint16_t checkSum = 0;
        const uint8_t* upper = nullptr;
        const uint8_t* original = nullptr;
    };
    struct WalkResult {
        bool entered = false;
        bool failedAtLast = false;
        ArchiveLookupName failed;
    };

    int LoadHead(std::FILE* file, const std::vector<uint8_t>* image);
    void CompletePendingLoad();
    const uint8_t* HeadAt(uint64_t offset, uint64_t length) const;
    std::optional<ArchiveFileEntry> FileEntryAt(uint64_t offset) const;
    std::optional<ArchiveDirectoryEntry> DirectoryAt(uint64_t offset) const;
    bool NameAt(uint64_t offset, NameView& out) const;
    bool NameMatches(uint64_t nameOffset, const ArchiveLookupName& name) const;
    // The entries of a folder: false when they do not fit the file table.
    bool FolderRange(const ArchiveDirectoryEntry& folder, uint64_t& first, uint64_t& count) const;
    std::string NameText(const NameView& name, bool upper) const;
    WalkResult Walk(std::string_view path);
    std::optional<ArchiveFoundEntry> FindInFolder(const ArchiveLookupName& name);
    GameFileInfo InfoOf(const ArchiveFileEntry& entry) const;

    ArchiveHeader header_;
    uint32_t codePage_ = kArchiveDefaultCodePage;
    ArchiveFileHandle file_;
    std::vector<uint8_t> image_;
    uint64_t fileSize_ = 0;
    std::vector<uint8_t> head_;
    uint64_t currentFolder_ = 0;
    std::string path_;
    bool noKey_ = false;
    ArchiveKey key_{};
    std::string keyString_;
    bool wholeFile_ = false;
    bool open_ = false;
    // A background whole-file read: its result, and whether the image turned out unusable.
    std::future<std::optional<std::vector<uint8_t>>> pendingLoad_;
    bool loadPending_ = false;
    bool broken_ = false;
};

class ArchiveEntryStream {
public:
    ArchiveEntryStream() = default;
    ~ArchiveEntryStream() { Close(); }
    ArchiveEntryStream(const ArchiveEntryStream&) = delete;
    ArchiveEntryStream& operator=(const ArchiveEntryStream&) = delete;

    // Opens the entry at `path` inside the archive; 0 or -1 (missing entry, damaged entry,
    // allocation or read failure). With `async`, a streamed entry that needs decoding is read in
    // the background and decoded at the first call that needs it.
    int Open(GameArchive& archive, std::string_view path, bool async);
    // Copies up to `size` bytes; 0 at the end (which sets the end-of-file flag).
    size_t Read(void* destination, size_t size);
    // Origin 0 start, 1 current, 2 end; the position is clamped to the entry; clears the flag. 0.
    int Seek(int64_t offset, int origin);
    int64_t Tell();
    bool Eof();
    // 1 when no background read is pending, else 0.
    int CheckIdle();
    int Close();
    bool IsOpen() const { return archive_ != nullptr; }
    uint64_t Size() const { return entry_.size; }
    // Moves the content of an entry that had to be decoded (LZ or Huffman) into `out`, without a
    // copy; the stream then reads as an empty file. False, with `out` untouched, for an entry
    // read from its stored bytes as they are, or one whose background read turned out damaged.
    bool TakeDecoded(std::vector<uint8_t>& out);

private:
    void CompletePending();

    GameArchive* archive_ = nullptr;
    ArchiveFileEntry entry_;
    std::vector<uint8_t> decoded_;
    bool hasDecoded_ = false;
    std::vector<uint8_t> stored_;
    ArchiveFileHandle file_;
    bool noKey_ = false;
    ArchiveKey key_{};
    bool eof_ = false;
    uint64_t position_ = 0;
    uint64_t storedStart_ = 0;    // file offset of the stored bytes
    uint64_t fileOffset_ = kArchiveNone;  // where the stream's own file stands
    std::future<bool> pendingRead_;
    bool pending_ = false;
};
