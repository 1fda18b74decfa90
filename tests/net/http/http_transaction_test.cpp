#include "net/http/http_transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/base/base64.h"
#include "net/http/http_limits.h"
#include "tests/helpers/scripted_server.h"

namespace movrek {
namespace {

using test::ScriptedServer;

constexpr char kOk[] = "HTTP/1.0 200 OK\r\n\r\n";
constexpr char kAgent[] = "User-Agent: Mozilla/4.0 (compatible; Movrek)\r\n";

std::string Port(const ScriptedServer& server) {
  return std::to_string(server.port());
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// --- the request head, byte for byte ---------------------------------------

struct HeadCase {
  const char* name;
  std::function<void(THttpTransaction&, const std::string& port)> setup;
  const char* url;                   // "PORT" stands for the scripted server's port
  const char* expected;              // the bytes the server must receive
  const char* read_until = nullptr;  // end of the request when it has no blank line
};

class RequestHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(RequestHead, IsSentExactly) {
  const HeadCase& c = GetParam();
  ScriptedServer server;
  if (c.read_until != nullptr) {
    server.ReadUntil(c.read_until);
  } else {
    server.ReadRequest();
  }
  server.Send(kOk).Close();
  server.Start();
  THttpTransaction http;
  const std::string port = Port(server);
  c.setup(http, port);
  EXPECT_TRUE(
      http.PerformRequest(http.Document.empty() ? "GET" : "POST", Replace(c.url, "PORT", port)))
      << http.Sock->LastErrorText;
  ASSERT_TRUE(server.WaitDone(5000)) << server.Problems();
  EXPECT_EQ(server.Received(0),
            Replace(Replace(c.expected, "PORT", port), "<UA>", std::string(kAgent) + "\r\n"));
}

const auto kNone = [](THttpTransaction&, const std::string&) {};
const auto kProxy = [](THttpTransaction& http, const std::string& port) {
  http.ProxyHost = "127.0.0.1";
  http.ProxyPort = port;
};

const std::string kAgentLine = kAgent;

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestHead,
    ::testing::Values(
        HeadCase{"Defaults", kNone, "http://127.0.0.1:PORT/p?q=1",
                 "GET /p?q=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n<UA>"},
        HeadCase{"NoPathGivesSlash", kNone, "127.0.0.1:PORT",
                 "GET / HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n<UA>"},
        HeadCase{"ProxyWithPort8080", kProxy, "http://example.test:8080/a",
                 "GET http://example.test:8080/a HTTP/1.0\r\nHost: example.test:8080\r\n<UA>"},
        HeadCase{"ProxyWritesPort80InTargetOnly", kProxy, "http://example.test/a",
                 "GET http://example.test:80/a HTTP/1.0\r\nHost: example.test\r\n<UA>"},
        HeadCase{"ProxyCredentials",
                 [](THttpTransaction& http, const std::string& port) {
                   http.ProxyHost = "127.0.0.1";
                   http.ProxyPort = port;
                   http.ProxyUser = "pu";
                   http.ProxyPass = "pp";
                 },
                 "http://example.test/",
                 "GET http://example.test:80/ HTTP/1.0\r\nHost: example.test\r\n"
                 "Proxy-Authorization: Basic cHU6cHA=\r\n<UA>"},
        HeadCase{"CredentialsFromUrl", kNone, "http://alice:s3cret@127.0.0.1:PORT/",
                 "GET / HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n"
                 "Authorization: Basic YWxpY2U6czNjcmV0\r\n<UA>"},
        HeadCase{"CredentialsFromSettings",
                 [](THttpTransaction& http, const std::string&) {
                   http.UserName = "bob";
                   http.Password = "pw";
                 },
                 "http://127.0.0.1:PORT/",
                 "GET / HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Basic Ym9iOnB3\r\n<UA>"},
        HeadCase{"OpenRange",
                 [](THttpTransaction& http, const std::string&) { http.RangeStart = 100; },
                 "http://127.0.0.1:PORT/",
                 "GET / HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nRange: bytes=100-\r\n<UA>"},
        HeadCase{"ClosedRange",
                 [](THttpTransaction& http, const std::string&) { http.RangeEnd = 99; },
                 "http://127.0.0.1:PORT/",
                 "GET / HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nRange: bytes=0-99\r\n<UA>"},
        HeadCase{"EverySettingInItsPlace",
                 [](THttpTransaction& http, const std::string&) {
                   http.Cookies = {"a=1", "b=2"};
                   http.KeepAlive = false;
                   http.Protocol = "1.1";
                   http.RangeStart = 5;
                   http.RangeEnd = 9;
                   http.UserName = "u";
                   http.Headers = {"X-Extra: 1"};
                 },
                 "http://127.0.0.1:PORT/*",
                 "GET * HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Basic dTo=\r\n"
                 "Connection: close\r\nCookie: a=1; b=2\r\nRange: bytes=5-9\r\n"
                 "User-Agent: Mozilla/4.0 (compatible; Movrek)\r\nX-Extra: 1\r\n\r\n"},
        HeadCase{"SmallBodyFollowsTheHead",
                 [](THttpTransaction& http, const std::string&) {
                   http.Document = "x=1";
                   http.MimeType = "application/x-www-form-urlencoded";
                   http.UserAgent.clear();
                   http.AddPortNumberToHost = false;
                 },
                 "http://127.0.0.1:PORT/form",
                 "POST /form HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\n"
                 "x=1"},
        HeadCase{"Version09SendsTheRequestLineOnly",
                 [](THttpTransaction& http, const std::string&) { http.Protocol = "0.9"; },
                 "http://127.0.0.1:PORT/old", "GET /old\r\n", "\r\n"}),
    [](const ::testing::TestParamInfo<HeadCase>& p) { return std::string(p.param.name); });

TEST(RequestHeadIPv6, HostInBrackets) {
  ScriptedServer server("::1");
  server.ReadRequest().Send(kOk).Close();
  server.Start();
  THttpTransaction http;
  ASSERT_TRUE(http.PerformRequest("get", server.Url("/six"))) << http.Sock->LastErrorText;
  ASSERT_TRUE(server.WaitDone(5000));
  EXPECT_EQ(server.Received(0),
            "GET /six HTTP/1.0\r\nHost: [::1]:" + Port(server) + "\r\n" + kAgentLine + "\r\n");
}

// The head stays in Headers when the request fails before it is answered.
TEST(RequestHeadHttps, HostLineCarriesTheDefaultPort443) {
  THttpTransaction http;
  EXPECT_FALSE(http.PerformRequest("GET", "https://127.0.0.1/x"));
  EXPECT_EQ(http.RequestHeadText(),
            "GET /x HTTP/1.0\r\nHost: 127.0.0.1:443\r\n" + std::string(kAgent) + "\r\n");
}

TEST(RequestHeadHttps, ThroughAProxyUsesATunnelAndTheOriginForm) {
  ScriptedServer proxy;
  proxy.ReadUntil("\r\n\r\n").Send("HTTP/1.0 200 Connection established\r\n\r\n").Silence(2000);
  proxy.Start();
  THttpTransaction http;
  http.ProxyHost = "127.0.0.1";
  http.ProxyPort = Port(proxy);
  http.ProxyUser = "pu";
  http.ProxyPass = "pp";
  // Without a TLS library the handshake fails once the tunnel stands.
  EXPECT_FALSE(http.PerformRequest("GET", "https://example.test/x?y"));
  EXPECT_EQ(http.Sock->LastErrorCode, 10091);
  EXPECT_TRUE(http.Sock->TunnelEstablished);
  EXPECT_EQ(http.TargetHost, "example.test");
  EXPECT_EQ(http.RequestHeadText(),
            "GET /x?y HTTP/1.0\r\nHost: example.test:443\r\n" + std::string(kAgent) + "\r\n");
  EXPECT_EQ(proxy.Received(0),
            "CONNECT example.test:443 HTTP/1.0\r\nProxy-Authorization: Basic cHU6cHA=\r\n\r\n");
}

TEST(RequestBody, LargeBodyIsSentAfterTheHead) {
  ScriptedServer server;
  server.ReadRequest().Send(kOk).Close();
  server.Start();
  THttpTransaction http;
  const std::string body = test::PatternBytes(200000);
  http.Document = body;
  ASSERT_TRUE(http.PerformRequest("PUT", server.Url("/up")));
  ASSERT_TRUE(server.WaitDone(5000));
  EXPECT_EQ(http.UploadSize, 200000);
  const std::string received = server.Received(0);
  ASSERT_GE(received.size(), body.size());
  EXPECT_EQ(received.substr(received.size() - body.size()), body);
  EXPECT_NE(received.find("Content-Length: 200000\r\n\r\n"), std::string::npos);
}

// --- responses ---------------------------------------------------------------

struct ResponseCase {
  const char* name;
  std::string response;  // sent whole, then the server closes
  bool ok;
  int32_t code;
  std::string reason;
  std::string document;
  std::string method = "GET";
  std::string mime = "text/html";
  int32_t download_size = -1;  // -1: not checked
};

class Response : public ::testing::TestWithParam<ResponseCase> {};

// Every response is served whole, in 1-byte pieces and in 7-byte pieces, so
// that each line and block boundary also falls between two receive calls.
TEST_P(Response, IsReadAsFramed) {
  const ResponseCase& c = GetParam();
  for (size_t piece : {size_t{0}, size_t{1}, size_t{7}}) {
    SCOPED_TRACE(piece);
    ScriptedServer server;
    server.ReadRequest();
    if (piece == 0) {
      server.Send(c.response);
    } else {
      server.SendSplit(c.response, piece, 0);
    }
    server.Close();
    server.Start();
    THttpTransaction http;
    EXPECT_EQ(http.PerformRequest(c.method, server.Url("/")), c.ok) << http.Sock->LastErrorText;
    EXPECT_EQ(http.ResultCode, c.code);
    EXPECT_EQ(http.ResultString, c.reason);
    EXPECT_EQ(http.Document, c.document);
    EXPECT_EQ(http.MimeType, c.mime);
    if (c.download_size >= 0) {
      EXPECT_EQ(http.DownloadSize, c.download_size);
    }
    server.WaitDone(5000);
  }
}

const std::string k26 = "abcdefghijklmnopqrstuvwxyz";
const std::string kEarlyHints = "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n";

std::string Times(const std::string& part, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += part;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Response,
    ::testing::Values(
        ResponseCase{"Counted",
                     "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n"
                     "helloEXTRA",
                     true, 200, "OK", "hello", "GET", "text/plain", 5},
        ResponseCase{"UntilClose", "HTTP/1.0 200 OK\r\n\r\nall of it\r\nand more", true, 200, "OK",
                     "all of it\r\nand more", "GET", "text/html", 0},
        ResponseCase{"LengthWithoutBlankIsNoLength",
                     "HTTP/1.0 200 OK\r\nContent-Length:5\r\n\r\nhelloEXTRA", true, 200, "OK",
                     "helloEXTRA"},
        ResponseCase{"ChunkedWithExtension",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;name=v\r\n" + k26 +
                         "\r\n3 \r\nabc\r\n0\r\nTrailer: x\r\n\r\n",
                     true, 200, "OK", k26 + "abc", "GET", "text/html", 3},
        ResponseCase{"ChunkedWinsOverLaterLength",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n"
                     "4\r\nwxyz\r\n0\r\n\r\n",
                     true, 200, "OK", "wxyz"},
        ResponseCase{"ChunkedWinsOverEarlierLength",
                     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ntransfer-encoding: Chunked\r\n\r\n"
                     "4\r\nwxyz\r\n0\r\n\r\n",
                     true, 200, "OK", "wxyz"},
        ResponseCase{
            "Interim100IsSkipped",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 Fine\r\nContent-Length: 2\r\n\r\nok", true,
            200, "Fine", "ok"},
        ResponseCase{"EarlyHintsAndTheirLinksAreDropped",
                     kEarlyHints + "HTTP/1.1 200 Fine\r\nContent-Length: 2\r\n\r\nok", true, 200,
                     "Fine", "ok"},
        ResponseCase{"SixteenInterimAnswersOfAnyCode",
                     Times(kEarlyHints + "HTTP/1.1 102 Processing\r\n\r\n", 8) +
                         "HTTP/1.1 200 Fine\r\nContent-Length: 2\r\n\r\nok",
                     true, 200, "Fine", "ok"},
        ResponseCase{"SwitchingProtocolsIsFinal",
                     "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", true, 101,
                     "Switching Protocols", ""},
        ResponseCase{"NoStatusLine", "<html>hi\nrest</html>", true, 0, "",
                     "<html>hi\r\nrest</html>"},
        ResponseCase{"NoReasonPhrase", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", true, 200, "",
                     "x"},
        ResponseCase{"ErrorStatus", "HTTP/1.0 404 Not Found\r\n\r\nmissing", true, 404, "Not Found",
                     "missing"},
        ResponseCase{"NoContentReadsNoBody",
                     "HTTP/1.0 204 No Content\r\nContent-Length: 5\r\n\r\nhello", true, 204,
                     "No Content", ""},
        ResponseCase{"NotModifiedReadsNoBody",
                     "HTTP/1.0 304 Not Modified\r\nContent-Length: 5\r\n\r\nhello", true, 304,
                     "Not Modified", ""},
        ResponseCase{"HeadReadsNoBody", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true,
                     200, "OK", "", "HEAD"},
        ResponseCase{"LowerCaseHeadReadsTheBody",
                     "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, 200, "OK", "hello",
                     "head"},
        ResponseCase{"HeadWithLengthBeyond32BitsReadsNoBody",
                     "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n", true, 200, "OK", "",
                     "HEAD"}),
    [](const ::testing::TestParamInfo<ResponseCase>& p) { return std::string(p.param.name); });

// --- hostile answers ----------------------------------------------------------

// What a server can send to make the client hold memory without end or take
// part of a page for all of it. Each answer ends as stated while the head and
// the document stay within the bound.
struct HostileCase {
  const char* name;
  std::string answer;  // sent after the request, then the server closes
  bool ok;
  int32_t error;  // Sock->LastErrorCode
  std::string document;
  bool expect = false;  // a request body sent under "Expect: 100-continue"
};

std::string Repeated(const std::string& part, size_t total) {
  std::string text;
  text.reserve(total + part.size());
  while (text.size() < total) text += part;
  return text;
}

constexpr size_t kHostileMemoryBound = kMaxHeadBytes + (size_t{64} << 10);

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsAsFramedWithinTheMemoryBound) {
  const HostileCase& c = GetParam();
  ScriptedServer server;
  if (c.expect) {
    server.ReadUntil("\r\n\r\n");  // the body waits for an interim answer
  } else {
    server.ReadRequest();
  }
  server.Send(c.answer).Close();
  server.Start();
  THttpTransaction http;
  if (c.expect) {
    http.Protocol = "1.1";
    http.Status100 = true;
    http.Document = "body";
  }
  EXPECT_EQ(http.PerformRequest("GET", server.Url("/")), c.ok) << http.Sock->LastErrorText;
  EXPECT_EQ(http.Sock->LastErrorCode, c.error) << http.Sock->LastErrorText;
  EXPECT_EQ(http.Document, c.document);
  size_t head = 0;
  for (const std::string& line : http.Headers) head += line.size() + 2;
  EXPECT_LE(head, kHostileMemoryBound);
  EXPECT_LE(http.Document.capacity(), kHostileMemoryBound);
}

const std::string kInterim = "HTTP/1.1 100 Continue\r\n\r\n";
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Answers, Hostile,
    ::testing::Values(
        HostileCase{"EndlessInterimAnswers", Repeated(kInterim, 3u << 20), false, 10040, ""},
        HostileCase{"SeventeenEarlyHints", Times(kEarlyHints, 17) + "HTTP/1.1 200 OK\r\n\r\n",
                    false, 10040, ""},
        HostileCase{"EndlessInterimAnswersAfterExpect", Repeated(kInterim, 3u << 20), false, 10040,
                    "", true},
        HostileCase{"EndlessBlankLinesBeforeTheStatus", Repeated("\r\n", 3u << 20), false, 10055,
                    ""},
        HostileCase{"CountedCutShort", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello", false,
                    10054, ""},
        HostileCase{"ChunkCutShort", kChunkedHead + "5\r\nhel", false, 10054, ""},
        HostileCase{"ChunkedWithoutLastChunk", kChunkedHead + "5\r\nhello\r\n", false, 10054,
                    "hello"},
        HostileCase{"LengthBeyond32Bits",
                    "HTTP/1.0 200 OK\r\nContent-Length: 4294967297\r\n\r\nshort", false, 10040, ""},
        HostileCase{"NegativeLengthIsNoLength",
                    "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nshort", true, 0, "short"},
        HostileCase{"ChunkedWinsOverALengthBeyond32Bits",
                    "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\nTransfer-Encoding: "
                    "chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
                    true, 0, "ab"},
        HostileCase{"MalformedChunkSize", kChunkedHead + "5\r\nhello\r\nzz\r\nmore", false, 10022,
                    "hello"},
        HostileCase{"ChunkSizeBeyond32Bits", kChunkedHead + "2\r\nab\r\nFFFFFFFFFFFF\r\nxyz", false,
                    10040, "ab"}),
    [](const ::testing::TestParamInfo<HostileCase>& p) { return std::string(p.param.name); });

