/*
 * Checks that log text reaches a file only while logging is enabled, and that enabling it discards
 * what the file held.
 */
#include "platform/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace {

TEST(LogFile, WritesOnlyWhileAskedAndStartsEmpty) {
    testsupport::TempFolder tmp;
    const std::string path = tmp / "Log.txt";
    platform::WriteLog("before\n");  // logging is off: nothing is written anywhere
    EXPECT_FALSE(platform::IsLogFileEnabled());
    EXPECT_FALSE(std::filesystem::exists(path));

    // Old content is planted so that a log which appended would fail the comparisons below.
    tmp.Write("Log.txt", "from the last run\n");
    platform::EnableLogFile(path);
    EXPECT_TRUE(platform::IsLogFileEnabled());
    EXPECT_EQ(testsupport::ReadFileText(path), "");
    platform::WriteLog("一行目\n");
    platform::WriteLog("second\n");
    // The file is read while logging is still on, so each write must reach it without waiting for
    // a close.
    EXPECT_EQ(testsupport::ReadFileText(path), "一行目\nsecond\n");

    platform::EnableLogFile("");
    EXPECT_FALSE(platform::IsLogFileEnabled());
    platform::WriteLog("after\n");
    EXPECT_EQ(testsupport::ReadFileText(path), "一行目\nsecond\n");
}

}  // namespace
