/*
 * Builds the key strings of archive generations from constants, and deciphers key files into a
 * kind and a key string. The generation 12 string and the key-file stream step the same linear
 * congruential generator, so changing its two constants alters both. No state is kept between
 * calls, and a key file that fails a check yields nullopt, not partial content.
 */
#include "data/archive_keys.h"

#include "data/archive_format.h"

namespace {

constexpr uint32_t kLcgMultiplier = 1103515245u;
constexpr uint32_t kLcgIncrement = 12345u;

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::string ArchiveKeyStringForGeneration(int generation) {
    std::string key;
    switch (generation) {
        case 10:
            for (size_t i = 0; i < kGeneration10Fragments.size(); ++i) {
                if (i > 0) key += '-';
                for (char c : kGeneration10Fragments[i]) key += static_cast<char>(static_cast<uint8_t>(c) ^ kGeneration10Mask);
            }
            break;
        case 11:
            for (size_t i = 0; i < kGeneration11Numbers.size(); ++i)
                key += std::to_string(kGeneration11Numbers[i]) + kGeneration11Letters[i];
            break;
        case 12: {
            uint32_t x = kGeneration12Seed;
            for (size_t i = 0; i < kGeneration12Length; ++i) {
                // Unsigned arithmetic wraps, which gives the mod 2^32; stepping first means the
                // seed itself picks no character.
                x = x * kLcgMultiplier + kLcgIncrement;
                key += kGeneration12Alphabet[((x >> 16) & 0x7FFF) % kGeneration12Alphabet.size()];
            }
            break;
        }
        default: break;
    }
    return key.substr(0, kArchiveKeyStringMax);
}

std::optional<ArchiveKeyFileContent> DecipherArchiveKeyFile(const std::vector<uint8_t>& bytes) {
    // The lower bound leaves a body of at least 7 bytes, so body[2] exists even with an empty key
    // string.
    if (bytes.size() < kKeyFileOverhead || bytes.size() > kKeyFileOverhead + kArchiveKeyStringMax) return std::nullopt;
    std::vector<uint8_t> body(bytes.begin() + 1, bytes.end());
    // The product repeats the seed in all four bytes: 0x12 gives 0x12121212.
    uint32_t x = kKeyFileStreamBase ^ (static_cast<uint32_t>(bytes[0]) * 0x01010101u);
    for (uint8_t& b : body) {
        x = x * kLcgMultiplier + kLcgIncrement;
        b ^= static_cast<uint8_t>(x >> 16);
    }
    const size_t length = body[2];
    // The exact size match keeps the check read in bounds: length 5 needs a 13-byte file, whose
    // check fills body[8] to body[11].
    if (body[0] != kKeyFileMarker || length > kArchiveKeyStringMax || bytes.size() != kKeyFileOverhead + length)
        return std::nullopt;
    if (body[1] != static_cast<uint8_t>(ArchiveKeyFileKind::KeyString) &&
        body[1] != static_cast<uint8_t>(ArchiveKeyFileKind::ReferToOlderFile))
        return std::nullopt;
    const uint32_t check = ArchiveCrc32(body.data(), 3 + length) ^ kKeyFileCheckSalt;
    if (Get32(body.data() + 3 + length) != check) return std::nullopt;
    ArchiveKeyFileContent content;
    content.kind = static_cast<ArchiveKeyFileKind>(body[1]);
    content.keyString.assign(reinterpret_cast<const char*>(body.data() + 3), length);
    return content;
}