TEST(Response, InterimLinesStayAboveTheFinalHead) {
  ScriptedServer server;
  server.ReadRequest()
      .Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
      .Close();
  server.Start();
  THttpTransaction http;
  ASSERT_TRUE(http.PerformRequest("GET", server.Url("/")));
  const std::vector<std::string> expected = {"HTTP/1.1 100 Continue", "HTTP/1.1 200 OK",
                                             "Content-Length: 0", ""};
  EXPECT_EQ(http.Headers, expected);
}

TEST(Response, AnnouncedLengthCommitsNoMemoryUpFront) {
  // 2 GiB announced, 10 bytes sent: the document must not reserve the size.
  ScriptedServer server;
  server.ReadRequest().Send("HTTP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\n0123456789");
  server.Close();
  server.Start();
  THttpTransaction http;
  EXPECT_FALSE(http.PerformRequest("GET", server.Url("/")));
  EXPECT_EQ(http.Sock->LastErrorCode, 10054);
  EXPECT_LT(http.Document.capacity(), size_t{64} << 20);
}

TEST(Response, LargeCountedBodyIsHeldOnceWithoutSlack) {
  // Beyond the trust threshold the room for the rest is taken whole: the
  // document ends exactly as large as the body instead of doubled.
  const size_t size = (40u << 20) + 123;
  ScriptedServer server;
  server.ReadRequest()
      .Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")
      .SendLarge(size)
      .Close();
  server.Start();
  THttpTransaction http;
  ASSERT_TRUE(http.PerformRequest("GET", server.Url("/big"))) << http.Sock->LastErrorText;
  ASSERT_EQ(http.Document.size(), size);
  EXPECT_EQ(http.Document.capacity(), size);
  EXPECT_TRUE(http.Document == test::PatternBytes(size));
}

