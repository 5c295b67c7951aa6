// Access to the game's files by path, for every reader of game data, images, sounds and fonts.
// A path names a file the Windows way (any letter case, "\" or "/" separators); the file is
// served from a ".zelk" archive when the archive layer is on and holds it, else from the plain
// file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The whole file, or nullopt when it does not exist or cannot be read.
std::optional<std::vector<uint8_t>> ReadGameFile(const std::string& path);
// Whether the file exists (in an archive or as a plain file).
bool GameFileExists(const std::string& path);
// The size of the file in bytes, or -1 when it does not exist.
int64_t GameFileSize(const std::string& path);
