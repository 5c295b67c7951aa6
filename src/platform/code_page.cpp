#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform {
namespace {

std::string IconvName(int codePage) {
    if (codePage == 0) codePage = kDefaultAnsiCodePage;
    if (codePage == kCodePageUtf8) return "UTF-8";
    return "CP" + std::to_string(codePage);
}

// Runs iconv over the whole input; on an invalid sequence `onInvalid` decides the replacement
// and how many input bytes to skip.
template <typename OnInvalid>
bool Convert(const std::string& from, const std::string& to, const char* in, size_t inSize, std::string& out,
             OnInvalid onInvalid) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::vector<char> buffer(inSize * 4 + 16);
    char* src = const_cast<char*>(in);
    size_t srcLeft = inSize;
    while (srcLeft > 0) {
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        size_t result = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer.data(), buffer.size() - dstLeft);
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (cut short at the end): replace and skip.
        size_t skip = onInvalid(reinterpret_cast<const unsigned char*>(src), srcLeft, out);
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return true;
}

}  // namespace

std::u16string CodePageToUtf16(int codePage, std::string_view bytes) {
    std::string utf16;
    auto onInvalid = [](const unsigned char*, size_t, std::string& out) {
        // An undecodable byte becomes U+FFFD and decoding goes on with the next byte.
        out.append("\xFD\xFF", 2);
        return size_t{1};
    };
    if (!Convert(IconvName(codePage), "UTF-16LE", bytes.data(), bytes.size(), utf16, onInvalid)) {
        // An unknown code page: take the bytes as Latin-1 so that nothing is lost.
        std::u16string latin;
        for (unsigned char c : bytes) latin.push_back(c);
        return latin;
    }
    std::u16string result(utf16.size() / 2, u'\0');
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                          (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    return result;
}

std::string Utf16ToCodePage(int codePage, std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    std::string out;
    auto onInvalid = [](const unsigned char* src, size_t left, std::string& result) {
        result.push_back('?');
        // Skip a whole surrogate pair as one character.
        if (left >= 4 && (src[1] & 0xFC) == 0xD8) return size_t{4};
        return left >= 2 ? size_t{2} : left;
    };
    if (!Convert("UTF-16LE", IconvName(codePage), bytes.data(), bytes.size(), out, onInvalid)) {
        for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    return out;
}

}  // namespace platform
