// Reading zip archives (minizip and zlib): a walk over the entries, each read in pieces.
// Entry names are handed over as the raw bytes the archive stores, with the flag that says
// whether they are UTF-8; everything else is the caller's to decide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ZipEntryInfo {
    std::string name;           // raw bytes of the stored name
    bool utf8Name = false;      // the archive marks the name as UTF-8
    bool encrypted = false;     // the entry needs a password (never read here)
    uint64_t uncompressedSize = 0;
};

// Where a move through the list of entries arrived.
enum class ZipStep { Entry, End, Damaged };

// What ReadEntry says besides a count of bytes.
inline constexpr int64_t kZipReadEnd = 0;
inline constexpr int64_t kZipReadError = -1;

class ZipReader {
public:
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens an archive; null when the file is missing or is no zip archive.
    static std::unique_ptr<ZipReader> Open(const std::string& path);

    // The number of entries that the archive's end record declares. Nothing where it holds 0xFFFF,
    // the mark of a count too large for the field: the library then walks the list to its end,
    // however long it is.
    std::optional<uint64_t> DeclaredEntryCount();
    // Moves to the first or to the next entry. Where the count is 0xFFFF the library does not stop
    // at the end of the list by itself: the walk ends where the end record says the list ends, so
    // that an archive of exactly 65,535 entries ends as any other and the record after the list is
    // never read as an entry.
    ZipStep First();
    ZipStep Next();
    // The current entry's information; false when it cannot be read.
    bool Info(ZipEntryInfo& info);
    // Opens the current entry for reading; false when it cannot be.
    bool OpenEntry();
    // Reads up to `size` bytes of the open entry: the count read, kZipReadEnd at its end, or
    // kZipReadError for data that cannot be inflated.
    int64_t ReadEntry(void* buffer, size_t size);
    // Closes the open entry. False when it was read to its end and its CRC did not match (or the
    // entry could not be closed cleanly).
    bool CloseEntry();

private:
    explicit ZipReader(void* handle) : handle_(handle) {}
    // Where the list holds the entry after the current one (an offset as the archive stores it).
    std::optional<uint64_t> NextEntryOffset();

    void* handle_;
    bool entryOpen_ = false;
    // Where the end record places the list (offsets as the archive stores them), for an archive
    // whose count does not say where the walk stops.
    bool countUnknown_ = false;
    std::optional<uint64_t> listStart_, listEnd_;
    // Where Info receives an entry's name.
    std::vector<char> nameBuffer_;
};

}  // namespace platform
