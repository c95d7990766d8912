// HTTP client callbacks, log masking and proxy set-up, without a server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "HttpClient.h"
#include "LogCapture.h"
#include "RestApiProxy.h"
#include "SecretMask.h"
#include "../foundation/TempDir.h"

namespace pt = boost::property_tree;
using namespace navixrest;

namespace {

size_t feedHeader(HttpResp& resp, const std::string& line) {
    std::string copy(line); // libcurl's buffers are not NUL-terminated
    return HttpClient::header_callback(&copy[0], 1, copy.size(), &resp);
}

TEST(HeaderCallback, StoresNameValuePairs) {
    LogCapture log;
    HttpResp resp;
    EXPECT_EQ(17u, feedHeader(resp, "HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(1u, log.count("Header format error: HTTP/1.1 200 OK"));
    feedHeader(resp, "Date: Mon, 01 Jan 2024 10:11:12 GMT\r\n");
    feedHeader(resp, "X-Padded: \t value  with  blanks \t\r\n");
    feedHeader(resp, "X-Blank:    \r\n");
    feedHeader(resp, "X-Nothing:\r\n");
    feedHeader(resp, ":no-name\r\n");
    feedHeader(resp, "X-Subject-Token: first\r\n");
    feedHeader(resp, "X-Subject-Token: second\r\n");
    feedHeader(resp, "x-subject-token: lower\r\n");
    feedHeader(resp, "X-Bare-LF: v\n");
    EXPECT_EQ(2u, feedHeader(resp, "\r\n"));

    EXPECT_EQ("Mon, 01 Jan 2024 10:11:12 GMT", resp.headers["Date"]);
    EXPECT_EQ("value  with  blanks", resp.headers["X-Padded"]);
    ASSERT_EQ(1u, resp.headers.count("X-Blank"));
    EXPECT_EQ("", resp.headers["X-Blank"]);
    EXPECT_EQ(0u, resp.headers.count("X-Nothing"));
    EXPECT_EQ(0u, resp.headers.count(""));
    // Names are case-insensitive: the lower-case line replaces the others.
    EXPECT_EQ("lower", resp.headers["X-Subject-Token"]);
    EXPECT_EQ(1u, resp.headers.count("X-SUBJECT-token"));
    EXPECT_EQ("v", resp.headers["x-bare-lf"]);
    EXPECT_EQ(5u, resp.headers.size());
    EXPECT_TRUE(log.contains("Header format error: X-Nothing:"));
    EXPECT_TRUE(log.contains("Header format error: :no-name"));
}

TEST(HeaderCallback, ItemSizeTimesCountAndNullArguments) {
    HttpResp resp;
    char data[] = "Ab: cd\r\nXXXX"; // only the first 8 bytes belong to the line
    EXPECT_EQ(8u, HttpClient::header_callback(data, 2, 4, &resp));
    EXPECT_EQ("cd", resp.headers["Ab"]);

    LogCapture log;
    EXPECT_EQ(0u, HttpClient::header_callback(nullptr, 1, 3, &resp));
    EXPECT_EQ(0u, HttpClient::header_callback(data, 1, 3, nullptr));
    EXPECT_TRUE(log.contains("header_callback][buffer is NULL"));
    EXPECT_TRUE(log.contains("header_callback][userArg is NULL"));
}

TEST(ResponseCallback, AppendsEveryByte) {
    HttpResp resp;
    char first[] = {'{', '"', 'a', '\0', 'b'};
    char second[] = "\":1}garbage";
    EXPECT_EQ(5u, HttpClient::response_callback(first, 1, 5, &resp));
    EXPECT_EQ(4u, HttpClient::response_callback(second, 2, 2, &resp));
    EXPECT_EQ(std::string("{\"a\0b\":1}", 9), resp.body);
    EXPECT_EQ(0u, HttpClient::response_callback(nullptr, 1, 1, &resp));
    EXPECT_EQ(0u, HttpClient::response_callback(first, 1, 1, nullptr));
    EXPECT_EQ(9u, resp.body.size());
}

// One cap on the header and body bytes of an answer, counted before they are
// read; past it the answer is let go and every later offer refused.
TEST(ResponseCallback, AnswerCapOverHeadersAndBody) {
    char line[] = "X-A: b\r\n";
    const std::tuple<uint64_t, size_t, bool> offers[] = {
        {kAnswerCap - 8, 8, true}, {kAnswerCap - 7, 8, false}, {0, SIZE_MAX, false}};
    for (bool header : {false, true}) {
        for (const auto& [before, length, taken] : offers) {
            HttpResp resp;
            resp.received = before;
            resp.body = "earlier";
            auto offer = [&](size_t n) {
                return header ? HttpClient::header_callback(line, 1, n, &resp)
                              : HttpClient::response_callback(line, 1, n, &resp);
            };
            EXPECT_EQ(taken ? length : 0u, offer(length)) << header << " " << before;
            EXPECT_EQ(taken ? (header ? "earlier" : "earlierX-A: b\r\n") : "", resp.body);
            EXPECT_EQ(taken && header ? 1u : 0u, resp.headers.size());
            if (!taken) {
                EXPECT_EQ(std::string().capacity(), resp.body.capacity()); // the memory is let go
                EXPECT_EQ(0u, offer(1));
            }
        }
    }
}

TEST(LogMasking, HeadersWithSecrets) {
    EXPECT_EQ("X-Auth-Token:****", maskHeaderForLog("X-Auth-Token", "MIIsecret"));
    EXPECT_EQ("x-subject-token:****", maskHeaderForLog("x-subject-token", "MIIsecret"));
    EXPECT_EQ("Authorization:SDK-HMAC-SHA256 Credential=AK/20240101/r/vkl/sdk_request, "
              "SignedHeaders=host, "
              "Signature=****",
              maskHeaderForLog("Authorization",
                               "SDK-HMAC-SHA256 Credential=AK/20240101/r/vkl/sdk_request, "
                               "SignedHeaders=host, Signature=0123abcd"));
    EXPECT_EQ("Authorization:****", maskHeaderForLog("Authorization", "Bearer abc"));
    EXPECT_EQ("X-Project-Id:p1", maskHeaderForLog("X-Project-Id", "p1"));
    EXPECT_EQ("Content-Type:application/json",
              maskHeaderForLog("Content-Type", "application/json"));
}

TEST(LogMasking, PasswordInsideBodies) {
    const std::string body =
        R"({"auth":{"identity":{"methods":["password"],"password":{"user":{"name":"bob","password":"p\"w\\d\"x","domain":{"name":"acc"}}}}}})";
    const std::string masked = maskBodyForLog(body);
    EXPECT_EQ(
        R"({"auth":{"identity":{"methods":["password"],"password":{"user":{"name":"bob","password":"****","domain":{"name":"acc"}}}}}})",
        masked);
    EXPECT_EQ(R"({"password" : "****", "x":1})", maskBodyForLog(R"({"password" : "abc", "x":1})"));
    EXPECT_EQ(R"({"sql":"select \"password\":\"x\""})",
              maskBodyForLog(R"({"sql":"select \"password\":\"x\""})"));
    EXPECT_EQ("", maskBodyForLog(""));
    // A cut-off body must not lead the scan past its end.
    EXPECT_EQ(R"({"password":"****)", maskBodyForLog(R"({"password":"abc\)"));
    EXPECT_EQ(R"({"password")", maskBodyForLog(R"({"password")"));
}

