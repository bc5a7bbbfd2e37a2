/*
 * A non-blocking IPv4 socket driven by window messages. Addr, Port and Proto are set as text while
 * closed, and Connect or Listen resolves them, creates the handle and registers for asynchronous
 * select notifications sent to a private message window. WndProc routes those notifications and
 * DNS replies to HandleSelect and HandleLookupDone, which fire the On* events. Outgoing data is
 * queued in a list of TBuffer objects that TryToSend drains whenever the socket is writable.
 * Errors throw ESocketException unless OnError is set. Wait, ReadLine and Flush block by pumping
 * messages or by showing a TWaitCtrl modally until ChangeState or EndLine stops it.
 */
#include "zelvora/net/wsocket.h"

#include "text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace zelvora {

using namespace platform;

namespace {

// The socket library is started by the first socket and cleaned up when the last one goes.
std::mutex libraryLock;
// Counts live TCustomWSocket objects under libraryLock. The destructor cleans up the library when
// this count falls below one.
int socketCount = 0;
bool libraryStarted = false;

// Idempotent under the lock. A failed start throws and leaves libraryStarted false, so the next
// caller tries again. The resolve functions call this too, so they also work before any socket
// object exists.
void StartLibrary() {
    std::lock_guard lock(libraryLock);
    if (libraryStarted) return;
    int r = WSAStartup(0x0101);
    if (r != 0) throw ESocketException(Format("%s: WSAStartup error #%d", {"wsock32.dll", std::to_string(r)}));
    libraryStarted = true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of text (which starts with a digit), wrapping like a 32-bit
// integer would.
uint32_t LeadingNumber(const std::string& text) {
    uint32_t v = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // Reading stops at the first non-digit, so "80/tcp" gives 80. There is no range check: "70000"
    // gives 70000, which WSocketResolvePort then truncates to 16 bits as 4464.
    for (; i < text.size() && IsDigit(text[i]); ++i) v = v * 10 + uint32_t(text[i] - '0');
    return v;
}

}  // namespace

// ---- free functions ------------------------------------------------------------------------

uint32_t WSocketResolveHost(const std::string& text) {
    // The length limit is checked on the untrimmed text. Dotted numeric text is parsed first, and
    // a name lookup runs only if that fails. If the name resolves to several addresses, the first
    // one is returned.
    StartLibrary();
    if (text.empty() || text.size() > 256) throw ESocketException("WSocketResolveHost: Invalid Hostname.");
    std::string t = Trim(text);
    uint32_t addr = WsInetAddr(t);
    if (addr != INADDR_NONE_ || t == "255.255.255.255") return addr;
    std::vector<uint32_t> hosts = WsGetHostByName(t);
    if (hosts.empty())
        throw ESocketException(Format("WSocketResolveHost: Cannot convert host address '%s'", {text}));
    return hosts[0];
}

// Text whose first character is a digit is read as a number with no service lookup. Otherwise the
// service lookup uses the trimmed port and protocol names. The result is converted with ntohs_, so
// the returned port is in host order, and ResolveRemote converts it back with htons_ for the
// address.
uint16_t WSocketResolvePort(const std::string& text, const std::string& proto) {
    StartLibrary();
    if (text.empty() || text.size() >= 32) throw ESocketException("WSocketResolvePort: Invalid Port.");
    if (IsDigit(text[0])) return uint16_t(LeadingNumber(text));
    int port = WsGetServByName(Trim(text), Trim(proto));
    if (port < 0) throw ESocketException(Format("WSocketResolvePort: Cannot convert port '%s'", {text}));
    return ntohs_(uint16_t(port));
}

// A trimmed text that starts with a digit is used as the protocol number directly. Otherwise the
// name is looked up, and a negative result means the protocol is unknown.
int WSocketResolveProto(const std::string& text) {
    StartLibrary();
    if (text.empty() || text.size() >= 32) throw ESocketException("WSocketResolveProto: Invalid Protocol.");
    std::string t = Trim(text);
    if (!t.empty() && IsDigit(t[0])) return int(LeadingNumber(t));
    int proto = WsGetProtoByName(t);
    if (proto < 0) throw ESocketException(Format("WSocketResolveProto: Cannot convert protocol '%s'", {text}));
    return proto;
}

// Maps a WinSock error code to readable text for ReportSocketError's message. Any code not in the
// table maps to "Not a WinSock error".
std::string SocketErrorText(int code) {
    switch (code) {
    case 0: return "No Error";
    case 10004: return "Interrupted system call";
    case 10009: return "Bad file number";
    case 10013: return "Permission denied";
    case 10014: return "Bad address";
    case 10022: return "Invalid argument";
    case 10024: return "Too many open files";
    case 10035: return "Operation would block";
    case 10036: return "Operation now in progress";
    case 10037: return "Operation already in progress";
    case 10038: return "Socket operation on non-socket";
    case 10039: return "Destination address required";
    case 10040: return "Message too long";
    case 10041: return "Protocol wrong type for socket";
    case 10042: return "Protocol not available";
    case 10043: return "Protocol not supported";
    case 10044: return "Socket type not supported";
    case 10045: return "Operation not supported on socket";
    case 10046: return "Protocol family not supported";
    case 10047: return "Address family not supported by protocol family";
    case 10048: return "Address already in use";
    case 10049: return "Address not available";
    case 10050: return "Network is down";
    case 10051: return "Network is unreachable";
    case 10052: return "Network dropped connection on reset";
    case 10053: return "Connection aborted";
    case 10054: return "Connection reset by peer";
    case 10055: return "No buffer space available";
    case 10056: return "Socket is already connected";
    case 10057: return "Socket is not connected";
    case 10058: return "Can't send after socket shutdown";
    case 10059: return "Too many references: can't splice";
    case 10060: return "Connection timed out";
    case 10061: return "Connection refused";
    case 10062: return "Too many levels of symbolic links";
    case 10063: return "File name too long";
    case 10064: return "Host is down";
    case 10065: return "No route to host";
    case 10066: return "Directory not empty";
    case 10067: return "Too many processes";
    case 10068: return "Too many users";
    case 10069: return "Disc quota exceeded";
    case 10070: return "Stale NFS file handle";
    case 10071: return "Too many levels of remote in path";
    case 10091: return "Network sub-system is unusable";
    case 10092: return "WinSock DLL cannot support this application";
    case 10093: return "WinSock not initialized";
    case 11001: return "Host not found";
    case 11002: return "Non-authoritative host not found";
    case 11003: return "Non-recoverable error";
    case 11004: return "No Data";
    default: return "Not a WinSock error";
    }
}

// The list is moved out before the callbacks run, so users_ is already empty if a socket calls
// RemoveFreeNotification meanwhile. Each registered socket then drops its pointer to this object.
TWaitCtrl::~TWaitCtrl() {
    std::vector<TCustomWSocket*> users;
    users.swap(users_);
    for (TCustomWSocket* s : users) s->WaitCtrlFreed(this);
}

void TWaitCtrl::FreeNotification(TCustomWSocket* socket) {
    // A socket is registered at most once, however often SetWaitCtrl names this control.
    if (std::find(users_.begin(), users_.end(), socket) == users_.end()) users_.push_back(socket);
}

void TWaitCtrl::RemoveFreeNotification(TCustomWSocket* socket) {
    users_.erase(std::remove(users_.begin(), users_.end(), socket), users_.end());
}

// ---- life --------------------------------------------------------------------------------

TCustomWSocket::TCustomWSocket() {
    {
        std::lock_guard lock(libraryLock);
        ++socketCount;
    }
    try {
        StartLibrary();
    } catch (...) {
        std::lock_guard lock(libraryLock);
        --socketCount;
        throw;
    }
    FWindow = std::make_unique<TMessageWindow>();
    // Window messages reach WndProc through this callback, which captures this. The destructor
    // detaches it as its last step.
    FWindow->SetOwner([this](unsigned msg, uintptr_t w, intptr_t l) { WndProc(msg, w, l); });
    FSendBufferSize = TBuffer::kDefaultSize;
    // The qualified name binds the call to this class's version of ResetToDefaults.
    TCustomWSocket::ResetToDefaults();
}

// FDestroying is set first so that CancelDnsLookup and InternalClose skip firing OnDnsLookupDone
// and OnSessionClosed on an object being torn down. Every exception is swallowed here.
TCustomWSocket::~TCustomWSocket() {
    FDestroying = true;
    try {
        CancelDnsLookup();
    } catch (...) {
    }
    if (FState != wsClosed) {
        try {
            TCustomWSocket::InternalClose(true, 0);
        } catch (...) {
        }
    }
    // If the close above failed or was skipped, a leftover handle is released directly.
    if (FHSocket != INVALID_SOCKET) WsCloseSocket(FHSocket);
    if (FWaitCtrl) FWaitCtrl->RemoveFreeNotification(this);
    {
        std::lock_guard lock(libraryLock);
        --socketCount;
        // The last socket to go cleans up the library. The count is forced back to zero so a later
        // StartLibrary begins from a clean state.
        if (libraryStarted && socketCount < 1) {
            WSACleanup();
            libraryStarted = false;
            socketCount = 0;
        }
    }
    DeleteBufferedData();
    FWindow->ClearOwner();
}

// Returns the object to closed defaults: TCP stream, linger on with timeout 0, and a flush timeout
// of 60 seconds. Addr and Port lose their assigned flags but keep their text, so both must be set
// again before the next Connect, while Proto becomes "tcp" and counts as assigned. Send flags,
// buffered data, the wait control and any running lookup are left as they are.
void TCustomWSocket::ResetToDefaults() {
    sin = TSockAddrIn{};
    sin.sin_family = AF_INET_;
    FAddrAssigned = FPortAssigned = false;
    FAddrResolved = FPortResolved = FProtoResolved = false;
    FProtoStr = "tcp";
    FProtoAssigned = true;
    FProto = IPPROTO_TCP_;
    FType = SOCK_STREAM_;
    LingerOnOff = wsLingerOn;
    LingerTimeout = 0;
    FHSocket = INVALID_SOCKET;
    FState = wsClosed;
    FWaitState = 0;
    bAllSent = true;
    FLineInProgress = false;
    FLineBuffer.clear();
    FPaused = false;
    FReadCount = 0;
    FCloseInvoked = false;
    FlushTimeout = 60;
}

// Registering with the control lets its destructor null FWaitCtrl through WaitCtrlFreed. Any
// previous control is deregistered first.
void TCustomWSocket::SetWaitCtrl(TWaitCtrl* ctrl) {
    if (FWaitCtrl) FWaitCtrl->RemoveFreeNotification(this);
    FWaitCtrl = ctrl;
    if (FWaitCtrl) FWaitCtrl->FreeNotification(this);
}

void TCustomWSocket::WaitCtrlFreed(TWaitCtrl* ctrl) {
    if (FWaitCtrl == ctrl) FWaitCtrl = nullptr;
}

// ---- properties --------------------------------------------------------------------------

// Addr, Port and Proto change only while closed; a new text must be resolved again.
void TCustomWSocket::AssignWhileClosed(std::string& field, bool& assigned, bool& resolved,
                                       const std::string& value, const char* name) {
    // An assigned field set to the same text keeps its resolved value. After ResetToDefaults
    // clears the assigned flag, the same text is taken again and marked for re-resolution.
    if (assigned && value == field) return;
    // RaiseException returns instead of throwing when OnError is set, hence the explicit return
    // after it.
    if (FState != wsClosed) {
        RaiseException(std::string("Cannot change ") + name + " if not closed");
        return;
    }
    field = Trim(value);
    // Blank or empty text leaves the field unassigned, so Connect and Listen refuse to run.
    assigned = !field.empty();
    resolved = false;
}

void TCustomWSocket::SetAddr(const std::string& value) {
    AssignWhileClosed(FAddrStr, FAddrAssigned, FAddrResolved, value, "Addr");
}

void TCustomWSocket::SetRemotePort(const std::string& value) {
    AssignWhileClosed(FPortStr, FPortAssigned, FPortResolved, value, "Port");
}

void TCustomWSocket::SetProtocol(const std::string& value) {
    AssignWhileClosed(FProtoStr, FProtoAssigned, FProtoResolved, value, "Proto");
}

int TCustomWSocket::SendFlags() {
    if (FSendFlags != wsSendNormal && FSendFlags != wsSendUrgent) RaiseException("Invalid internal SendFlags");
    return FSendFlags;
}

void TCustomWSocket::SetSendFlags(int flags) {
    if (flags != wsSendNormal && flags != wsSendUrgent) {
        RaiseException("Invalid SendFlags");
        return;
    }
    FSendFlags = flags;
}

// Returns the number of bytes readable without blocking. On failure it reports the error, which
// may throw, and otherwise returns -1.
int TCustomWSocket::GetRcvdCount() {
    unsigned long count = 0;
    if (WsBytesReadable(FHSocket, &count) == SOCKET_ERROR) {
        ReportSocketError("ioctlSocket");
        return -1;
    }
    return int(count);
}

// ---- errors --------------------------------------------------------------------------------

void TCustomWSocket::RaiseException(const std::string& message) {
    // When OnError is set, the message is dropped, OnError fires and control returns to the
    // caller. That is why every caller returns right after raising.
    if (OnError) TriggerError();
    else throw ESocketException(message);
}

void TCustomWSocket::RaiseExceptionFmt(const std::string& pattern, std::initializer_list<std::string_view> args) {
    RaiseException(Format(pattern, args));
}

// The message reads "Error <code> in function <name>" followed by the code's text on a second
// line.
void TCustomWSocket::ReportSocketError(const std::string& sockFunc) {
    int code = WSAGetLastError();
    std::string line = Format("Error %d in function %s\r\n%s", {std::to_string(code), sockFunc, SocketErrorText(code)});
    // A reset or not-connected error leaves the handle useless, so it is closed and the state set
    // to closed, firing OnChangeState before the error is raised. OnSessionClosed is not fired on
    // this path.
    if (code == WSAECONNRESET || code == WSAENOTCONN) {
        if (FHSocket != INVALID_SOCKET) WsCloseSocket(FHSocket);
        FHSocket = INVALID_SOCKET;
        if (FState != wsClosed) ChangeState(wsClosed);
    }
    FLastError = code;
    RaiseException(line);
}

// ---- events --------------------------------------------------------------------------------

bool TCustomWSocket::TriggerDataAvailable(uint16_t error) {
    // The return value tells ASyncReceive whether a handler exists. Without one, incoming data is
    // read and discarded.
    if (!OnDataAvailable) return false;
    OnDataAvailable(this, error);
    return true;
}
void TCustomWSocket::TriggerSessionAvailable(uint16_t error) {
    if (OnSessionAvailable) OnSessionAvailable(this, error);
}
void TCustomWSocket::TriggerSessionConnected(uint16_t error) {
    if (OnSessionConnected) OnSessionConnected(this, error);
}
void TCustomWSocket::TriggerSessionClosed(uint16_t error) {
    if (OnSessionClosed) OnSessionClosed(this, error);
}
void TCustomWSocket::TriggerDataSent(uint16_t error) {
    if (OnDataSent) OnDataSent(this, error);
}
void TCustomWSocket::TriggerChangeState(TSocketState oldState, TSocketState newState) {
    if (OnChangeState) OnChangeState(this, oldState, newState);
}
void TCustomWSocket::TriggerDNSLookupDone(uint16_t error) {
    if (OnDnsLookupDone) OnDnsLookupDone(this, error);
}
void TCustomWSocket::TriggerError() {
    if (OnError) OnError(this);
}

// The state is stored before OnChangeState fires, so the handler already sees the new state.
void TCustomWSocket::ChangeState(TSocketState newState) {
    TSocketState oldState = FState;
    FState = newState;
    TriggerChangeState(oldState, newState);
    // In single-threaded mode this ends a modal Wait once the awaited state is reached. A wait for
    // wsConnected also ends when the socket closes, so a failed connect does not have to wait out
    // the timeout.
    if (!MultiThreaded && FWaitCtrl && FWaitState != 0 &&
        (newState == FWaitState || (FWaitState == wsConnected && newState == wsClosed)))
        FWaitCtrl->Stop();
}

// ---- messages ------------------------------------------------------------------------------

void TCustomWSocket::WndProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (msg == WM_ASYNCSELECT) {
        // Notifications for another handle are dropped, such as ones queued before a close or Dup.
        // Notifications are also dropped while paused, since Pause cannot remove messages that are
        // already queued.
        if (TSocket(wParam) != FHSocket || FHSocket == INVALID_SOCKET || FPaused) return;
        HandleSelect(SelectEvent(lParam), SelectError(lParam));
    } else if (msg == WM_ASYNCGETHOSTBYNAME || msg == WM_ASYNCGETHOSTBYADDR) {
        HandleLookupDone(msg, wParam, SelectError(lParam));
    }
}

