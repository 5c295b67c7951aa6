// The game's fonts and icons; one instance, GameFonts.
//
// Minimal for now: the operations the game shell calls change nothing.
#pragma once

#include <string>

class FontManager {
public:
    // Chooses the default font for the current language and makes it the kit's default font.
    void ChooseDefaultFont();
    // Deletes every font handle the manager made, so that they are made again when needed.
    void ClearCache();
    // Sets the font name of a font slot (0..4) in CurrentScreenState: fontSlotNames, the slot's
    // state (1 in use, -1 not installed, 0 no name) and, for slot 4, slot4FontName.
    void SetSlotFontName(int slot, const std::string& name);
};

extern FontManager GameFonts;

// Loads the icon images that texts show.
void LoadIconList();