TEST(MethodNames, Codes) {
    EXPECT_EQ("GET", httpMethodName(0));
    EXPECT_EQ("POST", httpMethodName(1));
    EXPECT_EQ("DELETE", httpMethodName(2));
    EXPECT_EQ("GET", httpMethodName(7));
    EXPECT_EQ("GET", httpMethodName(-1));
}

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (hadOld_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    bool hadOld_;
    std::string old_;
};

// A local port that nothing listens on.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

RestApiConf akskConf() {
    RestApiConf c;
    c.authMode = 1;
    c.user = "u";
    c.password = "pw";
    c.account = "acc";
    c.projectId = "proj1";
    c.region = "region-7";
    c.ak = "AKID";
    c.sk = "SECRET";
    return c;
}

TEST(ProxyInit, AkskModeBuildsUrlsAndSendsNothing) {
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    ScopedEnv env("VORN_IDENTITY_HOST", closed.c_str());
    RestApiProxy proxy;
    EXPECT_EQ(0, proxy.init(akskConf()));
    EXPECT_EQ("https://vkl.region-7.orvelocloud.com/v1.0/proj1", proxy.baseUrl);
    EXPECT_EQ("vkl.region-7.orvelocloud.com", proxy.endpoint);
    EXPECT_EQ("https://" + closed + "/v3/auth/tokens", proxy.identityUrl);
    EXPECT_EQ("AKID", proxy.aksk.ak);
    EXPECT_EQ("SECRET", proxy.aksk.sk);
    EXPECT_EQ("region-7", proxy.aksk.region);
    EXPECT_EQ("region-7", proxy.region);
    EXPECT_EQ("proj1", proxy.projectId);
    EXPECT_EQ(1, proxy.authMode);
    EXPECT_TRUE(proxy.token.empty());
}

