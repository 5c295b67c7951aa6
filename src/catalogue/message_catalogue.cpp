// Placeholder until the table is filled in: every key is its own text.
#include "catalogue/message_catalogue.h"

#include <array>
#include <string>

#include "platform/code_page.h"

std::atomic<int> SystemLanguage{0};

const char* GetLocalizedText(std::u16string_view key) {
    thread_local std::array<std::string, 30> ring;
    thread_local int index = 0;
    index = (index + 1) % 30;
    ring[index] = platform::Utf16ToCodePage(platform::kCodePageUtf8, key);
    return ring[index].c_str();
}

const char16_t* GetLocalizedTextW(std::u16string_view key) {
    thread_local std::u16string last;
    last = key;
    return last.c_str();
}