// The event bits are handled in a fixed order: connect, read, write, accept, close. When one
// message carries both read and close, data is delivered before the session ends.
void TCustomWSocket::HandleSelect(uint16_t event, uint16_t error) {
    if (event & FD_CONNECT) {
        ChangeState(wsConnected);
        TriggerSessionConnected(error);
        // A failed connect still passes through wsConnected and OnSessionConnected, which carries
        // the error, before the socket is closed.
        if (error != 0 && FState != wsClosed) Close();
    }
    if (event & FD_READ) ASyncReceive(error, false);
    if (event & FD_WRITE) {
        TryToSend();
        // OnDataSent fires only when TryToSend has emptied every queued buffer.
        if (bAllSent && OnDataSent) TriggerDataSent(error);
    }
    if (event & FD_ACCEPT) TriggerSessionAvailable(error);
    // A close notification is ignored while still connecting. Otherwise the remaining data is
    // drained without round limits, a pending ReadLine is ended, OnSessionClosed fires at most
    // once per session through FCloseInvoked, and the socket is closed.
    if ((event & FD_CLOSE) && FState != wsConnecting) {
        const TSocket handle = FHSocket;
        ASyncReceive(0, true);
        if (FHSocket != handle) return;  // a handler ended the connection; its close was told
        if (FLineInProgress) EndLine();
        if (OnSessionClosed && !FCloseInvoked) {
            FCloseInvoked = true;
            TriggerSessionClosed(error);
        }
        if (FState != wsClosed) Close();
    }
}

