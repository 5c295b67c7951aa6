#include "data/save_file.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "data/basic_settings.h"
#include "data/data_cursor.h"
#include "data/data_file_header.h"
#include "data/paths.h"
#include "platform/crt.h"

int64_t SaveFileReadLimit = kMaxSaveFileBytes;

namespace {

// Header places of the seeds, the check sum and the UTF-8 mark, and the byte that is always 0.
constexpr int32_t kSeedAt[3] = {0, 3, 9};
constexpr int32_t kChecksumAt = 2;
constexpr int32_t kUtf8MarkAt = 6;
constexpr int32_t kZeroByteAt = 8;
constexpr uint8_t kUtf8Mark = 'U';
// A seed is bits 4..11 of a draw of the C library generator, a random header byte bits 8..15.
constexpr int kSeedShift = 4;
constexpr int kHeaderFillShift = 8;

// One writer pass over the whole body behind the header; false when a part refused to be written.
bool WriteBodyPass(SaveFileParts& parts) {
    SaveCursor& c = SaveDataCursor;
    for (int32_t i = 0; i < kSaveHeaderSize; ++i) c.WriteUint8(0);
    c.WriteUint8(kSaveBodyMark);
    WriteSaveTitleAndVersion();
    if (!parts.WriteParts()) return false;
    c.WriteUint8(kSaveBodyMark);
    return true;
}

// The seed of the C library generator for the seeds and the random header bytes: the wall clock in
// microseconds, so that two saves in a row get different ones.
uint32_t ClockSeed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

uint8_t DrawSeed() {
    return static_cast<uint8_t>(platform::CrtRand() >> kSeedShift);
}

// Where a save read from `path` is set aside: the real path of its name as the write guard checked
// it for a rename, or "" for a place the game may not write (the data folder, its archive, beyond a
// link other than the game's own save folder). A file there may be one of the game's own, read by
// a load that named it, so it is never set aside.
std::string SetAsidePlace(const std::string& path) {
    if (!CheckSaveWrite(path).Allowed()) return "";
    const WriteCheck name = CheckGameDelete(path);
    return name.Allowed() ? name.real : "";
}

// The load stops on a save that stays where it is: it may not be set aside, or setting it aside
// failed (every name beside it taken, a disk that refuses the rename). The message says only that,
// never that the file was renamed.
void ReportSaveNotSetAside(const std::string& path) {
    ShowErrorPopup(false,
                   platform::FormatText(GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\n"
                                                         u"ロードを中止します。"),
                                        path.c_str()),
                   "", "");
}

// For a save that may not be set aside: the parts (when given) are emptied and the load stops
// (ReportSaveNotSetAside). False when it may be.
bool ReportUnsetAsideSave(const std::string& place, const std::string& path, SaveFileParts* parts) {
    if (!place.empty()) return false;
    if (parts != nullptr) parts->ClearParts();
    ReportSaveNotSetAside(path);
    return true;
}

// A save that this game cannot read at all: moved aside so that it is not offered again.
void SetAsideForeignSave(const std::string& path, const std::string& reason) {
    const std::string place = SetAsidePlace(path);
    if (ReportUnsetAsideSave(place, path, nullptr)) return;
    const std::string renamed = SetFileAside(place, kAnotherGameSaveSuffix);
    if (renamed.empty()) {
        ReportSaveNotSetAside(path);
        return;
    }
    ShowErrorPopup(false, GetLocalizedText(u"【セーブエラー】"), reason,
                   platform::FormatText(GetLocalizedText(u"ファイル 「%s」 を削除して下さい"), renamed.c_str()));
}

// The title and version fields: false for a cut body (overrun) and for a save that is not this
// game's or is newer than this program (set aside and reported).
bool CheckSaveTitleAndVersion(const std::string& path) {
    // The title holds no control sequences: the cursor's conversion of a text in the game's code
    // page gives its UTF-8 whatever the format.
    std::string title;
    uint16_t version = 0;
    if (!SaveDataCursor.ReadString16(title) || !SaveDataCursor.ReadUint16(version)) return false;
    SaveFormatVersion = version;
    if (title != TheBasicSettings.GameTitle()) {
        SetAsideForeignSave(
            path, platform::FormatText(GetLocalizedText(u"異なるゲーム「%s」のセーブデータをロードしようとしました。"
                                                        u"セーブファイル名を変更します"),
                                       title.c_str()));
        return false;
    }
    if (version > kSaveFormatVersion) {
        SetAsideForeignSave(path,
                            GetLocalizedText(u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n"
                                             u"読み込めないためセーブファイル名を変更します。"));
        return false;
    }
    return true;
}

