// Standard MIDI Files (formats 0, 1 and 2, also inside a RIFF "RMID" wrapper) read into one
// time-ordered list of events with their times in microseconds, ready for a sequencer.
// The bytes are untrusted: every length is checked against the data, a track that breaks off or
// goes wrong ends where it went wrong, and what was read up to there is kept; the events a file
// may hold are bounded (kMaxMidiEvents), and so are the memory and the time it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// One channel message (status 0x80..0xEF with one or two data bytes) or one system-exclusive
// message (status 0xF0; its bytes, without the 0xF0 and the closing 0xF7, in MidiSong::sysex).
struct MidiEvent {
    int64_t tick = 0;
    double micros = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t sysexOffset = 0;
    uint32_t sysexLength = 0;
};

struct MidiSong {
    int format = 0;
    int trackCount = 0;        // tracks read
    int ticksPerQuarter = 0;   // 0 for SMPTE timing
    uint32_t firstTempo = 0;   // microseconds per quarter note at tick 0
    std::vector<MidiEvent> events;  // by tick; same ticks keep their track order
    std::vector<uint8_t> sysex;
    int64_t totalTicks = 0;    // the latest end of any track
    double lengthMicros = 0;   // the time of totalTicks
    int noteCount = 0;         // note-ons with a velocity above 0
    uint32_t channelMask = 0;  // bit n: channel n has messages

    // The tick heard at `micros` into the song.
    int64_t TickAt(double micros) const;

    // A stretch of constant tempo: from `tick` (at `micros`) on, each tick lasts microsPerTick.
    struct TempoSpan {
        int64_t tick = 0;
        double micros = 0;
        double microsPerTick = 0;
    };
    std::vector<TempoSpan> tempoMap;  // never empty for a parsed song
};

// Events a song may hold, tempo changes counted: over two million, ten times what a long,
// dense orchestral piece holds, and at 32 bytes each 64 MB, a quarter of the largest picture.
// A file of more (millions of notes in a few megabytes) is refused as no Standard MIDI File.
constexpr size_t kMaxMidiEvents = size_t{1} << 21;

// The song in `data`, or nothing when the bytes hold no Standard MIDI File or more than
// `maxEvents` events.
std::optional<MidiSong> ParseMidiFile(const uint8_t* data, size_t size, size_t maxEvents = kMaxMidiEvents);

}  // namespace platform