TEST(ProxyInit, EndpointAndIdentityHosts) {
    ScopedEnv env("VORN_IDENTITY_HOST", nullptr);
    RestApiConf c = akskConf();
    c.endpoint = "127.0.0.1:8443";
    RestApiProxy proxy;
    EXPECT_EQ(0, proxy.init(c));
    EXPECT_EQ("https://127.0.0.1:8443/v1.0/proj1", proxy.baseUrl);
    EXPECT_EQ("127.0.0.1:8443", proxy.endpoint);
    EXPECT_EQ("https://iam.region-7.orvelocloud.com/v3/auth/tokens", proxy.identityUrl);

    ScopedEnv empty("VORN_IDENTITY_HOST", "");
    EXPECT_EQ("iam.r.orvelocloud.com", identityServiceHost("r"));
    ScopedEnv set("VORN_IDENTITY_HOST", "id.example:99");
    EXPECT_EQ("id.example:99", identityServiceHost("r"));
    EXPECT_EQ("vkl.r.orvelocloud.com", defaultServiceHost("r"));
}

TEST(ProxyInit, TokenBodyIsValidJsonWhateverTheValues) {
    EXPECT_EQ(151u, tokenRequestTemplate.size());
    RestApiConf c = akskConf();
    c.user = "we\"ird\\user";
    c.password = "pa\"ss\\word%s%d\n\x01 \xc3\xa9";
    c.account = "acc{}";
    c.projectId = "p\"1";
    RestApiProxy proxy;
    ASSERT_EQ(0, proxy.init(c));
    pt::ptree tree;
    std::istringstream in(proxy.tokenRequestBody);
    ASSERT_NO_THROW(pt::read_json(in, tree)) << proxy.tokenRequestBody;
    EXPECT_EQ(c.user, tree.get<std::string>("auth.identity.password.user.name"));
    EXPECT_EQ(c.password, tree.get<std::string>("auth.identity.password.user.password"));
    EXPECT_EQ(c.account, tree.get<std::string>("auth.identity.password.user.domain.name"));
    EXPECT_EQ(c.projectId, tree.get<std::string>("auth.scope.project.id"));
    EXPECT_EQ("password", tree.get_child("auth.identity.methods").front().second.data());
}

// A CA file that cannot serve as the trust store fails init in both modes
// before any request (the identity service of token mode is not even asked),
// and says why; a readable PEM file is handed to the client.
TEST(ProxyInit, SslCaFileIsCheckedBeforeAnyRequest) {
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    ScopedEnv env("VORN_IDENTITY_HOST", closed.c_str());
    TempDir dir;
    const std::string fifo = dir.file("fifo.pem"), huge = dir.file("huge.pem");
    writeFile(huge, "");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600) + truncate(huge.c_str(), 17 << 20)); // sparse
    const struct {
        std::string path;
        const char* problem; // empty: usable
    } rows[] = {
        {"/nonexistent-dir/ca.pem", "No such file or directory"},
        {REST_VECTOR_DIR, "Is a directory"},
        {"/dev/null", "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {fifo, "is not a regular file"}, // opening it to read would wait for a writer
        {huge, "is larger than 16 MiB"},
        {REST_VECTOR_DIR "/status_no_query.json", "holds no PEM certificate"},
        {VORN_UNRELATED_CA_FILE, ""},
    };
    alarm(60); // a check that blocks ends the test rather than hang it
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(r.problem, caFileProblem(r.path));
        for (int mode : {1, 0}) {
            RestApiConf c = akskConf();
            c.authMode = mode;
            c.caFile = r.path;
            RestApiProxy proxy;
            CallError error;
            const int ret = proxy.init(c, &error);
            if (r.problem[0] == '\0') {
                EXPECT_EQ(r.path, proxy.httpClient.caFile);
                // Token mode then asks the (closed) identity service.
                EXPECT_EQ(mode == 1 ? 0 : 7, ret);
                continue;
            }
            EXPECT_EQ(77, ret); // CURLE_SSL_CACERT_BADFILE
            EXPECT_EQ(CallError::SETTING, error.kind);
            EXPECT_EQ(77, error.code);
            EXPECT_EQ("SSLCA file " + r.path + ": " + r.problem, error.text);
            EXPECT_EQ("", proxy.httpClient.caFile);
        }
    }
    alarm(0);
}

