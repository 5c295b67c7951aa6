// What start-up reads before it knows the archive key: the probe of an archive's header and
// the key files.
#include "data/archive_keys.h"
#include "data/archive_probe.h"
#include "fuzz/fuzz_target.h"
#include "support/archive_writer.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    ArchiveWriter writer;
    writer.AddFile("Game.dat", "settings");
    std::vector<fuzz::Seed> seeds;
    for (int generation : {10, 11, 12, 1000}) {
        ArchiveWriterOptions options;
        options.generation = generation;
        options.keyString = "key";
        seeds.push_back(writer.Write(options));
    }
    seeds.push_back(WriteArchiveKeyFile("a key string"));
    seeds.push_back(WriteArchiveKeyFile("", true));
    return seeds;
}

}  // namespace

FUZZ_TARGET(archive_probe, Seeds) {
    const int generation = ProbeArchive(fuzz::WriteFile("Probe.zelk", data, size));
    const bool keyFile = DecipherArchiveKeyFile(fuzz::Bytes(data, data + size)).has_value();
    return generation >= 10 || keyFile;
}
