#include "platform/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// A quarter note lasts half a second until the file says otherwise.
constexpr uint32_t kDefaultTempo = 500000;
// A variable-length quantity has at most four bytes (28 bits).
constexpr int kMaxVarLenBytes = 4;
// The header counts tracks in 16 bits; more chunks than that are not read.
constexpr int kMaxTracks = 0xFFFF;
// SMPTE timing names 29 frames per second for the drop-frame rate of 29.97.
constexpr int kDropFrameFps = 29;
constexpr double kDropFrameRate = 29.97;

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Has(size_t n) const { return size_ - pos_ >= n; }
    bool AtEnd() const { return pos_ >= size_; }
    uint8_t Peek() const { return data_[pos_]; }
    uint8_t U8() { return data_[pos_++]; }
    uint32_t Be(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | data_[pos_++];
        return v;
    }
    uint32_t Le32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_++]) << (8 * i);
        return v;
    }
    bool VarLen(uint32_t& out) {
        out = 0;
        for (int i = 0; i < kMaxVarLenBytes; ++i) {
            if (!Has(1)) return false;
            uint8_t b = U8();
            out = (out << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        return false;  // a fifth continuation byte: damaged
    }
    bool Tag(const char* tag) {
        if (!Has(4) || std::memcmp(data_ + pos_, tag, 4) != 0) return false;
        pos_ += 4;
        return true;
    }
    void Skip(size_t n) { pos_ += std::min(n, size_ - pos_); }
    const uint8_t* Here() const { return data_ + pos_; }
    size_t Left() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct TempoChange {
    int64_t tick;
    uint32_t microsPerQuarter;
};

// Reads one track's events; returns the tick at which the track ends, or nothing when the song
// would hold more than `maxEvents` events with the track's.
std::optional<int64_t> ReadTrack(ByteReader r, MidiSong& song, std::vector<TempoChange>& tempos, size_t maxEvents) {
    int64_t tick = 0;
    uint8_t running = 0;
    auto full = [&] { return song.events.size() + tempos.size() >= maxEvents; };
    while (!r.AtEnd()) {
        uint32_t delta = 0;
        if (!r.VarLen(delta) || !r.Has(1)) break;
        tick += delta;
        uint8_t status = running;
        if (r.Peek() >= 0x80) status = r.U8();
        if (status < 0x80) break;  // a data byte with no running status: damaged
        if (status < 0xF0) {
            running = status;
            uint8_t kind = status & 0xF0;
            int length = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (!r.Has(static_cast<size_t>(length))) break;
            MidiEvent e;
            e.tick = tick;
            e.status = status;
            e.data1 = r.U8() & 0x7F;
            if (length == 2) e.data2 = r.U8() & 0x7F;
            if (full()) return std::nullopt;
            if (kind == 0x90 && e.data2 > 0) ++song.noteCount;
            song.channelMask |= 1u << (status & 0x0F);
            song.events.push_back(e);
            continue;
        }
        running = 0;  // system-exclusive and meta events cancel running status
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length = 0;
            if (!r.VarLen(length) || !r.Has(length)) break;
            if (status == 0xF0) {
                if (full()) return std::nullopt;
                uint32_t kept = length;
                if (kept > 0 && r.Here()[kept - 1] == 0xF7) --kept;
                MidiEvent e;
                e.tick = tick;
                e.status = 0xF0;
                e.sysexOffset = static_cast<uint32_t>(song.sysex.size());
                e.sysexLength = kept;
                song.sysex.insert(song.sysex.end(), r.Here(), r.Here() + kept);
                song.events.push_back(e);
            }
            r.Skip(length);
            continue;
        }
        if (status != 0xFF || !r.Has(1)) break;  // 0xF1..0xFE do not belong in a file
        uint8_t type = r.U8();
        uint32_t length = 0;
        if (!r.VarLen(length) || !r.Has(length)) break;
        if (type == 0x51 && length >= 3) {
            const uint8_t* p = r.Here();
            uint32_t tempo = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
            if (tempo > 0) {
                if (full()) return std::nullopt;
                tempos.push_back({tick, tempo});
            }
        }
        r.Skip(length);
        if (type == 0x2F) break;  // end of track
    }
    return tick;
}

std::optional<MidiSong> ParseSmf(const uint8_t* data, size_t size, size_t maxEvents) {
    ByteReader r(data, size);
    if (!r.Tag("MThd") || !r.Has(4)) return std::nullopt;
    uint32_t headerLength = r.Be(4);
    if (headerLength < 6 || !r.Has(6)) return std::nullopt;
    MidiSong song;
    song.format = static_cast<int>(r.Be(2));
    r.Be(2);  // the track count: we read the track chunks that are there
    uint32_t division = r.Be(2);
    r.Skip(headerLength - 6);

    double smpteMicrosPerTick = 0;
    if (division & 0x8000) {
        int fps = -static_cast<int8_t>(division >> 8);
        int ticksPerFrame = static_cast<int>(division & 0xFF);
        if (fps <= 0 || ticksPerFrame == 0) return std::nullopt;
        double rate = fps == kDropFrameFps ? kDropFrameRate : fps;
        smpteMicrosPerTick = 1e6 / (rate * ticksPerFrame);
    } else {
        song.ticksPerQuarter = static_cast<int>(division);
        if (song.ticksPerQuarter == 0) return std::nullopt;
    }

    std::vector<TempoChange> tempos;
    while (r.Has(8) && song.trackCount < kMaxTracks) {
        bool isTrack = r.Tag("MTrk");
        if (!isTrack) r.Skip(4);
        size_t length = std::min<size_t>(r.Be(4), r.Left());
        if (isTrack) {
            // Events of later tracks come after earlier ones; the stable sort below keeps that
            // order among events of the same tick.
            std::optional<int64_t> end = ReadTrack(ByteReader(r.Here(), length), song, tempos, maxEvents);
            if (!end) return std::nullopt;
            song.totalTicks = std::max(song.totalTicks, *end);
            ++song.trackCount;
        }
        r.Skip(length);
    }
    if (song.trackCount == 0) return std::nullopt;

    // A single track is in order already; so are several whose events never interleave.
    auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    if (!std::is_sorted(song.events.begin(), song.events.end(), byTick))
        std::stable_sort(song.events.begin(), song.events.end(), byTick);
    if (!std::is_sorted(tempos.begin(), tempos.end(), byTick)) std::stable_sort(tempos.begin(), tempos.end(), byTick);

    // The tempo map; SMPTE timing has one fixed span.
    auto perTick = [&](uint32_t tempo) { return static_cast<double>(tempo) / song.ticksPerQuarter; };
    song.firstTempo = kDefaultTempo;
    if (smpteMicrosPerTick > 0) {
        song.tempoMap.push_back({0, 0, smpteMicrosPerTick});
    } else {
        song.tempoMap.push_back({0, 0, perTick(kDefaultTempo)});
        for (const TempoChange& change : tempos) {
            MidiSong::TempoSpan& last = song.tempoMap.back();
            if (change.tick == last.tick) {
                last.microsPerTick = perTick(change.microsPerQuarter);  // a later change at one tick wins
            } else {
                double micros = last.micros + static_cast<double>(change.tick - last.tick) * last.microsPerTick;
                song.tempoMap.push_back({change.tick, micros, perTick(change.microsPerQuarter)});
            }
            if (change.tick == 0) song.firstTempo = change.microsPerQuarter;
        }
    }

    auto microsAt = [&](int64_t tick, size_t& span) {
        while (span + 1 < song.tempoMap.size() && song.tempoMap[span + 1].tick <= tick) ++span;
        const MidiSong::TempoSpan& s = song.tempoMap[span];
        return s.micros + static_cast<double>(tick - s.tick) * s.microsPerTick;
    };
    size_t span = 0;
    for (MidiEvent& e : song.events) e.micros = microsAt(e.tick, span);
    span = 0;
    song.lengthMicros = microsAt(song.totalTicks, span);
    return song;
}

}  // namespace

