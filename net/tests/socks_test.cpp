// The SOCKS 5 layer against Dante and microsocks (started by the test fixtures) and against a
// scripted server for the answers real servers do not give.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <mutex>

#include "net_test_support.h"
#include "socket_log.h"
#include "zelvora/net/wsocket.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

// The usercode and password that the authenticating Dante and microsocks fixtures accept.
const char* const kUser = "zvtest";
const char* const kPassword = "zv-secret";

// Sends back each chunk as it arrives, until the client closes or an error ends recv.
void Echo(PeerConn& c) {
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(c.fd(), buf, sizeof buf, 0)) > 0) c.Write(std::string(buf, size_t(n)));
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

// The connect request for a destination name and port.
std::string ConnectRequest(const std::string& name, int port) {
    // Builds a SOCKS 5 connect request: version 5, command 1, a reserved 0, address type 3 (a
    // name) with its length byte, the name, then the port big-endian. For 8080 the port bytes are
    // 0x1F 0x90.
    return Bytes({5, 1, 0, 3, int(name.size())}) + name + Bytes({port >> 8, port & 0xFF});
}

void Through(TWSocket& s, const std::string& socksPort, const std::string& port, const std::string& addr = "127.0.0.1") {
    s.OnDataSent = nullptr;  // the handshake's own sends raise it too; not of interest here
    // The server and port are set before Connect, because the socket refuses to change them unless
    // it is closed.
    s.SetSocksServer("127.0.0.1");
    s.SetSocksPort(socksPort);
    s.SetAddr(addr);
    s.SetPort(port);
    s.Connect();
}

}  // namespace

// auth marks the fixtures that require a usercode and password.
struct RealServer {
    const char* name;
    bool auth;
};

// PrintTo makes gtest show the server's name for each parameter.
void PrintTo(const RealServer& r, std::ostream* os) { *os << r.name; }

class RealSocksServer : public ::testing::TestWithParam<RealServer> {};

TEST_P(RealSocksServer, ConnectsToTheDestinationAndPassesDataBothWays) {
    ScriptedPeer echo(Echo);
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    if (GetParam().auth) {
        s.SocksAuthentication = socksAuthenticateUsercode;
        s.SocksUsercode = kUser;
        s.SocksPassword = kPassword;
    }
    Through(s, ServerPort(GetParam().name), echo.PortText());
    // The wait also stops on wsClosed, so a failed handshake ends it early instead of after the
    // 20-second limit.
    ASSERT_TRUE(PumpUntil([&] { return log.Has("connected 0") || s.State() == wsClosed; }));
    std::vector<std::string> expected = {"socks connected 0", "connected 0"};
    // With authentication, the auth states appear between the SOCKS connection and the session
    // connection.
    if (GetParam().auth) expected = {"socks connected 0", "auth starting", "auth succeeded", "connected 0"};
    EXPECT_EQ(log.events, expected);
    EXPECT_FALSE(s.BoundAddr().empty());
    EXPECT_GE(std::stoi(s.BoundPort()), 0);  // microsocks answers 0.0.0.0:0

    s.SendStr("through the proxy");
    ASSERT_TRUE(PumpUntil([&] { return log.received == "through the proxy"; }));
    s.Close();
    // Close clears the SOCKS server setting.
    EXPECT_EQ(s.SocksServer(), "");

    // The next connection goes straight to the destination unless a server is set again.
    log.events.clear();
    log.received.clear();
    s.SetAddr("127.0.0.1");
    s.SetPort(echo.PortText());
    s.Connect();
    ASSERT_TRUE(PumpUntil([&] { return log.Has("connected 0"); }));
    // Only the plain connect event appears, with no SOCKS or auth events.
    EXPECT_EQ(log.events, std::vector<std::string>{"connected 0"});
    s.SendStr("direct");
    ASSERT_TRUE(PumpUntil([&] { return log.received == "direct"; }));
}

