/*
 * Implements a Winsock-style socket API over POSIX sockets and the Qt event loop: each call wraps
 * the matching POSIX call, and every failure stores a per-thread error code translated from errno.
 * WsAsyncSelect gives a socket one selection record, kept in a mutex-guarded map keyed by socket,
 * which owns Qt notifiers for reading, writing and an epoll-based hang-up watch. Each notifier
 * disables itself when it fires and posts a TMessageEvent whose lParam packs the event and its
 * error, and receives, accepts, sends and connects re-arm the notifiers, so one FD_READ stands
 * until the program reads. Each selection carries a serial, and TMessageWindow::event drops any
 * message whose serial is no longer the socket's current one, so closing or reselecting a socket
 * discards its queued notifications. Host look-ups run through QHostInfo and answer with a plain
 * posted message keyed by a handle that cancelling removes.
 */
#include "zelvora/platform/winsock.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>

namespace zelvora::platform {

namespace {

// Thread-local, so WSAGetLastError on a thread reports only failures of calls made on that same
// thread.
thread_local int lastError = 0;

// Returning SOCKET_ERROR lets callers write return Fail(code); WsSocket also returns it as an
// invalid TSocket.
int Fail(int code) {
    lastError = code;
    return SOCKET_ERROR;
}
int FailErrno() { return Fail(WSAErrorFromErrno(errno)); }

// Port and address are copied unchanged, so both stay in network byte order on both sides of the
// conversion.
sockaddr_in ToPosix(const TSockAddrIn& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = a.sin_port;
    s.sin_addr.s_addr = a.sin_addr;
    return s;
}
TSockAddrIn FromPosix(const sockaddr_in& s) {
    TSockAddrIn a;
    a.sin_family = AF_INET_;
    a.sin_port = s.sin_port;
    a.sin_addr = s.sin_addr.s_addr;
    return a;
}

// ---- socket events -------------------------------------------------------------------------
//
// Each selected socket has a read notifier (data, or a waiting connection), a write notifier
// armed only while a connect runs or after a send that would block, and a hang-up watcher: an
// epoll set holding the socket for EPOLLRDHUP, so the peer's close is seen even while data is
// left unread (the read notifier stays off until the next receive).

const QEvent::Type kMessageEvent = QEvent::Type(QEvent::User + 0x5A);

struct TMessageEvent : QEvent {
    TMessageEvent(unsigned m, uintptr_t w, intptr_t l, uint64_t s)
        : QEvent(kMessageEvent), msg(m), wParam(w), lParam(l), serial(s) {}
    unsigned msg;
    uintptr_t wParam;
    intptr_t lParam;
    // Zero never comes from a selection, since nextSerial starts at 1.
    uint64_t serial;  // of the selection that posted it; 0 for plain posted messages
};

// connecting runs from WsConnect until write readiness reports the outcome; writeWanted records a
// send that would block; closeArmed keeps the epoll watch from being built twice; shutWrite is set
// by WsShutdown for the write side.
struct TSelection {
    TSocket socket = INVALID_SOCKET;
    TMessageWindow* window = nullptr;
    unsigned msg = 0;
    uint16_t mask = 0;
    uint64_t serial = 0;
    bool listening = false;
    bool datagram = false;
    bool connecting = false;
    bool writeWanted = false;
    bool closeArmed = false;
    bool shutWrite = false;
    int epollFd = -1;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    std::unique_ptr<QSocketNotifier> hangupNotifier;

