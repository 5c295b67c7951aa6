#include "data/data_file_header.h"

#include <algorithm>
#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "data/data_cursor.h"
#include "platform/crt.h"
#include "platform/files.h"

namespace {

// Where each layout keeps its seeds, check sum and UTF-8 mark.
struct HeaderPlaces {
    int32_t size;
    std::array<int32_t, 3> seedAt;
    int32_t checksumAt;
    int32_t utf8At;
};

HeaderPlaces PlacesOf(DataFileLayout layout) {
    switch (layout) {
        case DataFileLayout::GameSettings: return {kDataFileHeaderSize, {0, 8, 6}, 2, 9};
        case DataFileLayout::Map: return {kMapFileHeaderSize, {0, 3, 9}, 2, 16};
        case DataFileLayout::Standard: break;
    }
    return {kDataFileHeaderSize, {0, 3, 9}, 2, 6};
}

constexpr uint8_t kUtf8Mark = 'U';
// Offset of the plain-form letters "ZELKM" in a map header.
constexpr int32_t kMapPlainLettersAt = 10;
// The protected block: this many bytes, then an int32 length and that many bytes.
constexpr size_t kProtectedBlockLead = 5;

void ClampRange(size_t bufferSize, int32_t& start, int32_t& end) {
    int64_t size = static_cast<int64_t>(bufferSize);
    start = static_cast<int32_t>(std::clamp<int64_t>(start, 0, size));
    end = static_cast<int32_t>(std::clamp<int64_t>(end, start, size));
}

// A check sum failed: the file is damaged or was tampered with. Nothing read from it can be
// trusted, so the program ends; the renamed file shows the player which one it was. A file that
// could not be renamed (one inside an archive, a disk that refuses) is never said to be: the
// message then says only that the loading stops.
[[noreturn]] void EndWithDamagedFile(const std::string& fileName) {
    const bool renamed = !RenameDamagedFile(fileName).empty();
    std::string format =
        renamed ? GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。")
                : GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。");
    ShowErrorPopup(false, platform::FormatText(format.c_str(), fileName.c_str()), "", "");
    std::exit(1);
}

}  // namespace

bool ParseDataFileHeader(std::span<const uint8_t> file, DataFileLayout layout, char kindLetter,
                         DataFileHeader& out) {
    HeaderPlaces at = PlacesOf(layout);
    if (file.size() < static_cast<size_t>(at.size)) return false;
    out = DataFileHeader{};
    out.layout = layout;
    out.headerSize = at.size;
    for (size_t k = 0; k < 3; ++k) out.seeds[k] = file[at.seedAt[k]];
    out.checksum = file[at.checksumAt];
    out.utf8 = file[at.utf8At] == kUtf8Mark;
    if (layout == DataFileLayout::Map) {
        const char* letters = "ZELKM";
        bool plain = true;
        for (int32_t i = 0; i < 5; ++i)
            plain = plain && file[kMapPlainLettersAt + i] == static_cast<uint8_t>(letters[i]);
        out.form = plain ? DataFileForm::Plain : DataFileForm::Scrambled;
    } else if (file[1] == 'Z' && file[4] == 'E' && file[5] == 'L' && file[7] == 'K' &&
               file[8] == static_cast<uint8_t>(kindLetter)) {
        out.form = DataFileForm::Plain;
    } else if (file[1] == 'P' && file[5] == 'T' && file[7] == 'K') {
        out.form = DataFileForm::Protected;
    } else {
        out.form = DataFileForm::Scrambled;
    }
    return true;
}

uint8_t DataFileSum(std::span<const uint8_t> buffer, int32_t start, int32_t end) {
    ClampRange(buffer.size(), start, end);
    uint8_t sum = 0;
    for (int32_t p = start; p < end; ++p) sum = static_cast<uint8_t>(sum + buffer[p]);
    return sum;
}

