/*
 * Forwards text and font calls to the platform in one fixed colour pair; only KitDrawNotice adds
 * logic, splitting its text into lines and borrowing the default font size while it draws.
 */
#include "services/kit_text.h"

#include "platform/font.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
}  // namespace

int KitTextWidth(const std::string& text) { return platform::GetDrawStringWidth(text); }

void KitDrawText(int x, int y, const std::string& text) { platform::DrawString(x, y, text, kWhite, kBlack); }

void KitSetDefaultFont(const std::string& name, int size, int type, int thickness) {
    platform::ChangeDefaultFont(name);
    platform::SetDefaultFontSize(size);
    platform::SetDefaultFontType(type);
    platform::SetDefaultFontThickness(thickness);
}

void KitSetDefaultFontSize(int size) { platform::SetDefaultFontSize(size); }

void KitDrawNotice(int x, int y, int fontSize, const std::string& text) {
    // The default font size is shared by all text drawing here, so it is saved now and put back at
    // the end.
    const int oldSize = platform::DefaultFontInfo().size;
    platform::SetDefaultFontSize(fontSize);
    size_t start = 0;
    int lineY = y;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) platform::DrawString(x, lineY, line, kWhite, kBlack);
        // Blank lines move down too: at y 120 and size 14, "a\r\n\r\nb" draws at 120 and 148.
        lineY += fontSize;
        start = end + 1;
    }
    platform::SetDefaultFontSize(oldSize);
}

bool AddGameFontFile(const std::string& path) { return platform::AddFontFile(path) > 0; }

void RemoveGameFonts() { platform::RemoveAddedFonts(); }

void DeleteAllFonts() { platform::DeleteAllFontHandles(); }