TEST(ProxyInit, PlainValuesFillTheTemplateExactly) {
    RestApiProxy proxy;
    ASSERT_EQ(0, proxy.init(akskConf()));
    EXPECT_EQ("{\"auth\":{\"identity\":{\"methods\":[\"password\"],\"password\":{\"user\":{"
              "\"name\":\"u\","
              "\"password\":\"pw\",\"domain\":{\"name\":\"acc\"}}}},\"scope\":{\"project\":{\"id\":"
              "\"proj1\"}}}}",
              proxy.tokenRequestBody);
}

TEST(TokenExpiry, ReadAsUtc) {
    RestApiProxy proxy;
    EXPECT_EQ(0, proxy.tokenExpiry);
    EXPECT_TRUE(proxy.getTokenExpireTime(
        R"({"token":{"expires_at":"2030-01-02T03:04:05.123000Z","methods":["password"]}})"));
    EXPECT_EQ(1893553445, proxy.tokenExpiry);
    EXPECT_TRUE(proxy.getTokenExpireTime(R"({"token":{"expires_at":"1970-01-01T00:00:10Z"}})"));
    EXPECT_EQ(10, proxy.tokenExpiry);
}

TEST(TokenExpiry, UnreadableAnswersKeepThePreviousValue) {
    LogCapture log;
    RestApiProxy proxy;
    proxy.tokenExpiry = 777;
    const struct {
        std::string body;
        const char* problem;
    } cases[] = {
        {"not json", "at line 1"},
        {R"({"token":{}})", "No such node (expires_at)"},
        {R"({"expires_at":"2030-01-02T03:04:05Z"})", "No such node (token)"},
        {R"({"token":{"expires_at":"2030-01-02"}})", "token.expires_at is not a time: 2030-01-02"},
        {R"({"token":{"expires_at":"garbage"}})", "token.expires_at is not a time: garbage"},
        {R"({"token":{"expires_at":"-2147483648-99-99T99:99:99Z"}})",
         "token.expires_at is not a time"},
        {"{\"token\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}",
         "nesting too deep"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(proxy.getTokenExpireTime(c.body, &problem)) << c.body.substr(0, 60);
        EXPECT_NE(std::string::npos, problem.find(c.problem)) << problem;
    }
    EXPECT_EQ(4u, log.count("navixrest::RestApiProxy::getTokenExpireTime][Parser json error, "));
    EXPECT_EQ(777, proxy.tokenExpiry);
    EXPECT_TRUE(log.contains("Get Token Expire time: 2030-01-02"));
}

// Renewal starts a minute before the expiry, or at half the life of a token
// that lives under two minutes; an expired token is always renewed.
TEST(TokenRenewal, TimingRule) {
    const int64_t expiry = 1000000000000LL; // ms
    const struct {
        int64_t remainingMs;
        int64_t lifetimeMs;
        bool renew;
    } cases[] = {
        {3600000, 3600000, false},
        {60001, 3600000, false},
        {60000, 3600000, false},
        {59999, 3600000, true},
        {1, 3600000, true},
        {0, 3600000, true},
        {-5000, 3600000, true},
        {60000, 120000, false},
        {59999, 120000, true},
        {59999, 119998, false},
        {59998, 119998, true},
        {2000, 4000, false},
        {1999, 4000, true},
        {0, 4000, true},
        {1, 0, false},
        {0, 0, true},
        {1, -10, false},
        {5000000, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.renew, tokenNeedsRenewal(expiry - c.remainingMs, expiry, c.lifetimeMs))
            << c.remainingMs << " of " << c.lifetimeMs;
    }
}

TEST(IdentityRefusal, ReasonFromTheErrorBody) {
    const std::string a996(996, 'a'), cut = "\xE2\x80\xA6";
    const struct {
        int32_t status;
        std::string body;
        std::string reason;
    } cases[] = {
        {401,
         R"({"error":{"code":401,"title":"Unauthorized","message":"The username or password is wrong."}})",
         "Identity service answered 401: The username or password is wrong."},
        {401, R"({"error_code":"VKL.0401","error_msg":"Locked"})",
         "Identity service answered 401: Locked"},
        {403, R"({"message":"forbidden"})", "Identity service answered 403: forbidden"},
        {400, R"({"error":"invalid_grant"})", "Identity service answered 400: invalid_grant"},
        {200, "{}", "Identity service answered 200: {}"},
        {502, "<html>\r\n<b>Bad\tGateway</b>\n</html>",
         "Identity service answered 502: <html>  <b>Bad Gateway</b> </html>"},
        {500, "", "Identity service answered 500"},
        {500, a996 + "aaaaa", "Identity service answered 500: " + a996 + "a" + cut},
        // A cut never splits a UTF-8 character.
        {401, a996 + "\xc3\xbc\xc3\xbc" + "bb", "Identity service answered 401: " + a996 + cut},
        // A refusal that quotes the token request: the password is masked
        // before the line breaks go and before the cut.
        {401, "{\"message\":\"bad: {\\\"password\\\":\\\"pw\\\\n1\\\"}\"}",
         "Identity service answered 401: bad: {\"password\":\"****\"}"},
        {401, "pw\n1" + a996 + "aaaaa",
         "Identity service answered 401: ****" + a996.substr(3) + cut},
    };
    NavixSecretSet secrets;
    secrets.add("pw\n1");
    for (const auto& c : cases)
        EXPECT_EQ(c.reason, identityRefusalReason(c.status, c.body)) << c.body;
}

TEST(HostOfUrl, HostAndPortOnly) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://127.0.0.1:1/v1.0/p/jobs/j?current-page=1&page-size=100", "127.0.0.1:1"},
        {"https://vkl.r.orvelocloud.com/v1.0/p", "vkl.r.orvelocloud.com"},
        {"https://user:secret@gw.example:8443/x", "gw.example:8443"},
        {"https://[::1]:8443/v3/auth/tokens", "[::1]:8443"},
        {"https://bad host:1/x", "bad host:1"},
        {"https://u:pw@bad host/x?q", "bad host"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.host, hostOfUrl(c.url)) << c.url;
}

