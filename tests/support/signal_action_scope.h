// The action of one signal set for the length of a scope, the file-size signal as the game's
// start-up leaves it, and a look at which signals a started program ignores.
#pragma once

#include <signal.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/files.h"

namespace testsupport {

// Sets the action of `signal` to `handler` (SIG_IGN, SIG_DFL); the old action, with its mask and
// flags, comes back at the end of the scope, also when an assertion leaves the test early.
class SignalActionScope {
public:
    SignalActionScope(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        ::sigemptyset(&action.sa_mask);
        saved_ = ::sigaction(signal, &action, &previous_) == 0;
    }
    ~SignalActionScope() {
        if (saved_) ::sigaction(signal_, &previous_, nullptr);
    }
    SignalActionScope(const SignalActionScope&) = delete;
    SignalActionScope& operator=(const SignalActionScope&) = delete;

private:
    int signal_;
    struct sigaction previous_ {};
    bool saved_ = false;
};

// The file-size signal as the game's start-up leaves it: at `found` (SIG_DFL, or SIG_IGN where
// whoever started the game ignored it) when the game ignores it for itself with
// IgnoreFileSizeSignal. At the end of the scope the game's memory of it is dropped and the old
// action comes back.
class GameFileSizeSignalScope {
public:
    explicit GameFileSizeSignalScope(void (*found)(int)) : action_(SIGXFSZ, found) { platform::IgnoreFileSizeSignal(); }
    ~GameFileSizeSignalScope() { platform::RestoreFileSizeSignal(); }
    GameFileSizeSignalScope(const GameFileSizeSignalScope&) = delete;
    GameFileSizeSignalScope& operator=(const GameFileSizeSignalScope&) = delete;

private:
    SignalActionScope action_;
};

// A shell command that prints the "SigIgn:" line of the shell's own /proc status: a stand-in
// program that runs it shows which signals it was started with ignored.
inline constexpr const char* kPrintIgnoredSignals = "grep SigIgn /proc/$$/status";

// Whether the "SigIgn:" line in `text` (as kPrintIgnoredSignals prints it) marks `signal` as
// ignored: bit signal - 1 of its hexadecimal mask. Nothing when the text holds no such line.
inline std::optional<bool> IgnoresSignal(const std::string& text, int signal) {
    const std::string label = "SigIgn:";
    const size_t at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    const char* digits = text.c_str() + at + label.size();
    char* end = nullptr;
    const unsigned long long mask = std::strtoull(digits, &end, 16);
    if (end == digits) return std::nullopt;
    return ((mask >> (signal - 1)) & 1) != 0;
}

}  // namespace testsupport
