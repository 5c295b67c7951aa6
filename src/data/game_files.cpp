/*
 * Reads game files through the function table that CurrentStreamFunctions() gives, so the same
 * code serves plain and archived files. GameFileStream wraps one integer handle of that table, 0
 * meaning closed, and the whole-file readers open such a stream, ask its size and then take or
 * copy its bytes. Look-ups by path go straight to the table's stat and search functions and open
 * no stream.
 */
#include "data/game_files.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <new>

#include "data/archive_layer.h"

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kWindowsToUnixEpoch = 116444736000000000ull;
constexpr int64_t kWindowsTicksPerSecond = 10000000;

}  // namespace

GameFileTime GameFileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    GameFileTime out;
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!::localtime_r(&t, &local)) return out;
    // struct tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    out.millisecond = static_cast<int>(nanoseconds / 1000000);
    return out;
}

GameFileTime GameFileTimeFromWindows(uint64_t fileTime) {
    // Without this, 0 would come out as a date in 1601 instead of the all-zero time.
    if (fileTime == 0) return GameFileTime{};
    // For a time before 1970 the unsigned subtraction wraps, and the cast turns it into a negative
    // tick count.
    const int64_t ticks = static_cast<int64_t>(fileTime - kWindowsToUnixEpoch);
    int64_t seconds = ticks / kWindowsTicksPerSecond;
    int64_t rest = ticks % kWindowsTicksPerSecond;
    // Division truncates toward zero, so a time before 1970 can leave a negative rest. One tick
    // before 1970 gives 0 seconds and rest -1, which becomes second -1 and rest 9999999, that is
    // millisecond 999.
    if (rest < 0) {
        rest += kWindowsTicksPerSecond;
        --seconds;
    }
    return GameFileTimeFromUnix(seconds, rest * 100);
}

int64_t TextFileReadLimit = kTextFileReadLimit;
int64_t DataFileReadLimit = kDataFileReadLimit;

std::optional<std::vector<uint8_t>> ReadGameFile(const std::string& path) {
    bool tooLarge = false;
    // INT64_MAX skips the size look-up and can never be exceeded, so `tooLarge` stays false.
    return ReadGameFileUpTo(path, INT64_MAX, tooLarge);
}

std::optional<std::vector<uint8_t>> ReadGameFileUpTo(const std::string& path, int64_t maxBytes, bool& tooLarge) {
    tooLarge = false;
    // Opening an archived entry unpacks it whole: under a limit its size is looked up first.
    if (maxBytes < INT64_MAX) {
        GameFileInfo info;
        const StreamFunctionTable& table = CurrentStreamFunctions();
        // A failed look-up is no error here: Open below decides whether the file can be read.
        if (table.stat && table.stat(path, info) && !info.isFolder && info.size > maxBytes) {
            tooLarge = true;
            return std::nullopt;
        }
    }
    GameFileStream file;
    if (!file.Open(path)) return std::nullopt;
    const int64_t size = file.Size();
    if (size < 0) return std::nullopt;
    // Checked again on the open stream, for when the look-up was unavailable or failed.
    if (size > maxBytes) {
        tooLarge = true;
        return std::nullopt;
    }
    try {
        std::vector<uint8_t> bytes;
        // Tried before the buffer is sized, so a content handed over whole costs no second
        // allocation. The size had to be asked earlier, since the stream reads as empty
        // afterwards.
        if (file.TakeContent(bytes)) return bytes;
        bytes.resize(static_cast<size_t>(size));
        // A short read fails the whole file; no partial content is returned.
        if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> ReadDataFile(const std::string& path) {
    bool tooLarge = false;
    return ReadGameFileUpTo(path, DataFileReadLimit, tooLarge);
}

std::optional<std::vector<uint8_t>> ReadGameFileStart(const std::string& path, size_t maxBytes) {
    GameFileInfo info;
    const StreamFunctionTable& table = CurrentStreamFunctions();
    // The limit applies to the file's full size, not to `maxBytes`.
    if (table.stat && table.stat(path, info) && !info.isFolder && info.size > DataFileReadLimit) return std::nullopt;
    GameFileStream file;
    if (!file.Open(path)) return std::nullopt;
    const int64_t size = file.Size();
    if (size < 0) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(maxBytes))));
    size_t got = 0;
    // Read may give fewer bytes than asked, so it repeats until the buffer is full or nothing more
    // comes.
    while (got < bytes.size()) {
        const size_t read = file.Read(bytes.data() + got, bytes.size() - got);
        if (read == 0) break;
        got += read;
    }
    // Cuts off the zero-filled tail that a short file would leave.
    bytes.resize(got);
    return bytes;
}

bool GameFileExists(const std::string& path) {
    GameFileInfo info;
    return CurrentStreamFunctions().stat(path, info) && !info.isFolder;
}

int64_t GameFileSize(const std::string& path) {
    GameFileInfo info;
    if (!CurrentStreamFunctions().stat(path, info) || info.isFolder) return -1;
    return info.size;
}

bool GameFolderExists(const std::string& path) {
    GameFileInfo info;
    return CurrentStreamFunctions().stat(path, info) && info.isFolder;
}

std::vector<GameFileInfo> FindGameFiles(const std::string& pattern) {
    const StreamFunctionTable& table = CurrentStreamFunctions();
    std::vector<GameFileInfo> results;
    GameFileInfo info;
    const int search = table.findFirst(pattern, info);
    // Only a negative value means no search was opened; 0 is a valid one, unlike a stream handle.
    if (search < 0) return results;
    do {
        results.push_back(info);
    } while (table.findNext(search, info) == 0);
    table.findClose(search);
    return results;
}

GameFileStream& GameFileStream::operator=(GameFileStream&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        // Ownership moves: otherwise both destructors would close the same handle.
        other.handle_ = 0;
    }
    return *this;
}

bool GameFileStream::Open(const std::string& path, bool async) {
    Close();
    handle_ = CurrentStreamFunctions().open(path, async);
    return handle_ != 0;
}

void GameFileStream::Close() {
    if (handle_ != 0) CurrentStreamFunctions().close(handle_);
    handle_ = 0;
}

size_t GameFileStream::Read(void* destination, size_t size) {
    if (handle_ == 0) return 0;
    const int64_t got = CurrentStreamFunctions().read(destination, 1, size, handle_);
    // A negative result becomes 0, so callers see an error as the end of the file.
    return got > 0 ? static_cast<size_t>(got) : 0;
}

bool GameFileStream::Seek(int64_t offset, int origin) {
    return handle_ != 0 && CurrentStreamFunctions().seek(handle_, offset, origin) == 0;
}

int64_t GameFileStream::Tell() const { return handle_ != 0 ? CurrentStreamFunctions().tell(handle_) : -1; }

bool GameFileStream::Eof() const { return handle_ == 0 || CurrentStreamFunctions().eof(handle_) != 0; }

// Measures by seeking to the end and back, so the caller's position is kept.
int64_t GameFileStream::Size() {
    if (handle_ == 0) return -1;
    const int64_t position = Tell();
    if (!Seek(0, 2)) return -1;
    const int64_t size = Tell();
    Seek(position, 0);
    return size;
}

bool GameFileStream::TakeContent(std::vector<uint8_t>& out) {
    const StreamFunctionTable& table = CurrentStreamFunctions();
    return handle_ != 0 && table.takeContent && table.takeContent(handle_, out);
}

bool GameFileStream::IsArchived() const { return handle_ != 0 && CurrentStreamFunctions().isArchived(handle_) == 1; }

bool GameFileStream::IsIdle() const { return handle_ == 0 || CurrentStreamFunctions().idleCheck(handle_) != 0; }
