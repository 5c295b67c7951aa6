// The message catalogue: every text of the system's own, named by its Japanese wording (the key,
// a UTF-16 literal written at the call site), in the current message language.
// Texts with "%I64d" are formatted with platform::FormatText (platform/crt.h).
#pragma once

#include <atomic>
#include <string_view>

// The message language: 0 Japanese (a lookup gives its key back), 1 English.
extern std::atomic<int> SystemLanguage;

// The current language's text of `key` as UTF-8, or "<ERROR STRING>" for an unknown key.
const char* GetLocalizedText(std::u16string_view key);
// The same as UTF-16.
const char16_t* GetLocalizedTextW(std::u16string_view key);
