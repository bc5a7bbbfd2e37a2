// THttpCli over real connections: the exact request bytes, scripted servers for what real
// ones do not do, and nginx and tinyproxy (started by the test fixtures).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net_test_support.h"
#include "zelvora/net/httpprot.h"
#include "zelvora/stream.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Runs Get; "" on success, else "<code> <message>".
std::string RunGet(THttpCli& cli) {
    try {
        cli.Get();
    } catch (const EHttpException& e) {
        return std::to_string(e.ErrorCode) + " " + e.what();
    }
    return "";
}

std::string Text(TMemoryStream& m) { return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size())); }

// A server that records each request (header and announced body) and answers it.
class RecordingPeer {
public:
    explicit RecordingPeer(std::string answer = "HTTP/1.0 200 OK\r\n\r\nok")
        : peer_([this, answer](PeerConn& c) {
              std::string req = c.ReadUntil("\r\n\r\n");
              size_t at = req.find("Content-Length: ");
              if (at != std::string::npos) req += c.Read(size_t(std::atoi(req.c_str() + at + 16)));
              {
                  std::lock_guard g(lock_);
                  requests_.push_back(req);
              }
              c.Write(answer);
          }) {}
    std::string Port() const { return peer_.PortText(); }
    std::vector<std::string> Requests() {
        std::lock_guard g(lock_);
        return requests_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> requests_;
    ScriptedPeer peer_;
};

std::string Url(const std::string& port, const std::string& path) { return "http://127.0.0.1:" + port + path; }

}  // namespace

struct RequestRow {
    const char* name;
    std::function<void(THttpCli&, const std::string& port)> setup;
    std::string (*expected)(const std::string& port);
    const char* documentName;
    THttpRequest kind;
};

void PrintTo(const RequestRow& r, std::ostream* os) { *os << r.name; }

class RequestBytes : public ::testing::TestWithParam<RequestRow> {};

