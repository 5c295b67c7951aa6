#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {

// A client that sends nothing for this long is given up.
constexpr int kReceiveTimeoutSeconds = 5;
// How often the accepting loop and the pauses look at the stop flag.
constexpr int kStopCheckMs = 20;
// Requests larger than this are not read further.
constexpr size_t kRequestLimit = 1 << 20;

// Codes not listed get a placeholder phrase; the number is what tells a client the result.
const char* ReasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// One accepted connection, plain or TLS.
class Connection {
public:
    // Takes over both the socket and the TLS session; a null session means plain HTTP.
    Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    ~Connection() {
        // The TLS closing message needs the socket still open, so it goes first. SSL_free does not
        // close a descriptor given by SSL_set_fd, hence the separate close.
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }
    // Zero or less means the end of the stream, an error or the receive timeout; ReadRequest
    // treats them alike.
    long Read(char* buffer, size_t size) {
        if (ssl_ != nullptr) return SSL_read(ssl_, buffer, static_cast<int>(size));
        return ::recv(fd_, buffer, size, 0);
    }
    bool Write(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // Either call may take just part of the bytes, so the loop goes on from what was sent.
            // MSG_NOSIGNAL covers the plain branch; the TLS branch relies on the constructor
            // ignoring SIGPIPE.
            long n = ssl_ != nullptr ? SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                                     : ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_;
};

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char above 127 can have, so the cast
    // to unsigned char comes first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads one request; false when the client sent none.
bool ReadRequest(Connection& connection, HttpExchange& exchange) {
    std::string data;
    char buffer[4096];
    size_t headEnd;
    // Reads until the blank line that ends the head. A read may bring the start of the body along,
    // which is split off below.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        long n = connection.Read(buffer, sizeof buffer);
        // The size is checked before the append, so the head may pass the limit by up to one
        // buffer before the request is given up.
        if (n <= 0 || data.size() > kRequestLimit) return false;
        data.append(buffer, static_cast<size_t>(n));
    }
    const std::string head = data.substr(0, headEnd);
    std::string body = data.substr(headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    // "GET /a HTTP/1.1" gives method "GET" and target "/a". A line without two spaces is refused.
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) return false;
    exchange.method = requestLine.substr(0, firstSpace);
    exchange.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // Each round moves lineEnd to the end of the next header line. The head was cut before its
    // final line break, so the last header finds none, is read to the end and stops the loop.
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t valueStart = colon + 1;
        while (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
        // Names are stored in lower case, so handlers must look them up that way. A repeated
        // header replaces the earlier value.
        exchange.headers[Lower(line.substr(0, colon))] = line.substr(valueStart);
    }
    const auto length = exchange.headers.find("content-length");
    // Without a Content-Length, or with one that does not start with a number, the body is taken
    // as empty.
    const size_t expected = length == exchange.headers.end() ? 0 : std::strtoul(length->second.c_str(), nullptr, 10);
    // A client that stops early or passes the limit still counts as a request, with the shorter
    // body it sent.
    while (body.size() < expected && body.size() <= kRequestLimit) {
        long n = connection.Read(buffer, sizeof buffer);
        if (n <= 0) break;
        body.append(buffer, static_cast<size_t>(n));
    }
    exchange.body = body.substr(0, expected);
    return true;
}

// Sleeps unless the server stops meanwhile.
bool Pause(int ms, const std::atomic<bool>& stop) {
    // Sleeps in slices so that a stop is noticed within about one slice: 50 ms becomes 20, 20 and
    // 10.
    for (int left = ms; left > 0 && !stop.load(); left -= kStopCheckMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kStopCheckMs)));
    return !stop.load();
}

