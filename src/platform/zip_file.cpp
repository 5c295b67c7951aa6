#include "platform/zip_file.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <climits>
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

unzFile Handle(void* handle) { return static_cast<unzFile>(handle); }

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
    return std::unique_ptr<ZipReader>(new ZipReader(handle));
}

std::optional<uint64_t> ZipReader::DeclaredEntryCount() {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(Handle(handle_), &global) != UNZ_OK || global.number_entry == kZipCountUnknown)
        return std::nullopt;
    return global.number_entry;
}

ZipStep ZipReader::First() {
    CloseEntry();
    return StepResult(unzGoToFirstFile(Handle(handle_)));
}

ZipStep ZipReader::Next() {
    CloseEntry();
    return StepResult(unzGoToNextFile(Handle(handle_)));
}

bool ZipReader::Info(ZipEntryInfo& info) {
    unz_file_info64 raw{};
    std::vector<char> name(kZipNameLimit + 1, '\0');
    if (unzGetCurrentFileInfo64(Handle(handle_), &raw, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK) {
        return false;
    }
    info.name.assign(name.data(), std::min<size_t>(raw.size_filename, kZipNameLimit));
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
