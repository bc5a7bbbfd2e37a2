// The socket on its own: its send queue blocks, the resolution functions, the error texts, the
// property rules, and real connections to scripted peers on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "net_test_support.h"
#include "socket_log.h"
#include "zelvora/net/wsocket.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Peer script that writes back each chunk as soon as recv returns it, and stops when recv reports
// end of stream (0) or an error (-1); it never waits for a whole message before echoing.
void Echo(PeerConn& c) {
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(c.fd(), buf, sizeof buf, 0)) > 0) c.Write(std::string(buf, size_t(n)));
}

// Sets the address and port before calling Connect, because Connect checks the port first and the
// address next; the tests pass either the loopback default or "localhost".
void ConnectTo(TWSocket& s, const std::string& port, const std::string& addr = "127.0.0.1") {
    s.SetAddr(addr);
    s.SetPort(port);
    s.Connect();
}

}  // namespace

TEST(TBufferTest, WritePeekRemoveKeepTheUnsentBytes) {
    // A buffer built with size 0 is expected to report 1514 bytes of capacity, so a zero size is
    // replaced rather than kept.
    TBuffer b(0);
    EXPECT_EQ(b.BufSize(), 1514);
    std::string big(2000, 'x');
    // Write stores only what fits: of 2000 bytes offered, 1514 are taken, and the next one-byte
    // write returns 0 because no space is free.
    EXPECT_EQ(b.Write(big.data(), 2000), 1514);
    EXPECT_EQ(b.Write("y", 1), 0);  // full
    int len = 0;
    EXPECT_NE(b.Peek(len), nullptr);
    EXPECT_EQ(len, 1514);
    // Removing 1000 of the 1514 bytes leaves 514 unsent, and Peek then points at the first of them
    // with len set to 514.
    EXPECT_EQ(b.Remove(1000), 1000);
    EXPECT_EQ(b.Peek(len)[0], 'x');
    EXPECT_EQ(len, 514);
    // Remove is limited to the unsent count, so 5000 takes only 514; once nothing is left, Peek
    // gives null with len 0 and a further Remove returns 0.
    EXPECT_EQ(b.Remove(5000), 514);  // limited to what is unsent; both counts return to 0
    EXPECT_EQ(b.WrCount, 0);
    EXPECT_EQ(b.RdCount, 0);
    EXPECT_EQ(b.Peek(len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(b.Remove(1), 0);

    // Unsent bytes survive a change of size, also one smaller than what is stored.
    TBuffer c(8);
    c.Write("abcdefgh", 8);
    // Of "abcdefgh", two bytes are removed, so "cdefgh" is unsent before the size changes.
    c.Remove(2);
    // Copies the unsent bytes that Peek exposes into a string; len is shared with the rest of the
    // test.
    auto unsent = [&] {
        const uint8_t* p = c.Peek(len);
        return std::string(reinterpret_cast<const char*>(p), size_t(len));
    };
    // Growing to 16 keeps all six unsent bytes in order.
    c.SetBufSize(16);
    EXPECT_EQ(unsent(), "cdefgh");
    // After shrinking to 4, the test expects only "cd" to remain, so the bytes cut off are dropped
    // from the end of the unsent data.
    c.SetBufSize(4);
    EXPECT_EQ(unsent(), "cd");
}

TEST(ResolveTest, HostsPortsAndProtocols) {
    // Dotted text resolves directly, and blanks around a name are ignored, so " localhost " still
    // resolves.
    EXPECT_EQ(platform::WsInetNtoa(WSocketResolveHost("127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(platform::WsInetNtoa(WSocketResolveHost(" localhost ")), "127.0.0.1");
    // The all-ones address is returned as the value 0xFFFFFFFF and is not treated as a failure.
    EXPECT_EQ(WSocketResolveHost("255.255.255.255"), 0xFFFFFFFFu);
    // An empty name and a 257-character name both fail with the same invalid-hostname message.
    EXPECT_EQ(ErrorOf([] { WSocketResolveHost(""); }), "WSocketResolveHost: Invalid Hostname.");
    EXPECT_EQ(ErrorOf([] { WSocketResolveHost(std::string(257, 'a')); }), "WSocketResolveHost: Invalid Hostname.");

    // Leading digits are used and any trailing text is ignored, so "8080abc" gives 8080. Service
    // names resolve with or without a protocol, and 70000 is expected to come back as 70000 &
    // 0xFFFF, which is 4464.
    struct { const char* text; const char* proto; int port; } ports[] = {
        {"80", "tcp", 80}, {"8080abc", "tcp", 8080}, {"http", "tcp", 80}, {"http", "", 80},
        {"70000", "tcp", 70000 & 0xFFFF}, {"0", "tcp", 0}};
    for (auto& p : ports) EXPECT_EQ(WSocketResolvePort(p.text, p.proto), p.port) << p.text;
    // A 32-digit text and an empty text fail as invalid, while an unknown service name gets a
    // message that quotes it.
    EXPECT_EQ(ErrorOf([] { WSocketResolvePort(std::string(32, '1'), "tcp"); }), "WSocketResolvePort: Invalid Port.");
    EXPECT_EQ(ErrorOf([] { WSocketResolvePort("", "tcp"); }), "WSocketResolvePort: Invalid Port.");
    EXPECT_EQ(ErrorOf([] { WSocketResolvePort("no-such-service", "tcp"); }),
              "WSocketResolvePort: Cannot convert port 'no-such-service'");

    // Protocols resolve by name (tcp 6, udp 17) with leading blanks skipped, or by leading digits
    // ("17x" gives 17).
    EXPECT_EQ(WSocketResolveProto("tcp"), 6);
    EXPECT_EQ(WSocketResolveProto(" udp"), 17);
    EXPECT_EQ(WSocketResolveProto("17x"), 17);
    EXPECT_EQ(ErrorOf([] { WSocketResolveProto(""); }), "WSocketResolveProto: Invalid Protocol.");
    EXPECT_EQ(ErrorOf([] { WSocketResolveProto("no-such-proto"); }),
              "WSocketResolveProto: Cannot convert protocol 'no-such-proto'");
}

TEST(SocketErrorTextTest, KnownAndUnknownCodes) {
    struct { int code; const char* text; } rows[] = {
        {0, "No Error"}, {10035, "Operation would block"}, {10054, "Connection reset by peer"},
        {10057, "Socket is not connected"}, {10061, "Connection refused"}, {11001, "Host not found"},
        {11004, "No Data"}, {10001, "Not a WinSock error"}, {-1, "Not a WinSock error"}};
    // Codes outside the known table, including 10001 and negative codes, all map to "Not a WinSock
    // error".
    for (auto& r : rows) EXPECT_EQ(SocketErrorText(r.code), r.text) << r.code;
}

TEST(SocketRulesTest, ConnectChecksPortFirstThenAddressThenProtocol) {
    TWSocket s;
    // With nothing set, the port is reported missing even though the address is missing too, so
    // the order of these checks is fixed.
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "Connect: No Port Specified");
    s.SetPort("80");
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "Connect: No IP Address Specified");
    s.SetAddr("127.0.0.1");
    s.SetProto("");
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "Connect: No Protocol Specified");
    s.SetProto("nosuchproto");
    // A protocol that cannot be resolved is reported as the resolver's own message behind a
    // lowercase "connect:" prefix, and the socket remains closed.
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "connect: WSocketResolveProto: Cannot convert protocol 'nosuchproto'");
    EXPECT_EQ(s.State(), wsClosed);
    // Send flags are validated, and 2 is rejected.
    EXPECT_EQ(ErrorOf([&] { s.SetSendFlags(2); }), "Invalid SendFlags");

    // With OnError assigned nothing throws; the handler is called instead.
    int errors = 0;
    // Once OnError is set, the missing-port failure of the next Connect raises no exception and
    // calls the handler exactly once.
    s.OnError = [&](TCustomWSocket*) { ++errors; };
    s.SetProto("tcp");
    s.SetPort("");
    s.Connect();
    EXPECT_EQ(errors, 1);
}

TEST(SocketRulesTest, AddrPortProtoCannotChangeWhileOpenAndMustBeSetAgainAfterClose) {
    ScriptedPeer peer(Echo);
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    ConnectTo(s, peer.PortText());
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
    // Setting an equal address text while connected is accepted and does nothing; only a different
    // value raises an error.
    s.SetAddr("127.0.0.1");  // the same text: nothing happens
    EXPECT_EQ(ErrorOf([&] { s.SetAddr("127.0.0.2"); }), "Cannot change Addr if not closed");
    EXPECT_EQ(ErrorOf([&] { s.SetPort("1"); }), "Cannot change Port if not closed");
    EXPECT_EQ(ErrorOf([&] { s.SetProto("udp"); }), "Cannot change Proto if not closed");
    // Connect on an open socket fails before any of the property checks run.
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "Connect: Socket already in use");
    s.Close();
    EXPECT_EQ(s.State(), wsClosed);
    // After Close the address text is still readable, yet Connect reports the port missing, and
    // once the port is set it reports the address missing, so both have to be assigned again.
    EXPECT_EQ(s.Addr(), "127.0.0.1");  // the texts stay but count as not assigned
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "Connect: No Port Specified");
    s.SetPort(peer.PortText());
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "Connect: No IP Address Specified");
}

