#include "platform/zip_file.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {
namespace {

// General-purpose flag bits of a zip entry.
constexpr unsigned long kZipFlagEncrypted = 0x0001;
constexpr unsigned long kZipFlagUtf8Name = 0x0800;
// The count of entries that the library takes for "walk to the end of the list" (its own check
// for the end of the list is skipped for it).
constexpr uint64_t kZipCountUnknown = 0xFFFF;
// The name length field of a zip entry is 16 bits wide.
constexpr size_t kZipNameLimit = 0xFFFF;

// The records that end an archive: the end record, and the 64-bit extension's end record and the
// locator that points at it. The library looks for the last signature within the last 64 KiB.
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint64_t kEndSearchBytes = 0xFFFF;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndRecordSize = 56;
// Where the fields sit: the list's size and offset in the end record and in the 64-bit one, and
// the 64-bit end record's offset in the locator.
constexpr size_t kEndListSizeAt = 12, kEndListOffsetAt = 16;
constexpr size_t kZip64ListSizeAt = 40, kZip64ListOffsetAt = 48;
constexpr size_t kLocatorDiskAt = 4, kLocatorRecordOffsetAt = 8, kLocatorDisksAt = 16;
// A central header before its name, extra field and comment.
constexpr uint64_t kCentralHeaderSize = 46;

unzFile Handle(void* handle) { return static_cast<unzFile>(handle); }

uint64_t LittleEndian(const uint8_t* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// `size` bytes at `offset` of the file; false when they are not all there.
bool ReadAt(std::FILE* file, uint64_t offset, uint8_t* out, size_t size) {
    return offset <= static_cast<uint64_t>(INT64_MAX) && ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, size, file) == size;
}

// The offset of the last `signature` within the last kEndSearchBytes of the file (`tail`, which
// starts at `tailStart`), as the library finds it.
std::optional<uint64_t> LastSignature(const std::vector<uint8_t>& tail, uint64_t tailStart, uint32_t signature) {
    for (size_t i = tail.size(); i >= 4; --i)
        if (LittleEndian(&tail[i - 4], 4) == signature) return tailStart + i - 4;
    return std::nullopt;
}

// Where the archive's list of entries begins and ends, read from the end records as the library
// reads them (the 64-bit one first); nothing when they cannot be read.
std::optional<std::pair<uint64_t, uint64_t>> ListBounds(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFileStream(path), std::fclose);
    if (!file || ::fseeko(file.get(), 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ::ftello(file.get());
    if (end < 0) return std::nullopt;
    const uint64_t size = static_cast<uint64_t>(end);
    const uint64_t tailStart = size - std::min(size, kEndSearchBytes);
    std::vector<uint8_t> tail(static_cast<size_t>(size - tailStart));
    if (!ReadAt(file.get(), tailStart, tail.data(), tail.size())) return std::nullopt;
    uint8_t record[kZip64EndRecordSize];
    if (const std::optional<uint64_t> locator = LastSignature(tail, tailStart, kZip64LocatorSignature)) {
        uint8_t fields[kZip64LocatorSize];
        // One disk only, as the library takes it.
        if (ReadAt(file.get(), *locator, fields, sizeof fields) && LittleEndian(fields + kLocatorDiskAt, 4) == 0 &&
            LittleEndian(fields + kLocatorDisksAt, 4) == 1) {
            const uint64_t at = LittleEndian(fields + kLocatorRecordOffsetAt, 8);
            if (ReadAt(file.get(), at, record, kZip64EndRecordSize) &&
                LittleEndian(record, 4) == kZip64EndRecordSignature) {
                const uint64_t listStart = LittleEndian(record + kZip64ListOffsetAt, 8);
                const uint64_t listSize = LittleEndian(record + kZip64ListSizeAt, 8);
                if (listSize > UINT64_MAX - listStart) return std::nullopt;
                return std::pair{listStart, listStart + listSize};
            }
        }
    }
    const std::optional<uint64_t> endRecord = LastSignature(tail, tailStart, kEndRecordSignature);
    if (!endRecord || !ReadAt(file.get(), *endRecord, record, kEndRecordSize)) return std::nullopt;
    const uint64_t listStart = LittleEndian(record + kEndListOffsetAt, 4);
    return std::pair{listStart, listStart + LittleEndian(record + kEndListSizeAt, 4)};
}

// Opens the archive for the library's stdio functions through our own read open: a plain file
// only, never waiting on a pipe, never taking a terminal as ours. Archives are only read.
voidpf ZCALLBACK OpenArchiveToRead(voidpf /*opaque*/, const void* path, int /*mode*/) {
    return path != nullptr ? OpenFileStream(static_cast<const char*>(path)) : nullptr;
}

ZipStep StepResult(int code) {
    if (code == UNZ_OK) return ZipStep::Entry;
    return code == UNZ_END_OF_LIST_OF_FILE ? ZipStep::End : ZipStep::Damaged;
}

}  // namespace

ZipReader::~ZipReader() {
    if (entryOpen_) unzCloseCurrentFile(Handle(handle_));
    unzClose(Handle(handle_));
}

std::unique_ptr<ZipReader> ZipReader::Open(const std::string& path) {
    zlib_filefunc64_def functions{};
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = OpenArchiveToRead;
    unzFile handle = unzOpen2_64(path.c_str(), &functions);
    if (handle == nullptr) return nullptr;
    std::unique_ptr<ZipReader> reader(new ZipReader(handle));
    unz_global_info64 global{};
    reader->countUnknown_ = unzGetGlobalInfo64(handle, &global) == UNZ_OK && global.number_entry == kZipCountUnknown;
    if (reader->countUnknown_) {
        if (const auto bounds = ListBounds(path)) {
            reader->listStart_ = bounds->first;
            reader->listEnd_ = bounds->second;
        }
    }
    return reader;
}

std::optional<uint64_t> ZipReader::DeclaredEntryCount() {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(Handle(handle_), &global) != UNZ_OK || global.number_entry == kZipCountUnknown)
        return std::nullopt;
    return global.number_entry;
}

