// The system clipboard, as UTF-8 text.
#pragma once

#include <string>

namespace platform {

// The text on the clipboard; empty when there is none or it holds no text.
std::string GetClipboardText();
// Puts text on the clipboard. False when the system refused it.
bool SetClipboardText(const std::string& utf8);

}  // namespace platform