TEST(SocketTest, EchoWithDataSentOnlyFromTheLoop) {
    ScriptedPeer peer(Echo);
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    std::vector<std::pair<TSocketState, TSocketState>> states;
    s.OnChangeState = [&](TCustomWSocket*, TSocketState a, TSocketState b) { states.push_back({a, b}); };
    // Connecting by name exercises resolution, and the state is wsConnecting when Connect returns,
    // so the connect completes from the loop.
    ConnectTo(s, peer.PortText(), "localhost");
    EXPECT_EQ(s.State(), wsConnecting);
    ASSERT_TRUE(PumpUntil([&] { return log.Has("connected 0"); }));
    EXPECT_EQ(s.PeerAddr(), "127.0.0.1");
    // LocalPort returns the text "error" on failure, so this check shows the local port is known.
    EXPECT_NE(s.LocalPort(), "error");

    // 10000 bytes span several 1514-byte blocks; OnDataSent never comes from inside Send.
    std::string payload;
    // A repeating alphabet makes any reordering of blocks fail the comparison below.
    for (int i = 0; i < 10000; ++i) payload += char('a' + i % 26);
    // SendStr reports all 10000 bytes as queued, and the "sent 0" event must not appear until the
    // loop has run.
    EXPECT_EQ(s.SendStr(payload), 10000);
    EXPECT_FALSE(log.Has("sent 0"));
    ASSERT_TRUE(PumpUntil([&] { return log.received.size() == payload.size(); }));
    EXPECT_EQ(log.received, payload);
    EXPECT_TRUE(log.Has("sent 0"));
    EXPECT_EQ(s.ReadCount(), 10000);
    // A zero-length Send returns 0 without raising an error.
    EXPECT_EQ(s.Send("x", 0), 0);

    s.Close();
    EXPECT_EQ(log.events.back(), "closed 0");
    using P = std::pair<TSocketState, TSocketState>;
    // The state handler receives each transition as an (old, new) pair, in this order, ending with
    // wsConnected to wsClosed.
    std::vector<P> expected = {{wsClosed, wsOpened}, {wsOpened, wsConnecting}, {wsConnecting, wsConnected},
                               {wsConnected, wsClosed}};
    EXPECT_EQ(states, expected);
    // Close restores the defaults, and ReadCount is one of them, so it goes back to 0.
    EXPECT_EQ(s.ReadCount(), 0);  // reset with the defaults
}

