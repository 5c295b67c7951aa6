// Stand-ins for the services of subsystems that are not in this tree yet: the message catalogue
// lookup and the error popup. Each is used only inside the shell's own sources; the real
// services take their place when they land, and this header goes.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The text of a message of the system's own in the current language. Until the catalogue
// exists every message reads in Japanese, which is the key itself.
// replaced when the catalogue lands
[[maybe_unused]] const char* GetLocalizedText(std::u16string_view key) {
    constexpr size_t kRingSize = 30;
    static std::array<std::string, kRingSize> ring;
    static size_t next = 0;
    std::string& out = ring[next];
    next = (next + 1) % kRingSize;
    out.clear();
    for (size_t i = 0; i < key.size(); ++i) {
        char32_t c = key[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < key.size() && key[i + 1] >= 0xDC00 && key[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (key[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out.c_str();
}

// Shows an error over the game screen and waits for a key; until the popup exists the lines go
// to standard error.
// replaced when the error popup lands
[[maybe_unused]] void ShowErrorPopup(bool flushSaves, const std::string& line1, const std::string& line2,
                                     const std::string& line3) {
    (void)flushSaves;
    std::fprintf(stderr, "[error] %s | %s | %s\n", line1.c_str(), line2.c_str(), line3.c_str());
}

}  // namespace
