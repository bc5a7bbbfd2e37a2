// The event vocabulary the socket relies on, seen from a plain listener on 127.0.0.1.
#include "zelvora/platform/winsock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <vector>

using namespace zelvora::platform;

namespace {

// One recorded notification: the event code and error unpacked from the message's lParam.
struct Event {
    uint16_t event;
    uint16_t error;
};

class Recorder {
public:
    Recorder() {
        // Only messages numbered WM_USER + 1 are recorded, the number both tests pass to
        // WsAsyncSelect; anything else posted to the window is ignored.
        window.SetOwner([this](unsigned msg, uintptr_t w, intptr_t l) {
            if (msg == WM_USER + 1) events.push_back({SelectEvent(l), SelectError(l)});
        });
    }
    // Pumps until pred holds or the event loop has been idle for a long while.
    template <class Pred> bool PumpUntil(Pred pred) {
        // The limit is 5000 ms of wall time; the last call to pred decides the result, so a
        // timeout surfaces as a failed assertion in the caller.
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < 5000) PumpThreadMessages();
        return pred();
    }
    bool Has(uint16_t ev) const {
        for (auto& e : events) if (e.event == ev) return true;
        return false;
    }
    TMessageWindow window;
    std::vector<Event> events;
};

TSocket Listener(TSockAddrIn& addr) {
    TSocket l = WsSocket(AF_INET_, SOCK_STREAM_, 0);
    addr.sin_addr = WsInetAddr("127.0.0.1");
    EXPECT_EQ(WsBind(l, addr), 0);
    EXPECT_EQ(WsListen(l, 5), 0);
    EXPECT_EQ(WsGetSockName(l, &addr), 0);
    return l;
}

}  // namespace

TEST(WinSockErrors, PosixErrorsMapToTheirWinSockCodes) {
    // Each row pairs an errno value with the code expected from WSAErrorFromErrno; EPIPE and
    // ECONNRESET expect the same code, and the {0, 0} row checks that no error stays zero.
    struct { int posix; int wsa; } table[] = {
        {EAGAIN, 10035}, {EINPROGRESS, 10036}, {ECONNRESET, 10054}, {EPIPE, 10054}, {ENOTCONN, 10057},
        {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065}, {EADDRINUSE, 10048},
        {ENETUNREACH, 10051}, {EINVAL, 10022}, {0, 0}};
    for (auto& row : table) EXPECT_EQ(WSAErrorFromErrno(row.posix), row.wsa) << row.posix;
}

