// Writes ".zelk" game archives (format version 8) and archive key files from the byte layouts,
// with every way an entry can be stored: plain, LZ-compressed, Huffman-coded (whole, or at both
// ends when the archive says so) and both, scrambled or not. Its codecs, CRC and key derivation
// are its own, written from the layouts, so that the reader is checked against an independent
// encoder. Used by the tests, the benchmark and tools/pack_archive (which is why it depends on
// nothing of the test framework).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

enum class ArchiveEntryKind { Stored, Lz, Huffman, LzHuffman };

struct ArchiveWriterOptions {
    std::optional<std::string> keyString;  // nullopt: no key set (the key-padding constant)
    bool scramble = true;                  // false: flag bit 0, nothing scrambled
    bool compressHead = true;              // false: flag bit 1, head block stored as it is
    uint8_t huffmanKb = 255;               // KB Huffman-coded at each end; 255 codes whole entries
    uint32_t codePage = 65001;             // 65001, 932, 936, 949, 950 or 1252
    int generation = 10;                   // 10, 11, 12 or 1000: the upper flag bits
};

// Where things landed in the last archive written (for tests that damage archives on purpose).
struct ArchiveWriterLayout {
    uint64_t headOffset = 0;            // stored head block in the file
    uint64_t fileTableOffset = 0;       // in the decoded head block
    uint64_t directoryTableOffset = 0;  // in the decoded head block
    uint64_t headSize = 0;
    struct Entry {
        uint64_t fileEntryOffset = 0;  // in the file table
        uint64_t storedOffset = 0;     // in the archive file
        uint64_t storedLength = 0;
        uint64_t directoryOffset = 0;  // folders: their directory entry
    };
    std::map<std::string, Entry> entries;  // by path as added ("/" separators)
};

class ArchiveWriter {
public:
    ArchiveWriter();
    ~ArchiveWriter();
    ArchiveWriter(ArchiveWriter&&) noexcept;
    ArchiveWriter& operator=(ArchiveWriter&&) noexcept;

    // Adds a file; folders on its path are added as needed. Paths are UTF-8 with "/" or "\".
    // `writeTime` is a Windows file time (0: none).
    void AddFile(const std::string& path, std::vector<uint8_t> bytes, ArchiveEntryKind kind = ArchiveEntryKind::Stored,
                 uint64_t writeTime = 0);
    void AddFile(const std::string& path, const std::string& bytes, ArchiveEntryKind kind = ArchiveEntryKind::Stored);
    void AddFolder(const std::string& path);
    // The archive's bytes.
    std::vector<uint8_t> Write(const ArchiveWriterOptions& options);
    // Writes the archive to a file; false when it cannot be written.
    bool WriteFile(const std::string& archivePath, const ArchiveWriterOptions& options);
    const ArchiveWriterLayout& Layout() const { return layout_; }

private:
    struct Node;
    Node& FolderAt(const std::string& path);
    std::unique_ptr<Node> root_;
    ArchiveWriterLayout layout_;
};

// Packs every file and folder under `folder` into an archive file; `kindOf` chooses each file's
// kind from its relative path and size (default: LZ + Huffman above 64 bytes, else stored).
bool PackFolderToArchive(const std::string& folder, const std::string& archivePath, const ArchiveWriterOptions& options,
                         const std::function<ArchiveEntryKind(const std::string&, size_t)>& kindOf = {});

// A key file holding `keyString` (or, with `referToOlder`, pointing to the older key file).
std::vector<uint8_t> WriteArchiveKeyFile(const std::string& keyString, bool referToOlder = false, uint8_t seed = 0x5E);

// The codecs on their own: LZ with its 9-byte header, and Huffman with its weight header.
std::vector<uint8_t> EncodeArchiveLz(const std::vector<uint8_t>& data);
std::vector<uint8_t> EncodeArchiveHuffman(const std::vector<uint8_t>& data);
// The 7-byte key of a key string, computed by the writer's own CRC-32.
std::vector<uint8_t> WriterArchiveKey(const std::string& keyString);

}  // namespace testsupport