TEST_P(RealSocksServer, RefusesAWrongPasswordOrAMissingOne) {
    ScriptedPeer echo(Echo);
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    s.SocksAuthentication = socksAuthenticateUsercode;
    s.SocksUsercode = kUser;
    s.SocksPassword = "wrong";
    Through(s, ServerPort(GetParam().name), echo.PortText());
    // Both kinds of server end with the socket closed, so only the recorded events tell them
    // apart.
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsClosed; }));
    if (GetParam().auth) {
        // Dante and microsocks answer with different status bytes; both are a failure.
        std::vector<std::string> expected = {"socks connected 0", "auth starting", "auth failed",
                                             "socks error 20015 socks authentication failed", "connected 20015",
                                             "auth failed", "closed 20015"};
        EXPECT_EQ(log.events, expected);
    } else {
        // A server without authentication does not take the only method offered.
        std::vector<std::string> expected = {"socks connected 0",
                                             "socks error 20003 authentification method not acceptable",
                                             "connected 20003", "closed 20003"};
        EXPECT_EQ(log.events, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, RealSocksServer,
                         ::testing::Values(RealServer{"danted", false}, RealServer{"danted-auth", true},
                                           RealServer{"microsocks", false}, RealServer{"microsocks-auth", true}),
                         [](const auto& info) {
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so "danted-auth" becomes "danted_auth".
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

TEST(SocksTest, DanteReportsARefusedDestination) {
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    // The destination is a port where nothing listens. Dante tries it and reports the refusal in
    // its reply.
    Through(s, ServerPort("danted"), std::to_string(ClosedPort()));
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsClosed; }));
    std::vector<std::string> expected = {"socks connected 0", "socks error 20008 connection refused",
                                         "connected 20008", "closed 20008"};
    EXPECT_EQ(log.events, expected);
}

TEST(SocksTest, AnUnreachableSocksServerIsAFailedConnect) {
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    // Here the SOCKS server itself cannot be reached. The connect error is raised for both the
    // SOCKS and the session connection, and the close reports 0.
    Through(s, std::to_string(ClosedPort()), "80");
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsClosed; }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"socks connected 10061", "connected 10061", "closed 0"}));
}

TEST(SocksTest, ErrorsBeforeAnyTraffic) {
    TWSocket s;
    // Surrounding spaces are trimmed from the server name.
    s.SetSocksServer(" 127.0.0.1 ");
    EXPECT_EQ(s.SocksServer(), "127.0.0.1");
    s.SetAddr("127.0.0.1");
    s.SetPort("80");
    s.SetProto("udp");
    // The protocol is checked before the port, which is still unset.
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "tcp is the only protocol supported thru socks server");
    s.SetProto("tcp");
    // With no SOCKS port set yet, resolving the port fails.
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "connect: WSocketResolvePort: Invalid Port.");
    EXPECT_EQ(ErrorOf([&] { s.Listen(); }), "listening is not supported thru socks server");
    s.SetSocksPort("1080");
    // 256 bytes do not fit the one length byte of the connect request, so Connect refuses before
    // sending anything.
    s.SetAddr(std::string(256, 'h'));
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "connect: socks destination name longer than 255 bytes");
    s.SetAddr("127.0.0.1");
    s.SocksAuthentication = socksAuthenticateUsercode;
    // The same 255-byte limit applies to the usercode and the password. Here the usercode is empty
    // and only the password is too long.
    s.SocksPassword = std::string(256, 'p');
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "connect: socks usercode or password longer than 255 bytes");

    ScriptedPeer peer(Echo);
    TWSocket t;
    t.SetAddr("127.0.0.1");
    t.SetPort(peer.PortText());
    t.Connect();
    // t is connecting or connected, not closed, so both changes are refused.
    EXPECT_EQ(ErrorOf([&] { t.SetSocksServer("127.0.0.1"); }), "Can't change socks server if not closed");
    EXPECT_EQ(ErrorOf([&] { t.SetSocksPort("1080"); }), "Can't change socks port if not closed");
}

// One scripted exchange: the server's answers, the events the socket raises, and what the
// user reads afterwards.
struct Scripted {
    const char* name;
    bool auth;
    // The script gets the connection and a string that collects every mismatch it finds.
    std::function<void(PeerConn&, std::string& seen)> server;
    std::vector<std::string> events;
    std::string data;
};

void PrintTo(const Scripted& r, std::ostream* os) { *os << r.name; }

class ScriptedSocksServer : public ::testing::TestWithParam<Scripted> {};

