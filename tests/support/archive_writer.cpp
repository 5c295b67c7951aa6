/*
 * Builds archives for the tests and packs their contents with an LZ and a Huffman encoder of its
 * own. AddFolder and AddFile collect a tree of nodes; Write then fixes the order of folders and
 * entries, packs and scrambles each file into the data area, and adds the head block of names,
 * file table and directory table. Offsets are worked out from that order before the tables are
 * written, so the loops must keep to the same order. Each Write also records in layout_ where
 * things were placed, so that tests can find single fields in the bytes.
 */
#include "support/archive_writer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "data/archive_format.h"
#include "data/archive_keys.h"
#include "platform/code_page.h"
#include "support/deflate_writer.h"
#include "support/file_bytes.h"

namespace testsupport {
namespace {

// ---- little helpers --------------------------------------------------------------------------

std::vector<uint8_t> KeyOf(const std::string& keyString) {
    // Makes the 7-byte key: the characters at even and at odd positions are gathered separately,
    // and the key is the CRC of the first group, low byte first, followed by the low three bytes
    // of the second CRC. For "abcd" the groups are "ac" and "bd". Strings under 4 characters get
    // the padding appended first.
    std::string text = keyString;
    if (text.size() < 4) text += std::string(kArchiveKeyPadding);
    std::vector<uint8_t> even, odd;
    for (size_t i = 0; i < text.size(); ++i) (i % 2 ? odd : even).push_back(static_cast<uint8_t>(text[i]));
    const uint32_t a = Crc32(even.data(), even.size());
    const uint32_t b = Crc32(odd.data(), odd.size());
    return {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16),
            static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8),
            static_cast<uint8_t>(b >> 16)};
}

void Scramble(uint8_t* data, size_t size, uint64_t position, const std::vector<uint8_t>& key) {
    // The position says where in the repeating 7-byte key the data starts: with position 10 the
    // first byte is combined with key[3]. XOR is its own inverse, so a second call with the same
    // arguments restores the data.
    for (size_t i = 0; i < size; ++i) data[i] ^= key[(position + i) % 7];
}

bool IsLead(uint32_t codePage, uint8_t c) {
    // Tells whether a byte starts a two-byte character in one of the double-byte code pages. For
    // other code pages, UTF-8 among them, the answer is false, which does no harm in Upper because
    // the bytes of longer UTF-8 characters lie above the letters a to z.
    if (codePage == 932) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (codePage == 936 || codePage == 949 || codePage == 950) return c >= 0x81 && c <= 0xFE;
    return false;
}

std::string Upper(uint32_t codePage, const std::string& name) {
    std::string out = name;
    for (size_t i = 0; i < out.size(); ++i) {
        // A trail byte can have the value of a small letter: in code page 932 the pair 0x83 0x61
        // is one character, and changing its second byte would turn it into another.
        if (IsLead(codePage, static_cast<uint8_t>(out[i]))) {
            ++i;  // the trail byte is no letter
        } else if (out[i] >= 'a' && out[i] <= 'z') {
            out[i] = static_cast<char>(out[i] - 32);
        }
    }
    return out;
}

std::string ToCodePage(uint32_t codePage, const std::string& utf8) {
    // Names are kept as UTF-8 and pass through UTF-16 on the way to another code page.
    if (codePage == 65001) return utf8;
    return platform::Utf16ToCodePage(static_cast<int>(codePage), platform::CodePageToUtf16(65001, utf8));
}

// ---- LZ -------------------------------------------------------------------------------------

constexpr size_t kLzMinMatch = 4;
// The length above the minimum is split into 5 bits in the token's code and 8 bits in an extra
// byte, which gives at most 31 + 255 * 32 = 8191, plus 4.
constexpr size_t kLzMaxMatch = 4 + 31 + (255 << 5);  // 8195
constexpr size_t kLzMaxDistance = size_t{1} << 24;    // three distance bytes
// The search remembers positions in a ring of 2^20 entries, so matches reach back 1048575 bytes at
// most, less than the distance bytes could express.
constexpr size_t kLzWindowBits = 20;
// Limits how many earlier positions are tried for a match. A lower value makes packing faster and
// the result larger, but it stays valid.
constexpr int kLzChainDepth = 48;

