// What opening a sound file costs on the game thread before it plays: the scan of an Ogg file's
// pages that comes before libvorbis reads it (every file, as long as it is), and finding the
// length of a FLAC file that does not give it (from its last frame, whatever its length).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio_decoder.h"
#include "platform/ogg_links.h"
#include "support/file_bytes.h"
#include "support/flac_writer.h"

namespace sound_bench {

using platform::audio_detail::OggPageChecksum;

constexpr uint8_t kBeginsStream = 0x02;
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

// The pages of an Ogg Vorbis file as the scan sees them: an identification header, a comment
// header of the usual tags, and `audioBytes` of music on pages of kPageBody, for each of `links`.
std::vector<uint8_t> OggPages(int links, size_t audioBytes) {
    std::string file;
    uint32_t noise = 1;
    for (int link = 0; link < links; ++link) {
        const uint32_t serial = 0x1000 + static_cast<uint32_t>(link);
        uint32_t sequence = 0;
        AppendPage(file, serial, sequence++, kBeginsStream, std::string("\x01vorbis", 7) + std::string(23, '\0'));
        std::string comments("\x03vorbis", 7);
        testsupport::PutLittleEndian(comments, 0, 4);
        testsupport::PutLittleEndian(comments, 10, 4);
        for (int i = 0; i < 10; ++i) {
            const std::string tag = "TAG" + std::to_string(i) + "=a value of a few words";
            testsupport::PutLittleEndian(comments, tag.size(), 4);
            comments += tag;
        }
        comments.push_back(1);
        AppendPage(file, serial, sequence++, 0, comments);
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
    const std::vector<uint8_t> file = OggPages(links, static_cast<size_t>(state.range(1)) << 20);
    for (auto _ : state) {
        const auto scanned = platform::audio_detail::ScanOggLinks(file.data(), file.size());
        if (!scanned || scanned->size() != static_cast<size_t>(links)) state.SkipWithError("the file was refused");
        benchmark::DoNotOptimize(scanned);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
// A piece of music (4 MiB), a long one (64 MiB), and the most links a file may have.
BENCHMARK(BM_ScanOggLinks)->Args({1, 4})->Args({1, 64})->Args({1024, 0})->Unit(benchmark::kMillisecond);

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
