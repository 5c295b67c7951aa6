#include "interpreter/commands/pictures.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdPicture(EventInterpreter&, const EventCommand&) {
    return true;
}
