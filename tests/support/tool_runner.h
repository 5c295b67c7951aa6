// Runs the project's tools and scripts through the shell, as the end-to-end tests of tests/tools
// do, and reads what they report.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// `text` in single quotes for the shell (a quote inside it escaped), so that any path is one word.
std::string ShellQuoted(const std::string& text);

// Runs `command` with /bin/sh and returns its exit code (-1 when it did not exit by itself). With
// `output` the command's standard output and standard error are kept there; else they go nowhere.
int RunShellCommand(const std::string& command, std::string* output = nullptr);

// The numbers of the JSON array named `key` in `json` (as the frame runner writes its report):
// empty when there is no such array or it holds anything but whole numbers.
std::vector<long> JsonNumberArray(const std::string& json, const std::string& key);

}  // namespace testsupport
