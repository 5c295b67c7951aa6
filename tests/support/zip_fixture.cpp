#include "support/zip_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "support/temp_folder.h"

namespace testsupport {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kLocalFlagOffset = 6;
constexpr size_t kCentralFlagOffset = 8;
constexpr uint16_t kUtf8NameFlag = 0x0800;

uint32_t Read32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

uint16_t Read16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string MakeZipWithTool(const std::vector<ZipSource>& files, bool stored) {
    TempFolder scratch;
    std::string names;
    for (const ZipSource& file : files) {
        scratch.Write("in/" + file.name, file.data);
        names += ' ';  // not " " + Quote(...): GCC 12 takes that for an overlapping copy (-Wrestrict)
        names += Quote(file.name);
    }
    const std::string command = "cd " + Quote(scratch / "in") + " && zip -q -X -D" + (stored ? " -0" : "") + " " +
                                Quote(scratch / "out.zip") + names;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("zip failed: " + command);
    return ReadFileText(scratch / "out.zip");
}

std::string RenameZipEntries(std::string zip, const std::string& from, const std::string& to) {
    if (from.size() != to.size()) throw std::invalid_argument("names must have the same length");
    for (size_t at = zip.find(from); at != std::string::npos; at = zip.find(from, at + to.size()))
        zip.replace(at, from.size(), to);
    return zip;
}

std::string MarkZipNamesUtf8(std::string zip) {
    for (size_t at = 0; at + 4 <= zip.size(); ++at) {
        const uint32_t signature = Read32(zip, at);
        size_t flag = 0;
        if (signature == kLocalHeader) flag = at + kLocalFlagOffset;
        else if (signature == kCentralHeader) flag = at + kCentralFlagOffset;
        else continue;
        zip[flag + 1] = static_cast<char>(zip[flag + 1] | (kUtf8NameFlag >> 8));
    }
    return zip;
}

std::string DamageZipEntryData(std::string zip, const std::string& name) {
    for (size_t at = 0; at + kLocalHeaderSize <= zip.size(); ++at) {
        if (Read32(zip, at) != kLocalHeader) continue;
        const uint16_t nameLength = Read16(zip, at + 26);
        const uint16_t extraLength = Read16(zip, at + 28);
        if (zip.compare(at + kLocalHeaderSize, nameLength, name) != 0) continue;
        const size_t data = at + kLocalHeaderSize + nameLength + extraLength;
        zip[data] = static_cast<char>(zip[data] ^ 0x55);
        return zip;
    }
    throw std::invalid_argument("no entry " + name);
}

}  // namespace testsupport
