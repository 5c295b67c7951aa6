// The commands that steer a command list: the end of the list, conditions, loops, branches,
// labels, waits, calls of other events and the commands that end events or the game.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind. flow.cpp holds the conditions, loops, branches, labels, waits
// and ends; flow_calls.cpp the calls and reservations.
#pragma once

#include <map>
#include <string>

#include "interpreter/command_handler.h"

// The import files that the call by name inserted into the common events: file name -> number
// of the file's first common event. Emptied with the common events on every outer-loop pass.
extern std::map<std::string, int> ImportedCommonEventFiles;

// -1: ends the list (EndEvent) and hands the frame back.
bool CmdEnd(EventInterpreter& self, const EventCommand& command);
// 111: compares numbers and chooses a branch.
bool CmdConditionNumber(EventInterpreter& self, const EventCommand& command);
// 112: compares strings and chooses a branch.
bool CmdConditionString(EventInterpreter& self, const EventCommand& command);
// 170: opens an endless loop.
bool CmdLoopStart(EventInterpreter& self, const EventCommand& command);
// 171: leaves the innermost loop.
bool CmdLoopBreak(EventInterpreter& self, const EventCommand& command);
// 172: ends the event.
bool CmdEndEvent(EventInterpreter& self, const EventCommand& command);
// 173: erases a map event for now.
bool CmdEraseEvent(EventInterpreter& self, const EventCommand& command);
// 174: goes back to the title.
bool CmdReturnToTitle(EventInterpreter& self, const EventCommand& command);
// 175: ends the program.
bool CmdEndGame(EventInterpreter& self, const EventCommand& command);
// 176: starts the next pass of the innermost loop.
bool CmdLoopContinue(EventInterpreter& self, const EventCommand& command);
// 179: opens a loop of a number of passes.
bool CmdLoopCount(EventInterpreter& self, const EventCommand& command);
// 180: waits a number of frames.
bool CmdWait(EventInterpreter& self, const EventCommand& command);
// 202: waits until no character runs a forced move route.
bool CmdWaitForMoveRoutes(EventInterpreter& self, const EventCommand& command);
// 210: calls a common event or a map-event page in a child interpreter.
bool CmdCallCommonEvent(EventInterpreter& self, const EventCommand& command);
// 211: reserves a common event for the main interpreter or starts a map event.
bool CmdReserveEvent(EventInterpreter& self, const EventCommand& command);
// 213: jumps to a label.
bool CmdJumpToLabel(EventInterpreter& self, const EventCommand& command);
// 300: calls a common event by its name.
bool CmdCallCommonEventByName(EventInterpreter& self, const EventCommand& command);
// 401 and 420: a case (or the else case) of a condition.
bool CmdBranchCase(EventInterpreter& self, const EventCommand& command);
// 402 and 421: a case (or the cancel case) of a choice.
bool CmdChoiceCase(EventInterpreter& self, const EventCommand& command);
// 498: the end of a loop.
bool CmdLoopEnd(EventInterpreter& self, const EventCommand& command);
// 499: the end of a branch.
bool CmdBranchEnd(EventInterpreter& self, const EventCommand& command);
// 1002: asks the main interpreter to stop every event it runs.
bool CmdStopAllEvents(EventInterpreter& self, const EventCommand& command);
