#include "data/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/text_encoding.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/name_spellings.h"

std::string BasePath;
std::string DataFolder = "Data/";
std::string DataPath;
std::function<std::string()> ChipNumberErrorPosition;

namespace {

// The folders below the Documents folder that "<<MYGAMES>>" stands for.
constexpr const char* kMyGamesFolder = "My Games\\";
// BasePath keeps "\" in its first four characters (a drive such as "C:\") and turns the rest
// into "/".
constexpr size_t kDrivePrefixLength = 4;
// Chip numbers of the tile commands: 0 to 7 are the first autotiles as they are, 8 and above are
// tile-set tiles (ChipNumber 32 + k), -34 to -11 are the autotiles 31 down to 8.
constexpr int kFirstTileChipInCommands = 8;
constexpr int kTileChipOffset = 24;
constexpr int kLowestAutotileChipInCommands = -34;
constexpr int kHighestAutotileChipInCommands = -11;

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// Whether `inner` is `outer` or lies inside it (ASCII case ignored, both ending with "/").
bool IsSameOrInside(const std::string& inner, const std::string& outer) {
    if (inner.size() < outer.size()) return false;
    return CompareFileNamesNoCase(inner.substr(0, outer.size()).c_str(), outer.c_str()) == 0;
}

// Moves everything in `source` (but names beginning with ".") into `target`, replacing files of
// the same name (in any letter case) and moving folders into the folders of their names. Both are
// held open and every step acts on a last name inside them: a link is moved as the link it is,
// never followed, and nothing is moved into where a link of a folder's name leads. False at the
// first move that fails (what moved before stays moved).
bool MoveContents(const platform::Folder& source, const platform::Folder& target) {
    std::vector<std::string> names = source.Names();
    std::sort(names.begin(), names.end());
    // The target's names are read once and kept up to date with what moves in: a listing per name
    // would read the whole folder again for every file moved, the square of their number.
    platform::NameSpellings held(target.Names());
    const auto stands = [&target](const std::string& spelling) {
        return target.KindOf(spelling) != platform::EntryKind::Missing;
    };
    for (const std::string& name : names) {
        if (name[0] == '.') continue;
        // Files, folders and links only: a pipe, socket or device has no place among the game's
        // files (a read of a pipe would wait for a writer), so it stays where it is.
        const platform::EntryKind kind = source.KindOf(name);
        if (kind == platform::EntryKind::Other) continue;
        // An existing entry of another letter case is the one that gets replaced.
        std::string to = held.Find(name, stands);
        if (to.empty()) to = name;
        if (kind == platform::EntryKind::Folder) {
            const platform::EntryKind there = target.KindOf(to);
            if (there != platform::EntryKind::Missing && there != platform::EntryKind::Folder) return false;
            const platform::Folder from = source.Child(name);
            const platform::Folder into = target.Child(to, true);
            if (!from.IsOpen() || !into.IsOpen()) return false;
            held.Add(to);
            if (!MoveContents(from, into)) return false;
            source.RemoveFolder(name);  // fails, silently, when something stayed behind
        } else if (source.MoveTo(name, target, to) != 0) {
            return false;
        } else {
            held.Add(to);
        }
    }
    platform::ForgetGamePathCache();
    return true;
}

}  // namespace

std::u16string GetExeFolderW() { return Utf8ToWide(GetExeFolder().c_str()); }

std::string GetExeFolder() {
    std::string folder = platform::ProgramFolder();
    if (!EndsWithSeparator(folder)) folder += '/';
    return folder;
}

void SetupGamePaths() {
    BasePath = GetExeFolder();
    for (size_t i = kDrivePrefixLength; i < BasePath.size(); ++i)
        if (BasePath[i] == '\\') BasePath[i] = '/';
    // A data folder named by its absolute path ("-f /games/data") is taken as it is.
    DataPath = !DataFolder.empty() && DataFolder[0] == '/' ? DataFolder : BasePath + DataFolder;
}