TEST_P(ScriptedSocksServer, ProducesItsEvents) {
    const Scripted& row = GetParam();
    std::mutex lock;
    std::string seen;
    std::atomic<bool> done{false};
    // The script's mismatches are collected first, then everything else the socket sends until it
    // closes. The result is stored under the lock, because it is written in the peer's thread and
    // read in the test's thread.
    ScriptedPeer peer([&](PeerConn& c) {
        std::string got;
        row.server(c, got);
        got += c.ReadAll();
        std::lock_guard g(lock);
        seen = got;
        done = true;
    });
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    if (row.auth) {
        s.SocksAuthentication = socksAuthenticateUsercode;
        // The 255-byte usercode and password are the longest allowed, and kAuthRequest expects
        // exactly them.
        s.SocksUsercode = std::string(255, 'u');
        s.SocksPassword = std::string(255, 'p');
    }
    std::string destination = "host.example";
    Through(s, peer.PortText(), "8080", destination);
    // The wait ends when the socket closes, or when it is connected and has received at least as
    // many bytes as the row expects.
    ASSERT_TRUE(PumpUntil([&] {
        return s.State() == wsClosed || (log.Has("connected 0") && log.received.size() >= row.data.size());
    }));
    EXPECT_EQ(log.events, row.events);
    EXPECT_EQ(log.received, row.data);
    // Closing the socket ends the peer's ReadAll, which then sets done.
    s.Close();
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    std::lock_guard g(lock);
    // Every byte the socket sent, checked where the script did not check it itself.
    EXPECT_EQ(seen, "") << "unexpected bytes";
}

