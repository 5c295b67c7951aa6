// The ".zelk" game archive, format version 8: its fixed layouts, the 7-byte XOR keys, and the
// LZ and Huffman decoders that unpack entries and the head block.
//
// An archive file is a 64-byte header (never scrambled), a data area with the stored bytes of
// every file, and a head block (name, file and directory tables) at the end. Every integer is
// little-endian. The decoders here trust nothing they read: every size, offset, match distance
// and input end is checked, and a violation fails the decode (result -1) without touching memory
// outside the buffers they were given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint16_t kArchiveMagic = 0x5844;  // the bytes "D", "X"
inline constexpr uint16_t kArchiveVersion = 8;
inline constexpr size_t kArchiveHeaderSize = 64;
inline constexpr size_t kArchiveFileEntrySize = 72;
inline constexpr size_t kArchiveDirectoryEntrySize = 32;
// "No value" in 64-bit offset and size fields (not compressed, no parent).
inline constexpr uint64_t kArchiveNone = ~uint64_t{0};
// Header flag bits.
inline constexpr uint32_t kArchiveFlagNoKey = 1;               // nothing in the archive is scrambled
inline constexpr uint32_t kArchiveFlagHeadUncompressed = 2;    // head block stored as it is
// Header Huffman size that means "code whole entries" instead of their two ends.
inline constexpr uint8_t kArchiveHuffmanWhole = 255;
inline constexpr uint64_t kArchiveAttributeFolder = 0x10;
// The code page that stands for any value the header may not carry.
inline constexpr uint32_t kArchiveDefaultCodePage = 932;
inline constexpr uint32_t kArchiveUtf16LeCodePage = 1200;
inline constexpr uint32_t kArchiveUtf16BeCodePage = 1201;

// The most entries (files and folders) an archive is made for: its head block holds at most what
// they take, and one folder lists at most this many. The archives of real games hold thousands to
// tens of thousands of files.
inline constexpr uint64_t kArchiveMaxEntries = uint64_t{1} << 17;
// The longest name of one file or folder: 255 UTF-16 units, as file systems allow, of at most
// 3 bytes each in the archive's code page (UTF-8; double-byte code pages and UTF-16 take 2).
inline constexpr uint64_t kArchiveMaxNameBytes = 255 * 3;
// The name-table entry of the longest name: length and check sum, then the upper-cased name and
// the name as written, each zero-padded to whole 4-byte units.
inline constexpr uint64_t kArchiveMaxNameEntrySize = 4 + 2 * 4 * (kArchiveMaxNameBytes / 4 + 1);
// The largest head block an archive can have: each of its entries, and the root folder, with a
// file entry, a directory entry and the longest name; about 205 MiB. An archive of 100,000 files
// with names of 40 Japanese characters has a head block of about 26 MB.
inline constexpr uint64_t kArchiveHeadLimit =
    (kArchiveMaxEntries + 1) * (kArchiveFileEntrySize + kArchiveDirectoryEntrySize + kArchiveMaxNameEntrySize);

// The XOR key of a head block or an entry.
inline constexpr size_t kArchiveKeySize = 7;
using ArchiveKey = std::array<uint8_t, kArchiveKeySize>;
// Appended to key strings shorter than 4 bytes, and the key string itself when none is set.
inline constexpr std::string_view kArchiveKeyPadding = "KQZWLMTR";
// Longest archive key string; longer ones are cut.
inline constexpr size_t kArchiveKeyStringMax = 63;
// Longest entry key string (key string + entry name + folder names); longer ones are cut.
inline constexpr size_t kArchiveEntryKeyStringMax = 2040;

struct ArchiveHeader {
    uint16_t magic = 0;
    uint16_t version = 0;
    uint32_t headSize = 0;               // length of the decoded head block
    uint64_t dataOffset = 0;             // data area in the file
    uint64_t headOffset = 0;             // stored head block in the file
    uint64_t fileTableOffset = 0;        // inside the decoded head block
    uint64_t directoryTableOffset = 0;   // inside the decoded head block
    uint32_t codePage = 0;               // as stored (see NormaliseArchiveCodePage)
    uint32_t flags = 0;                  // kArchiveFlag*; upper 16 bits: the archive generation
    uint8_t huffmanKb = 0;               // KB coded at each end of an entry, or kArchiveHuffmanWhole
};

// Reads the 64-byte header; false when fewer bytes are given. Magic and version are not checked.
bool ParseArchiveHeader(const uint8_t* bytes, size_t size, ArchiveHeader& out);
// The code page the names are in: the stored value when it is one the format knows, else 932.
uint32_t NormaliseArchiveCodePage(uint32_t stored);

// One 72-byte entry of the file table (a file or a folder).
struct ArchiveFileEntry {
    uint64_t nameOffset = 0;
    uint64_t attributes = 0;
    uint64_t creationTime = 0;    // Windows file times (100 ns since 1601)
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t dataOffset = 0;      // file: in the data area; folder: its directory entry
    uint64_t size = 0;            // decoded content
    uint64_t lzSize = kArchiveNone;
    uint64_t huffmanSize = kArchiveNone;

    bool IsFolder() const { return (attributes & kArchiveAttributeFolder) != 0; }
    bool IsLz() const { return lzSize != kArchiveNone; }
    bool IsHuffman() const { return huffmanSize != kArchiveNone; }
};

// One 32-byte entry of the directory table.
struct ArchiveDirectoryEntry {
    uint64_t fileEntryOffset = 0;   // the folder's own file entry
    uint64_t parentOffset = kArchiveNone;
    uint64_t entryCount = 0;
    uint64_t firstFileOffset = 0;   // the folder's entries follow one another from here
};

