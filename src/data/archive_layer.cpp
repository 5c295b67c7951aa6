/*
 * Serves game files through integer handles and search numbers, either from plain files or from
 * entries of archives that stand in for folders. An open takes a free slot in a fixed table and
 * fills its record from one source or the other; later calls find the record through RecordOf and
 * branch on its archived flag. Archives sit in a second table, are found again by upper-cased
 * absolute path, and are held by reference counts that lookups raise and DropReference lowers. A
 * count of zero does not close an archive: CloseUnusedArchives does that. The helpers whose names
 * end in Locked expect the caller to hold LayerLock.
 */
#include "data/archive_layer.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "data/archive_reader.h"
#include "data/paths.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/log_file.h"

namespace {

// Log lines of the layer (the kit's own texts, not catalogue messages).
constexpr const char* kTooManyFilesLog = "同時に開けるファイルの数が限界を超えました\n";
constexpr const char* kNoRecordMemoryLog = "ファイルの情報を格納するメモリの確保に失敗しました\n";

// The size is measured once at opening and bounds reads and seeks from then on, so growth of the
// file while it is open is not seen. The position is tracked here as well, and Tell answers from
// it without asking the stream.
struct PlainFile {
    ArchiveFileHandle file;
    int64_t size = 0;
    int64_t position = 0;
    // Set only by a read that starts at the end, not by the read that reaches it. Seek clears it.
    bool eof = false;
};

// The archived flag picks the half in use: stream and archiveSlot when true, plain when false.
// While an archived record is open it accounts for one reference on its archive, which
// ArchiveLayerClose gives back.
struct OpenFileRecord {
    bool archived = false;
    PlainFile plain;
    int archiveSlot = -1;
    ArchiveEntryStream stream;
};

// An occupied slot means the archive is open, even at a reference count of zero. Keeping it open
// then lets the next lookup reuse it without reading the file again.
struct OpenArchiveSlot {
    int referenceCount = 0;
    GameArchive archive;
    std::string key;  // absolute path, upper-cased
};

struct SearchRecord {
    int archiveSlot = -1;  // the archive the search holds a reference to, or -1
    ArchiveSearch search;
};

// Holds no reference of its own, so the archive may be closed while this still names it. The slot
// is therefore only a hint, which OpenArchiveLocked checks against the key before using it.
struct LastArchiveFolder {
    std::string folder;       // absolute, upper-cased, without the extension
    std::string archivePath;  // as it was opened
    int slot = -1;
};

// The whole state of the layer. Tables have their final size from the start, so that a read on
// one handle never sees the table move while another thread opens a file.
struct ArchiveLayerState {
    ArchiveSettings settings;
    std::vector<std::unique_ptr<OpenArchiveSlot>> archives = std::vector<std::unique_ptr<OpenArchiveSlot>>(kMaxOpenArchives);
    int openArchives = 0;
    std::vector<std::unique_ptr<OpenFileRecord>> files = std::vector<std::unique_ptr<OpenFileRecord>>(kMaxOpenFiles);
    // Slots below nextFileSlot are either in use or in this set. With the set empty, nextFileSlot
    // equals openFiles, so the limit check in OpenHandle also keeps a new slot inside the table.
    std::set<int> freedFileSlots;
    int nextFileSlot = 0;
    int openFiles = 0;
    // Unlike the two tables above this one grows on demand, which is possible because searches are
    // reached only under the lock. A closed search leaves a null entry that AddSearch fills again.
    std::vector<std::unique_ptr<SearchRecord>> searches;
    std::optional<LastArchiveFolder> last;
    const StreamFunctionTable* table = nullptr;  // nullptr: the default table
    // The layer's own copy of an installed table; the pointer above refers into it, so the two
    // must be changed together.
    std::optional<StreamFunctionTable> callerTable;
    bool started = false;
    // Set by the first open through OpenHandle, which clears out unreferenced archives once.
    // EndArchiveLayer leaves it set; ResetArchiveLayer clears it.
    bool firstUseDone = false;
};

// Recursive because locked functions call one another: OpenHandle reaches CloseUnusedArchives, and
// ReleaseArchive calls FindOpenArchive, each taking the lock again on the same thread. A plain
// mutex would deadlock there.
std::recursive_mutex& LayerLock() {
    static std::recursive_mutex lock;
    return lock;
}

ArchiveLayerState& Layer() {
    static ArchiveLayerState state;
    return state;
}

// Changes only a to z, so bytes of multi-byte UTF-8 characters stay as they are and the length
// never changes. FindArchiveLocked relies on that when it applies an offset from the upper-cased
// path to the original one.
std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    return text;
}