int64_t MidiSong::TickAt(double micros) const {
    if (tempoMap.empty()) return 0;
    // The last span that starts at or before `micros` (the first one when none does).
    auto after = std::upper_bound(tempoMap.begin() + 1, tempoMap.end(), micros,
                                  [](double m, const TempoSpan& span) { return m < span.micros; });
    const TempoSpan& s = *(after - 1);
    // The small allowance keeps a time computed from a whole tick from rounding to the tick before.
    constexpr double kTickAllowance = 1e-6;
    return s.tick + static_cast<int64_t>(std::floor((micros - s.micros) / s.microsPerTick + kTickAllowance));
}

std::optional<MidiSong> ParseMidiFile(const uint8_t* data, size_t size, size_t maxEvents) {
    if (data == nullptr) return std::nullopt;
    ByteReader r(data, size);
    // A RIFF "RMID" file carries the Standard MIDI File in its "data" chunk.
    if (r.Tag("RIFF")) {
        if (!r.Has(4)) return std::nullopt;
        r.Skip(4);
        if (!r.Tag("RMID")) return std::nullopt;
        while (r.Has(8)) {
            bool isData = r.Tag("data");
            if (!isData) r.Skip(4);
            size_t length = std::min<size_t>(r.Le32(), r.Left());
            if (isData) return ParseSmf(r.Here(), length, maxEvents);
            r.Skip(length + (length & 1));  // chunks are padded to an even length
        }
        return std::nullopt;
    }
    return ParseSmf(data, size, maxEvents);
}

}  // namespace platform