    ~TSelection() {
        // The notifiers go first so the hang-up notifier is destroyed before its epoll descriptor
        // is closed beneath it.
        readNotifier.reset();
        writeNotifier.reset();
        hangupNotifier.reset();
        if (epollFd >= 0) ::close(epollFd);
    }
    void Post(uint16_t event, int error) {
        // wParam carries the socket so TMessageWindow::event can check the serial against that
        // socket's current selection.
        QCoreApplication::postEvent(
            window, new TMessageEvent(msg, uintptr_t(socket), MakeSelectReply(event, uint16_t(error)), serial));
    }
    void OnReadable();
    void OnWritable();
    void OnHangup();
    void ArmCloseWatch();
    // Reading is re-enabled only when the mask asks for FD_READ or FD_ACCEPT; otherwise the
    // notifier stays off after construction.
    void ArmRead() {
        if (readNotifier && (mask & (FD_READ | FD_ACCEPT))) readNotifier->setEnabled(true);
    }
};

// Selections live on the thread that made them; the map is shared by all threads.
std::mutex selectionsLock;
std::map<TSocket, std::unique_ptr<TSelection>> selections;
// Incremented only under selectionsLock, in WsAsyncSelect.
uint64_t nextSerial = 1;

TSelection* FindSelection(TSocket s) {
    auto it = selections.find(s);
    return it == selections.end() ? nullptr : it->second.get();
}

// Reading SO_ERROR also clears the pending error, so each error is reported once; if getsockopt
// itself fails, its errno is reported instead.
int PendingError(TSocket s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    return err ? WSAErrorFromErrno(err) : 0;
}

void TSelection::OnReadable() {
    // Disabled first so a level-triggered notifier fires once; Rearm turns it back on after the
    // next receive or accept.
    readNotifier->setEnabled(false);
    if (listening) {
        if (mask & FD_ACCEPT) Post(FD_ACCEPT, 0);
        return;
    }
    if (connecting) return;  // the connect's outcome comes first; reading is armed after it
    if (!datagram) {
        // Example: the peer closes with nothing unread, FIONREAD gives 0 and poll shows POLLRDHUP,
        // so no FD_READ is posted and reading stays off while the hang-up watcher posts FD_CLOSE;
        // with no hang-up bit the wake was empty and reading is re-enabled.
        int waiting = 0;
        if (::ioctl(socket, FIONREAD, &waiting) == 0 && waiting == 0) {
            // End of stream or an error (the hang-up watcher reports it), or nothing at all.
            // poll() looks without taking the pending error away.
            pollfd p{socket, POLLIN | POLLRDHUP, 0};
            if (::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                readNotifier->setEnabled(true);
            return;
        }
    }
    if (mask & FD_READ) Post(FD_READ, 0);
}

void TSelection::OnWritable() {
    // A pending connect's write readiness means the connect has finished, successfully or not.
    writeNotifier->setEnabled(false);
    if (connecting) {
        connecting = false;
        // For a refused connect this is WSAECONNREFUSED, the error the refused-connect test
        // expects in FD_CONNECT.
        int error = PendingError(socket);
        if (mask & FD_CONNECT) Post(FD_CONNECT, error);
        // Close watch and reading start only after a successful connect; a failed socket gets
        // neither.
        if (error == 0) {
            ArmCloseWatch();
            ArmRead();
        }
        // AfterSend leaves the write notifier off during a connect, so a send that blocked
        // meanwhile is served now.
        if (writeWanted) writeNotifier->setEnabled(true);
        return;
    }
    // One FD_WRITE for each send that would have blocked; the next is armed only by another
    // blocked send.
    writeWanted = false;
    if (mask & FD_WRITE) Post(FD_WRITE, 0);
}

void TSelection::OnHangup() {
    // Nothing in this file re-enables the hang-up notifier and closeArmed stops a second watch, so
    // each selection posts FD_CLOSE at most once.
    hangupNotifier->setEnabled(false);
    epoll_event seen[1] = {};
    // A zero timeout only collects the events that woke the notifier.
    int n = ::epoll_wait(epollFd, seen, 1, 0);
    int error = PendingError(socket);
    // A reset whose error a receive has already taken still shows as a hang-up in both
    // directions while we never shut down our own.
    if (error == 0 && n == 1 && (seen[0].events & (EPOLLERR | EPOLLHUP)) && !shutWrite) error = WSAECONNRESET;
    // Data that came before the close is announced first.
    int waiting = 0;
    // FD_READ goes ahead only when no FD_READ is outstanding; in the first event test the FD_READ
    // for the remaining 4 bytes is already pending, so only FD_CLOSE is posted.
    if ((mask & FD_READ) && readNotifier->isEnabled() && ::ioctl(socket, FIONREAD, &waiting) == 0 && waiting > 0) {
        readNotifier->setEnabled(false);
        Post(FD_READ, 0);
    }
    if (mask & FD_CLOSE) Post(FD_CLOSE, error);
}

void TSelection::ArmCloseWatch() {
    // Only a connected stream socket that asked for FD_CLOSE gets a watch; it is called after a
    // successful connect and by WsAsyncSelect for sockets that already have a peer.
    if (datagram || listening || !(mask & FD_CLOSE) || closeArmed) return;
    epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) return;
    epoll_event ev{};
    ev.events = EPOLLRDHUP;
    ev.data.fd = socket;
    if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, socket, &ev) != 0) return;
    closeArmed = true;
    // Qt watches the epoll descriptor itself, which turns readable when the socket reports
    // EPOLLRDHUP, or the errors and hang-ups epoll always reports.
    hangupNotifier = std::make_unique<QSocketNotifier>(epollFd, QSocketNotifier::Read);
    QObject::connect(hangupNotifier.get(), &QSocketNotifier::activated, [this] { OnHangup(); });
}

