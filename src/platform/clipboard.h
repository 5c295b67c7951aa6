// The system clipboard's text. It needs the video system (OpenWindow); without it, or without a
// clipboard, setting fails and reading gives an empty text.
#pragma once

#include <string>

namespace platform {

// Puts UTF-8 text on the clipboard; false when there is no clipboard.
bool SetClipboardUtf8(const std::string& text);
// The clipboard's text as UTF-8; empty when it holds no text or there is no clipboard.
std::string GetClipboardUtf8();

}  // namespace platform
