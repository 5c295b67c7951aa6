// Text conversions between the game's code page, UTF-8 and UTF-16, and the small text helpers
// that every part of the runtime shares.
//
// Functions that return a pointer keep their results in a ring of ten slots of their own: a
// result stays valid while the same function is called up to nine more times on the same thread.
// Each thread has its own rings, so the download worker never overwrites the main thread's results.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Locale names whose number after the "." is the code page of game text that is not UTF-8.
extern std::array<std::string, 10> LocaleNameTable;
// The slot of LocaleNameTable that the game's basic settings select (1 until they are read).
extern int CodePageSlot;
// A copy of the locale name at CodePageSlot ("" when the slot is out of range).
std::string CurrentLocaleName();
// The code page a locale name gives: the number after its first "."; 0 (the system's ANSI code
// page) when there is none.
int CodePageOfLocale(const std::string& localeName);

const char16_t* Utf8ToWide(const char* text);
const char* WideToUtf8(const char16_t* text);
// Text in the locale's code page to UTF-8; `outLength` (when given) receives the byte length.
std::string CodePageToUtf8(const char* text, int* outLength, std::string localeName);
const char* Utf8ToCodePage(std::string localeName, const char* text);
const char* WideToCodePage(std::string localeName, const char16_t* text);
const char16_t* CodePageToWide(std::string localeName, const char* text);
// Converts compiled message text, passing its control sequences through unchanged.
std::string CompiledTextToUtf8(std::string text, std::string localeName);
// Whether the bytes up to the NUL form well-made UTF-8 sequences (null gives false).
bool IsValidUtf8(const char* text);
