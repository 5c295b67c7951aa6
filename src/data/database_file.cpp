// The ".dat" and ".project" files of a database, and part F of save files.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "catalogue/message_catalogue.h"
#include "data/compiled_text.h"
#include "data/data_cursor.h"
#include "data/data_file_header.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "platform/crt.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace {

// The generator is seeded with this before the protected block is walked. Its draws are not
// used; the constant only fixes the generator's state afterwards.
constexpr uint32_t kProtectedBlockSeed = 0x5A454C4B;

// Reads items from whichever cursor the database readers are switched to.
struct DbReader {
    bool viaSave = DatabaseViaSaveCursor;

    bool Int32(int32_t& out) {
        if (viaSave) return SaveDataCursor.ReadInt32(out);
        out = DataFileCursor.ReadInt32();
        return !DataFileCursor.overrun;
    }
    bool Byte(uint8_t& out) {
        if (viaSave) return SaveDataCursor.ReadUint8(out);
        out = DataFileCursor.ReadUint8();
        return !DataFileCursor.overrun;
    }
    bool String(std::string& out) {
        if (viaSave) {
            if (!SaveDataCursor.ReadString32(out)) return false;
            if (SaveFormatVersion < kLengthByteSaveFormat) out = UpgradeCompiledText(out);
            return true;
        }
        out = DataFileCursor.ReadString();
        return !DataFileCursor.overrun;
    }
    // Whether `count` items of at least `bytesEach` bytes can still follow.
    bool Fits(int64_t count, int64_t bytesEach) {
        if (!viaSave) return DataFileCursor.FitsCount(count, bytesEach);
        return SaveDataCursor.FitsCount(count, bytesEach);
    }
    // Charges the heap block of `count` items of `bytesEach` bytes to the budget of the data file
    // or save being read. False past the budget.
    bool Charge(int64_t count, int64_t bytesEach) {
        return viaSave ? SaveDataCursor.ChargeBlock(count, bytesEach) : DataFileCursor.ChargeBlock(count, bytesEach);
    }
    // Refuses the data as damaged: a count beyond what the records may hold.
    bool Refuse() {
        if (viaSave)
            SaveDataCursor.overrun = true;
        else
            DataFileCursor.Fail();
        return false;
    }
};

// How the definitions of a ".project" are laid out. After a ".dat" of the oldest version the
// layout is stated two ways: definitions without the setting bytes but with the lists that follow
// them, or definitions that stop after the type text. The reader tries both (ReadProjectFile).
enum class DefinitionLayout { Full, NoSettingBytes, UpToTypeText };

// Counts the entries of a whole database against kMaxDatabaseEntriesInAll.
struct EntryBudget {
    int64_t used = 0;
    bool Take(const DbDataTable& table) {
        used += static_cast<int64_t>(table.entries.size());
        return used <= kMaxDatabaseEntriesInAll;
    }
};

// The heap block of a list as it stands.
template <typename T>
int64_t BlockOf(const std::vector<T>& list) {
    return HeapBlockBytes(static_cast<int64_t>(list.capacity() * sizeof(T)));
}

// What a new table and a new definition hold on the heap (their default codes, entry, names and
// per-field lists): every one a file makes is charged this besides the record itself.
int64_t NewTableHeapBytes() {
    static const int64_t bytes = [] {
        const DbDataTable table;
        return BlockOf(table.fieldCodes) + BlockOf(table.entries) + BlockOf(table.entries[0].strings);
    }();
    return bytes;
}
int64_t NewDefinitionHeapBytes() {
    static const int64_t bytes = [] {
        const DbTypeDef def;
        return BlockOf(def.dataNames) + BlockOf(def.dataNamesW) + BlockOf(def.fieldNames) + BlockOf(def.fieldNamesW) +
               BlockOf(def.fieldSettingBytes) + BlockOf(def.fieldTexts) + BlockOf(def.fieldTextsW) +
               BlockOf(def.fieldTextLists) + BlockOf(def.fieldTextListsW) + BlockOf(def.fieldNumberLists) +
               BlockOf(def.fieldDefaults);
    }();
    return bytes;
}

// Strings of a ".project" (and, with `wide`, their UTF-16 copies), charged to its budget.
bool ReadStrings(DbReader& reader, int32_t count, std::vector<std::string>& out, std::vector<std::u16string>* wide) {
    // A data-file string takes at least its four length bytes.
    if (!reader.Fits(count, 4) || !reader.Charge(count, sizeof(std::string)) ||
        (wide && !reader.Charge(count, sizeof(std::u16string))))
        return false;
    out.assign(static_cast<size_t>(count), std::string());
    for (auto& text : out)
        if (!reader.String(text)) return false;
    if (wide) {
        wide->assign(out.size(), std::u16string());
        for (size_t i = 0; i < out.size(); ++i) (*wide)[i] = DataFileCursor.WideCopy(out[i]);
        if (DataFileCursor.overrun) return false;
    }
    return true;
}

