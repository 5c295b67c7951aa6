// Until the interpreter runs commands there is no position to name.
#include "interpreter/execution_position.h"

std::string ExecutionPositionText() { return {}; }