ZipStep ZipReader::First() {
    CloseEntry();
    if (countUnknown_ && listStart_ && *listStart_ >= *listEnd_) return ZipStep::End;
    return StepResult(unzGoToFirstFile(Handle(handle_)));
}

ZipStep ZipReader::Next() {
    CloseEntry();
    if (countUnknown_ && listEnd_) {
        // A header that would run past the list's end is no entry of it.
        if (const std::optional<uint64_t> next = NextEntryOffset(); next && *next >= *listEnd_)
            return *next == *listEnd_ ? ZipStep::End : ZipStep::Damaged;
    }
    return StepResult(unzGoToNextFile(Handle(handle_)));
}

std::optional<uint64_t> ZipReader::NextEntryOffset() {
    unz64_file_pos position{};
    unz_file_info64 raw{};
    if (unzGetFilePos64(Handle(handle_), &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(Handle(handle_), &raw, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::nullopt;
    // Each part at most 64 KiB: no sum here can overflow unless the position is near the top.
    const uint64_t header = kCentralHeaderSize + raw.size_filename + raw.size_file_extra + raw.size_file_comment;
    if (position.pos_in_zip_directory > UINT64_MAX - header) return std::nullopt;
    return position.pos_in_zip_directory + header;
}

bool ZipReader::Info(ZipEntryInfo& info) {
    unz_file_info64 raw{};
    // One buffer for every entry: an archive of many entries makes no buffer each.
    if (nameBuffer_.empty()) nameBuffer_.resize(kZipNameLimit + 1);
    if (unzGetCurrentFileInfo64(Handle(handle_), &raw, nameBuffer_.data(), static_cast<uLong>(nameBuffer_.size()),
                                nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    info.name.assign(nameBuffer_.data(), std::min<size_t>(raw.size_filename, kZipNameLimit));
    info.utf8Name = (raw.flag & kZipFlagUtf8Name) != 0;
    info.encrypted = (raw.flag & kZipFlagEncrypted) != 0;
    info.uncompressedSize = raw.uncompressed_size;
    return true;
}

bool ZipReader::OpenEntry() {
    CloseEntry();
    entryOpen_ = unzOpenCurrentFile(Handle(handle_)) == UNZ_OK;
    return entryOpen_;
}

int64_t ZipReader::ReadEntry(void* buffer, size_t size) {
    if (!entryOpen_) return kZipReadError;
    // minizip counts in unsigned int and answers in int.
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, INT_MAX));
    const int n = unzReadCurrentFile(Handle(handle_), buffer, chunk);
    if (n < 0) return kZipReadError;
    return n;
}

bool ZipReader::CloseEntry() {
    if (!entryOpen_) return true;
    entryOpen_ = false;
    // minizip compares the CRC here, once the entry was read to its end.
    return unzCloseCurrentFile(Handle(handle_)) == UNZ_OK;
}

}  // namespace platform