[[noreturn]] void EndForMissingFile(const std::string& path) {
    platform::ShowMessageBox(
        GetLocalizedText(u"読み込みエラー"),
        platform::FormatText(
            GetLocalizedText(
                u"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください"),
            path.c_str()));
    platform::CloseWindow();
    std::exit(1);
}

void ReportDamaged(const std::string& stem) {
    platform::ShowMessageBox(
        "MsgBox", platform::FormatText(
                      GetLocalizedText(u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"),
                      stem.c_str()));
}

bool ReadDefinition(DbTypeDef& def, DefinitionLayout layout);

// Reads the definition count and that many definitions from DataFileCursor's position in
// `layout` into `definitions` (sized to the count; definitions already there are read over);
// false when the file is damaged.
bool ReadDefinitions(std::vector<DbTypeDef>& definitions, DefinitionLayout layout) {
    const int32_t count = DataFileCursor.ReadInt32();
    // A definition takes at least its name, two counts and its text.
    if (DataFileCursor.overrun || count > kMaxDatabaseTypes || !DataFileCursor.FitsCount(count, 16) ||
        !DataFileCursor.ChargeBlock(count, sizeof(DbTypeDef)) || !DataFileCursor.ChargeBlock(count, NewDefinitionHeapBytes()))
        return false;
    definitions.resize(static_cast<size_t>(count));
    for (DbTypeDef& def : definitions)
        if (!ReadDefinition(def, layout)) return false;
    return true;
}

// Reads the definitions of stem + ".project", stored as `form` says, into `definitions`.
// Returns false for a damaged file.
bool ReadProjectFile(std::vector<DbTypeDef>& definitions, const std::string& stem, const ProjectFileForm& form) {
    const std::string path = DataPath + stem + ".project";
    auto bytes = ReadDataFile(path);
    if (!bytes) EndForMissingFile(path);
    if (form.enciphered) {
        // The seed is the protection byte taken as a signed 8-bit value.
        platform::CrtSrand(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(form.seed))));
        for (uint8_t& b : *bytes) b ^= static_cast<uint8_t>(platform::CrtRand() & 0xFF);
    }
    DataFileCursor.Load(std::move(*bytes));
    DataFileCursor.isUtf8 = form.isUtf8;
    if (form.datVersion != kDatabaseVersionOldest) return ReadDefinitions(definitions, DefinitionLayout::Full);

    // Beside a ".dat" of the oldest version both layouts are found: the one that reads the whole
    // file cleanly to its end is the file's. A file that neither reads to its end (bytes after
    // the last definition) takes the first layout that reads without damage.
    std::optional<std::vector<DbTypeDef>> fallback;
    for (DefinitionLayout layout : {DefinitionLayout::NoSettingBytes, DefinitionLayout::UpToTypeText}) {
        DataFileCursor.position = 0;
        DataFileCursor.overrun = false;
        std::vector<DbTypeDef> read = definitions;
        if (!ReadDefinitions(read, layout)) continue;
        if (DataFileCursor.Remaining() == 0) {
            definitions = std::move(read);
            return true;
        }
        if (!fallback) fallback = std::move(read);
    }
    if (!fallback) return false;
    definitions = std::move(*fallback);
    return true;
}

}  // namespace

bool ReadDatabaseEntry(DbDataEntry& entry, int intCount, int stringCount) {
    DbReader reader;
    if (!reader.Charge(intCount, 4) || !reader.Charge(stringCount, sizeof(std::string))) return false;
    // Read over an entry that is used again, the values start as in a new one: what a read cut
    // short leaves is the same either way, and the vectors keep their storage (all but those left
    // without fields, which keep none).
    DbDataTable::FitEntry(entry, {static_cast<size_t>(intCount), static_cast<size_t>(stringCount)});
    std::fill(entry.ints.begin(), entry.ints.end(), 0);
    for (std::string& text : entry.strings) text.clear();
    entry.wideStrings.clear();
    for (int32_t& value : entry.ints)
        if (!reader.Int32(value)) return false;
    for (std::string& text : entry.strings)
        if (!reader.String(text)) return false;
    return true;
}

