// The program's folders, the paths that events may name, and the file helpers shared by the
// readers and writers of the game.
//
// The process's current folder is never changed (the download worker runs beside the main
// thread): what the game calls "the current folder" is always the game folder, BasePath, and
// every relative path is made absolute against it (AbsoluteGamePath). Game paths use "\" or "/"
// and any letter case; they are resolved with platform::ResolveGamePath. File names are UTF-8
// bytes on this system, also where the game's own system used its ANSI code page.
#pragma once

#include <functional>
#include <string>

// The program's folder (UTF-8), ending with "/". Set once at start.
extern std::string BasePath;
// The data folder relative to BasePath: "Data/" unless the command line names another (which may
// be an absolute path).
extern std::string DataFolder;
// BasePath followed by DataFolder, or DataFolder itself when it is absolute.
extern std::string DataPath;

// The marker that stands for the per-game folder below the user's Documents folder.
inline constexpr const char* kMyGamesMarker = "<<MYGAMES>>";
// The error log in the game folder.
inline constexpr const char* kErrorLogFileName = "Game_ErrorLog.txt";
// The folder inside the data folder whose files replace the game's files at the next start.
inline constexpr const char* kDownloadFolderName = "_NetDownloadData";

// The program's folder ending with a separator, as UTF-16.
std::u16string GetExeFolderW();
// The program's folder ending with a separator (UTF-8).
std::string GetExeFolder();
// Sets BasePath from the program's folder and DataPath from it and DataFolder.
void SetupGamePaths();
// The real path of a game path: relative ones lie in the game folder (BasePath).
std::string AbsoluteGamePath(const std::string& path);

// Expands a path that begins with "<<MYGAMES>>" to "<Documents>\My Games\<title>\...". The title
// becomes one plain folder name (GameTitleFolderName).
// Mode 0: the path with the marker replaced; 1: the folder; 2: the path without the marker;
// 4: "1" for such a path. Without the marker: modes 0 and 2 give the path, 1 the program's folder,
// and every other mode gives "".
std::string ExpandMyGamesPath(const std::string& path, const std::string& gameTitle, int mode);
// The game title as the name of its folder below "My Games": without separators and control
// characters; a title that is "." or ".." or that nothing is left of has its dots or itself
// written as "_", so that the folder is always one of its own.
std::string GameTitleFolderName(const std::string& title);
// Whether an event may use the path: relative, no parent step, no drive, no "%", no "./" or ".\".
// The number is passed by the callers and does not change the answer.
bool IsSafeRelativePath(std::string path, int unused = 0);
// Whether the file name ends in ".avi", ".mp4", ".mpg" or ".ogv" (any letter case).
bool IsVideoFileName(std::string fileName);
// The game's own save folder below the game folder, and the default name of its numbered slots:
// slot n is "Save/SaveData", n in at least two digits, and ".sav".
inline constexpr const char* kSaveFolderName = "Save";
inline constexpr const char* kNumberedSaveName = "Save/SaveData";
// Whether the game path is the file of a numbered save slot straight inside the game's save
// folder: "Save/" in any letter case, a name of the game's choice, two or more digits, ".sav".
bool IsNumberedSavePath(const std::string& path);

// Why the write guard answered as it did.
enum class WriteVerdict {
    Allowed,
    // Inside the data folder or on its archive, or outside every allowed place without a link.
    DataFolderOrOutside,
    // The path as written lies in the game folder (or the "<<MYGAMES>>" folder), but a symbolic
    // link on it leads out.
    OutThroughLink,
};
// The guard's answer for one path, with the path it checked: the file's real path, every link
// followed. The write then goes to that path and follows no link on it (platform::LinkAtPath::Refuse),
// so that what is written is what was checked.
struct WriteCheck {
    WriteVerdict verdict = WriteVerdict::DataFolderOrOutside;
    std::string real;  // "" when links loop

    bool Allowed() const { return verdict == WriteVerdict::Allowed; }
};

