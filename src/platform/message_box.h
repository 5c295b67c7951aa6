// Modal message boxes for start-up and loading failures. The box is a small window of our own,
// drawn with our fonts (Japanese included): the text, line by line, and the buttons the caller
// asks for. Return (or Space) answers with the button that has the focus (at first the default
// answer), Escape and the close box with Cancel or No (OK when that is the only button), Tab and
// the arrow keys move the focus, and a click answers with the button clicked. Without a display,
// or when no window can be made, the caption and the text go to standard error and the default
// answer is returned at once.
#pragma once

#include <string>
#include <vector>

#include "platform/pixel_buffer.h"

namespace platform {

enum class MessageBoxButtons { Ok, OkCancel, YesNo };
enum class MessageBoxAnswer { Ok, Cancel, Yes, No };

// Shows `text` under `caption` (both UTF-8) and waits for an answer.
MessageBoxAnswer ShowMessageBox(const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons = MessageBoxButtons::Ok,
                                MessageBoxAnswer defaultAnswer = MessageBoxAnswer::Ok);

// Closes the box that is showing, as its close box would, from any thread (tests end a box that
// got no answer in time). Does nothing while no box shows.
void CloseShownMessageBox();

// The lines of a message text: "\r\n", "\n\r", "\n" and "\r" each end a line.
std::vector<std::string> MessageBoxLines(const std::string& text);

// What the box's window shows for `text` with `focused` as the focused button: the pixels (its
// whole client area) and, by button from the left, the answer and its rectangle. Empty pixels
// when no font at all is installed.
struct MessageBoxPicture {
    struct Button {
        MessageBoxAnswer answer;
        int x, y, width, height;
    };
    PixelBuffer pixels;
    std::vector<Button> buttons;
};
MessageBoxPicture DrawMessageBox(const std::string& text, MessageBoxButtons buttons, MessageBoxAnswer focused);

}  // namespace platform
