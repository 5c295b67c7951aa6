#include "interpreter/commands/sound.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdSound(EventInterpreter&, const EventCommand&) { return true; }
bool CmdSyntheticVoice(EventInterpreter&, const EventCommand&) { return true; }