ArchiveFileEntry ParseArchiveFileEntry(const uint8_t* bytes);
ArchiveDirectoryEntry ParseArchiveDirectoryEntry(const uint8_t* bytes);

// How a file entry's content is stored. P is the size before Huffman coding (the LZ size for LZ
// entries, else the file size).
struct ArchiveStoredForm {
    uint64_t preHuffmanSize = 0;   // P
    bool huffman = false;
    bool partial = false;          // only the first and last n KB are Huffman-coded
    uint64_t endBytes = 0;         // n KB, for partial coding
    uint64_t storedLength = 0;     // bytes in the data area
};
// The stored form of an entry, or nullopt when its sizes contradict each other (damage).
std::optional<ArchiveStoredForm> ArchiveStoredFormOf(const ArchiveFileEntry& entry, uint8_t huffmanKb);

// CRC-32 as zlib computes it (reflected 0xEDB88320, initial and final complement).
uint32_t ArchiveCrc32(const void* data, size_t size);
// The 7-byte key of a key string: CRC-32 of the bytes at even offsets gives key bytes 0-3, that
// of the bytes at odd offsets key bytes 4-6. Strings shorter than 4 bytes get the key-padding
// constant appended first.
ArchiveKey MakeArchiveKey(std::string_view keyString);
// XORs byte i with key[(position + i) mod 7]; scrambling and unscrambling are the same.
void XorArchiveData(uint8_t* buffer, uint64_t length, uint64_t position, const ArchiveKey& key);

// The LZ decoder. The source starts with a 9-byte header (decoded size, packed size including
// the header, escape byte). A match code whose low two bits are 3 carries no distance bytes and
// reaches one byte further back than the previous match (1 for the first). With `dst` null,
// returns the decoded size that the header announces.
// Otherwise decodes into `dst` and returns the decoded size; -1 for a damaged stream (short
// input, a match reaching before the output's start or past `dstCapacity`, or an output that
// does not come to the announced size).
int64_t ArchiveLzDecode(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstCapacity);
// The Huffman decoder (tree built from 256 stored weights). With `dst` null, returns the decoded
// size the header announces; otherwise decodes and returns it, -1 when the header is damaged, the
// size exceeds `dstCapacity` or the coded bits run out.
int64_t ArchiveHuffmanDecode(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstCapacity);

// The most bytes a Huffman stream whose header begins `src` can take, when it decodes to at most
// `decodedMost` bytes (from its header and the longest code of its tree); nothing when the header
// is damaged or announces more. The header takes at most kArchiveHuffmanHeaderMaxBytes.
std::optional<uint64_t> ArchiveHuffmanStoredBytesAtMost(const uint8_t* src, size_t srcSize, uint64_t decodedMost);
// Two sizes of up to 64 bits with their 6-bit lengths, and 256 weights of at most 20 bits each.
inline constexpr size_t kArchiveHuffmanHeaderMaxBytes = (2 * (6 + 64) + 256 * 20 + 7) / 8;

// Decodes an entry's stored bytes (already unscrambled) into its content of entry.size bytes.
// False when the stored bytes are too short or do not decode to exactly that size.
bool DecodeArchiveEntry(const uint8_t* stored, size_t storedLength, const ArchiveFileEntry& entry,
                        uint8_t huffmanKb, std::vector<uint8_t>& out);
// The longest LZ stream a head block of `headSize` bytes can be packed in.
uint64_t ArchiveHeadLzBytesAtMost(uint32_t headSize);
// Decodes a compressed head block (Huffman then LZ) into exactly `headSize` bytes. The LZ stream
// must be no longer than one of `headSize` bytes can be, which is checked before it is unpacked.
bool DecodeArchiveHead(const uint8_t* stored, size_t storedLength, uint32_t headSize, std::vector<uint8_t>& out);

// Bytes the LZ and Huffman decoders have been given to write since the program started, in all
// threads, for tests that bound what a file has unpacked.
uint64_t ArchiveBytesDecoded();

// Archive generations (header flags >> 16) and what the probe makes of them.
inline constexpr uint32_t kArchiveGenerationBits10 = 0;
inline constexpr uint32_t kArchiveGenerationBits11 = 300;
inline constexpr uint32_t kArchiveGenerationBits12 = 314;
inline constexpr uint32_t kArchiveGenerationBits1000 = 1000;
// 10, 11, 12 or 1000 for a known value of the upper 16 flag bits, else -3.
int ArchiveGenerationOfFlags(uint32_t flags);
// The upper 16 flag bits that mark a generation (10, 11, 12, 1000); 0 for any other.
uint32_t ArchiveFlagsOfGeneration(int generation);

// Names in the archive's code page: the byte length of the character at `text[pos]` (2 for
// double-byte lead bytes and UTF-16 units, else 1; never past the end).
size_t ArchiveCharLength(uint32_t codePage, std::string_view text, size_t pos);
// The character at `pos` is "/" or "\" (or ":" when `colonToo`).
bool IsArchiveSeparatorAt(uint32_t codePage, std::string_view text, size_t pos, bool colonToo = false);
// Upper-cases ASCII a to z only; other characters, multi-byte ones included, stay as they are.
std::string UpperCaseArchiveName(uint32_t codePage, std::string_view name);
// UTF-8 text into the archive's code page and back (code pages we cannot convert pass bytes).
std::string Utf8ToArchiveCodePage(uint32_t codePage, std::string_view utf8);
std::string ArchiveCodePageToUtf8(uint32_t codePage, std::string_view text);
