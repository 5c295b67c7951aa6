#include "platform/ogg_links.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/little_endian.h"
#include "platform/vorbis_setup.h"

namespace platform::audio_detail {
namespace {

constexpr size_t kPageHeaderBytes = 27;
constexpr size_t kChecksumAt = 22;
constexpr size_t kSegmentsAt = 26;
constexpr size_t kSequenceAt = 18;
constexpr uint8_t kContinuesPacket = 0x01;
constexpr uint8_t kBeginsStream = 0x02;
// libvorbisfile gives up looking for a link's next header page after this many bytes of
// anything else.
constexpr size_t kMaxSkippedBytes = 64 * 1024;
// A comment header: its type and "vorbis", the vendor's length (32 bits), the vendor, the number
// of comments (32 bits).
constexpr size_t kVendorLengthAt = 7;
constexpr size_t kVendorAt = 11;
constexpr uint8_t kVorbisIdentification[] = {0x01, 'v', 'o', 'r', 'b', 'i', 's'};

// The page checksum: CRC-32 with polynomial 0x04C11DB7, most significant bit first, from zero.
const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

struct Page {
    size_t begin = 0;
    size_t headerBytes = 0;
    size_t bodyBytes = 0;
    uint8_t flags = 0;
    uint32_t serial = 0;
    size_t End() const { return begin + headerBytes + bodyBytes; }
};

// What reading the header pages has cost so far, against the limits.
struct HeaderBudget {
    size_t bytes = 0;  // page bytes looked at, checked or skipped
    size_t limit = kMaxOggCommentBytes;
    uint64_t comments = 0;
    uint64_t setupCells = 0;

    bool Take(size_t n) {
        bytes += n;
        return bytes <= limit;
    }
};

// The whole page at `p`, its checksum checked (with the checksum field taken as zero).
std::optional<Page> PageAt(const uint8_t* bytes, size_t size, size_t p, HeaderBudget* budget) {
    if (size - p < kPageHeaderBytes || std::memcmp(bytes + p, "OggS", 4) != 0 || bytes[p + 4] != 0)
        return std::nullopt;
    Page page;
    page.begin = p;
    page.flags = bytes[p + 5];
    page.serial = LittleEndian32(bytes + p + 14);
    const size_t segments = bytes[p + kSegmentsAt];
    page.headerBytes = kPageHeaderBytes + segments;
    if (size - p < page.headerBytes) return std::nullopt;
    for (size_t i = 0; i < segments; ++i) page.bodyBytes += bytes[p + kPageHeaderBytes + i];
    if (size - p - page.headerBytes < page.bodyBytes) return std::nullopt;
    if (budget != nullptr && !budget->Take(page.headerBytes + page.bodyBytes)) return std::nullopt;
    if (OggPageChecksum(bytes + p, page.End() - p) != LittleEndian32(bytes + p + kChecksumAt)) return std::nullopt;
    return page;
}

// The first whole page from `p` on, as the Ogg reader finds it: what does not check out is
// skipped, up to kMaxSkippedBytes.
std::optional<Page> NextPage(const uint8_t* bytes, size_t size, size_t p, HeaderBudget& budget) {
    const size_t last = std::min(size, p + kMaxSkippedBytes + 4);
    while (p < last) {
        const void* found = memmem(bytes + p, last - p, "OggS", 4);
        if (found == nullptr) return std::nullopt;
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes);
        if (!budget.Take(at - p)) return std::nullopt;
        if (std::optional<Page> page = PageAt(bytes, size, at, &budget)) return page;
        if (budget.bytes > budget.limit) return std::nullopt;
        p = at + 1;
    }
    return std::nullopt;
}

// The comment count that a comment header declares, from its bytes as they come, page by page.
class DeclaredComments {
public:
    void Feed(const uint8_t* data, size_t n) {
        Copy(data, n, 0, head_.data(), head_.size());
        if (seen_ + n >= kVendorAt) {
            const uint64_t countAt = kVendorAt + uint64_t{LittleEndian32(head_.data() + kVendorLengthAt)};
            Copy(data, n, countAt, count_.data(), count_.size());
            complete_ = seen_ + n >= countAt + count_.size();
        }
        seen_ += n;
    }
    // Zero when the header ends before its count, which libvorbis refuses anyway.
    uint32_t Count() const { return complete_ ? LittleEndian32(count_.data()) : 0; }

private:
    // Copies what of the `n` bytes at `data` (the header's bytes from seen_ on) falls within the
    // field of `length` bytes at `at`.
    void Copy(const uint8_t* data, size_t n, uint64_t at, uint8_t* field, size_t length) const {
        const uint64_t from = std::max<uint64_t>(seen_, at);
        const uint64_t to = std::min<uint64_t>(seen_ + n, at + length);
        if (from < to) std::memcpy(field + (from - at), data + (from - seen_), static_cast<size_t>(to - from));
    }

