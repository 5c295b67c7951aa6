// The commands that move characters and change the map: move routes, the player's movement,
// chips and tile sets, the party, shaking and scrolling.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 130: moves a character to a place (or the player to another map).
bool CmdMove(EventInterpreter& self, const EventCommand& command);
// 201: gives a character a move route.
bool CmdSetMoveRoute(EventInterpreter& self, const EventCommand& command);
// 230: lets the player (and the map events' own movement) go on while an event runs.
bool CmdAllowPlayerMove(EventInterpreter& self, const EventCommand& command);
// 231: the player stays still while an event runs again.
bool CmdDisallowPlayerMove(EventInterpreter& self, const EventCommand& command);
// 240: changes the settings of a chip of the tile set.
bool CmdChangeChipSetting(EventInterpreter& self, const EventCommand& command);
// 241: changes the tile set of the map.
bool CmdChangeTileset(EventInterpreter& self, const EventCommand& command);
// 242: overwrites tiles of the map.
bool CmdTileOverwrite(EventInterpreter& self, const EventCommand& command);
// 270: changes the followers of the player.
bool CmdParty(EventInterpreter& self, const EventCommand& command);
// 280: shakes the screen.
bool CmdScreenShake(EventInterpreter& self, const EventCommand& command);
// 281: scrolls the map.
bool CmdScrollScreen(EventInterpreter& self, const EventCommand& command);

// A chip number read from a variable, between the numbering of older or non-UTF-8 game data (which
// lacks autotile slots 16 to 31) and the ChipNumber: direction 1 to the ChipNumber, -1 back (-1
// for the slots the older numbering lacks); current data and other directions keep n.
int ConvertCommandChipNumber(int n, int direction);