TEST(Response, ManySmallChunksAppendInLinearTime) {
  // 8 MiB in 1 KiB chunks: growing the document to each chunk's exact end
  // would copy it thousands of times over.
  const size_t chunk = 1024;
  const size_t count = 8192;
  const std::string data = test::PatternBytes(chunk * count);
  std::string body;
  for (size_t i = 0; i < count; ++i) body += "400\r\n" + data.substr(i * chunk, chunk) + "\r\n";
  ScriptedServer server;
  server.ReadRequest()
      .Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + body + "0\r\n\r\n")
      .Close();
  server.Start();
  THttpTransaction http;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(http.PerformRequest("GET", server.Url("/chunks"))) << http.Sock->LastErrorText;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(http.Document == data);
  EXPECT_LE(http.Document.capacity(), 2 * data.size());
}

// --- failures ----------------------------------------------------------------

TEST(Failure, ServerClosingAfterTheRequestIsAReset) {
  ScriptedServer server;
  server.ReadRequest().Close();
  server.Start();
  THttpTransaction http;
  EXPECT_FALSE(http.PerformRequest("GET", server.Url("/")));
  EXPECT_EQ(http.Sock->LastErrorCode, 10054);
  EXPECT_EQ(http.Sock->LastErrorText, "Connection reset by peer");
  EXPECT_EQ(http.ResultCode, 500);
  EXPECT_TRUE(http.ConnectedHost.empty());
}

