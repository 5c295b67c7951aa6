// The download command end to end: the interpreter runs it frame by frame against a loopback
// HTTP server while the download service is polled as the frame update polls it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "platform/clock.h"
#include "services/download.h"
#include "services/game_ini.h"
#include "state/shell_state.h"
#include "support/data_file_writer.h"
#include "support/fake_desktop_opener.h"
#include "support/interpreter_world.h"
#include "support/local_http_server.h"
#include "support/real_time_wait.h"
#include "support/temp_folder.h"
#include "support/variable_numbers.h"
#include "support/zip_fixture.h"

namespace {

using testsupport::kStringVariable0;

using testsupport::CodePageText;
using testsupport::CommandList;
using testsupport::HttpExchange;
using testsupport::HttpReply;
using testsupport::LocalHttpServer;
using testsupport::Plain;
using testsupport::ReadFileText;

constexpr int32_t kDownload = 260;
// Options: into a string variable, wait for the end.
constexpr int32_t kIntoString = 1;
constexpr int32_t kWait = 2;
// Encodings and method (int argument 3).
constexpr int32_t kUrlUtf8 = 0x2;
constexpr int32_t kEncodeQuery = 0x4;
constexpr int32_t kPost = 0x10;
constexpr int32_t kPostUtf8 = 0x20;
constexpr int32_t kEncodePost = 0x40;
constexpr int32_t kResponseUtf8 = 0x100;
constexpr int kCodePage = 932;

EventCommand Download(std::vector<int32_t> arguments, std::vector<std::string> strings) {
    EventCommand command = Plain(kDownload, std::move(arguments));
    command.strings = std::move(strings);
    return command;
}

// A server handler that sends the body in pieces of `pieceBytes` with a pause before each, so
// that the request is still running for a while.
LocalHttpServer::Handler SlowReply(std::string body, size_t pieceBytes, int pauseMs) {
    return [=](const HttpExchange&) {
        HttpReply reply{200, body};
        reply.pieceBytes = pieceBytes;
        reply.pauseMs = pauseMs;
        return reply;
    };
}

class DownloadCommand : public ::testing::Test {
protected:
    void SetUp() override {
        savedProxy = Proxy;
        Proxy = "NO";
        // The politeness waits pass at once on a virtual clock.
        platform::SetClock(std::make_shared<platform::VirtualClock>());
        world.SetCommonEvents(std::vector<CommonEventRecord>(13));
        TheBasicSettings.utf8Flag = 1;
    }
    void TearDown() override {
        ActiveDownload.WaitForWorker();
        // The service lives on: later tests of this program read the progress of one that never ran.
        ActiveDownload.snapshot = DownloadProgress{};
        ActiveDownload.lastHttpStatus = 0;
        Proxy = savedProxy;
        TestPlay = 0;
    }

    // Runs the commands as common event `commonEvent` for one frame.
    EventInterpreter& Start(std::vector<EventCommand> commands, int commonEvent = -1) {
        return world.RunCommands(std::move(commands), -1, commonEvent);
    }
    // Frames, each polling the download first as the frame update does, until the interpreter
    // has ended. The number of frames it took.
    int RunToEnd(EventInterpreter& interpreter) {
        int frames = 0;
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !interpreter.IsRunning(); },
                                           [&] {
                                               ActiveDownload.Poll();
                                               world.RunFrame(interpreter);
                                               ++frames;
                                           }));
        return frames;
    }
    // Polls until the service is idle.
    static void PollToEnd() {
        ASSERT_TRUE(testsupport::WaitUntil([] { return !ActiveDownload.Busy(); }, [] { ActiveDownload.Poll(); }));
    }
    std::string GameFile(const std::string& path) const { return ReadFileText(world.folder / path); }

    testsupport::InterpreterWorld world;
    std::string savedProxy;
};

TEST_F(DownloadCommand, SavesAFileWhileTheInterpreterWaitsForIt) {
    LocalHttpServer server(SlowReply("file body", 3, 20));
    SetNumberVariable(2000001, 7);
    // The target's escapes are replaced first.
    EventInterpreter& interpreter = Start(
        {Download({kWait, 0}, {server.Url("/files/data.txt"), "Files/dl\\v[1]/"}), Plain(121, {2000002, 1, 0, 0})});
    EXPECT_EQ(interpreter.downloadWait, 1);
    EXPECT_TRUE(interpreter.IsRunning());
    EXPECT_GT(RunToEnd(interpreter), 1);
    EXPECT_EQ(GameFile("Files/dl7/data.txt"), "file body");
    EXPECT_EQ(interpreter.downloadWait, 0);
    EXPECT_TRUE(world.TakePopups().empty());

    // Without the wait bit the list goes on at once and the file comes later.
    EventInterpreter& goesOn = Start({Download({0, 0}, {server.Url("/other.bin"), "Files/"})});
    EXPECT_FALSE(goesOn.IsRunning());
    EXPECT_EQ(goesOn.downloadWait, 0);
    PollToEnd();
    EXPECT_EQ(GameFile("Files/other.bin"), "file body");
}

