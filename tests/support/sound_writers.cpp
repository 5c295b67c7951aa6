#include "support/sound_writers.h"

#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>

#include "data/text_encoding.h"
#include "support/file_bytes.h"

namespace testsupport {
namespace {

std::string WavBytes(const std::string& data, int channels, int rate, int bits) {
    std::string out = "RIFF";
    PutLittleEndian(out, static_cast<uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);  // PCM
    PutLittleEndian(out, static_cast<uint32_t>(channels), 2);
    PutLittleEndian(out, static_cast<uint32_t>(rate), 4);
    int blockAlign = channels * bits / 8;
    PutLittleEndian(out, static_cast<uint32_t>(rate * blockAlign), 4);
    PutLittleEndian(out, static_cast<uint32_t>(blockAlign), 2);
    PutLittleEndian(out, static_cast<uint32_t>(bits), 2);
    out += "data";
    PutLittleEndian(out, static_cast<uint32_t>(data.size()), 4);
    out += data;
    return out;
}

size_t EndFrame(const std::vector<float>& stereo, size_t first, size_t frames) {
    size_t total = stereo.size() / 2;
    return frames == SIZE_MAX ? total : std::min(total, first + frames);
}

// libvorbisenc set up for one Ogg Vorbis stream (VBR at `quality`, the comment lines given), its
// three header packets already out on pages of their own, where audio starts afresh.
class VorbisEncoder {
public:
    VorbisEncoder(int channels, int rate, float quality, const std::vector<std::string>& comments, int serial) {
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
            vorbis_info_clear(&info);
            throw std::runtime_error("vorbis encoder refused the format");
        }
        vorbis_comment_init(&comment_);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, serial);
        ogg_packet header, emptyComments, codebooks;
        vorbis_analysis_headerout(&dsp, &comment_, &header, &emptyComments, &codebooks);
        ogg_stream_packetin(&stream, &header);
        std::string commentHeader = CommentHeader(emptyComments, comments);
        ogg_packet commentPacket = emptyComments;
        commentPacket.packet = reinterpret_cast<unsigned char*>(commentHeader.data());
        commentPacket.bytes = static_cast<long>(commentHeader.size());
        ogg_stream_packetin(&stream, &commentPacket);
        ogg_stream_packetin(&stream, &codebooks);
        setupHeader.assign(reinterpret_cast<const char*>(codebooks.packet), static_cast<size_t>(codebooks.bytes));
        // Room for the headers' pages, which the comments may make megabytes long.
        constexpr size_t kPageRoom = 64 * 1024;
        out.reserve(commentHeader.size() + static_cast<size_t>(codebooks.bytes) + kPageRoom);
        WritePages(true);
    }
    ~VorbisEncoder() {
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info);
    }
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;

    // Moves the stream's pages to `out`: with `flush` all it holds, the last page ending there;
    // else only the pages that are full.
    void WritePages(bool flush) {
        ogg_page page;
        while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
            out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
        }
    }

    // Encodes the blocks the samples written so far make up, handing each packet to `take`.
    template <typename Take>
    void TakePackets(Take take) {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) take(packet);
        }
    }

    vorbis_info info;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    std::string out;  // the file's pages so far
    std::string setupHeader;

private:
    // The comment header with `comments`, written as libvorbis writes it (type 3, "vorbis", the
    // vendor of its own header `empty`, the count, each comment after its length, the framing
    // bit), but in one piece: libvorbis grows its buffer by 256 bytes at a time, copying it each
    // time, which takes minutes for a header of megabytes under the address sanitizer.
    static std::string CommentHeader(const ogg_packet& empty, const std::vector<std::string>& comments) {
        constexpr size_t kVendorLengthAt = 7;
        constexpr size_t kVendorAt = 11;
        size_t vendor = 0;
        for (size_t i = kVendorAt; i-- > kVendorLengthAt;) vendor = (vendor << 8) | empty.packet[i];
        std::string out(reinterpret_cast<const char*>(empty.packet), kVendorAt + vendor);
        size_t bytes = out.size() + 5;
        for (const std::string& line : comments) bytes += 4 + line.size();
        out.reserve(bytes);
        PutLittleEndian(out, comments.size(), 4);
        for (const std::string& line : comments) {
            PutLittleEndian(out, line.size(), 4);
            out += line;
        }
        out.push_back(1);
        return out;
    }

    vorbis_comment comment_;
};

}  // namespace