TEST_P(RequestBytes, AreExactlyTheseLines) {
    const RequestRow& row = GetParam();
    RecordingPeer peer;
    THttpCli cli;
    TMemoryStream body, post;
    post.WriteBuffer("a=1&b=2", 7);
    post.SetPosition(0);
    cli.ReceiveStream = &body;
    cli.PostStream = &post;
    std::string commands;
    cli.OnCommand = [&](THttpCli*, const std::string& line) { commands += line + "\r\n"; };
    row.setup(cli, peer.Port());
    try {
        if (row.kind == THttpRequest::Get) cli.Get();
        if (row.kind == THttpRequest::Head) cli.Head();
        if (row.kind == THttpRequest::Post) cli.Post();
    } catch (const EHttpException& e) {
        FAIL() << e.what();
    }
    ASSERT_EQ(peer.Requests().size(), 1u);
    std::string expected = row.expected(peer.Port());
    EXPECT_EQ(peer.Requests()[0], expected);
    EXPECT_EQ(commands, expected.substr(0, expected.find("\r\n\r\n") + 4));
    EXPECT_EQ(cli.DocumentName(), row.documentName);
    EXPECT_EQ(Text(body), row.kind == THttpRequest::Head ? "ok" : "ok");
    if (row.kind == THttpRequest::Post) {
        EXPECT_EQ(cli.PostedCount(), 7);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestBytes,
    ::testing::Values(
        RequestRow{"ProductInformation",
                   [](THttpCli& c, const std::string& p) {
                       c.URL = Url(p, "/cgi-bin/productinfo.cgi?zelvora");
                       c.Sender = "Zelvora New Version Checker";
                   },
                   [](const std::string&) {
                       return std::string("GET /cgi-bin/productinfo.cgi?zelvora HTTP/1.0\r\n"
                                          "From: Zelvora New Version Checker\r\nHost: 127.0.0.1\r\n\r\n");
                   },
                   "productinfo.cgi", THttpRequest::Get},
        RequestRow{"CredentialsInTheUrl",
                   [](THttpCli& c, const std::string& p) {
                       c.URL = "http://joe:s3cret@127.0.0.1:" + p + "/dir/";
                       c.Username = "replaced";
                   },
                   [](const std::string&) {
                       return std::string("GET /dir/ HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                                          "Authorization: Basic am9lOnMzY3JldA==\r\n\r\n");
                   },
                   "dir", THttpRequest::Get},
        RequestRow{"EveryOptionalLine",
                   [](THttpCli& c, const std::string& p) {
                       c.URL = "http://127.0.0.1:" + p;
                       c.Username = "user";
                       c.Password = "pass";
                       c.Agent = "agent/1";
                       c.Reference = "http://ref/";
                       c.NoCache = true;
                       c.ModifiedSince = 36526.5;
                       c.Cookie = "c=1";
                       c.ProxyUsername = "only-with-a-proxy";
                   },
                   [](const std::string&) {
                       return std::string("GET / HTTP/1.0\r\nReferer: http://ref/\r\nUser-Agent: agent/1\r\n"
                                          "Host: 127.0.0.1\r\nPragma: no-cache\r\n"
                                          "If-Modified-Since: Sat, 01 Jan 2000 12:00:00 GMT\r\n"
                                          "Authorization: Basic dXNlcjpwYXNz\r\nCookie: c=1\r\n\r\n");
                   },
                   "document.htm", THttpRequest::Get},
        RequestRow{"ThroughAProxyWithCredentials",
                   [](THttpCli& c, const std::string& p) {
                       c.URL = "http://u:p@example.invalid:8080/a/b.htm";
                       c.Proxy = "127.0.0.1:" + p;
                       c.ProxyUsername = "pu";
                       c.ProxyPassword = "pp";
                   },
                   [](const std::string&) {
                       return std::string("GET http://example.invalid:8080/a/b.htm HTTP/1.0\r\nHost: example.invalid\r\n"
                                          "Authorization: Basic dTpw\r\nProxy-Authorization: Basic cHU6cHA=\r\n\r\n");
                   },
                   "b.htm", THttpRequest::Get},
        RequestRow{"ThroughAProxyWrittenAsUrl",
                   [](THttpCli& c, const std::string& p) {
                       c.URL = "example.invalid/x";
                       c.Proxy = "http://127.0.0.1:" + p + "/";
                   },
                   [](const std::string&) {
                       return std::string("GET http://example.invalid/x HTTP/1.0\r\nHost: example.invalid\r\n\r\n");
                   },
                   "x", THttpRequest::Get},
        RequestRow{"ProxyPortProperty",
                   [](THttpCli& c, const std::string& p) {
                       c.URL = "http://example.invalid";
                       c.Proxy = "127.0.0.1";
                       c.ProxyPort = p;
                   },
                   [](const std::string&) {
                       // The absolute URL keeps its empty path.
                       return std::string("GET http://example.invalid HTTP/1.0\r\nHost: example.invalid\r\n\r\n");
                   },
                   "document.htm", THttpRequest::Get},
        RequestRow{"Head",
                   [](THttpCli& c, const std::string& p) { c.URL = Url(p, "/f.txt"); },
                   [](const std::string&) { return std::string("HEAD /f.txt HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"); },
                   "f.txt", THttpRequest::Head},
        RequestRow{"Post",
                   [](THttpCli& c, const std::string& p) { c.URL = Url(p, "/form"); },
                   [](const std::string&) {
                       return std::string("POST /form HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                          "Host: 127.0.0.1\r\nContent-Length: 7\r\n\r\na=1&b=2");
                   },
                   "form", THttpRequest::Post}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpCliTest, StatesAndRequestDoneComeInOrderFromTheLoop) {
    RecordingPeer peer("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nbody");
    THttpCli cli;
    std::vector<THttpState> states;
    std::vector<std::string> events;
    cli.OnStateChange = [&](THttpCli* c) { states.push_back(c->State()); };
    cli.OnRequestDone = [&](THttpCli*, THttpRequest rq, uint16_t e) {
        events.push_back("done " + std::to_string(int(rq)) + " " + std::to_string(e));
    };
    cli.OnHeaderBegin = [&](THttpCli*) { events.push_back("header begin"); };
    cli.OnHeaderEnd = [&](THttpCli*) { events.push_back("header end"); };
    cli.OnDocBegin = [&](THttpCli*) { events.push_back("doc begin"); };
    cli.OnDocEnd = [&](THttpCli*) { events.push_back("doc end"); };
    cli.URL = "http://localhost:" + peer.Port() + "/";
    EXPECT_EQ(RunGet(cli), "");
    EXPECT_EQ(events, (std::vector<std::string>{"header begin", "header end", "doc begin", "doc end"}));
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 5; }));
    EXPECT_EQ(events.back(), "done 1 0");
    using S = THttpState;
    EXPECT_EQ(states, (std::vector<S>{S::NotConnected, S::LookingUp, S::LookedUp, S::Connected, S::AwaitingHeader,
                                      S::AwaitingBody, S::Ready}));
    EXPECT_EQ(cli.ContentType(), "text/plain");
    EXPECT_EQ(cli.ReceivedCount(), 4);

    EXPECT_EQ(cli.ResponseHeader(), (std::vector<std::string>{"HTTP/1.0 200 OK", "Content-Type: text/plain"}));
}

// One scripted answer and what Get makes of it.
struct AnswerRow {
    const char* name;
    std::string answer;  // written after the request has been read; then the peer closes
    bool reset;          // end with a reset instead of a close
    std::string path;
    std::string result;  // of RunGet
    int status;
    std::string body, contentType, documentName;
};

void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class ScriptedAnswer : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(ScriptedAnswer, EndsTheRequestSoundly) {
    const AnswerRow& row = GetParam();
    ScriptedPeer peer([&](PeerConn& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write(row.answer);
        if (row.reset) c.Reset();
    });
    THttpCli cli;
    TMemoryStream body;
    cli.ReceiveStream = &body;
    cli.URL = Url(peer.PortText(), row.path);
    EXPECT_EQ(RunGet(cli), row.result);
    EXPECT_EQ(cli.StatusCode(), row.status);
    if (!row.reset) {
        EXPECT_EQ(Text(body), row.body);
    }
    EXPECT_EQ(cli.ContentType(), row.contentType);
    EXPECT_EQ(cli.DocumentName(), row.documentName);
    EXPECT_EQ(cli.State(), THttpState::Ready);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptedAnswer,
    ::testing::Values(
        AnswerRow{"NoHeaderAtAll", "<HTML>\r\n<p>x</p>\n</html>", false, "/p", "", 0, "<HTML>\r\n<p>x</p>\n</html>",
                  "text/html", "p"},
        AnswerRow{"UnknownVersion", "HTTP/1.2 500 Odd\r\nContent-Type: text/plain\r\n\r\nbody", false, "/", "", 0,
                  "body", "text/plain", "document.htm"},
        AnswerRow{"NoSpaceAfterTheColon", "HTTP/1.0 200 OK\r\nContent-Type:text/plain\r\n\r\nx", false, "/", "", 200,
                  "x", "ext/plain", "document.htm"},
        AnswerRow{"ErrorStatusBodyIsNotRead", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\ngone", false,
                  "/", "404 Not Found", 404, "", "", "document.htm"},
        AnswerRow{"StatusNotANumber", "HTTP/1.1 abc Odd\r\n\r\nbody", false, "/", "", 0, "body", "", "document.htm"},
        AnswerRow{"LineTooLong", "HTTP/1.0 200 OK\r\n" + std::string(9000, 'x'), false, "/", "404 HTTP line too long",
                  404, "", "", "document.htm"},
        AnswerRow{"ExeThatIsAPage", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>", false,
                  "/dl/setup.EXE?v=2", "", 200, "<p>", "text/html", "setup.htm"},
        AnswerRow{"ResetInTheBody", "HTTP/1.0 200 OK\r\n\r\npart of the bo", true, "/", "404 Connection reset by peer (Error #10054)",
                  404, "", "", "document.htm"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Sends `first`, then `again` over and over as fast as the connection takes it, until the
// client goes away or 20 seconds have passed. Tells whether the client cut it off.
bool SendEndlessly(PeerConn& c, const std::string& first, const std::string& again) {
    c.ReadUntil("\r\n\r\n");
    c.Write(first);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end)
        if (::send(c.fd(), again.data(), again.size(), MSG_NOSIGNAL) < 0) return true;
    return false;
}

// Takes any number of bytes and keeps none of them.
class CountingStream : public TMemoryStream {
public:
    int64_t Write(const void*, int64_t count) override {
        written += count;
        return count;
    }
    int64_t written = 0;
};

}  // namespace

// Servers that never stop talking: the head is bounded, and the client fails at once instead
// of collecting without end or waiting for the time-out.
TEST(HttpCliTest, AnEndlessOrOverlongHeadFailsAtOnce) {
    struct Row {
        const char* name;
        std::string first, again, result;
    } rows[] = {
        {"EndlessHeaderLines", "HTTP/1.0 200 OK\r\n", "X-More: " + std::string(100, 'm') + "\r\n",
         "404 HTTP header has too many lines"},
        {"EndlessChallenges", "HTTP/1.0 200 OK\r\n", "WWW-Authenticate: Basic realm=\"x\"\r\n",
         "404 HTTP header has too many lines"},
        {"HugeLines", "HTTP/1.0 200 OK\r\n", "X-Big: " + std::string(8000, 'b') + "\r\n",
         "404 HTTP header too large"},
        {"EndlessLine", "HTTP/1.0 200 OK\r\nX: ", std::string(4096, 'x'), "404 HTTP line too long"},
    };
    for (const Row& row : rows) {
        std::atomic<bool> cutOff{false};
        ScriptedPeer peer([&](PeerConn& c) { cutOff = SendEndlessly(c, row.first, row.again); });
        THttpCli cli;
        TMemoryStream body;
        cli.ReceiveStream = &body;
        cli.URL = Url(peer.PortText(), "/");
        QTimer safety;  // ends the request should the client wait for the server instead
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] { cli.Abort(); });
        safety.start(15000);
        EXPECT_EQ(RunGet(cli), row.result) << row.name;
        EXPECT_EQ(body.Size(), 0) << row.name;
        EXPECT_LE(cli.ResponseHeader().size(), size_t(THttpResponseParser::kMaxHeadLines)) << row.name;
        EXPECT_LE(cli.AuthChallenges().size(), size_t(THttpResponseParser::kMaxHeadLines)) << row.name;
        EXPECT_EQ(cli.RequestDoneError(), 4) << row.name;
        ASSERT_TRUE(PumpUntil([&] { return peer.Accepted() == 1 && cutOff.load(); })) << row.name;
    }
}

