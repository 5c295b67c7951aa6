// Until the shell draws the popup over the game screen, errors go to standard error.
#include "shell/error_popup.h"

#include <cstdio>

std::vector<std::string>& ErrorPopupHistory() {
    static std::vector<std::string> history;
    return history;
}

void ShowErrorPopup(bool flushSaves, std::string line1, std::string line2, std::string line3) {
    (void)flushSaves;
    std::string text = line1 + "\n" + line2 + "\n" + line3;
    ErrorPopupHistory().push_back(text);
    std::fprintf(stderr, "%s\n", text.c_str());
}
