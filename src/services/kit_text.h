// The kit's own text drawing, as the shell uses it: the default font for the error popup and the
// loading screen's notice, and the game's private font files.
#pragma once

#include <string>

// Width of `text` in the default font.
int KitTextWidth(const std::string& text);
// Draws `text` in white (edge colour black) with the default font at (x, y).
void KitDrawText(int x, int y, const std::string& text);
// Makes the default font the family `name` at the given size, type and thickness.
void KitSetDefaultFont(const std::string& name, int size, int type, int thickness);
void KitSetDefaultFontSize(int size);
// Draws a notice of several lines ("\r\n" or "\n" between them) at (x, y) in a font of that size.
void KitDrawNotice(int x, int y, int fontSize, const std::string& text);

// Adds a font file that the game ships, so that its families are found by name; true when it
// held at least one face.
bool AddGameFontFile(const std::string& path);
// Forgets the fonts added from game files.
void RemoveGameFonts();
// Deletes every font handle the game made.
void DeleteAllFonts();