    std::array<uint8_t, kVendorAt> head_{};
    std::array<uint8_t, 4> count_{};
    uint64_t seen_ = 0;
    bool complete_ = false;
};

// The packets of one stream as libogg deals them out of its pages to libvorbisfile: a packet runs
// on over pages for as long as its segments do; a page that continues a packet when none was begun
// has that packet's rest dropped; and a page missing in between (by the pages' sequence numbers)
// makes libvorbisfile refuse the headers.
class StreamPackets {
public:
    explicit StreamPackets(uint32_t serial) : serial_(serial) {}
    uint32_t Serial() const { return serial_; }
    // The packets begun so far, the one being read counted.
    int Packet() const { return packet_; }

    // Hands each run of the page's bytes to `take(packet, data, size)` with the number of the packet
    // it belongs to. False when a page is missing before this one.
    template <typename Take>
    bool Read(const uint8_t* bytes, const Page& page, Take take) {
        const uint32_t sequence = LittleEndian32(bytes + page.begin + kSequenceAt);
        if (nextSequence_ >= 0 && sequence != nextSequence_) return false;
        nextSequence_ = int64_t{sequence} + 1;
        const uint8_t* lacing = bytes + page.begin + kPageHeaderBytes;
        const uint8_t* body = bytes + page.begin + page.headerBytes;
        bool dropping = (page.flags & kContinuesPacket) != 0 && !pending_;
        for (size_t i = 0; i + kPageHeaderBytes < page.headerBytes; ++i) {
            if (!dropping) take(packet_, body, lacing[i]);
            body += lacing[i];
            if (lacing[i] < 255) {
                if (!dropping) ++packet_;
                dropping = false;
                pending_ = false;
            } else {
                pending_ = !dropping;
            }
        }
        return true;
    }

private:
    uint32_t serial_;
    int64_t nextSequence_ = -1;  // none before the first page
    bool pending_ = false;       // a packet runs on past the last page
    int packet_ = 0;
};

// Reads the link's pages up to the end of its Vorbis setup header, as libvorbisfile does when it
// opens the link, and charges to `budget` the pages up to the end of the comment header, the
// comments declared and what the setup header asks libvorbis to build. False when the headers do
// not end within the link, a page is missing among them, or they go beyond the limits.
bool ChargeHeaders(const uint8_t* bytes, const OggLink& link, HeaderBudget& budget) {
    // A link opens with the pages that begin its streams; the first whose first packet is a
    // Vorbis identification header is read, with the next page of its own.
    std::optional<StreamPackets> stream;
    std::optional<Page> page = NextPage(bytes, link.end, link.begin, budget);
    DeclaredComments comments;
    std::vector<uint8_t> setup;
    const auto take = [&](int packet, const uint8_t* data, size_t n) {
        if (packet == 1) comments.Feed(data, n);
        if (packet == 2) setup.insert(setup.end(), data, data + n);
    };
    while (page && (page->flags & kBeginsStream) != 0) {
        if (!stream) {
            // Its first packet, when the page ends it.
            std::array<uint8_t, sizeof kVorbisIdentification> head{};
            size_t headBytes = 0;
            StreamPackets probe(page->serial);
            probe.Read(bytes, *page, [&](int packet, const uint8_t* data, size_t n) {
                const size_t copied = packet == 0 ? std::min(n, head.size() - headBytes) : 0;
                std::memcpy(head.data() + headBytes, data, copied);
                headBytes += copied;
            });
            if (probe.Packet() > 0 && headBytes == head.size() &&
                std::memcmp(head.data(), kVorbisIdentification, head.size()) == 0) {
                stream.emplace(page->serial);
                stream->Read(bytes, *page, take);
            }
        }
        page = NextPage(bytes, link.end, page->End(), budget);
        if (page && stream && page->serial == stream->Serial()) {
            if (!stream->Read(bytes, *page, take)) return false;
            break;
        }
    }
    if (!page || !stream) return false;
    // Then the comment header and the setup header, from the stream's pages alone. The pages
    // after the comment header cost only what the setup header declares.
    HeaderBudget setupPages{.limit = SIZE_MAX};
    HeaderBudget* pages = &budget;
    bool commentsCharged = false;
    while (true) {
        if (!commentsCharged && stream->Packet() >= 2) {
            commentsCharged = true;
            budget.comments += comments.Count();
            if (budget.comments > kMaxOggComments) return false;
            pages = &setupPages;
        }
        if (stream->Packet() >= 3) break;
        do {
            page = NextPage(bytes, link.end, page->End(), *pages);
            if (!page) return false;
        } while (page->serial != stream->Serial());
        if (!stream->Read(bytes, *page, take)) return false;
    }
    const std::optional<VorbisSetupCost> cost = ReadVorbisSetupCost(setup.data(), setup.size());
    if (!cost || cost->Cells() > kMaxVorbisSetupCells) return false;
    budget.setupCells += cost->Cells();
    return budget.setupCells <= kMaxOggSetupCells;
}

}  // namespace