TEST(TokenMode, UnreachableIdentityServiceFailsInit) {
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    ScopedEnv env("VORN_IDENTITY_HOST", closed.c_str());
    LogCapture log;
    RestApiConf c = akskConf();
    c.authMode = 0;
    RestApiProxy proxy;
    CallError error;
    EXPECT_EQ(7, proxy.init(c, &error)); // CURLE_COULDNT_CONNECT
    EXPECT_TRUE(proxy.token.empty());
    EXPECT_EQ(CallError::TRANSPORT, error.kind);
    EXPECT_EQ(7, error.code);
    EXPECT_EQ(closed, error.host);
    EXPECT_NE(std::string::npos, error.text.find("127.0.0.1")) << error.text; // libcurl's detail
    EXPECT_TRUE(
        log.contains("navixrest::RestApiProxy::getToken][HttpClient call getToken error, ret = 7"));
    EXPECT_TRUE(log.contains("curl_easy_perform() failed: "));
    // The token request body is logged with its password hidden.
    EXPECT_TRUE(log.contains("\"password\":\"****\""));
    EXPECT_FALSE(log.contains("\"pw\""));
}

TEST(TokenMode, TokenIsRenewedAMinuteBeforeItsExpiry) {
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    ScopedEnv env("VORN_IDENTITY_HOST", closed.c_str());
    RestApiConf c = akskConf();
    c.authMode = 1;
    RestApiProxy proxy;
    ASSERT_EQ(0, proxy.init(c));
    proxy.token = "old";
    proxy.tokenLifetimeMs = 3600 * 1000;
    proxy.tokenExpiry = static_cast<int64_t>(std::time(nullptr)) + 100;
    {
        LogCapture log;
        std::string current;
        EXPECT_EQ(0, proxy.isTokenExpire(current));
        EXPECT_EQ("old", current);
        EXPECT_EQ(0u, log.count("getToken error"));
    }
    proxy.tokenExpiry = static_cast<int64_t>(std::time(nullptr)) + 30;
    {
        // The renewal fails (nothing listens): no token to send, and why.
        LogCapture log;
        std::string current = "untouched";
        CallError error;
        EXPECT_EQ(7, proxy.isTokenExpire(current, &error));
        EXPECT_EQ("untouched", current);
        EXPECT_EQ(CallError::TRANSPORT, error.kind);
        EXPECT_EQ(closed, error.host);
        EXPECT_EQ("old", proxy.token);
        EXPECT_EQ(1u, log.count("getToken error"));
    }
}