// After a receive or an accept the next read event may come.
void Rearm(TSocket s) {
    // Does nothing for a socket without a selection.
    std::lock_guard lock(selectionsLock);
    if (TSelection* sel = FindSelection(s)) sel->ArmRead();
}

void DropSelection(TSocket s) {
    std::unique_ptr<TSelection> old;
    {
        std::lock_guard lock(selectionsLock);
        auto it = selections.find(s);
        if (it == selections.end()) return;
        // The record is moved out under the lock and destroyed when old leaves scope, after the
        // lock has been released.
        old = std::move(it->second);
        selections.erase(it);
    }
}

bool IsCurrent(TSocket s, uint64_t serial) {
    std::lock_guard lock(selectionsLock);
    TSelection* sel = FindSelection(s);
    // False once the socket was closed or reselected after the message was posted.
    return sel && sel->serial == serial;
}

// ---- asynchronous look-ups ---------------------------------------------------------------

struct TLookup {
    TMessageWindow* window = nullptr;
    unsigned msg = 0;
    // The callback writes into this entry, so it must stay valid until the answer arrives or the
    // request is cancelled.
    THostEntry* result = nullptr;
};
std::mutex lookupsLock;
// A handle missing from the map is either answered or cancelled; either way its callback does
// nothing.
std::map<int, TLookup> lookups;
int nextLookup = 1;

int LookupError(const QHostInfo& info) {
    switch (info.error()) {
    case QHostInfo::NoError: return 0;
    case QHostInfo::HostNotFound: return WSAHOST_NOT_FOUND;
    // Every failure other than an unknown host is reported as worth retrying.
    default: return WSATRY_AGAIN;
    }
}

int StartLookup(TMessageWindow* window, unsigned msg, const QString& what, bool reverse, THostEntry* result) {
    int handle;
    {
        std::lock_guard lock(lookupsLock);
        handle = nextLookup++;
        // Resetting to 1 keeps handles positive, leaving 0 as the failure value
        // WsAsyncGetHostByName returns.
        if (nextLookup <= 0) nextLookup = 1;
        // Registered before lookupHost starts, so the callback finds the entry unless it was
        // cancelled.
        lookups[handle] = TLookup{window, msg, result};
    }
    // With window as the context object, the callback runs on the window's thread.
    QHostInfo::lookupHost(what, window, [handle, reverse](const QHostInfo& info) {
        TLookup done;
        {
            std::lock_guard lock(lookupsLock);
            auto it = lookups.find(handle);
            if (it == lookups.end()) return;  // cancelled
            done = it->second;
            lookups.erase(it);
        }
        int error = LookupError(info);
        // The entry is cleared on failure too, so the caller never reads stale data.
        done.result->name.clear();
        done.result->addresses.clear();
        if (error == 0) {
            done.result->name = info.hostName().toStdString();
            for (const QHostAddress& a : info.addresses()) {
                bool ok = false;
                quint32 v4 = a.toIPv4Address(&ok);
                // toIPv4Address gives host order; htonl stores network order as WsGetHostByName
                // does. IPv6 addresses are skipped.
                if (ok) done.result->addresses.push_back(htonl(v4));
            }
            // A forward look-up that yields no IPv4 address fails with WSANO_DATA; a reverse
            // look-up is judged by its name.
            if (!reverse && done.result->addresses.empty()) error = WSANO_DATA;
        }
        // A plain posted message with serial 0, so IsCurrent never filters it; wParam is the
        // handle the caller got back.
        PostMessage(done.window, done.msg, uintptr_t(handle), MakeSelectReply(0, uint16_t(error)));
    });
    return handle;
}

