// pack_archive: packs a game's data folder into a ".zelk" archive, or writes an archive key file.
//
//   pack_archive FOLDER ARCHIVE [--generation 10|11|12|1000] [--key TEXT] [--kind KIND]
//                [--huffman-kb N] [--no-scramble] [--plain-head] [--code-page N]
//   pack_archive --key-file OUTPUT KEY [--refer-to-older]
//
// Without --key, generations 10, 11 and 12 use the key string that the runtime builds for them,
// so that the archive opens when the game starts; generation 1000 needs a key (and a key file
// beside the game). KIND is stored, lz, huffman, lz-huffman or auto (the default: LZ and Huffman
// for files above 64 bytes).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "data/archive_keys.h"
#include "support/archive_writer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pack_archive FOLDER ARCHIVE [--generation 10|11|12|1000] [--key TEXT]\n"
                 "                    [--kind stored|lz|huffman|lz-huffman|auto] [--huffman-kb N]\n"
                 "                    [--no-scramble] [--plain-head] [--code-page N]\n"
                 "       pack_archive --key-file OUTPUT KEY [--refer-to-older]\n");
    return 2;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--key-file") {
        if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != "--refer-to-older")) return Usage();
        if (!WriteBytes(args[1], testsupport::WriteArchiveKeyFile(args[2], args.size() == 4))) {
            std::fprintf(stderr, "pack_archive: cannot write %s\n", args[1].c_str());
            return 1;
        }
        return 0;
    }
    if (args.size() < 2) return Usage();
    testsupport::ArchiveWriterOptions options;
    std::string kind = "auto";
    bool keyGiven = false;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--generation" && hasValue) {
            options.generation = std::atoi(args[++i].c_str());
        } else if (a == "--key" && hasValue) {
            options.keyString = args[++i];
            keyGiven = true;
        } else if (a == "--kind" && hasValue) {
            kind = args[++i];
        } else if (a == "--huffman-kb" && hasValue) {
            options.huffmanKb = static_cast<uint8_t>(std::atoi(args[++i].c_str()));
        } else if (a == "--code-page" && hasValue) {
            options.codePage = static_cast<uint32_t>(std::atoi(args[++i].c_str()));
        } else if (a == "--no-scramble") {
            options.scramble = false;
        } else if (a == "--plain-head") {
            options.compressHead = false;
        } else {
            return Usage();
        }
    }
    if (options.generation != 10 && options.generation != 11 && options.generation != 12 && options.generation != 1000)
        return Usage();
    if (!keyGiven && options.generation != 1000) options.keyString = ArchiveKeyStringForGeneration(options.generation);

    std::function<testsupport::ArchiveEntryKind(const std::string&, size_t)> kindOf;
    using testsupport::ArchiveEntryKind;
    if (kind == "stored") kindOf = [](const std::string&, size_t) { return ArchiveEntryKind::Stored; };
    else if (kind == "lz") kindOf = [](const std::string&, size_t) { return ArchiveEntryKind::Lz; };
    else if (kind == "huffman") kindOf = [](const std::string&, size_t) { return ArchiveEntryKind::Huffman; };
    else if (kind == "lz-huffman") kindOf = [](const std::string&, size_t) { return ArchiveEntryKind::LzHuffman; };
    else if (kind != "auto") return Usage();

    if (!testsupport::PackFolderToArchive(args[0], args[1], options, kindOf)) {
        std::fprintf(stderr, "pack_archive: cannot pack %s into %s\n", args[0].c_str(), args[1].c_str());
        return 1;
    }
    return 0;
}
