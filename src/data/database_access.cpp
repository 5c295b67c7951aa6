/*
 * Getters check a cell step by step, report misuse in a popup, raise the shared
 * DatabaseAccessError and still return a usable value. Setters go quietly to the cell and answer
 * false when it cannot be written, with a popup only when the variable database has no types at
 * all. The functions that change the number of entries or types go through SetDataCount, except
 * for plain insertion and removal, which work on the entries directly. New or reset entries take
 * their values from the field defaults in the type's definition.
 */
#include "data/database_access.h"

#include <algorithm>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "platform/crt.h"

// No access here puts this back to 0, so a failure stays visible through later successful accesses
// until someone clears it.
int DatabaseAccessError = 0;

namespace {

// The error texts of a read; returns true when the cell exists and the read may go on.
enum class CellCheck { Ok, Missing, WrongData };

void ReportNoVariableDatabase() {
    ShowErrorPopup(false, GetLocalizedText(u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"),
                   GetLocalizedText(
                       u"※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"),
                   ExecutionPositionText());
    DatabaseAccessError = 1;
}

// Only kind 1 gets the special message; a user or system database without types falls through to
// the ordinary missing-type error.
bool VariableDatabaseIsEmpty(const Database& database) { return database.kind == 1 && database.tables.empty(); }

// Checks type, data and field of a read in the order the messages give. Returns Ok when the cell
// exists, WrongData when only the data number is out of range (the caller returns the default),
// Missing for the other errors.
CellCheck CheckCell(Database& database, int t, int d, int f) {
    if (t < 0 || t >= database.TypeCount()) {
        ShowErrorPopup(false,
                       platform::FormatText(GetLocalizedText(u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"),
                                            database.DisplayName().c_str(), t),
                       ExecutionPositionText(), "");
        DatabaseAccessError = 1;
        return CellCheck::Missing;
    }
    if (d < 0 || d >= database.DataCount(t)) {
        // A data number out of range in the variable database gives no message and leaves
        // DatabaseAccessError alone; the other two databases report it. The result is WrongData
        // either way.
        if (database.kind != 1) {
            ShowErrorPopup(
                false,
                platform::FormatText(GetLocalizedText(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                                     database.DisplayName().c_str(), t, d),
                ExecutionPositionText(), "");
            DatabaseAccessError = 1;
        }
        // The field number has not been checked at this point, so whoever handles WrongData must
        // cope with one that does not exist.
        return CellCheck::WrongData;
    }
    if (f < 0 || f >= database.FieldCount(t)) {
        ShowErrorPopup(false, GetLocalizedText(u"エラー：存在しない内容番号を読みに行っています"),
                       platform::FormatText(GetLocalizedText(u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"),
                                            database.DisplayName().c_str(), t, d, f, database.FieldCount(t)),
                       ExecutionPositionText());
        DatabaseAccessError = 1;
        return CellCheck::Missing;
    }
    return CellCheck::Ok;
}

// Null when the type has no definition, as typeDefs may be shorter than tables. The pointer goes
// into the vector, so it must not be kept across a resize of typeDefs.
const DbTypeDef* DefinitionOf(const Database& database, int t) {
    return t >= 0 && t < static_cast<int>(database.typeDefs.size()) ? &database.typeDefs[t] : nullptr;
}

}  // namespace

int32_t GetDatabaseInt(Database& database, int t, int d, int f) {
    if (VariableDatabaseIsEmpty(database)) {
        ReportNoVariableDatabase();
        return 0;
    }
    switch (CheckCell(database, t, d, f)) {
        case CellCheck::Missing: return 0;
        case CellCheck::WrongData: {
            const DbTypeDef* def = DefinitionOf(database, t);
            return def ? def->DefaultOf(f) : 0;
        }
        case CellCheck::Ok: break;
    }
    // A string field has no int slot, so reading it as an int gives 0 without a message.
    const int32_t* slot = database.IntFieldSlot(t, d, f);
    return slot ? *slot : 0;
}

std::string GetDatabaseString(Database& database, int t, int d, int f, std::string* out) {
    const std::string error = "<<ERROR>>";
    if (VariableDatabaseIsEmpty(database)) {
        ReportNoVariableDatabase();
        return error;
    }
    switch (CheckCell(database, t, d, f)) {
        case CellCheck::Missing: return error;
        // A missing entry reads as an empty string if the field is a string field; an int field or
        // a field that does not exist (kind -1) gives the error text. `out` is left untouched
        // here, as on every error return.
        case CellCheck::WrongData: return database.FieldKind(t, f) == 2 ? std::string() : error;
        case CellCheck::Ok: break;
    }
    const int32_t code = database.tables[t].fieldCodes[f];
    // The thousands digit tells the kind and the rest is the index: 2003 / 1000 is 2, so the value
    // is strings[3], while 1003 is an int field and is refused.
    if (code / 1000 != 2) return error;
    const auto& strings = database.tables[t].entries[d].strings;
    const size_t slot = static_cast<size_t>(code - kStringFieldCode);
    if (slot >= strings.size()) return error;
    if (out) *out = strings[slot];
    return strings[slot];
}

bool SetDatabaseInt(Database& database, int t, int d, int f, int32_t value) {
    if (VariableDatabaseIsEmpty(database)) {
        // The message is shown, and nothing could be stored.
        ReportNoVariableDatabase();
        return false;
    }
    // The slot lookup does all the range and kind checks, so a bad cell gives false with no
    // message, unlike in GetDatabaseInt.
    int32_t* slot = database.IntFieldSlot(t, d, f);
    if (!slot) return false;
    *slot = value;
    return true;
}

namespace {

// The string cell a setter writes, or null (the message shown when there is no database at all).
std::string* StringCellToSet(Database& database, int t, int d, int f) {
    if (VariableDatabaseIsEmpty(database)) {
        ReportNoVariableDatabase();
        return nullptr;
    }
    // The type is tested before DataCount and FieldCount are asked about it, and all three numbers
    // must hold before the vectors below are indexed.
    if (t < 0 || d < 0 || f < 0 || t >= database.TypeCount() || d >= database.DataCount(t) ||
        f >= database.FieldCount(t))
        return nullptr;
    const int32_t code = database.tables[t].fieldCodes[f];
    if (code / 1000 != 2) return nullptr;
    auto& strings = database.tables[t].entries[d].strings;
    const size_t slot = static_cast<size_t>(code - kStringFieldCode);
    if (slot >= strings.size()) return nullptr;
    return &strings[slot];
}

}  // namespace

bool SetDatabaseString(Database& database, int t, int d, int f, const std::string& text) {
    std::string* cell = StringCellToSet(database, t, d, f);
    if (cell) *cell = text;
    return cell != nullptr;
}

bool SetDatabaseString(Database& database, int t, int d, int f, std::string&& text) {
    std::string* cell = StringCellToSet(database, t, d, f);
    // The text is moved only when there is a cell to take it; on false the caller's string is
    // still intact.
    if (cell) *cell = std::move(text);
    return cell != nullptr;
}

void Database::SetDataCount(int t, int count) {
    if (t < 0 || t >= TypeCount()) {
        ShowErrorPopup(false,
                       platform::FormatText(
                           GetLocalizedText(u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), t),
                       ExecutionPositionText(), "");
        return;
    }
    count = std::max(count, 0);
    DbDataTable& table = tables[t];
    // This must come before the reference to typeDefs[t] is taken, since growing the vector may
    // move its elements.
    if (typeDefs.size() <= static_cast<size_t>(t)) typeDefs.resize(static_cast<size_t>(t) + 1);
    DbTypeDef& def = typeDefs[t];
    // The type's field codes are walked once, not once per entry: a type may have thousands of
    // entries and a great many codes. The entries added are copies of one new entry.
    const DbFieldCounts counts = table.FieldCounts();
    // Only entries that survive are fitted to the current fields. Going from 3 entries to 5 fits 3
    // and adds 2 copies of a new one; going from 5 to 2 fits 2 and drops the rest.
    const size_t kept = std::min(table.entries.size(), static_cast<size_t>(count));
    for (size_t d = 0; d < kept; ++d) DbDataTable::FitEntry(table.entries[d], counts);
    if (static_cast<size_t>(count) > kept)
        table.entries.resize(static_cast<size_t>(count), table.NewEntry(&def));
    else
        table.entries.resize(static_cast<size_t>(count));
    // The definition keeps one data name per entry.
    def.dataNames.resize(static_cast<size_t>(count));
    def.dataNamesW.resize(static_cast<size_t>(count));
}

void InitVariableDatabaseData(int t, int d) {
    Database& db = VariableDatabase;
    if (t >= 0 && t < db.TypeCount() && d >= 0 && d < db.DataCount(t)) {
        DbDataTable& table = db.tables[t];
        DbDataEntry& entry = table.entries[d];
        // The fills keep the vectors' sizes. The zeros go in first and the defaults are laid over
        // them.
        std::fill(entry.ints.begin(), entry.ints.end(), 0);
        std::fill(entry.strings.begin(), entry.strings.end(), std::string());
        table.ApplyIntDefaults(entry, DefinitionOf(db, t));
        return;
    }
    // A negative type, or a data number past the last entry, ends here with no message and no
    // change.
    if (t >= db.TypeCount())
        ShowErrorPopup(false,
                       platform::FormatText(GetLocalizedText(u"DB初期化:初期化しようとしたタイプ番号%dがありません"), t),
                       ExecutionPositionText(), "");
    if (d < 0)
        ShowErrorPopup(
            false, platform::FormatText(GetLocalizedText(u"DB初期化:初期化しようとしたデータ番号 %d はマイナスです"), d),
            ExecutionPositionText(), "");
}

void ResetVariableDatabaseType(int t, int count) {
    Database& db = VariableDatabase;
    db.SetDataCount(t, count);
    // SetDataCount has already shown the message for a missing type, so this only keeps the table
    // lookup below in range.
    if (t < 0 || t >= db.TypeCount()) return;
    DbDataTable& table = db.tables[t];
    // Every entry takes the values of one new entry, found once: what InitVariableDatabaseData
    // does to each, without walking the field codes once per entry.
    const DbDataEntry fresh = table.NewEntry(DefinitionOf(db, t));
    for (DbDataEntry& entry : table.entries) {
        entry.ints = fresh.ints;
        std::fill(entry.strings.begin(), entry.strings.end(), std::string());
    }
}

bool InsertVariableDatabaseData(int t, int at, int count) {
    Database& db = VariableDatabase;
    if (t < 0 || at < 0 || count < 0 || t >= db.TypeCount()) return false;
    // The sum is taken in 64 bits because `count` may be near the int maximum, where an int sum
    // would overflow.
    if (static_cast<int64_t>(db.DataCount(t)) + count > kMaxDatabaseEntries) return false;
    if (at > kMaxDatabaseEntries) return false;
    // Inserting past the end first fills the gap with default entries: with 5 entries, inserting 2
    // at 8 grows the type to 8 and then to 10.
    if (at >= db.DataCount(t)) db.SetDataCount(t, at);
    DbDataTable& table = db.tables[t];
    const DbDataEntry fresh = table.NewEntry(DefinitionOf(db, t));
    table.entries.insert(table.entries.begin() + at, static_cast<size_t>(count), fresh);
    return true;
}

bool RemoveVariableDatabaseData(int t, int at, int count) {
    Database& db = VariableDatabase;
    if (t < 0 || at < 0 || count < 0 || t >= db.TypeCount() || at >= db.DataCount(t)) return false;
    auto& entries = db.tables[t].entries;
    // A range past the last entry removes what is there.
    const size_t end = std::min(entries.size(), static_cast<size_t>(at) + static_cast<size_t>(count));
    // With 10 entries, removing 5 from 8 gives an end of 10, so entries 8 and 9 go and the call
    // still returns true.
    entries.erase(entries.begin() + at, entries.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

bool CopyVariableDatabaseData(int t, int to, int from) {
    Database& db = VariableDatabase;
    if (t < 0 || t >= db.TypeCount() || to < 0 || to >= kMaxDatabaseEntries || from < 0 || from >= db.DataCount(t))
        return false;
    // `from` was checked against the old count and growing keeps the existing entries, so it stays
    // valid. With 10 entries, copying to 12 grows the type to 13, and entries 10 and 11 hold
    // defaults.
    if (to >= db.DataCount(t)) db.SetDataCount(t, to + 1);
    auto& entries = db.tables[t].entries;
    entries[to] = DbDataEntry(entries[from]);
    return true;
}

void ResizeDatabaseTypes(Database& database, int count) {
    count = std::max(count, 0);
    const int old = database.TypeCount();
    // The tables must grow before the loop below, because SetDataCount refuses a type number
    // beyond them. When the count shrinks, the loop does not run.
    database.tables.resize(static_cast<size_t>(count));
    database.typeDefs.resize(static_cast<size_t>(count));
    for (int t = old; t < count; ++t) database.SetDataCount(t, 1);
}
