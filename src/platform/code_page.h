// Conversions between Windows code pages and UTF-16, as the Windows conversion functions do them.
//
// Game data from older editors is stored in a Windows code page. Decoding follows the Windows
// tables, including what they do with bytes that have no character:
// - code page 1252 maps every byte; 0x81, 0x8D, 0x8F, 0x90 and 0x9D give U+0081.. U+009D;
// - the double-byte code pages 932, 936, 949 and 950 take a lead byte together with whatever
//   byte follows it; a pair without a character gives the code page's default character
//   (U+30FB for 932, "?" for the others), and so does a lead byte at the end of the text;
// - the single bytes outside the lead-byte ranges that Windows maps to private-use characters
//   (932: 0x80, 0xA0, 0xFD-0xFF; 936: 0xFF; 949: 0x80, 0xFF; 950: 0xFF) and the end-user-defined
//   ranges of each double-byte code page decode and encode as Windows does;
// - UTF-8 replaces every maximal invalid subsequence by U+FFFD; a lone surrogate encodes as
//   U+FFFD.
// Encoding takes each UTF-16 unit on its own (so a character outside the BMP gives "??") and
// writes "?" for a character the code page lacks. The mappings that glibc's tables add for
// compatibility (yen sign to 0x5C, wave dash to 0x8160, ...) are kept; the wider "best fit"
// substitutions of Windows (accented letters to plain ones) are not reproduced.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The code page of UTF-8.
constexpr int kCodePageUtf8 = 65001;
// The code page that 0 (the system's ANSI code page) stands for here. The games this runtime
// plays come from Japanese systems, where the ANSI code page is 932.
constexpr int kDefaultAnsiCodePage = 932;

// Decodes bytes of `codePage` into UTF-16. Bytes that are invalid in the code page are replaced,
// never dropped silently and never an error. An unknown code page decodes as Latin-1.
std::u16string CodePageToUtf16(int codePage, std::string_view bytes);
// Encodes UTF-16 into `codePage`; characters the code page lacks become '?'.
std::string Utf16ToCodePage(int codePage, std::u16string_view text);

struct CodePageTable;

// Decodes text of `codePage` into UTF-8 piece by piece, straight onto the end of the caller's
// text: the result is what CodePageToUtf16 and then Utf16ToCodePage(kCodePageUtf8) give for the
// pieces joined (a character cut between two pieces is decoded whole), with no UTF-16 copy of the
// text. For long texts that arrive in runs, such as the values of a file.
class CodePageToUtf8Stream {
public:
    explicit CodePageToUtf8Stream(int codePage);
    // Appends the UTF-8 of `bytes` to `out`; a character cut by their end waits for the next piece.
    void Append(std::string_view bytes, std::string& out);
    // Appends what a character still cut gives at the end of a text, and starts afresh.
    void Finish(std::string& out);

private:
    // The longest character of any code page here, in bytes (UTF-8).
    static constexpr size_t kMaxCharBytes = 4;
    const CodePageTable* table_ = nullptr;  // none: UTF-8
    std::string pending_;                   // the beginning of a cut character
};

}  // namespace platform
