// Modal message boxes for start-up and loading failures. Without a display the caption and the
// text go to standard error and the default answer is returned at once.
#pragma once

#include <string>

namespace platform {

enum class MessageBoxButtons { Ok, OkCancel, YesNo };
enum class MessageBoxAnswer { Ok, Cancel, Yes, No };

// Shows `text` under `caption` (both UTF-8) and waits for an answer.
MessageBoxAnswer ShowMessageBox(const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons = MessageBoxButtons::Ok,
                                MessageBoxAnswer defaultAnswer = MessageBoxAnswer::Ok);

}  // namespace platform
