// One HTTP or HTTPS request over libcurl, for the download worker: GET or POST, the response
// body handed over in pieces as it arrives. HTTPS certificates and host names are always checked
// against the system's certificate store. Redirects are followed (HTTP and HTTPS only).
//
// A transfer runs on the calling thread and may be stopped from another one through its stop
// flag, which it looks at every few milliseconds even while the server sends nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// How the request reaches the server.
enum class HttpProxyMode {
    System,    // the system's setting (the http_proxy / https_proxy / no_proxy environment)
    Direct,    // never through a proxy
    Explicit,  // through HttpRequest::proxy
};

struct HttpRequest {
    std::string url;
    bool post = false;
    // POST only: the Content-Type header and the body.
    std::string contentType;
    std::string body;
    std::string userAgent;
    HttpProxyMode proxyMode = HttpProxyMode::System;
    std::string proxy;  // "host:port" for HttpProxyMode::Explicit
};

// What the transfer hands to its caller. Both callbacks run on the transferring thread.
class HttpReceiver {
public:
    virtual ~HttpReceiver() = default;
    // The final response has begun: its status code and the length it announced (-1 none).
    // Called once, before the first piece of the body (also for an empty body). False ends the
    // transfer (HttpOutcome::Refused).
    virtual bool OnResponse(int status, int64_t contentLength) = 0;
    // A piece of the body. False ends the transfer (HttpOutcome::Refused).
    virtual bool OnData(const char* data, size_t size) = 0;
};

enum class HttpOutcome {
    Complete,    // the whole body was received
    NoResponse,  // no response arrived: bad URL or scheme, no connection, TLS refused, ...
    Broken,      // the response began but its body did not arrive whole
    Refused,     // a callback asked to end the transfer
    Stopped,     // the stop flag was set
    NoSession,   // the HTTP library could not start a transfer at all
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::NoResponse;
    int status = -1;    // the final response's status code; -1 before a response
    std::string error;  // the library's description of a failure, for logs
};

// Runs the request to its end. `stop` (may be null) is read between steps and while waiting.
HttpResult HttpTransfer(const HttpRequest& request, HttpReceiver& receiver, const std::atomic<bool>* stop);

// Tests only: a PEM file of certificate authorities trusted in place of the system's store
// ("" goes back to the system's store). Set it while no transfer runs.
void SetHttpCertificateAuthorityFileForTests(const std::string& path);

}  // namespace platform
