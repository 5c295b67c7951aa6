/*
 * Tells what kind of game data a path stands for from the first bytes of the file itself, and
 * obtains the key string from a small key file. Paths go through platform::ResolveGamePath before
 * they are opened or tested. The key search leans on the probe: a candidate that carries the
 * archive magic is passed over, and one that refers to the older key file hands over to the
 * function that reads that file.
 */
#include "data/archive_probe.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "data/archive_format.h"
#include "data/archive_keys.h"
#include "platform/files.h"

namespace {

// This value also fits a 32-bit size_t, so the cast in ReadFileLarge loses nothing.
constexpr uint64_t kLargeReadChunk = 0x7FFFFFFF;

// The probe's file: starts cleared and closes a file still open when it goes.
struct ProbeFile {
    std::FILE* file = nullptr;
    ~ProbeFile() {
        if (file) std::fclose(file);
    }
};

// Little-endian whatever the host's byte order. The bytes are widened before the shift, since a
// top byte of 0x80 or more would not fit a signed int.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

// The data folder: program folder + data folder name without its trailing separator (or the name
// alone when it is an absolute path).
std::string DataFolderPath(const std::string& programFolder, const std::string& dataFolder) {
    std::string name = dataFolder;
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    // With the program folder "/games/x", "data/" gives "/games/x/data", while "/opt/data/" gives
    // "/opt/data".
    return !name.empty() && name[0] == '/' ? name : JoinFolder(programFolder, name);
}

// A small file read whole; nullopt when it is missing or larger than any key file.
std::optional<std::vector<uint8_t>> ReadKeyFileBytes(const std::string& path) {
    ProbeFile probe;
    // A plain file only, as the opened descriptor shows it.
    probe.file = platform::OpenFileStream(platform::ResolveGamePath(path));
    if (!probe.file) return std::nullopt;
    // One byte beyond the limit is asked for, so that a file which is too large shows itself by
    // filling the buffer; a file of exactly the limit still passes.
    std::vector<uint8_t> bytes(kArchiveKeyFileMaxSize + 1);
    bytes.resize(static_cast<size_t>(ReadFileLarge(bytes.data(), probe.file, bytes.size())));
    if (bytes.size() > kArchiveKeyFileMaxSize) return std::nullopt;
    return bytes;
}

}  // namespace

uint64_t ReadFileLarge(void* destination, std::FILE* file, uint64_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < count) {
        const size_t chunk = static_cast<size_t>(std::min(count - done, kLargeReadChunk));
        const size_t got = std::fread(out + done, 1, chunk, file);
        done += got;
        // A short fread means the end of the file or an error; the caller sees just the smaller
        // count in both cases.
        if (got < chunk) break;
    }
    return done;
}

int ProbeArchive(const std::string& path) {
    const std::string real = platform::ResolveGamePath(path);
    ProbeFile probe;
    probe.file = platform::OpenFileStream(real);
    if (probe.file) {
        uint8_t header[kArchiveHeaderSize] = {};
        ReadFileLarge(header, probe.file, sizeof header);
        std::fclose(probe.file);
        // Cleared so that the destructor does not close the same stream again.
        probe.file = nullptr;
        if ((header[0] | (header[1] << 8)) != kArchiveMagic) return kProbeNotArchive;
        if ((header[2] | (header[3] << 8)) != kArchiveVersion) return kProbeOtherVersion;
        return ArchiveGenerationOfFlags(Get32(header + 44));
    }
    // Only a "." inside the last component starts an extension.
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    // "game/data.zelk" becomes "game/data"; "game.v1/data" stays whole, because its dot lies
    // before the last separator.
    const std::string folder =
        (dot != std::string::npos && (separator == std::string::npos || dot > separator)) ? path.substr(0, dot) : path;
    return platform::IsDirectory(platform::ResolveGamePath(folder)) ? kProbePlainFolder : kProbeMissing;
}

std::string ReadArchiveKeyFile(int mode, const std::string& programFolder, const std::string& dataFolder) {
    if (mode != 0) return "";
    const std::optional<std::vector<uint8_t>> bytes =
        ReadKeyFileBytes(JoinFolder(DataFolderPath(programFolder, dataFolder), std::string(kOlderArchiveKeyFileName)));
    if (!bytes) return "";
    const std::optional<ArchiveKeyFileContent> content = DecipherArchiveKeyFile(*bytes);
    // The older file must hold the key itself: a reference from it would lead nowhere.
    if (!content || content->kind != ArchiveKeyFileKind::KeyString) return "";
    return content->keyString;
}

std::string FindArchiveKeyFile(int mode, const std::string& programFolder, const std::string& dataFolder) {
    std::string folder;
    if (mode == -1)
        folder = programFolder;
    else if (mode == 0)
        folder = DataFolderPath(programFolder, dataFolder);
    else
        return "";
    // The order counts: a base name is tried with every extension before the next base name. The
    // first file that passes both tests below settles the search, even when it then cannot be read
    // or deciphered.
    for (std::string_view base : kArchiveKeyFileBaseNames) {
        for (std::string_view extension : kArchiveKeyFileExtensions) {
            const std::string candidate = JoinFolder(folder, std::string(base) + std::string(extension));
            if (!platform::IsRegularFile(platform::ResolveGamePath(candidate))) continue;
            // A file with the magic but another format version is skipped too, as is one that does
            // not open.
            if (ProbeArchive(candidate) != kProbeNotArchive) continue;
            const std::optional<std::vector<uint8_t>> bytes = ReadKeyFileBytes(candidate);
            if (!bytes) return "";
            const std::optional<ArchiveKeyFileContent> content = DecipherArchiveKeyFile(*bytes);
            if (!content) return "";
            // The older key file lies in the data folder, so a search of the program folder (mode
            // -1) also goes on there, hence the fixed mode 0.
            if (content->kind == ArchiveKeyFileKind::ReferToOlderFile)
                return ReadArchiveKeyFile(0, programFolder, dataFolder);
            return content->keyString;
        }
    }
    return "";
}
