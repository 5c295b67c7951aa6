// What the escape compiler reads and changes in the running game: the live variable store, the
// databases, the pictures and the error popup.
#pragma once

#include "text/escape_compiler.h"

// The live game's variable store, databases, pictures and error popup.
const EscapeSources& GameEscapeSources();
