/*
 * Runs downloads against small HTTP servers on the local machine and checks the saved files, the
 * result text, the popups and the state of the request. The fixture points the global base path at
 * a temporary folder and installs a virtual clock; a test then builds a request with FileRequest,
 * passes it to Start and polls until the request has ended. Start and Poll are called on the
 * test's thread while a worker does the transfer, so results are read after the polling. The
 * globals changed here are shared by the whole process and are put back by TearDown or by the test
 * that changed them. The last test stands apart from the fixture and checks which URLs go to the
 * desktop opener.
 */
#include "services/download.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "interpreter/commands/downloads.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "services/game_ini.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/data_path_scope.h"
#include "support/local_http_server.h"
#include "support/real_time_wait.h"
#include "support/temp_folder.h"
#include "support/zip_fixture.h"

namespace {

using testsupport::HttpExchange;
using testsupport::HttpReply;
using testsupport::LocalHttpServer;
using testsupport::ReadFileText;
using testsupport::TempFolder;

// A game folder, a virtual clock (the politeness waits pass at once) and a fresh shell state
// whose error popups are only recorded.
class DownloadTest : public ::testing::Test {
protected:
    // Saves the globals that TearDown puts back, then gives the test its own values. The Download
    // is made last, so it finds the game folder, the proxy setting and the virtual clock already
    // in place.
    void SetUp() override {
        oldBasePath = BasePath;
        BasePath = game.Path() + "/";
        oldProxy = Proxy;
        oldProxyPort = ProxyPort;
        // With "NO" a request goes straight to the test's own server, whatever proxy the process
        // had set; GoesThroughTheProxyOfTheSettings replaces it with an address.
        Proxy = "NO";
        ProxyPort = "";
        TestPlay = 0;
        ShellState = decltype(ShellState)();
        SoundManager::ResetPassState();
        CurrentScreenState = ScreenState();
        playTime = 1000;
        ErrorPopupHistory().clear();
        clock = std::make_shared<platform::VirtualClock>();
        platform::SetClock(clock);
        download.emplace();
    }
    // The Download goes first, while the test's base path and clock still hold; only then do the
    // globals return to their old values.
    void TearDown() override {
        download.reset();
        platform::SetClock(nullptr);
        BasePath = oldBasePath;
        Proxy = oldProxy;
        ProxyPort = oldProxyPort;
        TestPlay = 0;
    }

    // Polls, as the frame update does, until the request has ended.
    void RunToEnd() {
        // The second function runs between the checks of the first, so the polling itself brings
        // the request to its end. An assertion that fails here leaves only this helper: the
        // calling test goes on to its own checks.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !download->Busy(); }, [&] { download->Poll(); }));
        // One poll more after the end, as the frame update would go on polling; the callers'
        // checks then also show that an idle poll leaves the results alone.
        download->Poll();
    }

    // Builds a request that saves to a file; tests that want the text, a POST or an unpacked
    // archive change the fields afterwards. The request keeps a pointer to waitFlag and the
    // fixture's address, so it must not outlive the fixture. The play time is copied here, so a
    // test sets playTime before the call.
    DownloadRequest FileRequest(const std::string& url, const std::string& target) {
        DownloadRequest request;
        request.url = url;
        request.targetFolder = target;
        request.waitFlag = &waitFlag;
        request.playTimeSeconds = playTime;
        // What the download command does with the text, less the store into its variable.
        request.completion = [this](const std::string& text) { resultText = CompileDownloadedText(text, -1, -1, -1); };
        return request;
    }

    // Files below the game folder (relative paths), sorted.
    std::vector<std::string> GameFiles() const {
        std::vector<std::string> files;
        // The iterator does not enter folders that are symbolic links, so a linked data folder
        // adds nothing to the list. Folders themselves are left out as well, even empty ones.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(game.Path()))
            if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), game.Path()).string());
        // Directory order is unspecified; sorting lets the tests compare with a fixed list.
        std::sort(files.begin(), files.end());
        return files;
    }

    TempFolder game;
    std::shared_ptr<platform::VirtualClock> clock;
    // Optional so that SetUp can create it after the globals are set and TearDown can end it
    // before they are restored.
    std::optional<Download> download;
    // Becomes 1 when a request starts and 0 when it ends, however it ends.
    int waitFlag = 0;
    // The play time that FileRequest gives its request.
    int32_t playTime = 1000;
    // The compiled text of the request that finished last.
    std::string resultText;

private:
    // The process-wide values from before the test, written back by TearDown.
    std::string oldBasePath;
    std::string oldProxy;
    std::string oldProxyPort;
};

// A reply with status 200. The length argument says how the client learns where the body ends;
// with anything but Announced the total size stays unknown to it.
HttpReply Reply(std::string body, HttpReply::Length length = HttpReply::Length::Announced) {
    HttpReply reply{200, std::move(body)};
    reply.length = length;
    return reply;
}