TEST(Failure, BodyBreakingOffFailsButKeepsTheCookies) {
  ScriptedServer server;
  server.ReadRequest()
      .Send("HTTP/1.0 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 10\r\n\r\n")
      .Close();
  server.Start();
  THttpTransaction http;
  EXPECT_FALSE(http.PerformRequest("GET", server.Url("/")));
  EXPECT_EQ(http.Sock->LastErrorCode, 10054);
  EXPECT_EQ(http.ResultCode, 200);
  EXPECT_EQ(http.Document, "");
  // Cookies of a response whose body broke off are still kept.
  EXPECT_EQ(http.Cookies, std::vector<std::string>{"s=1"});
}

TEST(Failure, StalledBodyTimesOutWithTheCompleteBlocks) {
  ScriptedServer server;
  const std::string body = test::PatternBytes(200000);
  server.ReadRequest()
      .Send("HTTP/1.0 200 OK\r\nContent-Length: 200000\r\n\r\n" + body.substr(0, 150000))
      .Silence(3000)
      .Close();
  server.Start();
  THttpTransaction http;
  http.Timeout = 300;
  EXPECT_FALSE(http.PerformRequest("GET", server.Url("/")));
  EXPECT_EQ(http.Sock->LastErrorCode, 10060);
  EXPECT_EQ(http.DownloadSize, 200000);
  EXPECT_EQ(http.Document, body.substr(0, 2 * 65536));
}