TEST_F(DownloadCommand, ReceivesATextIntoAStringVariableInTheEncodingAsked) {
    struct Case {
        bool utf8Game;
        std::vector<int32_t> arguments;  // the result variable is common event 12's self variable 5
        std::string query;               // what follows "/q?" in the command
        std::string sentQuery;           // what the server received after "/q?"
        bool responseUtf8;               // the server answers in UTF-8, else in code page 932
    };
    const Case cases[] = {
        // Three int arguments (the code included): the response is code-page text even in a
        // UTF-8 game.
        {true, {kIntoString | kWait, 1600005}, "a=1", "a=1", false},
        {false, {kIntoString | kWait, 1600005, 0}, "a=1", "a=1", false},
        // Int argument 3, present from four int arguments on, asks for UTF-8, which only a UTF-8
        // game gives.
        {true, {kIntoString | kWait, 1600005, kResponseUtf8}, "a=1", "a=1", true},
        {false, {kIntoString | kWait, 1600005, kResponseUtf8}, "a=1", "a=1", false},
        // The query is encoded after the URL was put in the code page (or left in UTF-8); "&"
        // and "=" stay, a space becomes "+".
        {true,
         {kIntoString | kWait, 1600005, kEncodeQuery | kUrlUtf8 | kResponseUtf8},
         "n=日本&m=a b",
         "n=%E6%97%A5%E6%9C%AC&m=a+b",
         true},
        {true,
         {kIntoString | kWait, 1600005, kEncodeQuery | kResponseUtf8},
         "n=日本&m=a b",
         "n=%93%FA%96%7B&m=a+b",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentQuery + (c.utf8Game ? " utf8" : " cp"));
        TheBasicSettings.utf8Flag = c.utf8Game ? 1 : 0;
        const std::string body = "日本 \\v[1]";
        LocalHttpServer server([&](const HttpExchange&) {
            return HttpReply{200, c.responseUtf8 ? body : CodePageText(kCodePage, body)};
        });
        SetNumberVariable(2000001, 42);
        EventInterpreter& interpreter = Start({Download(c.arguments, {server.Url("/q?" + c.query), ""})}, 12);
        RunToEnd(interpreter);
        ASSERT_EQ(server.Exchanges().size(), 1u);
        EXPECT_EQ(server.Exchanges()[0].target, "/q?" + c.sentQuery);
        // Stored into 15,001,205: self variable 5 of common event 12, and compiled on the way.
        EXPECT_EQ(GetStringVariable(15001205), "日本 42");
        SetStringVariable(15001205, "");
    }
}

TEST_F(DownloadCommand, PostsTheDataInTheEncodingAsked) {
    struct Case {
        std::vector<int32_t> arguments;
        std::vector<std::string> strings;  // after the URL and the target
        const char* method;
        const char* contentType;
        std::string body;
    };
    const Case cases[] = {
        {{kIntoString | kWait, kStringVariable0, kPost | kPostUtf8},
         {"<<CONTENT>>application/json<<CONTENT_END>>{\"v\":\\v[1]}"},
         "POST",
         "application/json",
         "{\"v\":42}"},
        {{kIntoString | kWait, kStringVariable0, kPost | kEncodePost},
         {"a=日本 x"},
         "POST",
         "application/x-www-form-urlencoded",
         "a=%93%FA%96%7B+x"},
        {{kIntoString | kWait, kStringVariable0, kPost | kPostUtf8 | kEncodePost},
         {"a=日本 x"},
         "POST",
         "application/x-www-form-urlencoded",
         "a=%E6%97%A5%E6%9C%AC+x"},
        // POST needs the data string.
        {{kIntoString | kWait, kStringVariable0, kPost}, {}, "GET", "", ""},
    };
    SetNumberVariable(2000001, 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        LocalHttpServer server([](const HttpExchange&) { return HttpReply{200, "ok"}; });
        std::vector<std::string> strings = {server.Url("/post"), ""};
        strings.insert(strings.end(), c.strings.begin(), c.strings.end());
        RunToEnd(Start({Download(c.arguments, strings)}));
        ASSERT_EQ(server.Exchanges().size(), 1u);
        const HttpExchange sent = server.Exchanges()[0];
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.body, c.body);
        if (*c.contentType != '\0') {
            EXPECT_EQ(sent.headers.at("content-type"), c.contentType);
        }
        EXPECT_EQ(GetStringVariable(kStringVariable0), "ok");
    }
}