TEST_F(DownloadTest, SavesTheResponseWhereTheTargetSays) {
    using Length = HttpReply::Length;
    struct Case {
        const char* target;
        const char* path;
        Length length;
        const char* file;
    };
    // A target with a trailing separator is a folder that takes the URL's file name; without
    // one it names the file. Existing folders are met in any letter case.
    const Case cases[] = {
        {"Files/", "/files/pic.png", Length::Announced, "Files/pic.png"},
        {"Files/pic/", "/files/pic.png?v=1&w=2", Length::UntilClose, "Files/pic/pic.png"},
        {"Files/own.png", "/files/pic.png", Length::Chunked, "Files/own.png"},
        {"files\\Sub\\", "/x.txt", Length::Announced, "Files/Sub/x.txt"},
        {"Files/", "/folder/", Length::Announced, "Files/index.htm"},
        {"", "/root.txt", Length::Announced, "root.txt"},
    };
    // Only Files exists beforehand. The target "files\\Sub\\" must land in it rather than in a
    // second folder "files", while Files/pic and Files/Sub are made by the download.
    game.MakeFolder("Files");
    std::vector<std::string> expectedFiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string body = std::string("contents of ") + c.file;
        LocalHttpServer server([&](const HttpExchange&) { return Reply(body, c.length); });
        ASSERT_TRUE(download->Start(FileRequest(server.Url(c.path), c.target)));
        // The flag is up as soon as Start returns, before the first poll.
        EXPECT_EQ(waitFlag, 1);
        RunToEnd();
        EXPECT_EQ(waitFlag, 0);
        EXPECT_EQ(download->snapshot.status, kDownloadFinished);
        EXPECT_EQ(download->snapshot.received, static_cast<int32_t>(body.size()));
        // A total is known only from an announced length. For Files/pic.png the body has 12 + 13 =
        // 25 bytes, so received and total are both 25; for Files/pic/pic.png, sent until the
        // connection closes, received is 29 and total stays -1.
        EXPECT_EQ(download->snapshot.total, c.length == Length::Announced ? static_cast<int32_t>(body.size()) : -1);
        EXPECT_EQ(download->lastHttpStatus, 200);
        EXPECT_EQ(ReadFileText(game / c.file), body);
        expectedFiles.push_back(c.file);
    }
    // Nothing else: no staged or temporary file stays behind.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(GameFiles(), expectedFiles);
    EXPECT_TRUE(ErrorPopupHistory().empty());
}

