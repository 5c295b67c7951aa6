#include "platform/movie_index.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::movie_detail {
namespace {

// A box's size and type; a size of 1 puts a 64-bit size after the type.
constexpr uint64_t kBoxHeader = 8;
constexpr uint64_t kLargeBoxHeader = 16;
// The header boxes read whole: a movie's sample tables take a few bytes a sample, so a box
// beyond this declares more samples than kMaxMovieSamples anyway.
constexpr uint64_t kMaxHeaderBoxBytes = uint64_t{64} << 20;
// Top-level boxes looked at; a file of more (fragments, say) is left to FFmpeg's own limits.
constexpr int kMaxTopLevelBoxes = 1 << 16;
// Plain sound samples FFmpeg puts in one index entry at least.
constexpr uint64_t kPlainSoundPerEntry = 1024;
// Boxes looked into below a top-level box: a track's sample tables lie four deep (trak, mdia,
// minf, stbl), a fragment's runs two (traf, trun). A file may nest boxes of eight bytes each as
// deep as its size allows; deeper ones are passed over, never followed down the stack.
constexpr int kMaxBoxDepth = 8;

uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

bool Is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// What a handler box (hdlr: version and flags, component type, subtype) says of its track.
enum class HandlerSays { Sound, NotSound, Nothing };

HandlerSays ReadHandler(const uint8_t* d) {
    const uint8_t* component = d + 4;
    const uint8_t* subtype = d + 8;
    // The kinds FFmpeg takes from a handler, the last one naming a kind deciding.
    if (Is(subtype, "soun")) return HandlerSays::Sound;
    if (Is(subtype, "vide") || Is(subtype, "subp") || Is(subtype, "clcp")) return HandlerSays::NotSound;
    // A data handler (QuickTime's second one, inside minf) names where the samples lie, not what
    // they are.
    if (Is(component, "dhlr") || Is(subtype, "alis") || Is(subtype, "url ") || Is(subtype, "rsrc"))
        return HandlerSays::Nothing;
    // Any other kind counts as not sound, so that no track counts lighter than FFmpeg indexes it.
    return HandlerSays::NotSound;
}

// The boxes inside a box's data: each callback gets a box's type and data.
template <typename F>
void ForEachBox(const uint8_t* data, uint64_t size, F&& each) {
    uint64_t at = 0;
    while (size - at >= kBoxHeader) {
        uint64_t length = U32(data + at);
        uint64_t header = kBoxHeader;
        if (length == 1) {
            if (size - at < kLargeBoxHeader) return;
            length = uint64_t{U32(data + at + 8)} << 32 | U32(data + at + 12);
            header = kLargeBoxHeader;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at) return;
        each(data + at + 4, data + at + header, length - header);
        at += length;
    }
}

// What one track's sample tables say.
struct Track {
    bool sound = false;
    uint64_t samples = 0;   // stsz / stz2 sample count
    bool sameSize = false;  // every sample of one size
    bool oneTickEach = false;  // stts: one entry, of one tick a sample
    uint64_t chunks = 0;
};

void ReadTrack(const uint8_t* data, uint64_t size, Track& track, int depth) {
    ForEachBox(data, size, [&](const uint8_t* type, const uint8_t* d, uint64_t n) {
        if (Is(type, "mdia") || Is(type, "minf") || Is(type, "stbl")) {
            if (depth < kMaxBoxDepth) ReadTrack(d, n, track, depth + 1);
        } else if (Is(type, "hdlr") && n >= 12) {
            const HandlerSays says = ReadHandler(d);
            if (says != HandlerSays::Nothing) track.sound = says == HandlerSays::Sound;
        } else if (Is(type, "stsz") && n >= 12) {
            track.sameSize = U32(d + 4) != 0;
            track.samples = U32(d + 8);
        } else if (Is(type, "stz2") && n >= 12) {
            track.samples = U32(d + 8);
        } else if (Is(type, "stts") && n >= 8) {
            track.oneTickEach = U32(d + 4) == 1 && n >= 16 && U32(d + 12) == 1;
        } else if ((Is(type, "stco") || Is(type, "co64")) && n >= 8) {
            track.chunks = U32(d + 4);
        }
    });
}

// Adds the index entries the tracks (moov) or fragments (moof) in `data` declare.
void CountEntries(const uint8_t* data, uint64_t size, uint64_t& entries, uint64_t& samples, int depth) {
    ForEachBox(data, size, [&](const uint8_t* type, const uint8_t* d, uint64_t n) {
        if (Is(type, "trak")) {
            Track track;
            ReadTrack(d, n, track, depth + 1);
            if (track.sound && track.sameSize && track.oneTickEach) {
                entries += track.samples / kPlainSoundPerEntry + track.chunks;
            } else {
                entries += track.samples;
                samples += track.samples;
            }
        } else if (Is(type, "traf")) {
            if (depth < kMaxBoxDepth) CountEntries(d, n, entries, samples, depth + 1);
        } else if (Is(type, "trun") && n >= 8) {
            entries += U32(d + 4);
            samples += U32(d + 4);
        }
    });
}

bool ReadAt(MovieSource& source, uint64_t at, uint8_t* out, uint64_t size) {
    if (!source.Seek(static_cast<int64_t>(at))) return false;
    uint64_t got = 0;
    while (got < size) {
        const int64_t n = source.Read(out + got, static_cast<size_t>(size - got));
        if (n <= 0) return false;
        got += static_cast<uint64_t>(n);
    }
    return true;
}

// The top-level boxes an MP4 or QuickTime file starts with.
bool IsTopLevelType(const uint8_t* type) {
    for (const char* name : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid", "styp", "sidx", "moof"})
        if (Is(type, name)) return true;
    return false;
}

}  // namespace

bool DeclaredSamplesFit(MovieSource& source) {
    const int64_t fileSize = source.Size();
    if (fileSize <= 0) return true;
    const auto size = static_cast<uint64_t>(fileSize);
    uint64_t entries = 0, samples = 0;
    uint64_t at = 0;
    std::vector<uint8_t> box;
    for (int n = 0; n < kMaxTopLevelBoxes && size - at >= kBoxHeader; ++n) {
        uint8_t header[kLargeBoxHeader];
        const uint64_t headerRead = std::min(kLargeBoxHeader, size - at);
        if (!ReadAt(source, at, header, headerRead)) break;
        if (n == 0 && !IsTopLevelType(header + 4)) return true;  // no file of this kind
        uint64_t length = U32(header);
        uint64_t headerSize = kBoxHeader;
        if (length == 1) {
            if (headerRead < kLargeBoxHeader) break;
            length = uint64_t{U32(header + 8)} << 32 | U32(header + 12);
            headerSize = kLargeBoxHeader;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < headerSize || length > size - at) break;
        if (Is(header + 4, "moov") || Is(header + 4, "moof")) {
            const uint64_t dataSize = length - headerSize;
            if (dataSize > kMaxHeaderBoxBytes) return false;
            box.resize(static_cast<size_t>(dataSize));
            if (!ReadAt(source, at + headerSize, box.data(), dataSize)) break;
            CountEntries(box.data(), dataSize, entries, samples, 1);
            if (entries > kMaxMovieSamples || samples > size) return false;
        }
        at += length;
    }
    return true;
}

}  // namespace platform::movie_detail