std::string AbsoluteGamePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return platform::ResolveGamePath(path);
    return platform::ResolveGamePath(BasePath + path);
}

std::string ExpandMyGamesPath(const std::string& path, const std::string& gameTitle, int mode) {
    const std::string marker = kMyGamesMarker;
    const std::string documents = path.compare(0, marker.size(), marker) == 0 ? platform::DocumentsFolder() : "";
    if (!documents.empty()) {
        // Written the way the game's own system writes it; the backslashes are separators to
        // every file access here (ResolveGamePath).
        std::string folder = documents + "\\" + kMyGamesFolder;
        if (!gameTitle.empty()) folder += GameTitleFolderName(gameTitle) + "\\";
        switch (mode) {
            case 0: return ReplaceAll(path, marker, folder);
            case 1: return folder;
            case 2: return ReplaceAll(path, marker, "");
            case 4: return "1";
            default: return "";
        }
    }
    switch (mode) {
        case 0:
        case 2: return path;
        case 1: return GetExeFolder();
        default: return "";
    }
}

std::string GameTitleFolderName(const std::string& title) {
    std::string name;
    for (char c : title) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/' || byte < 0x20 || byte == 0x7F) continue;
        name += c;
    }
    // "." and ".." name the folder itself and its parent; a name of nothing names "My Games".
    if (name.empty() || name == "." || name == "..") name = name.empty() ? "_" : std::string(name.size(), '_');
    return name;
}

bool IsSafeRelativePath(std::string path, int /*unused*/) {
    // Absolute paths ("/", "\", "//", "\\" in front), a bare parent step and parent steps
    // further in lead out of the game folder. A name that merely starts with two dots ("..abc")
    // is an ordinary file name and stays allowed, as it always was for games.
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
    if (path == ".." || path.find("..", 1) != std::string::npos) return false;
    for (const char* refused : {":", "%", ".\\", "./"})
        if (path.find(refused) != std::string::npos) return false;
    return true;
}

bool IsVideoFileName(std::string fileName) {
    if (fileName.size() < 4 || fileName[fileName.size() - 4] != '.') return false;
    std::string extension = fileName.substr(fileName.size() - 3);
    for (char& c : extension) c = platform::FoldAscii(c);
    return extension == "avi" || extension == "mp4" || extension == "mpg" || extension == "ogv";
}

std::string CreatePathDirectories(std::string path, std::string baseFolder) {
    // A path with a drive ("C:\") is absolute and not ours to create; so is one inside the
    // Documents folder, which an expanded "<<MYGAMES>>" path names on this system.
    if (path.find(":\\") != std::string::npos) return "";
    path = ReplaceAll(path, "\\", "/");
    if (!path.empty() && path[0] == '/' && IsSameOrInside(path, platform::DocumentsFolder() + "/")) return "";
    path = ReplaceAll(path, "..", "");
    baseFolder = ReplaceAll(baseFolder, "//", "/");
    // The base folder comes first: the per-game Documents folder does not exist before the
    // game's first write into it. Its links are followed (a game folder may lie behind one).
    std::string folder = platform::RealPath(AbsoluteGamePath(baseFolder));
    if (folder.empty()) return "";
    platform::MakeFolders(folder);
    size_t i = 0;
    if (path.size() >= 2) {
        size_t slash;
        // Each level is looked up in the folder above it, never from the top again, so that a
        // deep path costs one lookup per level.
        while ((slash = path.find('/', i)) != std::string::npos) {
            folder = platform::ResolveGamePathComponent(folder, path.substr(i, slash - i));
            i = slash + 1;
        }
        // Made following no link. A link on the path (to another folder of the game) stops that:
        // the folders are then made where it leads, as the write guard found it, once the guard
        // has looked at that place again, so that a link put there since makes nothing outside.
        if (!platform::MakeFolders(folder)) {
            const std::string real = platform::RealPath(folder);
            if (!real.empty() && real != folder && CurrentWriteArea().Allows(real)) platform::MakeFolders(real);
        }
    }
    return path.substr(i);
}