TEST(SocketTest, PeerCloseDeliversAllDataBeforeSessionClosedOnce) {
    std::string big(300000, 'z');
    ScriptedPeer peer([&](PeerConn& c) {
        c.Write(big);
        c.Close();
    });
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    ConnectTo(s, peer.PortText());
    ASSERT_TRUE(PumpUntil([&] { return log.Has("closed 0"); }));
    // Pumping on after the close gives any late event a chance to arrive, so the checks below also
    // prove that none does.
    PumpFor(50);
    EXPECT_EQ(log.received.size(), big.size());
    EXPECT_EQ(log.events.front(), "connected 0");
    EXPECT_EQ(log.events.back(), "closed 0");
    // Exactly one session-closed event is expected, even though the peer both sends all its data
    // and closes.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "closed 0"), 1);
    EXPECT_EQ(s.State(), wsClosed);
}

TEST(SocketTest, UnreadDataIsDrainedAndAResetIsReported) {
    // Without a data handler the loop drains the data itself; a reset arrives as the close error.
    ScriptedPeer peer([](PeerConn& c) {
        c.Write("some bytes nobody reads");
        // The peer resets only after the test sends one byte, which lets the test check the drain
        // first.
        c.Read(1);  // wait for the go-ahead
        c.Reset();
    });
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    // With no data handler, the socket drains incoming data itself; RcvdCount of 0 shows that
    // nothing is left waiting.
    s.OnDataAvailable = nullptr;
    ConnectTo(s, peer.PortText());
    ASSERT_TRUE(PumpUntil([&] { return log.Has("connected 0"); }));
    PumpFor(100);
    EXPECT_EQ(s.RcvdCount(), 0);
    s.SendStr("!");
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsClosed; }));
    // The reset arrives as error 10054 in the close event.
    EXPECT_EQ(log.events.back(), "closed 10054");
}