// ---- Huffman --------------------------------------------------------------------------------

class MsbBitWriter {
public:
    // Writes the highest bit first and fills each byte from the top: the value 5 in 3 bits gives
    // 0xA0 in an empty writer. Unused bits of the last byte stay 0.
    void Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    // A size field: 6 bits k, then the value in k + 1 bits.
    void PutSize(uint64_t value) {
        // Finds the bits the value needs, with 1 as the least. 300 needs 9, so an 8 is written in
        // 6 bits and then 300 in 9 bits; 0 is written as seven 0 bits.
        int bits = 1;
        while (bits < 64 && (value >> bits) != 0) ++bits;
        Put(static_cast<uint64_t>(bits - 1), 6);
        Put(value, bits);
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    // Counts bits, not bytes; a multiple of 8 means that the next bit opens a new byte.
    size_t used_ = 0;
};

}  // namespace

// The result is the unpacked size, the packed size and the escape byte, 9 bytes in all, followed
// by literals and match tokens. A token starts with the escape byte, and a literal of that value
// is written twice.
std::vector<uint8_t> EncodeArchiveLz(const std::vector<uint8_t>& data) {
    // The escape byte is the rarest byte value, so that few literals need doubling.
    size_t counts[256] = {};
    for (uint8_t b : data) ++counts[b];
    // Among equally rare values the lowest is taken, so empty data gives 0.
    const uint8_t escape = static_cast<uint8_t>(std::min_element(std::begin(counts), std::end(counts)) - std::begin(counts));

    std::vector<uint8_t> out;
    PutLittleEndian(out, data.size(), 4);
    PutLittleEndian(out, 0, 4);  // packed size, filled in at the end
    out.push_back(escape);

    const size_t n = data.size();
    const size_t windowMask = (size_t{1} << kLzWindowBits) - 1;
    // head holds the newest position for each hash and previous links each position to the one
    // before it with the same hash; -1 ends a chain.
    std::vector<int64_t> head(size_t{1} << 16, -1);
    std::vector<int64_t> previous(windowMask + 1, -1);
    // Reads four bytes, so a caller must make sure that i + 4 does not pass the end. The upper 16
    // bits of the product match the 65536 entries of head.
    auto hashAt = [&](size_t i) {
        uint32_t v = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (static_cast<uint32_t>(data[i + 3]) << 24);
        return (v * 2654435761u) >> 16;
    };
    auto insert = [&](size_t i) {
        // The last three positions have no four bytes to hash and are left out of the chains.
        if (i + kLzMinMatch > n) return;
        const uint32_t h = hashAt(i);
        // The old head has to be linked before it is replaced, or the rest of the chain would be
        // lost.
        previous[i & windowMask] = head[h];
        head[h] = static_cast<int64_t>(i);
    };
    size_t i = 0;
    while (i < n) {
        size_t bestLength = 0, bestDistance = 0;
        if (i + kLzMinMatch <= n) {
            const size_t limit = std::min(kLzMaxMatch, n - i);
            int64_t candidate = head[hashAt(i)];
            for (int depth = 0; candidate >= 0 && depth < kLzChainDepth; ++depth) {
                const size_t c = static_cast<size_t>(candidate);
                const size_t distance = i - c;
                // Chains run from near to far, so all later candidates are farther still. The
                // limit also guarantees that the ring slot of c has not been taken over by a newer
                // position.
                if (distance > std::min(kLzMaxDistance, windowMask)) break;
                // The match may run past i into the bytes it is about to produce. In a run of
                // equal bytes a distance of 1 covers the whole rest, provided the decoder copies
                // byte by byte.
                size_t length = 0;
                while (length < limit && data[c + length] == data[i + length]) ++length;
                // Only a longer match replaces the best one, so of equal lengths the nearest
                // stays, which may need fewer distance bytes.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                    if (length == limit) break;
                }
                const int64_t next = previous[c & windowMask];
                // Links must lead backwards. This ends the walk at a slot whose content no longer
                // belongs to the chain.
                if (next >= candidate) break;
                candidate = next;
            }
        }
        // Without a match both subtractions wrap around to huge values; the length test below then
        // rejects the case before the results are used.
        const size_t distanceBytes = bestDistance - 1 < 0x100 ? 1 : (bestDistance - 1 < 0x10000 ? 2 : 3);
        const size_t tokenBytes = 2 + distanceBytes + (bestLength - kLzMinMatch >= 32 ? 1 : 0);
        // A token must be shorter than the bytes it replaces. Length 4 at distance 10 takes 3
        // bytes and is used; at distance 300 it takes 4 and is written as literals.
        if (bestLength >= kLzMinMatch && bestLength > tokenBytes) {
            const size_t m = bestLength - kLzMinMatch;
            // Bits 0-1 hold the number of distance bytes less 1, bit 2 announces the extra length
            // byte, and bits 3-7 hold the low part of the length. Length 40 at distance 300 gives
            // m = 36 and code 32 + 4 + 1 = 37, then 1 for the upper length and 0x2B 0x01 for
            // distance 299.
            uint32_t code = static_cast<uint32_t>(((m & 31) << 3) | (m >= 32 ? 4 : 0) | (distanceBytes - 1));
            // Codes from the escape value upwards move up by one, so that an escape byte after an
            // escape can mean nothing but a literal. The highest code is 254, so the result still
            // fits into a byte.
            if (code >= escape) ++code;
            out.push_back(escape);
            out.push_back(static_cast<uint8_t>(code));
            if (m >= 32) out.push_back(static_cast<uint8_t>(m >> 5));
            for (size_t k = 0; k < distanceBytes; ++k) out.push_back(static_cast<uint8_t>((bestDistance - 1) >> (8 * k)));
            // Every position covered by the match is entered, so that later matches can start
            // inside it.
            for (size_t k = 0; k < bestLength; ++k) insert(i + k);
            i += bestLength;
        } else {
            out.push_back(data[i]);
            if (data[i] == escape) out.push_back(escape);
            insert(i);
            ++i;
        }
    }
    // The packed size counts the 9 header bytes too.
    const uint64_t packed = out.size();
    for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<uint8_t>(packed >> (8 * k));
    return out;
}