// Each pass feeds a pending ReadLine, calls OnDataAvailable, or reads and discards up to 1024
// bytes. The loop ends on an error, a closed handle or no more readable bytes. Without drainAll,
// one round stops after kReadRoundCalls passes or kReadRoundBytes counted in FReadCount. The
// discard path does not raise FReadCount, so only the pass limit bounds it.
void TCustomWSocket::ASyncReceive(uint16_t error, bool drainAll) {
    const int64_t startCount = FReadCount;
    int calls = 0;
    try {
        for (;;) {
            // Cleared on each pass so that an error set by the handler's own Receive call ends the
            // loop.
            FLastError = 0;
            if (FLineInProgress) {
                ReadLineBytes();
            } else if (!TriggerDataAvailable(error)) {
                char drain[1024];
                if (DoRecv(drain, sizeof drain, 0) < 0) {
                    FLastError = WSAGetLastError();
                    if (FLastError == WSAEWOULDBLOCK) {
                        FLastError = 0;
                        break;
                    }
                }
            }
            if (FLastError != 0 || FHSocket == INVALID_SOCKET) break;
            if (!drainAll && (++calls >= kReadRoundCalls || FReadCount - startCount >= kReadRoundBytes)) {
                // Enough for one round: the rest comes with the next turn of the event loop.
                PostMessage(FWindow.get(), WM_ASYNCSELECT, uintptr_t(FHSocket), MakeSelectReply(FD_READ, 0));
                break;
            }
            // GetRcvdCount can raise through ReportSocketError, which the catch below absorbs.
            if (GetRcvdCount() <= 0) break;
        }
    } catch (...) {
        // An error of the handler ends this round; the next notification starts a new one.
    }
}