namespace {

// Whether `path` is `folder` or lies inside it (both without a trailing "/"; "" never matches).
bool IsFolderOrInside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

// The real path of a folder as a prefix: links followed, no trailing "/".
std::string RealFolder(const std::string& path) {
    std::string real = platform::RealPath(path);
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    return real;
}

// The path of the entry that an absolute path names: the real path of the folder that holds it
// and its last component as written (a link there is not followed).
std::string RealEntry(const std::string& path) {
    const std::string named = platform::TidyAbsolutePath(path);
    const size_t slash = named.rfind('/');
    if (named == "/") return named;
    const std::string folder = RealFolder(slash == 0 ? "/" : named.substr(0, slash));
    if (folder.empty()) return "";
    return (folder == "/" ? "" : folder) + named.substr(slash);
}

// Whether the real path names an entry straight inside `folder` ("" never matches): the folder
// that holds it is that folder as the file system tells, whatever its spelling.
bool IsStraightInside(const std::string& path, const std::string& folder) {
    const size_t slash = path.rfind('/');
    if (folder.empty() || slash == std::string::npos || slash + 1 == path.size()) return false;
    return platform::IsSameFolder(slash == 0 ? "/" : path.substr(0, slash), folder);
}

}  // namespace

bool IsNumberedSavePath(const std::string& gamePath) {
    // "Save/" in any letter case (the folder is found so), then a file name without folders that
    // ends in the slot's two or more digits and ".sav": the prefix is the game's own choice.
    const std::string path = ReplaceAll(gamePath, "\\", "/");
    const std::string folder = std::string(kSaveFolderName) + "/";
    const std::string suffix = ".sav";
    if (path.size() < folder.size() + 2 + suffix.size() ||
        platform::FoldedAscii(path.substr(0, folder.size())) != platform::FoldedAscii(folder) ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        path.find('/', folder.size()) != std::string::npos)
        return false;
    const size_t digitsEnd = path.size() - suffix.size();
    size_t digits = 0;
    while (digits < digitsEnd - folder.size() && std::isdigit(static_cast<unsigned char>(path[digitsEnd - 1 - digits])))
        ++digits;
    return digits >= 2;
}

WriteCheck WriteArea::Check(const std::string& absolutePath) const {
    WriteCheck check = Verdict(platform::RealPath(absolutePath), absolutePath);
    // From here on the path may change under the writer (tests change it here).
    platform::CallFileWriteHook(check.real);
    return check;
}

WriteCheck WriteArea::CheckName(const std::string& absolutePath) const {
    std::string named = platform::TidyAbsolutePath(absolutePath);
    const size_t slash = named.rfind('/');
    const std::string name = named.substr(slash + 1);
    // The root has no name to remove; it is checked as any other folder.
    if (name.empty()) return Check(absolutePath);
    const std::string folder = RealFolder(slash == 0 ? "/" : named.substr(0, slash));
    if (folder.empty()) return Verdict("", absolutePath);
    WriteCheck check = Verdict(folder == "/" ? "/" + name : folder + "/" + name, absolutePath);
    // The data folder as the path is written, whatever links lie on the way ("Data/up/..." with
    // "up" a link back to the game folder names the data folder all the same).
    const std::string written = platform::FoldedAscii(named);
    if (IsFolderOrInside(written, namedDataFolder) || IsFolderOrInside(written, namedDataArchive))
        check.verdict = WriteVerdict::DataFolderOrOutside;
    platform::CallFileWriteHook(check.real);
    return check;
}