// The folder that relative game paths start from: the game's folder. The process's current folder
// never changes and need not be the game's, so it only stands in before the game's folder is known.
std::string CurrentFolder() {
    if (!BasePath.empty()) return BasePath;
    std::vector<char> buffer(4096);
    // Only a buffer that is too small is worth another try, and doubling stops once a buffer above
    // 1 MiB has failed. Any other error falls back to the root folder.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The components of a path made absolute against the current folder, "\" read as "/", with "."
// and ".." folded and empty components dropped.
std::vector<std::string> AbsoluteComponents(const std::string& path) {
    std::string normal = path;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    if (normal.empty() || normal[0] != '/') normal = CurrentFolder() + "/" + normal;
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes the end position so that the last component is taken; a trailing slash
    // yields an empty part, which is dropped. With /game as the current folder,
    // "Data\..\Save//a.dat" gives game, Save, a.dat. A ".." at the root has nothing to remove and
    // is ignored.
    while (start <= normal.size()) {
        size_t end = normal.find('/', start);
        if (end == std::string::npos) end = normal.size();
        std::string part = normal.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

// Joins the first count components, so count must not exceed the number of parts. Zero components
// give "/".
std::string JoinAbsolute(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += "/" + parts[i];
    return out.empty() ? "/" : out;
}

std::string AbsolutePath(const std::string& path) {
    const std::vector<std::string> parts = AbsoluteComponents(path);
    return JoinAbsolute(parts, parts.size());
}

int LowestFreeArchiveSlot(const ArchiveLayerState& layer) {
    for (int i = 0; i < kMaxOpenArchives; ++i)
        if (!layer.archives[i]) return i;
    return -1;
}

// Strips the type tag and turns the handle back into a slot: 0x10000003 becomes slot 2. Handle 0
// becomes slot -1 and is refused, and a closed handle finds a null entry, so callers need only
// test for null. It takes no lock itself.
OpenFileRecord* RecordOf(int handle) {
    const int slot = (handle & kArchiveHandleMask) - 1;
    if (slot < 0 || slot >= kMaxOpenFiles) return nullptr;
    return Layer().files[static_cast<size_t>(slot)].get();
}

// Accepts -1 and empty slots, so a search without an archive can be released the same way as one
// with an archive. The archive stays open at zero until CloseUnusedArchives runs.
void DropReference(int slot) {
    ArchiveLayerState& layer = Layer();
    if (slot < 0 || slot >= kMaxOpenArchives || !layer.archives[slot]) return;
    int& count = layer.archives[slot]->referenceCount;
    if (count > 0) --count;
}

// Returns a slot with one reference taken for the caller, who must give it back through
// DropReference. An archive that is already open is returned as it stands, so wholeFile, async and
// the current key string matter only when the file is really opened.
int OpenArchiveLocked(const std::string& archivePath, int slotHint, bool wholeFile, bool async) {
    ArchiveLayerState& layer = Layer();
    const std::string absolute = AbsolutePath(archivePath);
    const std::string key = AsciiUpper(absolute);
    // The hint saves the scan of the table, but the slot may have been closed or reused since it
    // was noted, so its key must match first.
    if (slotHint >= 0 && slotHint < kMaxOpenArchives && layer.archives[slotHint] &&
        layer.archives[slotHint]->key == key) {
        ++layer.archives[slotHint]->referenceCount;
        return slotHint;
    }
    for (int i = 0; i < kMaxOpenArchives; ++i) {
        if (layer.archives[i] && layer.archives[i]->key == key) {
            ++layer.archives[i]->referenceCount;
            return i;
        }
    }
    const std::string real = platform::ResolveGamePath(absolute);
    if (!platform::IsRegularFile(real)) return -1;
    // Only when the table is full are idle archives given up to make room. If every archive is
    // still referenced, the open fails.
    if (layer.openArchives >= kMaxOpenArchives) {
        CloseUnusedArchives(false);
        if (layer.openArchives >= kMaxOpenArchives) return -1;
    }
    std::unique_ptr<OpenArchiveSlot> slot;
    try {
        slot = std::make_unique<OpenArchiveSlot>();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::optional<std::string_view> keyString;
    // The view refers to the settings' own string, which stays unchanged during the open because
    // the caller holds the lock.
    if (layer.settings.keySet) keyString = layer.settings.keyString;
    const int result = wholeFile ? slot->archive.OpenFromFileIntoMemory(real, keyString, async)
                                 : slot->archive.OpenFromFile(real, keyString);
    // The new slot enters the table only after a successful open; on failure its owner frees it
    // and neither the table nor the count has changed.
    if (result != 0) return -1;
    slot->referenceCount = 1;
    slot->key = key;
    // Cannot be -1 here: openArchives counts the occupied slots and was found below the limit
    // above.
    const int index = LowestFreeArchiveSlot(layer);
    layer.archives[index] = std::move(slot);
    ++layer.openArchives;
    return index;
}

// Finds the outermost folder on the path that exists as an archive and leaves the caller one
// reference to it. Success says nothing about the file itself: the entry may be missing, and
// callers must then drop the reference.
int FindArchiveLocked(const std::string& path, int& slotOut, std::string& pathInside) {
    ArchiveLayerState& layer = Layer();
    const std::vector<std::string> parts = AbsoluteComponents(path);
    const std::string absolute = JoinAbsolute(parts, parts.size());
    const std::string upper = AsciiUpper(absolute);
    auto finish = [&](int slot, size_t folderLength) {
        slotOut = slot;
        // For /game/Data/BasicData/Game.dat served by the archive of /game/Data, folderLength is
        // 10, so the text from offset 11, BasicData/Game.dat, is the path inside. A path with
        // nothing after the folder gives an empty one.
        const std::string inside = absolute.size() > folderLength + 1 ? absolute.substr(folderLength + 1) : "";
        pathInside = Utf8ToArchiveCodePage(layer.archives[slot]->archive.CodePage(), inside);
        return 0;
    };
    // The archive of the previous lookup serves consecutive files of the same folder tree.
    if (layer.last && upper.size() > layer.last->folder.size() && upper[layer.last->folder.size()] == '/' &&
        upper.compare(0, layer.last->folder.size(), layer.last->folder) == 0) {
        // The slash test before this keeps the folder /GAME/DATA from matching /GAME/DATABASE/x.
        // If the archive can no longer be opened, the search goes on folder by folder below.
        const int slot = OpenArchiveLocked(layer.last->archivePath, layer.last->slot, false, false);
        if (slot >= 0) {
            layer.last->slot = slot;
            return finish(slot, layer.last->folder.size());
        }
    }
    // Folder by folder from the root; the last component is the file's own name.
    const std::string extension = ArchiveExtension();
    // With the extension DXA, /game/Data/BasicData/Game.dat tries /game.DXA, then /game/Data.DXA,
    // then /game/Data/BasicData.DXA. The first that opens wins, so an outer archive hides an inner
    // one.
    for (size_t count = 1; count < parts.size(); ++count) {
        const std::string folder = JoinAbsolute(parts, count);
        const std::string archivePath = folder + "." + extension;
        const int slot = OpenArchiveLocked(archivePath, -1, false, false);
        if (slot < 0) continue;
        layer.last = LastArchiveFolder{AsciiUpper(folder), archivePath, slot};
        return finish(slot, folder.size());
    }
    return -1;
}

// Writes to the record only after every check has passed, so a failed attempt leaves it fit for
// OpenArchivedInto to try next.
bool OpenPlainInto(OpenFileRecord& record, const std::string& path) {
    const std::string real = platform::ResolveGamePath(AbsolutePath(path));
    // Plain files only, as the opened descriptor shows them (a pipe put at the name would hold
    // the read up; a folder is no file to read).
    ArchiveFileHandle file(platform::OpenFileStream(real));
    if (!file) return false;
    // The size comes from seeking to the end and back, so the stream must be rewound before the
    // record starts at position 0.
    if (::fseeko(file.get(), 0, SEEK_END) != 0) return false;
    const off_t size = ::ftello(file.get());
    if (size < 0 || ::fseeko(file.get(), 0, SEEK_SET) != 0) return false;
    record.archived = false;
    record.plain.file = std::move(file);
    record.plain.size = size;
    record.plain.position = 0;
    record.plain.eof = false;
    return true;
}

bool OpenArchivedInto(OpenFileRecord& record, const std::string& path, bool async) {
    int slot = -1;
    std::string inside;
    if (FindArchiveLocked(path, slot, inside) != 0) return false;
    if (record.stream.Open(Layer().archives[slot]->archive, inside, async) != 0) {
        // The lookup took a reference that no record will own when the entry cannot be opened;
        // without this the archive could never count as unused.
        DropReference(slot);
        return false;
    }
    record.archived = true;
    record.archiveSlot = slot;
    return true;
}

// Common path of both opens: checks the limit, fills a record from the first source that works,
// and only then assigns a slot. A failed open therefore uses up no handle.
int OpenHandle(const std::string& path, bool async, bool archivesToo) {
    std::lock_guard guard(LayerLock());
    ArchiveLayerState& layer = Layer();
    if (!layer.firstUseDone) {
        layer.firstUseDone = true;
        CloseUnusedArchives(false);
    }
    if (layer.openFiles >= kMaxOpenFiles) {
        platform::WriteLog(kTooManyFilesLog);
        return 0;
    }
    std::unique_ptr<OpenFileRecord> record;
    try {
        record = std::make_unique<OpenFileRecord>();
    } catch (const std::bad_alloc&) {
        platform::WriteLog(kNoRecordMemoryLog);
        return 0;
    }
    bool opened;
    if (!archivesToo)
        opened = OpenPlainInto(*record, path);
    else if (layer.settings.priority == 1)
        opened = OpenPlainInto(*record, path) || OpenArchivedInto(*record, path, async);
    else
        opened = OpenArchivedInto(*record, path, async) || OpenPlainInto(*record, path);
    if (!opened) return 0;
    int slot;
    if (!layer.freedFileSlots.empty()) {
        // The lowest freed slot is reused first: after handles 2 and 5 are closed, the next open
        // returns 2 again. An old handle value can thus come to mean a different file.
        slot = *layer.freedFileSlots.begin();
        layer.freedFileSlots.erase(layer.freedFileSlots.begin());
    } else {
        slot = layer.nextFileSlot++;
    }
    layer.files[static_cast<size_t>(slot)] = std::move(record);
    ++layer.openFiles;
    return slot + 1;
}

// Fills out only when the path exists, so ArchiveLayerStat can try the archive after a failure.
// Folders report size 0 whatever the file system gives.
bool PlainStatLocked(const std::string& path, GameFileInfo& out) {
    const std::string real = platform::ResolveGamePath(AbsolutePath(path));
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return false;
    out = GameFileInfo{};
    const size_t slash = real.find_last_of('/');
    out.name = slash == std::string::npos ? real : real.substr(slash + 1);
    out.isFolder = S_ISDIR(st.st_mode);
    out.size = out.isFolder ? 0 : static_cast<int64_t>(st.st_size);
    // Linux keeps no creation time that every file system reports: the last write stands for it.
    out.lastWriteTime = GameFileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    out.creationTime = out.lastWriteTime;
    return true;
}

// Lists a plain folder for a pattern, sorted by name, with "." and ".." as a folder listing gives
// them; empty when the folder does not exist.
std::vector<GameFileInfo> PlainListing(const std::string& patternPath) {
    std::string normal = patternPath;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    const size_t slash = normal.find_last_of('/');
    const std::string folderPart = slash == std::string::npos ? "." : (slash == 0 ? "/" : normal.substr(0, slash));
    const std::string pattern = AsciiUpper(slash == std::string::npos ? normal : normal.substr(slash + 1));
    const std::string folder = platform::ResolveGamePath(AbsolutePath(folderPart));
    std::vector<GameFileInfo> results;
    if (!platform::IsDirectory(folder)) return results;
    std::vector<std::string> names = platform::ListFolder(folder);
    // Names are compared upper-cased, as the pattern match below does, so upper and lower case
    // sort together.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return AsciiUpper(a) < AsciiUpper(b);
    });
    std::vector<std::string> listed{"."};
    // The root has no parent, so it lists only ".".
    if (AbsolutePath(folder) != "/") listed.push_back("..");
    listed.insert(listed.end(), names.begin(), names.end());
    for (const std::string& name : listed) {
        if (!MatchArchiveWildcard(platform::kCodePageUtf8, pattern, AsciiUpper(name))) continue;
        GameFileInfo info;
        if (name == "." || name == "..") {
            info.name = name;
            info.isFolder = true;
        } else if (!PlainStatLocked(folder + "/" + name, info)) {
            // An entry that cannot be examined, for instance one deleted since the folder was
            // listed, is left out rather than ending the listing.
            continue;
        }
        results.push_back(std::move(info));
    }
    return results;
}

// Takes the first result out of the filled record, then stores the record and returns its index.
// Unlike file handles, search numbers start at 0. If there is no first result, the archive
// reference goes back before the record is dropped.
int AddSearch(std::unique_ptr<SearchRecord> record, GameFileInfo& out) {
    ArchiveLayerState& layer = Layer();
    if (GameArchive::FindNext(record->search, out) != 0) {
        DropReference(record->archiveSlot);
        return -1;
    }
    for (size_t i = 0; i < layer.searches.size(); ++i) {
        if (!layer.searches[i]) {
            layer.searches[i] = std::move(record);
            return static_cast<int>(i);
        }
    }
    layer.searches.push_back(std::move(record));
    return static_cast<int>(layer.searches.size() - 1);
}

// On success the record owns the reference from the lookup, and ArchiveLayerFindClose returns it.
// On failure the reference is dropped here, so the caller can reuse the record for a plain search.
bool ArchiveSearchInto(const std::string& pattern, SearchRecord& record) {
    int slot = -1;
    std::string inside;
    if (FindArchiveLocked(pattern, slot, inside) != 0) return false;
    GameFileInfo first;
    if (Layer().archives[slot]->archive.FindFirst(inside, record.search, first) != 0) {
        DropReference(slot);
        return false;
    }
    // FindFirst already hands out one result, which is discarded here. Going back to the start
    // lets AddSearch deliver that same result through FindNext, as it does for plain searches.
    record.search.next = 0;
    record.archiveSlot = slot;
    return true;
}

bool PlainSearchInto(const std::string& pattern, SearchRecord& record) {
    record.search.results = PlainListing(pattern);
    record.search.next = 0;
    record.archiveSlot = -1;
    return !record.search.results.empty();
}

bool ArchiveStatLocked(const std::string& path, GameFileInfo& out) {
    int slot = -1;
    std::string inside;
    if (FindArchiveLocked(path, slot, inside) != 0) return false;
    const bool found = Layer().archives[slot]->archive.StatPath(inside, out);
    // The answer is already copied into out, so nothing needs the archive any longer. It stays
    // open for the next lookup.
    DropReference(slot);
    return found;
}

// Differs from the layer's table only in open, findFirst and stat. The other operations work from
// the record, so handles and searches opened under one table keep working after a switch to the
// other.
const StreamFunctionTable kPlainTable = {
    PlainFileOpen, ArchiveLayerClose, ArchiveLayerTell, ArchiveLayerSeek, ArchiveLayerRead, ArchiveLayerEof,
    ArchiveLayerIdleCheck, ArchiveLayerIsArchived, PlainFindFirst, ArchiveLayerFindNext, ArchiveLayerFindClose,
    PlainStat, ArchiveLayerTakeContent,
};

const StreamFunctionTable kLayerTable = {
    ArchiveLayerOpen, ArchiveLayerClose, ArchiveLayerTell, ArchiveLayerSeek, ArchiveLayerRead, ArchiveLayerEof,
    ArchiveLayerIdleCheck, ArchiveLayerIsArchived, ArchiveLayerFindFirst, ArchiveLayerFindNext, ArchiveLayerFindClose,
    ArchiveLayerStat, ArchiveLayerTakeContent,
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings and the table

int SetUseArchive(int flag) {
    std::lock_guard guard(LayerLock());
    Layer().settings.useArchives = flag != 0;
    // The default table follows the switch by itself (CurrentStreamFunctions reads it).
    return 0;
}

int SetArchiveExtension(const std::string& extension) {
    // Converted first because the limit counts UTF-16 units, not bytes: 40 kana take 120 bytes in
    // UTF-8 but only 40 units, and are accepted.
    return StoreArchiveExtension(platform::CodePageToUtf16(platform::kCodePageUtf8, extension));
}

int StoreArchiveExtension(const std::u16string& extension) {
    std::lock_guard guard(LayerLock());
    ArchiveSettings& settings = Layer().settings;
    if (extension.empty() || extension.size() > kMaxArchiveExtensionLength) {
        settings.extension.clear();
        settings.extensionSet = false;
    } else {
        settings.extension = platform::Utf16ToCodePage(platform::kCodePageUtf8, extension);
        settings.extensionSet = true;
    }
    return 0;
}

int SetArchiveKeyString(std::optional<std::string_view> keyString) {
    std::lock_guard guard(LayerLock());
    ArchiveSettings& settings = Layer().settings;
    // This flag, not the string, decides in OpenArchiveLocked whether a key is passed to the
    // archive at all.
    settings.keySet = keyString.has_value();
    settings.keyString = keyString ? std::string(keyString->substr(0, kArchiveKeyStringMax)) : std::string();
    return 0;
}

int SetArchivePriority(int priority) {
    std::lock_guard guard(LayerLock());
    // Stored unchecked. The lookups compare with 1 only, so any other value behaves like 0.
    Layer().settings.priority = priority;
    return 0;
}

ArchiveSettings CurrentArchiveSettings() {
    std::lock_guard guard(LayerLock());
    return Layer().settings;
}

std::string ArchiveExtension() {
    std::lock_guard guard(LayerLock());
    const ArchiveSettings& settings = Layer().settings;
    return settings.extensionSet ? settings.extension : std::string(kDefaultArchiveExtension);
}

void InstallStreamFunctions(const StreamFunctionTable* table) {
    std::lock_guard guard(LayerLock());
    ArchiveLayerState& layer = Layer();
    if (table) {
        // Copied, so the caller's table need not outlive this call.
        layer.callerTable = *table;
        layer.table = &*layer.callerTable;
    } else {
        layer.callerTable.reset();
        layer.table = nullptr;
    }
}

// Chosen anew on each call, so a change of the archive switch takes effect at once unless a
// caller's table is installed. That table is returned as a reference to the layer's copy, which
// the next InstallStreamFunctions replaces or removes, so it should not be kept.
const StreamFunctionTable& CurrentStreamFunctions() {
    std::lock_guard guard(LayerLock());
    const ArchiveLayerState& layer = Layer();
    if (layer.table) return *layer.table;
    return layer.settings.useArchives ? kLayerTable : kPlainTable;
}

const StreamFunctionTable& PlainStreamFunctions() { return kPlainTable; }
const StreamFunctionTable& ArchiveLayerStreamFunctions() { return kLayerTable; }

// ---------------------------------------------------------------------------------------------
// Life cycle

int InitArchiveLayer() {
    std::lock_guard guard(LayerLock());
    if (Layer().started) return -1;
    Layer().started = true;
    return 0;
}

// Settings and an installed table survive, so the layer can be started again with them. File
// handles begin again at 1.
int EndArchiveLayer() {
    std::lock_guard guard(LayerLock());
    ArchiveLayerState& layer = Layer();
    if (!layer.started) return -1;
    // Handles and searches go first: nothing may refer to an archive once it is closed.
    for (auto& record : layer.files) record.reset();
    layer.freedFileSlots.clear();
    layer.nextFileSlot = 0;
    layer.openFiles = 0;
    layer.searches.clear();
    // Closes archives whatever their counts, which is why the records above were dropped without
    // returning their references one by one.
    CloseUnusedArchives(true);
    layer.last.reset();
    layer.started = false;
    return 0;
}

void ResetArchiveLayer() {
    std::lock_guard guard(LayerLock());
    ArchiveLayerState& layer = Layer();
    // Records go before the state is replaced, because the assignment below replaces the archives
    // ahead of the files, and open streams would outlive their archives.
    for (auto& record : layer.files) record.reset();
    layer.searches.clear();
    layer = ArchiveLayerState{};
}

// ---------------------------------------------------------------------------------------------
// Handles

int ArchiveLayerOpen(const std::string& path, bool async) { return OpenHandle(path, async, true); }

int PlainFileOpen(const std::string& path, bool async) { return OpenHandle(path, async, false); }

int ArchiveLayerClose(int handle) {
    std::lock_guard guard(LayerLock());
    ArchiveLayerState& layer = Layer();
    OpenFileRecord* record = RecordOf(handle);
    if (!record) return -1;
    if (record->archived) DropReference(record->archiveSlot);
    const int slot = (handle & kArchiveHandleMask) - 1;
    layer.files[static_cast<size_t>(slot)].reset();
    layer.freedFileSlots.insert(slot);
    --layer.openFiles;
    return 0;
}

// Reads whole or partial elements but reports only whole ones. With 10 bytes left, a request for
// three 4-byte elements reads all 10, returns 2 and leaves the position at the end.
int64_t ArchiveLayerRead(void* destination, size_t elementSize, size_t elementCount, int handle) {
    OpenFileRecord* record = RecordOf(handle);
    if (!record) return -1;
    if (elementSize == 0) return 0;
    // Limits the element count so that the product cannot wrap round to a small number.
    const size_t bytes = elementSize * std::min(elementCount, SIZE_MAX / elementSize);
    size_t got;
    if (record->archived) {
        got = record->stream.Read(destination, bytes);
    } else {
        PlainFile& plain = record->plain;
        if (plain.eof) return 0;
        // A read that ends exactly at the end leaves eof clear; the next one arrives here, sets it
        // and returns 0.
        if (plain.position >= plain.size) {
            plain.eof = true;
            return 0;
        }
        const uint64_t left = static_cast<uint64_t>(plain.size - plain.position);
        const size_t wanted = bytes < left ? bytes : static_cast<size_t>(left);
        got = std::fread(destination, 1, wanted, plain.file.get());
        plain.position += static_cast<int64_t>(got);
        if (got > 0) plain.eof = false;
    }
    return static_cast<int64_t>(got / elementSize);
}

// Positions outside the file are moved to its nearest end instead of failing. For plain files
// origin 0 counts from the start, 1 from the current position and 2 from the end.
int ArchiveLayerSeek(int handle, int64_t offset, int origin) {
    OpenFileRecord* record = RecordOf(handle);
    if (!record) return -1;
    if (record->archived) return record->stream.Seek(offset, origin);
    PlainFile& plain = record->plain;
    int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = plain.position; break;
        case 2: base = plain.size; break;
        default: return -1;
    }
    // The same clamping as inside archives, so that both kinds of file behave alike.
    int64_t target;
    // Both comparisons avoid overflow: offset + 1 is negated because the smallest int64_t has no
    // positive counterpart, and the sum is formed only when it lies inside the file. At position
    // 40 of 100, an offset of -41 gives 40 >= 40 and so 0, while +60 gives 100.
    if (offset < 0)
        target = -(offset + 1) >= base ? 0 : base + offset;
    else
        target = offset >= plain.size - base ? plain.size : base + offset;
    if (::fseeko(plain.file.get(), static_cast<off_t>(target), SEEK_SET) != 0) return -1;
    plain.position = target;
    plain.eof = false;
    return 0;
}

int64_t ArchiveLayerTell(int handle) {
    OpenFileRecord* record = RecordOf(handle);
    if (!record) return -1;
    return record->archived ? record->stream.Tell() : record->plain.position;
}

int ArchiveLayerEof(int handle) {
    OpenFileRecord* record = RecordOf(handle);
    if (!record) return -1;
    const bool atEnd = record->archived ? record->stream.Eof() : record->plain.eof;
    return atEnd ? -1 : 0;
}

int ArchiveLayerIdleCheck(int handle) {
    OpenFileRecord* record = RecordOf(handle);
    if (!record) return -1;
    // Plain files are read within the call itself, so they never have a read pending.
    return record->archived ? record->stream.CheckIdle() : 1;
}

int ArchiveLayerIsArchived(int handle) {
    OpenFileRecord* record = RecordOf(handle);
    if (!record) return -1;
    return record->archived ? 1 : 0;
}

bool ArchiveLayerTakeContent(int handle, std::vector<uint8_t>& out) {
    OpenFileRecord* record = RecordOf(handle);
    return record && record->archived && record->stream.TakeDecoded(out);
}

// ---------------------------------------------------------------------------------------------
// Searches and look-ups

int ArchiveLayerFindFirst(const std::string& pattern, GameFileInfo& out) {
    std::lock_guard guard(LayerLock());
    auto record = std::make_unique<SearchRecord>();
    // A folder that an archive serves may still hold plain files (a game's later additions): when
    // the first place has no match, the second is searched, in the order of the priority setting.
    bool found;
    if (Layer().settings.priority == 1)
        found = PlainSearchInto(pattern, *record) || ArchiveSearchInto(pattern, *record);
    else
        found = ArchiveSearchInto(pattern, *record) || PlainSearchInto(pattern, *record);
    if (!found) return -1;
    return AddSearch(std::move(record), out);
}

int PlainFindFirst(const std::string& pattern, GameFileInfo& out) {
    std::lock_guard guard(LayerLock());
    auto record = std::make_unique<SearchRecord>();
    if (!PlainSearchInto(pattern, *record)) return -1;
    return AddSearch(std::move(record), out);
}

int ArchiveLayerFindNext(int search, GameFileInfo& out) {
    std::lock_guard guard(LayerLock());
    ArchiveLayerState& layer = Layer();
    if (search < 0 || static_cast<size_t>(search) >= layer.searches.size() || !layer.searches[search]) return -1;
    return GameArchive::FindNext(layer.searches[search]->search, out);
}

int ArchiveLayerFindClose(int search) {
    std::lock_guard guard(LayerLock());
    ArchiveLayerState& layer = Layer();
    // An index past the table, a negative one and an already closed search are refused alike, so
    // closing twice does not drop a second reference.
    if (search < 0 || static_cast<size_t>(search) >= layer.searches.size() || !layer.searches[search]) return -1;
    DropReference(layer.searches[search]->archiveSlot);
    layer.searches[search].reset();
    return 0;
}

bool ArchiveLayerStat(const std::string& path, GameFileInfo& out) {
    std::lock_guard guard(LayerLock());
    if (Layer().settings.priority == 1) return PlainStatLocked(path, out) || ArchiveStatLocked(path, out);
    return ArchiveStatLocked(path, out) || PlainStatLocked(path, out);
}

bool PlainStat(const std::string& path, GameFileInfo& out) {
    std::lock_guard guard(LayerLock());
    return PlainStatLocked(path, out);
}

std::vector<std::string> GameFolderNames(const std::string& folderPath) {
    std::lock_guard guard(LayerLock());
    std::vector<std::string> names = platform::ListFolder(platform::ResolveGamePath(AbsolutePath(folderPath)));
    SearchRecord record;
    if (Layer().settings.useArchives && ArchiveSearchInto(folderPath + "/*", record)) {
        // The results belong to the record, so the reference can go before they are read.
        DropReference(record.archiveSlot);
        for (GameFileInfo& info : record.search.results)
            if (info.name != "." && info.name != "..") names.push_back(std::move(info.name));
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// Archives

int FindArchiveForPath(const std::string& path, int& slot, std::string& pathInside) {
    std::lock_guard guard(LayerLock());
    return FindArchiveLocked(path, slot, pathInside);
}

int OpenArchiveByPath(const std::string& archivePath, int slotHint, bool wholeFile, bool async) {
    std::lock_guard guard(LayerLock());
    return OpenArchiveLocked(archivePath, slotHint, wholeFile, async);
}

// Takes no reference, unlike OpenArchiveByPath, so the slot stays valid only until the archive is
// closed.
int FindOpenArchive(const std::string& archivePath) {
    std::lock_guard guard(LayerLock());
    const std::string key = AsciiUpper(AbsolutePath(archivePath));
    for (int i = 0; i < kMaxOpenArchives; ++i)
        if (Layer().archives[i] && Layer().archives[i]->key == key) return i;
    return -1;
}

// Slots are emptied in place, so the numbers of the remaining archives do not change. The result
// counts archives before closing: with three open and one unreferenced it returns 3 and leaves
// two.
int CloseUnusedArchives(bool all) {
    std::lock_guard guard(LayerLock());
    ArchiveLayerState& layer = Layer();
    int seen = 0;
    for (auto& slot : layer.archives) {
        if (!slot) continue;
        ++seen;
        if (all || slot->referenceCount <= 0) {
            slot.reset();
            --layer.openArchives;
        }
    }
    return seen;
}

int PreloadArchive(const std::string& archivePath, bool async) {
    std::lock_guard guard(LayerLock());
    // The reference taken by the open is kept on purpose: it protects the archive from
    // CloseUnusedArchives(false) until ReleaseArchive drops it.
    return OpenArchiveLocked(archivePath, -1, true, async) >= 0 ? 0 : -1;
}

// Call it once for each successful PreloadArchive, as the count does not record who holds a
// reference. It also closes any other unreferenced archive, and returns 0 even when the named one
// is not open.
int ReleaseArchive(const std::string& archivePath) {
    std::lock_guard guard(LayerLock());
    const int slot = FindOpenArchive(archivePath);
    if (slot >= 0) DropReference(slot);
    CloseUnusedArchives(false);
    return 0;
}

int OpenArchiveCount() {
    std::lock_guard guard(LayerLock());
    return Layer().openArchives;
}

int OpenFileCount() {
    std::lock_guard guard(LayerLock());
    return Layer().openFiles;
}

// Returns -1 for an empty or invalid slot, which differs from 0 for an archive that is open but
// unused.
int ArchiveReferenceCount(int slot) {
    std::lock_guard guard(LayerLock());
    if (slot < 0 || slot >= kMaxOpenArchives || !Layer().archives[slot]) return -1;
    return Layer().archives[slot]->referenceCount;
}

bool IsArchivePreloaded(int slot) {
    std::lock_guard guard(LayerLock());
    if (slot < 0 || slot >= kMaxOpenArchives || !Layer().archives[slot]) return false;
    return Layer().archives[slot]->archive.IsWholeFile();
}
