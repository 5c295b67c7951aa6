// Builds database ".dat" / ".project" pairs byte by byte, in the plain or the protected form.
#pragma once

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
};

struct DbFileSpec {
    std::vector<DbTypeSpec> types;
    uint8_t version = 0xC2;
    uint8_t trailer = 0xC2;
    bool utf8 = true;
    // The three seeds; all zero means no scrambling and no check.
    uint8_t seeds[3] = {0, 0, 0};
    bool protectedForm = false;
    // First byte of the protected block: deciphers the ".project".
    uint8_t protectionByte = 0x35;
};

// Little-endian byte appends.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& U8(uint8_t v);
    Bytes& I32(int32_t v);
    Bytes& Str(const std::string& text);  // int32 length with the NUL, then the bytes and the NUL
    std::string Text() const { return std::string(data.begin(), data.end()); }
};

// The body of the ".dat" after the header (and after the protected block), unscrambled.
std::vector<uint8_t> DatabaseDatBody(const DbFileSpec& spec);
// The whole ".dat" file; `scramble` does what the loader undoes (the runtime's scrambler).
std::vector<uint8_t> DatabaseDatFile(const DbFileSpec& spec);
// The ".project" file, enciphered when the spec is protected.
std::vector<uint8_t> DatabaseProjectFile(const DbFileSpec& spec);

}  // namespace testsupport
