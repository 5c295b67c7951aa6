/*
 * Opening empties the log text and marks it changed; a refresh clears the mark.
 */
#include "shell/debug_log_window.h"

std::string DebugLogText;
int DebugLogChanged = 0;
int DebugWindowOpen = 0;

void DebugLogWindow::Open() {
    DebugLogText.clear();
    DebugLogChanged = 1;
}

void DebugLogWindow::Refresh() { DebugLogChanged = 0; }

void DebugLogWindow::Close() { DebugWindowOpen = 0; }