namespace {

// Whether the real path is the download folder straight inside the real data folder `dataFolder`
// ("" never matches), or lies inside it: a folder on the path that is the data folder as the file
// system tells (never by its spelling, which a disk that ignores letter case leaves as the event
// wrote it) holds the next name on the path, the download folder's in any letter case, as the
// start-up apply finds it.
bool IsInDownloadFolder(const std::string& real, const std::string& dataFolder) {
    if (dataFolder.empty()) return false;
    // Every name on the path that is the download folder's is looked at: the folder before it
    // decides. A path holds one such name but where a game nests them.
    for (size_t slash = real.find('/'); slash != std::string::npos; slash = real.find('/', slash + 1)) {
        const size_t end = std::min(real.find('/', slash + 1), real.size());
        if (!platform::EqualNamesFolded(real.substr(slash + 1, end - slash - 1), kDownloadFolderName)) continue;
        if (platform::IsSameFolder(slash == 0 ? "/" : real.substr(0, slash), dataFolder)) return true;
    }
    return false;
}

}  // namespace

WriteCheck WriteArea::Verdict(std::string real, const std::string& absolutePath) const {
    WriteCheck check;
    check.real = std::move(real);
    if (check.real.empty()) return check;  // links that loop lead nowhere we could check
    // The download folder belongs to the data, wherever the data folder really lies: a "Data"
    // that is a link to data kept on another disk still takes the game's updates. Only the real
    // folder of that name counts; one that a link of its name leads to elsewhere does not.
    if (IsInDownloadFolder(check.real, downloadDataFolder)) {
        check.verdict = WriteVerdict::Allowed;
        return check;
    }
    if (!IsFolderOrInside(check.real, gameFolder) && !IsFolderOrInside(check.real, myGamesFolder) &&
        !IsStraightInside(check.real, saveFolder)) {
        const std::string named = platform::TidyAbsolutePath(absolutePath);
        if (IsFolderOrInside(named, namedGameFolder) || IsFolderOrInside(named, namedMyGamesFolder))
            check.verdict = WriteVerdict::OutThroughLink;
        return check;
    }
    const std::string folded = platform::FoldedAscii(check.real);
    // The archive is a file: nothing below its name can be written either. The entries that stand
    // for the data folder and the archive are theirs too, links of those names included.
    const bool data = IsFolderOrInside(folded, dataFolder) || IsFolderOrInside(folded, dataFolderEntry);
    const bool archive = IsFolderOrInside(folded, dataArchive) || IsFolderOrInside(folded, dataArchiveEntry);
    if (!data && !archive) check.verdict = WriteVerdict::Allowed;
    return check;
}

WriteArea CurrentWriteArea(bool forDownload) {
    WriteArea area;
    const std::string game = AbsoluteGamePath(BasePath);
    area.gameFolder = RealFolder(game);
    area.namedGameFolder = platform::TidyAbsolutePath(game);
    const std::string myGames = ExpandMyGamesPath(kMyGamesMarker, TheBasicSettings.GameTitle(), 1);
    if (ExpandMyGamesPath(kMyGamesMarker, TheBasicSettings.GameTitle(), 4) == "1") {
        area.myGamesFolder = RealFolder(AbsoluteGamePath(myGames));
        area.namedMyGamesFolder = platform::TidyAbsolutePath(AbsoluteGamePath(myGames));
    }
    // A data folder of the default name counts as the data folder before start-up has set DataPath.
    const std::string dataPath = DataPath.empty() ? BasePath + DataFolder : DataPath;
    const std::string namedData = AbsoluteGamePath(dataPath);
    area.dataFolder = platform::FoldedAscii(RealFolder(namedData));
    area.dataFolderEntry = platform::FoldedAscii(RealEntry(namedData));
    area.namedDataFolder = platform::FoldedAscii(platform::TidyAbsolutePath(namedData));
    // "Data.zelk" beside "Data/": the data folder's path with the extension in place of its "/".
    std::string archive = dataPath;
    while (!archive.empty() && (archive.back() == '/' || archive.back() == '\\')) archive.pop_back();
    const std::string namedArchive = AbsoluteGamePath(archive + kArchiveExtension);
    area.dataArchive = platform::FoldedAscii(RealFolder(namedArchive));
    area.dataArchiveEntry = platform::FoldedAscii(RealEntry(namedArchive));
    area.namedDataArchive = platform::FoldedAscii(platform::TidyAbsolutePath(namedArchive));
    if (forDownload) area.downloadDataFolder = RealFolder(namedData);
    return area;
}

