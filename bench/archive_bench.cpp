// Decoding speed of archive entries (LZ + Huffman, as the editor stores most game files), with
// zlib's inflate of the same data as the yardstick. Figures are MB/s of decoded output.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/archive_format.h"
#include "data/archive_reader.h"
#include "support/archive_writer.h"
#include "support/temp_folder.h"

namespace archive_bench {

using Bytes = std::vector<uint8_t>;

// About 8 MiB shaped like a game's data folder: event-script text, map layers of tile numbers
// with long runs, and image-like rows (smooth gradients with noise).
const Bytes& GameLikeData() {
    // The static is filled by the lambda on the first call and shared by every later caller, so
    // the cost of building it falls once and outside the timed loops that use it.
    static const Bytes data = [] {
        constexpr size_t kSize = 8u << 20;
        // A fixed seed gives the same bytes on each run of a build, so figures from two runs can
        // be compared.
        std::mt19937 random(2024);
        Bytes out;
        out.reserve(kSize);
        const char* commands[] = {"Picture show", "Sound play", "Variable +=", "Message", "Wait", "Move route",
                                  "Common event call", "Database read"};
        // Each pass appends one whole block of a randomly chosen kind: 200 text lines, or 16,384
        // bytes for a map layer or image rows. The last block may run past kSize.
        while (out.size() < kSize) {
            switch (random() % 3) {
                case 0:  // script text
                    for (int line = 0; line < 200; ++line) {
                        const std::string text = std::string(commands[random() % 8]) + " [" +
                                                 std::to_string(random() % 1000) + "] \"Picture/Face" +
                                                 std::to_string(random() % 40) + ".png\"\r\n";
                        out.insert(out.end(), text.begin(), text.end());
                    }
                    break;
                case 1: {  // a map layer: int32 tile numbers in runs
                    uint32_t tile = random() % 2000;
                    for (int cell = 0; cell < 4096; ++cell) {
                        // A new number is drawn for about one cell in 12, so a run averages about
                        // 12 cells, or 48 bytes of a repeating four-byte pattern for the LZ stage
                        // to match.
                        if (random() % 12 == 0) tile = random() % 2000;
                        // Low byte first: tile 1500 (0x5DC) becomes DC 05 00 00.
                        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(tile >> (8 * k)));
                    }
                    break;
                }
                default: {  // image rows
                    int value = static_cast<int>(random() % 256);
                    for (int pixel = 0; pixel < 16384; ++pixel) {
                        // Each pixel moves by -3 to +3 from the one before. The cast to int comes
                        // before the subtraction because the generator's result is unsigned and
                        // would wrap below zero. The clamp holds the value in a byte: 254 + 3
                        // gives 255.
                        value = std::clamp(value + static_cast<int>(random() % 7) - 3, 0, 255);
                        out.push_back(static_cast<uint8_t>(value));
                    }
                    break;
                }
            }
        }
        // Cuts off the overshoot of the last block. The exact 8 MiB also divides evenly into the
        // 32 entries of GameLikeArchive.
        out.resize(kSize);
        return out;
    }();
    return data;
}

// The same data in three encodings. The lz bytes are both the input of the LZ benchmark and the
// expected output size of the Huffman one.
struct Encoded {
    Bytes lz;
    Bytes lzHuffman;
    Bytes zlib;
};