TEST(ProxyCall, TransportFailureLeavesResponseUnmarked) {
    RestApiConf c = akskConf();
    c.endpoint = "127.0.0.1:" + std::to_string(closedPort());
    RestApiProxy proxy;
    ASSERT_EQ(0, proxy.init(c));
    JobStatusReq req("j1");
    JobStatusResp resp;
    LogCapture log;
    EXPECT_EQ(7, proxy.call(req, resp));
    EXPECT_FALSE(resp.isSuccess);
    EXPECT_EQ(0, resp.httpStatus);
    EXPECT_TRUE(resp.message.empty());
    EXPECT_EQ(CallError::TRANSPORT, resp.error.kind);
    EXPECT_EQ(7, resp.error.code);
    EXPECT_EQ(c.endpoint, resp.error.host);
    EXPECT_FALSE(resp.error.text.empty());
    EXPECT_EQ(resp.httpResp.errorText, resp.error.text);
    EXPECT_EQ("https://" + c.endpoint + "/v1.0/proj1/jobs/j1/status", req.httpReq.url);
    EXPECT_TRUE(log.contains("navixrest::RestApiProxy::call][HttpClient call error, ret = 7"));
    EXPECT_TRUE(log.contains("Rest call https://" + c.endpoint + "/v1.0/proj1/jobs/j1/status"));
}

TEST(ProxySign, HeadersOfASignedRequest) {
    RestApiConf c = akskConf();
    c.endpoint = "127.0.0.1:8443";
    RestApiProxy proxy;
    ASSERT_EQ(0, proxy.init(c));
    GetJobResuleReq req("j1", 2);
    req.httpReq.headers["Content-Type"] = "application/json";
    req.httpReq.headers["X-Project-Id"] = "proj1";
    EXPECT_EQ(0, proxy.signRequest(req));
    const HeaderMap& h = req.httpReq.headers;
    ASSERT_EQ(5u, h.size());
    EXPECT_EQ("127.0.0.1:8443", h.at("Host"));
    const std::string date = h.at("X-Sdk-Date");
    ASSERT_EQ(16u, date.size());
    EXPECT_EQ('T', date[8]);
    EXPECT_EQ('Z', date[15]);
    const std::string& auth = h.at("Authorization");
    EXPECT_EQ(
        0u,
        auth.find(
            "SDK-HMAC-SHA256 Credential=AKID/" + date.substr(0, 8) +
            "/region-7/vkl/sdk_request, SignedHeaders=content-type;host;x-project-id;x-sdk-date, "
            "Signature="));
    // The signature is that of the relative path split at "?".
    std::string expected;
    HeaderMap signedHeaders = h;
    signedHeaders.erase("Authorization");
    proxy.aksk.sign("/v1.0/proj1/jobs/j1", "GET", "current-page=2&page-size=100", signedHeaders, "",
                    date, expected);
    EXPECT_EQ(expected, auth);
    EXPECT_EQ("/jobs/j1?current-page=2&page-size=100", req.httpReq.url);
}