void TCustomWSocket::HandleLookupDone(unsigned msg, uintptr_t handle, uint16_t error) {
    // Replies are matched by request handle, so a reply to a cancelled or replaced lookup is
    // ignored.
    if (FLookupHandle == 0 || int(handle) != FLookupHandle) return;
    FLookupHandle = 0;
    // On error the result and list stay empty, having been cleared by BeginLookup, but
    // OnDnsLookupDone still fires with the error.
    if (error == 0) {
        if (msg == WM_ASYNCGETHOSTBYNAME) {
            // Every address from the reply is stored as dotted text, and the first one becomes
            // FDnsResult.
            for (uint32_t a : FDnsHost.addresses) FDnsResultList.push_back(WsInetNtoa(a));
            if (!FDnsResultList.empty()) FDnsResult = FDnsResultList[0];
        } else {
            FDnsResult = FDnsHost.name;
            FDnsResultList = {FDnsHost.name};
        }
    }
    TriggerDNSLookupDone(error);
}

// ---- connecting ----------------------------------------------------------------------------

void TCustomWSocket::SetLingerOption() {
    // wsLingerNoSet leaves the handle's linger setting untouched. Every other value requires an
    // open handle.
    if (LingerOnOff == wsLingerNoSet) return;
    if (FHSocket == INVALID_SOCKET) {
        RaiseException("Cannot set linger option at this time");
        return;
    }
    if (WsSetLinger(FHSocket, uint16_t(LingerOnOff), uint16_t(LingerTimeout)) == SOCKET_ERROR)
        ReportSocketError("setsockopt(SO_LINGER)");
}

// Binds to address 0 and port 0, leaving the choice to the system, then reads back the port it
// assigned into FLocalPortNum.
void TCustomWSocket::BindSocket() {
    TSockAddrIn local;
    local.sin_addr = 0;
    local.sin_port = 0;
    if (WsBind(FHSocket, local) == SOCKET_ERROR) {
        RaiseExceptionFmt("winsock.bind failed, error #%d", {std::to_string(WSAGetLastError())});
        return;
    }
    if (WsGetSockName(FHSocket, &local) == SOCKET_ERROR) {
        RaiseExceptionFmt("winsock.getsockname failed, error #%d", {std::to_string(WSAGetLastError())});
        return;
    }
    FLocalPortNum = ntohs_(local.sin_port);
}