TEST_F(DownloadCommand, UnpacksAZipIntoTheTargetFolder) {
    const std::string zip = testsupport::MakeZipWithTool({{"maps/a.txt", "A"}, {"b.txt", "B"}});
    LocalHttpServer server([&](const HttpExchange&) { return HttpReply{200, zip}; });
    for (int32_t unzip : {kDownloadResultUnzip, kDownloadResultUnzipToo}) {
        const std::string folder = "Files/pack" + std::to_string(-unzip);
        RunToEnd(Start({Download({kWait, unzip}, {server.Url("/pack.zip"), folder})}));
        EXPECT_EQ(GameFile(folder + "/maps/a.txt"), "A");
        EXPECT_EQ(GameFile(folder + "/b.txt"), "B");
    }
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(DownloadCommand, RefusedRequestsAreReportedAndNeverWait) {
    LocalHttpServer server([](const HttpExchange&) { return HttpReply{200, "x"}; });
    struct Case {
        std::vector<int32_t> arguments;
        std::vector<std::string> strings;
        const char* popup;
    };
    const Case cases[] = {
        // A target outside the game folder.
        {{kWait, 0},
         {server.Url("/a.txt"), "../out/"},
         "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)\n処理地点:【行 0 】\n"},
        {{kWait, 0},
         {server.Url("/a.txt"), "/tmp/out/"},
         "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)\n処理地点:【行 0 】\n"},
        // Only web pages are opened.
        {{0, kDownloadResultOpenUrl},
         {"file:///etc/passwd", ""},
         "【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。\n処理地点:【行 0 "
         "】\n"},
        // The system's own sites are refused by the service.
        {{kWait, 0},
         {"http://zelk-rpg.example/a.txt", "Files/"},
         "公式サイトのURLには接続できません\nURL : http://zelk-rpg.example/a.txt\n処理地点:【行 0 】"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup);
        EventInterpreter& interpreter = Start({Download(c.arguments, c.strings)});
        EXPECT_FALSE(interpreter.IsRunning());
        EXPECT_EQ(interpreter.downloadWait, 0);
        EXPECT_EQ(world.TakePopups(), std::vector<std::string>{c.popup});
    }
    EXPECT_TRUE(server.Exchanges().empty());
}

TEST_F(DownloadCommand, OpensAWebPageWithTheDesktopsOpener) {
    testsupport::FakeDesktopOpener opener;
    SetNumberVariable(2000001, 42);
    Start({Download({0, kDownloadResultOpenUrl, kEncodeQuery}, {"https://example.com/p?q=\\v[1] 日本", ""})});
    EXPECT_EQ(opener.Opened(), "https://example.com/p?q=42+%E6%97%A5%E6%9C%AC");
    EXPECT_TRUE(world.TakePopups().empty());
    EXPECT_FALSE(ActiveDownload.Busy());
}

TEST_F(DownloadCommand, ASecondDownloadWhileOneRunsIsRefusedWithItsUrl) {
    LocalHttpServer server(SlowReply("slow body", 1, 30));
    const std::string second = server.Url("/second.txt");
    EventInterpreter& interpreter =
        Start({Download({0, 0}, {server.Url("/first.txt"), "Files/"}), Download({kWait, 0}, {second, "Files/"})});
    EXPECT_FALSE(interpreter.IsRunning());
    EXPECT_EQ(interpreter.downloadWait, 0);
    EXPECT_EQ(world.TakePopups(),
              std::vector<std::string>{"前のインターネット接続が未終了です、以下のURLに接続できませんでした\n" +
                                       second + "\n"});
    PollToEnd();
    EXPECT_EQ(GameFile("Files/first.txt"), "slow body");
    EXPECT_EQ(GameFile("Files/second.txt"), "");
}

TEST_F(DownloadCommand, TheWaitFollowsAMovedInterpreterAndIsForgottenByOneThatIsGone) {
    LocalHttpServer server(SlowReply("body", 1, 20));
    const std::vector<EventCommand> list = CommandList({Download({kWait, 0}, {server.Url("/a.txt"), "Files/"})});
    // Moved while it waits: the request releases the interpreter where it lives now.
    std::vector<EventInterpreter> owners(1);
    owners[0].Start(list, -1, -1);
    world.RunFrame(owners[0]);
    ASSERT_EQ(owners[0].downloadWait, 1);
    owners.reserve(owners.capacity() + 8);
    RunToEnd(owners[0]);
    EXPECT_EQ(GameFile("Files/a.txt"), "body");

    // Destroyed while it waits: the request ends without touching it (the sanitizers watch).
    auto waiting = std::make_unique<EventInterpreter>();
    waiting->Start(list, -1, -1);
    world.RunFrame(*waiting);
    ASSERT_EQ(waiting->downloadWait, 1);
    waiting.reset();
    PollToEnd();

    // Reset while it waits: it waits no more.
    EventInterpreter& reset = Start({Download({kWait, 0}, {server.Url("/b.txt"), "Files/"})});
    ASSERT_EQ(reset.downloadWait, 1);
    reset.Reset(false);
    EXPECT_EQ(reset.downloadWait, 0);
    PollToEnd();
    EXPECT_EQ(reset.downloadWait, 0);
}

}  // namespace
