// The paged on-screen lists of test play: every picture with its position, size, text or file,
// opacity, zoom and the events that last showed and moved it (F7), and the variables, string
// variables and system values with their database names (F9). Both are modal: they show over a
// dimmed capture of the game screen and run their own loop of 16 ms steps with message pumping
// and input polling until they are closed; outside test play they return at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "shell/test_play_tools.h"

// The page the picture list shows next, and the first column of the variable list.
extern int PictureListPage;
extern int VariableListScroll;

// F7. Shift or the middle mouse button held when it opens lists only the pictures under the
// mouse pointer.
void ShowPictureList();
// F9. resetScroll 1 starts at the first column.
void ShowVariableList(int resetScroll);
// The bar at the bottom of the variable list that shows which part of the total is on screen.
void DrawPageBar(int shownFirst, int shownEnd, int total);

// Pictures a page of the picture list holds (four rows each).
int PicturesPerPage();
// Draws page `page` of `pages` of the picture list over the captured screen image `capture`.
void DrawPictureListPage(int capture, const std::vector<PictureView>& pictures, int page, int pages);

// One row of the variable list: a section heading or an entry.
struct VariableListRow {
    std::string text;
    bool heading = false;
};
// The rows of the variable list, the values read through `number` and `text` (variable numbers
// as the event commands use them).
std::vector<VariableListRow> BuildVariableListRows(const std::function<int(int)>& number,
                                                   const std::function<std::string(int)>& text);
// Draws the page of the variable list that starts at row `first` over `capture`; returns the row
// after the last one drawn.
size_t DrawVariableListPage(int capture, const std::vector<VariableListRow>& rows, size_t first);
