#include "support/zip_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "support/deflate_writer.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace testsupport {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kLocalFlagOffset = 6;
constexpr size_t kCentralFlagOffset = 8;
constexpr uint16_t kUtf8NameFlag = 0x0800;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr uint32_t kZip64EndRecord = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
// The 64-bit end record after its signature and its own size field; "made by" and "needed" 4.5.
constexpr uint64_t kZip64EndRecordRest = 44;
constexpr uint16_t kZip64Version = 45;
// The marks of fields whose values stand in the 64-bit end record.
constexpr uint16_t kCountMark = 0xFFFF;
constexpr uint32_t kSizeMark = 0xFFFFFFFF;
// "Version needed to extract" 1.0 (stored data) and "made by" 2.0 on MS-DOS.
constexpr uint16_t kVersionNeeded = 10;
constexpr uint16_t kVersionMadeBy = 20;
// 1980-01-01 00:00 as an MS-DOS date and time.
constexpr uint16_t kDosDate = 0x0021;
constexpr uint16_t kDosTime = 0;

uint32_t Read32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

uint16_t Read16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// The fields that an entry's local header and its central directory record share, from the
// version needed to extract to the extra field's length: stored data, no extra field.
void PutEntryFields(std::string& out, const ZipSource& file) {
    const uint32_t size = static_cast<uint32_t>(file.data.size());
    PutLittleEndian(out, kVersionNeeded, 2);
    PutLittleEndian(out, 0, 2);  // flags
    PutLittleEndian(out, 0, 2);  // method: stored
    PutLittleEndian(out, kDosTime, 2);
    PutLittleEndian(out, kDosDate, 2);
    PutLittleEndian(out, Crc32(file.data.data(), file.data.size()), 4);
    PutLittleEndian(out, size, 4);  // compressed size: stored, the same
    PutLittleEndian(out, size, 4);  // uncompressed size
    PutLittleEndian(out, file.name.size(), 2);
    PutLittleEndian(out, 0, 2);  // extra field length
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

std::string MakeStoredZip(const std::vector<ZipSource>& files, std::optional<uint16_t> declaredCount,
                          std::optional<uint64_t> zip64Count) {
    if (files.size() > 0xFFFF) throw std::invalid_argument("more entries than a zip without zip64 holds");
    std::string zip;
    std::string central;
    for (const ZipSource& file : files) {
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        PutLittleEndian(zip, kLocalHeader, 4);
        PutEntryFields(zip, file);
        zip += file.name;
        zip += file.data;

        PutLittleEndian(central, kCentralHeader, 4);
        PutLittleEndian(central, kVersionMadeBy, 2);
        PutEntryFields(central, file);
        PutLittleEndian(central, 0, 2);  // comment length
        PutLittleEndian(central, 0, 2);  // disk number
        PutLittleEndian(central, 0, 2);  // internal attributes
        PutLittleEndian(central, 0, 4);  // external attributes
        PutLittleEndian(central, offset, 4);
        central += file.name;
    }
    uint32_t centralOffset = static_cast<uint32_t>(zip.size());
    uint32_t centralSize = static_cast<uint32_t>(central.size());
    zip += central;
    uint16_t count = declaredCount.value_or(static_cast<uint16_t>(files.size()));
    if (zip64Count) {
        const uint64_t recordOffset = zip.size();
        PutLittleEndian(zip, kZip64EndRecord, 4);
        PutLittleEndian(zip, kZip64EndRecordRest, 8);
        PutLittleEndian(zip, kZip64Version, 2);  // made by
        PutLittleEndian(zip, kZip64Version, 2);  // needed
        PutLittleEndian(zip, 0, 4);              // this disk
        PutLittleEndian(zip, 0, 4);              // the disk of the central directory
        PutLittleEndian(zip, *zip64Count, 8);    // entries on this disk
        PutLittleEndian(zip, *zip64Count, 8);    // entries in all
        PutLittleEndian(zip, centralSize, 8);
        PutLittleEndian(zip, centralOffset, 8);
        PutLittleEndian(zip, kZip64Locator, 4);
        PutLittleEndian(zip, 0, 4);  // the disk of the 64-bit end record
        PutLittleEndian(zip, recordOffset, 8);
        PutLittleEndian(zip, 1, 4);  // disks in all
        count = kCountMark;
        centralSize = centralOffset = kSizeMark;
    }
    PutLittleEndian(zip, kEndRecord, 4);
    PutLittleEndian(zip, 0, 2);      // this disk
    PutLittleEndian(zip, 0, 2);      // the disk of the central directory
    PutLittleEndian(zip, count, 2);  // entries on this disk
    PutLittleEndian(zip, count, 2);  // entries in all
    PutLittleEndian(zip, centralSize, 4);
    PutLittleEndian(zip, centralOffset, 4);
    PutLittleEndian(zip, 0, 2);  // comment length
    return zip;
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
