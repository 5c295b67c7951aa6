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
// 230: lets the player move.
bool CmdAllowPlayerMove(EventInterpreter& self, const EventCommand& command);
// 231: stops the player from moving.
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