std::mutex exceptionHandlerLock;
std::function<void(const std::exception&)> exceptionHandler;

// Counts WSAStartup calls; WSACleanup fails with WSANOTINITIALISED once every startup has been
// matched.
int startedCount = 0;
std::mutex startLock;

}  // namespace

int WSAGetLastError() { return lastError; }
void WSASetLastError(int code) { lastError = code; }

// Unlisted errno values fall back to WSAEINVAL, and zero stays zero; several POSIX errors share a
// code, for example EPIPE and ECONNRESET.
int WSAErrorFromErrno(int e) {
    switch (e) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case EUSERS: return WSAEUSERS;
    case EDQUOT: return WSAEDQUOT;
    case ESTALE: return WSAESTALE;
    case EREMOTE: return WSAEREMOTE;
    default: return WSAEINVAL;
    }
}

int WSAStartup(uint16_t version) {
    // Only the low byte of version is checked: 0x0202 has low byte 2 and is accepted, 0x0100 has 0
    // and is rejected. This error is returned directly, not stored.
    if ((version & 0xFF) < 1) return WSAVERNOTSUPPORTED;
    std::lock_guard lock(startLock);
    ++startedCount;
    return 0;
}

int WSACleanup() {
    std::lock_guard lock(startLock);
    if (startedCount == 0) return Fail(WSANOTINITIALISED);
    --startedCount;
    return 0;
}

uint16_t htons_(uint16_t v) { return htons(v); }
uint16_t ntohs_(uint16_t v) { return ntohs(v); }