const Encoded& EncodedData() {
    static const Encoded encoded = [] {
        const Bytes& data = GameLikeData();
        Encoded e;
        e.lz = testsupport::EncodeArchiveLz(data);
        // Huffman coding is applied to the LZ output and not to the raw data, so decoding has to
        // undo Huffman first.
        e.lzHuffman = testsupport::EncodeArchiveHuffman(e.lz);
        // The size goes in as the buffer's capacity, here zlib's worst case for this length, and
        // compress2 replaces it with the length written. The second resize then trims the buffer
        // to that, which the ratio in BM_ZlibInflate relies on.
        uLongf size = compressBound(data.size());
        e.zlib.resize(size);
        compress2(e.zlib.data(), &size, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
        e.zlib.resize(size);
        return e;
    }();
    return encoded;
}

void BM_ArchiveLzHuffmanDecode(benchmark::State& state) {
    const Bytes& data = GameLikeData();
    const Encoded& e = EncodedData();
    // Both buffers have the exact decoded sizes and are allocated before the loop, so the timing
    // covers decoding alone.
    Bytes lz(e.lz.size()), out(data.size());
    for (auto _ : state) {
        // Reverse order of encoding: the Huffman stage fills lz, which the LZ stage then expands
        // into out. Swapping the two calls would feed each decoder the wrong format.
        ArchiveHuffmanDecode(e.lzHuffman.data(), e.lzHuffman.size(), lz.data(), lz.size());
        ArchiveLzDecode(lz.data(), lz.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Compared after the loop, so the check is not timed. It sees the output of the last pass.
    if (out != data) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    // Stored size over decoded size: 0.25 would mean that the entry takes a quarter of its
    // original space.
    state.counters["ratio"] = static_cast<double>(e.lzHuffman.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_ArchiveLzHuffmanDecode)->Unit(benchmark::kMillisecond);

// The LZ stage alone, starting from the bytes that the Huffman stage would deliver. Its rate
// counts the final 8 MiB, as the combined benchmark does, so the two can be compared directly.
void BM_ArchiveLzDecode(benchmark::State& state) {
    const Bytes& data = GameLikeData();
    const Encoded& e = EncodedData();
    Bytes out(data.size());
    for (auto _ : state) {
        ArchiveLzDecode(e.lz.data(), e.lz.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["ratio"] = static_cast<double>(e.lz.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_ArchiveLzDecode)->Unit(benchmark::kMillisecond);

void BM_ArchiveHuffmanDecode(benchmark::State& state) {
    const Encoded& e = EncodedData();
    Bytes out(e.lz.size());
    for (auto _ : state) {
        ArchiveHuffmanDecode(e.lzHuffman.data(), e.lzHuffman.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    // This stage puts out the LZ bytes, not the 8 MiB, so its MB/s is on a smaller base than the
    // other two decoders. To compare the stages, use the time per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.lz.size()));
}
BENCHMARK(BM_ArchiveHuffmanDecode)->Unit(benchmark::kMillisecond);

void BM_ArchiveXor(benchmark::State& state) {
    // A copy, because the call works in place and GameLikeData is shared by the other benchmarks.
    // Each pass goes on from the bytes that the previous one left.
    Bytes data = GameLikeData();
    const ArchiveKey key = MakeArchiveKey("benchmark key");
    for (auto _ : state) {
        XorArchiveData(data.data(), data.size(), 12345, key);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ArchiveXor)->Unit(benchmark::kMillisecond);

// The same bytes packed as a game's archive: 32 entries of 256 KiB, LZ + Huffman, scrambled with
// a key, written to a temporary file (removed at exit).
struct BenchArchive {
    // Empty when the file could not be written. The benchmarks test for this before they open it.
    std::string path;
    std::vector<std::string> entries;
    // One size for all entries, so a single buffer serves them all and a short read can be
    // noticed.
    size_t entrySize = 0;
    uint64_t headSize = 0;  // of the decoded head block
    ~BenchArchive() {
        // The error_code overload does not throw, so a file that is already gone cannot end the
        // program from a destructor.
        std::error_code error;
        if (!path.empty()) std::filesystem::remove(path, error);
    }
};
// Used both to write the archives and to open them, so the two sides cannot drift apart.
constexpr const char* kBenchKey = "benchmark key";

const BenchArchive& GameLikeArchive() {
    static const BenchArchive archive = [] {
        const Bytes& data = GameLikeData();
        constexpr size_t kEntries = 32;
        BenchArchive a;
        // 8,388,608 / 32 = 262,144 with no remainder. A count that does not divide the data would
        // leave its tail out of the archive.
        a.entrySize = data.size() / kEntries;
        testsupport::ArchiveWriter writer;
        for (size_t i = 0; i < kEntries; ++i) {
            a.entries.push_back("MapData/Map" + std::to_string(i) + ".mps");
            // Entry i holds the i-th slice: entry 1 covers bytes 262,144 up to 524,288.
            const auto begin = data.begin() + static_cast<std::ptrdiff_t>(i * a.entrySize);
            writer.AddFile(a.entries.back(), Bytes(begin, begin + static_cast<std::ptrdiff_t>(a.entrySize)),
                           testsupport::ArchiveEntryKind::LzHuffman);
        }
        testsupport::ArchiveWriterOptions options;
        options.keyString = kBenchKey;
        // The process id keeps two runs at the same time from writing, and at exit removing, the
        // same file.
        a.path = testsupport::RealTempDirectory() + "/archive_bench_" + std::to_string(::getpid()) + ".zelk";
        if (!writer.WriteFile(a.path, options)) a.path.clear();
        return a;
    }();
    return archive;
}

// Reads every entry of the archive; false when one fails.
bool ReadAllEntries(GameArchive& archive, const BenchArchive& a, Bytes& buffer) {
    for (const std::string& name : a.entries) {
        ArchiveEntryStream stream;
        // Open gives 0 on success, and Read runs only after that. Anything other than the full
        // entry size counts as a failure, so a truncated entry cannot pass as a fast one.
        if (stream.Open(archive, name, false) != 0 || stream.Read(buffer.data(), buffer.size()) != a.entrySize)
            return false;
        benchmark::DoNotOptimize(buffer.data());
    }
    return true;
}

// Streamed: the archive stays open; each entry's stored bytes are read, unscrambled and decoded.
void BM_ArchiveEntriesStreamed(benchmark::State& state) {
    const BenchArchive& a = GameLikeArchive();
    GameArchive archive;
    // Opened before the loop, so the head block's cost is not in the figure, unlike in the
    // whole-file benchmark.
    if (a.path.empty() || archive.OpenFromFile(a.path, kBenchKey) != 0) return state.SkipWithError("no archive");
    Bytes buffer(a.entrySize);
    for (auto _ : state)
        if (!ReadAllEntries(archive, a, buffer)) return state.SkipWithError("an entry failed");
    // 32 entries of 262,144 bytes make 8 MiB a pass, the same base as the in-memory decoding
    // benchmarks.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.entrySize * a.entries.size()));
}
BENCHMARK(BM_ArchiveEntriesStreamed)->Unit(benchmark::kMillisecond);

// Whole-file, counting the load: read into memory, unscramble every entry, then decode each.
void BM_ArchiveEntriesWholeFile(benchmark::State& state) {
    const BenchArchive& a = GameLikeArchive();
    if (a.path.empty()) return state.SkipWithError("no archive");
    Bytes buffer(a.entrySize);
    for (auto _ : state) {
        // Made anew in each pass, so that loading, and also releasing the archive, is part of the
        // time.
        GameArchive archive;
        // The load has to succeed before entries are read. The one message covers a failure of
        // either step.
        if (archive.OpenFromFileIntoMemory(a.path, kBenchKey, false) != 0 || !ReadAllEntries(archive, a, buffer))
            return state.SkipWithError("an entry failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.entrySize * a.entries.size()));
}
BENCHMARK(BM_ArchiveEntriesWholeFile)->Unit(benchmark::kMillisecond);

// The archive of a large game: 100,000 files in 100 folders, names of 40 Japanese characters in
// code page 932, the head block compressed and scrambled as the editor writes it. The entries are
// empty: opening reads and unpacks the head block only.
const BenchArchive& ManyNamesArchive() {
    static const BenchArchive archive = [] {
        std::string longName;
        // Four characters ten times over: 40 characters, which take 80 bytes in code page 932.
        for (int i = 0; i < 10; ++i) longName += "長い名前";
        testsupport::ArchiveWriter writer;
        // The number at the end keeps every name distinct, and its remainder picks the folder:
        // file 12345 goes into folder 45.
        for (int i = 0; i < 100000; ++i)
            writer.AddFile("Picture/" + std::to_string(i % 100) + "/" + longName + std::to_string(i) + ".png", Bytes{});
        testsupport::ArchiveWriterOptions options;
        options.keyString = kBenchKey;
        options.codePage = 932;
        // The entries list and entrySize stay empty here, as this archive is only opened and not
        // read through ReadAllEntries.
        BenchArchive a;
        a.path = testsupport::RealTempDirectory() + "/archive_bench_names_" + std::to_string(::getpid()) + ".zelk";
        if (!writer.WriteFile(a.path, options)) a.path.clear();
        a.headSize = writer.Layout().headSize;
        return a;
    }();
    return archive;
}

void BM_ArchiveOpenManyLongNames(benchmark::State& state) {
    const BenchArchive& a = ManyNamesArchive();
    if (a.path.empty()) return state.SkipWithError("no archive");
    for (auto _ : state) {
        // A fresh object per pass, so each one unpacks the head block again. Freeing the 100,000
        // names is timed too.
        GameArchive archive;
        if (archive.OpenFromFile(a.path, kBenchKey) != 0) return state.SkipWithError("the archive did not open");
    }
    state.counters["head MB"] = static_cast<double>(a.headSize) / 1e6;
}
BENCHMARK(BM_ArchiveOpenManyLongNames)->Unit(benchmark::kMillisecond);

// The yardstick: zlib's inflate of the same bytes.
void BM_ZlibInflate(benchmark::State& state) {
    const Bytes& data = GameLikeData();
    const Encoded& e = EncodedData();
    Bytes out(data.size());
    for (auto _ : state) {
        // Set again in each pass, because uncompress takes it as the buffer's capacity and
        // overwrites it with the length produced.
        uLongf size = out.size();
        uncompress(out.data(), &size, e.zlib.data(), e.zlib.size());
        benchmark::DoNotOptimize(out.data());
    }
    // The result code of uncompress is not looked at in the loop, so this comparison is what shows
    // a failed inflate.
    if (out != data) state.SkipWithError("inflated bytes differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["ratio"] = static_cast<double>(e.zlib.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace archive_bench
