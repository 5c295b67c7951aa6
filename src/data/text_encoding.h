// Text conversions between the game's code page, UTF-8 and UTF-16, and the small text helpers
// that every part of the runtime shares.
//
// Functions that return a pointer keep their results in a ring of ten slots of their own: a
// result stays valid while the same function is called up to nine more times on the same thread.
// Each thread has its own rings, so the download worker never overwrites the main thread's results.
//
// Text arguments are NUL-terminated: a conversion stops at the first NUL. Bytes that are invalid
// in the source encoding are replaced the way the Windows conversions replace them (see
// platform/code_page.h); the conversions never fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Locale names whose number after the "." is the code page of game text that is not UTF-8.
extern std::array<std::string, 10> LocaleNameTable;
// The slot of LocaleNameTable that the game's basic settings select (1 until they are read).
extern int CodePageSlot;
// A copy of the locale name at CodePageSlot ("" when the slot is out of range).
std::string CurrentLocaleName();
// The code page a locale name gives: the number after its first "."; 0 (the system's ANSI code
// page) when there is none.
int CodePageOfLocale(const std::string& localeName);

// UTF-8 to UTF-16, into the function's ring.
const char16_t* Utf8ToWide(const char* text);
// UTF-16 to UTF-8, into the function's ring.
const char* WideToUtf8(const char16_t* text);
// Text in the locale's code page to UTF-8; `outLength` (when given) receives the byte length.
std::string CodePageToUtf8(const char* text, int* outLength, std::string localeName);
// UTF-8 to the locale's code page, into the function's ring.
const char* Utf8ToCodePage(std::string localeName, const char* text);
// UTF-16 to the locale's code page, into the function's ring; a leading byte-order mark in front
// of at least one more character is dropped.
const char* WideToCodePage(std::string localeName, const char16_t* text);
// Text in the locale's code page to UTF-16, into the function's ring.
const char16_t* CodePageToWide(std::string localeName, const char* text);
// Converts compiled message text, passing its control sequences through unchanged. A length byte
// of 16 or more belongs to no sequence: the whole text is then converted as plain text.
std::string CompiledTextToUtf8(std::string text, std::string localeName);
// What a ControlRunLength gives for a mark that shows the text to be plain text after all.
inline constexpr size_t kTextIsPlain = static_cast<size_t>(-1);
// The byte count of the control run whose mark (0x01) is at `at`: at least 1; a count past the
// end of the text stands for the rest of it.
using ControlRunLength = size_t (*)(const std::string& text, size_t at);
// The walk behind CompiledTextToUtf8 for any form of compiled text: runs between marks are
// converted from the locale's code page, each control run is copied unchanged.
std::string ConvertCompiledTextRuns(const std::string& text, const std::string& localeName, ControlRunLength runLength);

// Whether the text is UTF-8 by lead and continuation bytes (null is not). Overlong forms,
// surrogates and code points above U+10FFFF pass: only the byte pattern is checked.
bool IsValidUtf8(const char* text);
// The same over all the bytes of a view (a NUL among them passes as any ASCII byte does).
bool IsValidUtf8(std::string_view text);
// The decimal text of `value`, in one of the function's ten 256-byte buffers.
char* IntToText(int value);
// Replaces every occurrence of `search`, never searching replaced text again. An empty search
// text changes nothing.
std::string ReplaceAll(std::string text, std::string search, std::string replacement);
// ReplaceAll on UTF-16 text.
std::u16string ReplaceAllWide(std::u16string text, std::u16string search, std::u16string replacement);
// The display width of UTF-8 text in half-width cells: 1 for ASCII and half-width forms, 2 for
// other characters, nothing for control bytes and stray continuation bytes.
int CountStringWidth(const char* text);
// The longest prefix of the UTF-8 text that fits `widthLimit` cells (line breaks take none);
// with `markCut`, ".." follows when the scan stopped before the end of the text.
std::string CutStringToWidth(std::string text, unsigned widthLimit, bool markCut);
// Standard Base64 (RFC 4648 alphabet, "=" padding) without line breaks; "" for no bytes.
std::string EncodeBase64(const void* bytes, size_t count);
// URL form encoding: letters, digits and "&*-.=_" stay, a space becomes "+", every other byte
// becomes "%" and two upper-case hexadecimal digits.
std::string UrlEncode(std::string text);
// Puts the UTF-8 text on the system clipboard; false for an empty text or no clipboard.
bool SetClipboardText(std::string text);
// The clipboard's text; empty when there is none or no clipboard.
std::u16string GetClipboardText();