// The result is a bit-packed header with both sizes and the 256 weights, followed by the coded
// data. The weights are enough to rebuild the tree, so it is not stored, and a reader must break
// ties in the same way.
std::vector<uint8_t> EncodeArchiveHuffman(const std::vector<uint8_t>& data) {
    uint64_t counts[256] = {};
    for (uint8_t b : data) ++counts[b];
    const uint64_t most = *std::max_element(std::begin(counts), std::end(counts));
    // Weights are 16-bit: counts are scaled down when one exceeds that, a used byte keeping at least 1.
    uint32_t leafWeight[256];
    // 256 leaves and the 255 nodes that join them make 511; the last one, 510, is the root.
    uint32_t weight[511] = {};
    for (int s = 0; s < 256; ++s) {
        // Scaling example: when the largest count is 131070, a count of 4 becomes 2, and a count
        // of 1 would become 0 and is raised to 1.
        if (most <= 0xFFFF)
            leafWeight[s] = static_cast<uint32_t>(counts[s]);
        else
            leafWeight[s] = counts[s] == 0 ? 0 : static_cast<uint32_t>(std::max<uint64_t>(1, counts[s] * 0xFFFF / most));
        weight[s] = leafWeight[s];
    }
    // The tree, by the scan in index order: strictly lighter nodes win, so ties go to lower indices.
    int parent[511], child[511][2];
    std::fill(std::begin(parent), std::end(parent), -1);
    // Each round joins the two lightest nodes that have no parent yet. Byte values that do not
    // occur take part with weight 0, so each of the 256 gets a code.
    for (int node = 256; node < 511; ++node) {
        int lightest = -1, second = -1;
        for (int i = 0; i < node; ++i) {
            if (parent[i] != -1) continue;
            if (lightest == -1 || weight[i] < weight[lightest]) {
                // The former lightest node moves to second place, otherwise the second-lightest
                // would be missed.
                second = lightest;
                lightest = i;
            } else if (second == -1 || weight[i] < weight[second]) {
                second = i;
            }
        }
        weight[node] = weight[lightest] + weight[second];
        // The lighter node gets bit 0 and the other bit 1; the codes below are read from this
        // order.
        child[node][0] = lightest;
        child[node][1] = second;
        parent[lightest] = parent[second] = node;
    }
    // Each symbol's code, root first.
    std::vector<std::vector<uint8_t>> codes(256);
    for (int s = 0; s < 256; ++s) {
        // The walk goes from the leaf up to the root and so collects the bits backwards, which is
        // why they are reversed afterwards.
        for (int node = s; parent[node] != -1; node = parent[node])
            codes[s].push_back(child[parent[node]][1] == node ? 1 : 0);
        std::reverse(codes[s].begin(), codes[s].end());
    }
    // The coded bits, least significant first within each byte.
    std::vector<uint8_t> coded;
    size_t used = 0;
    for (uint8_t b : data) {
        for (uint8_t bit : codes[b]) {
            if (used % 8 == 0) coded.push_back(0);
            coded.back() |= static_cast<uint8_t>(bit << (used % 8));
            ++used;
        }
    }
    MsbBitWriter header;
    // Both sizes are in bytes: the data before coding and the coded bits rounded up to full bytes.
    header.PutSize(data.size());
    header.PutSize(coded.size());
    // The weights: the first as it is, each further one as a signed step from the one before.
    uint32_t previous = 0;
    for (int s = 0; s < 256; ++s) {
        const uint32_t w = leafWeight[s];
        const bool negative = s > 0 && w < previous;
        const uint32_t v = s == 0 ? w : (negative ? previous - w : w - previous);
        // Finds the smallest field of 2, 4, up to 16 bits that holds the step. A step of 5 gives d
        // = 1 and is written as 3 bits for d, 1 sign bit and 4 value bits. Weights of at most 16
        // bits keep d within its 3 bits.
        int d = 0;
        while (d < 7 && (v >> (2 * d + 2)) != 0) ++d;
        header.Put(static_cast<uint64_t>(d), 3);
        header.Put(negative ? 1 : 0, 1);
        header.Put(v, 2 * d + 2);
        previous = w;
    }
    std::vector<uint8_t> out = std::move(header.Bytes());
    // The header ends on a full byte, filled up with 0 bits, so the coded data starts on a byte
    // border.
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

std::vector<uint8_t> WriterArchiveKey(const std::string& keyString) { return KeyOf(keyString); }

std::vector<uint8_t> WriteArchiveKeyFile(const std::string& keyString, bool referToOlder, uint8_t seed) {
    // The length is stored in a single byte below, so the string is cut to the permitted maximum
    // first.
    const std::string key = keyString.substr(0, kArchiveKeyStringMax);
    // Seed, then the body: marker, kind, length, key string, check.
    std::vector<uint8_t> body(4 + key.size());
    body[0] = seed;
    body[1] = kKeyFileMarker;
    body[2] = static_cast<uint8_t>(referToOlder ? ArchiveKeyFileKind::ReferToOlderFile : ArchiveKeyFileKind::KeyString);
    body[3] = static_cast<uint8_t>(key.size());
    std::copy(key.begin(), key.end(), body.begin() + 4);
    // The check covers everything from the marker to the end of the key string. It is added before
    // the stream is applied and is therefore scrambled as well.
    PutLittleEndian(body, Crc32(body.data() + 1, body.size() - 1) ^ kKeyFileCheckSalt, 4);
    // The seed is repeated in all four bytes, 0x12 becoming 0x12121212, and mixed into the start
    // value.
    uint32_t x = kKeyFileStreamBase ^ (seed * 0x01010101u);
    // Starts at 1 because the seed itself must stay readable: the stream cannot be produced
    // without it. The generator moves on one step per byte, before its bits 16-23 are used.
    for (size_t i = 1; i < body.size(); ++i) {
        x = x * 1103515245u + 12345u;
        body[i] ^= static_cast<uint8_t>(x >> 16);
    }
    return body;
}

// ---- the archive ------------------------------------------------------------------------------

struct ArchiveWriter::Node {
    std::string name;  // UTF-8, as written
    // True by default, so the root and the folders made by FolderAt need not set it.
    bool isFolder = true;
    std::vector<uint8_t> bytes;
    ArchiveEntryKind kind = ArchiveEntryKind::Stored;
    uint64_t writeTime = 0;
    std::string path;  // as added, "/" separators
    // A plain pointer back to the owner, null in the root. The children list owns the nodes, so
    // their addresses stay the same when the list grows.
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
};

ArchiveWriter::ArchiveWriter() : root_(std::make_unique<Node>()) {}
// The destructor and the moves are defined at this place because the pointer to Node needs the
// complete type to delete it.
ArchiveWriter::~ArchiveWriter() = default;
ArchiveWriter::ArchiveWriter(ArchiveWriter&&) noexcept = default;
ArchiveWriter& ArchiveWriter::operator=(ArchiveWriter&&) noexcept = default;

namespace {
// Takes both kinds of slash and drops empty parts, so "a//b\c/" gives a, b and c.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}
}  // namespace

ArchiveWriter::Node& ArchiveWriter::FolderAt(const std::string& path) {
    // Walks down from the root and creates each folder that is not there yet, so parents need not
    // be added first. An empty path gives the root. Names are compared exactly, with case.
    Node* node = root_.get();
    std::string sofar;
    for (const std::string& part : SplitPath(path)) {
        sofar += (sofar.empty() ? "" : "/") + part;
        Node* next = nullptr;
        for (auto& child : node->children)
            if (child->isFolder && child->name == part) next = child.get();
        if (!next) {
            auto folder = std::make_unique<Node>();
            folder->name = part;
            folder->path = sofar;
            folder->parent = node;
            next = folder.get();
            node->children.push_back(std::move(folder));
        }
        node = next;
    }
    return *node;
}

void ArchiveWriter::AddFolder(const std::string& path) { FolderAt(path); }

void ArchiveWriter::AddFile(const std::string& path, std::vector<uint8_t> bytes, ArchiveEntryKind kind,
                            uint64_t writeTime) {
    std::vector<std::string> parts = SplitPath(path);
    // A path without any name, such as "/", adds nothing.
    if (parts.empty()) return;
    const std::string name = parts.back();
    parts.pop_back();
    std::string folderPath;
    // The path is joined again with "/" so that the keys in layout_ have one form, whichever
    // slashes the caller used.
    for (const std::string& part : parts) folderPath += (folderPath.empty() ? "" : "/") + part;
    Node& folder = FolderAt(folderPath);
    auto file = std::make_unique<Node>();
    file->name = name;
    file->isFolder = false;
    file->bytes = std::move(bytes);
    file->kind = kind;
    file->writeTime = writeTime;
    file->path = folderPath.empty() ? name : folderPath + "/" + name;
    file->parent = &folder;
    folder.children.push_back(std::move(file));
}

void ArchiveWriter::AddFile(const std::string& path, const std::string& bytes, ArchiveEntryKind kind) {
    AddFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()), kind);
}

