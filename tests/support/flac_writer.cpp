#include "support/flac_writer.h"

#include <stdexcept>

#include "support/file_bytes.h"

namespace testsupport {
namespace {

constexpr int kBitsPerSample = 16;
// Frame header codes: the block length follows as 16 bits (minus one); the rate is the stream
// information's; samples are 16 bits.
constexpr uint8_t kBlockSizeFollows16 = 0x7;
constexpr uint8_t kRateFromStreamInfo = 0x0;
constexpr uint8_t kSampleSize16 = 0x4;
// A subframe header byte: zero pad bit, type CONSTANT (0), no wasted bits.
constexpr uint8_t kConstantSubframe = 0x00;

// The frame number as FLAC codes it: like UTF-8, extended to 31 bits.
void PutFrameNumber(std::string& out, uint32_t n) {
    if (n < 0x80) {
        out.push_back(static_cast<char>(n));
        return;
    }
    int extra = n < 0x800 ? 1 : n < 0x10000 ? 2 : n < 0x200000 ? 3 : n < 0x4000000 ? 4 : 5;
    const uint8_t lead = static_cast<uint8_t>(0xFF00 >> (extra + 1));
    out.push_back(static_cast<char>(lead | (n >> (6 * extra))));
    for (int i = extra - 1; i >= 0; --i) out.push_back(static_cast<char>(0x80 | ((n >> (6 * i)) & 0x3F)));
}

uint8_t Crc8(const std::string& bytes, size_t from) {
    uint8_t crc = 0;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

uint16_t Crc16(const std::string& bytes, size_t from) {
    uint16_t crc = 0;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

}  // namespace

std::string ConstantFlacFile(int channels, int rate, int blockFrames, const std::vector<int16_t>& blockLevels,
                             bool lengthKnown) {
    if (channels < 1 || channels > 8 || blockFrames < 16 || blockFrames > kFlacMaxBlockFrames || rate <= 0 ||
        rate >= (1 << 20))
        throw std::invalid_argument("no FLAC stream of that shape");
    std::string out = "fLaC";
    // The one metadata block, marked last: STREAMINFO of 34 bytes.
    out.push_back(static_cast<char>(0x80));
    PutBigEndian(out, 34, 3);
    PutBigEndian(out, static_cast<uint64_t>(blockFrames), 2);  // smallest and largest block
    PutBigEndian(out, static_cast<uint64_t>(blockFrames), 2);
    PutBigEndian(out, 0, 3);  // smallest and largest frame in bytes: unknown
    PutBigEndian(out, 0, 3);
    const uint64_t total = lengthKnown ? static_cast<uint64_t>(blockFrames) * blockLevels.size() : 0;
    // 20 bits of rate, 3 of channels - 1, 5 of bits per sample - 1, 36 of total frames.
    const uint64_t packed = (static_cast<uint64_t>(rate) << 44) | (static_cast<uint64_t>(channels - 1) << 41) |
                            (static_cast<uint64_t>(kBitsPerSample - 1) << 36) | (total & 0xFFFFFFFFFull);
    PutBigEndian(out, packed, 8);
    out.append(16, '\0');  // no MD5 signature

    for (size_t block = 0; block < blockLevels.size(); ++block) {
        const size_t start = out.size();
        out.push_back(static_cast<char>(0xFF));
        out.push_back(static_cast<char>(0xF8));  // sync, fixed block length
        out.push_back(static_cast<char>((kBlockSizeFollows16 << 4) | kRateFromStreamInfo));
        out.push_back(static_cast<char>(((channels - 1) << 4) | (kSampleSize16 << 1)));
        PutFrameNumber(out, static_cast<uint32_t>(block));
        PutBigEndian(out, static_cast<uint64_t>(blockFrames - 1), 2);
        out.push_back(static_cast<char>(Crc8(out, start)));
        for (int c = 0; c < channels; ++c) {
            out.push_back(static_cast<char>(kConstantSubframe));
            PutBigEndian(out, static_cast<uint16_t>(blockLevels[block]), 2);
        }
        PutBigEndian(out, Crc16(out, start), 2);
    }
    return out;
}

std::string ApeV2Tag(const std::vector<std::pair<std::string, std::string>>& items, bool withHeader) {
    std::string body;
    for (const auto& [key, value] : items) {
        PutLittleEndian(body, value.size(), 4);
        PutLittleEndian(body, 0, 4);  // UTF-8 text, read and write
        body += key;
        body.push_back('\0');
        body += value;
    }
    constexpr uint32_t kHasHeader = 0x80000000u, kIsHeader = 0x20000000u;
    // The header and the footer alike: the size counts the items and the footer.
    auto frame = [&](uint32_t flags) {
        std::string out = "APETAGEX";
        PutLittleEndian(out, 2000, 4);
        PutLittleEndian(out, body.size() + 32, 4);
        PutLittleEndian(out, items.size(), 4);
        PutLittleEndian(out, flags | (withHeader ? kHasHeader : 0), 4);
        out.append(8, '\0');
        return out;
    };
    return (withHeader ? frame(kIsHeader) : std::string()) + body + frame(0);
}

}  // namespace testsupport
