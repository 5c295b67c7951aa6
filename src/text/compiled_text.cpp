// Until the text subsystem compiles message escapes, texts pass unchanged.
#include "text/compiled_text.h"

std::string UpgradeCompiledText(std::string text) { return text; }