// Resolves what is not resolved yet of Proto, Port and Addr, each once. A failure is raised
// with the prefix; false then.
bool TCustomWSocket::ResolveRemote(const char* prefix) {
    // The protocol is resolved first because it decides the socket type, UDP giving a datagram
    // socket, and the port lookup uses the protocol text. Each resolved flag stays set until the
    // field is assigned again.
    try {
        if (!FProtoResolved) {
            FProto = WSocketResolveProto(FProtoStr);
            FType = FProto == IPPROTO_UDP_ ? SOCK_DGRAM_ : SOCK_STREAM_;
            FProtoResolved = true;
        }
        if (!FPortResolved) {
            FPortNum = WSocketResolvePort(FPortStr, FProtoStr);
            sin.sin_port = htons_(FPortNum);
            FPortResolved = true;
        }
        if (!FAddrResolved) {
            sin.sin_addr = WSocketResolveHost(FAddrStr);
            FAddrResolved = true;
        }
    } catch (const Exception& e) {
        // The prefix is prepended to the failure text. When OnError is set, false tells the caller
        // to stop.
        RaiseException(prefix + e.Message());
        return false;
    }
    return true;
}

void TCustomWSocket::Connect() {
    if (FHSocket != INVALID_SOCKET && FState != wsClosed) {
        RaiseException("Connect: Socket already in use");
        return;
    }
    if (!FPortAssigned) {
        RaiseException("Connect: No Port Specified");
        return;
    }
    if (!FAddrAssigned) {
        RaiseException("Connect: No IP Address Specified");
        return;
    }
    if (!FProtoAssigned) {
        RaiseException("Connect: No Protocol Specified");
        return;
    }
    if (!ResolveRemote("connect: ")) return;

    // Queued data from an earlier session is dropped before the new handle exists.
    DeleteBufferedData();
    FHSocket = WsSocket(AF_INET_, FType, FProto);
    if (FHSocket == INVALID_SOCKET) {
        ReportSocketError("Connect (socket)");
        return;
    }
    ChangeState(wsOpened);

    if (FType == SOCK_DGRAM_) {
        BindSocket();
        if (sin.sin_addr == INADDR_NONE_ && WsSetBoolOption(FHSocket, TBoolOption::Broadcast, true) == SOCKET_ERROR) {
            ReportSocketError("setsockopt(SO_BROADCAST)");
            return;
        }
    } else {
        SetLingerOption();
        if (WsSetBoolOption(FHSocket, TBoolOption::KeepAlive, true) == SOCKET_ERROR) {
            ReportSocketError("setsockopt(SO_KEEPALIVE)");
            return;
        }
        if (WsSetBoolOption(FHSocket, TBoolOption::ReuseAddr, true) == SOCKET_ERROR) {
            ReportSocketError("setsockopt(SO_REUSEADDR)");
            return;
        }
    }

    // Notifications are registered before connecting, so the completion arrives later as
    // FD_CONNECT in HandleSelect, which then moves the state to wsConnected.
    if (WsAsyncSelect(FHSocket, FWindow.get(), WM_ASYNCSELECT, FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE) ==
        SOCKET_ERROR) {
        ReportSocketError("WSAAsyncSelect");
        return;
    }

    if (FType == SOCK_DGRAM_) {
        // A datagram socket has no handshake, so it counts as connected at once and
        // OnSessionConnected fires before Connect returns.
        ChangeState(wsConnected);
        TriggerSessionConnected(0);
    } else {
        int r = WsConnect(FHSocket, sin);
        // With the socket non-blocking, WSAEWOULDBLOCK means the connection attempt has started
        // and is not a failure.
        if (r == 0 || WSAGetLastError() == WSAEWOULDBLOCK) {
            ChangeState(wsConnecting);
        } else {
            FLastError = WSAGetLastError();
            ReportSocketError("Connect");
        }
    }
}

// ---- closing -------------------------------------------------------------------------------

void TCustomWSocket::InternalClose(bool shutFirst, uint16_t error) {
    // Without a handle there is nothing to shut down; only the state and defaults are reset, and
    // OnSessionClosed does not fire.
    if (FHSocket == INVALID_SOCKET) {
        if (FState != wsClosed) {
            ChangeState(wsClosed);
            ResetToDefaults();
        }
        return;
    }
    if (FState == wsClosed) return;
    // When shutFirst is set, WsShutdown runs before the handle is closed. Abort passes false and
    // skips it.
    if (shutFirst) WsShutdown(FHSocket, 1);
    // The close is retried while it would block, pumping messages in between so notifications keep
    // flowing. A library that is not initialised counts as closed. Any other error is reported and
    // leaves the state unchanged.
    for (;;) {
        if (WsCloseSocket(FHSocket) == 0) break;
        int code = WSAGetLastError();
        if (code == WSANOTINITIALISED) break;
        if (code != WSAEWOULDBLOCK) {
            FLastError = code;
            ReportSocketError("Disconnect (closesocket)");
            return;
        }
        if (MultiThreaded) PumpMessages();
        else PumpThreadMessages();
    }
    FHSocket = INVALID_SOCKET;
    ChangeState(wsClosed);
    // OnSessionClosed fires at most once per session, and never during destruction.
    // ResetToDefaults below clears FCloseInvoked, ready for the next session.
    if (!FDestroying && !FCloseInvoked && OnSessionClosed) {
        FCloseInvoked = true;
        TriggerSessionClosed(error);
    }
    try {
        ResetToDefaults();
    } catch (...) {
    }
}

void TCustomWSocket::Close() { InternalClose(true, 0); }

// Drops queued data and cancels any lookup. On a connected socket it switches linger off before
// closing without shutdown. Errors from these steps are swallowed so the close always runs.
void TCustomWSocket::Abort() {
    try {
        CancelDnsLookup();
    } catch (...) {
    }
    DeleteBufferedData();
    if (FState == wsConnected) {
        LingerOnOff = wsLingerOff;
        try {
            SetLingerOption();
        } catch (...) {
        }
    }
    InternalClose(false, 0);
}