TEST(SocketTest, RefusedConnectAndSendBeforeConnected) {
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    ConnectTo(s, std::to_string(ClosedPort()));
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsClosed; }));
    // A refused connect is reported as "connected 10061", followed by a close event with code 0.
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected 10061", "closed 0"}));

    // Send while the connect is still under way: -1, the exact message, and the socket closes.
    ScriptedPeer peer(Echo);
    TWSocket t;
    ConnectTo(t, peer.PortText());
    // The socket is still connecting right after Connect, which is the state this early send
    // needs.
    ASSERT_EQ(t.State(), wsConnecting);
    // Sending before the connect completes raises error 10057 with its text, closes the socket,
    // and leaves 10057 as LastError.
    EXPECT_EQ(ErrorOf([&] { t.SendStr("early"); }), "Error 10057 in function Send\r\nSocket is not connected");
    EXPECT_EQ(t.State(), wsClosed);
    EXPECT_EQ(t.LastError(), 10057);

    int errors = 0;
    t.OnError = [&](TCustomWSocket*) { ++errors; };
    // With OnError set, the same failure returns -1 instead of throwing, and the handler is called
    // once.
    EXPECT_EQ(t.SendStr("early"), -1);
    EXPECT_EQ(errors, 1);
}

TEST(SocketTest, AConnectToAListenerThatNeverAcceptsStaysPendingUntilAbort) {
    // A backlog of 0 holds one connection; fill it, and the next handshake is never answered.
    ScriptedPeer peer(nullptr, 0, false);
    std::vector<std::unique_ptr<TWSocket>> fillers;
    // Three filler connects are meant to occupy the backlog, so at least one of the four sockets
    // should still be connecting.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<TWSocket>());
        ConnectTo(*fillers.back(), peer.PortText());
    }
    PumpFor(300);
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    ConnectTo(s, peer.PortText());
    PumpFor(500);
    int pending = 0;
    for (auto& f : fillers) pending += f->State() == wsConnecting;
    pending += s.State() == wsConnecting;
    ASSERT_GE(pending, 1) << "the system accepted every handshake";
    // Abort closes each socket at once, even one that is still connecting.
    for (auto& f : fillers) f->Abort();
    s.Abort();
    EXPECT_EQ(s.State(), wsClosed);
    PumpFor(50);
    // rfind at position 0 tests for a prefix, so no logged event may begin with "connected".
    for (auto& e : log.events) EXPECT_NE(e.rfind("connected", 0), 0u) << e;
}

