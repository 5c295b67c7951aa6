// Compiled message text written byte by byte for tests: "01 06 02 0E 0E 11 01" gives those seven
// bytes, so that expectations show the sequences exactly as they are stored.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace test_support {

// The bytes of the hexadecimal pairs in `hex`, separated by blanks.
inline std::string Hex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

// The bytes shown as hexadecimal pairs, for failure messages.
inline std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Random bytes of up to `maxLength` for fuzz-style tests, drawn mostly from the bytes that mean
// something to compiled text and escapes (marks, length bytes, codes, brackets, colons, digits,
// backslashes, line ends, NULs, lead bytes) so that short texts reach the interesting paths.
inline std::string RandomCompiledBytes(std::mt19937& rng, size_t maxLength) {
    static constexpr char kInteresting[] =
        "\x01\x01\x01\x02\x02\x03\x04\x05\x05\x06\x00\x09\x17\x1F\x22\x28\x7F\x80\xE3\xFF"
        "\\\\\\[[]],,::0123456789-+ <<>>LCRvscfimpruabwEAN!.^\r\n@xySe";
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<size_t> interesting(0, sizeof(kInteresting) - 2);
    std::uniform_int_distribution<int> any(0, 255);
    std::string out(length(rng), '\0');
    for (char& c : out) c = pick(rng) == 0 ? static_cast<char>(any(rng)) : kInteresting[interesting(rng)];
    return out;
}

}  // namespace test_support