TSocket WsSocket(int family, int type, int protocol) {
    if (family != AF_INET_) return Fail(WSAEAFNOSUPPORT);
    int posixType = type == SOCK_DGRAM_ ? SOCK_DGRAM : type == SOCK_STREAM_ ? SOCK_STREAM : -1;
    if (posixType < 0) return Fail(WSAESOCKTNOSUPPORT);
    // Every socket is made non-blocking and close-on-exec, which is why WsConnect reports
    // WSAEWOULDBLOCK for a connect in progress.
    int s = ::socket(AF_INET, posixType | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    return s < 0 ? FailErrno() : s;
}

int WsConnect(TSocket s, const TSockAddrIn& addr) {
    sockaddr_in a = ToPosix(addr);
    int r = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // EINPROGRESS is the normal in-progress case of a non-blocking connect; any other error fails
    // at once and posts nothing.
    if (r != 0 && errno != EINPROGRESS) return FailErrno();
    {
        // The outcome comes as FD_CONNECT, also for a connect that completed at once.
        std::lock_guard lock(selectionsLock);
        if (TSelection* sel = FindSelection(s); sel && !sel->datagram) {
            sel->connecting = true;
            sel->writeNotifier->setEnabled(true);
        }
    }
    return r == 0 ? 0 : Fail(WSAEWOULDBLOCK);
}

int WsBind(TSocket s, const TSockAddrIn& addr) {
    sockaddr_in a = ToPosix(addr);
    return ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : FailErrno();
}

int WsListen(TSocket s, int backlog) { return ::listen(s, backlog) == 0 ? 0 : FailErrno(); }

TSocket WsAccept(TSocket s, TSockAddrIn* addr) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int r = ::accept4(s, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // errno is saved because Rearm's locking and notifier calls may change it before FailErrno
    // reads it.
    int saved = errno;
    // The listener is re-armed after every attempt, failed or not, so another waiting connection
    // can raise FD_ACCEPT again.
    Rearm(s);
    if (r < 0) {
        errno = saved;
        return FailErrno();
    }
    if (addr) *addr = FromPosix(a);
    return r;
}

namespace {
int AfterSend(TSocket s, ssize_t r) {
    if (r >= 0) return int(r);
    int saved = errno;
    // Only a send that would block arms FD_WRITE; other errors are returned without arming
    // anything.
    if (saved == EAGAIN || saved == EWOULDBLOCK) {
        std::lock_guard lock(selectionsLock);
        if (TSelection* sel = FindSelection(s)) {
            sel->writeWanted = true;
            if (!sel->connecting && (sel->mask & FD_WRITE)) sel->writeNotifier->setEnabled(true);
        }
    }
    return Fail(WSAErrorFromErrno(saved));
}
}  // namespace

int WsSend(TSocket s, const void* data, int len, int flags) {
    // MSG_NOSIGNAL makes a send on a closed connection fail with EPIPE, mapped to WSAECONNRESET,
    // instead of raising SIGPIPE. Bit 1 of flags selects out-of-band data, and a negative length
    // sends nothing.
    int f = MSG_NOSIGNAL | ((flags & 1) ? MSG_OOB : 0);
    return AfterSend(s, ::send(s, data, size_t(len < 0 ? 0 : len), f));
}

int WsSendTo(TSocket s, const void* data, int len, int flags, const TSockAddrIn& to) {
    sockaddr_in a = ToPosix(to);
    int f = MSG_NOSIGNAL | ((flags & 1) ? MSG_OOB : 0);
    return AfterSend(s, ::sendto(s, data, size_t(len < 0 ? 0 : len), f, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int WsRecv(TSocket s, void* buffer, int len, int flags) {
    ssize_t r = ::recv(s, buffer, size_t(len < 0 ? 0 : len), (flags & 1) ? MSG_OOB : 0);
    int saved = errno;
    // Re-armed whatever the result: after 2 of 6 bytes are taken, the notifier finds 4 left and
    // posts another FD_READ.
    Rearm(s);
    if (r < 0) {
        errno = saved;
        return FailErrno();
    }
    return int(r);
}

int WsRecvFrom(TSocket s, void* buffer, int len, int flags, TSockAddrIn* from, int* fromLen) {
    sockaddr_in a{};
    socklen_t alen = sizeof a;
    ssize_t r = ::recvfrom(s, buffer, size_t(len < 0 ? 0 : len), (flags & 1) ? MSG_OOB : 0,
                           reinterpret_cast<sockaddr*>(&a), &alen);
    int saved = errno;
    Rearm(s);
    if (r < 0) {
        errno = saved;
        return FailErrno();
    }
    if (from) *from = FromPosix(a);
    // Set to the size of TSockAddrIn whatever value came in.
    if (fromLen) *fromLen = int(sizeof(TSockAddrIn));
    return int(r);
}

int WsShutdown(TSocket s, int how) {
    // shutWrite keeps OnHangup from reading the resulting two-way hang-up as a reset; how 0 shuts
    // reading, 1 writing, any other value both.
    if (how != 0) {
        std::lock_guard lock(selectionsLock);
        if (TSelection* sel = FindSelection(s)) sel->shutWrite = true;
    }
    int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(s, h) == 0 ? 0 : FailErrno();
}

int WsCloseSocket(TSocket s) {
    // Dropping the selection first makes messages already queued for it stale, even if the
    // descriptor number is reused by a new socket, since that socket gets a new serial.
    DropSelection(s);
    return ::close(s) == 0 ? 0 : FailErrno();
}

int WsBytesReadable(TSocket s, unsigned long* count) {
    int n = 0;
    if (::ioctl(s, FIONREAD, &n) != 0) return FailErrno();
    *count = (unsigned long)n;
    return 0;
}

int WsSetLinger(TSocket s, uint16_t onOff, uint16_t seconds) {
    linger l{onOff, seconds};
    return ::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : FailErrno();
}

int WsSetBoolOption(TSocket s, TBoolOption option, bool value) {
    // Any option other than KeepAlive or ReuseAddr sets SO_BROADCAST.
    int name = option == TBoolOption::KeepAlive ? SO_KEEPALIVE
             : option == TBoolOption::ReuseAddr ? SO_REUSEADDR
                                                : SO_BROADCAST;
    int v = value ? 1 : 0;
    return ::setsockopt(s, SOL_SOCKET, name, &v, sizeof v) == 0 ? 0 : FailErrno();
}

int WsGetPeerName(TSocket s, TSockAddrIn* addr) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return FailErrno();
    *addr = FromPosix(a);
    return 0;
}

int WsGetSockName(TSocket s, TSockAddrIn* addr) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return FailErrno();
    *addr = FromPosix(a);
    return 0;
}

uint32_t WsInetAddr(const std::string& text) {
    // Accepts what the classic converter accepts ("127.1", "0x7f.0.0.1"), except the
    // broadcast address, which reads as "no address" there too.
    in_addr a{};
    if (::inet_aton(text.c_str(), &a) == 0) return INADDR_NONE_;
    return a.s_addr;
}

// addr is in network byte order, as WsInetAddr and WsGetHostByName return it.
std::string WsInetNtoa(uint32_t addr) {
    in_addr a{};
    a.s_addr = addr;
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

std::vector<uint32_t> WsGetHostByName(const std::string& name) {
    std::vector<uint32_t> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // A socket type limits getaddrinfo to one entry per address instead of one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int r = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
    if (r != 0) {
        // On failure the result is empty and lastError tells an unknown name, a temporary failure
        // or anything else apart.
        lastError = r == EAI_NONAME ? WSAHOST_NOT_FOUND : r == EAI_AGAIN ? WSATRY_AGAIN : WSANO_RECOVERY;
        return out;
    }
    for (addrinfo* p = res; p; p = p->ai_next)
        if (p->ai_family == AF_INET) out.push_back(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(res);
    // A name that resolves only to non-IPv4 addresses also yields an empty result, with
    // WSANO_DATA.
    if (out.empty()) lastError = WSANO_DATA;
    return out;
}

int WsGetServByName(const std::string& name, const std::string& protocol) {
    servent se{};
    servent* found = nullptr;
    char buf[1024];
    ::getservbyname_r(name.c_str(), protocol.empty() ? nullptr : protocol.c_str(), &se, buf, sizeof buf, &found);
    if (!found) {
        lastError = WSANO_DATA;
        return -1;
    }
    // The port stays in network byte order; -1 cannot clash with it, since a uint16_t value is
    // never negative.
    return uint16_t(found->s_port);
}

int WsGetProtoByName(const std::string& name) {
    protoent pe{};
    protoent* found = nullptr;
    char buf[1024];
    ::getprotobyname_r(name.c_str(), &pe, buf, sizeof buf, &found);
    if (!found) {
        lastError = WSANO_DATA;
        return -1;
    }
    return found->p_proto;
}

TMessageWindow::TMessageWindow() = default;
TMessageWindow::~TMessageWindow() = default;

bool TMessageWindow::event(QEvent* e) {
    // Events of other types go to the normal QObject handling; each message event is consumed,
    // even when dropped.
    if (e->type() != kMessageEvent) return QObject::event(e);
    auto* m = static_cast<TMessageEvent*>(e);
    // Selection messages whose socket was closed or reselected after posting are dropped unseen.
    if (m->serial != 0 && !IsCurrent(TSocket(m->wParam), m->serial)) return true;
    if (!owner_) return true;
    // Exceptions from the owner do not propagate into Qt's dispatch; they go to the installed
    // handler, or to stderr when none is set.
    try {
        owner_(m->msg, m->wParam, m->lParam);
    } catch (const std::exception& ex) {
        std::function<void(const std::exception&)> handler;
        {
            std::lock_guard lock(exceptionHandlerLock);
            // The handler is copied under the lock and called outside it, so a handler may call
            // SetMessageExceptionHandler itself.
            handler = exceptionHandler;
        }
        if (handler) handler(ex);
        else std::fprintf(stderr, "%s\n", ex.what());
    }
    return true;
}

void SetMessageExceptionHandler(std::function<void(const std::exception&)> handler) {
    std::lock_guard lock(exceptionHandlerLock);
    exceptionHandler = std::move(handler);
}

void PostMessage(TMessageWindow* window, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    // Serial 0 marks a plain message that IsCurrent never filters.
    QCoreApplication::postEvent(window, new TMessageEvent(msg, wParam, lParam, 0));
}

void PumpThreadMessages(bool wait) {
    // With wait set, the call blocks until events arrive; otherwise it handles only what is
    // already pending.
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

int WsAsyncSelect(TSocket s, TMessageWindow* window, unsigned msg, uint16_t mask) {
    int flags = ::fcntl(s, F_GETFL);
    if (flags < 0) return FailErrno();
    // Forces non-blocking mode, since the notifiers assume calls that never wait.
    if (!(flags & O_NONBLOCK)) ::fcntl(s, F_SETFL, flags | O_NONBLOCK);
    // Any earlier selection is replaced; a zero mask simply cancels it.
    DropSelection(s);
    if (mask == 0) return 0;
    auto sel = std::make_unique<TSelection>();
    sel->socket = s;
    sel->window = window;
    sel->msg = msg;
    sel->mask = mask;
    int v = 0;
    socklen_t len = sizeof v;
    // Whether the socket listens or carries datagrams is read from the socket itself, not passed
    // in.
    if (::getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, &v, &len) == 0) sel->listening = v != 0;
    len = sizeof v;
    if (::getsockopt(s, SOL_SOCKET, SO_TYPE, &v, &len) == 0) sel->datagram = v == SOCK_DGRAM;
    TSelection* raw = sel.get();
    raw->readNotifier = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Read);
    QObject::connect(raw->readNotifier.get(), &QSocketNotifier::activated, [raw] { raw->OnReadable(); });
    raw->readNotifier->setEnabled(mask & (FD_READ | FD_ACCEPT));
    raw->writeNotifier = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Write);
    // Writing stays off until a connect or a blocked send arms it.
    raw->writeNotifier->setEnabled(false);
    QObject::connect(raw->writeNotifier.get(), &QSocketNotifier::activated, [raw] { raw->OnWritable(); });
    sockaddr_in peer{};
    socklen_t plen = sizeof peer;
    // An already connected socket, such as one from WsAccept, gets its close watch now; a socket
    // that is still unconnected gets it after FD_CONNECT.
    if (!raw->listening && ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &plen) == 0) raw->ArmCloseWatch();
    std::lock_guard lock(selectionsLock);
    // The record is built outside the lock and published with its serial in one step.
    raw->serial = nextSerial++;
    selections[s] = std::move(sel);
    return 0;
}

int WsAsyncGetHostByName(TMessageWindow* window, unsigned msg, const std::string& name, THostEntry* result) {
    // On bad input lastError is WSAEINVAL and the returned handle is 0, which StartLookup never
    // hands out.
    if (name.empty() || !result) return Fail(WSAEINVAL), 0;
    return StartLookup(window, msg, QString::fromStdString(name), false, result);
}

int WsAsyncGetHostByAddr(TMessageWindow* window, unsigned msg, uint32_t addr, THostEntry* result) {
    if (!result) return Fail(WSAEINVAL), 0;
    return StartLookup(window, msg, QString::fromStdString(WsInetNtoa(addr)), true, result);
}

int WsCancelAsyncRequest(int handle) {
    // The look-up itself runs to its end and its answer is dropped: Qt's abortHostLookup
    // would leave the answer's callback object behind (24 bytes for each look-up).
    std::lock_guard lock(lookupsLock);
    auto it = lookups.find(handle);
    // Unknown handles, including already answered ones, fail with WSAEINVAL.
    if (it == lookups.end()) return Fail(WSAEINVAL);
    lookups.erase(it);
    return 0;
}

}  // namespace zelvora::platform