std::vector<uint8_t> ArchiveWriter::Write(const ArchiveWriterOptions& options) {
    // Starts empty, so that after several calls the layout describes the last one.
    layout_ = ArchiveWriterLayout{};
    const uint32_t codePage = options.codePage;
    const std::string baseKey =
        options.keyString ? options.keyString->substr(0, kArchiveKeyStringMax) : std::string(kArchiveKeyPadding);

    // Folders in breadth-first order; the root's directory entry comes first.
    std::vector<Node*> folders{root_.get()};
    // The list grows while it is walked, which is what makes the order breadth-first. An index
    // stays valid when the vector reallocates, where an iterator would not.
    for (size_t i = 0; i < folders.size(); ++i)
        for (auto& child : folders[i]->children)
            if (child->isFolder) folders.push_back(child.get());
    std::map<const Node*, uint64_t> directoryOffset, fileEntryOffset;
    // These offsets assume that the directory records are written in the order of this list, as
    // the loop near the end does.
    for (size_t i = 0; i < folders.size(); ++i) directoryOffset[folders[i]] = i * kArchiveDirectoryEntrySize;

    // File table order: the root's own entry, then each folder's entries one after another.
    std::vector<Node*> entries{root_.get()};
    std::map<const Node*, uint64_t> firstEntry;
    for (Node* folder : folders) {
        // Taken before the children are appended, so it points at the first of them. The children
        // of a folder lie side by side, and its record needs just this offset and their number.
        firstEntry[folder] = entries.size() * kArchiveFileEntrySize;
        for (auto& child : folder->children) entries.push_back(child.get());
    }
    for (size_t i = 0; i < entries.size(); ++i) fileEntryOffset[entries[i]] = i * kArchiveFileEntrySize;

    std::vector<uint8_t> names, files, directories, data;
    std::map<const Node*, std::string> upperName;
    for (Node* node : entries) {
        const std::string written = node == root_.get() ? "" : ToCodePage(codePage, node->name);
        const std::string upper = Upper(codePage, written);
        upperName[node] = upper;
        const uint64_t nameOffset = names.size();
        // Names take units of 4 bytes with at least one zero byte at the end: 5 characters take 2
        // units, and 4 characters also take 2. Upper keeps the length, so both forms of the name
        // fit the same count.
        const size_t units = upper.size() / 4 + 1;
        // The sum runs over the upper-case bytes and wraps at 16 bits.
        uint16_t sum = 0;
        for (char c : upper) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
        PutLittleEndian(names, units, 2);
        PutLittleEndian(names, sum, 2);
        std::string padded = upper;
        padded.resize(units * 4, '\0');
        names.insert(names.end(), padded.begin(), padded.end());
        padded = written;
        padded.resize(units * 4, '\0');
        names.insert(names.end(), padded.begin(), padded.end());

        // kArchiveNone in a packed size says that this step was not used. An empty file keeps
        // these starting values and puts nothing into the data area.
        uint64_t dataOffset = 0, size = 0, lzSize = kArchiveNone, huffmanSize = kArchiveNone;
        ArchiveWriterLayout::Entry placed;
        placed.fileEntryOffset = fileEntryOffset[node];
        if (node->isFolder) {
            dataOffset = directoryOffset[node];
            placed.directoryOffset = dataOffset;
        } else if (!node->bytes.empty()) {
            size = node->bytes.size();
            const bool lz = node->kind == ArchiveEntryKind::Lz || node->kind == ArchiveEntryKind::LzHuffman;
            const bool huffman = node->kind == ArchiveEntryKind::Huffman || node->kind == ArchiveEntryKind::LzHuffman;
            std::vector<uint8_t> p = lz ? EncodeArchiveLz(node->bytes) : node->bytes;
            if (lz) lzSize = p.size();
            std::vector<uint8_t> stored = p;
            if (huffman) {
                // Huffman coding may be limited to this many bytes at each end. With huffmanKb 10,
                // a 30000-byte input has its first and last 10240 bytes coded together, and the
                // 9520 bytes between them follow uncoded.
                const size_t ends = size_t{options.huffmanKb} * 1024;
                if (options.huffmanKb == kArchiveHuffmanWhole || p.size() <= 2 * ends) {
                    stored = EncodeArchiveHuffman(p);
                    huffmanSize = stored.size();
                } else {
                    std::vector<uint8_t> joined(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(ends));
                    joined.insert(joined.end(), p.end() - static_cast<std::ptrdiff_t>(ends), p.end());
                    stored = EncodeArchiveHuffman(joined);
                    // Taken before the uncoded middle is appended, so the recorded size is that of
                    // the coded part alone.
                    huffmanSize = stored.size();
                    stored.insert(stored.end(), p.begin() + static_cast<std::ptrdiff_t>(ends),
                                  p.end() - static_cast<std::ptrdiff_t>(ends));
                }
            }
            if (options.scramble) {
                // Entry key string: key string, the entry's name, its folders' names outwards.
                std::string entryKey = baseKey + upperName[node];
                for (const Node* folder = node->parent; folder && folder != root_.get(); folder = folder->parent)
                    entryKey += Upper(codePage, ToCodePage(codePage, folder->name));
                // The cut takes from the end, so the names of the outermost folders are lost
                // first. For a/b/c.txt the order is key string, C.TXT, B, A.
                entryKey.resize(std::min(entryKey.size(), kArchiveEntryKeyStringMax));
                // Scrambling comes after all packing, and the unpacked size serves as the starting
                // position in the key.
                Scramble(stored.data(), stored.size(), size, KeyOf(entryKey));
            }
            // The table holds offsets relative to the data area, while the layout for the tests
            // holds positions in the finished file.
            dataOffset = data.size();
            placed.storedOffset = kArchiveHeaderSize + dataOffset;
            placed.storedLength = stored.size();
            data.insert(data.end(), stored.begin(), stored.end());
        }
        // Nine fields of 8 bytes make one file record. Its length has to agree with
        // kArchiveFileEntrySize, from which the offsets above were computed.
        PutLittleEndian(files, nameOffset, 8);
        PutLittleEndian(files, node->isFolder ? kArchiveAttributeFolder : 0x20, 8);
        PutLittleEndian(files, node->writeTime, 8);
        PutLittleEndian(files, node->writeTime, 8);
        PutLittleEndian(files, node->writeTime, 8);
        PutLittleEndian(files, dataOffset, 8);
        PutLittleEndian(files, size, 8);
        PutLittleEndian(files, lzSize, 8);
        PutLittleEndian(files, huffmanSize, 8);
        if (node != root_.get()) layout_.entries[node->path] = placed;
    }
    // Four fields per folder: its own file record, its parent's directory record or kArchiveNone
    // for the root, the number of children and the first child's record.
    for (Node* folder : folders) {
        PutLittleEndian(directories, fileEntryOffset[folder], 8);
        PutLittleEndian(directories, folder->parent ? directoryOffset[folder->parent] : kArchiveNone, 8);
        PutLittleEndian(directories, folder->children.size(), 8);
        PutLittleEndian(directories, firstEntry[folder], 8);
    }

    std::vector<uint8_t> head = names;
    head.insert(head.end(), files.begin(), files.end());
    head.insert(head.end(), directories.begin(), directories.end());
    std::vector<uint8_t> storedHead = options.compressHead ? EncodeArchiveHuffman(EncodeArchiveLz(head)) : head;
    // The head uses the key of the base string alone, from position 0, because a reader needs the
    // names in it before it can form the key of an entry.
    if (options.scramble) Scramble(storedHead.data(), storedHead.size(), 0, KeyOf(baseKey));

    uint32_t flags = 0;
    if (!options.scramble) flags |= kArchiveFlagNoKey;
    if (!options.compressHead) flags |= kArchiveFlagHeadUncompressed;
    // An unlisted generation number falls back to the bits of generation 10. The bits go into the
    // upper half of the flags.
    const uint32_t generationBits = options.generation == 11   ? kArchiveGenerationBits11
                                    : options.generation == 12 ? kArchiveGenerationBits12
                                    : options.generation == 1000 ? kArchiveGenerationBits1000
                                                                 : kArchiveGenerationBits10;
    flags |= generationBits << 16;

    std::vector<uint8_t> out;
    PutLittleEndian(out, kArchiveMagic, 2);
    PutLittleEndian(out, kArchiveVersion, 2);
    // The size of the head before packing; its stored length is not written, as the block reaches
    // to the end of the file.
    PutLittleEndian(out, head.size(), 4);
    PutLittleEndian(out, kArchiveHeaderSize, 8);                // data area
    PutLittleEndian(out, kArchiveHeaderSize + data.size(), 8);  // head block
    // The two table offsets count from the start of the unpacked head, where the names come first.
    PutLittleEndian(out, names.size(), 8);
    PutLittleEndian(out, names.size() + files.size(), 8);
    PutLittleEndian(out, codePage, 4);
    PutLittleEndian(out, flags, 4);
    out.push_back(options.huffmanKb);
    // The fields above take 49 bytes, and zeros fill the rest of the header, so that the data area
    // starts where the offsets expect it.
    out.resize(kArchiveHeaderSize, 0);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), storedHead.begin(), storedHead.end());

    layout_.headOffset = kArchiveHeaderSize + data.size();
    layout_.fileTableOffset = names.size();
    layout_.directoryTableOffset = names.size() + files.size();
    layout_.headSize = head.size();
    return out;
}

