/*
 * Checks the parsing of Linux memory reports from fixed text, then the live reading and its
 * replaceable reader.
 */
#include "platform/memory_info.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryInfo, ReadsTheResidentSetAndTheAvailableMemory) {
    // The second field counts resident pages: 300 * 4096 = 1228800 bytes. The first field, 1200,
    // is the total size and must not be used.
    EXPECT_EQ(platform::ResidentBytesFromStatm("1200 300 80 10 0 500 0\n", 4096), 300 * 4096);
    EXPECT_EQ(platform::ResidentBytesFromStatm("", 4096), 0);
    EXPECT_EQ(platform::ResidentBytesFromStatm("1200 x", 4096), 0);

    const char* meminfo = "MemTotal:       16000000 kB\nMemFree:         1000 kB\nMemAvailable:    2048 kB\n";
    // The kB of this report are units of 1024 bytes, and MemAvailable wins over MemFree when both
    // are there.
    EXPECT_EQ(platform::AvailableBytesFromMeminfo(meminfo), 2048 * 1024);
    // Kernels without the estimate: the free memory.
    EXPECT_EQ(platform::AvailableBytesFromMeminfo("MemTotal: 9 kB\nMemFree: 1000 kB\n"), 1000 * 1024);
    EXPECT_EQ(platform::AvailableBytesFromMeminfo("nothing here"), 0);
}

TEST(MemoryInfo, TheMachineAnswersAndATestReaderTakesItsPlace) {
    const platform::MemoryReading machine = platform::ReadMemory();
    EXPECT_GT(machine.residentBytes, 0);
    EXPECT_GT(machine.availableBytes, 0);
    platform::SetMemoryReader([] { return platform::MemoryReading{7, 9}; });
    EXPECT_EQ(platform::ReadMemory().residentBytes, 7);
    EXPECT_EQ(platform::ReadMemory().availableBytes, 9);
    // A null reader brings the machine's own back; the replacement would otherwise stay for later
    // tests.
    platform::SetMemoryReader(nullptr);
    EXPECT_GT(platform::ReadMemory().residentBytes, 0);
}

}  // namespace