// A body that never ends, sent as fast as the machine can: timers still run, so Abort from a
// timer ends the request while the server is still sending.
TEST(HttpCliTest, AnEndlessFastBodyLeavesTheEventLoopFree) {
    std::atomic<bool> cutOff{false};
    ScriptedPeer peer([&](PeerConn& c) { cutOff = SendEndlessly(c, "HTTP/1.0 200 OK\r\n\r\n", std::string(65536, 'z')); });
    THttpCli cli;
    CountingStream body;
    cli.ReceiveStream = &body;
    cli.URL = Url(peer.PortText(), "/endless");
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 5) cli.Abort();
    });
    cli.OnDocBegin = [&](THttpCli*) { tick.start(50); };
    EXPECT_EQ(RunGet(cli), "404 Connection aborted on request");
    EXPECT_EQ(ticks, 5);
    EXPECT_GT(body.written, 0);
    EXPECT_EQ(body.written, cli.ReceivedCount());
    ASSERT_TRUE(PumpUntil([&] { return cutOff.load(); })) << "the server finished before the abort";
}

TEST(HttpCliTest, AbortEndsAServerThatNeverAnswers) {
    ScriptedPeer peer([](PeerConn& c) { c.ReadAll(); });
    THttpCli cli;
    std::vector<uint16_t> done;
    cli.OnRequestDone = [&](THttpCli*, THttpRequest, uint16_t e) { done.push_back(e); };
    cli.URL = Url(peer.PortText(), "/");
    QTimer::singleShot(200, [&] {
        EXPECT_EQ(cli.State(), THttpState::AwaitingHeader);
        cli.Abort();
    });
    EXPECT_EQ(RunGet(cli), "404 Connection aborted on request");
    EXPECT_EQ(cli.RequestDoneError(), 3);
    ASSERT_TRUE(PumpUntil([&] { return !done.empty(); }));
    EXPECT_EQ(done, std::vector<uint16_t>{3});
    cli.Abort();  // in Ready: nothing happens
    EXPECT_EQ(cli.State(), THttpState::Ready);
}

