/*
 * Finds and reads files inside an archive whose head block holds names, file entries and folder
 * entries, linked by offsets. Opening checks the header, then unscrambles and if need be
 * decompresses the head block; the data stays on disk or is held whole in memory. Lookups start
 * from one shared current folder, which the queries restore afterwards. A stream takes a found
 * entry and either decodes it whole or reads it in place, and it keeps a pointer to its archive,
 * which must stay open meanwhile. A background read is settled by the next call that needs its
 * bytes.
 */
#include "data/archive_reader.h"

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "platform/files.h"

namespace {

// Sums the stored lengths chosen for compressed head blocks, over all archives. Relaxed order is
// enough, as no other data is published through the counter.
std::atomic<uint64_t> HeadBytesRead{0};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Folder chains longer than this are taken as damage (a loop of parent links).
constexpr int kMaxFolderDepth = 1024;

bool SeekTo(std::FILE* file, uint64_t offset) {
    // The range is tested before the cast, since off_t is signed and a larger offset could turn
    // negative.
    return offset <= static_cast<uint64_t>(INT64_MAX) && ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Succeeds when the full size arrives. A short read is a failure, though part of the destination
// may be written by then.
bool ReadAt(std::FILE* file, uint64_t offset, void* destination, size_t size) {
    if (!SeekTo(file, offset)) return false;
    return std::fread(destination, 1, size, file) == size;
}

// The size of an open file, or nullopt.
std::optional<uint64_t> SizeOf(std::FILE* file) {
    // Leaves the position at the end of the file, so a caller has to seek before it reads; ReadAt
    // does.
    if (::fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
    const off_t size = ::ftello(file);
    if (size < 0) return std::nullopt;
    return static_cast<uint64_t>(size);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    ArchiveFileHandle file(platform::OpenFileStream(path));
    if (!file) return std::nullopt;
    const std::optional<uint64_t> size = SizeOf(file.get());
    if (!size || *size > SIZE_MAX) return std::nullopt;
    // The size is whatever the file has, so memory may not suffice. That becomes an ordinary
    // failure here; from the background load it would otherwise be thrown out of the future's
    // get().
    try {
        std::vector<uint8_t> bytes(static_cast<size_t>(*size));
        if (!ReadAt(file.get(), 0, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Whether the character at pos is the one-byte (or one-unit) character `c`.
bool IsCharAt(uint32_t codePage, std::string_view text, size_t pos, char c) {
    const size_t length = ArchiveCharLength(codePage, text, pos);
    if (length == 0) return false;
    // The length is tested along with the byte, because a byte of a longer character can have the
    // same value as "*" or "?". In UTF-16 "*" is 2A 00 in little-endian order and 00 2A in
    // big-endian order.
    if (codePage == kArchiveUtf16LeCodePage) return length == 2 && text[pos] == c && text[pos + 1] == 0;
    if (codePage == kArchiveUtf16BeCodePage) return length == 2 && text[pos] == 0 && text[pos + 1] == c;
    return length == 1 && text[pos] == c;
}

// Steps by whole characters, so that a later byte of a multi-byte character is not taken for a
// separator.
bool HasSeparator(uint32_t codePage, std::string_view text) {
    for (size_t pos = 0; pos < text.size(); pos += ArchiveCharLength(codePage, text, pos))
        if (IsArchiveSeparatorAt(codePage, text, pos)) return true;
    return false;
}

}  // namespace

// These two are variables that start at the constants. They are read anew at each check, so a
// changed value counts from the next open on.
uint64_t ArchiveUnpackFloor = kArchiveUnpackFloor;
uint64_t ArchiveHeadLimit = kArchiveHeadLimit;

uint64_t ArchiveHeadBytesRead() { return HeadBytesRead.load(std::memory_order_relaxed); }

// Judges an entry by its claimed size before it is decoded. Sizes up to the floor pass whatever
// their stored length. Above it, were the ratio 10, a size of 25 would need at least 25 / 10 + 1 =
// 3 stored bytes.
bool ArchiveUnpackAllowed(uint64_t size, uint64_t storedLength) {
    // The size over the ratio, rounded up: no product that could overflow.
    const uint64_t leastStored = size / kArchiveMaxUnpackRatio + (size % kArchiveMaxUnpackRatio != 0 ? 1 : 0);
    return size <= ArchiveUnpackFloor || storedLength >= leastStored;
}

// Reads from the file's current position, which is taken before the read moves it because it
// serves as the key position when the caller passes kArchiveNone. With a null key the bytes stay
// as read. After a short read the result is false and nothing is unscrambled.
bool ReadArchiveBlock(void* destination, size_t size, uint64_t keyPosition, std::FILE* file, const ArchiveKey* key) {
    const off_t offset = ::ftello(file);
    if (offset < 0 || std::fread(destination, 1, size, file) != size) return false;
    if (key)
        XorArchiveData(static_cast<uint8_t*>(destination), size,
                       keyPosition == kArchiveNone ? static_cast<uint64_t>(offset) : keyPosition, *key);
    return true;
}

// Brings a name into the form the head block stores, so that NameMatches can compare length, sum
// and bytes directly.
ArchiveLookupName MakeArchiveLookupName(uint32_t codePage, std::string_view component) {
    ArchiveLookupName name;
    name.words = UpperCaseArchiveName(codePage, component);
    uint16_t sum = 0;
    // The sum wraps at 16 bits. Going through uint8_t keeps bytes of 0x80 and above positive where
    // char is signed.
    for (char c : name.words) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
    name.checkSum = sum;
    // Counts units of four bytes with at least one zero byte at the end: 5 bytes give (5 + 4) / 4
    // = 2 units, or 8 bytes, and 4 bytes also give 2 units, so that a full unit is still followed
    // by zeros.
    name.units = static_cast<uint16_t>((name.words.size() + 4) / 4);
    name.words.resize(size_t{name.units} * 4, '\0');
    return name;
}

ArchiveFindPath SplitArchiveFindPath(uint32_t codePage, std::string_view patternPath) {
    size_t split = std::string_view::npos;
    for (size_t pos = 0; pos < patternPath.size(); pos += ArchiveCharLength(codePage, patternPath, pos))
        if (IsArchiveSeparatorAt(codePage, patternPath, pos, true)) split = pos;
    ArchiveFindPath result;
    if (split == std::string_view::npos) {
        result.pattern = UpperCaseArchiveName(codePage, patternPath);
    } else {
        result.folder = UpperCaseArchiveName(codePage, patternPath.substr(0, split));
        result.pattern =
            UpperCaseArchiveName(codePage, patternPath.substr(split + ArchiveCharLength(codePage, patternPath, split)));
    }
    return result;
}

bool MatchArchiveWildcard(uint32_t codePage, std::string_view pattern, std::string_view name) {
    // Glob matching with one remembered "*": on a mismatch the last "*" takes one more character.
    size_t p = 0, n = 0;
    // For "*B" against "ABAB" the star first takes nothing, then "A" after the mismatch. "B"
    // matches, but the pattern ends with two characters left, so the star takes "AB" and then
    // "ABA", and the last "B" completes the match.
    size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && IsCharAt(codePage, pattern, p, '*')) {
            while (p < pattern.size() && IsCharAt(codePage, pattern, p, '*')) p += ArchiveCharLength(codePage, pattern, p);
            // A run of stars counts as one. The star starts out matching no characters, and
            // starName marks how far it has reached.
            starPattern = p;
            starName = n;
            continue;
        }
        if (p < pattern.size()) {
            const size_t pl = ArchiveCharLength(codePage, pattern, p);
            const size_t nl = ArchiveCharLength(codePage, name, n);
            if (IsCharAt(codePage, pattern, p, '?') || (pl == nl && pattern.substr(p, pl) == name.substr(n, nl))) {
                p += pl;
                n += nl;
                continue;
            }
        }
        // Without a star to fall back on, a mismatch is final.
        if (starPattern == std::string_view::npos) return false;
        starName += ArchiveCharLength(codePage, name, starName);
        n = starName;
        p = starPattern;
    }
    while (p < pattern.size() && IsCharAt(codePage, pattern, p, '*')) p += ArchiveCharLength(codePage, pattern, p);
    // Stars left over match nothing, so "A*" fits "A"; anything else left in the pattern, as in
    // "A?", makes the match fail.
    return p == pattern.size();
}

// ---------------------------------------------------------------------------------------------
// GameArchive

int GameArchive::OpenFromFile(const std::string& path, std::optional<std::string_view> keyString) {
    // An archive that is already open is left untouched; Close has to come first.
    if (open_) return -1;
    // Only a missing key string takes the default. An empty one that was passed in is used as it
    // is.
    keyString_ = std::string(keyString ? *keyString : kArchiveKeyPadding).substr(0, kArchiveKeyStringMax);
    key_ = MakeArchiveKey(keyString_);
    ArchiveFileHandle file(platform::OpenFileStream(path));
    if (!file) return -1;
    const std::optional<uint64_t> size = SizeOf(file.get());
    if (!size) return -1;
    // Has to be set before LoadHead, which checks its reads against it.
    fileSize_ = *size;
    if (LoadHead(file.get(), nullptr) != 0) {
        Close();
        return -1;
    }
    // The handle and the open flag are set only after the head block has passed its checks, so a
    // failed open leaves the object closed.
    file_ = std::move(file);
    path_ = path;
    wholeFile_ = false;
    currentFolder_ = 0;
    open_ = true;
    return 0;
}

int GameArchive::OpenFromFileIntoMemory(const std::string& path, std::optional<std::string_view> keyString,
                                        bool async) {
    if (open_) return -1;
    keyString_ = std::string(keyString ? *keyString : kArchiveKeyPadding).substr(0, kArchiveKeyStringMax);
    key_ = MakeArchiveKey(keyString_);
    if (!async) {
        std::optional<std::vector<uint8_t>> image = ReadWholeFile(path);
        if (!image) return -1;
        fileSize_ = image->size();
        if (LoadHead(nullptr, &*image) != 0) {
            Close();
            return -1;
        }
        // LoadHead worked from the local image, which moves into the member only now;
        // UnscrambleAllEntries changes image_ and so has to follow.
        image_ = std::move(*image);
        path_ = path;
        wholeFile_ = true;
        open_ = true;
        // The entries are unscrambled once for the whole image, which lets streams copy from it
        // later without a key.
        if (!noKey_ && UnscrambleAllEntries(0) != 0) {
            Close();
            return -1;
        }
        return 0;
    }
    // In the background only the bulk is read; the header and head block are checked now, so that
    // a file that is no archive fails the open at once.
    ArchiveFileHandle file(platform::OpenFileStream(path));
    if (!file) return -1;
    const std::optional<uint64_t> size = SizeOf(file.get());
    if (!size) return -1;
    fileSize_ = *size;
    if (LoadHead(file.get(), nullptr) != 0) {
        Close();
        return -1;
    }
    path_ = path;
    wholeFile_ = true;
    // The archive counts as open while image_ is still empty. Lookups therefore call
    // CompletePendingLoad first.
    open_ = true;
    // The task has its own copy of the path and touches no member, so this object needs no lock
    // while it runs.
    pendingLoad_ = std::async(std::launch::async, [path] { return ReadWholeFile(path); });
    loadPending_ = true;
    return 0;
}

// Blocks until the background read has ended; without a pending load it does nothing. A failure is
// not returned but kept in broken_, which makes later lookups fail.
void GameArchive::CompletePendingLoad() {
    if (!loadPending_) return;
    loadPending_ = false;
    std::optional<std::vector<uint8_t>> image = pendingLoad_.get();
    // The size has to agree because StoredStart checks ranges against fileSize_, and those ranges
    // then index image_.
    if (!image || image->size() != fileSize_) {
        broken_ = true;  // the file changed or vanished under us: serve nothing from it
        return;
    }
    image_ = std::move(*image);
    if (!noKey_ && UnscrambleAllEntries(0) != 0) broken_ = true;
}

// Gives 0 while the read is still running and 1 once nothing is pending, even when the load
// failed. The look at the future does not wait, but unscrambling a finished image happens within
// this call.
int GameArchive::CheckIdle() {
    if (!loadPending_) return 1;
    if (pendingLoad_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return 0;
    CompletePendingLoad();
    return 1;
}

int GameArchive::Close() {
    // Lets a running read end first; its result is then dropped with the future.
    if (loadPending_) pendingLoad_.wait();
    loadPending_ = false;
    pendingLoad_ = {};
    header_ = ArchiveHeader{};
    codePage_ = kArchiveDefaultCodePage;
    file_.reset();
    image_ = {};
    fileSize_ = 0;
    head_ = {};
    currentFolder_ = 0;
    path_.clear();
    noKey_ = false;
    key_ = {};
    keyString_.clear();
    wholeFile_ = false;
    open_ = false;
    broken_ = false;
    return 0;
}

// Works from an open file or from an image, with the other one null, and needs fileSize_ and key_
// set beforehand. A failure can leave members partly filled, which is why the callers then call
// Close.
int GameArchive::LoadHead(std::FILE* file, const std::vector<uint8_t>* image) {
    // Reads `length` bytes at `offset` of the archive, which the caller checked lie in the file.
    auto readBytes = [&](uint64_t offset, uint64_t length, std::vector<uint8_t>& out) {
        // Compares the length with the room left, as offset plus length could wrap around. In a
        // file of 100 bytes, offset 90 and length 20 fail because 20 > 10.
        if (offset > fileSize_ || length > fileSize_ - offset || length > SIZE_MAX) return false;
        try {
            out.resize(static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // An empty span (a head block of size 0) has nothing to copy, and perhaps no storage.
        if (out.empty()) return true;
        if (image) {
            std::memcpy(out.data(), image->data() + offset, out.size());
            return true;
        }
        return ReadAt(file, offset, out.data(), out.size());
    };
    std::vector<uint8_t> bytes;
    if (!readBytes(0, kArchiveHeaderSize, bytes) || !ParseArchiveHeader(bytes.data(), bytes.size(), header_)) return -1;
    if (header_.magic != kArchiveMagic || header_.version != kArchiveVersion) return -1;
    codePage_ = NormaliseArchiveCodePage(header_.codePage);
    noKey_ = (header_.flags & kArchiveFlagNoKey) != 0;
    // Tested before the claimed size is used to set memory aside.
    if (header_.headSize > ArchiveHeadLimit) return -1;

    if (header_.flags & kArchiveFlagHeadUncompressed) {
        if (!readBytes(header_.headOffset, header_.headSize, head_)) return -1;
        // Key positions in the head block count from its own start, not from the start of the
        // file.
        if (!noKey_) XorArchiveData(head_.data(), head_.size(), 0, key_);
    } else {
        if (header_.headOffset >= fileSize_) return -1;
        // The stream runs to the end of the file at most, and takes no more than its coding table
        // and the longest codes for an LZ stream of the head's size: a head placed early in a
        // large file reads no more of it than that.
        const uint64_t available = fileSize_ - header_.headOffset;
        // This first read fetches enough for the coding table, from which the longest possible
        // stream is worked out before more is read.
        if (!readBytes(header_.headOffset, std::min<uint64_t>(available, kArchiveHuffmanHeaderMaxBytes), bytes))
            return -1;
        if (!noKey_) XorArchiveData(bytes.data(), bytes.size(), 0, key_);
        const std::optional<uint64_t> most =
            ArchiveHuffmanStoredBytesAtMost(bytes.data(), bytes.size(), ArchiveHeadLzBytesAtMost(header_.headSize));
        if (!most) return -1;
        const uint64_t stored = std::min(available, *most);
        HeadBytesRead.fetch_add(stored, std::memory_order_relaxed);
        // Reads again from the start of the block. The buffer then holds scrambled bytes once
        // more, so all of it is unscrambled from key position 0.
        if (!readBytes(header_.headOffset, stored, bytes)) return -1;
        if (!noKey_) XorArchiveData(bytes.data(), bytes.size(), 0, key_);
        if (!DecodeArchiveHead(bytes.data(), bytes.size(), header_.headSize, head_)) return -1;
    }
    // FileEntryAt, DirectoryAt and FolderRange subtract these offsets from the head size; without
    // this check the unsigned results could wrap.
    if (header_.fileTableOffset > head_.size() || header_.directoryTableOffset > head_.size()) return -1;
    if (!DirectoryAt(0)) return -1;  // the root folder
    return 0;
}

// Access to the entries and names goes through this range check, which gives null when the range
// is not wholly inside the head block. The pointer holds only until head_ changes.
const uint8_t* GameArchive::HeadAt(uint64_t offset, uint64_t length) const {
    if (offset > head_.size() || length > head_.size() - offset) return nullptr;
    return head_.data() + offset;
}

std::optional<ArchiveFileEntry> GameArchive::FileEntryAt(uint64_t offset) const {
    // The offset counts from the start of the file table. Testing it before the addition keeps the
    // sum below from wrapping.
    if (offset > head_.size() - header_.fileTableOffset) return std::nullopt;
    const uint8_t* p = HeadAt(header_.fileTableOffset + offset, kArchiveFileEntrySize);
    if (!p) return std::nullopt;
    return ParseArchiveFileEntry(p);
}

std::optional<ArchiveDirectoryEntry> GameArchive::DirectoryAt(uint64_t offset) const {
    if (offset > head_.size() - header_.directoryTableOffset) return std::nullopt;
    const uint8_t* p = HeadAt(header_.directoryTableOffset + offset, kArchiveDirectoryEntrySize);
    if (!p) return std::nullopt;
    return ParseArchiveDirectoryEntry(p);
}

// A stored name is a 16-bit unit count, a 16-bit sum, the upper-case text and the original text,
// each text taking four bytes per unit. The view points into head_ and owns nothing.
bool GameArchive::NameAt(uint64_t offset, NameView& out) const {
    const uint8_t* p = HeadAt(offset, 4);
    if (!p) return false;
    out.units = Get16(p);
    out.checkSum = Get16(p + 2);
    // Both texts are checked together: 2 units need 4 + 8 * 2 = 20 bytes.
    if (!HeadAt(offset, 4 + uint64_t{8} * out.units)) return false;
    out.upper = p + 4;
    out.original = p + 4 + size_t{4} * out.units;
    return true;
}

// The cheap tests come first. Equal unit counts also guarantee that both buffers hold the number
// of bytes memcmp reads.
bool GameArchive::NameMatches(uint64_t nameOffset, const ArchiveLookupName& name) const {
    NameView view;
    return NameAt(nameOffset, view) && view.units == name.units && view.checkSum == name.checkSum &&
           std::memcmp(view.upper, name.words.data(), size_t{4} * name.units) == 0;
}

bool GameArchive::FolderRange(const ArchiveDirectoryEntry& folder, uint64_t& first, uint64_t& count) const {
    const uint64_t table = head_.size() - header_.fileTableOffset;
    if (folder.firstFileOffset > table || folder.entryCount > kArchiveMaxEntries) return false;
    // Divides the room left instead of multiplying the count, which could overflow. Callers rely
    // on this: once it passes, the entries from first up to count lie inside the head block.
    if (folder.entryCount > (table - folder.firstFileOffset) / kArchiveFileEntrySize) return false;
    first = folder.firstFileOffset;
    count = folder.entryCount;
    return true;
}

// The text ends at the first zero character, or at the full capacity when there is none. In UTF-16
// both bytes have to be zero, since a plain letter such as "A" already contains one zero byte.
std::string GameArchive::NameText(const NameView& name, bool upper) const {
    const char* bytes = reinterpret_cast<const char*>(upper ? name.upper : name.original);
    const size_t capacity = size_t{4} * name.units;
    size_t length = 0;
    if (codePage_ == kArchiveUtf16LeCodePage || codePage_ == kArchiveUtf16BeCodePage) {
        while (length + 2 <= capacity && (bytes[length] != 0 || bytes[length + 1] != 0)) length += 2;
    } else {
        while (length < capacity && bytes[length] != 0) ++length;
    }
    return std::string(bytes, length);
}

// Enters the components one by one, moving currentFolder_ as it goes and leaving it at the last
// folder reached. On failure the component that was not a folder is handed back, so that a caller
// can look for a file of that name there.
GameArchive::WalkResult GameArchive::Walk(std::string_view path) {
    WalkResult result;
    size_t pos = 0;
    // A leading separator makes the path start at the root, whose directory offset is 0.
    if (IsArchiveSeparatorAt(codePage_, path, 0)) {
        currentFolder_ = 0;
        pos += ArchiveCharLength(codePage_, path, 0);
    }
    while (pos < path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsArchiveSeparatorAt(codePage_, path, end)) end += ArchiveCharLength(codePage_, path, end);
        const ArchiveLookupName name = MakeArchiveLookupName(codePage_, path.substr(pos, end - pos));
        if (EnterSubdirectory(name) != 0) {
            result.failed = name;
            // For "sub/a.dat" the walk enters "sub" and fails at "a.dat", the last component. For
            // "a.dat/" this is false, because a separator still follows the name.
            result.failedAtLast = end >= path.size();
            return result;
        }
        pos = end < path.size() ? end + ArchiveCharLength(codePage_, path, end) : end;
    }
    result.entered = true;
    return result;
}

// Without restoreOnFailure a failed walk leaves the current folder as deep as it got. The failed
// component is written only when the walk itself fails.
int GameArchive::ChangeDirectory(std::string_view path, bool restoreOnFailure, ArchiveLookupName* failed) {
    CompletePendingLoad();
    if (!open_ || broken_) return -1;
    if (path == ".") return 0;
    if (ArchiveCharLength(codePage_, path, 0) == path.size() && IsArchiveSeparatorAt(codePage_, path, 0)) {
        currentFolder_ = 0;
        return 0;
    }
    if (path == "..") {
        const std::optional<ArchiveDirectoryEntry> here = DirectoryAt(currentFolder_);
        // The root has no parent, so ".." fails there and the current folder stays.
        if (!here || here->parentOffset == kArchiveNone || !DirectoryAt(here->parentOffset)) return -1;
        currentFolder_ = here->parentOffset;
        return 0;
    }
    const uint64_t saved = currentFolder_;
    const WalkResult walk = Walk(path);
    if (walk.entered) return 0;
    if (failed) *failed = walk.failed;
    if (restoreOnFailure) currentFolder_ = saved;
    return -1;
}

int GameArchive::EnterSubdirectory(const ArchiveLookupName& name) {
    const std::optional<ArchiveDirectoryEntry> folder = DirectoryAt(currentFolder_);
    uint64_t first = 0, count = 0;
    if (!folder || !FolderRange(*folder, first, count)) return -1;
    for (uint64_t i = 0; i < count; ++i) {
        const std::optional<ArchiveFileEntry> entry = FileEntryAt(first + i * kArchiveFileEntrySize);
        if (!entry || !entry->IsFolder() || !NameMatches(entry->nameOffset, name)) continue;
        // The target is checked before the move, so currentFolder_ keeps pointing at a readable
        // directory entry.
        if (!DirectoryAt(entry->dataOffset)) return -1;
        currentFolder_ = entry->dataOffset;
        return 0;
    }
    return -1;
}

// Passes over folders, so a folder of the same name does not hide a file. The folder offset goes
// into the result because BuildEntryKeyString climbs from it.
std::optional<ArchiveFoundEntry> GameArchive::FindInFolder(const ArchiveLookupName& name) {
    const std::optional<ArchiveDirectoryEntry> folder = DirectoryAt(currentFolder_);
    uint64_t first = 0, count = 0;
    if (!folder || !FolderRange(*folder, first, count)) return std::nullopt;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t offset = first + i * kArchiveFileEntrySize;
        const std::optional<ArchiveFileEntry> entry = FileEntryAt(offset);
        if (entry && !entry->IsFolder() && NameMatches(entry->nameOffset, name))
            return ArchiveFoundEntry{*entry, offset, currentFolder_};
    }
    return std::nullopt;
}

std::optional<ArchiveFoundEntry> GameArchive::FindEntry(std::string_view path) {
    CompletePendingLoad();
    if (!open_ || broken_ || path.empty()) return std::nullopt;
    // The walk moves the shared current folder, so it is put back before returning, found or not.
    const uint64_t saved = currentFolder_;
    std::optional<ArchiveFoundEntry> found;
    if (HasSeparator(codePage_, path)) {
        // Only the last component may name the file: a path whose walk stops earlier (at a file
        // or a missing folder in the middle) names nothing.
        const WalkResult walk = Walk(path);
        // A path whose last component was entered names a folder, and then nothing is found.
        if (!walk.entered && walk.failedAtLast) found = FindInFolder(walk.failed);
    } else {
        found = FindInFolder(MakeArchiveLookupName(codePage_, path));
    }
    currentFolder_ = saved;
    return found;
}

GameFileInfo GameArchive::InfoOf(const ArchiveFileEntry& entry) const {
    GameFileInfo info;
    NameView name;
    if (NameAt(entry.nameOffset, name)) info.name = ArchiveCodePageToUtf8(codePage_, NameText(name, false));
    info.isFolder = entry.IsFolder();
    // A size that does not fit the signed field is reported as 0.
    info.size = info.isFolder || entry.size > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(entry.size);
    info.creationTime = GameFileTimeFromWindows(entry.creationTime);
    info.lastWriteTime = GameFileTimeFromWindows(entry.lastWriteTime);
    return info;
}

// Tries the path as a file first, then as a folder. A folder's name and times come from its own
// file entry, reached through its directory entry.
bool GameArchive::StatPath(std::string_view path, GameFileInfo& out) {
    if (const std::optional<ArchiveFoundEntry> found = FindEntry(path)) {
        out = InfoOf(found->entry);
        return true;
    }
    if (!open_ || broken_) return false;
    const uint64_t saved = currentFolder_;
    bool isFolder = false;
    if (ChangeDirectory(path, true) == 0) {
        const std::optional<ArchiveDirectoryEntry> folder = DirectoryAt(currentFolder_);
        const std::optional<ArchiveFileEntry> entry = folder ? FileEntryAt(folder->fileEntryOffset) : std::nullopt;
        out = entry ? InfoOf(*entry) : GameFileInfo{};
        // Set after the copy, since the default info used when the folder's own entry cannot be
        // read has to count as a folder too.
        out.isFolder = true;
        out.size = 0;
        isFolder = true;
    }
    currentFolder_ = saved;
    return isFolder;
}

// Collects all matches at once, so FindNext needs neither the archive nor its current folder. No
// match gives -1 through the closing FindNext, just like a folder that cannot be entered.
int GameArchive::FindFirst(std::string_view patternPath, ArchiveSearch& search, GameFileInfo& out) {
    search = ArchiveSearch{};
    CompletePendingLoad();
    if (!open_ || broken_) return -1;
    const ArchiveFindPath split = SplitArchiveFindPath(codePage_, patternPath);
    const uint64_t saved = currentFolder_;
    if (!split.folder.empty() && ChangeDirectory(split.folder, true) != 0) return -1;
    const std::optional<ArchiveDirectoryEntry> folder = DirectoryAt(currentFolder_);
    uint64_t first = 0, count = 0;
    if (folder && FolderRange(*folder, first, count)) {
        for (uint64_t i = 0; i < count; ++i) {
            const std::optional<ArchiveFileEntry> entry = FileEntryAt(first + i * kArchiveFileEntrySize);
            NameView name;
            // The pattern was upper-cased by the split, so it is matched against the upper-case
            // text, while the result carries the original spelling.
            if (entry && NameAt(entry->nameOffset, name) &&
                MatchArchiveWildcard(codePage_, split.pattern, NameText(name, true)))
                search.results.push_back(InfoOf(*entry));
        }
        // "." and ".." are named in the archive's code page like every other name.
        for (std::string_view dots : {std::string_view("."), std::string_view("..")}) {
            // The root has no parent folder to list.
            if (dots == ".." && currentFolder_ == 0) continue;
            if (!MatchArchiveWildcard(codePage_, split.pattern, Utf8ToArchiveCodePage(codePage_, dots))) continue;
            GameFileInfo info;
            info.name = std::string(dots);
            info.isFolder = true;
            search.results.push_back(info);
        }
    }
    currentFolder_ = saved;
    return FindNext(search, out);
}

int GameArchive::FindNext(ArchiveSearch& search, GameFileInfo& out) {
    if (search.next >= search.results.size()) return -1;
    out = search.results[search.next++];
    return 0;
}

// Joins the archive's key string, the upper-case file name and the upper-case folder names from
// the innermost outwards. With the key string "K", the file a.dat in x/y gives "KA.DATYX". The
// order matters, since the entry's key is made from this text.
std::string GameArchive::BuildEntryKeyString(const ArchiveFoundEntry& found) const {
    std::string text = keyString_;
    NameView name;
    if (NameAt(found.entry.nameOffset, name)) text += NameText(name, true);
    uint64_t folder = found.folderOffset;
    // The length limit normally ends a long chain; the depth limit also ends a loop of folders
    // whose names are empty and add nothing.
    for (int depth = 0; depth < kMaxFolderDepth && text.size() < kArchiveEntryKeyStringMax; ++depth) {
        const std::optional<ArchiveDirectoryEntry> dir = DirectoryAt(folder);
        if (!dir || dir->parentOffset == kArchiveNone) break;  // the root's name takes no part
        const std::optional<ArchiveFileEntry> own = FileEntryAt(dir->fileEntryOffset);
        if (!own || !NameAt(own->nameOffset, name)) break;
        text += NameText(name, true);
        folder = dir->parentOffset;
    }
    if (text.size() > kArchiveEntryKeyStringMax) text.resize(kArchiveEntryKeyStringMax);
    return text;
}

// Gives the file offset of an entry's stored bytes after checking that they all lie inside the
// file. An empty entry gives 0 without a look at its offset, as nothing will be read from there.
std::optional<uint64_t> GameArchive::StoredStart(const ArchiveFileEntry& entry) const {
    if (entry.size == 0) return uint64_t{0};
    const std::optional<ArchiveStoredForm> form = ArchiveStoredFormOf(entry, header_.huffmanKb);
    if (!form || header_.dataOffset > fileSize_ || entry.dataOffset > fileSize_ - header_.dataOffset) return std::nullopt;
    const uint64_t start = header_.dataOffset + entry.dataOffset;
    if (form->storedLength > fileSize_ - start) return std::nullopt;
    return start;
}

// Walks the folder tree with its own stack, so deep nesting costs no call depth. A failure can
// come when part of the image is already unscrambled; the callers then close the archive or mark
// it broken.
int GameArchive::UnscrambleAllEntries(uint64_t folderOffset) {
    std::vector<uint64_t> pending{folderOffset};
    std::set<uint64_t> visited;
    // Every file entry belongs to one folder, so a sound archive lists no more entries in all
    // than its file table holds; folders that share their entries would otherwise make this walk
    // quadratic in the size of a hostile head block. The file table ends where the directory
    // table starts when that follows it, else at the end of the head block.
    const uint64_t tableEnd =
        header_.directoryTableOffset > header_.fileTableOffset ? header_.directoryTableOffset : head_.size();
    const uint64_t tableEntries = (tableEnd - header_.fileTableOffset) / kArchiveFileEntrySize;
    uint64_t listed = 0;
    while (!pending.empty()) {
        const uint64_t at = pending.back();
        pending.pop_back();
        // A folder reached twice would be unscrambled twice (or walked forever).
        if (!visited.insert(at).second) return -1;
        const std::optional<ArchiveDirectoryEntry> folder = DirectoryAt(at);
        uint64_t first = 0, count = 0;
        if (!folder || !FolderRange(*folder, first, count)) return -1;
        listed += count;
        if (listed > tableEntries) return -1;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t offset = first + i * kArchiveFileEntrySize;
            // FolderRange has shown that this entry lies inside the head block, so the result can
            // be dereferenced.
            const ArchiveFileEntry entry = *FileEntryAt(offset);
            if (entry.IsFolder()) {
                pending.push_back(entry.dataOffset);
                continue;
            }
            // A damaged entry stays as it is: it fails when it is opened, the others still serve.
            const std::optional<uint64_t> start = StoredStart(entry);
            if (entry.size == 0 || !start) continue;
            // Each entry gets its own key, because its name and folders are part of the key
            // string.
            const ArchiveKey key = MakeArchiveKey(BuildEntryKeyString({entry, offset, at}));
            // The key position starts at the entry's unpacked size, the same rule the stream
            // follows when it reads from disk.
            XorArchiveData(image_.data() + *start, ArchiveStoredFormOf(entry, header_.huffmanKb)->storedLength,
                           entry.size, key);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// ArchiveEntryStream

int ArchiveEntryStream::Open(GameArchive& archive, std::string_view path, bool async) {
    // A stream can be opened again without a separate Close; a failed open leaves it closed.
    Close();
    const std::optional<ArchiveFoundEntry> found = archive.FindEntry(path);
    if (!found) return -1;
    const std::optional<uint64_t> start = archive.StoredStart(found->entry);
    if (!start) return -1;
    const ArchiveStoredForm form = *ArchiveStoredFormOf(found->entry, archive.Header().huffmanKb);
    entry_ = found->entry;
    storedStart_ = *start;
    noKey_ = archive.NoKey();
    // An archive held in memory was unscrambled when it was loaded, so applying the key here would
    // scramble its bytes again.
    if (!noKey_ && !archive.IsWholeFile()) key_ = MakeArchiveKey(archive.BuildEntryKeyString(*found));
    if (!archive.IsWholeFile()) {
        // The stream opens its own handle, so its file position is independent of the archive and
        // of other streams.
        file_.reset(platform::OpenFileStream(archive.Path()));
        if (!file_) {
            Close();
            return -1;
        }
    }
    const bool decode = entry_.size > 0 && (entry_.IsLz() || entry_.IsHuffman());
    if (decode && !ArchiveUnpackAllowed(entry_.size, form.storedLength)) {
        Close();
        return -1;
    }
    if (decode) {
        // Set ahead of the decoding. CompletePending clears it when the entry turns out damaged,
        // and that is how the waiting path below notices a failure.
        hasDecoded_ = true;
        if (archive.IsWholeFile()) {
            if (!DecodeArchiveEntry(archive.Image().data() + storedStart_, form.storedLength, entry_,
                                    archive.Header().huffmanKb, decoded_)) {
                Close();
                return -1;
            }
        } else {
            try {
                stored_.resize(static_cast<size_t>(form.storedLength));
            } catch (const std::bad_alloc&) {
                Close();
                return -1;
            }
            std::FILE* file = file_.get();
            uint8_t* destination = stored_.data();
            const uint64_t offset = storedStart_;
            const size_t length = stored_.size();
            // The task works on raw pointers, so file_ and stored_ must stay as they are until it
            // has ended.
            auto read = [file, destination, offset, length] { return ReadAt(file, offset, destination, length); };
            // Set before the read is settled, because CompletePending needs the archive's header.
            archive_ = &archive;
            if (async) {
                pendingRead_ = std::async(std::launch::async, read);
                pending_ = true;
                // Success here means only that the read has started. Damage found later makes the
                // entry read as empty.
                return 0;
            }
            // A deferred task runs inside get() on this thread, so the waiting and the background
            // open share CompletePending.
            pendingRead_ = std::async(std::launch::deferred, read);
            pending_ = true;
            CompletePending();
            if (!hasDecoded_ || decoded_.size() != entry_.size) {
                Close();
                return -1;
            }
        }
    }
    archive_ = &archive;
    return 0;
}

// Settles a started read: waits for it, unscrambles, decodes and frees the stored bytes. Later
// calls return at once.
void ArchiveEntryStream::CompletePending() {
    if (!pending_) return;
    pending_ = false;
    // The read moved the file position, so the remembered one no longer holds.
    fileOffset_ = kArchiveNone;
    const bool read = pendingRead_.get();
    // Unscrambling comes before decoding, and uses the entry's size as key position while that is
    // still intact.
    if (read && !noKey_) XorArchiveData(stored_.data(), stored_.size(), entry_.size, key_);
    if (!read || !DecodeArchiveEntry(stored_.data(), stored_.size(), entry_, archive_->Header().huffmanKb, decoded_)) {
        // Found damaged only now (a background read): the entry reads as empty.
        hasDecoded_ = false;
        decoded_.clear();
        entry_.size = 0;
    }
    stored_ = {};
}

// Copies from the decoded bytes, the archive image or the file, whichever the entry uses. It may
// return fewer bytes than asked for.
size_t ArchiveEntryStream::Read(void* destination, size_t size) {
    if (!archive_) return 0;
    CompletePending();
    if (eof_) return 0;
    // The end is reported only by a read that starts there. Reading 10 bytes of a 10-byte entry
    // returns 10 with Eof still false; the next read returns 0 and sets it.
    if (position_ >= entry_.size) {
        eof_ = true;
        return 0;
    }
    size_t count = static_cast<size_t>(std::min<uint64_t>(size, entry_.size - position_));
    if (count == 0) return 0;  // a read of nothing, perhaps into no buffer at all
    if (hasDecoded_) {
        std::memcpy(destination, decoded_.data() + position_, count);
    } else if (archive_->IsWholeFile()) {
        std::memcpy(destination, archive_->Image().data() + storedStart_ + position_, count);
    } else {
        const uint64_t offset = storedStart_ + position_;
        // Reads that follow one another need no seek; one is made only when the file stands
        // elsewhere or its position is unknown.
        if (fileOffset_ != offset && !SeekTo(file_.get(), offset)) {
            fileOffset_ = kArchiveNone;
            return 0;
        }
        count = std::fread(destination, 1, count, file_.get());
        fileOffset_ = count > 0 ? offset + count : kArchiveNone;
        // Uses position_ before it moves on. In an entry of 100 bytes, a read from position 40
        // starts at key position 140.
        if (!noKey_) XorArchiveData(static_cast<uint8_t*>(destination), count, entry_.size + position_, key_);
    }
    position_ += count;
    if (count > 0) eof_ = false;
    return count;
}

// Origins 0, 1 and 2 mean the start, the current position and the end. Targets outside the entry
// are moved to its nearest end rather than refused, so the position stays within 0 and the size.
int ArchiveEntryStream::Seek(int64_t offset, int origin) {
    if (!archive_) return -1;
    CompletePending();
    uint64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = position_; break;
        case 2: base = entry_.size; break;
        default: return -1;
    }
    if (offset < 0) {
        // Adding 1 before the negation lets even INT64_MIN be turned round without overflow.
        const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
        position_ = back >= base ? 0 : base - back;
    } else {
        const uint64_t forward = static_cast<uint64_t>(offset);
        // Compares the step with the room left, so the sum cannot wrap. With size 100 and base 90,
        // a step of 20 exceeds the 10 left and ends at 100.
        position_ = forward >= entry_.size - std::min(base, entry_.size) ? entry_.size : base + forward;
    }
    eof_ = false;
    return 0;
}

int64_t ArchiveEntryStream::Tell() {
    CompletePending();
    return static_cast<int64_t>(position_);
}

bool ArchiveEntryStream::Eof() {
    CompletePending();
    return eof_;
}

// Hands over the decoded buffer without copying it. An entry stored without packing has no such
// buffer, so the result is false and the stream can still be read. The whole entry is given,
// whatever the position was.
bool ArchiveEntryStream::TakeDecoded(std::vector<uint8_t>& out) {
    if (!archive_) return false;
    CompletePending();
    if (!hasDecoded_ || entry_.size == 0) return false;
    out = std::move(decoded_);
    decoded_ = {};
    // What is left reads as an empty entry: every read finds its end.
    entry_.size = 0;
    position_ = 0;
    eof_ = false;
    return true;
}

// Gives 0 while the background read runs, else 1. A finished read is decoded within this call, so
// the call that sees it end can take longer.
int ArchiveEntryStream::CheckIdle() {
    if (!pending_) return 1;
    if (pendingRead_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return 0;
    CompletePending();
    return 1;
}

int ArchiveEntryStream::Close() {
    // The task writes into stored_ and reads through file_, so it has to end before either is
    // released below.
    if (pending_) pendingRead_.wait();
    pending_ = false;
    pendingRead_ = {};
    archive_ = nullptr;
    entry_ = ArchiveFileEntry{};
    decoded_ = {};
    hasDecoded_ = false;
    stored_ = {};
    file_.reset();
    noKey_ = false;
    key_ = {};
    eof_ = false;
    position_ = 0;
    storedStart_ = 0;
    fileOffset_ = kArchiveNone;
    return 0;
}
