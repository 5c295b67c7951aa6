#include "text/message_window.h"

#include "shell/shell_state.h"

MessageWindow* MessageWindowPtr = nullptr;

void MessageWindow::Update() {}

void MessageWindow::Draw() {}

void MessageWindow::Close() {
    ShellState.messageText.clear();
    ShellState.ReleaseMessageWaiter();
}

void MessageWindow::LoadWaitCursorImage() {}
