#include "text/choice_window.h"

#include "shell/shell_state.h"

ChoiceWindow* ChoiceWindowPtr = nullptr;

void ChoiceWindow::Update() {}

void ChoiceWindow::Draw() {}

void ChoiceWindow::Close() { ShellState.choiceText.clear(); }

void ChoiceWindow::LoadCursorImage() {}