TEST(HttpCliTest, AbortWhileLookingUpGoesStraightToReady) {
    ScriptedPeer peer([](PeerConn& c) { c.ReadAll(); });
    THttpCli cli;
    std::vector<uint16_t> done;
    cli.OnRequestDone = [&](THttpCli*, THttpRequest, uint16_t e) { done.push_back(e); };
    cli.URL = "http://localhost:" + peer.PortText() + "/";
    cli.GetAsync();
    EXPECT_EQ(cli.State(), THttpState::LookingUp);
    cli.Abort();
    ASSERT_TRUE(PumpUntil([&] { return !done.empty(); }));
    PumpFor(100);
    EXPECT_EQ(done, std::vector<uint16_t>{3});
    EXPECT_EQ(cli.StatusCode(), 404);
    EXPECT_EQ(cli.ReasonPhrase(), "Connection aborted on request");
    EXPECT_EQ(peer.Accepted(), 0);
}

TEST(HttpCliTest, ARedirectionLoopKeepsItsMemory) {
    ScriptedPeer peer([](PeerConn& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write("HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
    });
    THttpCli cli;
    int moves = 0;
    size_t most = 0;
    cli.OnLocationChange = [&](THttpCli* c) {
        most = std::max(most, c->ResponseHeader().size());
        if (++moves == 40) c->Abort();
    };
    cli.URL = Url(peer.PortText(), "/start");
    EXPECT_EQ(RunGet(cli), "404 Connection aborted on request");
    EXPECT_EQ(moves, 40);
    EXPECT_LE(most, 4u);  // the last two responses
    EXPECT_EQ(cli.Location(), "/loop");
}

TEST(HttpCliTest, FailuresBeforeAnyResponse) {
    THttpCli cli;
    cli.URL = Url(std::to_string(ClosedPort()), "/");
    EXPECT_EQ(RunGet(cli), "404 Connection refused (Error #10061)");

    cli.URL = "http://127.0.0.1:abc/";
    EXPECT_EQ(RunGet(cli), "404 can't connect: No Error (Error #0)");

    ScriptedPeer peer([](PeerConn& c) { c.ReadAll(); });
    cli.URL = Url(peer.PortText(), "/");
    cli.GetAsync();
    EXPECT_EQ(RunGet(cli), "1 HTTP component is busy");
    cli.Abort();
    ASSERT_TRUE(PumpUntil([&] { return cli.State() == THttpState::Ready; }));
    try {
        cli.Post();
        FAIL();
    } catch (const EHttpException& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_STREQ(e.what(), "HTTP component has nothing to post");
    }
}

// ---- against nginx and tinyproxy -----------------------------------------------------------

struct Route {
    const char* name;
    const char* proxy;  // the fixture's server, or "" for a direct request
    bool credentials;
};

void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

class RealServers : public ::testing::TestWithParam<Route> {
protected:
    void Prepare(THttpCli& cli) {
        if (*GetParam().proxy) cli.Proxy = "127.0.0.1:" + ServerPort(GetParam().proxy);
        if (GetParam().credentials) {
            cli.ProxyUsername = "zvtest";
            cli.ProxyPassword = "zv-secret";
        }
    }
    std::string Nginx(const std::string& path) { return Url(ServerPort("nginx"), path); }
};

TEST_P(RealServers, FetchFilesAndFollowRedirections) {
    THttpCli cli;
    Prepare(cli);
    TMemoryStream body;
    cli.ReceiveStream = &body;
    cli.Sender = "Zelvora New Version Checker";

    cli.URL = Nginx("/hello.txt");
    EXPECT_EQ(RunGet(cli), "");
    EXPECT_EQ(Text(body), "Hello from nginx\n");
    EXPECT_EQ(cli.StatusCode(), 200);
    EXPECT_EQ(cli.ContentLength(), 17);
    EXPECT_EQ(cli.ContentType(), "text/plain");

    body.Clear();
    cli.URL = Nginx("/binary.bin");
    EXPECT_EQ(RunGet(cli), "");
    ASSERT_EQ(body.Size(), 256 * 4096);
    for (int i = 0; i < 256 * 4096; i += 4099) ASSERT_EQ(body.Memory()[i], uint8_t(i % 256)) << i;

    for (const char* old : {"/old-absolute", "/old-relative"}) {
        body.Clear();
        int moves = 0;
        cli.OnLocationChange = [&](THttpCli*) { ++moves; };
        cli.URL = Nginx(old);
        EXPECT_EQ(RunGet(cli), "") << old;
        EXPECT_EQ(moves, 1) << old;
        EXPECT_EQ(Text(body), "Hello from nginx\n") << old;
        ASSERT_EQ(cli.ResponseHeader().empty(), false);
        EXPECT_EQ(cli.ResponseHeader()[0].substr(0, 12), "HTTP/1.1 302") << old;
    }

    body.Clear();
    cli.URL = Nginx("/nolength.shtml");
    EXPECT_EQ(RunGet(cli), "");
    EXPECT_EQ(Text(body), "<p>a page without a length</p>\n");

    body.Clear();
    cli.URL = Nginx("/missing.txt");
    EXPECT_EQ(RunGet(cli), "404 Not Found");
}

INSTANTIATE_TEST_SUITE_P(Routes, RealServers,
                         ::testing::Values(Route{"Direct", "", false}, Route{"Tinyproxy", "tinyproxy", false},
                                           Route{"TinyproxyWithCredentials", "tinyproxy-auth", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream that takes the first bytes and then refuses, like a full disk.
class FullStream : public TMemoryStream {
public:
    int64_t Write(const void* buffer, int64_t count) override {
        return Size() >= 1000 ? 0 : TMemoryStream::Write(buffer, count);
    }
};

TEST(HttpCliTest, ABodyThatCannotBeKeptFailsTheRequest) {
    THttpCli cli;
    FullStream body;
    cli.ReceiveStream = &body;
    cli.URL = Url(ServerPort("nginx"), "/binary.bin");
    EXPECT_EQ(RunGet(cli), "404 Stream write error");
}

TEST(ProxyCredentialsTest, MissingOrWrongCredentialsAreRefused) {
    THttpCli cli;
    cli.URL = Url(ServerPort("nginx"), "/hello.txt");
    cli.Proxy = "127.0.0.1:" + ServerPort("tinyproxy-auth");
    EXPECT_EQ(RunGet(cli), "407 Proxy Authentication Required");
    cli.ProxyUsername = "zvtest";
    cli.ProxyPassword = "wrong";
    EXPECT_EQ(RunGet(cli), "401 Unauthorized");
}

TEST(SocksRouteTest, TheClientReachesNginxThroughASocksServer) {
    for (const char* server : {"microsocks-auth", "danted"}) {
        THttpCli cli;
        TMemoryStream body;
        cli.ReceiveStream = &body;
        cli.URL = "http://localhost:" + ServerPort("nginx") + "/hello.txt";
        cli.SocksServer = "127.0.0.1";
        cli.SocksPort = ServerPort(server);
        if (std::string(server) == "microsocks-auth") {
            cli.SocksUsercode = "zvtest";
            cli.SocksPassword = "zv-secret";
        }
        EXPECT_EQ(RunGet(cli), "") << server;
        EXPECT_EQ(Text(body), "Hello from nginx\n") << server;
    }
    THttpCli cli;
    cli.URL = Url(std::to_string(ClosedPort()), "/");
    cli.SocksServer = "127.0.0.1";
    cli.SocksPort = ServerPort("danted");
    EXPECT_EQ(RunGet(cli), "404 connection refused (Error #20008)");

    // A SOCKS server that goes away in the middle of the handshake: the request fails.
    ScriptedPeer quitter([](PeerConn& c) {
        c.Read(3);
        c.Write(std::string("\x05\x00", 2));
        c.Read(1);
    });
    THttpCli viaQuitter;
    TMemoryStream body;
    viaQuitter.ReceiveStream = &body;
    viaQuitter.URL = "http://localhost:" + ServerPort("nginx") + "/hello.txt";
    viaQuitter.SocksServer = "127.0.0.1";
    viaQuitter.SocksPort = quitter.PortText();
    EXPECT_EQ(RunGet(viaQuitter), "404 socks server closed the connection during the handshake (Error #20016)");
    EXPECT_EQ(body.Size(), 0);
}

class Offline : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZELVORA_OFFLINE")) GTEST_SKIP() << "runs in its own network namespace";
    }
};

TEST_F(Offline, AnUnknownHostCannotBeResolved) {
    THttpCli cli;
    cli.URL = "http://no-such-host.invalid/";
    EXPECT_EQ(RunGet(cli), "404 can't resolve hostname to IP address");
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
