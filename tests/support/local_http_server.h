// A small HTTP/1.1 server on 127.0.0.1 for the download tests, plain or over TLS. It runs on a
// thread of its own from construction to destruction, answers one connection at a time with
// what the test's handler says, and records every request it received. Every response closes its
// connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A request as the server received it.
struct HttpExchange {
    std::string method;
    std::string target;  // as sent: a path, or a whole URL when the server served as a proxy
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpReply {
    int status = 200;
    std::string body;
    // How the end of the body is told: a Content-Length header, the end of the connection, or
    // chunks.
    enum class Length { Announced, UntilClose, Chunked } length = Length::Announced;
    // The body goes out in pieces of this many bytes (0: at once), with a pause before each.
    size_t pieceBytes = 0;
    int pauseMs = 0;
    // The connection closes after this many body bytes, whatever was announced.
    size_t cutAfter = static_cast<size_t>(-1);
    // After this many body bytes the server sends nothing more until it is stopped: a transfer
    // that only a stop on the client's side can end.
    size_t stallAfter = static_cast<size_t>(-1);
};

// A certificate and its private key, both PEM.
struct TlsIdentity {
    std::string certificatePem;
    std::string keyPem;
};

class LocalHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpExchange&)>;

    // Listens on a free port of 127.0.0.1; with an identity, speaks TLS.
    explicit LocalHttpServer(Handler handler, std::optional<TlsIdentity> tls = std::nullopt);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string Url(const std::string& path) const;
    // The requests received so far.
    std::vector<HttpExchange> Exchanges() const;
    // Connections accepted so far (also those whose TLS handshake failed).
    int Connections() const { return connections_.load(); }

private:
    void Serve();
    void HandleConnection(int fd);

    Handler handler_;
    bool tls_ = false;
    void* context_ = nullptr;  // the TLS context
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<HttpExchange> exchanges_;
    std::thread thread_;
};

// Certificates made for one test run: an authority, a server certificate for 127.0.0.1 and
// localhost that it signed, and one for the same names that signed itself.
struct TestCertificates {
    std::string authorityPem;
    TlsIdentity signedByAuthority;
    TlsIdentity selfSigned;
};
TestCertificates MakeTestCertificates();

}  // namespace testsupport