bool ReadDatabaseTypeData(DbDataTable& table) {
    DbReader reader;
    int32_t first = 0;
    int32_t fieldCount = 0;
    if (!reader.Int32(first)) return false;
    if (first <= -2) {
        table.layoutMarker = first;
        if (!reader.Int32(table.dataNameSource) || !reader.Int32(fieldCount)) return false;
    } else if (first == -1) {
        table.layoutMarker = -1;
        if (!reader.Int32(fieldCount)) return false;
    } else {
        fieldCount = first;
    }
    if (!reader.Fits(fieldCount, 4) || !reader.Charge(fieldCount, 4)) return false;
    table.fieldCodes.assign(static_cast<size_t>(fieldCount), 0);
    for (int32_t& code : table.fieldCodes)
        if (!reader.Int32(code)) return false;
    int32_t entryCount = 0;
    if (!reader.Int32(entryCount)) return false;
    const DbFieldCounts counts = table.FieldCounts();
    const int ints = static_cast<int>(counts.ints);
    const int strings = static_cast<int>(counts.strings);
    // Each entry stores four bytes per field at least; entries of a type without fields take no
    // bytes at all, so the fixed limit is what bounds their number.
    if (entryCount > kMaxDatabaseEntries) return reader.Refuse();
    if (!reader.Fits(entryCount, 4 * (int64_t{ints} + strings)) || !reader.Charge(entryCount, sizeof(DbDataEntry)))
        return false;
    // The entries already there are read over (ReadDatabaseEntry starts each as a new one, and
    // sizes the entries added from nothing, so that those of a type without fields never hold
    // storage, not even for a moment).
    table.entries.resize(static_cast<size_t>(entryCount), DbDataEntry{{}, {}, {}});
    for (size_t d = 0; d < table.entries.size(); ++d) {
        if (!ReadDatabaseEntry(table.entries[d], ints, strings)) {
            // The entries after the damage are left as new ones.
            table.entries.resize(d + 1);
            table.entries.resize(static_cast<size_t>(entryCount));
            return false;
        }
    }
    return true;
}

namespace {

// Reads table t (of a ".dat", or of a save's part F while DatabaseViaSaveCursor) into `table` (a
// new one), over the storage of the spare database's table t when there is one. A table read over
// comes out as a new one would; should it be damaged, it is read again as a new one from the same
// place (the reads do not depend on what the table held), so that what is left is as before.
bool ReadTableOverSpare(DbDataTable& table, Database* spare, size_t t) {
    if (!spare || t >= spare->tables.size()) return ReadDatabaseTypeData(table);
    const bool viaSave = DatabaseViaSaveCursor;
    const int32_t position = viaSave ? SaveDataCursor.position : DataFileCursor.position;
    const bool overrun = viaSave ? SaveDataCursor.overrun : DataFileCursor.overrun;
    table = std::move(spare->tables[t]);
    const DbDataTable fresh{};
    table.layoutMarker = fresh.layoutMarker;
    table.dataNameSource = fresh.dataNameSource;
    if (ReadDatabaseTypeData(table)) return true;
    table = DbDataTable{};
    if (viaSave) {
        SaveDataCursor.position = position;
        SaveDataCursor.overrun = overrun;
    } else {
        DataFileCursor.position = position;
        DataFileCursor.overrun = overrun;
    }
    return ReadDatabaseTypeData(table);
}

}  // namespace

bool ReadDatabaseTypeDefinition(DbTypeDef& def) {
    return ReadDefinition(def, DatabaseFileVersion == kDatabaseVersionOldest ? DefinitionLayout::NoSettingBytes
                                                                             : DefinitionLayout::Full);
}

