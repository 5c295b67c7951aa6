#include "platform/message_box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "platform/png_file.h"
#include "platform/window.h"
#include "support/golden.h"
#include "support/leak_check_pause.h"
#include "support/real_time_wait.h"
#include "support/temp_folder.h"
#include "support/xvfb_server.h"

namespace {

using platform::MessageBoxAnswer;
using platform::MessageBoxButtons;

// A start-up message as the game shows it: Japanese, a path, and both orders of line breaks.
const std::string kText =
    "データベースファイル読み込みに失敗、強制終了します。\n\r\n\r/games/My Game/Data/BasicData/DataBase.dat\r\n"
    "のファイルがあるか確認してください";

TEST(MessageBox, LineBreaksOfEitherOrderEndOneLine) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\n\r\n\rb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\nb\rc", {"a", "", "b", "c"}},
        {"a\r\n", {"a", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::MessageBoxLines(c.text), c.lines) << c.text;
}

TEST(MessageBox, DrawsTheTextAndTheButtonsWithOurFonts) {
    // To renew the golden: GAME_UPDATE_GOLDENS=1 build/test/tests/platform_tests
    // --gtest_filter=MessageBox.DrawsTheTextAndTheButtonsWithOurFonts, then look at the file.
    platform::MessageBoxPicture picture = platform::DrawMessageBox(kText, MessageBoxButtons::OkCancel,
                                                                   MessageBoxAnswer::Cancel);
    ASSERT_EQ(picture.buttons.size(), 2u);
    EXPECT_EQ(picture.buttons[0].answer, MessageBoxAnswer::Ok);
    EXPECT_EQ(picture.buttons[1].answer, MessageBoxAnswer::Cancel);
    EXPECT_TRUE(testsupport::MatchesGolden(picture.pixels, "platform_message_box"));

    // A line longer than the box may be is wrapped: the box stays narrow and grows in height.
    const platform::MessageBoxPicture one = platform::DrawMessageBox("x", MessageBoxButtons::Ok, MessageBoxAnswer::Ok);
    const platform::MessageBoxPicture wrapped =
        platform::DrawMessageBox(std::string(400, 'x'), MessageBoxButtons::Ok, MessageBoxAnswer::Ok);
    EXPECT_LE(wrapped.pixels.width, 800);
    EXPECT_GT(wrapped.pixels.height, one.pixels.height);
}

// Closes the box that shows, as its close box would, until `answered` is set: the way out of a
// box that got no answer in time, taken even when the test's budget is spent. A box that this
// does not end within 10 s is left to CTest's time limit.
void CloseBoxUntilAnswered(const std::atomic<bool>& answered) {
    for (int i = 0; i < 200 && !answered; ++i) {
        platform::CloseShownMessageBox();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST(MessageBoxUnderXvfb, ShowsOurPictureAndAnswersToKeysAndClicks) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0 ||
        access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    testsupport::XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    server.UseForVideo();
    {
        // SDL's X11 back-end keeps buffers of the X libraries for the life of the process.
        testsupport::LeakCheckPause x11Buffers;
        testsupport::TempFolder folder;
        // Each case: what is done to the box once it shows, and the answer expected.
        const struct {
            const char* what;
            MessageBoxButtons buttons;
            MessageBoxAnswer defaultAnswer;
            std::string actions;
            MessageBoxAnswer answer;
        } cases[] = {
            {"Return takes the default", MessageBoxButtons::YesNo, MessageBoxAnswer::No, "key Return",
             MessageBoxAnswer::No},
            {"Escape refuses", MessageBoxButtons::OkCancel, MessageBoxAnswer::Ok, "key Escape", MessageBoxAnswer::Cancel},
            {"Tab moves the focus", MessageBoxButtons::OkCancel, MessageBoxAnswer::Ok, "key Tab key Return",
             MessageBoxAnswer::Cancel},
            {"a click on Yes", MessageBoxButtons::YesNo, MessageBoxAnswer::No, "", MessageBoxAnswer::Yes},
        };
        int number = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // A caption of its own for each box, so that no command meets the box of a case before.
            const std::string caption = "box-" + std::to_string(getpid()) + "-" + std::to_string(++number);
            const std::string window = "xdotool search --sync --onlyvisible --name " + caption + " ";
            const platform::MessageBoxPicture picture = platform::DrawMessageBox(kText, c.buttons, c.defaultAnswer);
            std::string actions = "xdotool " + c.actions;
            if (c.actions.empty()) {
                const auto& yes = picture.buttons[0];
                actions = window + "mousemove --sync --window %1 " + std::to_string(yes.x + 5) + " " +
                          std::to_string(yes.y + 5) + " click 1";
            }
            const std::string shot = folder / "box.png";
            const std::string capture =
                "/usr/bin/import -display " + server.Display() + " -window \"$(" + window + ")\" png24:" + shot;
            // The box waits in this thread; a person acts on it from another, once the window is on
            // the screen, has the keyboard and shows the picture. Every step has a deadline: when
            // the box gives no answer in time the person closes it as the window manager would
            // (a request to quit), and the test fails instead of waiting for ever.
            platform::PixelBuffer shown;
            std::atomic<bool> answered{false};
            std::string trouble;
            auto person = std::async(std::launch::async, [&] {
                if (!testsupport::RunSearchWithinDeadline(window)) trouble += " the window never showed;";
                testsupport::RunSearchWithinDeadline(window + "windowfocus --sync");
                testsupport::WaitUntil(
                    [&] {
                        if (testsupport::RunWithinDeadline(capture))
                            shown = platform::LoadPng(shot).value_or(platform::PixelBuffer{});
                        return shown.pixels == picture.pixels.pixels;
                    },
                    std::chrono::milliseconds(100));
                if (!testsupport::RunWithinDeadline(actions)) trouble += " xdotool failed;";
                if (!testsupport::WaitUntil([&] { return answered.load(); }, std::chrono::milliseconds(20))) {
                    trouble += " the box gave no answer;";
                    CloseBoxUntilAnswered(answered);
                }
            });
            const MessageBoxAnswer answer = platform::ShowMessageBox(caption, kText, c.buttons, c.defaultAnswer);
            answered = true;
            person.get();
            EXPECT_EQ(trouble, "");
            EXPECT_EQ(answer, c.answer);
            // What the window showed is the picture we drew.
            EXPECT_EQ(shown.width, picture.pixels.width);
            EXPECT_EQ(shown.height, picture.pixels.height);
            EXPECT_TRUE(shown.pixels == picture.pixels.pixels);
        }
    }
}

TEST(MessageBoxUnderXvfb, AWindowGoneUnderTheBoxIsNoEndOfTheProgram) {
    // Another program destroys the box's window while the box waits; then another thread pushes
    // events, as a worker may, and closes the box. The X server refuses the box's requests on
    // the window that is gone, which Xlib's own handler would answer by ending the program: the
    // box still answers and the errors are kept. The events pushed from the other thread sent
    // nothing to the window (SDL's wake-up of a wait inside SDL is an X event sent to the window
    // that the wait began on: the request that a window destroyed under a push meets).
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is missing";
    testsupport::XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    server.UseForVideo();
    testsupport::LeakCheckPause x11Buffers;
    const std::string caption = "gone-" + std::to_string(getpid());
    std::atomic<bool> answered{false};
    std::string trouble;
    auto other = std::async(std::launch::async, [&] {
        // Once the box has taken the keyboard its loop waits for events.
        const std::string box = "xdotool search --onlyvisible --name " + caption;
        if (!testsupport::WaitUntil(
                [&] {
                    return testsupport::RunWithinDeadline("w=$(" + box +
                                                          ") && test \"$(xdotool getwindowfocus)\" = \"$w\"");
                },
                std::chrono::milliseconds(20)))
            trouble += " the box never took the keyboard;";
        if (!testsupport::RunWithinDeadline(box + " windowclose")) trouble += " the window was not destroyed;";
        // Z means nothing to the box.
        for (int i = 0; i < 10 && !answered; ++i) {
            platform::PostKeyEvent(platform::scan::kZ, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        CloseBoxUntilAnswered(answered);
    });
    const MessageBoxAnswer answer =
        platform::ShowMessageBox(caption, "text", MessageBoxButtons::OkCancel, MessageBoxAnswer::Ok);
    answered = true;
    other.get();
    EXPECT_EQ(trouble, "");
    EXPECT_EQ(answer, MessageBoxAnswer::Cancel);
    const std::vector<std::string> errors = platform::TakeDisplayErrors();
    EXPECT_FALSE(errors.empty()) << "the box made no request on its window after it was gone";
    // X_SendEvent is request 25 of the core protocol.
    EXPECT_TRUE(std::none_of(errors.begin(), errors.end(), [](const std::string& e) {
        return e.find("(request 25,") != std::string::npos;
    })) << "an event was sent to the window that is gone";
}

}  // namespace
