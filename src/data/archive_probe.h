// What start-up needs to know before it hands the archive layer its extension and key string:
// whether the game data is a plain folder or ".zelk" archives and of which generation
// (ProbeArchive), and the key string kept in a key file (FindArchiveKeyFile, ReadArchiveKeyFile).
// These read files directly, never through the archive layer, and report nothing to the user:
// every failure is a result value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Probe results besides the generations 10, 11, 12 and 1000.
inline constexpr int kProbeUnknownGeneration = -3;  // version 8 with flag bits of no known generation
inline constexpr int kProbeNotArchive = -2;         // the file does not begin with the magic
inline constexpr int kProbeMissing = -1;            // neither the file nor the plain folder exists
inline constexpr int kProbePlainFolder = 0;         // no file, but the folder without the extension exists
inline constexpr int kProbeOtherVersion = 9;        // the magic, but not format version 8

// Classifies a path by its archive header without opening it as an archive. A file shorter than
// the header reads as if the missing bytes were 0. When no file opens, the path is cut at the "."
// of its last component and 0 given when that names a folder.
int ProbeArchive(const std::string& path);

// Reads `count` bytes in chunks of at most 0x7FFFFFFF; the number of bytes read.
uint64_t ReadFileLarge(void* destination, std::FILE* file, uint64_t count);

// The key string of the first key-file candidate (see data/archive_keys.h) that exists and is
// no archive: mode -1 searches `programFolder`, mode 0 the data folder (`programFolder` +
// `dataFolder`); any other mode gives "". A key file that refers to the older key file yields
// ReadArchiveKeyFile's result. "" when nothing usable is found.
std::string FindArchiveKeyFile(int mode, const std::string& programFolder, const std::string& dataFolder);
// The key string of the older key file in the data folder (mode 0); "" when it is missing or
// unusable, or for any other mode.
std::string ReadArchiveKeyFile(int mode, const std::string& programFolder, const std::string& dataFolder);