TEST_F(DownloadTest, SavesIntoTheGamesFolderBelowTheDocumentsFolder) {
    TempFolder home;
    // The values are copied into strings because the memory that getenv returns may change with
    // the next setenv.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    // Without this variable the user's configuration is looked up below HOME, here an empty
    // temporary folder, and not in the settings of whoever runs the tests.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string oldConfig = config ? config : "";
    ::unsetenv("XDG_CONFIG_HOME");
    // The separators in the title must not make further folders: "My/Game\\" becomes the single
    // folder MyGame in the paths checked below.
    TheBasicSettings.stringSettings[BasicSettings::kStringGameTitle] = "My/Game\\";
    LocalHttpServer server([](const HttpExchange&) { return Reply("saved"); });
    // The first target is a folder and takes the name get.php from the URL, without its query; the
    // second names the file itself.
    for (const char* target : {"<<MYGAMES>>Save/", "<<MYGAMES>>Save/own.txt"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(download->Start(FileRequest(server.Url("/get.php?slot=1"), target)));
        RunToEnd();
        EXPECT_EQ(download->snapshot.status, kDownloadFinished);
    }
    EXPECT_EQ(ReadFileText(home / "Documents/My Games/MyGame/Save/get.php"), "saved");
    EXPECT_EQ(ReadFileText(home / "Documents/My Games/MyGame/Save/own.txt"), "saved");
    EXPECT_TRUE(GameFiles().empty());
    // The fixture does not restore the basic settings, so the title set above is cleared here.
    TheBasicSettings = BasicSettings();
    ::setenv("HOME", oldHome.c_str(), 1);
    // An empty saved value leaves the variable unset, which the XDG rules treat the same way.
    if (!oldConfig.empty()) ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
}

TEST_F(DownloadTest, HandsTheResponseTextOverAsUtf8UpToItsFirstNul) {
    struct Case {
        // The first body is given with its length, 13 bytes: six for "Hello ", two for the code
        // page character, the NUL and four for "tail". Without the length the string would end at
        // the NUL and the cut would go untested. The second is UTF-8 already and must pass
        // unconverted.
        std::string body;
        bool codePage;
    };
    // "あ" in code page 932 and in UTF-8.
    const Case cases[] = {{std::string("Hello \x82\xA0\0tail", 13), true}, {"Hello あ", false}};
    for (const Case& c : cases) {
        LocalHttpServer server([&](const HttpExchange&) { return Reply(c.body); });
        DownloadRequest request = FileRequest(server.Url("/text.php?id=3"), "");
        // The text goes to the completion instead of a file, so the empty target writes nothing
        // into the game folder.
        request.toStringVariable = true;
        request.resultVariable = 3000000;
        request.convertFromCodePage = c.codePage;
        ASSERT_TRUE(download->Start(request));
        RunToEnd();
        EXPECT_EQ(download->snapshot.status, kDownloadFinished);
        EXPECT_EQ(resultText, "Hello あ");
    }
    EXPECT_TRUE(GameFiles().empty());
}

TEST_F(DownloadTest, CompilesTheResponseTextWhenThePollStoresIt) {
    // Formatting escapes become control sequences; the compiler runs on the polling thread.
    LocalHttpServer server([](const HttpExchange&) { return Reply("<C>Hi\\E"); });
    DownloadRequest request = FileRequest(server.Url("/text.php"), "");
    request.toStringVariable = true;
    request.resultVariable = 3000000;
    ASSERT_TRUE(download->Start(request));
    RunToEnd();
    EXPECT_EQ(download->snapshot.status, kDownloadFinished);
    // The tag <C> has become the bytes 01 02 14 and \E the bytes 01 02 05, with "Hi" unchanged
    // between them.
    EXPECT_EQ(resultText, "\x01\x02\x14" "Hi\x01\x02\x05");
}

TEST_F(DownloadTest, SendsTheMethodHeadersAndBodyAsked) {
    struct Case {
        bool post;
        std::string postData;
        const char* method;
        const char* contentType;
        const char* body;
    };
    // Plain POST data goes out whole as a form. In the last case the part between the two markers
    // becomes the content type, the part after them the body, and the text before them is dropped.
    const Case cases[] = {
        {false, "", "GET", "", ""},
        {true, "a=1&b=x+y", "POST", "application/x-www-form-urlencoded", "a=1&b=x+y"},
        {true, "ignored<<CONTENT>>application/json<<CONTENT_END>>{\"a\":1}", "POST", "application/json", "{\"a\":1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + std::string(" ") + c.body);
        LocalHttpServer server([](const HttpExchange&) { return Reply("ok"); });
        DownloadRequest request = FileRequest(server.Url("/api/post.php?q=1"), "");
        request.toStringVariable = true;
        request.post = c.post;
        request.postData = c.postData;
        ASSERT_TRUE(download->Start(request));
        RunToEnd();
        // An assertion rather than an expectation, because the next line reads the first exchange.
        // It also shows that one request makes a single exchange.
        ASSERT_EQ(server.Exchanges().size(), 1u);
        const HttpExchange exchange = server.Exchanges()[0];
        EXPECT_EQ(exchange.method, c.method);
        EXPECT_EQ(exchange.target, "/api/post.php?q=1");
        // The header names are looked up in lower case; at() throws when a header is missing,
        // which fails the test.
        EXPECT_EQ(exchange.headers.at("user-agent"), "ZELK RPG EDITOR");
        EXPECT_EQ(exchange.body, c.body);
        if (c.post) EXPECT_EQ(exchange.headers.at("content-type"), c.contentType);
        else EXPECT_EQ(exchange.headers.at("accept"), "*/*");
    }
}

TEST_F(DownloadTest, GoesThroughTheProxyOfTheSettings) {
    // The host name ends in .invalid, which is reserved and never resolves, so the reply can only
    // have come through this server. A proxy gets the whole URL in the request line where an
    // ordinary server gets just the path, hence the check of the target.
    LocalHttpServer proxy([](const HttpExchange&) { return Reply("via proxy"); });
    Proxy = "127.0.0.1";
    ProxyPort = std::to_string(proxy.Port());
    ASSERT_TRUE(download->Start(FileRequest("http://download.invalid/p.txt", "Files/")));
    RunToEnd();
    ASSERT_EQ(proxy.Exchanges().size(), 1u);
    EXPECT_EQ(proxy.Exchanges()[0].target, "http://download.invalid/p.txt");
    EXPECT_EQ(ReadFileText(game / "Files/p.txt"), "via proxy");
}

TEST_F(DownloadTest, AFailedRequestLeavesTheOldFileAndReportsOnlyWhatItShould) {
    game.Write("Files/keep.txt", "old");
    // A folder with the name of the target file, so that the finished download cannot be put in
    // its place.
    game.MakeFolder("Files/folder.txt");
    game.Write("Blocked", "a file where a folder should be");
    int closedPort;
    {
        // Opened and closed at once to learn a port on which nobody listens afterwards.
        LocalHttpServer gone([](const HttpExchange&) { return Reply(""); });
        closedPort = gone.Port();
    }
    // Announces 5000 bytes and breaks off after 1000: the status 200 has arrived, but the body
    // falls short of the announced length.
    HttpReply cut = Reply(std::string(5000, 'c'));
    cut.cutAfter = 1000;
    struct Case {
        const char* what;
        std::optional<HttpReply> reply;  // none: nobody listens
        const char* target;
        const char* report;              // start of the popup's text; "" none
        // -1 where the request ended without a response, because the connection failed or the
        // temporary file could not be made.
        int httpStatus;
    };
    const Case cases[] = {
        {"not found", HttpReply{404, "nope"}, "Files/keep.txt", "", 404},
        {"server error without a body", HttpReply{500, ""}, "Files/keep.txt", "", 500},
        {"nobody listens", std::nullopt, "Files/keep.txt", "", -1},
        {"cut short", cut, "Files/keep.txt", "ファイル keep.txt のダウンロードが途中中断されてしまいました", 200},
        {"a folder in the way of the file", Reply("new"), "Files/folder.txt",
         "[ダウンロード] ファイルがダウンロードできませんでした。", 200},
        {"a file in the way of the folder", Reply("new"), "Blocked/sub/",
         "ネット接続エラー：一時ファイルが作成できませんでした", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorPopupHistory().clear();
        std::optional<LocalHttpServer> server;
        if (c.reply) server.emplace([&](const HttpExchange&) { return *c.reply; });
        const std::string url =
            (server ? server->Url("/keep.txt") : "http://127.0.0.1:" + std::to_string(closedPort) + "/keep.txt");
        // Start answers true for requests that go on to fail: it says that the request was taken,
        // and the failure shows in the snapshot.
        ASSERT_TRUE(download->Start(FileRequest(url, c.target)));
        RunToEnd();
        EXPECT_EQ(download->snapshot.status, kDownloadFailed);
        // Goes back to -1 even after the cut reply, which had announced 5000.
        EXPECT_EQ(download->snapshot.total, -1);
        EXPECT_EQ(waitFlag, 0);
        EXPECT_EQ(download->lastHttpStatus, c.httpStatus);
        if (*c.report == '\0') {
            EXPECT_TRUE(ErrorPopupHistory().empty());
        } else {
            ASSERT_EQ(ErrorPopupHistory().size(), 1u);
            // rfind with position 0 can match only at the start, so this tests for a prefix
            // without searching the rest of the popup.
            EXPECT_EQ(ErrorPopupHistory()[0].rfind(c.report, 0), 0u) << ErrorPopupHistory()[0];
        }
        EXPECT_EQ(ReadFileText(game / "Files/keep.txt"), "old");
        // The folder Files/folder.txt is not listed because it is no regular file; a staged file
        // left by any of the failures would show up here.
        EXPECT_EQ(GameFiles(), (std::vector<std::string>{"Blocked", "Files/keep.txt"}));
    }
}

TEST_F(DownloadTest, ATextLongerThanTheLimitFailsTheRequest) {
    EXPECT_EQ(download->textLimit, kDownloadTextLimit);
    // Lowered so that a body of 1001 bytes is one too many. The reply is chunked and announces no
    // length, so the limit has to be noticed from the bytes that arrive.
    download->textLimit = 1000;
    LocalHttpServer server(
        [](const HttpExchange&) { return Reply(std::string(1001, 't'), HttpReply::Length::Chunked); });
    DownloadRequest request = FileRequest(server.Url("/huge.txt"), "");
    request.toStringVariable = true;
    request.resultVariable = 3000000;
    ASSERT_TRUE(download->Start(request));
    RunToEnd();
    EXPECT_EQ(download->snapshot.status, kDownloadFailed);
    EXPECT_EQ(resultText, "");
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
}

TEST_F(DownloadTest, AStopEndsTheWorkerAtOnceAndTheNextRequestRunsOnItsOwn) {
    // The server sends a first piece and then nothing more: the request can only end by being
    // stopped.
    HttpReply slow = Reply(std::string(100000, 's'));
    // One piece of 400 bytes goes out and the server then stalls, so the wait for 300 received
    // bytes below can succeed while the announced 100000 can never be reached.
    slow.pieceBytes = 400;
    slow.stallAfter = 400;
    LocalHttpServer slowServer([&](const HttpExchange&) { return slow; });
    LocalHttpServer fastServer([](const HttpExchange&) { return Reply("fast"); });
    game.Write("Files/slow.bin", "old");

    ASSERT_TRUE(download->Start(FileRequest(slowServer.Url("/slow.bin"), "Files/")));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return download->snapshot.received >= 300; }, [&] { download->Poll(); }));
    EXPECT_EQ(download->snapshot.total, 100000);
    // One request at a time: a second start is refused and the first goes on.
    int otherFlag = 0;
    DownloadRequest second = FileRequest(fastServer.Url("/fast.txt"), "Files/");
    second.waitFlag = &otherFlag;
    EXPECT_FALSE(download->Start(second));
    // A refused start leaves the flag of its own request alone; otherwise the caller would wait
    // for a download that never ran.
    EXPECT_EQ(otherFlag, 0);
    EXPECT_TRUE(download->Busy());

    // Ends the request from outside: it counts as failed and lowers its flag, but shows no popup
    // and keeps the old file. The worker may still be running when this returns.
    download->WaitForWorker();
    EXPECT_FALSE(download->Busy());
    EXPECT_EQ(download->snapshot.status, kDownloadFailed);
    EXPECT_EQ(waitFlag, 0);
    EXPECT_TRUE(ErrorPopupHistory().empty());
    EXPECT_EQ(ReadFileText(game / "Files/slow.bin"), "old");

    // The stopped worker ends without the server sending another byte: then the next request
    // starts (it is refused while that worker is still on its way out).
    ASSERT_TRUE(testsupport::WaitUntil([&] { return download->Start(second); }));
    RunToEnd();
    EXPECT_EQ(download->snapshot.status, kDownloadFinished);
    EXPECT_EQ(ReadFileText(game / "Files/fast.txt"), "fast");
    EXPECT_EQ(GameFiles(), (std::vector<std::string>{"Files/fast.txt", "Files/slow.bin"}));
}