// Replaces an existing file. The result is false when the file cannot be opened or the write call
// reports a failure.
bool ArchiveWriter::WriteFile(const std::string& archivePath, const ArchiveWriterOptions& options) {
    const std::vector<uint8_t> bytes = Write(options);
    std::ofstream out(archivePath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool PackFolderToArchive(const std::string& folder, const std::string& archivePath, const ArchiveWriterOptions& options,
                         const std::function<ArchiveEntryKind(const std::string&, size_t)>& kindOf) {
    namespace fs = std::filesystem;
    // The file system calls that take this object report through it instead of throwing, so it is
    // checked after the walk and inside the loop.
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    ArchiveWriter writer;
    std::vector<fs::path> paths;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        paths.push_back(it->path());
    if (error) return false;
    // The order in which a directory is listed is not defined. Sorting makes the entry order the
    // same on each run over the same folder.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        const std::string relative = fs::relative(path, folder, error).generic_string();
        if (error) return false;
        if (fs::is_directory(path, error)) {
            // Folders are added in their own right, so that empty ones get into the archive too.
            writer.AddFolder(relative);
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Windows file time of the last write: 100-ns units since 1601.
        const auto written = fs::last_write_time(path, error);
        const auto sinceEpoch = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(written).time_since_epoch());
        // 11644473600 is the number of seconds from 1601 to 1970. The time was cut to whole
        // seconds before, so the last seven digits of the result are 0.
        const uint64_t fileTime = static_cast<uint64_t>(sinceEpoch.count() + 11644473600LL) * 10000000ull;
        // Without a chooser, files of up to 64 bytes are stored as they are and larger ones go
        // through both encoders. The size is read here, before the bytes are moved away below.
        const ArchiveEntryKind kind = kindOf ? kindOf(relative, bytes.size())
                                             : (bytes.size() > 64 ? ArchiveEntryKind::LzHuffman : ArchiveEntryKind::Stored);
        writer.AddFile(relative, std::move(bytes), kind, fileTime);
    }
    return writer.WriteFile(archivePath, options);
}

}  // namespace testsupport
