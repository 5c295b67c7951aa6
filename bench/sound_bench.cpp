// What opening a sound file costs on the game thread before it plays: the scan of an Ogg file's
// pages that comes before libvorbis reads it (every file, as long as it is) with the check of its
// setup headers, what libvorbis builds from a setup header at the limit and the refusal of one
// beyond, and finding the length of a FLAC file that does not give it (from its last frame,
// whatever its length).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio_decoder.h"
#include "platform/ogg_links.h"
#include "platform/vorbis_setup.h"
#include "support/file_bytes.h"
#include "support/flac_writer.h"
#include "support/sound_writers.h"

namespace sound_bench {

using platform::audio_detail::OggPageChecksum;

constexpr size_t kPageBody = 4096;  // what encoders put on a page of music

// One Ogg page of `body` for stream `serial`, cut into lacing values (a packet ends at its end).
void AppendPage(std::string& out, uint32_t serial, uint32_t sequence, uint8_t flags, const std::string& body) {
    std::string page = "OggS";
    page.push_back('\0');
    page.push_back(static_cast<char>(flags));
    testsupport::PutLittleEndian(page, 0, 8);  // granule position
    testsupport::PutLittleEndian(page, serial, 4);
    testsupport::PutLittleEndian(page, sequence, 4);
    testsupport::PutLittleEndian(page, 0, 4);  // checksum, below
    const size_t segments = body.size() / 255 + 1;
    page.push_back(static_cast<char>(segments));
    for (size_t i = 0; i + 1 < segments; ++i) page.push_back(static_cast<char>(255));
    page.push_back(static_cast<char>(body.size() % 255));
    page += body;
    std::string checksum;
    testsupport::PutLittleEndian(checksum, OggPageChecksum(reinterpret_cast<const uint8_t*>(page.data()), page.size()),
                                 4);
    page.replace(22, 4, checksum);
    out += page;
}

// The header pages of libvorbisenc's largest headers for `channels` (q10 5.1 at 48 kHz, or q0
// mono at 96 kHz), with the usual tags; `pages` is their count.
std::string RealHeaderPages(int channels, uint32_t& pages) {
    const int rate = channels == 1 ? 96000 : 48000;
    const std::string file =
        testsupport::OggVorbisFile(testsupport::SineTone(rate / 10, 441, rate, 0.5, channels), channels, rate,
                                   testsupport::TypicalVorbisTags(0, rate / 10), channels == 1 ? 0.0f : 1.0f);
    constexpr size_t kHeaderBytes = 27;
    size_t at = 0;
    int packets = 0;
    for (pages = 0; packets < 3; ++pages) {
        const size_t segments = static_cast<uint8_t>(file[at + kHeaderBytes - 1]);
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            const auto lacing = static_cast<uint8_t>(file[at + kHeaderBytes + i]);
            body += lacing;
            if (lacing < 255) ++packets;
        }
        at += kHeaderBytes + segments + body;
    }
    return file.substr(0, at);
}

// The pages of an Ogg Vorbis file as the scan sees them: `links` links, each the headers of
// RealHeaderPages for `channels` and `audioBytes` of music on pages of kPageBody.
std::vector<uint8_t> OggPages(int links, int channels, size_t audioBytes) {
    uint32_t headerPages = 0;
    const std::string headers = RealHeaderPages(channels, headerPages);
    std::string file;
    uint32_t noise = 1;
    for (int link = 0; link < links; ++link) {
        const uint32_t serial = 0x1000 + static_cast<uint32_t>(link);
        uint32_t sequence = headerPages;
        file += testsupport::WithOggSerial(headers, serial);
        for (size_t done = 0; done < audioBytes; done += kPageBody) {
            std::string body(kPageBody - 1, '\0');
            for (char& c : body) {
                noise = noise * 1664525u + 1013904223u;
                c = static_cast<char>(noise >> 24);
            }
            AppendPage(file, serial, sequence++, 0, body);
        }
    }
    return std::vector<uint8_t>(file.begin(), file.end());
}