// Returns early when a write fails or the server stops, leaving the reply incomplete.
void SendReply(Connection& connection, const HttpReply& reply, const std::atomic<bool>& stop) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) + "\r\n";
    head += "Connection: close\r\n";
    // The whole body's size is announced even when cutAfter sends less: a 100-byte body cut after
    // 40 still says 100, so the client sees a broken download. With neither this header nor
    // chunking, the closing connection marks the end.
    if (reply.length == HttpReply::Length::Announced)
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (reply.length == HttpReply::Length::Chunked) head += "Transfer-Encoding: chunked\r\n";
    head += "\r\n";
    if (!connection.Write(head)) return;
    const size_t sendable = std::min(reply.body.size(), reply.cutAfter);
    // A pieceBytes of 0 sends everything in one piece. The minimum of 1 keeps the loop's step
    // above zero.
    const size_t piece = reply.pieceBytes == 0 ? std::max<size_t>(sendable, 1) : reply.pieceBytes;
    for (size_t at = 0; at < sendable; at += piece) {
        // Checked between pieces, not inside one: with pieces of 30 and stallAfter 40, 60 bytes go
        // out before the stall. The stall lasts until the server stops, so no other connection is
        // served meanwhile.
        if (at >= reply.stallAfter) {
            while (Pause(kStopCheckMs, stop)) {
            }
            return;
        }
        if (reply.pauseMs > 0 && !Pause(reply.pauseMs, stop)) return;
        std::string bytes = reply.body.substr(at, std::min(piece, sendable - at));
        if (reply.length == HttpReply::Length::Chunked) {
            char size[32];
            // A chunk starts with its size in hexadecimal: 26 bytes are announced as 1a.
            std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
            bytes = size + bytes + "\r\n";
        }
        if (!connection.Write(bytes)) return;
    }
    // The closing zero chunk goes out after a complete body alone, so a cut chunked reply stays
    // visibly unfinished.
    if (reply.length == HttpReply::Length::Chunked && sendable == reply.body.size()) connection.Write("0\r\n\r\n");
}

// The memory belongs to the BIO and has no terminating zero, so it is copied by length before the
// BIO is freed.
std::string PemOf(int (*write)(BIO*, void*), void* object) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    write(bio.get(), object);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string CertificatePem(X509* certificate) {
    return PemOf([](BIO* bio, void* x) { return PEM_write_bio_X509(bio, static_cast<X509*>(x)); }, certificate);
}

