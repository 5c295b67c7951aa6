// Builds database ".dat" / ".project" pairs byte by byte, in the plain or the protected form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct DbFieldSpec {
    std::string name;
    bool isString = false;
    int32_t defaultValue = 0;
};

struct DbEntrySpec {
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
};

struct DbTypeSpec {
    std::string name;
    std::vector<DbFieldSpec> fields;
    std::vector<std::string> dataNames;
    std::vector<DbEntrySpec> entries;
    int32_t dataNameSource = 0;
    // The table's first word: -2 (marker and source follow), -1, or 0 for the oldest layout
    // where the field count stands alone.
    int32_t layout = -2;
    // The definition's further lists. The setting bytes default to one per field holding its
    // number; the others are written as given (a definition may hold fewer than its fields).
    std::vector<uint8_t> settingBytes;
    bool defaultSettingBytes = true;
    std::vector<std::string> fieldTexts;
    std::vector<std::vector<std::string>> fieldTextLists;
    std::vector<std::vector<int32_t>> fieldNumberLists;
    // Defaults written after those of the fields (a damaged definition).
    std::vector<int32_t> extraDefaults;
    // Field codes of no kind (neither int nor string: 0, say) written into the table after those
    // of the fields. The table counts them as fields; its entries store nothing for them.
    std::vector<int32_t> emptyFieldCodes;
};

struct DbFileSpec {
    std::vector<DbTypeSpec> types;
    uint8_t version = 0xC2;
    uint8_t trailer = 0xC2;
    bool utf8 = true;
    // All zero: no scrambling of a plain file and no check.
    std::array<uint8_t, 3> seeds{};
    bool protectedForm = false;
    // First byte of the protected block: deciphers the ".project".
    uint8_t protectionByte = 0x35;
    // The ".project" form of some files beside a ".dat" of version 0xC0: each definition ends
    // after its type text (no setting bytes, texts, lists or defaults).
    bool definitionsEndAfterTypeText = false;
};

// The records of the ".dat" after the header (and the protected block).
std::vector<uint8_t> DatabaseDatBody(const DbFileSpec& spec);
// Part F of a save holding these tables: a marker byte, the type count and the tables as the
// ".dat" holds them.
std::vector<uint8_t> DatabaseSavePart(const DbFileSpec& spec);
// The whole ".dat" file.
std::vector<uint8_t> DatabaseDatFile(const DbFileSpec& spec);
// The ".project" file, enciphered when the database is in the protected form.
std::vector<uint8_t> DatabaseProjectFile(const DbFileSpec& spec);

}  // namespace testsupport