void TCustomWSocket::Shutdown(int how) {
    if (FHSocket != INVALID_SOCKET) WsShutdown(FHSocket, how);
}

// ---- sending and receiving -----------------------------------------------------------------

void TCustomWSocket::DeleteBufferedData() { FBufList.clear(); }

// Fills the last buffer first, then appends new ones of FSendBufferSize. With a size of 1460, a
// last buffer holding 1000 bytes and a 2000-byte send, 460 bytes go to the last buffer, 1460 to a
// new one and 80 to another.
void TCustomWSocket::PutDataInSendBuffer(const void* data, int len) {
    auto* p = static_cast<const uint8_t*>(data);
    if (FBufList.empty()) FBufList.push_back(std::make_unique<TBuffer>(FSendBufferSize));
    int n = FBufList.back()->Write(p, len);
    p += n;
    len -= n;
    while (len > 0) {
        FBufList.push_back(std::make_unique<TBuffer>(FSendBufferSize));
        n = FBufList.back()->Write(p, len);
        p += n;
        len -= n;
    }
}

int TCustomWSocket::RealSend(const void* data, int len) {
    // A datagram socket sends each block to the resolved remote address. A stream socket sends on
    // its connection.
    if (FType == SOCK_DGRAM_) return WsSendTo(FHSocket, data, len, FSendFlags, sin);
    return WsSend(FHSocket, data, len, FSendFlags);
}

// Sends the front buffer's unread bytes. Emptied buffers are dropped, except the last one, which
// is kept for reuse. bAllSent is set only when that last buffer is empty too. A partial send stops
// the loop until the next FD_WRITE calls this again.
void TCustomWSocket::TryToSend() {
    if (FHSocket == INVALID_SOCKET || FBufList.empty()) return;
    for (;;) {
        int len = 0;
        const uint8_t* p = FBufList.front()->Peek(len);
        if (len <= 0) {
            if (FBufList.size() > 1) {
                FBufList.pop_front();
                continue;
            }
            bAllSent = true;
            return;
        }
        int count = RealSend(p, len);
        if (count == 0) return;
        if (count == SOCKET_ERROR) {
            int code = WSAGetLastError();
            // These codes mean the connection is gone. FCloseInvoked is set first so Close does
            // not fire OnSessionClosed, which then fires here with the actual code.
            if (code == WSAEINVAL || code == WSAENOTSOCK || code == WSAECONNRESET || code == WSAENOTCONN) {
                FCloseInvoked = true;
                Close();
                TriggerSessionClosed(uint16_t(code));
                return;
            }
            if (code == WSAEWOULDBLOCK) return;
            ReportSocketError("TryToSend failed");
            return;
        }
        FBufList.front()->Remove(count);
        if (count < len) return;
    }
}

// The return value is the number of bytes queued, not the number sent. When everything leaves at
// once, an FD_WRITE is posted, so OnDataSent fires from the message loop and not inside Send. A
// zero-length call still tries to send queued data and may post that message.
int TCustomWSocket::Send(const void* data, int len) {
    if (FState != wsConnected) {
        WSASetLastError(WSAENOTCONN);
        ReportSocketError("Send");
        return -1;
    }
    bAllSent = false;
    int result = 0;
    if (len > 0) {
        PutDataInSendBuffer(data, len);
        result = len;
    }
    TryToSend();
    if (bAllSent) PostMessage(FWindow.get(), WM_ASYNCSELECT, uintptr_t(FHSocket), MakeSelectReply(FD_WRITE, 0));
    return result;
}

int TCustomWSocket::SendStr(const std::string& text) { return Send(text.data(), int(text.size())); }

int TCustomWSocket::DoRecv(void* buffer, int size, int flags) { return WsRecv(FHSocket, buffer, size, flags); }

// Successful reads are added to FReadCount, which ASyncReceive uses to size its rounds. A zero
// return adds nothing.
int TCustomWSocket::Receive(void* buffer, int size) {
    int r = DoRecv(buffer, size, 0);
    if (r < 0) FLastError = WSAGetLastError();
    else FReadCount += r;
    return r;
}

std::string TCustomWSocket::ReceiveStr() {
    // The string is sized by the readable count. An error and the absence of pending data both
    // give an empty string.
    int n = GetRcvdCount();
    if (n <= 0) return {};
    std::string s(size_t(n), '\0');
    int r = Receive(s.data(), n);
    if (r <= 0) return {};
    s.resize(size_t(r));
    return s;
}

int TCustomWSocket::ReceiveFrom(void* buffer, int size, TSockAddrIn& from, int& fromLen) {
    int r = WsRecvFrom(FHSocket, buffer, size, 0, &from, &fromLen);
    if (r < 0) FLastError = WSAGetLastError();
    else FReadCount += r;
    return r;
}

// ---- look-ups ------------------------------------------------------------------------------

// The start both look-ups share: an empty name fails at once; a running look-up is cancelled
// and the previous results cleared.
bool TCustomWSocket::BeginLookup(const std::string& name) {
    // When OnError absorbs the exception, OnDnsLookupDone still fires with WSAEINVAL.
    if (name.empty()) {
        RaiseException("DNS lookup: invalid host name.");
        TriggerDNSLookupDone(WSAEINVAL);
        return false;
    }
    // A running lookup is cancelled silently here, unlike CancelDnsLookup, which fires
    // OnDnsLookupDone.
    if (FLookupHandle) WsCancelAsyncRequest(FLookupHandle);
    FLookupHandle = 0;
    FDnsResult.clear();
    FDnsResultList.clear();
    return true;
}

