// THttpCli: one HTTP/1.0 request at a time over a TWSocket it owns, directly or through an
// HTTP proxy (or a SOCKS 5 server), with Basic credentials, redirections and the body streamed
// to the caller's stream. A request starts and returns; OnRequestDone follows from the event
// loop. Get runs one to its end and raises EHttpException for a status of 400 or more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zelvora/net/http_parse.h"
#include "zelvora/net/wsocket.h"
#include "zelvora/stream.h"

namespace zelvora {

enum class THttpState { Ready, NotConnected, Connected, LookingUp, LookedUp, AwaitingHeader, AwaitingBody, Aborting };
enum class THttpRequest { None = 0, Get = 1, Post = 2, Head = 3 };

class THttpCli;
using THttpNotifyEvent = std::function<void(THttpCli* Sender)>;
using TOnCommand = std::function<void(THttpCli* Sender, const std::string& S)>;
using TDocDataEvent = std::function<void(THttpCli* Sender, const void* Buffer, int Len)>;
using THttpRequestDone = std::function<void(THttpCli* Sender, THttpRequest RqType, uint16_t Error)>;

class THttpCli : private THttpResponseEvents {
public:
    static constexpr unsigned WM_HTTP_REQUEST_DONE = platform::WM_USER + 1;
    static constexpr unsigned WM_HTTP_SET_READY = platform::WM_USER + 2;
    static constexpr unsigned WM_HTTP_RESTART = platform::WM_USER + 3;

    THttpCli();
    ~THttpCli() override;
    THttpCli(const THttpCli&) = delete;
    THttpCli& operator=(const THttpCli&) = delete;

    // Properties.
    std::string URL;
    std::string Proxy;
    std::string ProxyPort = "80";
    std::string Sender;
    std::string Agent;
    std::string Reference;
    std::string Username, Password;
    std::string ProxyUsername, ProxyPassword;
    bool NoCache = false;
    double ModifiedSince = 0;  // days since 1899-12-30
    std::string Cookie;
    std::string ContentTypePost = "application/x-www-form-urlencoded";
    bool MultiThreaded = false;
    // A SOCKS 5 server handed to the socket before every connection (empty: none). The
    // destination's name then goes to that server unresolved.
    std::string SocksServer, SocksPort, SocksUsercode, SocksPassword;

    // Events.
    THttpNotifyEvent OnTrace;
    THttpNotifyEvent OnSessionConnected;
    THttpNotifyEvent OnHeaderData;
    TOnCommand OnCommand;
    THttpNotifyEvent OnHeaderBegin, OnHeaderEnd;
    THttpNotifyEvent OnRequestHeaderBegin, OnRequestHeaderEnd;
    THttpNotifyEvent OnDocBegin;
    TDocDataEvent OnDocData;
    THttpNotifyEvent OnDocEnd;
    THttpNotifyEvent OnSendBegin;
    TDocDataEvent OnSendData;
    THttpNotifyEvent OnSendEnd;
    THttpNotifyEvent OnStateChange;
    THttpRequestDone OnRequestDone;
    THttpNotifyEvent OnLocationChange;

    // Run-time state.
    THttpState State() const { return FState; }
    int StatusCode() const { return FFields.StatusCode; }
    const std::string& ReasonPhrase() const { return FFields.ReasonPhrase; }
    int64_t ContentLength() const { return FFields.ContentLength; }
    const std::string& ContentType() const { return FFields.ContentType; }
    const std::string& Location() const { return FLocation; }
    const std::string& DocumentName() const { return FDocName; }
    const std::vector<std::string>& ResponseHeader() const { return FFields.ResponseHeader; }
    const std::vector<std::string>& AuthChallenges() const { return FFields.AuthChallenges; }
    THttpRequest RequestType() const { return FRequestType; }
    uint16_t RequestDoneError() const { return FRequestDoneError; }
    int64_t ReceivedCount() const { return FRcvdCount; }
    int64_t PostedCount() const { return FSentCount; }
    TStream* ReceiveStream = nullptr;
    TStream* PostStream = nullptr;
    TWSocket& CtrlSocket() { return *FCtrlSocket; }

    // Requests.
    void Get() { DoRequestSync(THttpRequest::Get); }
    void Post() { DoRequestSync(THttpRequest::Post); }
    void Head() { DoRequestSync(THttpRequest::Head); }
    void GetAsync() { DoRequestAsync(THttpRequest::Get); }
    void PostAsync() { DoRequestAsync(THttpRequest::Post); }
    void HeadAsync() { DoRequestAsync(THttpRequest::Head); }
    void Abort();

protected:
    virtual void SendCommand(const std::string& cmd);
    virtual void StartLookup();
    virtual void CloseConnection();
    virtual void TriggerSessionConnected();
    virtual void TriggerRequestHeaderBegin();
    virtual void TriggerRequestHeaderEnd();
    virtual void TriggerHeaderBegin();
    virtual void TriggerHeaderEnd();
    virtual void TriggerDocBegin();
    virtual void TriggerDocData(const void* data, int len);
    virtual void TriggerDocEnd();
    virtual void TriggerSendBegin();
    virtual void TriggerSendData(const void* data, int len);
    virtual void TriggerSendEnd();

    void DoRequestAsync(THttpRequest rq);
    void DoRequestSync(THttpRequest rq);

private:
    void SetState(THttpState state);
    void WndProc(unsigned msg, uintptr_t wParam, intptr_t lParam);
    void SendRequest(const std::string& method);
    void Redirect(const std::string& value);
    void NormalEnd();
    void Fail(uint16_t doneError, const std::string& reason);

    void SocketDnsLookupDone(uint16_t error);
    void SocketSessionConnected(uint16_t error);
    void SocketDataAvailable();
    void SocketDataSent();
    void LocationSessionClosed();
    void SocketSessionClosed(uint16_t error);

    // THttpResponseEvents
    void ResponseHeaderBegin() override;
    void ResponseLocation(const std::string& value) override;
    void ResponseHeaderData() override;
    void ResponseErrorStatus() override;
    void ResponseHeaderEnd(THeaderEnd how) override;
    void ResponseBody(const char* data, int len) override;
    void ResponseFailed(const std::string& reason) override;

    std::unique_ptr<platform::TMessageWindow> FWindow;
    std::unique_ptr<TWSocket> FCtrlSocket;
    THttpResponseFields FFields;
    THttpResponseParser FParser{FFields, *this};
    THttpState FState = THttpState::Ready;
    enum class TCloseRoute { NormalEnd, Redirection } FCloseGoesTo = TCloseRoute::NormalEnd;
    THttpRequest FRequestType = THttpRequest::None;
    uint16_t FRequestDoneError = 0;
    std::string FTargetAuthority;  // the URL's host with the port it names
    std::string FHostName, FPortText, FTargetHost, FPath, FLocation, FDocName;
    bool FConnected = false;
    bool FEndRun = false;  // the normal end has run for this connection
    bool FAllowedToSend = false;
    int64_t FRcvdCount = 0, FSentCount = 0;
    int FBodyDataCount = 0;
    size_t FPreviousHeaderStart = 0;  // where the previous response's lines start
    std::string FReqStream;
    std::string FSocksError;
    char FSendBuffer[8193] = {};
    // The body is received in blocks of this size, straight from the socket.
    static constexpr int kBodyBlockSize = 128 * 1024;
    std::unique_ptr<char[]> FBodyBlock;
};

}  // namespace zelvora
