/*
 * Runs one HTTP/1.0 request at a time over a TCP socket, optionally through a proxy or a SOCKS
 * server, driven by the socket's events and by messages posted to a hidden window. A request goes
 * from DoRequestAsync through the name look-up, the connection and the sending of the head (and a
 * POST body) to the response. The response parser turns the response into calls to the Response
 * methods; a Location header closes the connection and starts over at the new address. Each end
 * passes through NormalEnd once per connection. NormalEnd posts a message that sets Ready, which
 * posts another that raises OnRequestDone. The client's own failures are reported as status 404
 * with a reason and a done error code.
 */
#include "text.h"
#include "zelvora/net/httpprot.h"

#include <algorithm>

namespace zelvora {

using namespace platform;

namespace {

// Socket error text followed by its number, as "<text> (Error #n)".
std::string ErrorReason(int code) { return SocketErrorText(code) + " (Error #" + std::to_string(code) + ")"; }

}  // namespace

THttpCli::THttpCli() {
    FWindow = std::make_unique<TMessageWindow>();
    // Posted messages come back through WndProc, so the work they carry runs later from the
    // message loop, outside the handler that posted them.
    FWindow->SetOwner([this](unsigned msg, uintptr_t w, intptr_t l) { WndProc(msg, w, l); });
    FCtrlSocket = std::make_unique<TWSocket>();
    // Where the socket's close goes is switched by FCloseGoesTo, never by replacing the handler
    // (the switch happens inside that very handler).
    FCtrlSocket->OnSessionClosed = [this](TCustomWSocket*, uint16_t e) {
        if (FCloseGoesTo == TCloseRoute::Redirection) LocationSessionClosed();
        else SocketSessionClosed(e);
    };
    // Kept so that a failed connection can report the SOCKS server's own message.
    FCtrlSocket->OnSocksError = [this](TCustomWSocket*, int, const std::string& msg) { FSocksError = msg; };
    FCtrlSocket->OnDataAvailable = [this](TCustomWSocket*, uint16_t) { SocketDataAvailable(); };
    FCtrlSocket->OnSessionConnected = [this](TCustomWSocket*, uint16_t e) { SocketSessionConnected(e); };
    FCtrlSocket->OnDataSent = [this](TCustomWSocket*, uint16_t) { SocketDataSent(); };
    FCtrlSocket->OnDnsLookupDone = [this](TCustomWSocket*, uint16_t e) { SocketDnsLookupDone(e); };
}

THttpCli::~THttpCli() {
    // The socket goes first, so none of its handlers, which all use this object, can run during
    // the rest of the destruction. Then the window stops passing on messages still queued.
    FCtrlSocket.reset();
    FWindow->ClearOwner();
}

void THttpCli::SetState(THttpState state) {
    // Setting the same state again raises nothing.
    if (state == FState) return;
    FState = state;
    if (OnStateChange) OnStateChange(this);
    // OnRequestDone is raised from a posted message, after the current call chain has unwound.
    if (state == THttpState::Ready) PostMessage(FWindow.get(), WM_HTTP_REQUEST_DONE, 0, 0);
}

void THttpCli::WndProc(unsigned msg, uintptr_t, intptr_t) {
    switch (msg) {
    case WM_HTTP_REQUEST_DONE:
        if (OnRequestDone) OnRequestDone(this, FRequestType, FRequestDoneError);
        break;
    case WM_HTTP_SET_READY:
        // NormalEnd posts this message; becoming Ready then posts WM_HTTP_REQUEST_DONE.
        SetState(THttpState::Ready);
        break;
    // Posted when the connection that carried a redirection has closed.
    case WM_HTTP_RESTART:
        if (FState == THttpState::Aborting) {
            NormalEnd();  // aborted between the two connections
            break;
        }
        if (FState != THttpState::AwaitingHeader) break;  // the request ended meanwhile
        try {
            StartLookup();
        } catch (const Exception& e) {
            // A redirection to where no look-up can start ends the request.
            Fail(0, e.Message());
        }
        break;
    default:
        break;
    }
}

// ---- starting ------------------------------------------------------------------------------

void THttpCli::DoRequestAsync(THttpRequest rq) {
    if (FState != THttpState::Ready) throw EHttpException("HTTP component is busy", 1);
    if (rq == THttpRequest::Post && !PostStream) throw EHttpException("HTTP component has nothing to post", 2);

    // Everything a previous request left is reset before any look-up starts: header lines, counts,
    // the parser and the close route.
    FFields.ResponseHeader.clear();
    FPreviousHeaderStart = 0;
    FRequestType = rq;
    FRequestDoneError = 0;
    FCloseGoesTo = TCloseRoute::NormalEnd;
    SetState(THttpState::NotConnected);
    FDocName.clear();
    FFields.StatusCode = 0;
    FRcvdCount = FSentCount = 0;
    FBodyDataCount = 0;
    FParser.Restart();
    FAllowedToSend = false;
    FLocation = URL;
    FCtrlSocket->MultiThreaded = MultiThreaded;

    TUrlParts url = ParseURL(URL);
    FTargetHost = url.Host;
    FDocName = url.Path;
    // A user or password in the URL replaces the property and stays in it for later requests.
    if (!url.User.empty()) Username = url.User;
    if (!url.Pass.empty()) Password = url.Pass;
    // Through a proxy the request names the whole URL; a port the URL names stays in it, or
    // the proxy would fetch from another server.
    FTargetAuthority = url.Port.empty() ? url.Host : url.Host + ":" + url.Port;
    if (!Proxy.empty()) {
        FPath = (url.Proto.empty() ? "http" : url.Proto) + "://" + FTargetAuthority + url.Path;
        TUrlParts proxy = ParseURL(Proxy);
        FHostName = proxy.Host;
        FPortText = proxy.Port.empty() ? ProxyPort : proxy.Port;
    } else {
        FPath = url.Path;
        FHostName = url.Host;
        FPortText = url.Port.empty() ? "80" : url.Port;
    }
    if (FPath.empty()) FPath.assign(1, '/');  // (not = "/": GCC 12 warns wrongly on that)

    // FDocName becomes a file name for the document: the last path segment without a trailing '/'
    // or query, at most 255 characters. "/dir/page.htm?id=3" gives "page.htm", "/dir/" gives
    // "dir", and no path or "/" gives "document.htm".
    if (!FDocName.empty() && FDocName != "/") {
        if (FDocName.back() == '/') FDocName.pop_back();
        size_t slash = FDocName.rfind('/');
        if (slash != std::string::npos) FDocName = FDocName.substr(slash + 1);
        FDocName = FDocName.substr(0, 255);
        size_t q = FDocName.find('?');
        if (q != std::string::npos) FDocName.resize(q);
    } else {
        FDocName = "document.htm";
    }
    StartLookup();
}

void THttpCli::StartLookup() {
    // FEndRun is cleared for each connection, including the one after a redirection, so NormalEnd
    // runs once per connection.
    FEndRun = false;
    FSocksError.clear();
    SetState(THttpState::LookingUp);
    // With a SOCKS server only that server's name is looked up; the target name is later passed to
    // the socket as the address.
    FCtrlSocket->DnsLookup(SocksServer.empty() ? FHostName : SocksServer);
}

void THttpCli::DoRequestSync(THttpRequest rq) {
    DoRequestAsync(rq);
    // Loops until the posted WM_HTTP_SET_READY has set the state to Ready.
    while (FState != THttpState::Ready) {
        if (MultiThreaded) TCustomWSocket::PumpMessages();
        PumpThreadMessages(true);
    }
    // Client failures also set 404, so an unresolved host raises with the reason "can't resolve
    // hostname to IP address" and code 404.
    if (FFields.StatusCode >= 400) throw EHttpException(FFields.ReasonPhrase, FFields.StatusCode);
}

// ---- the socket's events -------------------------------------------------------------------

void THttpCli::SocketDnsLookupDone(uint16_t error) {
    if (error != 0) {
        // After Abort the end is already under way, and a second report would overwrite its
        // reason.
        if (FState != THttpState::Aborting) Fail(0, "can't resolve hostname to IP address");
        return;
    }
    SetState(THttpState::LookedUp);
    try {
        if (SocksServer.empty()) {
            FCtrlSocket->SetAddr(FCtrlSocket->DnsResult());
        } else {
            FCtrlSocket->SetSocksServer(FCtrlSocket->DnsResult());
            FCtrlSocket->SetSocksPort(SocksPort);
            FCtrlSocket->SocksUsercode = SocksUsercode;
            FCtrlSocket->SocksPassword = SocksPassword;
            FCtrlSocket->SocksAuthentication = SocksUsercode.empty() ? socksNoAuthentication : socksAuthenticateUsercode;
            FCtrlSocket->SetAddr(FHostName);
        }
        FCtrlSocket->SetPort(FPortText);
        FCtrlSocket->SetProto("tcp");
        FCtrlSocket->Connect();
    } catch (const Exception&) {
        // Setting the address or connecting raised. The socket's last error becomes the done error
        // and part of the reason, and the request ends at once.
        int code = FCtrlSocket->LastError();
        FRequestDoneError = uint16_t(code);
        FFields.StatusCode = 404;
        FFields.ReasonPhrase = "can't connect: " + ErrorReason(code);
        CloseConnection();
        NormalEnd();
    }
}

void THttpCli::SocketSessionConnected(uint16_t error) {
    if (error != 0) {
        // A SOCKS server's refusal is told in its own words.
        Fail(0, FSocksError.empty() ? ErrorReason(error) : FSocksError + " (Error #" + std::to_string(error) + ")");
        return;
    }
    FConnected = true;
    SetState(THttpState::Connected);
    TriggerSessionConnected();
    FParser.Restart();  // header lines first
    SetState(THttpState::AwaitingHeader);
    try {
        switch (FRequestType) {
        case THttpRequest::Get: SendRequest("GET"); break;
        case THttpRequest::Post:
            SendRequest("POST");
            TriggerSendBegin();
            // The first block of the body is sent here; each OnDataSent then sends the next one
            // through SocketDataSent.
            FAllowedToSend = true;
            SocketDataSent();
            break;
        case THttpRequest::Head: SendRequest("HEAD"); break;
        case THttpRequest::None: break;
        }
    } catch (const Exception&) {
        CloseConnection();
    }
}

void THttpCli::SocketDataAvailable() {
    if (FParser.InBody()) {
        // The header is behind us: the body goes on in large blocks, without passing through
        // the line buffer.
        if (!FBodyBlock) FBodyBlock = std::make_unique<char[]>(kBodyBlockSize);
        int n = FCtrlSocket->Receive(FBodyBlock.get(), kBodyBlockSize);
        // Data is still read when no request type is set, so the socket is drained, but that data
        // is dropped.
        if (FRequestType == THttpRequest::None || n <= 0) return;
        ResponseBody(FBodyBlock.get(), n);
        return;
    }
    // In the head, bytes go straight into the parser's free space, and Commit splits them into
    // lines.
    int n = FCtrlSocket->Receive(FParser.Space(), FParser.Free());
    if (FRequestType == THttpRequest::None || n <= 0) return;
    FParser.Commit(n);
}

void THttpCli::SocketDataSent() {
    if (!FAllowedToSend || !PostStream) return;
    int64_t n = PostStream->Read(FSendBuffer, sizeof FSendBuffer);
    // A read of zero or less ends the upload; FAllowedToSend stays false until the next POST
    // connects.
    if (n <= 0) {
        FAllowedToSend = false;
        TriggerSendEnd();
        return;
    }
    FSentCount += n;
    TriggerSendData(FSendBuffer, int(n));
    FCtrlSocket->Send(FSendBuffer, int(n));
}

// The end of a connection: a failure noted before, the server's close, or an abort.
void THttpCli::NormalEnd() {
    // Several paths may end the same connection, such as a failure followed by its close event;
    // only the first counts.
    if (FEndRun) return;
    FEndRun = true;
    FConnected = false;
    // OnDocEnd only follows an OnDocBegin.
    if (FBodyDataCount > 0) TriggerDocEnd();
    // Ready is set from the message loop, not here inside a socket or window handler.
    PostMessage(FWindow.get(), WM_HTTP_SET_READY, 0, 0);
}

void THttpCli::SocketSessionClosed(uint16_t error) {
    // A connection that breaks off (a reset) is a failure, not the end of the body.
    if (error != 0 && !FEndRun && FState != THttpState::Aborting) Fail(error, ErrorReason(error));
    else NormalEnd();
}

void THttpCli::Fail(uint16_t doneError, const std::string& reason) {
    // A doneError of 0 means no socket error code goes with the reason.
    FRequestDoneError = doneError;
    FFields.StatusCode = 404;
    FFields.ReasonPhrase = reason;
    NormalEnd();
}

// The close route goes back to normal for the next connection. The new look-up is posted instead
// of started inside the socket's close handler.
void THttpCli::LocationSessionClosed() {
    FConnected = false;
    FFields.LocationFlag = false;
    FCloseGoesTo = TCloseRoute::NormalEnd;
    if (OnLocationChange) OnLocationChange(this);
    // The state is still AwaitingHeader, which WM_HTTP_RESTART requires before it looks up again.
    PostMessage(FWindow.get(), WM_HTTP_RESTART, 0, 0);
}

void THttpCli::CloseConnection() {
    FCtrlSocket->Close();
    FConnected = false;
}

// ---- the request ---------------------------------------------------------------------------

void THttpCli::SendCommand(const std::string& cmd) {
    if (OnCommand) OnCommand(this, cmd);
    // Each line ends in CRLF; the empty command adds the blank line that ends the head.
    if (!cmd.empty()) FReqStream += cmd;
    FReqStream += "\r\n";
}

void THttpCli::SendRequest(const std::string& method) {
    FReqStream.clear();
    TriggerRequestHeaderBegin();
    // The head is built whole in FReqStream and sent in one call; OnCommand sees each line first.
    SendCommand(method + " " + FPath + " HTTP/1.0");
    if (!Sender.empty()) SendCommand("From: " + Sender);
    if (!Reference.empty()) SendCommand("Referer: " + Reference);
    if (method == "POST" && !ContentTypePost.empty()) SendCommand("Content-Type: " + ContentTypePost);
    if (!Agent.empty()) SendCommand("User-Agent: " + Agent);
    // The Host line names the target host without its port.
    SendCommand("Host: " + FTargetHost);
    if (NoCache) SendCommand("Pragma: no-cache");
    // Content-Length is the post stream's Size, read before any of the stream is sent.
    if (method == "POST") SendCommand("Content-Length: " + std::to_string(PostStream->Size()));
    if (ModifiedSince != 0) SendCommand("If-Modified-Since: " + RFC1123Date(ModifiedSince) + " GMT");
    // Basic authentication sends "user:password" in Base64: "Aladdin" with "open sesame" gives
    // "QWxhZGRpbjpvcGVuIHNlc2FtZQ==".
    if (!Username.empty()) SendCommand("Authorization: Basic " + Base64Encode(Username + ":" + Password));
    // Proxy credentials are sent only when a proxy is set.
    if (!Proxy.empty() && !ProxyUsername.empty())
        SendCommand("Proxy-Authorization: Basic " + Base64Encode(ProxyUsername + ":" + ProxyPassword));
    if (!Cookie.empty()) SendCommand("Cookie: " + Cookie);
    TriggerRequestHeaderEnd();
    SendCommand("");
    FCtrlSocket->SendStr(FReqStream);
    FReqStream.clear();
}

// ---- the response --------------------------------------------------------------------------

void THttpCli::ResponseHeaderBegin() {
    // The lines of the response that redirected here stay beside this one's; older ones go,
    // so a redirection loop does not pile them up.
    auto& lines = FFields.ResponseHeader;
    // FPreviousHeaderStart is where the last response's lines begin. A first response of 5 lines
    // followed by a redirect response of 4 lines leaves 9 lines with start 5; a third response
    // then drops the first 5.
    size_t drop = std::min(FPreviousHeaderStart, lines.size());
    lines.erase(lines.begin(), lines.begin() + long(drop));
    FPreviousHeaderStart = lines.size();
    TriggerHeaderBegin();
}

void THttpCli::ResponseHeaderData() {
    if (OnHeaderData) OnHeaderData(this);
}

// The close event then ends the request through SocketSessionClosed and keeps the status, so
// DoRequestSync raises it.
void THttpCli::ResponseErrorStatus() {
    // The body of an error response is not read.
    CloseConnection();
}

void THttpCli::ResponseLocation(const std::string& value) { Redirect(value); }

void THttpCli::Redirect(const std::string& value) {
    if (!Proxy.empty()) {
        TUrlParts v = ParseURL(value);
        if (v.Proto.empty()) v.Proto = "http";
        if (v.Path.empty()) FPath = v.Proto + "://" + FTargetAuthority + "/" + v.Host;
        else if (v.Host.empty()) FPath = v.Proto + "://" + FTargetAuthority + v.Path;
        else FPath = value;
    } else if (!value.empty() && value[0] == '/') {
        FPath = value;
    } else {
        TUrlParts v = ParseURL(value);
        FHostName = v.Host;
        FPath = v.Path;
        if (!v.Port.empty()) FPortText = v.Port;
        if (v.Proto.empty()) v.Proto = "http";
        // A bare name or a path without a host is made absolute against the current host; a new
        // host becomes the one the Host line names.
        if (FPath.empty()) {
            FPath = v.Proto + "://" + FTargetHost + "/" + FHostName;
            FHostName = FTargetHost;
        } else if (FHostName.empty()) {
            FPath = v.Proto + "://" + FTargetHost + FPath;
            FHostName = FTargetHost;
        } else {
            FTargetHost = FHostName;
        }
    }
    FLocation = FPath;
}

void THttpCli::ResponseHeaderEnd(THeaderEnd how) {
    switch (how) {
    case THeaderEnd::Redirect:
        // The state stays AwaitingHeader, and the close event is routed to LocationSessionClosed,
        // which starts the next connection.
        TriggerHeaderEnd();
        FBodyDataCount = 0;
        FCloseGoesTo = TCloseRoute::Redirection;
        CloseConnection();
        return;
    case THeaderEnd::Normal: {
        size_t dot = FDocName.rfind('.');
        std::string ext = dot == std::string::npos ? "" : Lower(FDocName.substr(dot));
        // A ".exe" name that delivered HTML is stored as ".htm", so "setup.exe" becomes
        // "setup.htm".
        if (ext == ".exe" && FFields.ContentType == "text/html") FDocName = FDocName.substr(0, dot + 1) + "htm";
        break;
    }
    case THeaderEnd::NoHeader:
        break;
    }
    SetState(THttpState::AwaitingBody);
    TriggerHeaderEnd();
    // A handler that ended the request (Abort) wants none of the body.
    if (FState != THttpState::AwaitingBody) FParser.Stop();
}

void THttpCli::ResponseBody(const char* data, int len) {
    // OnDocBegin is raised only before the first block; FBodyDataCount is reset on redirection.
    if (FBodyDataCount++ == 0) TriggerDocBegin();
    FRcvdCount += len;
    TriggerDocData(data, len);
    if (!ReceiveStream) return;
    try {
        ReceiveStream->WriteBuffer(data, len);
    } catch (const Exception& e) {
        // A body that cannot be kept ends the request as a failure instead of going missing.
        FFields.StatusCode = 404;
        FFields.ReasonPhrase = e.Message();
        FParser.Stop();
        CloseConnection();
    }
}

void THttpCli::ResponseFailed(const std::string& reason) {
    // The server's head is more than the client keeps: the request fails now instead of
    // waiting for the server to stop.
    FRequestDoneError = 4;
    FFields.StatusCode = 404;
    FFields.ReasonPhrase = reason;
    CloseConnection();
}

// ---- aborting ------------------------------------------------------------------------------

void THttpCli::Abort() {
    if (FState == THttpState::Ready) {
        // With no request running, Abort only closes a socket that is still open, and no request
        // end is reported.
        if (FCtrlSocket->State() != wsClosed) FCtrlSocket->Close();
        return;
    }
    // Read before SetState, which changes FState.
    bool lookingUp = FState == THttpState::LookingUp;
    SetState(THttpState::Aborting);
    if (lookingUp) {
        try {
            // A failure to cancel is ignored, since the abort ends the request anyway.
            FCtrlSocket->CancelDnsLookup();
        } catch (...) {
        }
    }
    FFields.StatusCode = 404;
    FFields.ReasonPhrase = "Connection aborted on request";
    FRequestDoneError = 3;
    // Otherwise the close event ends the request: SocketSessionClosed sees Aborting and calls
    // NormalEnd without overwriting this reason.
    if (lookingUp || FCtrlSocket->State() == wsClosed) NormalEnd();  // no close event will come
    else CloseConnection();
}

// ---- event raisers -------------------------------------------------------------------------

void THttpCli::TriggerSessionConnected() {
    if (OnSessionConnected) OnSessionConnected(this);
}
void THttpCli::TriggerRequestHeaderBegin() {
    if (OnRequestHeaderBegin) OnRequestHeaderBegin(this);
}
void THttpCli::TriggerRequestHeaderEnd() {
    if (OnRequestHeaderEnd) OnRequestHeaderEnd(this);
}
void THttpCli::TriggerHeaderBegin() {
    if (OnHeaderBegin) OnHeaderBegin(this);
}
void THttpCli::TriggerHeaderEnd() {
    if (OnHeaderEnd) OnHeaderEnd(this);
}
void THttpCli::TriggerDocBegin() {
    if (OnDocBegin) OnDocBegin(this);
}
void THttpCli::TriggerDocData(const void* data, int len) {
    if (OnDocData) OnDocData(this, data, len);
}
void THttpCli::TriggerDocEnd() {
    if (OnDocEnd) OnDocEnd(this);
}
void THttpCli::TriggerSendBegin() {
    if (OnSendBegin) OnSendBegin(this);
}
void THttpCli::TriggerSendData(const void* data, int len) {
    if (OnSendData) OnSendData(this, data, len);
}
void THttpCli::TriggerSendEnd() {
    if (OnSendEnd) OnSendEnd(this);
}

}  // namespace zelvora