// A damaged save: renamed, reported, and the parts left empty. The game goes on.
bool ReportDamagedSave(const std::string& path, SaveFileParts& parts) {
    const std::string place = SetAsidePlace(path);
    if (ReportUnsetAsideSave(place, path, &parts)) return false;
    parts.ClearParts();
    if (SetFileAside(place, kBrokenSaveSuffix).empty())
        ReportSaveNotSetAside(path);
    else
        ShowErrorPopup(false, path, GetLocalizedText(u"セーブデータが破損しています、.brokenファイルに置き換えました"), "");
    return false;
}

// A save too large to read, or whose parts would take more memory than a save may: it may be a
// real save all the same, so it stays where it is. The parts are emptied; the game goes on.
bool ReportSaveMemoryShortage(const std::string& path, SaveFileParts& parts) {
    parts.ClearParts();
    ShowErrorPopup(false, path, GetLocalizedText(u"セーブデータチェック:メモリが確保できませんでした"), "");
    return false;
}

// A save whose body is whole but whose check sum fails: damaged or tampered with. It is renamed
// as a damaged save and reported as a damaged data file is; nothing of it reached the live game,
// so the game goes on.
bool ReportFailedChecksum(const std::string& path, SaveFileParts& parts) {
    const std::string place = SetAsidePlace(path);
    if (ReportUnsetAsideSave(place, path, &parts)) return false;
    parts.ClearParts();
    if (SetFileAside(place, kBrokenSaveSuffix).empty()) {
        ReportSaveNotSetAside(path);
        return false;
    }
    ShowErrorPopup(false,
                   platform::FormatText(GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\n"
                                                         u"ファイル名を変更しました。"),
                                        path.c_str()),
                   "", "");
    return false;
}

}  // namespace

void WriteSaveTitleAndVersion() {
    SaveDataCursor.WriteString16(TheBasicSettings.GameTitle());
    SaveDataCursor.WriteUint16(static_cast<uint16_t>(kSaveFormatVersion));
    SaveFormatVersion = kSaveFormatVersion;
}

