// The asynchronous IPv4 socket component and its SOCKS 5 layer.
//
// Every operation starts work and returns; the outcome arrives as an event, delivered from
// the event loop of the thread that created the socket through the socket's own message
// window (messages WM_USER + 1 to WM_USER + 3). Errors of calls go through one raise
// operation: the OnError handler when one is assigned, else ESocketException with the text.
//
//   TCustomWSocket          the socket
//   TCustomSocksWSocket     reaches the destination through a SOCKS 5 server when one is set
//   TWSocket                the one to use
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zelvora/exception.h"
#include "zelvora/net/wait_ctrl.h"
#include "zelvora/net/wsockbuf.h"
#include "zelvora/platform/winsock.h"

namespace zelvora {

class ESocketException : public Exception {
public:
    using Exception::Exception;
};

enum TSocketState {
    wsInvalidState,
    wsOpened,
    wsBound,
    wsConnecting,
    wsConnected,
    wsAccepting,
    wsListening,
    wsClosed
};
enum TSocketSendFlags { wsSendNormal, wsSendUrgent };
enum TSocketLingerOnOff { wsLingerOff, wsLingerOn, wsLingerNoSet };

class TCustomWSocket;

using TSocketErrorEvent = std::function<void(TCustomWSocket* Sender, uint16_t Error)>;
using TDataAvailable = TSocketErrorEvent;
using TDataSent = TSocketErrorEvent;
using TSessionClosed = TSocketErrorEvent;
using TSessionAvailable = TSocketErrorEvent;
using TSessionConnected = TSocketErrorEvent;
using TDnsLookupDone = TSocketErrorEvent;
using TChangeState = std::function<void(TCustomWSocket* Sender, TSocketState OldState, TSocketState NewState)>;
using TSocketNotifyEvent = std::function<void(TCustomWSocket* Sender)>;

// Blocking look-ups; each raises ESocketException on failure. Addresses are in network byte
// order, ports in host byte order.
uint32_t WSocketResolveHost(const std::string& text);
uint16_t WSocketResolvePort(const std::string& text, const std::string& proto);
int WSocketResolveProto(const std::string& text);
std::string SocketErrorText(int code);

class TCustomWSocket {
public:
    // Each socket has its own message window, so these numbers do not clash with THttpCli's
    // WM_USER + 1 to WM_USER + 3, which go to that client's window.
    static constexpr unsigned WM_ASYNCSELECT = platform::WM_USER + 1;
    static constexpr unsigned WM_ASYNCGETHOSTBYNAME = platform::WM_USER + 2;
    static constexpr unsigned WM_ASYNCGETHOSTBYADDR = platform::WM_USER + 3;

    TCustomWSocket();
    virtual ~TCustomWSocket();
    TCustomWSocket(const TCustomWSocket&) = delete;
    TCustomWSocket& operator=(const TCustomWSocket&) = delete;

    // Properties.
    const std::string& Addr() const { return FAddrStr; }
    // Addr, Port and Proto each keep their text beside an assigned flag and a resolved flag
    // (FAddrAssigned/FAddrResolved and the like), so the text is kept as given and turned into the
    // binary form in sin separately.
    void SetAddr(const std::string& value);
    const std::string& Port() const { return FPortStr; }
    void SetPort(const std::string& value) { SetRemotePort(value); }
    const std::string& Proto() const { return FProtoStr; }
    void SetProto(const std::string& value) { SetProtocol(value); }
    const std::string& DnsResult() const { return FDnsResult; }
    const std::vector<std::string>& DnsResultList() const { return FDnsResultList; }
    TSocketState State() const { return FState; }
    int64_t ReadCount() const { return FReadCount; }
    // Goes through the virtual GetRcvdCount, which the SOCKS layer overrides, so it cannot be
    // const.
    int RcvdCount() { return GetRcvdCount(); }
    int LastError() const { return FLastError; }
    bool MultiThreaded = false;
    TWaitCtrl* WaitCtrl() const { return FWaitCtrl; }
    // FWaitCtrl is a plain pointer. The control reports its own destruction through WaitCtrlFreed,
    // and TWaitCtrl keeps the sockets that use it in its users_ list.
    void SetWaitCtrl(TWaitCtrl* ctrl);
    int FlushTimeout = 60;
    int SendFlags();
    void SetSendFlags(int flags);
    // Applied to the handle by SetLingerOption, together with LingerTimeout (0 by default).
    TSocketLingerOnOff LingerOnOff = wsLingerOn;
    int LingerTimeout = 0;
    int SendBufferSize() const { return FSendBufferSize; }
    // INVALID_SOCKET until a socket is opened.
    platform::TSocket Handle() const { return FHSocket; }

    // Events.
    TDataAvailable OnDataAvailable;
    TDataSent OnDataSent;
    TSessionClosed OnSessionClosed;
    TSessionAvailable OnSessionAvailable;
    TSessionConnected OnSessionConnected;
    TChangeState OnChangeState;
    TSocketNotifyEvent OnLineTooLong;
    TDnsLookupDone OnDnsLookupDone;
    TSocketNotifyEvent OnError;