TEST(WinSockEvents, ConnectReadCloseArriveInOrderAndReadWaitsForAReceive) {
    TSockAddrIn addr;
    TSocket l = Listener(addr);
    Recorder rec;
    TSocket c = WsSocket(AF_INET_, SOCK_STREAM_, 0);
    ASSERT_EQ(WsAsyncSelect(c, &rec.window, WM_USER + 1, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    int r = WsConnect(c, addr);
    // The non-blocking connect may finish at once or still be in progress; either way the outcome
    // must arrive as FD_CONNECT.
    EXPECT_TRUE(r == 0 || WSAGetLastError() == WSAEWOULDBLOCK);
    ASSERT_TRUE(rec.PumpUntil([&] { return rec.Has(FD_CONNECT); }));
    // The write notifier serves the connect first, so no FD_WRITE may come before FD_CONNECT.
    EXPECT_EQ(rec.events[0].event, FD_CONNECT);
    EXPECT_EQ(rec.events[0].error, 0);
    TSocket s = WsAccept(l, nullptr);
    ASSERT_NE(s, INVALID_SOCKET);

    // Two writes; the first FD_READ is not repeated until we receive.
    ASSERT_EQ(WsSend(s, "abc", 3, 0), 3);
    ASSERT_TRUE(rec.PumpUntil([&] { return rec.Has(FD_READ); }));
    ASSERT_EQ(WsSend(s, "def", 3, 0), 3);
    // Fifty pumps give a repeated FD_READ the chance to show up before the count is checked.
    for (int i = 0; i < 50; ++i) PumpThreadMessages();
    int reads = 0;
    for (auto& e : rec.events) reads += e.event == FD_READ;
    EXPECT_EQ(reads, 1);
    char buf[2];
    // Taking 2 of the 6 sent bytes re-arms reading while 4 remain, so exactly one more FD_READ
    // must follow.
    ASSERT_EQ(WsRecv(c, buf, 2, 0), 2);
    ASSERT_TRUE(rec.PumpUntil([&] {
        int n = 0;
        for (auto& e : rec.events) n += e.event == FD_READ;
        return n == 2;
    }));

    // The peer closes while 4 bytes are still unread: FD_CLOSE comes anyway, once.
    WsCloseSocket(s);
    ASSERT_TRUE(rec.PumpUntil([&] { return rec.Has(FD_CLOSE); }));
    for (int i = 0; i < 50; ++i) PumpThreadMessages();
    int closes = 0;
    for (auto& e : rec.events) closes += e.event == FD_CLOSE;
    EXPECT_EQ(closes, 1);
    unsigned long left = 0;
    ASSERT_EQ(WsBytesReadable(c, &left), 0);
    // 6 bytes sent minus 2 received; the peer's close does not discard unread data.
    EXPECT_EQ(left, 4u);
    WsCloseSocket(c);
    WsCloseSocket(l);
}

TEST(WinSockEvents, RefusedConnectReportsItsErrorAndNotificationsOfAClosedSocketAreDropped) {
    TSockAddrIn addr;
    TSocket l = Listener(addr);
    WsCloseSocket(l);  // nothing listens on that port now
    Recorder rec;
    TSocket c = WsSocket(AF_INET_, SOCK_STREAM_, 0);
    // Closing the listener beforehand means this connect must be refused.
    ASSERT_EQ(WsAsyncSelect(c, &rec.window, WM_USER + 1, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    WsConnect(c, addr);
    ASSERT_TRUE(rec.PumpUntil([&] { return !rec.events.empty(); }));
    EXPECT_EQ(rec.events[0].event, FD_CONNECT);
    // The refusal arrives as the error of FD_CONNECT, not as the return value of WsConnect.
    EXPECT_EQ(rec.events[0].error, WSAECONNREFUSED);

    // A handler that closes its socket on FD_READ never sees the FD_CLOSE queued behind it.
    TSockAddrIn addr2;
    TSocket l2 = Listener(addr2);
    TMessageWindow window;
    std::vector<uint16_t> seen;
    TSocket c2 = WsSocket(AF_INET_, SOCK_STREAM_, 0);
    window.SetOwner([&](unsigned, uintptr_t, intptr_t lParam) {
        seen.push_back(SelectEvent(lParam));
        // Closing c2 inside the handler drops its selection, so any message still queued for it
        // carries a stale serial.
        if (SelectEvent(lParam) == FD_READ) WsCloseSocket(c2);
    });
    ASSERT_EQ(WsAsyncSelect(c2, &window, WM_USER + 1, FD_READ | FD_CONNECT | FD_CLOSE), 0);
    WsConnect(c2, addr2);
    TSocket s2 = INVALID_SOCKET;
    while (s2 == INVALID_SOCKET) s2 = WsAccept(l2, nullptr);
    // rec serves here only as a pump with a time limit; its own window receives nothing from c2.
    ASSERT_TRUE(rec.PumpUntil([&] { return !seen.empty(); }));  // FD_CONNECT
    // Data and close come together, so both are queued before either is handled.
    WsSend(s2, "x", 1, 0);
    WsCloseSocket(s2);
    ASSERT_TRUE(rec.PumpUntil([&] { return seen.size() >= 2; }));
    for (int i = 0; i < 50; ++i) PumpThreadMessages();
    // The FD_CLOSE posted after FD_READ is discarded because its selection was gone by the time it
    // was handled.
    EXPECT_EQ(seen, (std::vector<uint16_t>{FD_CONNECT, FD_READ}));
    WsCloseSocket(c);
    WsCloseSocket(l2);
}

TEST(WinSockLookups, HostServiceAndProtocolTablesAnswer) {
    auto addrs = WsGetHostByName("localhost");
    ASSERT_FALSE(addrs.empty());
    EXPECT_EQ(WsInetNtoa(addrs[0]), "127.0.0.1");
    // The service lookup returns the port in network byte order, hence ntohs_.
    EXPECT_EQ(ntohs_(uint16_t(WsGetServByName("http", "tcp"))), 80);
    EXPECT_EQ(WsGetServByName("no-such-service", ""), -1);
    EXPECT_EQ(WsGetProtoByName("udp"), 17);
    // The broadcast address cannot be told apart from a malformed one.
    EXPECT_EQ(WsInetAddr("255.255.255.255"), INADDR_NONE_);
    EXPECT_EQ(WsInetAddr("1.2.3.x"), INADDR_NONE_);
}

int main(int argc, char** argv) {
    // Notifiers and posted events need a Qt application object on this thread.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