// The places that files an event writes may reach, worked out once so that the download worker
// can check its files too. Every writer of a path that an event names (saves, the save-data
// writes, copies, screenshots, folders, text and CSV files, downloads and their zip entries, and
// the delete command) asks it before it makes or changes anything: with every symbolic link
// followed, the file must lie inside the game folder or the game's "<<MYGAMES>>" folder, and
// neither inside the data folder (any letter case) nor on the archive that stands for it
// ("Data.zelk"). A download may also reach the data folder's download folder, whose files replace
// the game's at the next start: at its real place inside the real data folder, wherever a link
// named "Data" leads. The files of numbered save slots may also lie straight inside the folder
// that the game's own "Save" folder leads to: players link it to another disk or a synced folder.
struct WriteArea {
    std::string gameFolder;      // real paths, without a trailing "/"
    std::string myGamesFolder;   // "" without a Documents folder
    std::string dataFolder;      // ASCII letters folded to lower case
    std::string dataArchive;     // folded
    // The data folder and the archive as entries of the real folders that hold them (folded): a
    // link of their name stands for the data as much as the folder it leads to, and no command
    // may remove or replace it.
    std::string dataFolderEntry;
    std::string dataArchiveEntry;
    // The same as named (no link followed, folded): a path written into the data folder names it
    // whatever links lie on the way, and no name inside it may be deleted (CheckName).
    std::string namedDataFolder;
    std::string namedDataArchive;
    // The real data folder, "" unless downloads are being checked: its download folder (the name
    // in any letter case, as the start-up apply finds it) takes downloads wherever the data folder
    // lies, also where "Data" is a link to data kept elsewhere. A path reaches it when the folder
    // on the path is this one as the file system tells (platform::IsSameFolder), whatever the
    // spelling: on a disk that ignores letter case, "data/_NetDownloadData" is the same folder.
    std::string downloadDataFolder;
    // Real; "" unless numbered saves are being checked. A slot's file lies straight inside it when
    // the folder that holds the file is this one as the file system tells.
    std::string saveFolder;
    // The game folder and the "<<MYGAMES>>" folder as named (no link followed), to tell a path
    // that a link leads out from one that is outside as written.
    std::string namedGameFolder;
    std::string namedMyGamesFolder;

    // Whether the file (or folder) at the absolute path may be written or made, and the real path
    // that was checked: every link on the path followed.
    WriteCheck Check(const std::string& absolutePath) const;
    bool Allows(const std::string& absolutePath) const { return Check(absolutePath).Allowed(); }
    // The same for the name itself, as a delete or a rename removes it: the real path of the
    // folder that holds it, and its last component as written. A link there is what goes,
    // wherever it leads. A path written into the data folder (or onto its archive) is refused
    // too, whatever links lie on the way.
    WriteCheck CheckName(const std::string& absolutePath) const;

private:
    // The answer for a real path; `absolutePath` as named tells a link that leads out.
    WriteCheck Verdict(std::string real, const std::string& absolutePath) const;
};
// The write area of the running game (its title names the "<<MYGAMES>>" folder).
WriteArea CurrentWriteArea(bool forDownload = false);
// The guard's answer for the file that the game path (relative to the game folder, or absolute)
// names: CurrentWriteArea().Check.
WriteCheck CheckGameWrite(const std::string& path);
// The same for a save file of the save manager: the file of a numbered slot may also lie in the
// folder that the game's own save folder leads to; every other save file keeps the rule of
// CheckGameWrite.
WriteCheck CheckSaveWrite(const std::string& path);
// The guard's answer for deleting the file, link or folder that the game path names (numbered save
// slots as CheckSaveWrite allows them): WriteArea::CheckName.
WriteCheck CheckGameDelete(const std::string& path);
// Whether an event may write the file that the game path names: CheckGameWrite(path).Allowed().
bool MayWriteGamePath(const std::string& path);
// Reports a refused write: the message for the guard's reason (the data folder's, or that a link
// leads out of the game folder), the path as the event named it and the position line.
void ReportRefusedWrite(const std::string& shownPath, const std::string& positionLine, bool flushSaves = true,
                        WriteVerdict why = WriteVerdict::DataFolderOrOutside);

// Creates the folders that `path` names below `baseFolder` (and the base folder itself) and
// returns the path's last component, the file name. A drive path ("C:\...") or a path inside the
// Documents folder (an expanded "<<MYGAMES>>" path) creates nothing and gives "".
std::string CreatePathDirectories(std::string path, std::string baseFolder);
// Creates the folders that hold the file at `realPath`, the real path that the write guard
// checked (WriteCheck::real), following no link: what was checked is where they are made, whatever
// was put on the path since. False when they cannot be made.
bool CreateFileFolders(const std::string& realPath);
// Writes the text (without its NUL) to the file, replacing it, where the write guard allows it (a
// refused path is reported as events' writes are). On failure a message box says so and the
// result is false.
bool WriteTextFile(const char* text, const std::string& path);
// Deletes the error log (start-up does this once).
void DeleteErrorLog();
// Appends one line and "\r\n" to the error log, where the write guard allows it. A file with other
// names in the log's place is not appended to: that name is removed and the log starts afresh.
void AppendErrorLog(const char* line);
// Moves everything in `source` (except names beginning with ".") into `target`, replacing files
// of the same name and removing emptied subfolders. False for a missing source, a source that is
// the target, or the first move that fails.
bool MoveDirectoryContents(const char* source, const char* target);
// Compares file names ignoring the case of ASCII letters: 0 when equal, else the sign of the
// first difference.
int CompareFileNamesNoCase(const char* a, const char* b);
// Moves the files waiting in the data folder's download folder into the data folder.
void ApplyDownloadedFiles();
// The ChipNumber of a chip number in the tile commands' numbering; a number that has none is
// reported through the error popup and gives 0.
int ConvertChipNumber(int chipNumber);
// The running command's position for the error line of ConvertChipNumber. The event
// interpreter installs it; until then the line is empty.
extern std::function<std::string()> ChipNumberErrorPosition;