WriteCheck CheckGameWrite(const std::string& path) {
    return CurrentWriteArea().Check(AbsoluteGamePath(path));
}

namespace {

// The write area for a file of the save manager or its deletion: a numbered slot's file may also
// lie straight inside the folder that the game's own save folder leads to.
WriteArea SaveWriteArea(const std::string& path) {
    WriteArea area = CurrentWriteArea();
    // Found in any letter case, as the numbered saves themselves are.
    if (IsNumberedSavePath(path)) area.saveFolder = RealFolder(AbsoluteGamePath(BasePath + kSaveFolderName));
    return area;
}

}  // namespace

WriteCheck CheckSaveWrite(const std::string& path) {
    return SaveWriteArea(path).Check(AbsoluteGamePath(path));
}

WriteCheck CheckGameDelete(const std::string& path) {
    return SaveWriteArea(path).CheckName(AbsoluteGamePath(path));
}

bool MayWriteGamePath(const std::string& path) {
    return CheckGameWrite(path).Allowed();
}

void ReportRefusedWrite(const std::string& shownPath, const std::string& positionLine, bool flushSaves,
                        WriteVerdict why) {
    const char16_t* message =
        why == WriteVerdict::OutThroughLink
            ? u"このパス上のリンクがゲームフォルダの外を指しているため、ファイルを書き込めません。"
            : u"Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。";
    ShowErrorPopup(flushSaves, GetLocalizedText(message), shownPath, positionLine);
}

bool CreateFileFolders(const std::string& realPath) {
    const size_t slash = realPath.rfind('/');
    return slash == std::string::npos || slash == 0 || platform::MakeFolders(realPath.substr(0, slash));
}

bool WriteTextFile(const char* text, const std::string& path) {
    const WriteCheck check = CheckGameWrite(path);
    if (!check.Allowed()) {
        ReportRefusedWrite(path, "", false, check.verdict);
        return false;
    }
    const char* bytes = text ? text : "";
    if (platform::WriteFileBytes(check.real, bytes, std::strlen(bytes))) return true;
    std::string format = GetLocalizedText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
    std::string caption = GetLocalizedText(u"書き込みエラー");
    platform::ShowMessageBox(caption, platform::FormatText(format.c_str(), path.c_str()));
    return false;
}

namespace {

// Where the error log is written, as the write guard checked it for the game folder of the time.
// It is written through no link, so whatever is put at its place later cannot lead the lines
// elsewhere; an error storm costs no checks.
struct CheckedErrorLog {
    std::string basePath;
    std::string dataPath;
    WriteCheck check;
    // The log's own entry: the real folder that holds it and its name, a link there not followed.
    std::string entry;
};

CheckedErrorLog& ErrorLogPlace() {
    static CheckedErrorLog log;
    return log;
}

}  // namespace

void DeleteErrorLog() {
    const WriteCheck check = CheckGameDelete(kErrorLogFileName);
    if (check.Allowed()) platform::RemoveFile(check.real);
    ErrorLogPlace() = CheckedErrorLog();
}

void AppendErrorLog(const char* line) {
    CheckedErrorLog& log = ErrorLogPlace();
    if (log.basePath != BasePath || log.dataPath != DataPath || log.check.real.empty())
        log = {BasePath, DataPath, CheckGameWrite(kErrorLogFileName), RealEntry(AbsoluteGamePath(kErrorLogFileName))};
    // A log that cannot be written is left as it is: it may hold the earlier errors.
    if (!log.check.Allowed()) return;
    std::string text = line ? line : "";
    text += "\r\n";
    if (platform::AppendFileBytes(log.check.real, text.data(), text.size())) return;
    // But a file in its place that this run did not make, or one of other names (a hard link of
    // a file found elsewhere), holds nothing of ours and must not take our lines: its name goes,
    // the file stays as it was under its other names, and the log starts afresh. Only the log's
    // own entry goes, and only a plain file: a link at the log's name stays, and so does the file
    // it leads to (a save, maybe), which is not ours to remove.
    if (log.entry.empty()) return;
    const size_t slash = log.entry.rfind('/');
    const platform::Folder folder = platform::Folder::Open(slash == 0 ? "/" : log.entry.substr(0, slash));
    const std::string name = log.entry.substr(slash + 1);
    if (folder.KindOf(name) == platform::EntryKind::File &&
        (!folder.HasOneName(name) || !platform::IsAppendedFile(log.entry)) && folder.RemoveFile(name) == 0)
        platform::AppendFileBytes(log.entry, text.data(), text.size());
}