namespace {

bool ReadDefinition(DbTypeDef& def, DefinitionLayout layout) {
    DbReader reader;
    reader.viaSave = false;
    if (!reader.String(def.typeName)) return false;
    def.typeNameW = DataFileCursor.WideCopy(def.typeName);
    int32_t fieldCount = 0;
    if (!reader.Int32(fieldCount) || !ReadStrings(reader, fieldCount, def.fieldNames, &def.fieldNamesW)) return false;
    int32_t dataCount = 0;
    if (!reader.Int32(dataCount) || !ReadStrings(reader, dataCount, def.dataNames, &def.dataNamesW)) return false;
    // Every field has a text, a list of texts, a list of numbers and a default, and the texts their
    // UTF-16 copies.
    if (!reader.Charge(fieldCount, sizeof(std::string)) || !reader.Charge(fieldCount, sizeof(std::u16string)) ||
        !reader.Charge(fieldCount, sizeof(std::vector<std::string>)) ||
        !reader.Charge(fieldCount, sizeof(std::vector<std::u16string>)) ||
        !reader.Charge(fieldCount, sizeof(std::vector<int32_t>)) || !reader.Charge(fieldCount, 4))
        return false;
    const size_t fields = static_cast<size_t>(fieldCount);
    def.fieldTexts.assign(fields, std::string());
    def.fieldTextsW.assign(fields, std::u16string());
    def.fieldTextLists.assign(fields, {});
    def.fieldTextListsW.assign(fields, {});
    def.fieldNumberLists.assign(fields, {});
    def.fieldDefaults.assign(fields, 0);
    if (!reader.String(def.typeText)) return false;
    def.typeTextW = DataFileCursor.WideCopy(def.typeText);
    if (layout == DefinitionLayout::UpToTypeText) return true;

    // A definition never has more settings, texts, lists or defaults than the record holds: more
    // means a damaged file.
    int32_t n = 0;
    if (layout == DefinitionLayout::Full) {
        if (!reader.Int32(n) || n < 0 || static_cast<size_t>(n) > DbTypeDef::kMaxFieldSettings) return false;
        for (int32_t i = 0; i < n; ++i)
            if (!reader.Byte(def.fieldSettingBytes[static_cast<size_t>(i)])) return false;
    }
    if (!reader.Int32(n) || n < 0 || n > fieldCount) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!reader.String(def.fieldTexts[static_cast<size_t>(i)])) return false;
        def.fieldTextsW[static_cast<size_t>(i)] = DataFileCursor.WideCopy(def.fieldTexts[static_cast<size_t>(i)]);
    }
    if (!reader.Int32(n) || n < 0 || n > fieldCount) return false;
    for (int32_t i = 0; i < n; ++i) {
        int32_t count = 0;
        if (!reader.Int32(count) || !ReadStrings(reader, count, def.fieldTextLists[static_cast<size_t>(i)],
                                                  &def.fieldTextListsW[static_cast<size_t>(i)]))
            return false;
    }
    if (!reader.Int32(n) || n < 0 || n > fieldCount) return false;
    for (int32_t i = 0; i < n; ++i) {
        int32_t count = 0;
        if (!reader.Int32(count) || !reader.Fits(count, 4) || !reader.Charge(count, 4)) return false;
        auto& list = def.fieldNumberLists[static_cast<size_t>(i)];
        list.assign(static_cast<size_t>(count), 0);
        for (int32_t& value : list)
            if (!reader.Int32(value)) return false;
    }
    if (!reader.Int32(n) || n < 0 || n > fieldCount) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!reader.Int32(def.fieldDefaults[static_cast<size_t>(i)])) return false;
    return true;
}

}  // namespace