TEST(Failure, StalledHeadTimesOut) {
  ScriptedServer server;
  server.ReadRequest().Send("HTTP/1.0 200 OK\r\nServer: x").Silence(2000).Close();
  server.Start();
  THttpTransaction http;
  http.Timeout = 200;
  EXPECT_FALSE(http.PerformRequest("GET", server.Url("/")));
  EXPECT_EQ(http.Sock->LastErrorCode, 10060);
  EXPECT_EQ(http.Headers, std::vector<std::string>{"HTTP/1.0 200 OK"});
}

TEST(Failure, HeadLinesAreBoundedWhateverThePeerSends) {
  // A header line that never ends, and endless header lines of legal length:
  // both fail with 10055 once the bound is passed, holding no more than it.
  const std::string endless_line = "X-Long: " + std::string(4 << 20, 'a');
  std::string many_lines;
  for (int i = 0; many_lines.size() < (4u << 20); ++i) {
    many_lines += "X-" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
  }
  for (const std::string& head : {endless_line, many_lines}) {
    ScriptedServer server;
    server.ReadRequest().Send("HTTP/1.0 200 OK\r\n" + head).Close();
    server.Start();
    THttpTransaction http;
    http.Sock->MaxLineLength = 0;
    EXPECT_FALSE(http.PerformRequest("GET", server.Url("/")));
    EXPECT_EQ(http.Sock->LastErrorCode, 10055);
    EXPECT_EQ(http.Sock->MaxLineLength, 0);  // the owner's setting comes back
    size_t kept = 0;
    for (const std::string& line : http.Headers) kept += line.size();
    EXPECT_LE(kept, size_t{2} << 20);
  }
}

