// The game's fonts and icons; one instance, GameFonts.
//
// Minimal for now: the operations the game shell calls change nothing.
#pragma once

class FontManager {
public:
    // Chooses the default font for the current language and makes it the kit's default font.
    void ChooseDefaultFont();
    // Deletes every font handle the manager made, so that they are made again when needed.
    void ClearCache();
};

extern FontManager GameFonts;

// Loads the icon images that texts show.
void LoadIconList();