    // Operations.
    virtual void Connect();
    virtual void Close();
    virtual void Abort();
    virtual void Flush();
    virtual void WaitForClose();
    virtual void Listen();
    virtual platform::TSocket Accept();
    virtual int Receive(void* buffer, int size);
    virtual std::string ReceiveStr();
    virtual int ReceiveFrom(void* buffer, int size, platform::TSockAddrIn& from, int& fromLen);
    virtual int Send(const void* data, int len);
    virtual int SendStr(const std::string& text);
    virtual void DnsLookup(const std::string& hostName);
    virtual void ReverseLookup(const std::string& hostAddr);
    virtual void CancelDnsLookup();
    virtual std::string PeerAddr();
    virtual int GetPeerName(platform::TSockAddrIn& name);
    virtual std::string LocalPort();
    // Wait and ReadLine are the blocking operations that the wait control's countdown serves; the
    // timeout is passed in by the caller.
    virtual bool Wait(int timeout, TSocketState waitState);
    virtual bool ReadLine(int timeout, std::string& line);
    virtual int GetSockName(platform::TSockAddrIn& name);
    virtual void Dup(platform::TSocket newHSocket);
    virtual void Shutdown(int how);
    virtual void Pause();
    virtual void Resume();

    static void PumpMessages();
    // Called by a wait control that goes away.
    void WaitCtrlFreed(TWaitCtrl* ctrl);

protected:
    // Receives the three messages above, posted to this socket's window, and turns them into the
    // Trigger* events on the thread that created the socket.
    virtual void WndProc(unsigned msg, uintptr_t wParam, intptr_t lParam);
    virtual void ResetToDefaults();
    virtual void InternalClose(bool shutFirst, uint16_t error);
    virtual void SetRemotePort(const std::string& value);
    virtual void SetProtocol(const std::string& value);
    bool BeginLookup(const std::string& name);
    void AssignWhileClosed(std::string& field, bool& assigned, bool& resolved, const std::string& value,
                           const char* name);
    virtual int GetRcvdCount();
    virtual void BindSocket();
    virtual int RealSend(const void* data, int len);
    // Both raise paths are virtual, so a subclass can route errors elsewhere before the OnError
    // handler or ESocketException is reached.
    virtual void RaiseExceptionFmt(const std::string& pattern, std::initializer_list<std::string_view> args);
    virtual void RaiseException(const std::string& message);
    // Returns bool, unlike the other triggers. The SOCKS layer overrides it together with DoRecv
    // and GetRcvdCount, because during its handshake the arriving bytes are replies rather than
    // user data.
    virtual bool TriggerDataAvailable(uint16_t error);
    virtual void TriggerSessionAvailable(uint16_t error);
    virtual void TriggerSessionConnected(uint16_t error);
    virtual void TriggerSessionClosed(uint16_t error);
    virtual void TriggerDataSent(uint16_t error);
    virtual void TriggerChangeState(TSocketState oldState, TSocketState newState);
    virtual void TriggerDNSLookupDone(uint16_t error);
    virtual void TriggerError();
    // Receive-side reads pass through here. The SOCKS layer overrides it so that bytes already
    // held in its reply buffer are handed out first.
    virtual int DoRecv(void* buffer, int size, int flags);

    void ReportSocketError(const std::string& sockFunc);
    void ChangeState(TSocketState newState);
    void TryToSend();
    void DeleteBufferedData();
    void SetLingerOption();
    bool Destroying() const { return FDestroying; }

    // The remote address record and the resolution state of Addr, Port and Proto.
    platform::TSockAddrIn sin;
    std::string FAddrStr, FPortStr, FProtoStr;
    bool FAddrAssigned = false, FAddrResolved = false;
    bool FPortAssigned = false, FPortResolved = false;
    bool FProtoAssigned = false, FProtoResolved = false;
    uint16_t FPortNum = 0;
    int FProto = platform::IPPROTO_TCP_;
    int FType = platform::SOCK_STREAM_;
    platform::TSocket FHSocket = platform::INVALID_SOCKET;
    // A new socket starts closed. ChangeState moves between states and reports old and new states
    // through TriggerChangeState.
    TSocketState FState = wsClosed;
    int FLastError = 0;
    bool FCloseInvoked = false;

private:
    bool ResolveRemote(const char* prefix);
    void HandleSelect(uint16_t event, uint16_t error);
    // One read notification: raises data available while bytes wait. Unless it drains what
    // a closed connection left, the round is bounded (kReadRoundBytes, kReadRoundCalls) and
    // the read notification posted again, so that timers, Abort and painting run in between.
    void ASyncReceive(uint16_t error, bool drainAll);
    // A round ends at whichever limit comes first, 1048576 bytes or 64 calls. For example, a 10
    // MiB burst read in 64 KiB pieces ends each round at 16 calls (1 MiB), so it takes at least
    // ten rounds, with other messages running in between.
    static constexpr int64_t kReadRoundBytes = 1 << 20;
    static constexpr int kReadRoundCalls = 64;
    void ReadLineBytes();
    void EndLine();
    void PutDataInSendBuffer(const void* data, int len);
    void HandleLookupDone(unsigned msg, uintptr_t handle, uint16_t error);