TEST(SocketTest, AbortDiscardsTheQueueAndEndsTheConnection) {
    std::string seen;
    // The peer reads until the stream ends and stores everything it received in seen.
    ScriptedPeer peer([&](PeerConn& c) { seen = c.ReadAll(); });
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    ConnectTo(s, peer.PortText());
    ASSERT_TRUE(PumpUntil([&] { return log.Has("connected 0"); }));
    s.SendStr("before");
    s.Abort();
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(log.events.back(), "closed 0");
    // After Abort, LingerOnOff is back to wsLingerOn along with the other defaults.
    EXPECT_EQ(s.LingerOnOff, wsLingerOn);  // the defaults are back
    // The peer still has to receive "before", so the bytes passed to SendStr must reach it despite
    // the Abort.
    ASSERT_TRUE(PumpUntil([&] { return peer.Accepted() == 1 && seen == "before"; }));
}

TEST(SocketTest, PauseHoldsEventsUntilResume) {
    ScriptedPeer peer([](PeerConn& c) {
        c.Read(1);
        c.Write("while paused");
        c.Read(1);
    });
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    ConnectTo(s, peer.PortText());
    ASSERT_TRUE(PumpUntil([&] { return log.Has("connected 0"); }));
    // While the socket is paused, the peer's reply must not be delivered; after Resume it is.
    s.Pause();
    s.SendStr("1");
    PumpFor(200);
    EXPECT_EQ(log.received, "");
    s.Resume();
    ASSERT_TRUE(PumpUntil([&] { return log.received == "while paused"; }));
    s.Close();
}

TEST(SocketTest, ListenAcceptAndDupMakeAServer) {
    TWSocket server, client, served;
    SocketLog serverLog, clientLog, servedLog;
    clientLog.Attach(client);
    servedLog.Attach(served);
    serverLog.Attach(server);
    // Each pending connection is accepted and handed to served through Dup, which then reports
    // itself as connected.
    server.OnSessionAvailable = [&](TCustomWSocket* s, uint16_t) { served.Dup(s->Accept()); };
    server.SetAddr("127.0.0.1");
    // Port 0 lets the system choose a port, and LocalPort then gives the client the real one.
    server.SetPort("0");
    server.Listen();
    EXPECT_EQ(server.State(), wsListening);
    ConnectTo(client, server.LocalPort());
    ASSERT_TRUE(PumpUntil([&] { return served.State() == wsConnected && clientLog.Has("connected 0"); }));
    served.SendStr("hello");
    ASSERT_TRUE(PumpUntil([&] { return clientLog.received == "hello"; }));
    client.Close();
    ASSERT_TRUE(PumpUntil([&] { return served.State() == wsClosed; }));
    // Close resets the connection after its shutdown (linger on, 0 seconds), so the peer may
    // see either the end of the stream or the reset.
    EXPECT_TRUE(servedLog.Has("closed 0") || servedLog.Has("closed 10054"));
    // served was never a listening socket, so Accept on it fails with error 10022.
    EXPECT_EQ(ErrorOf([&] { served.Accept(); }), "Error 10022 in function not a listening socket\r\nInvalid argument");
    server.Close();
}