TEST_F(DownloadTest, RefusesForbiddenRequestsBeforeConnecting) {
    LocalHttpServer server([](const HttpExchange&) { return Reply("never"); });
    const std::string base = server.Url("");
    struct Case {
        std::string url;
        std::string target;
        // The same kind of target outside the game folder is silent with 0 and reported with 1,
        // while the URL errors below are reported with 0 too.
        int testPlay;
        const char* report;  // start of the popup's text; "" none
    };
    const Case cases[] = {
        {"https://www.ZELK-RPG.example/file.zip", "Files/", 0, "公式サイトのURLには接続できません\nURL : https://www."},
        {base + "/a.txt", "../Data/", 0, ""},
        {base + "/a.txt", "Files/../../x/", 1, "エラー：ゲームフォルダ外部にはファイル出力/読込はできません"},
        {base + "/a.txt", "C:\\Data\\", 1, "エラー："},
        {base + "/a.txt", "/tmp/", 1, "エラー："},
        {"nothing-to-name", "Files/", 0, "URLにファイル名が指定されていません\nURL : nothing-to-name"},
        {base + "/a/..", "Files/", 0, "URLにファイル名が指定されていません"},
        {base + "/a\\..\\..\\b", "Files/", 0, "URLにファイル名が指定されていません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " into " + c.target);
        ErrorPopupHistory().clear();
        TestPlay = c.testPlay;
        waitFlag = 0;
        // A refused request is still accepted by Start, unlike one that meets a running request.
        // It has failed by the time Start returns, so no polling is needed.
        ASSERT_TRUE(download->Start(FileRequest(c.url, c.target)));
        EXPECT_FALSE(download->Busy());
        EXPECT_EQ(waitFlag, 0);
        EXPECT_EQ(download->snapshot.status, kDownloadFailed);
        if (*c.report == '\0') {
            EXPECT_TRUE(ErrorPopupHistory().empty());
        } else {
            ASSERT_EQ(ErrorPopupHistory().size(), 1u);
            EXPECT_EQ(ErrorPopupHistory()[0].rfind(c.report, 0), 0u) << ErrorPopupHistory()[0];
        }
    }
    // The server is there only to prove that none of these requests reached it.
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_TRUE(GameFiles().empty());
}

TEST_F(DownloadTest, WaitsTheLongerTheMoreRequestsStartedInTheLastHalfMinuteOfPlay) {
    LocalHttpServer server([](const HttpExchange&) { return Reply("x"); });
    struct Case {
        int32_t playTime;
        bool localhost;
        int64_t waitedMs;  // before connecting + 500 after the response began + after the last byte
    };
    // The order of the cases matters, since each start counts for the later ones. At 110 the two
    // starts at 100 lie within 30 seconds: 400 + 500 + 1100 = 2000 ms. At 121 there are four
    // earlier starts within 21 seconds: 1400 + 500 + 1400 = 3300 ms. At 200 the latest start is 78
    // seconds back, so the waits are those of a first request again.
    const Case cases[] = {
        {100, false, 0 + 500 + 900},
        {100, false, 200 + 500 + 1000},
        {110, false, 400 + 500 + 1100},
        {120, false, 400 + 500 + 1100},   // the third previous start is not consulted
        {121, false, 1400 + 500 + 1400},  // ... but the fourth is
        {122, true, 500},                 // localhost never waits for politeness
        {200, false, 0 + 500 + 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playTime);
        playTime = c.playTime;
        // The exemption goes by the host name: both URLs reach the same server, yet those from
        // server.Url are made to wait.
        const std::string url = c.localhost ? "http://localhost:" + std::to_string(server.Port()) + "/x.txt"
                                            : server.Url("/x.txt");
        const int64_t before = clock->Peek();
        ASSERT_TRUE(download->Start(FileRequest(url, "")));
        RunToEnd();
        EXPECT_EQ(download->snapshot.status, kDownloadFinished);
        // The clock counts microseconds, so 2000000 of them make the 2000 ms of the third case.
        // The exact comparison needs the virtual clock; real time would add the transfer itself.
        EXPECT_EQ((clock->Peek() - before) / 1000, c.waitedMs);
    }
}

TEST_F(DownloadTest, UnpacksAZipArchiveIntoTheTargetFolderAndReportsOneThatFails) {
    struct Case {
        std::string body;
        bool unpacked;
    };
    const Case cases[] = {
        {testsupport::MakeZipWithTool({{"maps/a.txt", "A"}, {"b.txt", "B"}}), true},
        {"not a zip archive", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unpacked);
        ErrorPopupHistory().clear();
        LocalHttpServer server([&](const HttpExchange&) { return Reply(c.body); });
        DownloadRequest request = FileRequest(server.Url("/pack.zip"), "Files/pack");
        // This value in place of a variable asks for unpacking. The target is then a folder even
        // without a trailing separator, unlike a target that takes a single file.
        request.resultVariable = kDownloadResultUnzip;
        ASSERT_TRUE(download->Start(request));
        RunToEnd();
        if (c.unpacked) {
            EXPECT_EQ(download->snapshot.status, kDownloadFinished);
            // The received pack.zip is not among the files: it is removed once its entries are
            // out.
            EXPECT_EQ(GameFiles(), (std::vector<std::string>{"Files/pack/b.txt", "Files/pack/maps/a.txt"}));
            EXPECT_TRUE(ErrorPopupHistory().empty());
        } else {
            EXPECT_EQ(download->snapshot.status, kDownloadFailed);
            ASSERT_EQ(ErrorPopupHistory().size(), 1u);
            EXPECT_EQ(ErrorPopupHistory()[0], "解凍を失敗しました。\npack.zip\n");
        }
    }
}

// A stop that cannot wait for the worker (here held in the write of an archive's second entry)
// leaves it to end on its own; once it has, it is reaped (before the next request starts) and the
// request's filesChanged is told of the entry it put in place (the download command forgets the
// cached saves there), as for a request that ends by itself.
TEST_F(DownloadTest, AStoppedWorkerReapedLaterTellsOfTheFilesItPutInPlace) {
    // Two entries, so that the first is already in place when the worker is held at the second.
    const std::string zip = testsupport::MakeZipWithTool({{"first.txt", "first"}, {"second.txt", "second"}});
    LocalHttpServer server(
        [&](const HttpExchange& exchange) { return Reply(exchange.target == "/pack.zip" ? zip : "next"); });
    // Shared with the hook, which the worker may still be calling when the test ends.
    struct Hold {
        // Guards both flags, which the worker and the test share: the worker sets reached when it
        // arrives in the hook, the test sets released to let it go on.
        std::mutex mutex;
        std::condition_variable signal;
        bool reached = false;
        bool released = false;
        // May be called twice, as happens when the test runs to its end and Unhook calls it again.
        void Release() {
            std::lock_guard lock(mutex);
            released = true;
            signal.notify_all();
        }
    };
    const auto hold = std::make_shared<Hold>();
    platform::SetFileWriteHook([hold](const std::string& path) {
        // "second.txt" has 10 characters. The size is checked first because size() - 10 would wrap
        // around for a shorter path and compare would throw.
        if (path.size() < 10 || path.compare(path.size() - 10, 10, "second.txt") != 0) return;
        std::unique_lock lock(hold->mutex);
        hold->reached = true;
        hold->signal.notify_all();
        // Waiting gives up the mutex, which lets the test see reached and later set released. The
        // condition keeps the worker here through a spurious wake-up.
        hold->signal.wait(lock, [&] { return hold->released; });
    });
    // Lets the worker go and takes the hook away however the test ends.
    struct Unhook {
        std::shared_ptr<Hold> hold;
        ~Unhook() {
            // The worker is let go before the hook is taken away. If an assertion fails earlier,
            // this still runs ahead of TearDown, which would otherwise destroy the Download with
            // its worker held.
            hold->Release();
            platform::SetFileWriteHook(nullptr);
        }
    } unhook{hold};

    int changes = 0;
    DownloadRequest request = FileRequest(server.Url("/pack.zip"), "Files/pack");
    request.resultVariable = kDownloadResultUnzip;
    request.filesChanged = [&changes] { ++changes; };
    ASSERT_TRUE(download->Start(request));
    {
        // The lock lives in a block of its own: Release takes the same mutex further down and
        // would hang if this thread still held it.
        std::unique_lock lock(hold->mutex);
        ASSERT_TRUE(hold->signal.wait_until(lock, testsupport::WaitDeadline(), [&] { return hold->reached; }));
    }
    EXPECT_EQ(ReadFileText(game / "Files/pack/first.txt"), "first");
    download->WaitForWorker();
    EXPECT_FALSE(download->Busy());
    // The first entry is on the disk, but nobody is told of it until the worker has ended and been
    // reaped.
    EXPECT_EQ(changes, 0);

    // The next request starts once the stopped worker has ended and was reaped.
    hold->Release();
    DownloadRequest next = FileRequest(server.Url("/next.txt"), "Files/");
    next.toStringVariable = true;
    // Start refuses while the old worker is on its way out, so it is tried until it succeeds.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return download->Start(next); }));
    EXPECT_EQ(changes, 1);
    RunToEnd();
    EXPECT_EQ(download->snapshot.status, kDownloadFinished);
    // Still 1: the second request has no filesChanged of its own, and the first one's is not
    // called again.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(ErrorPopupHistory().empty());
}

TEST_F(DownloadTest, NothingGoesIntoTheDataFolderButItsDownloadFolder) {
    const testsupport::DataPathScope dataPath(game / "Data/");
    game.Write("Data/BasicData/Game.dat", "data");
    game.Write("Data.zelk", "archive");
    // A second name for the data folder, so that a check of the spelling alone would let targets
    // and archive entries through.
    ASSERT_EQ(::symlink((game / "Data").c_str(), (game / "toData").c_str()), 0);
    // Atomic because the server's handler counts while the test thread reads.
    std::atomic<int> requests{0};
    LocalHttpServer server([&](const HttpExchange& exchange) {
        ++requests;
        if (exchange.target == "/pack.zip")
            return Reply(testsupport::MakeZipWithTool(
                {{"Data/BasicData/Game.dat", "zip"}, {"toData/x.txt", "zip"}, {"ok.txt", "ok"}}));
        return Reply("new");
    });
    // Refused before anything is asked or made, as the delete command refuses the data folder.
    for (const std::string target : {"Data/", "data\\BasicData\\", "DATA/BasicData/Game.dat", "Data.zelk",
                                     "toData/BasicData/", "Data/_NetDownloadDataX/"}) {
        // The last target only begins like the download folder's name and is refused like the rest
        // of the data folder.
        SCOPED_TRACE(target);
        ErrorPopupHistory().clear();
        ASSERT_TRUE(download->Start(FileRequest(server.Url("/Game.dat"), target)));
        EXPECT_FALSE(download->Busy());
        EXPECT_EQ(waitFlag, 0);
        ASSERT_EQ(ErrorPopupHistory().size(), 1u);
        EXPECT_EQ(ErrorPopupHistory()[0].rfind(
                      "Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。\n" + target + "\n", 0),
                  0u)
            << ErrorPopupHistory()[0];
    }
    EXPECT_EQ(requests.load(), 0);

    // The download folder takes files that replace the game's at the next start, named in any
    // letter case (on a disk that ignores it too, where "data" is found as it is spelt).
    ErrorPopupHistory().clear();
    for (const std::string target :
         {"Data/_NetDownloadData/BasicData/", "data/_NetDownloadData/BasicData/", "DATA/_netdownloaddata/basicdata/"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(download->Start(FileRequest(server.Url("/Game.dat"), target)));
        RunToEnd();
        // The three spellings lead to one file: the list at the end of the test has a single
        // Game.dat below the download folder.
        EXPECT_EQ(download->snapshot.status, kDownloadFinished);
    }
    EXPECT_TRUE(ErrorPopupHistory().empty());
    EXPECT_EQ(ReadFileText(game / "Data/_NetDownloadData/BasicData/Game.dat"), "new");

    // Unpacked into the game folder, an archive cannot reach the data folder either.
    DownloadRequest request = FileRequest(server.Url("/pack.zip"), "");
    request.resultVariable = kDownloadResultUnzip;
    ASSERT_TRUE(download->Start(request));
    RunToEnd();
    EXPECT_EQ(download->snapshot.status, kDownloadFailed);
    EXPECT_EQ(ErrorPopupHistory(), (std::vector<std::string>{"解凍を失敗しました。\npack.zip\n"}));
    EXPECT_EQ(ReadFileText(game / "Data/BasicData/Game.dat"), "data");
    // ok.txt is unpacked although the archive as a whole counts as failed, and no x.txt has come
    // into Data through the link. The list is in byte order, where '.' sorts before '/', so
    // Data.zelk precedes the contents of Data.
    EXPECT_EQ(GameFiles(), (std::vector<std::string>{"Data.zelk", "Data/BasicData/Game.dat",
                                                     "Data/_NetDownloadData/BasicData/Game.dat", "ok.txt"}));
}

// "Data" a link to data kept on another disk: the download folder there takes files and unpacked
// archives, and the next start moves them into that data folder; the rest of the data is refused
// as it is with a data folder of the game's own.
TEST_F(DownloadTest, ADataFolderLinkedElsewhereTakesDownloadsOnlyIntoItsDownloadFolder) {
    TempFolder otherDisk;
    otherDisk.Write("Data/BasicData/Game.dat", "data");
    ASSERT_EQ(::symlink((otherDisk / "Data").c_str(), (game / "Data").c_str()), 0);
    const testsupport::DataPathScope dataPath(game / "Data/");
    // Taken before the first request, to show below that the refusals neither changed a file nor
    // made a folder on the other disk.
    const std::vector<std::string> dataTree = testsupport::TreeListing(otherDisk.Path());
    std::atomic<int> requests{0};
    LocalHttpServer server([&](const HttpExchange& exchange) {
        ++requests;
        if (exchange.target == "/pack.zip")
            return Reply(testsupport::MakeZipWithTool({{"MapData/Map001.mps", "map"}, {"top.txt", "top"}}));
        return Reply("new");
    });
    for (const std::string target :
         {"Data/", "data\\BasicData\\", "Data/BasicData/Game.dat", "Data/_NetDownloadDataX/"}) {
        SCOPED_TRACE(target);
        ErrorPopupHistory().clear();
        ASSERT_TRUE(download->Start(FileRequest(server.Url("/Game.dat"), target)));
        EXPECT_FALSE(download->Busy());
        ASSERT_EQ(ErrorPopupHistory().size(), 1u);
        EXPECT_NE(ErrorPopupHistory()[0].find("\n" + target + "\n"), std::string::npos) << ErrorPopupHistory()[0];
    }
    EXPECT_EQ(requests.load(), 0);
    EXPECT_EQ(testsupport::TreeListing(otherDisk.Path()), dataTree);

    ErrorPopupHistory().clear();
    ASSERT_TRUE(download->Start(FileRequest(server.Url("/Game.dat"), "Data/_NetDownloadData/BasicData/")));
    RunToEnd();
    EXPECT_EQ(download->snapshot.status, kDownloadFinished);
    // Spelt in lower case on purpose: it must meet the folder that the download above has just
    // made, since both are expected to be applied together.
    DownloadRequest request = FileRequest(server.Url("/pack.zip"), "data/_netdownloaddata/");
    request.resultVariable = kDownloadResultUnzip;
    ASSERT_TRUE(download->Start(request));
    RunToEnd();
    EXPECT_EQ(download->snapshot.status, kDownloadFinished);
    EXPECT_TRUE(ErrorPopupHistory().empty());

    // Stands for the next start of the game: it moves the contents of the download folder one
    // level up into the data folder, replacing Game.dat, and removes the emptied folder.
    ApplyDownloadedFiles();
    EXPECT_EQ(ReadFileText(otherDisk / "Data/BasicData/Game.dat"), "new");
    EXPECT_EQ(ReadFileText(otherDisk / "Data/MapData/Map001.mps"), "map");
    EXPECT_EQ(ReadFileText(otherDisk / "Data/top.txt"), "top");
    EXPECT_FALSE(std::filesystem::exists(otherDisk / "Data/_NetDownloadData"));
    // The link must survive; replacing it by a real folder would cut the game off from the data on
    // the other disk.
    EXPECT_TRUE(std::filesystem::is_symlink(game / "Data"));
    // Nothing but the link in the game folder: the archive was received beside it and removed.
    EXPECT_TRUE(GameFiles().empty());
}

TEST_F(DownloadTest, AStagedFileLeftByAKilledDownloadGoesWithTheNextWriteIntoItsFolder) {
    // The leftover belongs to a.txt while the new download writes b.txt, so the clean-up covers
    // the folder and not just the file being written. The .backup file beside it has no staging
    // name and must stay.
    game.Write("Files/a.txt.staging-Ab12Cd", "half a download");
    game.Write("Files/notes.txt.backup", "the player's");
    LocalHttpServer server([&](const HttpExchange&) { return Reply("whole"); });
    ASSERT_TRUE(download->Start(FileRequest(server.Url("/b.txt"), "Files/")));
    RunToEnd();
    EXPECT_EQ(GameFiles(), (std::vector<std::string>{"Files/b.txt", "Files/notes.txt.backup"}));
}

TEST(OpenUrlInBrowser, OpensOnlyHttpAndHttpsUrlsWithTheDesktopOpener) {
    TempFolder temp;
    // A stand-in opener that writes down what it was asked to open.
    const std::string opener = temp.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$OPENED_FILE\"\n");
    // The script needs the execute permission to be found and run as a program.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (temp / "bin:" + oldPath).c_str(), 1);
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"http://example.invalid/?a=1&b=$(touch x)", true},
        {"https://example.invalid/page", true},
        {"ftp://example.invalid/file", false},
        {"file:///etc/passwd", false},
        {"HTTP://example.invalid/", false},
        {"javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string log = temp / "opened.txt";
        // Removed before each case, or the text of the previous URL would end the wait below at
        // once.
        std::filesystem::remove(log);
        setenv("OPENED_FILE", log.c_str(), 1);
        EXPECT_EQ(OpenUrlInBrowser(c.url), c.opened);
        // For a refused URL only the return value is checked; waiting for a log that never comes
        // would use up the whole deadline.
        if (!c.opened) continue;
        // The opener is a separate process and may write after OpenUrlInBrowser has returned.
        testsupport::WaitUntil([&] { return !ReadFileText(log).empty(); });
        EXPECT_EQ(ReadFileText(log), c.url);
    }
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("OPENED_FILE");
}

}  // namespace