double SineAt(int64_t frame, double frequency, int rate, double amplitude) {
    return amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(frame) / rate);
}

std::vector<int16_t> SineTone(int frames, double frequency, int rate, double amplitude, int channels) {
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int i = 0; i < frames; ++i) {
        auto value = static_cast<int16_t>(std::lround(SineAt(i, frequency, rate, amplitude) * 32767.0));
        for (int c = 0; c < channels; ++c) samples.push_back(value);
    }
    return samples;
}

std::string WavFile(const std::vector<int16_t>& samples, int channels, int rate) {
    std::string data;
    for (int16_t s : samples) PutLittleEndian(data, static_cast<uint16_t>(s), 2);
    return WavBytes(data, channels, rate, 16);
}

std::string Wav8File(const std::vector<uint8_t>& samples, int channels, int rate) {
    return WavBytes(std::string(samples.begin(), samples.end()), channels, rate, 8);
}

std::string OggVorbisFile(const std::vector<int16_t>& samples, int channels, int rate,
                          const std::vector<std::string>& comments, float quality) {
    VorbisEncoder encoder(channels, rate, quality, comments, 0x5EED);

    constexpr int kChunk = 1024;
    size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool finished = false;
    while (!finished) {
        int n = static_cast<int>(std::min<size_t>(kChunk, frames - done));
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&encoder.dsp, n);
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + static_cast<size_t>(i)) * static_cast<size_t>(channels) +
                                           static_cast<size_t>(c)] /
                                   32768.0f;
            }
            vorbis_analysis_wrote(&encoder.dsp, n);
            done += static_cast<size_t>(n);
        } else {
            vorbis_analysis_wrote(&encoder.dsp, 0);  // end of stream
        }
        encoder.TakePackets([&](ogg_packet& packet) {
            ogg_stream_packetin(&encoder.stream, &packet);
            encoder.WritePages(false);
            if (packet.e_o_s) finished = true;
        });
    }
    encoder.WritePages(true);
    return encoder.out;
}

std::string EncoderSetupHeader(int channels, int rate, float quality) {
    return VorbisEncoder(channels, rate, quality, {}, 1).setupHeader;
}

std::string SilentVorbisFile(int channels, int rate, int64_t frames, int64_t claimedFrames) {
    VorbisEncoder encoder(channels, rate, 0.0f, {}, 0x51E7);

    // Encode silence until a long block comes out between two others: repeated, each such
    // packet adds half a long block of silence.
    const long longBlock = vorbis_info_blocksize(&encoder.info, 1);
    std::string silent;
    int longInARow = 0;
    for (int round = 0; round < 16 && silent.empty(); ++round) {
        const int n = static_cast<int>(longBlock);
        float** buffer = vorbis_analysis_buffer(&encoder.dsp, n);
        for (int c = 0; c < channels; ++c) std::fill(buffer[c], buffer[c] + n, 0.0f);
        vorbis_analysis_wrote(&encoder.dsp, n);
        encoder.TakePackets([&](ogg_packet& packet) {
            longInARow = vorbis_packet_blocksize(&encoder.info, &packet) == longBlock ? longInARow + 1 : 0;
            if (longInARow >= 3 && silent.empty())
                silent.assign(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes));
        });
    }
    if (silent.empty()) throw std::runtime_error("vorbis encoder gave no silent long block");

    // The first packet gives no frames, each later one half a long block; the last packet's
    // position cuts the end to `frames` (or claims `claimedFrames`). It goes on a page of its own,
    // where a decoder reads the length from.
    const int64_t half = longBlock / 2;
    const int64_t packets = (frames + half - 1) / half + 1;
    for (int64_t k = 0; k < packets; ++k) {
        if (k + 1 == packets) encoder.WritePages(true);
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(silent.data());
        packet.bytes = static_cast<long>(silent.size());
        packet.packetno = 3 + k;
        packet.e_o_s = k + 1 == packets ? 1 : 0;
        packet.granulepos = k + 1 == packets ? (claimedFrames >= 0 ? claimedFrames : frames) : k * half;
        ogg_stream_packetin(&encoder.stream, &packet);
        encoder.WritePages(false);
    }
    encoder.WritePages(true);
    return encoder.out;
}

