/*
 * Keeps the game's three databases in memory and gives access to their types, data entries and
 * fields. Field codes are the key to the rest: thousands of 1 mark a number, thousands of 2 a
 * text, and the offset from the base code is the slot in an entry's own list. Definitions hold
 * names and defaults, tables hold codes and values, and either list may be the longer, so lookups
 * test each one they use. Saving writes tables through the shared SaveDataCursor, which must
 * already be in a writer pass.
 */
#include "data/database.h"

#include "catalogue/message_catalogue.h"
#include "data/data_cursor.h"

int32_t DatabaseFileVersion = 0xC1;
Database UserDatabase;
Database VariableDatabase;
Database SystemDatabase;

namespace {

// The field codes walked by the counts and the defaults (FieldCodeWalkCount).
uint64_t fieldCodeWalks = 0;

// Sizes `values` to `count`; with none left the vector gives its storage back.
template <typename T>
void SizeValues(std::vector<T>& values, size_t count) {
    if (count == 0)
        std::vector<T>().swap(values);
    else
        values.resize(count);
}

}  // namespace

uint64_t FieldCodeWalkCount() {
    return fieldCodeWalks;
}

// A field without a stored default, or an index out of range, counts as 0.
int32_t DbTypeDef::DefaultOf(int field) const {
    return field >= 0 && static_cast<size_t>(field) < fieldDefaults.size() ? fieldDefaults[field] : 0;
}

// Numbers go first, then texts, with no counts of their own: a reader can split them only by the
// field codes that the table wrote before its entries.
void DbDataEntry::WriteSave() const {
    for (int32_t value : ints) SaveDataCursor.WriteInt32(value);
    for (const std::string& text : strings) SaveDataCursor.WriteString32(text);
}

DbFieldCounts DbDataTable::FieldCounts() const {
    fieldCodeWalks += fieldCodes.size();
    DbFieldCounts counts;
    for (int32_t code : fieldCodes) {
        if (code / 1000 == 1) ++counts.ints;
        if (code / 1000 == 2) ++counts.strings;
    }
    return counts;
}

// Values within the new sizes are kept; added numbers are 0 and added texts empty.
void DbDataTable::FitEntry(DbDataEntry& entry, const DbFieldCounts& counts) {
    SizeValues(entry.ints, counts.ints);
    SizeValues(entry.strings, counts.strings);
}

void DbDataTable::ApplyIntDefaults(DbDataEntry& entry, const DbTypeDef* definition) const {
    fieldCodeWalks += fieldCodes.size();
    for (size_t f = 0; f < fieldCodes.size(); ++f) {
        const int32_t code = fieldCodes[f];
        if (code / 1000 != 1) continue;
        // Defaults are indexed by field, values by slot. With the codes number, text, number, the
        // default of field 2 goes to ints[1].
        const size_t slot = static_cast<size_t>(code - kIntFieldCode);
        if (slot < entry.ints.size()) entry.ints[slot] = definition ? definition->DefaultOf(static_cast<int>(f)) : 0;
    }
}

DbDataEntry DbDataTable::NewEntry(const DbTypeDef* definition) const {
    DbDataEntry entry;
    // The lists must have their size first, because ApplyIntDefaults passes over slots that the
    // entry lacks.
    FitEntry(entry, FieldCounts());
    ApplyIntDefaults(entry, definition);
    return entry;
}

// Not const: it sets the marker and may lengthen entries. The order is marker, name source, code
// count, codes, entry count, entries.
void DbDataTable::WriteSave() {
    layoutMarker = -2;
    SaveDataCursor.WriteInt32(-2);
    SaveDataCursor.WriteInt32(dataNameSource);
    SaveDataCursor.WriteInt32(static_cast<int32_t>(fieldCodes.size()));
    for (int32_t code : fieldCodes) SaveDataCursor.WriteInt32(code);
    SaveDataCursor.WriteInt32(static_cast<int32_t>(entries.size()));
    // Counted once before the loop, so that the codes are not walked again for each entry.
    const DbFieldCounts counts = FieldCounts();
    for (DbDataEntry& entry : entries) {
        // An entry shorter than its table is written with the missing fields, so that the
        // reader finds every field the codes announce.
        if (entry.ints.size() < counts.ints) entry.ints.resize(counts.ints);
        // Padding is empty text here and 0 for the numbers, not the defaults of the type.
        if (entry.strings.size() < counts.strings) entry.strings.resize(counts.strings);
        entry.WriteSave();
    }
}

