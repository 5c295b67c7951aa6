/*
 * Runs HTTP transfers against a local server and checks how each one ends. A test gives
 * LocalHttpServer the reply to send, builds the request with Get and passes a Collector, which
 * keeps the status, announced length and body. The outcome that HttpTransfer returns is then
 * checked together with what the Collector received. One test changes the trusted authority for
 * single cases, and another ends a transfer through the stop flag.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/local_http_server.h"
#include "support/real_time_wait.h"
#include "support/temp_folder.h"

namespace {

using testsupport::HttpReply;
using testsupport::LocalHttpServer;

// Keeps what the transfer hands over.
class Collector final : public platform::HttpReceiver {
public:
    bool OnResponse(int status, int64_t length) override {
        this->status = status;
        this->length = length;
        return true;
    }
    bool OnData(const char* data, size_t size) override {
        body.append(data, size);
        received += size;
        return true;
    }
    int status = 0;
    // Starts at -2, a value no case expects: -1 already stands for a reply without an announced
    // length, so a missing OnResponse call cannot pass for one.
    int64_t length = -2;
    std::string body;
    std::atomic<size_t> received{0};
};

platform::HttpRequest Get(const std::string& url) {
    platform::HttpRequest request;
    request.url = url;
    request.proxyMode = platform::HttpProxyMode::Direct;
    return request;
}

// Trusts the test authority for the length of a scope.
struct TrustedAuthority {
    // folder is a member, so it is built before this body writes the certificate into it and is
    // destroyed only after the destructor body has changed the setting.
    explicit TrustedAuthority(const std::string& pem) {
        platform::SetHttpCertificateAuthorityFileForTests(folder.Write("authority.pem", pem));
    }
    ~TrustedAuthority() { platform::SetHttpCertificateAuthorityFileForTests(""); }
    testsupport::TempFolder folder;
};

TEST(HttpTransfer, VerifiesServerCertificates) {
    const testsupport::TestCertificates certificates = testsupport::MakeTestCertificates();
    struct Case {
        const char* what;
        const testsupport::TlsIdentity& identity;
        bool trustTestAuthority;
        bool accepted;
    };
    const Case cases[] = {
        {"signed by the trusted test authority", certificates.signedByAuthority, true, true},
        {"self-signed", certificates.selfSigned, true, false},
        {"signed by an authority the system does not know", certificates.signedByAuthority, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalHttpServer server([](const testsupport::HttpExchange&) { return HttpReply{200, "secret"}; }, c.identity);
        // Emplaced only in cases that trust the authority and destroyed at the end of each pass,
        // so the third case does not inherit the trust of the first two.
        std::optional<TrustedAuthority> trust;
        if (c.trustTestAuthority) trust.emplace(certificates.authorityPem);
        Collector collector;
        const platform::HttpResult result = platform::HttpTransfer(Get(server.Url("/a.txt")), collector, nullptr);
        if (c.accepted) {
            EXPECT_EQ(result.outcome, platform::HttpOutcome::Complete) << result.error;
            EXPECT_EQ(collector.body, "secret");
        } else {
            EXPECT_EQ(result.outcome, platform::HttpOutcome::NoResponse);
            EXPECT_EQ(result.status, -1);
            // A refused certificate ends the connection before the request is sent, so the server
            // has recorded nothing.
            EXPECT_TRUE(server.Exchanges().empty());
        }
    }
}

TEST(HttpTransfer, OutcomesOfResponsesThatAreNotWhole) {
    struct Case {
        const char* what;
        HttpReply reply;
        platform::HttpOutcome outcome;
        int status;
        int64_t length;
    };
    HttpReply cut{200, std::string(10000, 'c')};
    // The reply still announces 10000 bytes but stops after 100, so status and length arrive as
    // usual and only the outcome, Broken, shows the loss.
    cut.cutAfter = 100;
    HttpReply unannounced{200, "no length"};
    unannounced.length = HttpReply::Length::UntilClose;
    // The outcome tells whether the reply came whole, not whether its status is a good one: an
    // empty 404 is Complete.
    const Case cases[] = {
        {"whole", HttpReply{200, "body"}, platform::HttpOutcome::Complete, 200, 4},
        {"no length", unannounced, platform::HttpOutcome::Complete, 200, -1},
        {"cut short", cut, platform::HttpOutcome::Broken, 200, 10000},
        {"not found, empty", HttpReply{404, ""}, platform::HttpOutcome::Complete, 404, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalHttpServer server([&c](const testsupport::HttpExchange&) { return c.reply; });
        Collector collector;
        const platform::HttpResult result = platform::HttpTransfer(Get(server.Url("/f")), collector, nullptr);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(collector.status, c.status);
        EXPECT_EQ(collector.length, c.length);
    }
    Collector nobody;
    EXPECT_EQ(platform::HttpTransfer(Get("ftp://127.0.0.1:1/file"), nobody, nullptr).outcome,
              platform::HttpOutcome::NoResponse);
}

TEST(HttpTransfer, TheStopFlagEndsATransferThatWaitsForTheServer) {
    // A first piece, then nothing more: only the stop can end the transfer.
    HttpReply slow{200, std::string(100, 's')};
    slow.pieceBytes = 10;
    slow.stallAfter = 10;
    LocalHttpServer server([&slow](const testsupport::HttpExchange&) { return slow; });
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    Collector collector;
    platform::HttpResult result;
    // HttpTransfer returns only when the transfer ends, so it gets a thread of its own. result and
    // the body are plain objects written there, which is why they are read only after the join.
    std::thread transfer([&] {
        result = platform::HttpTransfer(Get(server.Url("/slow")), collector, &stop);
        ended = true;
    });
    // Waits for the request to reach the server, so the stop meets a transfer under way and not
    // one still to begin.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !server.Exchanges().empty(); }));
    stop = true;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ended.load(); })) << "the stop did not end the transfer";
    transfer.join();
    EXPECT_EQ(result.outcome, platform::HttpOutcome::Stopped);
    EXPECT_LT(collector.body.size(), 100u);
}

}  // namespace