TEST(Response, FirstLineLongerThanAnyHeadLineStartsAHeadlessBody) {
  // Without a status line the answer is all body, however long its first
  // line: the bound on head lines must not cut it off.
  const std::string page = "<html>" + std::string(200000, 'x') + "</html>\nrest";
  ScriptedServer server;
  server.ReadRequest().Send(page).Close();
  server.Start();
  THttpTransaction http;
  ASSERT_TRUE(http.PerformRequest("GET", server.Url("/"))) << http.Sock->LastErrorText;
  EXPECT_EQ(http.ResultCode, 0);
  EXPECT_TRUE(http.Headers.empty());
  EXPECT_TRUE(http.Document == page);
}

TEST(Failure, RefusedConnection) {
  THttpTransaction http;
  EXPECT_FALSE(http.PerformRequest(
      "GET", "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/"));
  EXPECT_EQ(http.Sock->LastErrorCode, 10061);
  EXPECT_EQ(http.ResultCode, 500);
  EXPECT_TRUE(http.ConnectedHost.empty());
}

TEST(Failure, HttpsWithoutTlsLibrary) {
  ScriptedServer server;
  server.Close();
  server.Start();
  THttpTransaction http;
  EXPECT_FALSE(http.PerformRequest("GET", "https://127.0.0.1:" + Port(server) + "/"));
  EXPECT_EQ(http.Sock->LastErrorCode, 10091);
  EXPECT_EQ(http.Sock->LastErrorText, "SSL/TLS support is not compiled!");
}

// --- state across requests -----------------------------------------------------