// Resets two program-wide values, so constructing a Database during WriteSave would switch the
// save flag off too early.
Database::Database() {
    DatabaseFileVersion = 0xC1;
    DatabaseViaSaveCursor = false;
}

int Database::DataCount(int t) const {
    // An unknown type gives -1, which tells it apart from a type with no data (0).
    if (t < 0 || t >= TypeCount()) return -1;
    return static_cast<int>(tables[t].entries.size());
}

int Database::FieldCount(int t) const {
    if (t < 0 || t >= TypeCount()) return 0;
    return static_cast<int>(tables[t].fieldCodes.size());
}

int Database::FieldKind(int t, int f) const {
    if (t < 0 || t >= TypeCount() || f < 0 || f >= FieldCount(t)) return -1;
    return tables[t].fieldCodes[f] / 1000;
}

// The pointer leads into the entry's own vector and holds only until that list or the entries are
// resized. Null means a bad index, a field that is not a number, or an entry too short for the
// slot.
int32_t* Database::IntFieldSlot(int t, int d, int f) {
    if (t < 0 || d < 0 || f < 0 || t >= TypeCount()) return nullptr;
    DbDataTable& table = tables[t];
    if (d >= static_cast<int>(table.entries.size()) || f >= static_cast<int>(table.fieldCodes.size())) return nullptr;
    int32_t code = table.fieldCodes[f];
    if (code / 1000 != 1) return nullptr;
    std::vector<int32_t>& ints = table.entries[d].ints;
    size_t slot = static_cast<size_t>(code - kIntFieldCode);
    return slot < ints.size() ? &ints[slot] : nullptr;
}

std::string Database::TypeName(int t) const {
    if (t < 0 || t >= static_cast<int>(typeDefs.size())) return GetLocalizedText(u"×NoData");
    return typeDefs[t].typeName;
}

std::string Database::FieldName(int t, int f) const {
    if (t < 0 || t >= static_cast<int>(typeDefs.size()) || f < 0 ||
        f >= static_cast<int>(typeDefs[t].fieldNames.size()))
        return GetLocalizedText(u"×NoData");
    return typeDefs[t].fieldNames[f];
}

// The row must exist in this type's dataNames even when the name itself comes from elsewhere.
std::string Database::DataName(int t, int d, int depth) const {
    // Name sources can point at each other; past this depth the chain is taken for a loop.
    constexpr int kMaxNameDepth = 50;
    if (depth > kMaxNameDepth) return GetLocalizedText(u"×LoopError");
    // Looked up only for an answer that needs it: names are read by the thousand at every load.
    auto noData = [] { return std::string(GetLocalizedText(u"×NoData")); };
    if (t < 0 || d < 0 || t >= static_cast<int>(typeDefs.size()) ||
        d >= static_cast<int>(typeDefs[t].dataNames.size()))
        return noData();
    // A definition without a table reads its names from the definition.
    const int32_t source = t < TypeCount() ? tables[t].dataNameSource : 0;
    if (source == 0) return typeDefs[t].dataNames[d];
    if (source == 1) {
        if (t >= TypeCount() || d >= static_cast<int>(tables[t].entries.size())) return noData();
        const auto& strings = tables[t].entries[d].strings;
        return strings.empty() ? std::string() : strings[0];
    }
    if (source == 2) {
        // Walks down to the nearest earlier type that does not borrow its names too: if types 3
        // and 4 both have source 2 and type 2 has 0, a name asked of type 4 comes from type 2.
        int u = t - 1;
        while (u >= 0 && u < TypeCount() && tables[u].dataNameSource == 2) --u;
        if (u < 0) return noData();
        if (u < static_cast<int>(typeDefs.size()) && d < static_cast<int>(typeDefs[u].dataNames.size()))
            return DataName(u, d, depth + 1);
        return noData();
    }
    if (source >= 10000 && source < 40000) {
        // The ten-thousands choose the database and the remainder the type: 20005 means type 5 of
        // the user database. A table there holding this same source would point at itself, so it
        // gets the no-data text at once.
        const Database* other = source < 20000 ? systemDatabase : source < 30000 ? userDatabase : variableDatabase;
        if (!other) return {};
        const int u = source % 10000;
        if (u < static_cast<int>(other->typeDefs.size()) && d < static_cast<int>(other->typeDefs[u].dataNames.size()) &&
            (u >= other->TypeCount() || other->tables[u].dataNameSource != source))
            return other->DataName(u, d, depth + 1);
        return noData();
    }
    return {};
}


