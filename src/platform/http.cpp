/*
 * Drives one libcurl easy handle inside its own multi handle on the calling thread, so that the
 * loop can look at the stop flag while the network is silent. HttpTransfer sets the options and
 * runs the loop; from inside curl_multi_perform, WriteBody announces the response through
 * Transfer::Respond and passes on the body, while CheckStop reads the flag. The function table
 * from Curl() has to be loaded before any handle or deleter is used. Once the loop ends, the
 * outcome follows from the stop, the refusal and libcurl's result code, in that order.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/dynamic_library.h"

namespace platform {
namespace {

// The libcurl functions a transfer calls. The library (with its TLS and name-service libraries)
// is opened by the first download, not at program start.
#define CURL_FUNCTIONS(F)                                                                           \
    F(curl_global_init) F(curl_easy_init) F(curl_easy_cleanup) F(curl_easy_setopt) F(curl_easy_getinfo) \
    F(curl_easy_strerror) F(curl_multi_init) F(curl_multi_cleanup) F(curl_multi_add_handle)          \
    F(curl_multi_remove_handle) F(curl_multi_perform) F(curl_multi_poll) F(curl_multi_info_read)     \
    F(curl_slist_append) F(curl_slist_free_all)

struct CurlApi {
    CURL_FUNCTIONS(GAME_LIBRARY_FUNCTION)
};

// The table, with the library set up once; nullptr when libcurl is missing.
const CurlApi* Curl() {
    // The static's initialiser runs once even when several threads start their first download
    // together; the others wait for it. A failed load is kept too, so later calls return nullptr
    // without another try.
    static const CurlApi* const api = [] {
        const CurlApi* loaded = LoadLibraryApi<CurlApi>([](CurlApi& a) {
            void* library = OpenDynamicLibrary({"libcurl.so.4", "libcurl-gnutls.so.4"});
            return library != nullptr CURL_FUNCTIONS(GAME_LIBRARY_BIND);
        });
        if (loaded != nullptr) loaded->curl_global_init(CURL_GLOBAL_DEFAULT);
        return loaded;
    }();
    return api;
}

// How often a transfer that waits for the network looks at its stop flag.
constexpr int kStopCheckIntervalMs = 20;
// A server that does not answer the connection within this time is given up.
constexpr long kConnectTimeoutSeconds = 30;
// A transfer that receives less than one byte per second for this long is given up.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 10;
// Only these schemes are fetched, also at the end of a redirect.
constexpr const char* kAllowedSchemes = "http,https";

std::mutex& TestAuthorityMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& TestAuthorityFile() {
    static std::string path;
    return path;
}

// These deleters fetch the table again without a null check: unique_ptr skips them for a null
// pointer, and a non-null one can only have come from a loaded table.
struct EasyDeleter {
    void operator()(CURL* easy) const { Curl()->curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { Curl()->curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { Curl()->curl_slist_free_all(list); }
};

// State the callbacks share, reached through the user pointers given to libcurl. It lives on
// HttpTransfer's stack and owns none of what it points to. The callbacks run on the transferring
// thread, so its flags need no lock.
struct Transfer {
    CURL* easy = nullptr;
    HttpReceiver* receiver = nullptr;
    const std::atomic<bool>* stop = nullptr;
    bool responded = false;
    bool refused = false;

    int Status() const {
        long code = 0;
        Curl()->curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code > 0 ? static_cast<int>(code) : -1;
    }

    // Tells the receiver about the response once; false when it wants no more.
    bool Respond() {
        // Later calls repeat the first answer, so WriteBody can ask before each piece and
        // HttpTransfer once more at the end.
        if (responded) return !refused;
        responded = true;
        curl_off_t length = -1;
        Curl()->curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        refused = !receiver->OnResponse(Status(), length < 0 ? -1 : static_cast<int64_t>(length));
        return !refused;
    }
};

// Returning a count other than `bytes` makes libcurl fail the transfer with a write error;
// `refused` records that the receiver caused it.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!transfer->Respond()) return 0;
    if (!transfer->receiver->OnData(data, bytes)) {
        transfer->refused = true;
        return 0;
    }
    return bytes;
}

// A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
// HttpTransfer reports as Stopped.
int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->stop != nullptr && transfer->stop->load() ? 1 : 0;
}

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

}  // namespace

void SetHttpCertificateAuthorityFileForTests(const std::string& path) {
    std::lock_guard lock(TestAuthorityMutex());
    TestAuthorityFile() = path;
}

HttpResult HttpTransfer(const HttpRequest& request, HttpReceiver& receiver, const std::atomic<bool>* stop) {
    HttpResult result;
    const CurlApi* curl = Curl();
    if (curl == nullptr) {
        result.outcome = HttpOutcome::NoSession;
        return result;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl->curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl->curl_multi_init());
    if (!easy || !multi) {
        result.outcome = HttpOutcome::NoSession;
        return result;
    }
    Transfer transfer{easy.get(), &receiver, stop};
    CURL* e = easy.get();
    curl->curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl->curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, kAllowedSchemes);
    curl->curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedSchemes);
    curl->curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl->curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl->curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl->curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Together with the next option this limits stalls, not total time: a slow download that keeps
    // moving may run for hours.
    curl->curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl->curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        // The lock is needed only while the option is set, because libcurl copies the string.
        std::lock_guard lock(TestAuthorityMutex());
        if (!TestAuthorityFile().empty()) {
            curl->curl_easy_setopt(e, CURLOPT_CAINFO, TestAuthorityFile().c_str());
            // Without this, libcurl's default certificate directory could still be consulted
            // beside the given file.
            curl->curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        }
    }
    switch (request.proxyMode) {
        case HttpProxyMode::System: break;
        // An empty proxy name turns every proxy off, also the one the environment names.
        case HttpProxyMode::Direct: curl->curl_easy_setopt(e, CURLOPT_PROXY, ""); break;
        case HttpProxyMode::Explicit: curl->curl_easy_setopt(e, CURLOPT_PROXY, request.proxy.c_str()); break;
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto addHeader = [&headers, curl](const std::string& line) {
        // Append returns the head of the whole list, usually the pointer already held, so
        // ownership is released before reset; reset alone would free the list it takes over. On
        // null the old list stays owned.
        if (curl_slist* list = curl->curl_slist_append(headers.get(), line.c_str())) {
            headers.release();
            headers.reset(list);
        }
    };
    if (request.post) {
        addHeader("Content-Type: " + request.contentType);
        // The body goes out at once; no wait for "100 Continue".
        addHeader("Expect:");
        curl->curl_easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the body, so `request` must stay unchanged
        // until the transfer ends. The explicit size lets the body contain zero bytes.
        curl->curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
        curl->curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        addHeader("Accept: */*");
    }
    curl->curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl->curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
    curl->curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls CheckStop only while its progress reporting is switched on.
    curl->curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl->curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, CheckStop);
    curl->curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);

    curl->curl_multi_add_handle(multi.get(), e);
    bool stopped = false;
    CURLcode code = CURLE_OK;
    int running = 1;
    while (running != 0) {
        if (Stopped(stop)) {
            stopped = true;
            break;
        }
        if (curl->curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        // Returns early on network activity, otherwise after 20 ms, which bounds how long a quiet
        // transfer takes to notice the stop flag.
        if (running != 0) curl->curl_multi_poll(multi.get(), nullptr, 0, kStopCheckIntervalMs, nullptr);
    }
    int pending = 0;
    // The transfer's own result arrives only in this message; curl_multi_perform reports just
    // errors of the multi handle. After a stop there may be no message and `code` is still
    // CURLE_OK, hence the separate `stopped`.
    while (CURLMsg* message = curl->curl_multi_info_read(multi.get(), &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == e) code = message->data.result;
    }
    result.status = transfer.Status();
    curl->curl_multi_remove_handle(multi.get(), e);

    // The order matters: a refusal in WriteBody also leaves a write error in `code`, which would
    // otherwise be reported as Broken.
    if (stopped || code == CURLE_ABORTED_BY_CALLBACK) {
        result.outcome = HttpOutcome::Stopped;
    } else if (transfer.refused) {
        result.outcome = HttpOutcome::Refused;
    } else if (code == CURLE_OK) {
        // A response without a body has not been announced yet.
        result.outcome = transfer.Respond() ? HttpOutcome::Complete : HttpOutcome::Refused;
    } else {
        result.error = curl->curl_easy_strerror(code);
        // A connection lost midway through a 200 response gives Broken with status 200; a failed
        // name lookup leaves -1 and gives NoResponse.
        result.outcome = result.status > 0 ? HttpOutcome::Broken : HttpOutcome::NoResponse;
    }
    return result;
}

}  // namespace platform
