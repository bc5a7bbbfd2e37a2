// The socket services the network layer is written against: IPv4 stream and datagram sockets
// whose events are posted as messages to a TMessageWindow on the thread that asked for them,
// blocking name, service and protocol look-ups, and asynchronous host look-ups that report
// through the same messages.
//
// Errors are WinSock codes (10035 would block, 10054 reset, 11001 host not found, ...): every
// call that fails returns SOCKET_ERROR (or INVALID_SOCKET, 0) and leaves the code for
// WSAGetLastError() on the calling thread.
//
// Event delivery (WsAsyncSelect). A socket notification is message `msg` with wParam = the
// socket and lParam = MAKELONG(event bit, error code):
//   - FD_CONNECT once a connect started on the socket completes, with its error (0 on success);
//   - FD_READ when data waits; after one is posted the next comes only after a receive on the
//     socket, so a reader that leaves data unread is told again once it has read some;
//   - FD_WRITE after a send that would have blocked, once the socket can take data again;
//   - FD_ACCEPT on a listening socket when a connection waits, again after each accept;
//   - FD_CLOSE once after the peer closed (error 0) or reset (10054) the connection; data
//     that came before it has been announced with FD_READ first.
// A notification still queued when its socket is closed, or when WsAsyncSelect is called
// again for it, is dropped: a later socket that gets the same number never sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QObject>

#include <exception>
#include <functional>

namespace zelvora::platform {

using TSocket = int;
constexpr TSocket INVALID_SOCKET = -1;  // all bits set
constexpr int SOCKET_ERROR = -1;

constexpr unsigned WM_USER = 0x400;

constexpr uint16_t FD_READ = 0x01;
constexpr uint16_t FD_WRITE = 0x02;
constexpr uint16_t FD_OOB = 0x04;
constexpr uint16_t FD_ACCEPT = 0x08;
constexpr uint16_t FD_CONNECT = 0x10;
constexpr uint16_t FD_CLOSE = 0x20;

constexpr intptr_t MakeSelectReply(uint16_t event, uint16_t error) {
    return intptr_t(uint32_t(event) | (uint32_t(error) << 16));
}
constexpr uint16_t SelectEvent(intptr_t lParam) { return uint16_t(uint32_t(lParam) & 0xFFFF); }
constexpr uint16_t SelectError(intptr_t lParam) { return uint16_t(uint32_t(lParam) >> 16); }

// WinSock error codes.
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETOOMANYREFS = 10059,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAENOTEMPTY = 10066,
    WSAEPROCLIM = 10067,
    WSAEUSERS = 10068,
    WSAEDQUOT = 10069,
    WSAESTALE = 10070,
    WSAEREMOTE = 10071,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

int WSAGetLastError();
void WSASetLastError(int code);
// The WinSock code of a POSIX errno value (WSAEINVAL for one without a counterpart).
int WSAErrorFromErrno(int error);

// The socket library's start-up and clean-up: version 1.1 (0x0101) is what the socket asks for.
// Returns 0 or an error code.
int WSAStartup(uint16_t version);
int WSACleanup();

constexpr int AF_INET_ = 2;
constexpr int SOCK_STREAM_ = 1;
constexpr int SOCK_DGRAM_ = 2;
constexpr int IPPROTO_TCP_ = 6;
constexpr int IPPROTO_UDP_ = 17;
constexpr uint32_t INADDR_NONE_ = 0xFFFFFFFF;

// An IPv4 address record; port and address are in network byte order.
struct TSockAddrIn {
    uint16_t sin_family = AF_INET_;
    uint16_t sin_port = 0;
    uint32_t sin_addr = 0;
    uint8_t sin_zero[8] = {};
};

uint16_t htons_(uint16_t v);
uint16_t ntohs_(uint16_t v);

// Sockets are created non-blocking and close-on-exec.
TSocket WsSocket(int family, int type, int protocol);
int WsConnect(TSocket s, const TSockAddrIn& addr);  // would block: SOCKET_ERROR + 10035
int WsBind(TSocket s, const TSockAddrIn& addr);
int WsListen(TSocket s, int backlog);
TSocket WsAccept(TSocket s, TSockAddrIn* addr);
int WsSend(TSocket s, const void* data, int len, int flags);
int WsSendTo(TSocket s, const void* data, int len, int flags, const TSockAddrIn& to);
int WsRecv(TSocket s, void* buffer, int len, int flags);
int WsRecvFrom(TSocket s, void* buffer, int len, int flags, TSockAddrIn* from, int* fromLen);
int WsShutdown(TSocket s, int how);
int WsCloseSocket(TSocket s);
// Bytes waiting to be received (FIONREAD); SOCKET_ERROR on failure.
int WsBytesReadable(TSocket s, unsigned long* count);
int WsSetLinger(TSocket s, uint16_t onOff, uint16_t seconds);
enum class TBoolOption { KeepAlive, ReuseAddr, Broadcast };
int WsSetBoolOption(TSocket s, TBoolOption option, bool value);
int WsGetPeerName(TSocket s, TSockAddrIn* addr);
int WsGetSockName(TSocket s, TSockAddrIn* addr);

// Dotted numbers: INADDR_NONE_ for a text that is not one (also for "255.255.255.255").
uint32_t WsInetAddr(const std::string& text);
std::string WsInetNtoa(uint32_t addr);

// Blocking look-ups. Host: the IPv4 addresses (network order) of a name, empty when none.
std::vector<uint32_t> WsGetHostByName(const std::string& name);
// Service port in network order, -1 when unknown; protocol "" matches any.
int WsGetServByName(const std::string& name, const std::string& protocol);
int WsGetProtoByName(const std::string& name);  // -1 when unknown

// The hidden window a socket gets its messages on. Messages are queued on the thread that
// created the window and handed to the owner's handler from its event loop.
class TMessageWindow : public QObject {
public:
    using Handler = std::function<void(unsigned msg, uintptr_t wParam, intptr_t lParam)>;
    TMessageWindow();
    ~TMessageWindow() override;
    void SetOwner(Handler handler) { owner_ = std::move(handler); }
    void ClearOwner() { owner_ = nullptr; }

protected:
    bool event(QEvent* e) override;

private:
    Handler owner_;
};

// An exception that escapes a message handler is handed to this handler (the application's
// error box); by default its message is written to standard error.
void SetMessageExceptionHandler(std::function<void(const std::exception&)> handler);

void PostMessage(TMessageWindow* window, unsigned msg, uintptr_t wParam, intptr_t lParam);
// Processes the calling thread's pending messages; with wait set, first waits for one.
void PumpThreadMessages(bool wait = false);

// Asks for the given events of a socket as messages `msg` to `window` (mask 0: none).
int WsAsyncSelect(TSocket s, TMessageWindow* window, unsigned msg, uint16_t mask);

// The answer of an asynchronous look-up: the name and its IPv4 addresses (network order).
struct THostEntry {
    std::string name;
    std::vector<uint32_t> addresses;
};
// Starts a look-up that fills *result and posts `msg` with wParam = the returned handle and
// the error in the high word of lParam. Returns 0 (with the error set) when it cannot start.
// The result must stay alive until the message arrives or the look-up is cancelled.
int WsAsyncGetHostByName(TMessageWindow* window, unsigned msg, const std::string& name, THostEntry* result);
int WsAsyncGetHostByAddr(TMessageWindow* window, unsigned msg, uint32_t addr, THostEntry* result);
// 0, or SOCKET_ERROR with WSAEINVAL when the handle is not a pending look-up.
int WsCancelAsyncRequest(int handle);

}  // namespace zelvora::platform