namespace {

constexpr size_t kOggPageHeaderBytes = 27;

// Calls `change` on the header of every Ogg page of `ogg` from byte `from` on, and renews each
// page's checksum.
template <typename Change>
void ChangeOggPages(std::string& ogg, size_t from, Change change) {
    for (size_t at = from; at + kOggPageHeaderBytes <= ogg.size();) {
        auto* header = reinterpret_cast<unsigned char*>(ogg.data() + at);
        const size_t segments = header[kOggPageHeaderBytes - 1];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += header[kOggPageHeaderBytes + i];
        change(header);
        ogg_page page{header, static_cast<long>(kOggPageHeaderBytes + segments),
                      header + kOggPageHeaderBytes + segments, static_cast<long>(body)};
        ogg_page_checksum_set(&page);
        at += kOggPageHeaderBytes + segments + body;
    }
}

// Writes `value` over the four bytes at `at`, lowest first.
void SetLittleEndian32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Bits packed from the lowest of each byte up, as Vorbis packs its headers.
class VorbisBits {
public:
    void Put(uint64_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used_ % 8 == 0) bytes_.push_back('\0');
            if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << (used_ % 8)));
            ++used_;
        }
    }
    void PutZeros(uint64_t bits) {
        used_ += bits;
        bytes_.resize(static_cast<size_t>((used_ + 7) / 8));
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    uint64_t used_ = 0;
};

