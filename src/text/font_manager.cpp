#include "text/font_manager.h"

FontManager GameFonts;

void FontManager::ChooseDefaultFont() {}

void FontManager::ClearCache() {}

void LoadIconList() {}
