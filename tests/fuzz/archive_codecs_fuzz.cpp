// The LZ and Huffman decoders of archives, alone and as the head block uses them. The first byte
// chooses the decoder.
#include "data/archive_format.h"
#include "fuzz/fuzz_target.h"
#include "support/archive_writer.h"

namespace {

// Outputs beyond this are not decoded (the decoders' own bounds come first; this keeps a run fast).
constexpr int64_t kMaxDecoded = int64_t{1} << 20;
// The size the head-block seed decodes to.
constexpr uint32_t kHeadSize = 600;

fuzz::Bytes Choice(uint8_t choice, const std::vector<uint8_t>& stream) {
    // Reserved at once: growing the one-byte vector makes GCC 12 warn of a copy out of bounds.
    fuzz::Bytes out;
    out.reserve(1 + stream.size());
    out.push_back(choice);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    std::vector<uint8_t> text;
    for (uint32_t i = 0; i < kHeadSize; ++i) text.push_back(static_cast<uint8_t>("abcabcabd"[i % 9] + (i / 100)));
    return {Choice(0, EncodeArchiveLz(text)), Choice(1, EncodeArchiveHuffman(text)),
            Choice(2, EncodeArchiveHuffman(EncodeArchiveLz(text))), Choice(1, EncodeArchiveHuffman({}))};
}

bool Decode(int64_t (*decoder)(const uint8_t*, size_t, uint8_t*, size_t), const uint8_t* data, size_t size) {
    const int64_t announced = decoder(data, size, nullptr, 0);
    if (announced < 0 || announced > kMaxDecoded) return false;
    fuzz::Bytes out(static_cast<size_t>(announced));
    return decoder(data, size, out.data(), out.size()) == announced;
}

}  // namespace

FUZZ_TARGET(archive_codecs, Seeds) {
    if (size < 1) return false;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 3) {
        case 0: return Decode(ArchiveLzDecode, stream, length);
        case 1: return Decode(ArchiveHuffmanDecode, stream, length);
        default: {
            // The decoded head block must come to exactly the size the header gives.
            fuzz::Bytes head;
            return DecodeArchiveHead(stream, length, kHeadSize, head);
        }
    }
}