void BM_ScanOggLinks(benchmark::State& state) {
    const int links = static_cast<int>(state.range(0));
    const std::vector<uint8_t> file =
        OggPages(links, static_cast<int>(state.range(1)), static_cast<size_t>(state.range(2)) << 20);
    for (auto _ : state) {
        const auto scanned = platform::audio_detail::ScanOggLinks(file.data(), file.size());
        if (!scanned || scanned->size() != static_cast<size_t>(links)) state.SkipWithError("the file was refused");
        benchmark::DoNotOptimize(scanned);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
// A piece of 5.1 music (4 MiB), a long one (64 MiB), and the most links a file may have (mono: the
// setup headers of 1,024 links of 5.1 are beyond what a file may declare).
BENCHMARK(BM_ScanOggLinks)->Args({1, 6, 4})->Args({1, 6, 64})->Args({1024, 1, 0})->Unit(benchmark::kMillisecond);

// The check of libvorbisenc's largest setup header alone (49 codebooks, 105,385 cells), as the
// scan makes it for each link.
void BM_ReadVorbisSetupCost(benchmark::State& state) {
    const std::string header = testsupport::EncoderSetupHeader(6, 48000, 1.0f);
    for (auto _ : state) {
        const auto cost =
            platform::audio_detail::ReadVorbisSetupCost(reinterpret_cast<const uint8_t*>(header.data()), header.size());
        if (!cost) state.SkipWithError("the header was refused");
        benchmark::DoNotOptimize(cost);
    }
}
BENCHMARK(BM_ReadVorbisSetupCost)->Unit(benchmark::kMicrosecond);

// Opening a short link and decoding its first frame, which makes libvorbis build its tables: with
// a setup header of as many cells as one may hold, all codewords of 256 codebooks (the costliest
// form), and with one of 256 codebooks of 4,095 entries of 4,095 dimensions (16 GiB of values and
// over a minute before the check), which is refused from its pages.
void BM_OpenCraftedVorbisSetup(benchmark::State& state) {
    using testsupport::VorbisCodebookSpec;
    const bool beyond = state.range(0) != 0;
    constexpr auto kPerBook = static_cast<uint32_t>(platform::audio_detail::kMaxVorbisSetupCells / 256);
    std::vector<VorbisCodebookSpec> books(256, VorbisCodebookSpec{1, kPerBook, 0});
    books.back().entries -= 2;  // room for the residue's two cells
    if (beyond) books.assign(256, VorbisCodebookSpec{4095, 4095, 1});
    const std::string file = testsupport::WithVorbisSetupHeader(
        testsupport::OggVorbisFile(testsupport::SineTone(2205, 441, 22050, 0.25), 1, 22050, {}, 0.0f),
        testsupport::VorbisSetupHeader(books, {{1, 0}}));
    const auto image = std::make_shared<const std::vector<uint8_t>>(file.begin(), file.end());
    for (auto _ : state) {
        const auto reader = platform::audio_detail::OpenPcmReader(image);
        if (static_cast<bool>(reader) == beyond) {
            state.SkipWithError(beyond ? "the file was read" : "the file was refused");
        }
        int16_t frame[2];
        if (reader) benchmark::DoNotOptimize(reader->ReadStereo(frame, 1));
    }
}
BENCHMARK(BM_OpenCraftedVorbisSetup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Thirteen minutes of stereo at 44.1 kHz in blocks of the largest size, the length not given:
// opening it reads the length from the last frame instead of decoding the file.
void BM_OpenFlacOfUnknownLength(benchmark::State& state) {
    constexpr int kRate = 44100;
    const int blocks = 13 * 60 * kRate / testsupport::kFlacMaxBlockFrames + 1;
    const std::string file = testsupport::ConstantFlacFile(2, kRate, testsupport::kFlacMaxBlockFrames,
                                                           std::vector<int16_t>(static_cast<size_t>(blocks), 1000), false);
    const auto image = std::make_shared<const std::vector<uint8_t>>(file.begin(), file.end());
    for (auto _ : state) {
        const auto reader = platform::audio_detail::OpenPcmReader(image);
        if (!reader) state.SkipWithError("the file was refused");
        benchmark::DoNotOptimize(reader);
    }
}
BENCHMARK(BM_OpenFlacOfUnknownLength)->Unit(benchmark::kMicrosecond);

}  // namespace sound_bench
