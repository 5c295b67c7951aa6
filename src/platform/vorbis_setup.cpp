#include "platform/vorbis_setup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::audio_detail {
namespace {

constexpr uint8_t kSetupSignature[] = {0x05, 'v', 'o', 'r', 'b', 'i', 's'};
constexpr uint32_t kCodebookSync = 0x564342;  // "BCV"
// libvorbis refuses a codebook whose dimensions and entries together take more bits than this.
constexpr int kMaxCodebookBits = 24;
// A codeword is at most 32 bits long.
constexpr uint32_t kMaxCodewordLength = 32;
constexpr uint32_t kLatticeLookup = 1;
constexpr uint32_t kTableLookup = 2;
constexpr uint32_t kFloor0 = 0;
constexpr uint32_t kFloor1 = 1;
constexpr uint32_t kLastResidueType = 2;
// Floor 1 places at most this many points besides its two ends.
constexpr uint32_t kMaxFloor1Posts = 63;

// The bits of a packet from the lowest of each byte up, as libvorbis reads them. A read past the
// end fails, as it makes libvorbis refuse the header.
class PacketBits {
public:
    PacketBits(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next `n` bits (0 to 32) into `value`; false past the end.
    bool Read(int n, uint32_t& value) {
        if (static_cast<uint64_t>(n) > BitsLeft()) return false;
        uint64_t word = 0;
        const size_t at = static_cast<size_t>(bit_ / 8);
        const size_t bytes = std::min<size_t>(size_ - at, 8);
        std::memcpy(&word, data_ + at, bytes);  // little-endian, as every machine this runs on
        value = static_cast<uint32_t>((word >> (bit_ % 8)) & ((uint64_t{1} << n) - 1));
        bit_ += static_cast<uint64_t>(n);
        return true;
    }
    // Passes over `n` bits; false when fewer are left.
    bool Skip(uint64_t n) {
        if (n > BitsLeft()) return false;
        bit_ += n;
        return true;
    }
    uint64_t BitsLeft() const { return uint64_t{size_} * 8 - bit_; }
    // The bytes not yet begun, as libvorbis measures what a table may still take.
    uint64_t BytesLeft() const { return size_ - (bit_ + 7) / 8; }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t bit_ = 0;
};

// The bits that hold `v` (0 for 0), as the format sizes its fields.
int BitLength(uint32_t v) {
    return static_cast<int>(std::bit_width(v));
}

struct Codebook {
    uint32_t dimensions = 0;
    uint32_t entries = 0;
    uint32_t lookup = 0;
};

// The values a lattice codebook keeps: the largest count whose power of the dimensions does not
// exceed the entries.
uint64_t LatticeValues(uint32_t entries, uint32_t dimensions) {
    if (entries == 0 || dimensions == 0) return 0;
    // Whether v^dimensions stays within the entries (entries < 2^24, so no product overflows).
    const auto fits = [&](uint64_t v) {
        uint64_t power = 1;
        for (uint32_t i = 0; i < dimensions; ++i) {
            power *= v;
            if (power > entries) return false;
        }
        return true;
    };
    auto v = static_cast<uint64_t>(std::floor(std::pow(static_cast<double>(entries), 1.0 / dimensions)));
    v = std::max<uint64_t>(v, 1);
    while (v > 1 && !fits(v)) --v;
    while (fits(v + 1)) ++v;
    return v;
}

bool ReadCodebook(PacketBits& bits, Codebook& book) {
    uint32_t sync = 0, ordered = 0;
    if (!bits.Read(24, sync) || sync != kCodebookSync || !bits.Read(16, book.dimensions) ||
        !bits.Read(24, book.entries) || !bits.Read(1, ordered))
        return false;
    if (BitLength(book.dimensions) + BitLength(book.entries) > kMaxCodebookBits) return false;
    if (ordered == 0) {
        // Each entry's length (5 bits), or whether it is used and then its length.
        uint32_t sparse = 0;
        if (!bits.Read(1, sparse)) return false;
        if ((uint64_t{book.entries} * (sparse ? 1 : 5) + 7) / 8 > bits.BytesLeft()) return false;
        for (uint32_t i = 0; i < book.entries; ++i) {
            uint32_t used = 1, length = 0;
            if (sparse && !bits.Read(1, used)) return false;
            if (used && !bits.Read(5, length)) return false;
        }
    } else {
        // Runs of entries of one length, each a bit longer than the last.
        uint32_t length = 0;
        if (!bits.Read(5, length)) return false;
        ++length;
        for (uint32_t i = 0; i < book.entries; ++length) {
            uint32_t run = 0;
            if (!bits.Read(BitLength(book.entries - i), run)) return false;
            if (length > kMaxCodewordLength || run > book.entries - i || (run > 0 && ((run - 1) >> (length - 1)) > 1))
                return false;
            i += run;
        }
    }
    if (!bits.Read(4, book.lookup)) return false;
    if (book.lookup == kLatticeLookup || book.lookup == kTableLookup) {
        uint32_t minimum = 0, delta = 0, valueBits = 0, sequence = 0;
        if (!bits.Read(32, minimum) || !bits.Read(32, delta) || !bits.Read(4, valueBits) || !bits.Read(1, sequence))
            return false;
        const uint64_t stored = book.lookup == kLatticeLookup ? LatticeValues(book.entries, book.dimensions)
                                                              : uint64_t{book.entries} * book.dimensions;
        const uint64_t storedBits = stored * (valueBits + 1);
        if ((storedBits + 7) / 8 > bits.BytesLeft()) return false;
        return bits.Skip(storedBits);
    }
    return book.lookup == 0;
}

// The codebook `index` of `books`, when there is one and it has values (as the floors and the
// residues' stages need).
bool HasValues(const std::vector<Codebook>& books, uint32_t index) {
    return index < books.size() && books[index].lookup != 0;
}

bool ReadFloor(PacketBits& bits, const std::vector<Codebook>& books) {
    uint32_t type = 0;
    if (!bits.Read(16, type)) return false;
    if (type == kFloor0) {
        uint32_t order = 0, rate = 0, barkMap = 0, ampBits = 0, ampDb = 0, bookCount = 0;
        if (!bits.Read(8, order) || !bits.Read(16, rate) || !bits.Read(16, barkMap) || !bits.Read(6, ampBits) ||
            !bits.Read(8, ampDb) || !bits.Read(4, bookCount))
            return false;
        if (order < 1 || rate < 1 || barkMap < 1) return false;
        for (uint32_t i = 0; i <= bookCount; ++i) {
            uint32_t book = 0;
            if (!bits.Read(8, book) || !HasValues(books, book) || books[book].dimensions < 1) return false;
        }
        return true;
    }
    if (type != kFloor1) return false;
    uint32_t partitions = 0;
    if (!bits.Read(5, partitions)) return false;
    uint32_t partitionClass[32] = {};
    int lastClass = -1;
    for (uint32_t i = 0; i < partitions; ++i) {
        if (!bits.Read(4, partitionClass[i])) return false;
        lastClass = std::max(lastClass, static_cast<int>(partitionClass[i]));
    }
    uint32_t classDimensions[16] = {};
    for (int c = 0; c <= lastClass; ++c) {
        uint32_t dimensions = 0, subclassBits = 0, book = 0;
        if (!bits.Read(3, dimensions) || !bits.Read(2, subclassBits)) return false;
        classDimensions[c] = dimensions + 1;
        if (subclassBits != 0 && (!bits.Read(8, book) || book >= books.size())) return false;
        for (uint32_t k = 0; k < (1u << subclassBits); ++k) {
            if (!bits.Read(8, book) || (book > 0 && book - 1 >= books.size())) return false;
        }
    }
    uint32_t multiplier = 0, rangeBits = 0;
    if (!bits.Read(2, multiplier) || !bits.Read(4, rangeBits)) return false;
    // The points' positions, each once, and neither end again.
    std::vector<uint32_t> posts = {0, 1u << rangeBits};
    for (uint32_t i = 0; i < partitions; ++i) {
        for (uint32_t k = 0; k < classDimensions[partitionClass[i]]; ++k) {
            uint32_t x = 0;
            if (posts.size() - 2 == kMaxFloor1Posts || !bits.Read(static_cast<int>(rangeBits), x)) return false;
            posts.push_back(x);
        }
    }
    std::sort(posts.begin(), posts.end());
    return std::adjacent_find(posts.begin(), posts.end()) == posts.end();
}

bool ReadResidue(PacketBits& bits, const std::vector<Codebook>& books, VorbisSetupCost& cost) {
    uint32_t type = 0, begin = 0, end = 0, grouping = 0, partitions = 0, classbook = 0;
    if (!bits.Read(16, type) || type > kLastResidueType || !bits.Read(24, begin) || !bits.Read(24, end) ||
        !bits.Read(24, grouping) || !bits.Read(6, partitions) || !bits.Read(8, classbook))
        return false;
    ++partitions;
    int stages = 0;
    for (uint32_t i = 0; i < partitions; ++i) {
        uint32_t low = 0, more = 0, high = 0;
        if (!bits.Read(3, low) || !bits.Read(1, more) || (more && !bits.Read(5, high))) return false;
        stages += std::popcount(low | high << 3);
    }
    for (int i = 0; i < stages; ++i) {
        uint32_t book = 0;
        if (!bits.Read(8, book) || !HasValues(books, book)) return false;
    }
    if (classbook >= books.size() || books[classbook].dimensions < 1) return false;
    // One pattern for each way to class as many partitions as the classbook has dimensions; no
    // more than the classbook has entries.
    const Codebook& classes = books[classbook];
    uint64_t patterns = 1;
    for (uint32_t i = 0; i < classes.dimensions; ++i) {
        patterns *= partitions;
        if (patterns > classes.entries) return false;
    }
    cost.residueCells += patterns * (classes.dimensions + 1);
    return true;
}

}  // namespace

std::optional<VorbisSetupCost> ReadVorbisSetupCost(const uint8_t* packet, size_t size) {
    if (size < sizeof kSetupSignature || std::memcmp(packet, kSetupSignature, sizeof kSetupSignature) != 0)
        return std::nullopt;
    PacketBits bits(packet + sizeof kSetupSignature, size - sizeof kSetupSignature);
    VorbisSetupCost cost;
    uint32_t count = 0;
    if (!bits.Read(8, count)) return std::nullopt;
    std::vector<Codebook> books(count + 1);
    for (Codebook& book : books) {
        if (!ReadCodebook(bits, book)) return std::nullopt;
        cost.codewords += book.entries;
        if (book.lookup != 0) cost.values += uint64_t{book.entries} * book.dimensions;
    }
    // The time-domain transforms, each a placeholder of 16 zero bits.
    if (!bits.Read(6, count)) return std::nullopt;
    for (uint32_t i = 0; i <= count; ++i) {
        uint32_t placeholder = 0;
        if (!bits.Read(16, placeholder) || placeholder != 0) return std::nullopt;
    }
    if (!bits.Read(6, count)) return std::nullopt;
    for (uint32_t i = 0; i <= count; ++i) {
        if (!ReadFloor(bits, books)) return std::nullopt;
    }
    if (!bits.Read(6, count)) return std::nullopt;
    for (uint32_t i = 0; i <= count; ++i) {
        if (!ReadResidue(bits, books, cost)) return std::nullopt;
    }
    return cost;
}

}  // namespace platform::audio_detail
