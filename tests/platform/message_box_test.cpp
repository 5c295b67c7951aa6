#include "platform/message_box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/png_file.h"
#include "platform/window.h"
#include "support/golden.h"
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

bool Runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

TEST(MessageBoxUnderXvfb, ShowsOurPictureAndAnswersToKeysAndClicks) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0 ||
        access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    testsupport::XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    server.UseForVideo();
    {
#ifdef __SANITIZE_ADDRESS__
        // SDL's X11 back-end keeps buffers of the X libraries for the life of the process.
        __lsan::ScopedDisabler x11Buffers;
#endif
        testsupport::TempFolder folder;
        const std::string caption = "box-" + std::to_string(getpid());
        const std::string find = "xdotool search --sync --name " + caption + " ";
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
        for (const auto& c : cases) {
            const platform::MessageBoxPicture picture = platform::DrawMessageBox(kText, c.buttons, c.defaultAnswer);
            std::string actions = c.actions;
            if (actions.empty()) {
                const auto& yes = picture.buttons[0];
                actions = "mousemove --window %1 " + std::to_string(yes.x + 5) + " " + std::to_string(yes.y + 5) +
                          " click 1";
            }
            const std::string shot = folder / "box.png";
            const std::string capture = "/usr/bin/import -display " + server.Display() + " -window \"$(" + find +
                                        "| head -1)\" png24:" + shot;
            // The box waits in this thread; a person acts on it from another. The window shows the
            // picture once the box has drawn it after the window appeared: the person looks until
            // then (twenty seconds at most), then acts. On a loaded machine an event can come before
            // the box listens: the person acts once more when no answer came, and at last closes
            // the box with Escape, so that the test fails instead of waiting for ever.
            platform::PixelBuffer shown;
            std::atomic<bool> answered{false};
            const auto waitForAnswer = [&](int tenths) {
                for (int i = 0; i < tenths && !answered; ++i) usleep(100000);
                return answered.load();
            };
            auto person = std::async(std::launch::async, [&] {
                // Without a window manager the focus may be confirmed late or never: the keys go to
                // the window named in each action anyway.
                Runs("timeout 20 " + find + "windowfocus --sync");
                for (int look = 0; look < 200 && shown.pixels != picture.pixels.pixels; ++look) {
                    if (look > 0) usleep(100000);
                    if (Runs("timeout 20 " + capture)) shown = platform::LoadPng(shot).value_or(platform::PixelBuffer{});
                }
                bool acted = Runs("timeout 20 " + find + actions);
                if (waitForAnswer(50)) return acted;
                acted = Runs("timeout 20 " + find + actions) && acted;
                while (!waitForAnswer(50)) Runs("timeout 20 " + find + "key Escape");
                return acted;
            });
            EXPECT_EQ(platform::ShowMessageBox(caption, kText, c.buttons, c.defaultAnswer), c.answer) << c.what;
            answered = true;
            EXPECT_TRUE(person.get()) << c.what;
            // What the window showed is the picture we drew.
            EXPECT_EQ(shown.width, picture.pixels.width) << c.what;
            EXPECT_EQ(shown.height, picture.pixels.height) << c.what;
            EXPECT_TRUE(shown.pixels == picture.pixels.pixels) << c.what;
        }
    }
}

}  // namespace