    std::unique_ptr<platform::TMessageWindow> FWindow;
    // The send queue, as TBuffer blocks of FSendBufferSize bytes (1514 by default). Within each
    // block the unsent bytes are [RdCount, WrCount). bAllSent starts true because the queue starts
    // empty.
    std::deque<std::unique_ptr<TBuffer>> FBufList;
    int FSendBufferSize = TBuffer::kDefaultSize;
    bool bAllSent = true;
    bool FPaused = false;
    bool FDestroying = false;
    int FWaitState = 0;
    int64_t FReadCount = 0;
    int FSendFlags = wsSendNormal;
    std::string FDnsResult;
    std::vector<std::string> FDnsResultList;
    int FLookupHandle = 0;
    platform::THostEntry FDnsHost;
    TWaitCtrl* FWaitCtrl = nullptr;
    // State of the line that ReadLine is assembling; OnLineTooLong reports a line that outgrows
    // it.
    bool FLineInProgress = false;
    std::string FLineBuffer;
    uint16_t FLocalPortNum = 0;
};

// socksAuthenticateUsercode sends SocksUsercode and SocksPassword when the server asks for them.
// The TSocksAuthState values are reported through OnSocksAuthState.
enum TSocksAuthentication { socksNoAuthentication, socksAuthenticateUsercode };
enum TSocksAuthState { socksAuthStarting, socksAuthSucceeded, socksAuthFailed, socksAuthNotNeeded };

using TSocksErrorEvent = std::function<void(TCustomWSocket* Sender, int Error, const std::string& Msg)>;
using TSocksAuthStateEvent = std::function<void(TCustomWSocket* Sender, TSocksAuthState AuthState)>;

// When SocksServer is set, the TCP connection goes to that server and SocksDoConnect and
// SocksDoAuthenticate carry out the handshake. EvaluateReply reads each reply from FRcvBuf, and
// OnSocksConnected follows once the destination is reached. With no server set, the base socket
// behaves as before.
class TCustomSocksWSocket : public TCustomWSocket {
public:
    TCustomSocksWSocket() = default;

    const std::string& SocksServer() const { return FSocksServer; }
    void SetSocksServer(const std::string& value) { SetSocksServerValue(value); }
    const std::string& SocksPort() const { return FSocksPort; }
    void SetSocksPort(const std::string& value) { SetSocksPortValue(value); }
    std::string SocksUsercode;
    std::string SocksPassword;
    TSocksAuthentication SocksAuthentication = socksNoAuthentication;
    const std::string& BoundAddr() const { return FBoundAddr; }
    const std::string& BoundPort() const { return FBoundPort; }

    TSessionConnected OnSocksConnected;
    TSocksErrorEvent OnSocksError;
    TSocksAuthStateEvent OnSocksAuthState;

    void Connect() override;
    void Listen() override;

protected:
    void ResetToDefaults() override;
    int GetRcvdCount() override;
    bool TriggerDataAvailable(uint16_t error) override;
    void TriggerSessionConnected(uint16_t error) override;
    void TriggerSessionClosed(uint16_t error) override;
    int DoRecv(void* buffer, int size, int flags) override;

    virtual void TriggerSocksConnected(uint16_t error);
    virtual void SetSocksPortValue(const std::string& value);
    virtual void SetSocksServerValue(const std::string& value);
    virtual void TriggerSocksError(int error, const std::string& msg);
    void TriggerSocksAuthState(TSocksAuthState state);

private:
    void ReportSocksError(int error, const std::string& msg);
    void SocksDoConnect();
    void SocksDoAuthenticate();
    bool EvaluateReply();

    // Room for the longest reply (a connect reply naming a 255-byte host) and data behind it.
    static constexpr int kReplyBufferSize = 512;

    // The handshake step reached; EvaluateReply interprets replies according to it.
    int FSocksState = 0;
    std::string FSocksServer, FSocksPort;
    bool FSocksServerAssigned = false, FSocksPortAssigned = false;
    int FSocksAuthNumber = 0;
    // The longest connect reply is 4 header bytes, 1 length byte, a 255-byte name and a 2-byte
    // port, 262 bytes in all. That leaves 250 of the 512 bytes for data that arrives behind the
    // reply, tracked by FSocksRcvdCnt and FSocksRcvdPtr.
    uint8_t FRcvBuf[kReplyBufferSize] = {};
    int FRcvCnt = 0;
    int FSocksRcvdCnt = 0;
    int FSocksRcvdPtr = 0;
    // The address and port that the server reports in its reply.
    std::string FBoundAddr, FBoundPort;
};

// Adds nothing to the SOCKS socket; it is the concrete class that THttpCli owns.
class TWSocket : public TCustomSocksWSocket {
public:
    TWSocket() = default;
};

}  // namespace zelvora