void TCustomWSocket::DnsLookup(const std::string& hostName) {
    if (!BeginLookup(hostName)) return;
    uint32_t addr = WsInetAddr(hostName);
    // Dotted text is answered immediately, with the event firing before DnsLookup returns. Only
    // FDnsResult is set on this path; FDnsResultList stays empty.
    if (addr != INADDR_NONE_) {
        FDnsResult = WsInetNtoa(addr);
        TriggerDNSLookupDone(0);
        return;
    }
    // The reply fills FDnsHost and later arrives as a window message handled by HandleLookupDone.
    FLookupHandle = WsAsyncGetHostByName(FWindow.get(), WM_ASYNCGETHOSTBYNAME, hostName, &FDnsHost);
    if (FLookupHandle == 0)
        RaiseExceptionFmt("%s: can't start DNS lookup, error #%d", {hostName, std::to_string(WSAGetLastError())});
}

void TCustomWSocket::ReverseLookup(const std::string& hostAddr) {
    if (!BeginLookup(hostAddr)) return;
    uint32_t addr = WsInetAddr(hostAddr);
    FLookupHandle = WsAsyncGetHostByAddr(FWindow.get(), WM_ASYNCGETHOSTBYADDR, addr, &FDnsHost);
    if (FLookupHandle == 0)
        RaiseExceptionFmt("%s: can't start DNS lookup, error #%d", {hostAddr, std::to_string(WSAGetLastError())});
}

void TCustomWSocket::CancelDnsLookup() {
    // Only a running lookup can be cancelled. The handle is cleared on both outcomes, so a late
    // reply is ignored.
    if (FLookupHandle == 0) return;
    if (WsCancelAsyncRequest(FLookupHandle) != 0) {
        FLookupHandle = 0;
        ReportSocketError("WSACancelAsyncRequest");
        return;
    }
    FLookupHandle = 0;
    // A cancelled lookup reports WSAEINTR, except during destruction.
    if (!FDestroying) TriggerDNSLookupDone(WSAEINTR);
}

// ---- addresses -----------------------------------------------------------------------------

std::string TCustomWSocket::PeerAddr() {
    // The literal text "error" is returned when not connected or when the peer name cannot be
    // read.
    if (FState != wsConnected) return "error";
    TSockAddrIn a;
    if (WsGetPeerName(FHSocket, &a) == SOCKET_ERROR) {
        ReportSocketError("GetPeerName");
        return "error";
    }
    return WsInetNtoa(a.sin_addr);
}

int TCustomWSocket::GetPeerName(TSockAddrIn& name) {
    if (FState != wsConnected) return SOCKET_ERROR;
    return WsGetPeerName(FHSocket, &name);
}

std::string TCustomWSocket::LocalPort() {
    // Only bound, connected or listening sockets have a local port to read. Any other state gives
    // "error".
    if (FState != wsBound && FState != wsConnected && FState != wsListening) return "error";
    TSockAddrIn a;
    if (WsGetSockName(FHSocket, &a) == SOCKET_ERROR) return "error";
    return std::to_string(ntohs_(a.sin_port));
}

int TCustomWSocket::GetSockName(TSockAddrIn& name) { return WsGetSockName(FHSocket, &name); }

// ---- off the client road: listening, adopting, pausing ---------------------------------------

void TCustomWSocket::Listen() {
    // Missing settings are reported as WSAEINVAL through ReportSocketError.
    if (!FPortAssigned) {
        WSASetLastError(WSAEINVAL);
        ReportSocketError("listen: port not assigned");
        return;
    }
    if (!FProtoAssigned) {
        WSASetLastError(WSAEINVAL);
        ReportSocketError("listen: protocol not assigned");
        return;
    }
    if (!FAddrAssigned) {
        WSASetLastError(WSAEINVAL);
        ReportSocketError("listen: address not assigned");
        return;
    }
    if (!ResolveRemote("listen: ")) return;
    FHSocket = WsSocket(AF_INET_, FType, FProto);
    if (FHSocket == INVALID_SOCKET) {
        ReportSocketError("socket");
        return;
    }
    // Binds to the resolved Addr and Port, which serve here as the local address to listen on.
    if (WsBind(FHSocket, sin) == SOCKET_ERROR) {
        ReportSocketError("Bind");
        Close();
        return;
    }
    ChangeState(wsBound);
    // A datagram socket steps through wsBound, wsListening and wsConnected, firing OnChangeState
    // for each step, and is usable at once.
    if (FType == SOCK_DGRAM_) {
        ChangeState(wsListening);
        ChangeState(wsConnected);
        TriggerSessionConnected(0);
    } else {
        // Connection requests for a stream socket arrive as FD_ACCEPT, which fires
        // OnSessionAvailable. The handler can then call Accept.
        if (WsListen(FHSocket, 5) == SOCKET_ERROR) {
            ReportSocketError("Listen");
            return;
        }
        ChangeState(wsListening);
    }
    if (WsAsyncSelect(FHSocket, FWindow.get(), WM_ASYNCSELECT, FD_READ | FD_WRITE | FD_ACCEPT | FD_CLOSE) == SOCKET_ERROR)
        ReportSocketError("WSAASyncSelect");
}

// The accepted handle is not tracked by this object. Dup can adopt it into another TCustomWSocket.
TSocket TCustomWSocket::Accept() {
    if (FState != wsListening) {
        WSASetLastError(WSAEINVAL);
        ReportSocketError("not a listening socket");
        return INVALID_SOCKET;
    }
    TSockAddrIn from;
    TSocket s = WsAccept(FHSocket, &from);
    if (s == INVALID_SOCKET) ReportSocketError("Accept");
    return s;
}

