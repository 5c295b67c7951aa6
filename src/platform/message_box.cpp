#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "platform/window.h"

namespace platform {

MessageBoxAnswer ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxButtons buttons,
                                MessageBoxAnswer defaultAnswer) {
    if (IsHeadless()) {
        std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
        return defaultAnswer;
    }
    std::vector<SDL_MessageBoxButtonData> data;
    auto add = [&](MessageBoxAnswer answer, const char* label) {
        Uint32 flags = 0;
        if (answer == defaultAnswer) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (answer == MessageBoxAnswer::Cancel || answer == MessageBoxAnswer::No)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back({flags, static_cast<int>(answer), label});
    };
    switch (buttons) {
        case MessageBoxButtons::Ok: add(MessageBoxAnswer::Ok, "OK"); break;
        case MessageBoxButtons::OkCancel:
            add(MessageBoxAnswer::Ok, "OK");
            add(MessageBoxAnswer::Cancel, "Cancel");
            break;
        case MessageBoxButtons::YesNo:
            add(MessageBoxAnswer::Yes, "Yes");
            add(MessageBoxAnswer::No, "No");
            break;
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) {
        std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
        return defaultAnswer;
    }
    return static_cast<MessageBoxAnswer>(pressed);
}

}  // namespace platform
