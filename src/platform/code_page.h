// Conversions between Windows code pages and UTF-16, as the Windows conversion functions do them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The code page of UTF-8.
constexpr int kCodePageUtf8 = 65001;
// The code page that 0 (the system's ANSI code page) stands for here.
constexpr int kDefaultAnsiCodePage = 932;

// Decodes bytes of `codePage` into UTF-16. Bytes that are invalid in the code page are replaced,
// never dropped silently and never an error.
std::u16string CodePageToUtf16(int codePage, std::string_view bytes);
// Encodes UTF-16 into `codePage`; characters the code page lacks become '?'.
std::string Utf16ToCodePage(int codePage, std::u16string_view text);

}  // namespace platform