// The values of a lattice codebook: the largest v whose power of the dimensions stays within the
// entries, found by halving the range.
uint32_t LatticeValueCount(uint32_t entries, uint32_t dimensions) {
    const auto within = [&](uint64_t v) {
        uint64_t power = 1;
        for (uint32_t i = 0; i < dimensions && power <= entries; ++i) power *= v;
        return power <= entries;
    };
    uint32_t low = 1, high = entries;
    while (low < high) {
        const uint32_t middle = low + (high - low + 1) / 2;
        if (within(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

int BitWidth(uint32_t v) {
    return static_cast<int>(std::bit_width(v));
}

void PutCodebook(VorbisBits& bits, const VorbisCodebookSpec& book) {
    bits.Put(0x564342, 24);  // its sync pattern
    bits.Put(book.dimensions, 16);
    bits.Put(book.entries, 24);
    bits.Put(1, 1);  // the lengths in order, in runs
    // A complete code of n codewords: 2^L - n of them L - 1 bits long and the rest L bits, where
    // 2^L is the least power of two not below n (one codeword alone is one bit long).
    const int longest = book.entries <= 2 ? 1 : BitWidth(book.entries - 1);
    const uint32_t shorter = book.entries <= 2 ? 0 : (1u << longest) - book.entries;
    uint32_t placed = 0;
    bits.Put(static_cast<uint32_t>(shorter > 0 ? longest - 2 : longest - 1), 5);
    if (shorter > 0) {
        bits.Put(shorter, BitWidth(book.entries));
        placed = shorter;
    }
    bits.Put(book.entries - placed, BitWidth(book.entries - placed));
    bits.Put(static_cast<uint32_t>(book.lookup), 4);
    if (book.lookup == 0) return;
    bits.Put(0, 32);  // the least value
    bits.Put(0, 32);  // the step between values
    bits.Put(0, 4);   // one bit a value
    bits.Put(0, 1);   // values not added up
    bits.PutZeros(book.lookup == 1 ? LatticeValueCount(book.entries, book.dimensions)
                                   : uint64_t{book.entries} * book.dimensions);
}

}  // namespace

std::string VorbisSetupHeader(const std::vector<VorbisCodebookSpec>& codebooks,
                              const std::vector<VorbisResidueSpec>& residues) {
    VorbisBits bits;
    bits.Put(codebooks.size() - 1, 8);
    for (const VorbisCodebookSpec& book : codebooks) PutCodebook(bits, book);
    bits.Put(0, 6);   // one time-domain transform,
    bits.Put(0, 16);  // a placeholder
    bits.Put(0, 6);   // one floor:
    bits.Put(1, 16);  // type 1,
    bits.Put(0, 5);   // no partitions,
    bits.Put(0, 2);   // multiplier 1,
    bits.Put(8, 4);   // its ends at 0 and 256
    bits.Put(residues.size() - 1, 6);
    for (const VorbisResidueSpec& residue : residues) {
        bits.Put(2, 16);  // type 2
        bits.Put(0, 24);  // from the first frequency
        bits.Put(0, 24);  // to none
        bits.Put(0, 24);  // partitions of one frequency
        bits.Put(residue.classes - 1, 6);
        bits.Put(static_cast<uint32_t>(residue.classbook), 8);
        for (uint32_t c = 0; c < residue.classes; ++c) bits.Put(0, 4);  // no stages
    }
    bits.Put(0, 6);   // one mapping:
    bits.Put(0, 16);  // type 0,
    bits.Put(0, 1);   // one submap,
    bits.Put(0, 1);   // no coupling,
    bits.Put(0, 2);   // reserved,
    bits.Put(0, 8);   // the submap's unused time transform,
    bits.Put(0, 8);   // floor 0
    bits.Put(0, 8);   // and residue 0
    bits.Put(0, 6);   // one mode:
    bits.Put(0, 1);   // short blocks,
    bits.Put(0, 16);  // window type 0,
    bits.Put(0, 16);  // transform type 0,
    bits.Put(0, 8);   // mapping 0
    bits.Put(1, 1);   // the framing bit
    return std::string("\x05vorbis", 7) + bits.Bytes();
}

std::string WithVorbisSetupHeader(const std::string& ogg, const std::string& setup) {
    // The first two headers, as libogg puts them together, and where the audio pages begin.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::copy(ogg.begin(), ogg.end(), ogg_sync_buffer(&sync, static_cast<long>(ogg.size())));
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    ogg_stream_state in;
    ogg_stream_init(&in, 0);
    std::vector<std::string> headers;
    size_t audioAt = 0;
    ogg_page page;
    while (headers.size() < 3 && ogg_sync_pageout(&sync, &page) == 1) {
        if (audioAt == 0) ogg_stream_reset_serialno(&in, ogg_page_serialno(&page));
        ogg_stream_pagein(&in, &page);
        audioAt += static_cast<size_t>(page.header_len + page.body_len);
        ogg_packet packet;
        while (headers.size() < 3 && ogg_stream_packetout(&in, &packet) == 1)
            headers.emplace_back(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes));
    }
    const int serial = in.serialno;
    ogg_stream_clear(&in);
    ogg_sync_clear(&sync);
    if (headers.size() < 3) throw std::runtime_error("no Vorbis headers to replace");
    headers[2] = setup;

    ogg_stream_state out;
    ogg_stream_init(&out, serial);
    std::string file;
    const auto flush = [&] {
        ogg_page written;
        while (ogg_stream_flush(&out, &written)) {
            file.append(reinterpret_cast<const char*>(written.header), static_cast<size_t>(written.header_len));
            file.append(reinterpret_cast<const char*>(written.body), static_cast<size_t>(written.body_len));
        }
    };
    for (size_t i = 0; i < headers.size(); ++i) {
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(headers[i].data());
        packet.bytes = static_cast<long>(headers[i].size());
        packet.b_o_s = i == 0 ? 1 : 0;
        packet.packetno = static_cast<ogg_int64_t>(i);
        ogg_stream_packetin(&out, &packet);
        if (i == 0) flush();  // the identification header alone on the first page
    }
    flush();
    uint32_t sequence = static_cast<uint32_t>(out.pageno);
    ogg_stream_clear(&out);
    const size_t audioFrom = file.size();
    file.append(ogg, audioAt);
    constexpr size_t kSequenceAt = 18;
    ChangeOggPages(file, audioFrom,
                   [&](unsigned char* header) { SetLittleEndian32(header + kSequenceAt, sequence++); });
    return file;
}

std::string WithOggSerial(const std::string& ogg, uint32_t serial) {
    constexpr size_t kSerialAt = 14;
    std::string out = ogg;
    ChangeOggPages(out, 0, [&](unsigned char* header) { SetLittleEndian32(header + kSerialAt, serial); });
    return out;
}

std::string ChainedOggFile(const std::vector<std::string>& links) {
    constexpr uint32_t kFirstSerial = 0xC4A1;
    std::string out;
    for (size_t i = 0; i < links.size(); ++i) out += WithOggSerial(links[i], kFirstSerial + static_cast<uint32_t>(i));
    return out;
}

std::vector<std::string> TypicalVorbisTags(int64_t loopStart, int64_t loopLength, size_t pictureBytes) {
    std::vector<std::string> tags = {"TITLE=Village at Dusk",   "ARTIST=Field Recordings Ensemble",
                                     "ALBUM=Original Soundtrack", "DATE=2019",
                                     "GENRE=Game",              "TRACKNUMBER=7",
                                     "COMMENT=Loops seamlessly",  "LOOPSTART=" + std::to_string(loopStart),
                                     "LOOPLENGTH=" + std::to_string(loopLength)};
    if (pictureBytes > 0) {
        // A FLAC picture block: type 3 (front cover), MIME type, empty description, 600 x 600 at 24
        // bits, then the picture's bytes (a JPEG's entropy-coded data looks like noise).
        constexpr uint32_t kFrontCover = 3;
        const std::string mime = "image/jpeg";
        std::string block;
        PutBigEndian(block, kFrontCover, 4);
        PutBigEndian(block, mime.size(), 4);
        block += mime;
        PutBigEndian(block, 0, 4);
        for (uint32_t field : {600u, 600u, 24u, 0u}) PutBigEndian(block, field, 4);
        PutBigEndian(block, pictureBytes, 4);
        uint32_t noise = 0x2545F491;
        for (size_t i = 0; i < pictureBytes; ++i) {
            noise = noise * 1664525u + 1013904223u;
            block.push_back(static_cast<char>(noise >> 24));
        }
        tags.push_back("METADATA_BLOCK_PICTURE=" + EncodeBase64(block.data(), block.size()));
    }
    return tags;
}

// --- MP3 ------------------------------------------------------------------------------------

namespace {

// A growing file in memory for libsndfile's writer.
struct MemoryOut {
    std::string bytes;
    sf_count_t pos = 0;
};

sf_count_t OutLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryOut*>(user)->bytes.size());
}
sf_count_t OutSeek(sf_count_t offset, int whence, void* user) {
    auto* out = static_cast<MemoryOut*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? out->pos
                            : whence == SEEK_END ? static_cast<sf_count_t>(out->bytes.size())
                                                 : 0;
    if (base + offset < 0) return -1;
    out->pos = base + offset;
    return out->pos;
}
sf_count_t OutRead(void* data, sf_count_t count, void* user) {
    auto* out = static_cast<MemoryOut*>(user);
    const sf_count_t size = static_cast<sf_count_t>(out->bytes.size());
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - out->pos));
    if (n > 0) std::copy_n(out->bytes.data() + out->pos, n, static_cast<char*>(data));
    out->pos += n;
    return n;
}
sf_count_t OutWrite(const void* data, sf_count_t count, void* user) {
    auto* out = static_cast<MemoryOut*>(user);
    const size_t end = static_cast<size_t>(out->pos + count);
    if (out->bytes.size() < end) out->bytes.resize(end);
    std::copy_n(static_cast<const char*>(data), count, out->bytes.data() + out->pos);
    out->pos += count;
    return count;
}
sf_count_t OutTell(void* user) {
    return static_cast<MemoryOut*>(user)->pos;
}

}  // namespace

