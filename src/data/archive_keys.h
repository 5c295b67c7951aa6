// Every archive key constant of the runtime, in one place: the key strings that start-up builds
// for archive generations 10, 11 and 12, the names of the key files, and the cipher of their
// content. The archive writer (tests, tools) takes the same constants from here, so archives and
// key files that it makes open with the strings this runtime derives.
//
// Generation key strings (each built at run time, so that none stands in the program as text):
//   10  the fragments of kGeneration10Fragments joined with "-", each fragment's bytes XORed
//       with kGeneration10Mask;
//   11  the decimal values of kGeneration11Numbers, each followed by the letter at the same
//       place of kGeneration11Letters;
//   12  kGeneration12Length characters of kGeneration12Alphabet, each chosen by the next value of
//       a linear congruential generator (x = x * 1103515245 + 12345 mod 2^32, value bits 16-30)
//       started at kGeneration12Seed.
// Generation 1000 takes its key string from a key file; every other generation has none.
//
// Key files ("Game.data", "List.pak", ... and the older "GameFile.data" in the data folder):
//   byte 0      seed s (any value but 0x44, so that a key file never begins like an archive);
//   bytes 1..   the body, byte i (from 0) XORed with the i-th byte of a key stream: x starts at
//               kKeyFileStreamBase XOR (s * 0x01010101), each byte steps x = x * 1103515245 +
//               12345 (mod 2^32) and takes bits 16 to 23 of the new x.
//   body        uint8 kKeyFileMarker; uint8 kind (ArchiveKeyFileKind); uint8 L (at most 63);
//               L bytes of key string; uint32 check (little-endian) = CRC-32 of the body's
//               preceding 3 + L bytes, XORed with kKeyFileCheckSalt.
// A file of any other length, or whose marker, kind, length or check disagree, is unusable.
// The key-list file found among the candidates applies; the older key file is read only when the
// key-list file refers to it (kind ReferToOlderFile), and the older file itself cannot refer on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::array<std::string_view, 4> kGeneration10Fragments = {"\x0e\x3f\x31\x36", "\x68\x6b",
                                                                            "\x19\x0b\x1f\x08", "\x2c\x1e\x6c"};
inline constexpr uint8_t kGeneration10Mask = 0x5A;
inline constexpr std::array<uint32_t, 5> kGeneration11Numbers = {3141, 59, 2653, 589, 79};
inline constexpr std::string_view kGeneration11Letters = "kQmRz";
inline constexpr uint32_t kGeneration12Seed = 0x2B7E1516;
inline constexpr size_t kGeneration12Length = 24;
inline constexpr std::string_view kGeneration12Alphabet =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!#%&+=?";

// The key string of an archive generation (10, 11 or 12); "" for any other.
std::string ArchiveKeyStringForGeneration(int generation);

// Key-file names: each base name with each extension, base name by base name.
inline constexpr std::array<std::string_view, 5> kArchiveKeyFileBaseNames = {"Game", "List", "Data2", "GameFile",
                                                                             "BasicData2"};
inline constexpr std::array<std::string_view, 8> kArchiveKeyFileExtensions = {
    ".zelk", ".data", ".pak", ".bin", ".assets", ".content", ".res", ".resource"};
// The older key file, in the data folder.
inline constexpr std::string_view kOlderArchiveKeyFileName = "GameFile.data";
// Key files are a few dozen bytes; a larger candidate is not read whole.
inline constexpr size_t kArchiveKeyFileMaxSize = 4096;

inline constexpr uint32_t kKeyFileStreamBase = 0x6A09E667;
inline constexpr uint8_t kKeyFileMarker = 0xC5;
inline constexpr uint32_t kKeyFileCheckSalt = 0xBB67AE85;
// Bytes of a key file around its key string: seed, marker, kind, length, check.
inline constexpr size_t kKeyFileOverhead = 8;

enum class ArchiveKeyFileKind : uint8_t {
    KeyString = 1,         // the key string follows
    ReferToOlderFile = 2,  // the key string is in the older key file
};

struct ArchiveKeyFileContent {
    ArchiveKeyFileKind kind = ArchiveKeyFileKind::KeyString;
    std::string keyString;
};

// Deciphers a key file; nullopt when it is unusable.
std::optional<ArchiveKeyFileContent> DecipherArchiveKeyFile(const std::vector<uint8_t>& bytes);
