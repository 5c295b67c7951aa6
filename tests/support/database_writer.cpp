/*
 * Turns one DbFileSpec into the bytes of a ".dat", its ".project" or part F of a save. WriteTables
 * produces the tables for both the ".dat" body and the save part, so those two differ only in the
 * bytes around them. The ".project" is written separately from the same types, and the protection
 * byte ties the pair together: it opens the ".dat"'s protected block and seeds the key bytes laid
 * over the ".project". Counts come from the sizes of the spec's vectors, and mismatched ones are
 * written without complaint.
 */
#include "support/database_writer.h"

#include "platform/crt.h"
#include "support/data_file_writer.h"

namespace testsupport {

namespace {

// The type count and the tables, as the ".dat" body and save part F hold them.
void WriteTables(ByteWriter& b, const DbFileSpec& spec) {
    b.Int32(static_cast<int32_t>(spec.types.size()));
    for (const DbTypeSpec& type : spec.types) {
        const int32_t fieldCount = static_cast<int32_t>(type.fields.size() + type.emptyFieldCodes.size());
        // A field count is never negative, so a negative first word can mark a layout. A layout of
        // 0 or more is not itself written.
        if (type.layout <= -2) {
            b.Int32(type.layout).Int32(type.dataNameSource).Int32(fieldCount);
        } else if (type.layout == -1) {
            b.Int32(-1).Int32(fieldCount);
        } else {
            b.Int32(fieldCount);
        }
        // Each kind has its own counter, so fields of int, string, int get the codes 1000, 2000,
        // 1001.
        int32_t nextInt = 1000, nextString = 2000;
        for (const DbFieldSpec& field : type.fields) b.Int32(field.isString ? nextString++ : nextInt++);
        for (int32_t code : type.emptyFieldCodes) b.Int32(code);
        b.Int32(static_cast<int32_t>(type.entries.size()));
        for (const DbEntrySpec& entry : type.entries) {
            // Integers come before strings whatever the field order, and no count precedes them,
            // so an entry needs one value for each field of its kind.
            for (int32_t v : entry.ints) b.Int32(v);
            for (const std::string& s : entry.strings) b.String(s);
        }
    }
}

// The marker byte in front of save part F.
constexpr int kSavePartMarker = 111;

}  // namespace

std::vector<uint8_t> DatabaseDatBody(const DbFileSpec& spec) {
    ByteWriter b;
    b.Int8(spec.version);
    WriteTables(b, spec);
    b.Int8(spec.trailer);
    return b.Data();
}

std::vector<uint8_t> DatabaseSavePart(const DbFileSpec& spec) {
    ByteWriter b;
    b.Int8(kSavePartMarker);
    WriteTables(b, spec);
    return b.Data();
}

std::vector<uint8_t> DatabaseDatFile(const DbFileSpec& spec) {
    DataFileOptions options;
    options.form = spec.protectedForm ? HeaderForm::Protected : HeaderForm::Plain;
    options.seeds = spec.seeds;
    options.utf8 = spec.utf8;
    // DatabaseProjectFile uses only the first of these bytes as its key.
    options.protectedBlock = {spec.protectionByte, 7, 9};
    return WrapDataFile(DatabaseDatBody(spec), options);
}

std::vector<uint8_t> DatabaseProjectFile(const DbFileSpec& spec) {
    ByteWriter b;
    b.Int32(static_cast<int32_t>(spec.types.size()));
    for (const DbTypeSpec& type : spec.types) {
        b.String(type.name);
        b.Int32(static_cast<int32_t>(type.fields.size()));
        for (const DbFieldSpec& field : type.fields) b.String(field.name);
        b.Int32(static_cast<int32_t>(type.dataNames.size()));
        for (const std::string& name : type.dataNames) b.String(name);
        b.String("type text");
        if (spec.definitionsEndAfterTypeText) continue;
        if (spec.version != 0xC0) {
            // Works on a copy, and the default numbers follow the given bytes: settingBytes {5}
            // with two fields gives 5, 0, 1.
            std::vector<uint8_t> settings = type.settingBytes;
            if (type.defaultSettingBytes)
                for (size_t i = 0; i < type.fields.size(); ++i) settings.push_back(static_cast<uint8_t>(i));
            b.Int32(static_cast<int32_t>(settings.size()));
            for (uint8_t setting : settings) b.Int8(setting);
        }
        b.Int32(static_cast<int32_t>(type.fieldTexts.size()));
        for (const std::string& text : type.fieldTexts) b.String(text);
        b.Int32(static_cast<int32_t>(type.fieldTextLists.size()));
        for (const auto& list : type.fieldTextLists) {
            b.Int32(static_cast<int32_t>(list.size()));
            for (const std::string& text : list) b.String(text);
        }
        b.Int32(static_cast<int32_t>(type.fieldNumberLists.size()));
        for (const auto& list : type.fieldNumberLists) {
            b.Int32(static_cast<int32_t>(list.size()));
            for (int32_t value : list) b.Int32(value);
        }
        b.Int32(static_cast<int32_t>(type.fields.size() + type.extraDefaults.size()));
        for (const DbFieldSpec& field : type.fields) b.Int32(field.defaultValue);
        for (int32_t value : type.extraDefaults) b.Int32(value);
    }
    std::vector<uint8_t> bytes = b.Data();
    if (spec.protectedForm) {
        // The byte is sign-extended before it seeds: 0x35 gives 53, but 0x80 gives 0xFFFFFF80.
        // Each byte then takes one random number in file order, so deciphering needs the same seed
        // and the same start.
        platform::CrtSrand(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(spec.protectionByte))));
        for (uint8_t& byte : bytes) byte ^= static_cast<uint8_t>(platform::CrtRand() & 0xFF);
    }
    return bytes;
}

}  // namespace testsupport
