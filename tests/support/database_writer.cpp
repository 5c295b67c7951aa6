#include "support/database_writer.h"

#include "data/data_file_header.h"
#include "platform/crt.h"

namespace testsupport {

Bytes& Bytes::U8(uint8_t v) {
    data.push_back(v);
    return *this;
}

Bytes& Bytes::I32(int32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
}

Bytes& Bytes::Str(const std::string& text) {
    I32(static_cast<int32_t>(text.size() + 1));
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
    return *this;
}

std::vector<uint8_t> DatabaseDatBody(const DbFileSpec& spec) {
    Bytes b;
    b.U8(spec.version).I32(static_cast<int32_t>(spec.types.size()));
    for (const DbTypeSpec& type : spec.types) {
        const int32_t fieldCount = static_cast<int32_t>(type.fields.size());
        if (type.layout <= -2) {
            b.I32(type.layout).I32(type.dataNameSource).I32(fieldCount);
        } else if (type.layout == -1) {
            b.I32(-1).I32(fieldCount);
        } else {
            b.I32(fieldCount);
        }
        int32_t nextInt = 1000, nextString = 2000;
        for (const DbFieldSpec& field : type.fields) b.I32(field.isString ? nextString++ : nextInt++);
        b.I32(static_cast<int32_t>(type.entries.size()));
        for (const DbEntrySpec& entry : type.entries) {
            for (int32_t v : entry.ints) b.I32(v);
            for (const std::string& s : entry.strings) b.Str(s);
        }
    }
    b.U8(spec.trailer);
    return b.data;
}

std::vector<uint8_t> DatabaseDatFile(const DbFileSpec& spec) {
    std::vector<uint8_t> file(10, 0);
    file[0] = spec.seeds[0];
    file[3] = spec.seeds[1];
    file[9] = spec.seeds[2];
    file[6] = spec.utf8 ? 'U' : 0;
    if (spec.protectedForm) {
        file[1] = 'P';
        file[5] = 'T';
        file[7] = 'K';
        // The protected block: 5 bytes, a length, and the bytes whose first is the protection byte.
        Bytes block;
        block.U8(0).U8(0).U8(0).U8(0).U8(0).I32(3).U8(spec.protectionByte).U8(7).U8(9);
        file.insert(file.end(), block.data.begin(), block.data.end());
    } else {
        file[1] = 'Z';
        file[4] = 'E';
        file[5] = 'L';
        file[7] = 'K';
        file[8] = 'M';
    }
    std::vector<uint8_t> body = DatabaseDatBody(spec);
    file.insert(file.end(), body.begin(), body.end());
    const uint8_t seeds[3] = {spec.seeds[0], spec.seeds[1], spec.seeds[2]};
    if (spec.protectedForm) {
        ScrambleDataFile(file.data(), 10, static_cast<int32_t>(file.size()), 3, seeds, -3, &file[2], "");
    } else {
        uint8_t sum = 0;
        for (size_t i = 10; i < file.size(); ++i) sum = static_cast<uint8_t>(sum + file[i]);
        file[2] = sum;
    }
    return file;
}

std::vector<uint8_t> DatabaseProjectFile(const DbFileSpec& spec) {
    Bytes b;
    b.I32(static_cast<int32_t>(spec.types.size()));
    for (const DbTypeSpec& type : spec.types) {
        b.Str(type.name);
        b.I32(static_cast<int32_t>(type.fields.size()));
        for (const DbFieldSpec& field : type.fields) b.Str(field.name);
        b.I32(static_cast<int32_t>(type.dataNames.size()));
        for (const std::string& name : type.dataNames) b.Str(name);
        b.Str("type text");
        if (spec.version != 0xC0) {
            b.I32(static_cast<int32_t>(type.fields.size()));
            for (size_t i = 0; i < type.fields.size(); ++i) b.U8(static_cast<uint8_t>(i));
        }
        b.I32(0);  // field texts
        b.I32(0);  // text lists
        b.I32(0);  // number lists
        b.I32(static_cast<int32_t>(type.fields.size()));
        for (const DbFieldSpec& field : type.fields) b.I32(field.defaultValue);
    }
    if (spec.protectedForm) {
        platform::CrtSrand(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(spec.protectionByte))));
        for (uint8_t& byte : b.data) byte ^= static_cast<uint8_t>(platform::CrtRand() & 0xFF);
    }
    return b.data;
}

}  // namespace testsupport
