// Blocking HTTP(S) transport over the libcurl easy interface: one easy
// handle per call, nothing kept between calls.
#ifndef NAVIXREST_HTTP_CLIENT_H
#define NAVIXREST_HTTP_CLIENT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RestMessage.h"

namespace navixrest {

// The most bytes, headers and body together, that one answer may bring, in
// MiB. A synchronous query's rows all come in its submit answer, so the cap
// leaves room for a large one (a million rows of five columns is some 56
// MB); it is not higher because parsed rows take some 40 times their JSON
// text. Past it the transfer stops, its bytes are let go and the call fails
// (CURLE_FILESIZE_EXCEEDED, kAnswerCapText), whether or not the answer
// announced its size.
#define NAVIX_ANSWER_CAP_MIB 64
const uint64_t kAnswerCap = static_cast<uint64_t>(NAVIX_ANSWER_CAP_MIB) << 20;
extern const char* const kAnswerCapText;

// Every HTTPS peer (the service, the identity service, an HTTPS proxy) must
// present a certificate that verifies for its host name; there is no way to
// switch that off.
class HttpClient {
  public:
    bool useProxy;
    std::string proxy; // "host:port", used unchanged by libcurl
    // PEM file of the CA certificates to trust instead of the system store;
    // empty = the system store. Set before the client is first used.
    std::string caFile;

    HttpClient();
    explicit HttpClient(const std::string& proxyText);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // 0 when an HTTP exchange completed (any status), 2 when no easy handle
    // could be created, otherwise libcurl's CURLcode of the failed transfer;
    // on failure response.errorText says why. Safe to call from several
    // threads at once: each call has its own handle.
    int call(int method, const HttpReq& request, HttpResp& response);

    // libcurl callbacks; the user pointer is the HttpResp being filled. Each
    // counts what it is offered in response.received and refuses (taking
    // nothing, emptying the response) once the count passes kAnswerCap.
    static size_t header_callback(char* data, size_t size, size_t count, void* response);
    static size_t response_callback(char* data, size_t size, size_t count, void* response);
};

// Why a CA file cannot serve as the trust store: empty when it can be read
// and holds at least one PEM certificate, otherwise the reason ("No such file
// or directory", "holds no PEM certificate").
std::string caFileProblem(const std::string& path);

// "host" or "host:port" of a URL, as a failure report names it; never the
// user information, path or query.
std::string hostOfUrl(const std::string& url);

// Log-safe renderings: secrets are replaced by "****" before anything is
// written to the log.
std::string maskHeaderForLog(const std::string& name, const std::string& value);
std::string maskBodyForLog(const std::string& body);
// The values of an answer's token headers (X-Subject-Token, X-Auth-Token):
// secrets that its body may quote before the caller takes the token.
std::vector<std::string> tokenHeaderValues(const HttpResp& response);

} // namespace navixrest

#endif