std::string Mp3File(const std::vector<int16_t>& samples, int channels, int rate) {
    MemoryOut out;
    SF_VIRTUAL_IO io{OutLength, OutSeek, OutRead, OutWrite, OutTell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (file == nullptr) throw std::runtime_error("libsndfile cannot write MP3 here");
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    const sf_count_t written = sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    if (written != frames) throw std::runtime_error("libsndfile wrote a short MP3");
    return out.bytes;
}

// --- The committed fixtures -----------------------------------------------------------------

std::vector<int16_t> LoopOggTone() {
    return SineTone(kLoopOggFrames, 1000, kLoopOggRate, 0.5);
}

std::string LoopOggFixture() {
    // Low quality keeps the file small; a 1 kHz tone stays well inside what it keeps.
    constexpr float kQuality = 0.2f;
    return OggVorbisFile(LoopOggTone(), 1, kLoopOggRate,
                         {"LOOPSTART=" + std::to_string(kLoopOggLoopStart),
                          "LOOPLENGTH=" + std::to_string(kLoopOggLoopLength)},
                         kQuality);
}

std::string ToneWavFixture() {
    return WavFile(SineTone(kToneWavFrames, kToneWavHz, kToneWavRate, kToneWavAmplitude), 1, kToneWavRate);
}

std::string ThemeMidiFixture() {
    constexpr int kQuarter = 96;
    constexpr int kOrgan = 16;  // Drawbar Organ: a level that holds while a key is down
    MidiTrackWriter conductor;
    conductor.Tempo(0, 500000).Tempo(2 * kQuarter, 250000).EndOfTrack(2 * kQuarter);
    MidiTrackWriter organ;
    organ.Program(0, 0, kOrgan);
    for (int key : {60, 64, 67, 72}) organ.NoteOn(0, 0, key, 100).NoteOff(kQuarter, 0, key);
    organ.EndOfTrack(0);
    return MidiFile(1, kQuarter, {conductor, organ});
}

std::string SoundFixturePath(const std::string& name) {
    return std::string(GAME_SOURCE_DIR) + "/tests/fixtures/sound/" + name;
}

std::string ReadSoundFixture(const std::string& name) {
    std::ifstream in(SoundFixturePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- Measurements ---------------------------------------------------------------------------

double Rms(const std::vector<float>& stereo, int channel, size_t firstFrame, size_t frames) {
    size_t end = EndFrame(stereo, firstFrame, frames);
    if (end <= firstFrame) return 0;
    double sum = 0;
    for (size_t i = firstFrame; i < end; ++i) {
        double v = stereo[2 * i + static_cast<size_t>(channel)];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(end - firstFrame));
}

double Peak(const std::vector<float>& stereo, int channel, size_t firstFrame, size_t frames) {
    size_t end = EndFrame(stereo, firstFrame, frames);
    double peak = 0;
    for (size_t i = firstFrame; i < end; ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(stereo[2 * i + static_cast<size_t>(channel)])));
    return peak;
}

int RisingZeroCrossings(const std::vector<float>& stereo, int channel, size_t firstFrame, size_t frames) {
    size_t end = EndFrame(stereo, firstFrame, frames);
    int count = 0;
    for (size_t i = firstFrame + 1; i < end; ++i) {
        float before = stereo[2 * (i - 1) + static_cast<size_t>(channel)];
        float now = stereo[2 * i + static_cast<size_t>(channel)];
        if (before < 0 && now >= 0) ++count;
    }
    return count;
}

}  // namespace testsupport
