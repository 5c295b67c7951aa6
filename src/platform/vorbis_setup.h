// What libvorbis builds from the setup header of a Vorbis stream when it begins to decode it: a
// decoding table for each codebook (some fifteen bytes a codeword, and twelve more on the stack
// while it sorts them), the values of the codebooks that have them (a float for each entry and
// dimension), and for each residue a map of its classification patterns (an allocation for each).
// A codebook may declare 2^24 codewords in a few bytes, a header 256 codebooks and 64 residues
// over the same one: a header of a few hundred bytes can ask for gigabytes and minutes, or
// overflow the stack. The scan of an Ogg file (ogg_links.h) reads what each setup header declares
// before libvorbis reads any of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::audio_detail {

// What one setup header declares, in cells of libvorbis's tables.
struct VorbisSetupCost {
    uint64_t codewords = 0;     // the entries of all codebooks
    uint64_t values = 0;        // entries x dimensions of the codebooks that have values
    uint64_t residueCells = 0;  // each residue's patterns, times one more than its classbook's dimensions

    uint64_t Cells() const { return codewords + values + residueCells; }
};

// The cells one setup header may ask for: libvorbisenc asks for at most 105,385 (q9 and up, 5.1 at
// 44.1 and 48 kHz; 73,667 for stereo), ffmpeg's own encoder for 71,433. Within this a codebook
// also keeps libvorbis's sort of its codewords far from the end of a thread's stack (700,000
// codewords overflow 8 MiB).
constexpr uint64_t kMaxVorbisSetupCells = uint64_t{1} << 18;

// Reads the Vorbis setup header packet of `size` bytes at `packet` as far as its residues, and
// checks what libvorbis checks there. Nothing when libvorbis would refuse it.
std::optional<VorbisSetupCost> ReadVorbisSetupCost(const uint8_t* packet, size_t size);

}  // namespace platform::audio_detail
