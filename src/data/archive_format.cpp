#include "data/archive_format.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <queue>

#include "platform/code_page.h"

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

// The LZ header: decoded size, packed size (with the header), escape byte.
constexpr size_t kLzHeaderSize = 9;
// The most output one LZ input byte can stand for: the shortest long match token is three
// bytes (escape, a code without distance bytes, length extension) and yields at most
// 31 + (255 << 5) + 4 = 8195 bytes; 8195 / 3 rounded up.
constexpr uint64_t kLzMaxExpansion = 2732;
// A Huffman code is at least one bit long, so a coded byte decodes to at most 8 bytes.
constexpr uint64_t kHuffmanMaxExpansion = 8;
// The most LZ input one decoded byte can take: an escaped escape byte takes two, a match at
// least four bytes for two to six.
constexpr uint64_t kLzMaxBytesPerDecodedByte = 2;

std::atomic<uint64_t> BytesDecoded{0};

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Bounded multiplication: a * b, or UINT64_MAX when that overflows.
uint64_t SaturatingMul(uint64_t a, uint64_t b) {
    if (a != 0 && b > kArchiveNone / a) return kArchiveNone;
    return a * b;
}

bool IsDoubleByteCodePage(uint32_t codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool IsLeadByte(uint32_t codePage, uint8_t c) {
    if (codePage == 932) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return IsDoubleByteCodePage(codePage) && c >= 0x81 && c <= 0xFE;
}

bool IsUtf16(uint32_t codePage) { return codePage == kArchiveUtf16LeCodePage || codePage == kArchiveUtf16BeCodePage; }

// The value of a UTF-16 unit at pos (the caller checked that two bytes are there).
uint16_t Utf16Unit(uint32_t codePage, std::string_view text, size_t pos) {
    const auto lo = static_cast<uint8_t>(text[pos]);
    const auto hi = static_cast<uint8_t>(text[pos + 1]);
    return codePage == kArchiveUtf16LeCodePage ? static_cast<uint16_t>(lo | (hi << 8)) : static_cast<uint16_t>((lo << 8) | hi);
}

// Reads bits most significant first (the Huffman header).
class MsbBitReader {
public:
    MsbBitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // False when the bits run past the end.
    bool Read(int count, uint64_t& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (bit_ >= size_ * 8) return false;
            const int b = (data_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1;
            out = (out << 1) | static_cast<uint64_t>(b);
            ++bit_;
        }
        return true;
    }
    // The byte offset where the next whole byte starts.
    size_t NextWholeByte() const { return (bit_ + 7) >> 3; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t bit_ = 0;
};

constexpr int kHuffmanSymbols = 256;
constexpr int kHuffmanNodes = 511;
constexpr int kHuffmanRoot = 510;
// Bits resolved by one table look-up while decoding.
constexpr int kHuffmanTableBits = 10;

struct HuffmanTree {
    uint16_t child[kHuffmanNodes][2];
};

// Builds the tree: nodes 256..510 in order, each joining the two lightest nodes that have no
// parent yet; among equal weights the lower index is the lighter. A min-heap ordered by (weight,
// index) picks exactly the pair that a scan in index order with strict comparisons picks.
void BuildHuffmanTree(const uint16_t* weights, HuffmanTree& tree) {
    using Item = std::pair<uint32_t, int>;  // (weight, node)
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    for (int i = 0; i < kHuffmanSymbols; ++i) open.push({weights[i], i});
    for (int node = kHuffmanSymbols; node < kHuffmanNodes; ++node) {
        const Item lightest = open.top();
        open.pop();
        const Item second = open.top();
        open.pop();
        tree.child[node][0] = static_cast<uint16_t>(lightest.second);
        tree.child[node][1] = static_cast<uint16_t>(second.second);
        open.push({lightest.first + second.first, node});
    }
}

}  // namespace

bool ParseArchiveHeader(const uint8_t* bytes, size_t size, ArchiveHeader& out) {
    if (size < kArchiveHeaderSize) return false;
    out.magic = Get16(bytes + 0);
    out.version = Get16(bytes + 2);
    out.headSize = Get32(bytes + 4);
    out.dataOffset = Get64(bytes + 8);
    out.headOffset = Get64(bytes + 16);
    out.fileTableOffset = Get64(bytes + 24);
    out.directoryTableOffset = Get64(bytes + 32);
    out.codePage = Get32(bytes + 40);
    out.flags = Get32(bytes + 44);
    out.huffmanKb = bytes[48];
    return true;
}

uint32_t NormaliseArchiveCodePage(uint32_t stored) {
    static constexpr uint32_t kKnown[] = {932, 936, 949, 950, 1200, 1201, 1252, 32764, 32766, 32767, 65001};
    return std::find(std::begin(kKnown), std::end(kKnown), stored) != std::end(kKnown) ? stored
                                                                                       : kArchiveDefaultCodePage;
}

ArchiveFileEntry ParseArchiveFileEntry(const uint8_t* bytes) {
    ArchiveFileEntry e;
    e.nameOffset = Get64(bytes + 0);
    e.attributes = Get64(bytes + 8);
    e.creationTime = Get64(bytes + 16);
    e.lastAccessTime = Get64(bytes + 24);
    e.lastWriteTime = Get64(bytes + 32);
    e.dataOffset = Get64(bytes + 40);
    e.size = Get64(bytes + 48);
    e.lzSize = Get64(bytes + 56);
    e.huffmanSize = Get64(bytes + 64);
    return e;
}

ArchiveDirectoryEntry ParseArchiveDirectoryEntry(const uint8_t* bytes) {
    ArchiveDirectoryEntry d;
    d.fileEntryOffset = Get64(bytes + 0);
    d.parentOffset = Get64(bytes + 8);
    d.entryCount = Get64(bytes + 16);
    d.firstFileOffset = Get64(bytes + 24);
    return d;
}

std::optional<ArchiveStoredForm> ArchiveStoredFormOf(const ArchiveFileEntry& entry, uint8_t huffmanKb) {
    ArchiveStoredForm form;
    if (entry.size == 0) return form;  // an empty file stores nothing
    form.preHuffmanSize = entry.IsLz() ? entry.lzSize : entry.size;
    const uint64_t p = form.preHuffmanSize;
    // Sizes that no LZ stream of that length can decode to are damage.
    if (entry.IsLz() && (p < kLzHeaderSize || entry.size > SaturatingMul(p - kLzHeaderSize, kLzMaxExpansion)))
        return std::nullopt;
    if (!entry.IsHuffman()) {
        form.storedLength = p;
        return form;
    }
    form.huffman = true;
    const uint64_t endBytes = uint64_t{huffmanKb} * 1024;
    if (huffmanKb == kArchiveHuffmanWhole || p <= 2 * endBytes) {
        form.storedLength = entry.huffmanSize;
    } else {
        form.partial = true;
        form.endBytes = endBytes;
        const uint64_t middle = p - 2 * endBytes;
        if (entry.huffmanSize > kArchiveNone - middle) return std::nullopt;
        form.storedLength = entry.huffmanSize + middle;
    }
    // The coded bytes cannot stand for more than the code allows.
    const uint64_t coded = form.partial ? 2 * endBytes : p;
    if (coded > SaturatingMul(entry.huffmanSize, kHuffmanMaxExpansion)) return std::nullopt;
    return form;
}

uint32_t ArchiveCrc32(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

ArchiveKey MakeArchiveKey(std::string_view keyString) {
    std::string text(keyString);
    if (text.size() < 4) text += kArchiveKeyPadding;
    std::string even, odd;
    for (size_t i = 0; i < text.size(); ++i) (i % 2 == 0 ? even : odd).push_back(text[i]);
    const uint32_t crcEven = ArchiveCrc32(even.data(), even.size());
    const uint32_t crcOdd = ArchiveCrc32(odd.data(), odd.size());
    ArchiveKey key{};
    for (int i = 0; i < 4; ++i) key[i] = static_cast<uint8_t>(crcEven >> (8 * i));
    for (int i = 0; i < 3; ++i) key[4 + i] = static_cast<uint8_t>(crcOdd >> (8 * i));
    return key;
}

void XorArchiveData(uint8_t* buffer, uint64_t length, uint64_t position, const ArchiveKey& key) {
    // 56 bytes are eight key periods and seven 8-byte words: XOR word-wise with a pattern that
    // starts at the key phase of the position, then finish byte by byte.
    constexpr size_t kSpan = kArchiveKeySize * 8;
    const size_t phase = static_cast<size_t>(position % kArchiveKeySize);
    uint8_t pattern[kSpan];
    for (size_t i = 0; i < kSpan; ++i) pattern[i] = key[(phase + i) % kArchiveKeySize];
    uint64_t done = 0;
    for (; length - done >= kSpan; done += kSpan) {
        for (size_t w = 0; w < kSpan; w += 8) {
            uint64_t a, b;
            std::memcpy(&a, buffer + done + w, 8);
            std::memcpy(&b, pattern + w, 8);
            a ^= b;
            std::memcpy(buffer + done + w, &a, 8);
        }
    }
    for (size_t i = 0; done < length; ++done, ++i) buffer[done] ^= pattern[i];
}

int64_t ArchiveLzDecode(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstCapacity) {
    if (srcSize < kLzHeaderSize) return -1;
    const uint64_t decodedSize = Get32(src);
    const uint64_t packedSize = Get32(src + 4);
    const uint8_t escape = src[8];
    if (packedSize < kLzHeaderSize || packedSize > srcSize) return -1;
    if (!dst) return static_cast<int64_t>(decodedSize);
    if (decodedSize > dstCapacity) return -1;
    BytesDecoded.fetch_add(decodedSize, std::memory_order_relaxed);

    const uint8_t* in = src + kLzHeaderSize;
    const uint8_t* const inEnd = src + packedSize;
    uint8_t* out = dst;
    uint8_t* const outEnd = dst + decodedSize;
    uint64_t previousDistance = 0;  // of the last match, for the code without distance bytes
    while (in < inEnd) {
        // A run of literals up to the next escape byte.
        const auto* esc = static_cast<const uint8_t*>(std::memchr(in, escape, static_cast<size_t>(inEnd - in)));
        const size_t run = static_cast<size_t>((esc ? esc : inEnd) - in);
        if (run > static_cast<size_t>(outEnd - out)) return -1;
        std::memcpy(out, in, run);
        out += run;
        in += run;
        if (!esc) break;
        if (inEnd - in < 2) return -1;
        uint32_t code = in[1];
        in += 2;
        if (code == escape) {  // the escape byte itself
            if (out == outEnd) return -1;
            *out++ = escape;
            continue;
        }
        if (code > escape) --code;
        uint64_t length = code >> 3;
        if (code & 4) {
            if (in == inEnd) return -1;
            length += static_cast<uint64_t>(*in++) << 5;
        }
        length += 4;
        // The low two bits count the distance bytes minus one (0 to 2). The value 3 carries no
        // distance bytes: it stands one byte further back than the previous match of this stream
        // (1 for the first match). Archive writers never emit it; it is read this way so that such
        // a stream keeps its defined meaning, and the bounds checks below still apply to it.
        uint64_t distance = 0;
        if ((code & 3) == 3) {
            distance = previousDistance;
        } else {
            const size_t distanceBytes = (code & 3) + 1;
            if (static_cast<size_t>(inEnd - in) < distanceBytes) return -1;
            for (size_t i = 0; i < distanceBytes; ++i) distance |= static_cast<uint64_t>(in[i]) << (8 * i);
            in += distanceBytes;
        }
        distance += 1;
        previousDistance = distance;
        if (distance > static_cast<uint64_t>(out - dst) || length > static_cast<uint64_t>(outEnd - out)) return -1;
        const uint8_t* from = out - distance;
        if (distance >= length) {
            std::memcpy(out, from, length);
            out += length;
        } else {
            // Overlapping: byte by byte, so that a short distance repeats its pattern.
            for (uint64_t i = 0; i < length; ++i) *out++ = *from++;
        }
    }
    if (out != outEnd) return -1;
    return static_cast<int64_t>(decodedSize);
}

namespace {

// The header of a Huffman stream: the decoded size, the coded size (not needed to decode), and
// the 256 symbol weights; the coded bits begin at its end.
struct HuffmanHeader {
    uint64_t decodedSize = 0;
    uint16_t weights[kHuffmanSymbols] = {};
    size_t bytes = 0;
};

bool ReadHuffmanHeader(const uint8_t* src, size_t srcSize, HuffmanHeader& out) {
    MsbBitReader header(src, srcSize);
    uint64_t k = 0, codedSize = 0;
    if (!header.Read(6, k) || !header.Read(static_cast<int>(k) + 1, out.decodedSize)) return false;
    if (!header.Read(6, k) || !header.Read(static_cast<int>(k) + 1, codedSize)) return false;
    for (int i = 0; i < kHuffmanSymbols; ++i) {
        uint64_t d = 0, sign = 0, v = 0;
        if (!header.Read(3, d) || !header.Read(1, sign) || !header.Read(static_cast<int>(2 * d + 2), v)) return false;
        if (i == 0)
            out.weights[i] = static_cast<uint16_t>(v);
        else
            out.weights[i] = static_cast<uint16_t>(sign ? out.weights[i - 1] - v : out.weights[i - 1] + v);
    }
    out.bytes = header.NextWholeByte();
    return true;
}

// The length of the longest code of `tree`, in bits.
int LongestHuffmanCode(const HuffmanTree& tree) {
    int longest = 0;
    std::vector<std::pair<int, int>> open = {{kHuffmanRoot, 0}};  // (node, depth)
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        if (node < kHuffmanSymbols) {
            longest = std::max(longest, depth);
        } else {
            open.push_back({tree.child[node][0], depth + 1});
            open.push_back({tree.child[node][1], depth + 1});
        }
    }
    return longest;
}

}  // namespace

std::optional<uint64_t> ArchiveHuffmanStoredBytesAtMost(const uint8_t* src, size_t srcSize, uint64_t decodedMost) {
    HuffmanHeader header;
    if (!ReadHuffmanHeader(src, srcSize, header) || header.decodedSize > decodedMost) return std::nullopt;
    HuffmanTree tree;
    BuildHuffmanTree(header.weights, tree);
    // Every decoded byte takes a code of at most the longest length; the bit buffer reads up to
    // eight bytes past the last code.
    constexpr uint64_t kReadAhead = 8;
    return header.bytes + (SaturatingMul(header.decodedSize, static_cast<uint64_t>(LongestHuffmanCode(tree))) + 7) / 8 +
           kReadAhead;
}

int64_t ArchiveHuffmanDecode(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstCapacity) {
    HuffmanHeader header;
    if (!ReadHuffmanHeader(src, srcSize, header)) return -1;
    const uint64_t decodedSize = header.decodedSize;
    const uint16_t* weights = header.weights;
    if (!dst) return static_cast<int64_t>(decodedSize);
    if (decodedSize > dstCapacity) return -1;
    BytesDecoded.fetch_add(decodedSize, std::memory_order_relaxed);

    HuffmanTree tree;
    BuildHuffmanTree(weights, tree);

    // For each value of the next kHuffmanTableBits bits (least significant first): the symbol and
    // its code length when the code is that short, else the node reached after all those bits.
    struct Slot {
        uint16_t value;
        uint8_t length;  // 0: value is a node; the walk goes on bit by bit
    };
    constexpr size_t kTableSize = size_t{1} << kHuffmanTableBits;
    Slot table[kTableSize];
    for (size_t bits = 0; bits < kTableSize; ++bits) {
        int node = kHuffmanRoot;
        int used = 0;
        while (node >= kHuffmanSymbols && used < kHuffmanTableBits) node = tree.child[node][(bits >> used++) & 1];
        table[bits] = node < kHuffmanSymbols ? Slot{static_cast<uint16_t>(node), static_cast<uint8_t>(used)}
                                             : Slot{static_cast<uint16_t>(node), 0};
    }

    const uint8_t* in = src + header.bytes;
    const uint8_t* const inEnd = src + srcSize;
    uint64_t buffer = 0;  // unread bits, least significant first
    int count = 0;        // how many bits of `buffer` are real input
    auto refill = [&] {
        if (inEnd - in >= 8) {
            uint64_t word;
            std::memcpy(&word, in, 8);  // little-endian host
            buffer |= word << count;
            in += (63 - count) >> 3;
            count |= 56;
        } else {
            while (count <= 56 && in < inEnd) {
                buffer |= static_cast<uint64_t>(*in++) << count;
                count += 8;
            }
        }
    };
    for (uint64_t produced = 0; produced < decodedSize; ++produced) {
        if (count < kHuffmanTableBits) refill();
        const Slot slot = table[buffer & (kTableSize - 1)];
        if (slot.length != 0) {
            if (slot.length > count) return -1;  // the code runs past the coded bits
            dst[produced] = static_cast<uint8_t>(slot.value);
            buffer >>= slot.length;
            count -= slot.length;
            continue;
        }
        if (count < kHuffmanTableBits) return -1;
        buffer >>= kHuffmanTableBits;
        count -= kHuffmanTableBits;
        int node = slot.value;
        while (node >= kHuffmanSymbols) {
            if (count == 0) {
                refill();
                if (count == 0) return -1;
            }
            node = tree.child[node][buffer & 1];
            buffer >>= 1;
            --count;
        }
        dst[produced] = static_cast<uint8_t>(node);
    }
    return static_cast<int64_t>(decodedSize);
}

bool DecodeArchiveEntry(const uint8_t* stored, size_t storedLength, const ArchiveFileEntry& entry,
                        uint8_t huffmanKb, std::vector<uint8_t>& out) {
    out.clear();
    const std::optional<ArchiveStoredForm> form = ArchiveStoredFormOf(entry, huffmanKb);
    if (!form || form->storedLength > storedLength) return false;
    if (entry.size == 0) return true;
    const uint64_t p = form->preHuffmanSize;
    try {
        // Stage 1: the P bytes before Huffman coding.
        std::vector<uint8_t> lzSource;
        const uint8_t* pBytes = stored;
        if (form->huffman) {
            if (entry.huffmanSize > form->storedLength) return false;
            const uint64_t coded = form->partial ? 2 * form->endBytes : p;
            if (coded > SaturatingMul(entry.huffmanSize, kHuffmanMaxExpansion)) return false;
            std::vector<uint8_t>& target = entry.IsLz() ? lzSource : out;
            target.resize(static_cast<size_t>(p));
            if (!form->partial) {
                if (ArchiveHuffmanDecode(stored, entry.huffmanSize, target.data(), p) != static_cast<int64_t>(p))
                    return false;
            } else {
                std::vector<uint8_t> ends(static_cast<size_t>(coded));
                if (ArchiveHuffmanDecode(stored, entry.huffmanSize, ends.data(), coded) != static_cast<int64_t>(coded))
                    return false;
                // Either part may be empty (0 KB coded at each end, or nothing between the ends),
                // and an empty vector may have no storage at all: copy_n copies nothing then,
                // where memcpy from a null pointer would be undefined.
                const size_t n = static_cast<size_t>(form->endBytes);
                const size_t middle = static_cast<size_t>(p) - 2 * n;
                std::copy_n(ends.data(), n, target.data());
                std::copy_n(stored + entry.huffmanSize, middle, target.data() + n);
                std::copy_n(ends.data() + n, n, target.data() + n + middle);
            }
            pBytes = target.data();
        }
        if (!entry.IsLz()) {
            if (!form->huffman) out.assign(stored, stored + p);
            return out.size() == entry.size;
        }
        // Stage 2: LZ.
        if (ArchiveLzDecode(pBytes, p, nullptr, 0) != static_cast<int64_t>(entry.size)) return false;
        if (p < kLzHeaderSize || entry.size > SaturatingMul(p - kLzHeaderSize, kLzMaxExpansion)) return false;
        out.resize(static_cast<size_t>(entry.size));
        return ArchiveLzDecode(pBytes, p, out.data(), out.size()) == static_cast<int64_t>(entry.size);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

uint64_t ArchiveHeadLzBytesAtMost(uint32_t headSize) {
    return kLzMaxBytesPerDecodedByte * uint64_t{headSize} + kLzHeaderSize;
}

bool DecodeArchiveHead(const uint8_t* stored, size_t storedLength, uint32_t headSize, std::vector<uint8_t>& out) {
    out.clear();
    try {
        const int64_t lzSize = ArchiveHuffmanDecode(stored, storedLength, nullptr, 0);
        if (lzSize < static_cast<int64_t>(kLzHeaderSize) ||
            static_cast<uint64_t>(lzSize) > SaturatingMul(storedLength, kHuffmanMaxExpansion) ||
            static_cast<uint64_t>(lzSize) > ArchiveHeadLzBytesAtMost(headSize))
            return false;
        std::vector<uint8_t> lz(static_cast<size_t>(lzSize));
        if (ArchiveHuffmanDecode(stored, storedLength, lz.data(), lz.size()) != lzSize) return false;
        if (ArchiveLzDecode(lz.data(), lz.size(), nullptr, 0) != static_cast<int64_t>(headSize)) return false;
        if (headSize > SaturatingMul(lz.size() - kLzHeaderSize, kLzMaxExpansion)) return false;
        out.resize(headSize);
        return ArchiveLzDecode(lz.data(), lz.size(), out.data(), out.size()) == static_cast<int64_t>(headSize);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

uint64_t ArchiveBytesDecoded() { return BytesDecoded.load(std::memory_order_relaxed); }

int ArchiveGenerationOfFlags(uint32_t flags) {
    switch (flags >> 16) {
        case kArchiveGenerationBits10: return 10;
        case kArchiveGenerationBits11: return 11;
        case kArchiveGenerationBits12: return 12;
        case kArchiveGenerationBits1000: return 1000;
        default: return -3;
    }
}

uint32_t ArchiveFlagsOfGeneration(int generation) {
    switch (generation) {
        case 11: return kArchiveGenerationBits11 << 16;
        case 12: return kArchiveGenerationBits12 << 16;
        case 1000: return kArchiveGenerationBits1000 << 16;
        default: return kArchiveGenerationBits10 << 16;
    }
}

size_t ArchiveCharLength(uint32_t codePage, std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    size_t length = 1;
    if (IsUtf16(codePage))
        length = 2;
    else if (IsLeadByte(codePage, static_cast<uint8_t>(text[pos])))
        length = 2;
    return std::min(length, text.size() - pos);
}

bool IsArchiveSeparatorAt(uint32_t codePage, std::string_view text, size_t pos, bool colonToo) {
    uint32_t c;
    if (IsUtf16(codePage)) {
        if (pos + 2 > text.size()) return false;
        c = Utf16Unit(codePage, text, pos);
    } else {
        if (pos >= text.size()) return false;
        c = static_cast<uint8_t>(text[pos]);
    }
    return c == '/' || c == '\\' || (colonToo && c == ':');
}

std::string UpperCaseArchiveName(uint32_t codePage, std::string_view name) {
    std::string out(name);
    for (size_t pos = 0; pos < out.size();) {
        const size_t length = ArchiveCharLength(codePage, out, pos);
        if (IsUtf16(codePage)) {
            if (length == 2) {
                const uint16_t unit = Utf16Unit(codePage, out, pos);
                if (unit >= 'a' && unit <= 'z') out[codePage == kArchiveUtf16LeCodePage ? pos : pos + 1] -= 'a' - 'A';
            }
        } else if (length == 1 && out[pos] >= 'a' && out[pos] <= 'z') {
            out[pos] = static_cast<char>(out[pos] - ('a' - 'A'));
        }
        pos += length;
    }
    return out;
}

std::string Utf8ToArchiveCodePage(uint32_t codePage, std::string_view utf8) {
    if (codePage == platform::kCodePageUtf8 || codePage >= 32764) return std::string(utf8);
    const std::u16string wide = platform::CodePageToUtf16(platform::kCodePageUtf8, utf8);
    if (IsUtf16(codePage)) {
        std::string out;
        for (char16_t c : wide) {
            const auto lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            out += codePage == kArchiveUtf16LeCodePage ? std::string{lo, hi} : std::string{hi, lo};
        }
        return out;
    }
    return platform::Utf16ToCodePage(static_cast<int>(codePage), wide);
}

std::string ArchiveCodePageToUtf8(uint32_t codePage, std::string_view text) {
    if (codePage == platform::kCodePageUtf8 || codePage >= 32764) return std::string(text);
    std::u16string wide;
    if (IsUtf16(codePage)) {
        for (size_t pos = 0; pos + 2 <= text.size(); pos += 2) wide.push_back(static_cast<char16_t>(Utf16Unit(codePage, text, pos)));
    } else {
        wide = platform::CodePageToUtf16(static_cast<int>(codePage), text);
    }
    return platform::Utf16ToCodePage(platform::kCodePageUtf8, wide);
}