void TCustomWSocket::Dup(TSocket newHSocket) {
    // Both 0 and INVALID_SOCKET are rejected as handles.
    if (newHSocket == 0 || newHSocket == INVALID_SOCKET) {
        WSASetLastError(WSAEINVAL);
        ReportSocketError("Dup");
        return;
    }
    // A handle this object still holds is closed without firing OnSessionClosed. The stored handle
    // is cleared even when the close fails.
    if (FState != wsClosed) {
        int r = WsCloseSocket(FHSocket);
        FHSocket = INVALID_SOCKET;
        if (r != 0) {
            ReportSocketError("Dup (closesocket)");
            return;
        }
        ChangeState(wsClosed);
    }
    FHSocket = newHSocket;
    SetLingerOption();
    // The adopted handle gets every notification except FD_ACCEPT, and the socket is then treated
    // as connected.
    if (WsAsyncSelect(FHSocket, FWindow.get(), WM_ASYNCSELECT, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) ==
        SOCKET_ERROR) {
        ReportSocketError("WSAAsyncSelect");
        return;
    }
    ChangeState(wsConnected);
}

void TCustomWSocket::Pause() {
    FPaused = true;
    // Selecting no events stops new notifications. FPaused also makes WndProc drop ones that are
    // already queued.
    if (FHSocket != INVALID_SOCKET) WsAsyncSelect(FHSocket, FWindow.get(), 0, 0);
}

void TCustomWSocket::Resume() {
    FPaused = false;
    if (FHSocket != INVALID_SOCKET)
        WsAsyncSelect(FHSocket, FWindow.get(), WM_ASYNCSELECT, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE);
}

// ---- blocking operations -------------------------------------------------------------------

void TCustomWSocket::PumpMessages() { PumpThreadMessages(); }

bool TCustomWSocket::Wait(int timeout, TSocketState waitState) {
    // Returns false at once if the socket is already in waitState.
    if (FState == waitState) return false;
    FWaitState = waitState;
    // In multithreaded mode, messages are pumped until the state is reached or timeout seconds
    // pass. Otherwise the wait control runs modally until ChangeState stops it.
    if (MultiThreaded) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
        while (FState != waitState && std::chrono::steady_clock::now() < end) PumpMessages();
    } else {
        if (!FWaitCtrl) {
            FWaitState = 0;
            WSASetLastError(WSANO_DATA);
            ReportSocketError("TWSocket.Wait");
            return false;
        }
        FWaitCtrl->SetCaption(std::to_string(timeout));
        FWaitCtrl->ShowModal();
    }
    // The result is whether waitState was reached, not why the wait ended.
    FWaitState = 0;
    return FState == waitState;
}

// Also ends a modal ReadLine wait in single-threaded mode.
void TCustomWSocket::EndLine() {
    FLineInProgress = false;
    if (!MultiThreaded && FWaitCtrl) FWaitCtrl->Stop();
}

// Reads one byte per call, so no bytes past the newline are consumed. Carriage returns are dropped
// and a line feed ends the line. When data runs out, ASyncReceive resumes this method on the next
// FD_READ while FLineInProgress stays set.
void TCustomWSocket::ReadLineBytes() {
    while (FLineInProgress && FState == wsConnected) {
        char c;
        int r = DoRecv(&c, 1, 0);
        if (r <= 0) {
            if (r < 0 && WSAGetLastError() != WSAEWOULDBLOCK) FLastError = WSAGetLastError();
            return;
        }
        ++FReadCount;
        if (c == '\n') {
            EndLine();
            return;
        }
        if (c == '\r') continue;
        FLineBuffer += c;
        // Once the line reaches 254 characters, OnLineTooLong fires and the line ends with what
        // was collected so far.
        if (FLineBuffer.size() >= 254) {
            if (OnLineTooLong) OnLineTooLong(this);
            EndLine();
            return;
        }
    }
}

bool TCustomWSocket::ReadLine(int timeout, std::string& line) {
    line.clear();
    if (!MultiThreaded && !FWaitCtrl) {
        RaiseException("No wait object assigned");
        return false;
    }
    FLineBuffer.clear();
    FLastError = 0;
    FLineInProgress = true;
    ReadLineBytes();
    // If the line is still incomplete, it waits by pumping messages or running the wait control
    // modally. The remaining bytes arrive through FD_READ and ASyncReceive.
    if (FLineInProgress && FState == wsConnected) {
        if (MultiThreaded) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
            while (FLineInProgress && FState == wsConnected && std::chrono::steady_clock::now() < end)
                PumpMessages();
        } else {
            FWaitCtrl->SetCaption(std::to_string(timeout));
            FWaitCtrl->ShowModal();
        }
    }
    // The result is true when the line ended, whether by line feed, length limit or the peer
    // closing. Whatever text was collected is returned in both cases.
    bool complete = !FLineInProgress;
    FLineInProgress = false;
    line = FLineBuffer;
    FLineBuffer.clear();
    if (FLastError != 0 && FLastError != WSAEWOULDBLOCK) {
        WSASetLastError(FLastError);
        ReportSocketError("ReadLine");
    }
    return complete;
}

// Keeps calling TryToSend and pumping messages until everything is sent, the handle is gone, or
// FlushTimeout seconds pass.
void TCustomWSocket::Flush() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(FlushTimeout);
    while (!bAllSent && FHSocket != INVALID_SOCKET && std::chrono::steady_clock::now() < end) {
        TryToSend();
        if (!bAllSent) PumpMessages();
    }
}

// Pumps messages with no time limit until the state becomes wsClosed.
void TCustomWSocket::WaitForClose() {
    while (FState != wsClosed) PumpThreadMessages(true);
}

}  // namespace zelvora
