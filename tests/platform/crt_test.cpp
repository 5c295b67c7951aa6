/*
 * Pins the random numbers, text-to-integer conversion and printf-style formatting to Windows
 * results. The generator's state belongs to the calling thread and outlives a test, so each test
 * seeds before it relies on a number.
 */
#include "platform/crt.h"

#include <climits>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(CrtRand, SeedOneGivesTheWindowsSequence) {
    platform::CrtSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) EXPECT_EQ(platform::CrtRand(), value);
}

TEST(CrtRand, SeedRestartsTheSequence) {
    platform::CrtSrand(12345);
    int first = platform::CrtRand();
    // This extra draw moves the sequence on, so a reseed that did nothing would be noticed.
    platform::CrtRand();
    platform::CrtSrand(12345);
    EXPECT_EQ(platform::CrtRand(), first);
    platform::CrtSrand(0);
    // Windows steps the state to state * 214013 + 2531011 and returns bits 16 to 30: seed 0 gives
    // 2531011 >> 16 = 38.
    EXPECT_EQ(platform::CrtRand(), 38);
}

TEST(CrtRand, EachThreadHasItsOwnSequence) {
    platform::CrtSrand(99);
    // With shared state, the new thread would continue seed 99 instead of giving 41.
    platform::CrtRand();
    int other = 0;
    std::thread([&] { other = platform::CrtRand(); }).join();
    EXPECT_EQ(other, 41);  // a new thread starts at seed 1
}

TEST(CrtAtoi, Cases) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"123", 123},
        {"  \t\n42", 42},
        {"-17", -17},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
        {"1 2", 1},
        {"0x10", 0},
    };
    // Out-of-range values clamp instead of wrapping, and parsing stops at the first non-digit, so
    // "0x10" gives 0.
    for (const auto& c : cases) EXPECT_EQ(platform::CrtAtoi(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(platform::CrtAtoi(static_cast<const char*>(nullptr)), 0);
}

TEST(FormatText, AcceptsTheWindowsInt64Conversion) {
    EXPECT_EQ(platform::FormatText("%I64d bytes", int64_t{-5000000000}), "-5000000000 bytes");
    EXPECT_EQ(platform::FormatText("[%5I64d]", int64_t{42}), "[   42]");
    EXPECT_EQ(platform::FormatText("%I64u/%I64X", uint64_t{18446744073709551615u}, uint64_t{255}),
              "18446744073709551615/FF");
    // The argument's own "I64" must survive: only conversions in the format are translated.
    EXPECT_EQ(platform::FormatText("%d%% of %s", 50, "PI64"), "50% of PI64");
    EXPECT_EQ(platform::FormatText("%s", ""), "");
}

}  // namespace