bool MoveDirectoryContents(const char* source, const char* target) {
    if (!source || !target) return false;
    std::string from = source;
    std::string to = target;
    if (!EndsWithSeparator(from)) from += '/';
    if (!EndsWithSeparator(to)) to += '/';
    if (CompareFileNamesNoCase(from.c_str(), to.c_str()) == 0) return false;
    // Where both folders really are, looked up once: from then on the move works inside the
    // folders opened there.
    const std::string realFrom = RealFolder(AbsoluteGamePath(from));
    const std::string realTo = RealFolder(AbsoluteGamePath(to));
    // Moving a folder into itself (or below itself) would never end.
    if (realFrom.empty() || realTo.empty() || IsFolderOrInside(realTo, realFrom)) return false;
    const platform::Folder sourceFolder = platform::Folder::Open(realFrom);
    if (!sourceFolder.IsOpen()) return false;
    const size_t slash = realTo.rfind('/');
    const platform::Folder targetParent = platform::Folder::Open(slash == 0 ? "/" : realTo.substr(0, slash));
    const platform::Folder targetFolder = targetParent.Child(realTo.substr(slash + 1), true);
    return targetFolder.IsOpen() && MoveContents(sourceFolder, targetFolder);
}

int CompareFileNamesNoCase(const char* a, const char* b) {
    // UTF-8 names: bytes of multi-byte characters are never ASCII letters, so folding bytes is
    // safe.
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(platform::FoldAscii(*a));
        unsigned char y = static_cast<unsigned char>(platform::FoldAscii(*b));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

void ApplyDownloadedFiles() {
    // The download folder's path stays in UTF-8: that is how names are stored on this system.
    if (DataPath.empty()) return;
    const std::string realData = RealFolder(AbsoluteGamePath(DataPath));
    if (realData.empty()) return;
    const platform::Folder data = platform::Folder::Open(realData);
    if (!data.IsOpen()) return;
    // Only a folder of that name straight inside the data folder is applied. A link of that name
    // (which a game's archive may carry) leads wherever it was made to lead, out of the game
    // maybe: nothing is moved from there.
    const std::string name = data.FindName(kDownloadFolderName);
    if (name.empty() || data.KindOf(name) != platform::EntryKind::Folder) return;
    const platform::Folder download = data.Child(name);
    if (!download.IsOpen()) return;
    MoveContents(download, data);
    data.RemoveFolder(name);  // fails, silently, when something stayed behind
    platform::ForgetGamePathCache();
}

int ConvertChipNumber(int chipNumber) {
    if (chipNumber >= kFirstTileChipInCommands) {
        // Wraps like the 32-bit addition of the game's own system, without overflowing here.
        return static_cast<int>(static_cast<uint32_t>(chipNumber) + kTileChipOffset);
    }
    if (chipNumber >= 0) return chipNumber;
    if (chipNumber >= kLowestAutotileChipInCommands && chipNumber <= kHighestAutotileChipInCommands)
        return -3 - chipNumber;
    std::string number = platform::FormatText(GetLocalizedText(u"変換しようとしたチップ番号 [%d]"), chipNumber);
    std::string message = GetLocalizedText(u"チップ番号変換に失敗しました、開発者に連絡してください");
    ShowErrorPopup(true, number, message, ChipNumberErrorPosition ? ChipNumberErrorPosition() : std::string());
    return 0;
}
