#include "core/error_front.h"

#include <cstddef>
#include <cstdio>
#include <utility>

namespace {

ErrorDisplay RegisteredErrorDisplay = nullptr;

}  // namespace

std::vector<std::string>& ErrorPopupHistory() {
    static std::vector<std::string> history;
    return history;
}

void SetErrorDisplay(ErrorDisplay display) { RegisteredErrorDisplay = display; }

void ShowErrorPopup(bool flushSaves, std::string line1, std::string line2, std::string line3) {
    std::string joined = line1 + "\n" + line2 + "\n" + line3;
    std::vector<std::string>& history = ErrorPopupHistory();
    // A game that raises an error every frame must not grow the record without end.
    if (history.size() >= kPopupHistoryLimit)
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - kPopupHistoryLimit + 1));
    history.push_back(joined);
    // Standard error keeps a trace of every error for whoever started the program from a
    // terminal, also of those that come too early or too late to be shown.
    std::fprintf(stderr, "%s\n", joined.c_str());
    if (RegisteredErrorDisplay != nullptr)
        RegisteredErrorDisplay(flushSaves, std::move(line1), std::move(line2), std::move(line3));
}
