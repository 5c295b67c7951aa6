// The behaviour of the Windows C library that game data and saves depend on, reproduced exactly:
// its pseudo-random sequence (the data-file scrambler is keyed by it), its atoi, and the "%I64d"
// conversion that texts of the system use for 64-bit numbers.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// rand/srand of the Windows C library: x = x * 214013 + 2531011 (mod 2^32), result bits 16..30.
// The state is per thread, as there, and starts at seed 1 (41, 18467, 6334, ...).
void CrtSrand(uint32_t seed);
int CrtRand();
constexpr int kCrtRandMax = 0x7FFF;
// The same step on a state of the caller's own: a loop that draws a number per byte of a file
// keeps the state in a register (CrtSrand hands the state back to the thread's generator).
inline int CrtRandNext(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// atoi of the Windows C library: leading white space, an optional sign, decimal digits; stops at
// the first other character; saturates at INT32_MIN / INT32_MAX instead of overflowing.
int32_t CrtAtoi(const char* text);
inline int32_t CrtAtoi(const std::string& text) { return CrtAtoi(text.c_str()); }

// A letter A-Z in lower case, every other byte as it is: the case folding of file names and keys,
// which leaves the bytes of multi-byte characters alone.
inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string FoldedAscii(std::string text) {
    for (char& c : text) c = FoldAscii(c);
    return text;
}

// printf into a string. Besides the standard conversions it accepts the Windows size prefix
// "I64" ("%I64d", "%I64u", "%I64x", "%I64X"), which takes an int64_t / uint64_t argument.
std::string FormatText(const char* format, ...);
// The format with every "I64" size prefix replaced by the one for int64_t on this platform.
std::string PortableFormat(const char* format);

}  // namespace platform