TEST(Cookies, AreCapturedReplacedRemovedAndSent) {
  ScriptedServer server;
  server.ReadRequest()
      .Send(
          "HTTP/1.0 200 OK\r\nSet-Cookie: a=1; Path=/\r\nset-cookie: flag\r\n"
          "SET-COOKIE:b = two ; HttpOnly\r\n\r\n")
      .Close();
  server.NextConnection();
  server.ReadRequest().Send("HTTP/1.0 200 OK\r\nSet-Cookie: A=\r\nSet-Cookie: B=3\r\n\r\n").Close();
  server.NextConnection();
  server.ReadRequest().Send(kOk).Close();
  server.Start();
  THttpTransaction http;
  ASSERT_TRUE(http.PerformRequest("GET", server.Url("/")));
  EXPECT_EQ(http.Cookies, (std::vector<std::string>{"a=1", "flag=flag", "b=two"}));
  http.ResetState();
  ASSERT_TRUE(http.PerformRequest("GET", server.Url("/")));
  EXPECT_EQ(http.Cookies, (std::vector<std::string>{"flag=flag", "B=3"}));
  http.ResetState();
  ASSERT_TRUE(http.PerformRequest("GET", server.Url("/")));
  ASSERT_TRUE(server.WaitDone(5000));
  EXPECT_NE(server.Received(1).find("\r\nCookie: a=1; flag=flag; b=two\r\n"), std::string::npos);
  EXPECT_NE(server.Received(2).find("\r\nCookie: flag=flag; B=3\r\n"), std::string::npos);
}

TEST(Reuse, Version11KeepsTheConnectionUnlessTheServerCloses) {
  ScriptedServer server;
  server.ReadRequest()
      .Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none")
      .ReadRequest()
      .Send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\ntwo")
      .Close();
  server.NextConnection();
  server.ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nthree").Close();
  server.Start();
  THttpTransaction http;
  http.Protocol = "1.1";
  for (const char* expected : {"one", "two", "three"}) {
    http.ResetState();
    ASSERT_TRUE(http.PerformRequest("GET", server.Url("/"))) << http.Sock->LastErrorText;
    EXPECT_EQ(http.Document, expected);
  }
  ASSERT_TRUE(server.WaitDone(5000));
  EXPECT_EQ(server.Connections(), 2u);
}