void ScrambleDataFile(std::span<uint8_t> buffer, int32_t start, int32_t end, int seedCount, const uint8_t* seeds,
                      int mode, uint8_t* checksum, std::string fileName) {
    seedCount = std::clamp(seedCount, 0, static_cast<int>(kScramblePassStrides.size()));
    if (seedCount > 0 && std::all_of(seeds, seeds + seedCount, [](uint8_t s) { return s == 0; })) return;
    ClampRange(buffer.size(), start, end);
    if (mode < 0 && checksum) *checksum = DataFileSum(buffer, start, end);
    for (int k = 0; k < seedCount; ++k) {
        // One draw per byte of a pass: the generator's state stays local (a save of 200 MB takes
        // 300 million draws), and the thread's generator ends where the passes left it.
        uint32_t state = seeds[k];
        for (int64_t p = start; p < end; p += kScramblePassStrides[k])
            buffer[static_cast<size_t>(p)] ^= static_cast<uint8_t>(platform::CrtRandNext(state) >> kScrambleShift);
        platform::CrtSrand(state);
    }
    if (mode > 0 && checksum && DataFileSum(buffer, start, end) != *checksum) EndWithDamagedFile(fileName);
}

std::string SetFileAside(const std::string& realPath, const std::string& suffix) {
    const size_t slash = realPath.rfind('/');
    if (slash == std::string::npos) return {};
    const platform::Folder folder = platform::Folder::Open(slash == 0 ? "/" : realPath.substr(0, slash));
    const std::string name = realPath.substr(slash + 1);
    // What the game read there: a file, or a link that led it to one. A name that is not on the
    // disk (it came from an archive) cannot be renamed under any name.
    const platform::EntryKind kind = folder.KindOf(name);
    if (kind != platform::EntryKind::File && kind != platform::EntryKind::Link) return {};
    // The suffix and its "x"s always fit: where the name is so long that they would pass what
    // the file system allows in a name, only its beginning stands before them, as staged files'
    // names are cut.
    std::string tail = suffix;
    for (int attempt = 0; attempt < kBrokenRenameAttempts; ++attempt, tail += "x") {
        const std::string target = folder.NameBeginningBefore(name, tail.size()) + tail;
        if (folder.RenameNoReplace(name, target) == 0) {
            platform::ForgetGamePathCache();
            return folder.PathOf(target);
        }
    }
    return {};
}

std::string RenameDamagedFile(const std::string& fileName, const std::string& suffix) {
    // The folder where the file really lies, looked up once; the rename happens inside it.
    const std::string path = platform::ResolveGamePath(fileName);
    const size_t slash = path.rfind('/');
    const std::string folder =
        platform::RealPath(slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1)));
    if (folder.empty()) return {};
    return SetFileAside((folder == "/" ? "" : folder) + "/" + path.substr(slash + 1), suffix);
}

bool OpenDataFile(DataCursor& cursor, DataFileLayout layout, char kindLetter, DataFileHeader& header) {
    if (!ParseDataFileHeader(cursor.buffer, layout, kindLetter, header)) {
        cursor.Fail();
        return false;
    }
    if (header.form != DataFileForm::Plain)
        ScrambleDataFile(cursor.buffer, header.headerSize, static_cast<int32_t>(cursor.buffer.size()), 3,
                         header.seeds.data(), kScrambleOnly, nullptr, "");
    cursor.position = header.headerSize;
    cursor.isUtf8 = header.utf8 ? 1 : 0;
    if (header.form == DataFileForm::Protected) {
        cursor.Skip(kProtectedBlockLead);
        int32_t length = cursor.ReadInt32();
        if (cursor.overrun || !cursor.FitsCount(length, 1) || !cursor.ChargeBlock(length, 1)) return false;
        header.protectedBlock.resize(static_cast<size_t>(length));
        cursor.ReadBytes(header.protectedBlock.data(), header.protectedBlock.size());
    }
    return !cursor.overrun;
}

void CheckDataFileSum(DataCursor& cursor, const DataFileHeader& header, const std::string& fileName) {
    if (!header.HasSeeds()) return;
    uint8_t checksum = header.checksum;
    ScrambleDataFile(cursor.buffer, header.headerSize, cursor.position, 0, nullptr, kScrambleThenCheck, &checksum,
                     fileName);
}