std::string KeyPem(EVP_PKEY* key) {
    return PemOf(
        [](BIO* bio, void* k) {
            // No cipher is given, so the key is written unencrypted and can be read back without a
            // passphrase.
            return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr);
        },
        key);
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Null when generation fails; MakeTestCertificates checks this before using the key.
KeyPtr NewKey() { return KeyPtr(EVP_EC_gen("P-256"), EVP_PKEY_free); }

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context tells OpenSSL where computed values come from: the subject key identifier from
    // the certificate's own key, the authority key identifier from the issuer. Both must already
    // hold these when the extension is made.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("certificate extension refused");
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `subject`'s key, signed by the issuer (itself when `issuer` is null).
CertificatePtr MakeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                               bool authority, long serial) {
    CertificatePtr certificate(X509_new(), X509_free);
    X509* c = certificate.get();
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    // Valid from an hour ago, so a slightly different clock does not matter, until seven days
    // ahead.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 7 * 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    // A self-signed certificate names itself as issuer, so the subject name must be filled in
    // before this.
    X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer != nullptr ? issuer : c;
    AddExtension(c, signer, NID_subject_key_identifier, "hash");
    if (authority) {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(c, signer, NID_basic_constraints, "CA:FALSE");
        // Clients match the host against these names. Url uses the numeric address, which needs
        // the IP entry.
        AddExtension(c, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
    }
    if (issuer != nullptr) AddExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers all the fields and extensions set above.
    X509_sign(c, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return certificate;
}

}  // namespace

// The server and self-signed certificates carry the same name and differ in who signed them. A
// client trusting just authorityPem can thus verify the first and must refuse the second.
TestCertificates MakeTestCertificates() {
    KeyPtr authorityKey = NewKey();
    KeyPtr serverKey = NewKey();
    KeyPtr selfKey = NewKey();
    if (!authorityKey || !serverKey || !selfKey) throw std::runtime_error("key generation failed");
    CertificatePtr authority =
        MakeCertificate("Download Test Authority", authorityKey.get(), nullptr, nullptr, true, 1);
    CertificatePtr server =
        MakeCertificate("127.0.0.1", serverKey.get(), authority.get(), authorityKey.get(), false, 2);
    CertificatePtr self = MakeCertificate("127.0.0.1", selfKey.get(), nullptr, nullptr, false, 3);
    TestCertificates certificates;
    certificates.authorityPem = CertificatePem(authority.get());
    certificates.signedByAuthority = {CertificatePem(server.get()), KeyPem(serverKey.get())};
    certificates.selfSigned = {CertificatePem(self.get()), KeyPem(selfKey.get())};
    return certificates;
}

// Once this returns, the port is known and clients can connect: the socket listens before the
// thread starts, and early connections wait in its queue. Throws std::runtime_error when the TLS
// identity or the listening socket fails.
LocalHttpServer::LocalHttpServer(Handler handler, std::optional<TlsIdentity> tls) : handler_(std::move(handler)) {
    // A client that goes away while the server writes must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    if (tls) {
        tls_ = true;
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        std::unique_ptr<BIO, decltype(&BIO_free)> certificateBio(
            BIO_new_mem_buf(tls->certificatePem.data(), static_cast<int>(tls->certificatePem.size())), BIO_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
            BIO_new_mem_buf(tls->keyPem.data(), static_cast<int>(tls->keyPem.size())), BIO_free);
        X509* certificate = PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr);
        // The context takes its own references to the certificate and key, so the local ones are
        // released below whether or not this succeeded.
        const bool ok = certificate != nullptr && key != nullptr &&
                        SSL_CTX_use_certificate(context, certificate) == 1 && SSL_CTX_use_PrivateKey(context, key) == 1;
        X509_free(certificate);
        EVP_PKEY_free(key);
        context_ = context;
        if (!ok) throw std::runtime_error("TLS identity refused");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide.
    // getsockname reads the choice back below.
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread uses the listener and the TLS context, so it starts after both are set up.
    thread_ = std::thread([this] { Serve(); });
}

// The thread must have ended before the listener and context it uses are released. An idle server
// stops within about one poll interval, but a silent client can hold the join until its receive
// timeout.
LocalHttpServer::~LocalHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    if (context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

// The path follows the port directly, so it must begin with a slash.
std::string LocalHttpServer::Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy made under the lock, since the server thread may append while the test reads.
std::vector<HttpExchange> LocalHttpServer::Exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
}

void LocalHttpServer::Serve() {
    while (!stop_.load()) {
        // Polling with a short timeout keeps the loop from blocking in accept, where it would not
        // see the stop flag.
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kStopCheckMs) <= 0) continue;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) continue;
        // Counted before the TLS handshake and the request, so refused or silent connections count
        // too, while Exchanges lists just those that sent a request.
        ++connections_;
        // Set before the connection is handled, so the timeout also limits a client that stalls in
        // the TLS handshake.
        timeval timeout{kReceiveTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        HandleConnection(fd);
    }
}

void LocalHttpServer::HandleConnection(int fd) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(static_cast<SSL_CTX*>(context_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            // The client refused the certificate (or spoke no TLS).
            SSL_free(ssl);
            ::close(fd);
            // OpenSSL keeps its errors per thread, and the next connection is served by this same
            // thread; without this it would start with the old ones queued.
            ERR_clear_error();
            return;
        }
    }
    // From here the Connection closes the socket and frees the session on every way out.
    Connection connection(fd, ssl);
    HttpExchange exchange;
    if (!ReadRequest(connection, exchange)) return;
    {
        // The request is recorded before the reply, so a client that has its answer finds the
        // exchange in the list. The lock ends with this block, which lets the handler call
        // Exchanges.
        std::lock_guard lock(mutex_);
        exchanges_.push_back(exchange);
    }
    // The handler runs on the server thread, so anything it shares with the test needs its own
    // synchronisation.
    SendReply(connection, handler_(exchange), stop_);
}

}  // namespace testsupport