std::string Database::DisplayName() const {
    // This numbering differs from that of name sources, where the system database comes first.
    switch (kind) {
        case 0: return GetLocalizedText(u"ユーザDB");
        case 1: return GetLocalizedText(u"可変DB");
        case 2: return GetLocalizedText(u"システムDB");
        default: return "Error DB";
    }
}

void Database::WriteSave() {
    DatabaseViaSaveCursor = true;
    constexpr uint8_t kPartMarker = 111;
    SaveDataCursor.WriteUint8(kPartMarker);
    SaveDataCursor.WriteInt32(static_cast<int32_t>(tables.size()));
    for (DbDataTable& table : tables) table.WriteSave();
    DatabaseViaSaveCursor = false;
}

// Renumbers the fields of a type from their kinds and gives existing entries room for the new
// ones. Kinds 1, 2, 1, 2 become the first number, first text, second number and second text codes.
void ApplyDatabaseFieldKinds(Database& database, int t, const std::vector<int32_t>& kinds, int fieldCount,
                             const std::vector<int32_t>& defaults) {
    if (t < 0 || t >= database.TypeCount() || fieldCount < 0) return;
    DbDataTable& table = database.tables[t];
    // Grown before `def` is bound, since a resize can move the definitions and leave a reference
    // dangling.
    if (database.typeDefs.size() <= static_cast<size_t>(t)) database.typeDefs.resize(static_cast<size_t>(t) + 1);
    DbTypeDef& def = database.typeDefs[t];
    const int oldCount = static_cast<int>(table.fieldCodes.size());
    const size_t count = static_cast<size_t>(fieldCount);
    // A new field keeps this filler code when its kind is missing or neither 1 nor 2.
    table.fieldCodes.resize(count, kStringFieldCode);
    def.fieldNames.resize(count);
    def.fieldNamesW.resize(count);
    def.fieldTextLists.resize(count);
    def.fieldTextListsW.resize(count);
    def.fieldNumberLists.resize(count);
    def.fieldTexts.resize(count);
    def.fieldTextsW.resize(count);
    def.fieldDefaults.resize(count);
    int nextInt = kIntFieldCode;
    int nextString = kStringFieldCode;
    for (int f = 0; f < fieldCount && static_cast<size_t>(f) < kinds.size(); ++f) {
        if (kinds[f] == 1) table.fieldCodes[f] = nextInt++;
        if (kinds[f] == 2) table.fieldCodes[f] = nextString++;
    }
    // What every entry gains is worked out once: a type may have thousands of entries and a great
    // many new fields, most of which (kinds other than 1 and 2) add nothing.
    std::vector<int32_t> addedInts;
    size_t addedStrings = 0;
    if (fieldCount > oldCount) fieldCodeWalks += static_cast<uint64_t>(fieldCount - oldCount);
    for (int f = oldCount; f < fieldCount; ++f) {
        const int kind = static_cast<size_t>(f) < kinds.size() ? kinds[f] : 0;
        // With 2 old fields, kinds 1, 2, 1, 2 and a default of 7 for field 2, each entry gains the
        // number 7 and one empty text.
        if (kind == 1) addedInts.push_back(static_cast<size_t>(f) < defaults.size() ? defaults[f] : 0);
        if (kind == 2) ++addedStrings;
    }
    if (addedInts.empty() && addedStrings == 0) return;
    for (DbDataEntry& entry : table.entries) {
        // Appending matches the slots numbered above as long as the earlier fields keep their
        // kinds and the entry's lists were complete.
        entry.ints.insert(entry.ints.end(), addedInts.begin(), addedInts.end());
        entry.strings.resize(entry.strings.size() + addedStrings);
    }
}