TEST(SocketTest, DatagramsGoBothWays) {
    TWSocket server, client;
    std::string got;
    server.SetProto("udp");
    server.SetAddr("127.0.0.1");
    server.SetPort("0");
    server.OnDataAvailable = [&](TCustomWSocket* s, uint16_t) {
        char buf[100];
        platform::TSockAddrIn from;
        int fromLen = 0;
        // Reads one datagram and keeps its text; ReceiveFrom also fills from with the sender's
        // address.
        int n = s->ReceiveFrom(buf, sizeof buf, from, fromLen);
        if (n > 0) got.assign(buf, size_t(n));
    };
    server.Listen();
    // For UDP, Listen goes straight to wsConnected, and a UDP client is connected as soon as
    // Connect returns.
    EXPECT_EQ(server.State(), wsConnected);
    client.SetProto("udp");
    ConnectTo(client, server.LocalPort());
    EXPECT_EQ(client.State(), wsConnected);
    client.SendStr("datagram");
    ASSERT_TRUE(PumpUntil([&] { return got == "datagram"; }));
}

TEST(LookupTest, DottedNumbersAnswerAtOnceNamesFromTheLoop) {
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    s.DnsLookup("127.1");
    EXPECT_EQ(log.events, std::vector<std::string>{"lookup 0"});
    EXPECT_EQ(s.DnsResult(), "127.0.0.1");

    log.events.clear();
    // A name lookup reports nothing during the call; its event comes from the loop.
    s.DnsLookup("localhost");
    EXPECT_TRUE(log.events.empty());
    ASSERT_TRUE(PumpUntil([&] { return !log.events.empty(); }));
    EXPECT_EQ(log.events, std::vector<std::string>{"lookup 0"});
    EXPECT_EQ(s.DnsResult(), "127.0.0.1");
    EXPECT_EQ(s.DnsResultList(), std::vector<std::string>{"127.0.0.1"});

    log.events.clear();
    s.ReverseLookup("127.0.0.1");
    ASSERT_TRUE(PumpUntil([&] { return !log.events.empty(); }));
    EXPECT_EQ(log.events, std::vector<std::string>{"lookup 0"});
    EXPECT_EQ(s.DnsResult(), "localhost");

    // A cancelled look-up reports 10004 at once and nothing later.
    log.events.clear();
    s.DnsLookup("localhost");
    // Cancelling reports 10004 immediately, and the pump afterwards must not add a second event.
    s.CancelDnsLookup();
    PumpFor(200);
    EXPECT_EQ(log.events, std::vector<std::string>{"lookup 10004"});

    // The answer of a cancelled look-up is never taken for the next one's.
    log.events.clear();
    s.DnsLookup("localhost");
    s.CancelDnsLookup();
    // The late answer of the cancelled lookup must not be taken as the reverse lookup's, so the
    // result list holds only "localhost".
    s.ReverseLookup("127.0.0.1");
    ASSERT_TRUE(PumpUntil([&] { return log.events.size() == 2; }));
    PumpFor(200);
    EXPECT_EQ(log.events, (std::vector<std::string>{"lookup 10004", "lookup 0"}));
    EXPECT_EQ(s.DnsResultList(), std::vector<std::string>{"localhost"});

    // Nor does it reach a socket that is gone.
    auto gone = std::make_unique<TWSocket>();
    gone->OnDnsLookupDone = [](TCustomWSocket*, uint16_t) { ADD_FAILURE() << "a gone socket heard its look-up"; };
    gone->DnsLookup("localhost");
    // The socket is destroyed before its lookup answers, and its handler fails the test if it is
    // ever called.
    gone.reset();
    PumpFor(200);

    log.events.clear();
    EXPECT_EQ(ErrorOf([&] { s.DnsLookup(""); }), "DNS lookup: invalid host name.");
    s.OnError = [](TCustomWSocket*) {};
    s.DnsLookup("");
    // An empty host throws; with a silent OnError set, it is reported as a lookup event with 10022
    // instead.
    EXPECT_EQ(log.events, std::vector<std::string>{"lookup 10022"});
}