// Only an answer read to the end its framing gives leaves a connection that
// can carry the next request; a server that stops after the last chunk's
// size line is not waited for.
TEST(Reuse, OnlyACompletelyFramedAnswerLeavesTheConnectionReusable) {
  struct Case {
    const char* name;
    std::string answer;
    bool answered;
    bool reusable;
  };
  const Case cases[] = {
      {"counted", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true, true},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", true, true},
      {"chunked with trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX: y\r\n\r\n", true,
       true},
      {"chunked without its last line",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n", true, false},
      {"close among options",
       "HTTP/1.1 200 OK\r\nConnection: keep-alive,close\r\nContent-Length: 2\r\n\r\nok", true,
       false},
      {"close without blank", "HTTP/1.1 200 OK\r\nConnection:close\r\nContent-Length: 2\r\n\r\nok",
       true, false},
      {"1.0 answer", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", true, false},
      {"until close", "HTTP/1.1 200 OK\r\n\r\nok", true, false},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nok", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    // The connection stays open a while: only the framing can end the answer.
    server.ReadRequest().Send(c.answer).Silence(300).Close();
    server.Start();
    THttpTransaction http;
    http.Protocol = "1.1";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(http.PerformRequest("GET", server.Url("/")), c.answered);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(http.ConnectionReusable(), c.reusable);
  }
}

// What the server sends on a connection after a complete answer, while it
// waits for the next request, is no answer to it: the connection is closed
// and the request goes on a new one.
TEST(Reuse, AConnectionWithLateBytesOrACloseIsNotReused) {
  const std::pair<const char*, std::string> cases[] = {
      {"a late answer", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstale"},
      {"a late body of a 204", "stale"},
      {"a close", ""},
  };
  for (const auto& [name, late] : cases) {
    SCOPED_TRACE(name);
    ScriptedServer server;
    const bool no_content = std::string(name).find("204") != std::string::npos;
    server.ReadRequest().Send(no_content ? "HTTP/1.1 204 No Content\r\n\r\n"
                                         : "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
    server.Pause(50);
    if (late.empty()) {
      server.Close();
    } else {
      server.Send(late).Silence(300);
    }
    server.NextConnection().ReadRequest();
    server.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo").Close();
    server.Start();
    THttpTransaction http;
    http.Protocol = "1.1";
    ASSERT_TRUE(http.PerformRequest("GET", server.Url("/")));
    ASSERT_TRUE(http.ConnectionReusable());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    http.ResetState();
    ASSERT_TRUE(http.PerformRequest("GET", server.Url("/")));
    EXPECT_EQ(http.Document, "two");
    EXPECT_EQ(server.Connections(), 2u);
  }
}

TEST(StatusEvents, FollowTheTransactionFromCloseToClose) {
  ScriptedServer server;
  server.ReadRequest().Send("HTTP/1.0 200 OK\r\n\r\nbody").Close();
  server.Start();
  std::vector<std::string> events;  // outlives the transaction, whose close reports too
  THttpTransaction http;
  http.Sock->OnStatus = [&events](TBlockSocket*, THookSocketReason reason,
                                  const std::string& value) {
    // Waits and read counts depend on timing; the order of the rest does not.
    if (reason != HR_CanRead && reason != HR_ReadCount) {
      events.push_back(std::to_string(reason) + " " + value);
    }
  };
  ASSERT_TRUE(http.PerformRequest("GET", server.Url("/")));
  const std::string target = "127.0.0.1:" + Port(server);
  const std::vector<std::string> expected = {
      "3 ",  // the close that opens every new connection
      "0 " + target,
      "1 " + target,
      "2 IPv4",
      "5 " + target,
      "11 " + std::to_string(server.Received(0).size()),
      "13 10054,Connection reset by peer",  // the end of a body read until close
      "3 "};
  EXPECT_EQ(events, expected);
}

// --- Expect: 100-continue ----------------------------------------------------

void PrepareExpectRequest(THttpTransaction& http) {
  http.Protocol = "1.1";
  http.Status100 = true;
  http.Document = "body";
}

TEST(Expect, BodyFollowsTheInterimAnswer) {
  ScriptedServer server;
  server.ReadUntil("\r\n\r\n")
      .Send("HTTP/1.1 100 Continue\r\n\r\n")
      .ReadBytes(4)
      .Send("HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok")
      .Close();
  server.Start();
  THttpTransaction http;
  PrepareExpectRequest(http);
  ASSERT_TRUE(http.PerformRequest("POST", server.Url("/e"))) << http.Sock->LastErrorText;
  EXPECT_EQ(http.ResultCode, 201);
  EXPECT_EQ(http.Document, "ok");
  EXPECT_EQ(http.UploadSize, 4);
  ASSERT_TRUE(server.WaitDone(5000));
  const std::string received = server.Received(0);
  EXPECT_NE(received.find("Content-Length: 4\r\nExpect: 100-continue\r\n\r\nbody"),
            std::string::npos);
}

TEST(Expect, FinalAnswerKeepsItsHeadAndBodyAndSkipsTheUpload) {
  ScriptedServer server;
  server.ReadUntil("\r\n\r\n")
      .Send("HTTP/1.1 417 Expectation Failed\r\nContent-Length: 3\r\nX-A: 1\r\n\r\nno!")
      .Close();
  server.Start();
  THttpTransaction http;
  PrepareExpectRequest(http);
  ASSERT_TRUE(http.PerformRequest("POST", server.Url("/e")));
  EXPECT_EQ(http.ResultCode, 417);
  EXPECT_EQ(http.Document, "no!");
  EXPECT_EQ(http.UploadSize, 0);
  const std::vector<std::string> head = {"HTTP/1.1 417 Expectation Failed", "Content-Length: 3",
                                         "X-A: 1", ""};
  EXPECT_EQ(http.Headers, head);
}

// --- small units ---------------------------------------------------------------

TEST(ParseStatusLine, SplitsCodeAndPhrase) {
  struct Case {
    const char* line;
    int32_t code;
    const char* phrase;
  };
  const Case cases[] = {
      {"HTTP/1.0 404 Not Found", 404, "Not Found"},
      {"HTTP/1.1 200", 200, ""},
      {"HTTP/1.1  301   Moved  Permanently ", 301, "Moved  Permanently"},
      {"HTTP/1.1 abc Bad", 0, "Bad"},
      {"HTTP/1.1", 0, ""},
      {"", 0, ""},
  };
  THttpTransaction http;
  for (const Case& c : cases) {
    http.ParseStatusLine(c.line);
    EXPECT_EQ(http.ResultCode, c.code) << c.line;
    EXPECT_EQ(http.ResultString, c.phrase) << c.line;
  }
}

}  // namespace
}  // namespace movrek