bool LoadDatabase(Database& database, const std::string& stem, Database* spare) {
    const std::string path = DataPath + stem + ".dat";
    auto file = ReadDataFile(path);
    if (!file) EndForMissingFile(path);
    DataFileCursor.Load(std::move(*file));
    DataFileHeader header;
    if (!OpenDataFile(DataFileCursor, DataFileLayout::Standard, kDataFileKindRecords, header)) {
        ReportDamaged(stem);
        return false;
    }
    // The ".project" is in the encoding of its ".dat" and, beside a protected ".dat", enciphered.
    ProjectFileForm form;
    form.isUtf8 = DataFileCursor.isUtf8;
    if (header.form == DataFileForm::Protected) {
        // The block's bytes are walked with the generator running beside them: its draws are not
        // used, but they leave the generator where the format expects it.
        platform::CrtSrand(kProtectedBlockSeed);
        for (size_t i = 0; i < header.protectedBlock.size(); ++i) platform::CrtRand();
        form.enciphered = true;
        form.seed = header.protectedBlock.empty() ? uint8_t{0} : header.protectedBlock[0];
    }

    DatabaseFileVersion = kDatabaseVersionOldest;
    const int32_t version = DataFileCursor.ReadUint8();
    if (DataFileCursor.overrun || version < kDatabaseVersionOldest || version > kDatabaseVersionNewest) return false;
    DatabaseFileVersion = version;
    form.datVersion = version;

    const int32_t typeCount = DataFileCursor.ReadInt32();
    // A table takes at least its field count and its entry count.
    if (DataFileCursor.overrun || typeCount > kMaxDatabaseTypes || !DataFileCursor.FitsCount(typeCount, 8) ||
        !DataFileCursor.ChargeBlock(typeCount, sizeof(DbDataTable)) ||
        !DataFileCursor.ChargeBlock(typeCount, NewTableHeapBytes())) {
        ReportDamaged(stem);
        return false;
    }
    database.tables.resize(static_cast<size_t>(typeCount));
    EntryBudget budget;
    for (size_t t = 0; t < database.tables.size(); ++t) {
        DbDataTable& table = database.tables[t];
        if (!ReadTableOverSpare(table, spare, t) || !budget.Take(table)) {
            ReportDamaged(stem);
            return false;
        }
    }
    const int32_t trailer = DataFileCursor.ReadUint8();
    if (DataFileCursor.overrun || trailer < kDatabaseVersionOldest || trailer > kDatabaseVersionNewest) {
        ReportDamaged(stem);
        return false;
    }
    CheckDataFileSum(DataFileCursor, header, path);

    bool definitionsRead = false;
    if (spare && form.datVersion != kDatabaseVersionOldest) {
        // Definitions read over the spare ones come out as new ones (ReadDefinition sets every
        // part but the setting bytes). Should the file be damaged, it is read again over new
        // ones, so that what is left is as before.
        database.typeDefs = std::move(spare->typeDefs);
        for (DbTypeDef& def : database.typeDefs) def.fieldSettingBytes.assign(DbTypeDef::kMaxFieldSettings, 0);
        definitionsRead = ReadProjectFile(database.typeDefs, stem, form);
        if (!definitionsRead) database.typeDefs.clear();
    }
    if (!definitionsRead && !ReadProjectFile(database.typeDefs, stem, form)) {
        ReportDamaged(stem);
        return false;
    }
    // Every table has a definition, so that reads of defaults and names never miss one.
    if (database.typeDefs.size() < database.tables.size()) database.typeDefs.resize(database.tables.size());
    database.protectionByte = form.enciphered ? form.seed : uint8_t{0};
    database.projectForm = form;
    return true;
}

bool Database::ReadSave(Database* spare, bool withDefinitions) {
    DatabaseViaSaveCursor = true;
    DbReader reader;
    uint8_t marker = 0;
    int32_t typeCount = 0;
    auto fail = [] {
        DatabaseViaSaveCursor = false;
        return false;
    };
    if (!reader.Byte(marker) || !reader.Int32(typeCount)) return fail();
    (void)marker;
    // A table in a save takes at least its marker, source, field count and entry count.
    if (typeCount > kMaxDatabaseTypes) reader.Refuse();
    if (SaveDataCursor.overrun || !reader.Fits(typeCount, 16) ||
        (static_cast<size_t>(typeCount) > tables.size() && !reader.Charge(typeCount, sizeof(DbDataTable))))
        return fail();
    // The tables added are new ones: those are read over the spare's storage.
    const size_t kept = tables.size();
    tables.resize(static_cast<size_t>(typeCount));
    EntryBudget budget;
    for (size_t t = 0; t < tables.size(); ++t) {
        DbDataTable& table = tables[t];
        if (!(t < kept ? ReadDatabaseTypeData(table) : ReadTableOverSpare(table, spare, t))) return fail();
        if (!budget.Take(table)) {
            reader.Refuse();
            return fail();
        }
    }
    DatabaseViaSaveCursor = false;
    if (!withDefinitions) return true;

    // The definitions are the game's, not the save's. They are decoded exactly as the loader
    // decoded them: the ".project" of the variable database is enciphered with that database's
    // own protection byte (not the user database's), whenever its ".dat" has the protected form
    // (even when that byte is 0), and its text is in that ".dat"'s encoding.
    std::vector<DbTypeDef> definitions;
    if (ReadProjectFile(definitions, "BasicData/CDataBase", VariableProjectForm)) typeDefs = std::move(definitions);

    if (!tables.empty()) {
        if (typeDefs.size() > tables.size()) ResizeDatabaseTypes(*this, static_cast<int>(typeDefs.size()));
        if (typeDefs.size() < tables.size()) typeDefs.resize(tables.size());
        for (size_t t = 0; t < tables.size() && t < VariableDbFieldKinds.size(); ++t) {
            const auto& kinds = VariableDbFieldKinds[t];
            if (kinds.size() > tables[t].fieldCodes.size()) {
                const std::vector<int32_t> none;
                ApplyDatabaseFieldKinds(*this, static_cast<int>(t), kinds, static_cast<int>(kinds.size()),
                                        t < VariableDbFieldDefaults.size() ? VariableDbFieldDefaults[t] : none);
            }
        }
    }
    return true;
}
