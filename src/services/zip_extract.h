// Unpacking a downloaded zip archive into a folder of the game. Runs on the download worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// What one extraction unpacks in all, at most (a small download can inflate to any size).
inline constexpr uint64_t kZipUnpackLimit = uint64_t{1} << 30;
// The entries one extraction walks, at most: the most a zip archive holds without its 64-bit
// extension. A whole game holds some thousands to tens of thousands of files and an update far
// fewer; each entry costs a file made (and its move into the data at the next start), so an
// archive of empty entries may not make that work without end.
inline constexpr uint64_t kZipEntryLimit = 0xFFFF;

// What one extraction may cost.
struct ZipUnpackLimits {
    uint64_t bytes = kZipUnpackLimit;
    uint64_t entries = kZipEntryLimit;
};

// The caller's write guard: whether a file or folder may be made at a real path.
using ZipWriteCheck = std::function<bool(const std::string& realPath)>;

// Unpacks the archive at `zipPath` into `destinationFolder` (real paths, UTF-8; missing folders
// are made). An entry name is UTF-8 when the archive marks it so and code page 932 otherwise (a
// 0x5C byte there may be the second byte of a character); "\" and "/" both separate folders, and
// a name that ends with one is a folder. Entries that leave the folder (a ".." step, an absolute
// name, a drive or any ":"), encrypted ones, and those that cannot be read whole or whose CRC
// does not match are not written, and a file they would have replaced stays as it was; the walk
// goes on with the next entry. So are entries that a symbolic link would lead out of the folder,
// and those that `mayWrite` (when given) refuses. Each file appears only once it is complete.
// The entries' bytes count against `limits.bytes`: the entry that would go past it is not written
// and the walk ends there. An archive whose list declares more than `limits.entries` entries is
// refused before anything is written, and the walk ends at the entry past that count (a list may
// not say how long it is).
// False when the archive cannot be opened, its list of entries is damaged, any entry was not
// unpacked, or a limit was reached. A set stop flag (looked at between entries) ends the walk
// early, also with false. `wroteFile` (when given) is set once an entry's file has replaced or
// made a file, whatever the result: a walk that fails halfway has changed the files before.
bool ExtractZipArchive(const std::string& zipPath, const std::string& destinationFolder,
                       const std::atomic<bool>* stop = nullptr, const ZipUnpackLimits& limits = {},
                       const ZipWriteCheck& mayWrite = {}, std::atomic<bool>* wroteFile = nullptr);

// Creates every missing folder of the path up to its last "/" or "\" (what follows it is a file
// name), following no link on the way. False when one cannot be created or a file or a link
// stands in its place.
bool MakeDirectoriesForPath(const std::string& path);

// Whether anything exists at the path.
bool NarrowPathExists(const std::string& path);
