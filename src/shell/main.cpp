// The program's entry point: a paced loop that presents the back buffer until the window closes.
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/window.h"

int main(int argc, char** argv) {
    platform::SetProgramPath(argc > 0 ? argv[0] : "");
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    platform::SetWindowTitle("Game");
    if (!platform::OpenWindow(kWidth, kHeight, 32)) {
        platform::ShowMessageBox("Game", "The window could not be opened.");
        return 1;
    }
    constexpr int64_t kFrameMicros = 16667;
    int64_t next = platform::GetMicros();
    while (platform::PumpMessages()) {
        platform::BackBuffer().Fill(platform::RgbColour(0, 0, 0));
        platform::PresentBackBuffer();
        next += kFrameMicros;
        int64_t now = platform::GetMicros();
        if (next > now) {
            if (!platform::WaitMs(static_cast<int>((next - now) / 1000))) break;
        } else {
            next = now;  // running late: do not try to catch up
        }
    }
    platform::CloseWindow();
    return 0;
}