// A wait control that runs the event loop instead of showing a window: ShowModal pumps until Stop
// clears running and then returns mrStopped, while caption records the text the socket set.
class FakeWait : public TWaitCtrl {
public:
    void SetCaption(const std::string& c) override { caption = c; }
    int ShowModal() override {
        running = true;
        PumpUntil([&] { return !running; });
        return mrStopped;
    }
    void Stop() override { running = false; }
    std::string caption;
    bool running = false;
};

TEST(BlockingTest, WaitAndReadLineUseTheWaitControl) {
    // The peer writes only when asked, so every byte arrives while a line is being read.
    ScriptedPeer peer([](PeerConn& c) {
        c.Read(1);
        c.Write("first line\r\n");
        c.Read(1);
        c.Write("second");
        c.Write(" half\n");
        c.Read(1);
    });
    TWSocket s;
    // Without a wait control, Wait fails with 11004 and ReadLine reports that no wait object is
    // assigned.
    EXPECT_EQ(ErrorOf([&] { s.Wait(5, wsConnected); }), "Error 11004 in function TWSocket.Wait\r\nNo Data");
    std::string line;
    EXPECT_EQ(ErrorOf([&] { s.ReadLine(5, line); }), "No wait object assigned");
    {
        auto wait = std::make_unique<FakeWait>();
        s.SetWaitCtrl(wait.get());
        ConnectTo(s, peer.PortText());
        // Wait returns true after waiting and sets the caption to the timeout as text, "7"; a
        // second Wait on an already connected socket returns false.
        EXPECT_TRUE(s.Wait(7, wsConnected));
        EXPECT_EQ(wait->caption, "7");
        EXPECT_FALSE(s.Wait(7, wsConnected));  // already there

        s.SendStr("1");
        // ReadLine strips both "\r\n" and "\n" endings, and it joins a line that arrives in two
        // writes.
        EXPECT_TRUE(s.ReadLine(5, line));
        EXPECT_EQ(line, "first line");
        s.SendStr("1");
        EXPECT_TRUE(s.ReadLine(5, line));
        EXPECT_EQ(line, "second half");
    }
    // The control is destroyed at the end of the block, and WaitCtrl then returns null.
    EXPECT_EQ(s.WaitCtrl(), nullptr);  // the control told the socket it went away

    s.MultiThreaded = true;
    // The third byte releases the peer's last Read, after which its script ends, and the socket is
    // expected to be closed once WaitForClose returns.
    s.SendStr("2");
    s.WaitForClose();
    EXPECT_EQ(s.State(), wsClosed);
}

// Run only inside a network namespace of their own (see tests/CMakeLists.txt): unknown names
// fail there at once, without asking any server.
class Offline : public ::testing::Test {
protected:
    void SetUp() override {
        // These tests are skipped unless ZELVORA_OFFLINE is set in the environment.
        if (!std::getenv("ZELVORA_OFFLINE")) GTEST_SKIP() << "runs in its own network namespace";
    }
};

TEST_F(Offline, UnknownHostNamesFail) {
    EXPECT_EQ(ErrorOf([] { WSocketResolveHost("no-such-host.invalid"); }),
              "WSocketResolveHost: Cannot convert host address 'no-such-host.invalid'");
    TWSocket s;
    SocketLog log;
    log.Attach(s);
    s.SetPort("80");
    s.SetAddr("no-such-host.invalid");
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }),
              "connect: WSocketResolveHost: Cannot convert host address 'no-such-host.invalid'");
    s.DnsLookup("no-such-host.invalid");
    ASSERT_TRUE(PumpUntil([&] { return !log.events.empty(); }));
    ASSERT_EQ(log.events.size(), 1u);
    // Either 11001 or 11002 is accepted as the failure code for an unknown name.
    EXPECT_TRUE(log.events[0] == "lookup 11001" || log.events[0] == "lookup 11002") << log.events[0];
    EXPECT_TRUE(s.DnsResult().empty());
}

int main(int argc, char** argv) {
    // The application object is created before any test runs and lives until RUN_ALL_TESTS
    // returns.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