uint32_t OggPageChecksum(const uint8_t* page, size_t size) {
    const std::array<uint32_t, 256>& table = CrcTable();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = i >= kChecksumAt && i < kChecksumAt + 4 ? 0 : page[i];
        crc = (crc << 8) ^ table[(crc >> 24) ^ b];
    }
    return crc;
}

std::optional<std::vector<OggLink>> ScanOggLinks(const uint8_t* bytes, size_t size) {
    // The pages that begin a stream, found as the Ogg reader would find them anywhere: by their
    // capture pattern, with the flag of a first page. Beyond the limit the file is refused
    // before any of them is checked.
    std::vector<size_t> starts;
    for (size_t p = 0; p + kPageHeaderBytes <= size;) {
        const void* found = memmem(bytes + p, size - p, "OggS", 4);
        if (found == nullptr) break;
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes);
        if (size - at >= kPageHeaderBytes && bytes[at + 4] == 0 && (bytes[at + 5] & kBeginsStream) != 0) {
            if (starts.size() == static_cast<size_t>(kMaxOggStreams)) return std::nullopt;
            starts.push_back(at);
        }
        p = at + 1;
    }
    // A link begins at a first page that does not directly follow another.
    std::vector<OggLink> links;
    size_t lastEnd = 0;
    for (size_t at : starts) {
        const std::optional<Page> page = PageAt(bytes, size, at, nullptr);
        if (!page) continue;
        if (links.empty() || page->begin != lastEnd) {
            if (!links.empty()) links.back().end = page->begin;
            links.push_back({page->begin, size});
        }
        lastEnd = page->End();
    }
    if (links.empty()) return std::nullopt;
    HeaderBudget budget;
    for (const OggLink& link : links) {
        if (!ChargeHeaders(bytes, link, budget)) return std::nullopt;
    }
    return links;
}

}  // namespace platform::audio_detail
