#include "interpreter/commands/downloads.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdDownload(EventInterpreter&, const EventCommand&) {
    return true;
}
