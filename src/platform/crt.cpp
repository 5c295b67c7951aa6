/*
 * Random numbers advance a state that each thread has for itself. Parsing works in 64 bits and
 * clamps at the end. Formatting first rewrites the Windows size prefix, then runs vsnprintf twice,
 * to measure and to print.
 */
#include "platform/crt.h"

#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {
namespace {
thread_local uint32_t crtRandState = 1;
}

void CrtSrand(uint32_t seed) { crtRandState = seed; }

int CrtRand() { return CrtRandNext(crtRandState); }

int32_t CrtAtoi(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Stopping just past 2^31 keeps the 64-bit value from overflowing, yet lets 2147483648
        // through, which a minus sign turns into exactly INT32_MIN.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) break;  // saturated; later digits cannot matter
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::string PortableFormat(const char* format) {
    // PRId64 is "ld" or "lld": the size prefix for int64_t is everything but its final letter.
    static const std::string kInt64Prefix = std::string(PRId64).substr(0, std::string(PRId64).size() - 1);
    std::string out;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        out += *p++;
        if (*p == '%') {
            out += *p++;
            continue;
        }
        while (*p && std::strchr("-+ #0123456789.*", *p)) out += *p++;
        // The conversion letter after the prefix is copied by the next round as plain text: where
        // int64_t is long, "%08I64d" becomes "%08ld".
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            out += kInt64Prefix;
            p += 3;
        }
    }
    return out;
}

std::string FormatText(const char* format, ...) {
    std::string portable = PortableFormat(format);
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so it works on a copy and leaves args for the printing pass.
    va_list copy;
    va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = std::vsnprintf(nullptr, 0, portable.c_str(), copy);
    va_end(copy);
    std::string out;
    // A negative length is a failed conversion; like empty text, it gives an empty string.
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), portable.c_str(), args);
        out.assign(buffer.data(), static_cast<size_t>(length));
    }
#pragma GCC diagnostic pop
    va_end(args);
    return out;
}

}  // namespace platform
