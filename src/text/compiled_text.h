// Conversions of message text in its compiled form.
#pragma once

#include <string>

// Brings text of the older compiled form (control sequences without a length byte), as saves
// before format 125 hold it, into the current form.
std::string UpgradeCompiledText(std::string text);