// Operators filter the log by level, so each entry's level is part of what
// the library promises: failures at ERROR, progress at INFO, wire detail at
// DEBUG.
TEST(LogLevels, EntriesOfCallsAndTheirFailures) {
    using namespace log4cplus;
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    ScopedEnv env("VORN_IDENTITY_HOST", closed.c_str());
    LogCapture log;
    {
        RestApiConf c = akskConf();
        c.endpoint = closed;
        RestApiProxy proxy(closed);
        ASSERT_EQ(0, proxy.init(c));
        JobStatusReq req("j1");
        JobStatusResp resp;
        ASSERT_EQ(7, proxy.call(req, resp));
    }
    {
        RestApiConf c = akskConf();
        c.authMode = 0;
        RestApiProxy proxy;
        ASSERT_EQ(7, proxy.init(c));
        std::string current;
        proxy.isTokenExpire(current);
        proxy.getTokenExpireTime(R"({"token":{"expires_at":"2030-01-02T03:04:05Z"}})");
        proxy.getTokenExpireTime("{");
    }
    JobStatusResp unreadable;
    unreadable.httpResp.body = "x";
    unreadable.parseSuccessRes();
    HttpResp resp;
    std::string line = "HTTP/1.1 200 OK\r\n";
    HttpClient::header_callback(&line[0], 1, line.size(), &resp);
    HttpClient::header_callback(nullptr, 1, 1, &resp);
    HttpClient::response_callback(&line[0], 1, line.size(), &resp);
    HttpClient::response_callback(&line[0], 1, 1, nullptr);

    const struct {
        const char* entry;
        int level;
    } expected[] = {
        {"HttpClient::HttpClient][Create client, proxy: ", INFO_LOG_LEVEL},
        {"RestApiProxy::init][Region = region-7", INFO_LOG_LEVEL},
        {"AkskAuth::sign][key: ****", INFO_LOG_LEVEL},
        {"AkskAuth::sign][canonical Request: GET", DEBUG_LOG_LEVEL},
        {"AkskAuth::sign][to Sign: SDK-HMAC-SHA256", DEBUG_LOG_LEVEL},
        {"AkskAuth::sign][signature: ****", DEBUG_LOG_LEVEL},
        {"RestApiProxy::call][Rest call https://", INFO_LOG_LEVEL},
        {"HttpClient::call][http call method 0", DEBUG_LOG_LEVEL},
        {"HttpClient::call][header: Content-Type:application/json", DEBUG_LOG_LEVEL},
        {"HttpClient::call][curl_easy_perform() failed: ", ERROR_LOG_LEVEL},
        {"RestApiProxy::call][HttpClient call error, ret = 7", ERROR_LOG_LEVEL},
        {"HttpClient::~HttpClient][Release client", DEBUG_LOG_LEVEL},
        {"HttpClient::call][Send body: {", DEBUG_LOG_LEVEL},
        {"RestApiProxy::getToken][HttpClient call getToken error, ret = 7", ERROR_LOG_LEVEL},
        {"RestApiProxy::isTokenExpire][now second: ", DEBUG_LOG_LEVEL},
        {"RestApiProxy::getTokenExpireTime][Get Token Expire time: 2030", INFO_LOG_LEVEL},
        {"RestApiProxy::getTokenExpireTime][Parser json error, ", ERROR_LOG_LEVEL},
        {"JobStatusResp::parseSuccessRes][Parser json error, ", ERROR_LOG_LEVEL},
        {"header_callback][Header format error: HTTP/1.1 200 OK", DEBUG_LOG_LEVEL},
        {"header_callback][buffer is NULL", ERROR_LOG_LEVEL},
        {"response_callback][userArg is NULL", ERROR_LOG_LEVEL},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.level, log.levelOf(e.entry)) << e.entry;
}

TEST(HttpClientLifecycle, TwoClientsOneDestroyed) {
    HttpClient* first = new HttpClient();
    HttpClient second("127.0.0.1:1");
    EXPECT_TRUE(second.useProxy);
    EXPECT_EQ("127.0.0.1:1", second.proxy);
    EXPECT_FALSE(first->useProxy);
    delete first;
    HttpClient third;
    HttpReq req;
    req.url = "https://127.0.0.1:" + std::to_string(closedPort()) + "/";
    HttpResp resp;
    EXPECT_EQ(7, third.call(0, req, resp));
    EXPECT_FALSE(resp.errorText.empty());
    // libcurl's text, cut at its buffer's end, would end in part of the password.
    HttpClient proxied("http://u:" + std::string(220, 'S') + "@127.0.0.1:abc");
    HttpResp cut;
    EXPECT_NE(0, proxied.call(0, req, cut));
    EXPECT_EQ(std::string::npos, cut.errorText.find("SSSS")) << cut.errorText;
}

} // namespace
