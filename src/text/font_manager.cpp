#include "text/font_manager.h"

#include <algorithm>

#include "pictures/screen_state.h"

FontManager GameFonts;

void FontManager::ChooseDefaultFont() {}

void FontManager::ClearCache() {}

void FontManager::SetSlotFontName(int slot, const std::string& name) {
    // Minimal for now: every named font counts as installed.
    if (slot < 0 || slot >= kFontSlotCount) return;
    ScreenState& screen = CurrentScreenState;
    screen.fontSlotNames.resize(std::max<size_t>(screen.fontSlotNames.size(), kFontSlotCount));
    screen.fontSlotStates.resize(std::max<size_t>(screen.fontSlotStates.size(), kFontSlotCount));
    screen.fontSlotNames[static_cast<size_t>(slot)] = name;
    screen.fontSlotStates[static_cast<size_t>(slot)] = name.empty() ? 0 : 1;
    if (slot == kFontSlotCount - 1) screen.slot4FontName = name;
}

void LoadIconList() {}
