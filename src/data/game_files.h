// Access to the game's files by path, for every reader of game data, images, sounds and fonts.
// A path names a file the Windows way (any letter case, "\" or "/" separators); the file is
// served from a ".zelk" archive when the archive layer is on and holds it, else from the plain
// file (which of the two comes first is the layer's priority setting; see archive_layer.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The whole file, or nullopt when it does not exist or cannot be read. An archived entry that
// had to be unpacked is handed over as it was unpacked, not copied.
std::optional<std::vector<uint8_t>> ReadGameFile(const std::string& path);
// The whole file when it holds at most `maxBytes` bytes; nullopt when it does not exist, cannot be
// read or is larger (`tooLarge` then says so; nothing is read, and an archived entry is not
// unpacked: its size is looked up first).
std::optional<std::vector<uint8_t>> ReadGameFileUpTo(const std::string& path, int64_t maxBytes, bool& tooLarge);

// Game data files read whole and parsed (maps, databases and their ".project" files, common
// events, tile sets, "Game.dat", database CSV files) hold at most this many bytes, unpacked. Real
// ones take a few MB at most (a map of 1000 x 1000 tiles about 12 MB); an archive entry may unpack
// to over two thousand times its stored size, so without a limit a small archive could ask for
// gigabytes before a byte of it is parsed. The limit admits the largest map the map reader accepts
// (its tiles alone take 96,000,000 bytes); what the records read from a file cost is bounded by
// the budget of data_cursor.h.
inline constexpr int64_t kDataFileReadLimit = int64_t{128} << 20;
// The limit in force (a test lowers it and sets it back).
extern int64_t DataFileReadLimit;
// A data file read whole: nullopt, as for a missing file, when it does not exist, cannot be read
// or holds more than DataFileReadLimit bytes.
std::optional<std::vector<uint8_t>> ReadDataFile(const std::string& path);

// The first `maxBytes` bytes of a file (all of a shorter one), for readers that look at no more
// of a file; nullopt when it does not exist or cannot be read. A file larger than DataFileReadLimit
// is refused as one that cannot be read, before it is opened: opening an archived entry unpacks it
// whole.
std::optional<std::vector<uint8_t>> ReadGameFileStart(const std::string& path, size_t maxBytes);

// Files read whole into a text (the string command's file read and Base64) hold at most this many
// bytes, as a downloaded text does: the text and its copies must fit in memory.
inline constexpr int64_t kTextFileReadLimit = int64_t{64} << 20;
// The limit in force (a test lowers it and sets it back).
extern int64_t TextFileReadLimit;
// Whether the file exists (in an archive or as a plain file).
bool GameFileExists(const std::string& path);
// The size of the file in bytes, or -1 when it does not exist.
int64_t GameFileSize(const std::string& path);
// Whether the path names a folder (inside an archive or on disk).
bool GameFolderExists(const std::string& path);

// A date and time in local time, as file searches report them.
struct GameFileTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool operator==(const GameFileTime&) const = default;
};
// Local time of a Windows file time (100 ns units since 1601); all zero for 0.
GameFileTime GameFileTimeFromWindows(uint64_t fileTime);
// Local time of a Unix time.
GameFileTime GameFileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

// One result of a file search.
struct GameFileInfo {
    std::string name;  // UTF-8, as written
    bool isFolder = false;
    int64_t size = 0;
    GameFileTime creationTime;
    GameFileTime lastWriteTime;
};

// Every name that matches the pattern's last component ("?" one character, "*" any run, letter
// case ignored), in the folder that the rest of the pattern names; "." and ".." are listed as a
// folder listing gives them. Empty when the folder does not exist or nothing matches.
std::vector<GameFileInfo> FindGameFiles(const std::string& pattern);

// A game file opened for reading, plain or inside an archive. Closed when destroyed.
class GameFileStream {
public:
    GameFileStream() = default;
    explicit GameFileStream(const std::string& path) { Open(path); }
    ~GameFileStream() { Close(); }
    GameFileStream(const GameFileStream&) = delete;
    GameFileStream& operator=(const GameFileStream&) = delete;
    GameFileStream(GameFileStream&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }
    GameFileStream& operator=(GameFileStream&& other) noexcept;

    // Opens the file (closing what was open); false when it cannot be found. With `async`, an
    // archived entry that must be decoded is read in the background; every call below waits.
    bool Open(const std::string& path, bool async = false);
    void Close();
    bool IsOpen() const { return handle_ != 0; }
    // Copies up to `size` bytes from the position; the number copied (0 at the end).
    size_t Read(void* destination, size_t size);
    // Moves the position: origin 0 from the start, 1 from the position, 2 from the end; the
    // position stays within the file.
    bool Seek(int64_t offset, int origin);
    int64_t Tell() const;
    // True after a read at the end, until the next successful read or seek.
    bool Eof() const;
    // The file's size in bytes.
    int64_t Size();
    // Whether the file comes from an archive.
    bool IsArchived() const;
    // Moves the whole content into `out` when the file is held in memory as it was unpacked (an
    // archived entry that had to be decoded), so that reading it whole costs no second copy; the
    // file then reads as empty. False, with `out` untouched, when its bytes are to be read.
    bool TakeContent(std::vector<uint8_t>& out);
    // False while a background read is still running.
    bool IsIdle() const;

private:
    int handle_ = 0;
};