std::vector<uint8_t> EncodeSaveFileParts(SaveFileParts& parts) {
    SaveCursor& c = SaveDataCursor;
    c.StartWriting(true);
    // The measuring pass meets every part first: a part that cannot be stored stops the save
    // before anything is written.
    if (!WriteBodyPass(parts)) {
        c.StartWriting(true);
        return {};
    }
    const size_t measured = static_cast<size_t>(c.position);
    c.StartWriting(false, measured);
    WriteBodyPass(parts);
    std::vector<uint8_t> bytes = std::move(c.buffer);
    bytes.resize(static_cast<size_t>(c.position));
    c.StartWriting(true);

    platform::CrtSrand(ClockSeed());
    uint8_t seeds[3] = {DrawSeed(), DrawSeed(), DrawSeed()};
    if (seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0)
        for (uint8_t& seed : seeds) seed = DrawSeed();
    const int32_t end = static_cast<int32_t>(bytes.size());
    uint8_t checksum = DataFileSum(bytes, kSaveHeaderSize, end);
    ScrambleDataFile(bytes, kSaveHeaderSize, end, 3, seeds, kScrambleSumThenScramble, &checksum, "");
    for (int32_t i = 0; i < kSaveHeaderSize; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(platform::CrtRand() >> kHeaderFillShift);
    for (int k = 0; k < 3; ++k) bytes[static_cast<size_t>(kSeedAt[k])] = seeds[k];
    bytes[kChecksumAt] = checksum;
    bytes[kZeroByteAt] = 0;
    bytes[kUtf8MarkAt] = kUtf8Mark;
    return bytes;
}

namespace {

// DecodeSaveFileParts on the bytes, which the save cursor holds while the parts are read. With
// `quiet` the bytes are a save about to be written: a refusal reports nothing and sets no file
// aside, since the file at `path` is still the old save.
bool DecodeSaveBytes(std::vector<uint8_t> bytes, const std::string& path, SaveFileParts& parts,
                     VerifiedSave* verified, bool quiet = false) {
    SaveCursor& c = SaveDataCursor;
    // Each refusal's report, or none.
    const auto refuse = [&](bool (*report)(const std::string&, SaveFileParts&)) {
        if (!quiet) return report(path, parts);
        parts.ClearParts();
        return false;
    };
    // A file that ends inside its header holds no save at all, such as the empty file of a slot
    // that is still to be written: the load fails, and the file is neither renamed nor reported.
    if (bytes.size() <= static_cast<size_t>(kSaveHeaderSize)) {
        c.LoadForReading({});
        c.overrun = true;
        return false;
    }
    if (bytes.size() > static_cast<uint64_t>(SaveFileReadLimit)) {
        c.LoadForReading({});
        c.overrun = true;
        return refuse(ReportSaveMemoryShortage);
    }
    const uint8_t seeds[3] = {bytes[kSeedAt[0]], bytes[kSeedAt[1]], bytes[kSeedAt[2]]};
    const bool hasSeeds = seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0;
    const uint8_t checksum = bytes[kChecksumAt];
    ScrambleDataFile(bytes, kSaveHeaderSize, static_cast<int32_t>(bytes.size()), 3, seeds, kScrambleOnly, nullptr, "");
    c.LoadForReading(std::move(bytes));
    c.isUtf8 = c.buffer[kUtf8MarkAt] == kUtf8Mark ? 1 : 0;
    c.position = kSaveHeaderSize;

    uint8_t mark = 0;
    if (!c.ReadUint8(mark) || mark != kSaveBodyMark) return refuse(ReportDamagedSave);
    if (quiet) {
        // A save this program writes is of its own game and format.
        std::string title;
        uint16_t version = 0;
        if (!c.ReadString16(title) || !c.ReadUint16(version)) return refuse(ReportDamagedSave);
        SaveFormatVersion = version;
    } else if (!CheckSaveTitleAndVersion(path)) {
        if (c.overrun) return ReportDamagedSave(path, parts);
        parts.ClearParts();
        return false;
    }
    const int32_t partsStart = c.position;
    if (!parts.ReadParts() || c.overrun)
        return refuse(c.overBudget ? ReportSaveMemoryShortage : ReportDamagedSave);

    // The end mark must follow the parts, with no more than 200 bytes after it, end mark included.
    if (c.Remaining() > static_cast<size_t>(kSaveMaxLeftoverBytes)) return refuse(ReportDamagedSave);
    if (!c.ReadUint8(mark) || mark != kSaveBodyMark) return refuse(ReportDamagedSave);
    // The sum covers exactly the bytes of the body that were read.
    if (hasSeeds && DataFileSum(c.buffer, kSaveHeaderSize, c.position) != checksum)
        return refuse(ReportFailedChecksum);

    if (verified != nullptr) {
        verified->bytes = std::move(c.buffer);
        verified->partsStart = partsStart;
        verified->format = SaveFormatVersion;
        verified->isUtf8 = c.isUtf8;
    }
    return true;
}

}  // namespace

bool DecodeSaveFileParts(std::vector<uint8_t> bytes, const std::string& path, SaveFileParts& parts,
                         VerifiedSave* verified) {
    const bool read = DecodeSaveBytes(std::move(bytes), path, parts, verified);
    // The bytes are read (or kept in `verified`): the save is held once.
    SaveDataCursor.Release();
    return read;
}

bool SaveFileReadsBack(std::vector<uint8_t> bytes, SaveFileParts& parts) {
    // The format read back is the one in force again afterwards: a game loaded from an older save
    // goes on as it was.
    const int32_t format = SaveFormatVersion;
    const bool read = DecodeSaveBytes(std::move(bytes), "", parts, nullptr, true);
    SaveDataCursor.Release();
    SaveFormatVersion = format;
    parts.ClearParts();
    return read;
}

bool DecodeSaveFileParts(GameFileStream& file, const std::string& path, SaveFileParts& parts,
                         VerifiedSave* verified) {
    const int64_t size = file.Size();
    if (size > SaveFileReadLimit) {
        // Refused unread: a file of gigabytes would take as much memory and most of a minute to
        // read, only to be refused.
        file.Close();
        SaveDataCursor.LoadForReading({});
        SaveDataCursor.overrun = true;
        return ReportSaveMemoryShortage(path, parts);
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    const bool read = size >= 0 && bytes.size() == static_cast<size_t>(size) &&
                      (bytes.empty() || file.Read(bytes.data(), bytes.size()) == bytes.size());
    file.Close();
    if (!read) {
        // Opened but not readable (a folder, a read error): no save was seen, nothing to set aside.
        SaveDataCursor.LoadForReading({});
        SaveDataCursor.overrun = true;
        return false;
    }
    return DecodeSaveFileParts(std::move(bytes), path, parts, verified);
}
