/*
 * Passes command lines to the shell and hands back their exit code and merged output, and finds
 * number arrays in JSON text by plain search, without a parser.
 */
#include "support/tool_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A quote closes the word, adds an escaped quote and opens the word again: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int RunShellCommand(const std::string& command, std::string* output) {
    int status = -1;
    if (output == nullptr) {
        status = std::system((command + " >/dev/null 2>&1").c_str());
    } else {
        output->clear();
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output->append(buffer, n);
        status = pclose(pipe);
    }
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<long> JsonNumberArray(const std::string& json, const std::string& key) {
    const std::string head = "\"" + key + "\": [";
    const size_t start = json.find(head);
    if (start == std::string::npos) return {};
    std::vector<long> values;
    const char* at = json.c_str() + start + head.size();
    while (*at != ']' && *at != '\0') {
        char* end = nullptr;
        values.push_back(std::strtol(at, &end, 10));
        // strtol stays where it was when it finds no number, and the loop would then never
        // advance. For [1, 2.5] it reads 1 and 2, fails at .5, and the values read so far are
        // dropped.
        if (end == at) return {};
        at = end;
        while (*at == ',' || *at == ' ') ++at;
    }
    return values;
}

}  // namespace testsupport