namespace {

// Reads what the socket must send next and records any difference.
void Expect(PeerConn& c, std::string& seen, const std::string& bytes) {
    // Read gives fewer bytes if the connection ends early, which is also recorded as a difference.
    std::string got = c.Read(bytes.size());
    if (got != bytes) seen += "[expected other bytes]" + got;
}
// Greetings: version 5, one method, either 0 (no authentication) or 2 (usercode and password).
const std::string kGreeting = Bytes({5, 1, 0});
const std::string kGreetingAuth = Bytes({5, 1, 2});
// The authentication request: version 1, the length 255 and the usercode, then the length 255 and
// the password.
const std::string kAuthRequest =
    Bytes({1, 255}) + std::string(255, 'u') + Bytes({255}) + std::string(255, 'p');
const std::string kRequest = ConnectRequest("host.example", 8080);
const std::string kIPv4Reply = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90});
const char* const kClosedError = "socks error 20016 socks server closed the connection during the handshake";

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptedSocksServer,
    ::testing::Values(
        Scripted{"MethodNotAcceptable", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     // 0xFF in place of a method means that no offered method is acceptable.
                     c.Write(Bytes({5, 0xFF}));
                 },
                 {"socks connected 0", "socks error 20003 authentification method not acceptable", "connected 20003",
                  "closed 20003"},
                 ""},
        Scripted{"GreetingReplyOfThreeBytes", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     // The reply has one byte more than the two-byte method answer, and the socket
                     // treats the surplus as an error.
                     c.Write(Bytes({5, 0, 0}));
                 },
                 {"socks connected 0", "socks error 20001 too much data availaible", "connected 20001", "closed 20001"},
                 ""},
        Scripted{"WrongVersion", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     // A version byte of 4 in a SOCKS 5 answer is rejected at once.
                     c.Write(Bytes({4, 0}));
                 },
                 {"socks connected 0", "socks error 20002 socks version error", "connected 20002", "closed 20002"},
                 ""},
        Scripted{"ReplyCodeNine", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     c.Write(Bytes({5, 0}));
                     Expect(c, seen, kRequest);
                     // Reply code 9 has no name, so it is reported by its number.
                     c.Write(Bytes({5, 9, 0, 1, 0, 0, 0, 0, 0, 0}));
                 },
                 {"socks connected 0", "socks error 20012 unassigned error #9", "connected 20012", "closed 20012"},
                 ""},
        Scripted{"ReplyCodeTwo", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     c.Write(Bytes({5, 0}));
                     Expect(c, seen, kRequest);
                     // Two bytes are enough for the socket to report the reply code, even though
                     // the rest of the reply never comes.
                     c.Write(Bytes({5, 2}));
                 },
                 {"socks connected 0", "socks error 20005 connection not allowed by ruleset", "connected 20005",
                  "closed 20005"},
                 ""},
        Scripted{"ReplySplitWithDataBehindIt", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     c.Write(Bytes({5, 0}));
                     Expect(c, seen, kRequest);
                     // The reply is sent one byte at a time with 2 ms pauses, and the last byte
                     // arrives together with data. The socket must join the pieces and hand "first
                     // data" to the user as ordinary data.
                     for (size_t i = 0; i + 1 < kIPv4Reply.size(); ++i) {
                         c.Write(kIPv4Reply.substr(i, 1));
                         ::usleep(2000);
                     }
                     c.Write(kIPv4Reply.substr(kIPv4Reply.size() - 1) + "first data");
                 },
                 {"socks connected 0", "connected 0", "data"},
                 "first data"},
        Scripted{"LongBoundNameWithData", true,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreetingAuth);
                     c.Write(Bytes({5, 2}));
                     Expect(c, seen, kAuthRequest);
                     c.Write(Bytes({1, 0}));
                     Expect(c, seen, kRequest);
                     // The bound address is a name of the largest size, 255 bytes, followed by
                     // port 80. "hello" comes right after it in the same write.
                     c.Write(Bytes({5, 0, 0, 3, 255}) + std::string(255, 'b') + Bytes({0, 80}) + "hello");
                 },
                 {"socks connected 0", "auth starting", "auth succeeded", "connected 0", "data"},
                 "hello"},
        Scripted{"AuthOfferedButNotNeeded", true,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreetingAuth);
                     // The server picks method 0 even though the greeting offered 2. That is
                     // reported as "auth not needed".
                     c.Write(Bytes({5, 0}));
                     Expect(c, seen, kRequest);
                     c.Write(kIPv4Reply);
                 },
                 {"socks connected 0", "auth not needed", "connected 0"},
                 ""},
        Scripted{"AuthRefused", true,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreetingAuth);
                     c.Write(Bytes({5, 2}));
                     Expect(c, seen, kAuthRequest);
                     // Any non-zero status in the authentication reply is a failure.
                     c.Write(Bytes({1, 1}));
                 },
                 {"socks connected 0", "auth starting", "auth failed", "socks error 20015 socks authentication failed",
                  "connected 20015", "auth failed", "closed 20015"},
                 ""},
        Scripted{"AuthReplyOfAnotherVersion", true,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreetingAuth);
                     c.Write(Bytes({5, 2}));
                     Expect(c, seen, kAuthRequest);
                     // A single byte, version 5, arrives where the authentication reply has
                     // version 1, so a version error is reported.
                     c.Write(Bytes({5}));
                 },
                 {"socks connected 0", "auth starting", "auth failed", "socks error 20002 socks version error",
                  "connected 20002", "auth failed", "closed 20002"},
                 ""},
        Scripted{"ServerClosesDuringAuthentication", true,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreetingAuth);
                     c.Write(Bytes({5, 2}));
                     Expect(c, seen, kAuthRequest);
                     c.Close();
                 },
                 {"socks connected 0", "auth starting", "auth failed", kClosedError, "connected 20016", "auth failed",
                  "closed 20016"},
                 ""},
        Scripted{"ServerClosesAfterTheGreeting", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     c.Close();
                 },
                 {"socks connected 0", kClosedError, "connected 20016", "closed 20016"},
                 ""},
        Scripted{"ServerResetsAfterTheGreeting", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     // A reset during the handshake is reported the same way as an orderly close.
                     c.Reset();
                 },
                 {"socks connected 0", kClosedError, "connected 20016", "closed 20016"},
                 ""},
        Scripted{"ServerClosesAfterTheConnectRequest", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     c.Write(Bytes({5, 0}));
                     Expect(c, seen, kRequest);
                     c.Close();
                 },
                 {"socks connected 0", kClosedError, "connected 20016", "closed 20016"},
                 ""},
        Scripted{"ServerClosesInTheMiddleOfTheReply", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     c.Write(Bytes({5, 0}));
                     Expect(c, seen, kRequest);
                     // Only the first six of the ten reply bytes arrive before the close.
                     c.Write(kIPv4Reply.substr(0, 6));
                     c.Close();
                 },
                 {"socks connected 0", kClosedError, "connected 20016", "closed 20016"},
                 ""},
        Scripted{"UnknownAddressType", false,
                 [](PeerConn& c, std::string& seen) {
                     Expect(c, seen, kGreeting);
                     c.Write(Bytes({5, 0}));
                     Expect(c, seen, kRequest);
                     // Address type 4 is not one the socket reads in a reply, so it fails with
                     // "address type not supported".
                     c.Write(Bytes({5, 0, 0, 4, 0}));
                 },
                 {"socks connected 0", "socks error 20011 address type not supported", "connected 20011",
                  "closed 20011"},
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The QCoreApplication gives the sockets' events and the pump helpers an event loop for the whole
// test run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
