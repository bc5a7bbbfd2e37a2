#include <algorithm>
#include <cctype>
#include <cstring>

#include "zelvora/bytes.h"
#include "zelvora/net/wsocket.h"
#include "text.h"

namespace zelvora {

using namespace platform;

namespace {

// The longest name, user code or password a SOCKS request can carry.
constexpr size_t kMaxField = 255;

}  // namespace

void TCustomSocksWSocket::ResetToDefaults() {
    TCustomWSocket::ResetToDefaults();
    FSocksState = 0;
    FSocksServer.clear();
    FSocksPort.clear();
    FSocksServerAssigned = FSocksPortAssigned = false;
    FSocksRcvdCnt = 0;
}

void TCustomSocksWSocket::SetSocksServerValue(const std::string& value) {
    if (FState != wsClosed) {
        RaiseException("Can't change socks server if not closed");
        return;
    }
    FSocksServer = Trim(value);
    FSocksServerAssigned = !FSocksServer.empty();
}

void TCustomSocksWSocket::SetSocksPortValue(const std::string& value) {
    if (FState != wsClosed) {
        RaiseException("Can't change socks port if not closed");
        return;
    }
    FSocksPort = Trim(value);
    FSocksPortAssigned = !FSocksPort.empty();
}

void TCustomSocksWSocket::Listen() {
    if (FSocksServerAssigned) {
        RaiseException("listening is not supported thru socks server");
        return;
    }
    TCustomWSocket::Listen();
}

void TCustomSocksWSocket::Connect() {
    if (!FSocksServerAssigned) {
        TCustomWSocket::Connect();
        return;
    }
    if (Lower(FProtoStr) != "tcp") {
        RaiseException("tcp is the only protocol supported thru socks server");
        return;
    }
    try {
        if (FAddrStr.size() > kMaxField) throw ESocketException("socks destination name longer than 255 bytes");
        if (SocksAuthentication == socksAuthenticateUsercode &&
            (SocksUsercode.size() > kMaxField || SocksPassword.size() > kMaxField))
            throw ESocketException("socks usercode or password longer than 255 bytes");
        if (!FPortResolved) {
            sin.sin_port = htons_(WSocketResolvePort(FSocksPort, FProtoStr));
            FPortResolved = true;
        }
        if (!FAddrResolved) {
            sin.sin_addr = WSocketResolveHost(FSocksServer);
            FAddrResolved = true;
        }
        FPortNum = WSocketResolvePort(FPortStr, FProtoStr);
        FSocksState = 1;
        FRcvCnt = 0;
    } catch (const Exception& e) {
        RaiseException("connect: " + e.Message());
        return;
    }
    TCustomWSocket::Connect();
}

void TCustomSocksWSocket::TriggerSocksConnected(uint16_t error) {
    if (OnSocksConnected) OnSocksConnected(this, error);
}

void TCustomSocksWSocket::TriggerSocksError(int error, const std::string& msg) {
    if (OnSocksError) OnSocksError(this, error, msg);
}

void TCustomSocksWSocket::TriggerSocksAuthState(TSocksAuthState state) {
    if (OnSocksAuthState) OnSocksAuthState(this, state);
}

void TCustomSocksWSocket::TriggerSessionConnected(uint16_t error) {
    if (FSocksState != 1) {
        TCustomWSocket::TriggerSessionConnected(error);
        return;
    }
    TriggerSocksConnected(error);
    if (error != 0) {
        TCustomWSocket::TriggerSessionConnected(error);
        return;
    }
    FSocksAuthNumber = SocksAuthentication == socksAuthenticateUsercode ? 2 : 0;
    const uint8_t greeting[3] = {0x05, 0x01, uint8_t(FSocksAuthNumber)};
    Send(greeting, sizeof greeting);
}

void TCustomSocksWSocket::TriggerSessionClosed(uint16_t error) {
    if (FSocksState == 2) TriggerSocksAuthState(socksAuthFailed);
    TCustomWSocket::TriggerSessionClosed(error);
}

void TCustomSocksWSocket::ReportSocksError(int error, const std::string& msg) {
    TriggerSocksError(error, msg);
    TCustomWSocket::TriggerSessionConnected(uint16_t(error));
    InternalClose(true, uint16_t(error));
}

void TCustomSocksWSocket::SocksDoAuthenticate() {
    FSocksState = 2;
    TriggerSocksAuthState(socksAuthStarting);
    std::string request;
    request += char(0x01);
    request += char(SocksUsercode.size());
    request += SocksUsercode;
    request += char(SocksPassword.size());
    request += SocksPassword;
    try {
        SendStr(request);
    } catch (const Exception&) {
    }
}

void TCustomSocksWSocket::SocksDoConnect() {
    FSocksState = 3;
    std::string request = {char(0x05), char(0x01), char(0x00), char(0x03)};
    request += char(FAddrStr.size());
    request += FAddrStr;
    uint8_t port[2];
    PutBE16(port, FPortNum);
    request.append(reinterpret_cast<const char*>(port), 2);
    try {
        SendStr(request);
    } catch (const Exception&) {
    }
}

int TCustomSocksWSocket::DoRecv(void* buffer, int size, int flags) {
    if (FSocksRcvdCnt <= 0) return TCustomWSocket::DoRecv(buffer, size, flags);
    int n = std::min(size, FSocksRcvdCnt);
    if (n <= 0) return 0;
    std::memcpy(buffer, FRcvBuf + FSocksRcvdPtr, size_t(n));
    FSocksRcvdPtr += n;
    FSocksRcvdCnt -= n;
    return n;
}

int TCustomSocksWSocket::GetRcvdCount() {
    if (FSocksRcvdCnt > 0) return FSocksRcvdCnt;
    return TCustomWSocket::GetRcvdCount();
}

bool TCustomSocksWSocket::TriggerDataAvailable(uint16_t error) {
    if (FSocksState == 0) return TCustomWSocket::TriggerDataAvailable(error);
    if (error != 0) {
        ReportSocksError(error, "data receive error");
        return false;
    }
    if (FRcvCnt >= kReplyBufferSize - 1) {
        ReportSocksError(20001, "too much data availaible");
        return true;
    }
    int len = TCustomWSocket::DoRecv(FRcvBuf + FRcvCnt, kReplyBufferSize - 1 - FRcvCnt, 0);
    if (len == 0 || (len < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
        // The server went away (closed or reset) before the handshake was complete: the
        // connection never reached the destination.
        if (FSocksState == 2) TriggerSocksAuthState(socksAuthFailed);
        ReportSocksError(20016, "socks server closed the connection during the handshake");
        return true;
    }
    if (len < 0) return true;
    FRcvCnt += len;
    return EvaluateReply();
}

bool TCustomSocksWSocket::EvaluateReply() {
    switch (FSocksState) {
    case 1:
        if (FRcvCnt < 2) return true;
        if (FRcvCnt > 2) {
            ReportSocksError(20001, "too much data availaible");
            return true;
        }
        FRcvCnt = 0;
        if (FRcvBuf[0] != 0x05) {
            ReportSocksError(20002, "socks version error");
        } else if (FRcvBuf[1] == 0x00) {
            if (FSocksAuthNumber == 2) TriggerSocksAuthState(socksAuthNotNeeded);
            SocksDoConnect();
        } else if (FRcvBuf[1] == 0x02) {
            SocksDoAuthenticate();
        } else {
            ReportSocksError(20003, "authentification method not acceptable");
        }
        return true;

    case 2:
        if (FRcvCnt >= 1 && FRcvBuf[0] != 0x01) {
            TriggerSocksAuthState(socksAuthFailed);
            ReportSocksError(20002, "socks version error");
            return true;
        }
        if (FRcvCnt < 2) return true;
        if (FRcvCnt > 2) {
            TriggerSocksAuthState(socksAuthFailed);
            ReportSocksError(20001, "too much data availaible");
            return true;
        }
        FRcvCnt = 0;
        if (FRcvBuf[1] != 0x00) {
            TriggerSocksAuthState(socksAuthFailed);
            ReportSocksError(20015, "socks authentication failed");
        } else {
            TriggerSocksAuthState(socksAuthSucceeded);
            SocksDoConnect();
        }
        return true;

    case 3: {
        if (FRcvCnt >= 1 && FRcvBuf[0] != 0x05) {
            ReportSocksError(20002, "socks version error");
            return true;
        }
        if (FRcvCnt >= 2 && FRcvBuf[1] != 0x00) {
            static const char* const texts[] = {"general SOCKS server failure", "connection not allowed by ruleset",
                                                "network unreachable", "host unreachable", "connection refused",
                                                "time to live expired", "command not supported",
                                                "address type not supported"};
            int code = FRcvBuf[1];
            if (code >= 1 && code <= 8) ReportSocksError(20003 + code, texts[code - 1]);
            else ReportSocksError(20012, "unassigned error #" + std::to_string(code));
            return true;
        }
        if (FRcvCnt < 5) return true;
        int type = FRcvBuf[3];
        int need = type == 1 ? 10 : type == 3 ? 7 + FRcvBuf[4] : 5;
        if (FRcvCnt < need) return true;
        int portAt;
        if (type == 1) {
            FBoundAddr = std::to_string(FRcvBuf[4]) + "." + std::to_string(FRcvBuf[5]) + "." +
                         std::to_string(FRcvBuf[6]) + "." + std::to_string(FRcvBuf[7]);
            portAt = 8;
        } else if (type == 3) {
            FBoundAddr.assign(reinterpret_cast<const char*>(FRcvBuf + 5), FRcvBuf[4]);
            portAt = 5 + FRcvBuf[4];
        } else {
            ReportSocksError(20011, "address type not supported");
            return true;
        }
        FBoundPort = std::to_string(GetBE16(FRcvBuf + portAt));
        FSocksState = 0;
        TCustomWSocket::TriggerSessionConnected(0);
        if (FState != wsConnected) return true;  // the handler closed the connection
        FSocksRcvdCnt = std::max(FRcvCnt - need, 0);
        FSocksRcvdPtr = need;
        FRcvCnt = 0;
        return TCustomWSocket::TriggerDataAvailable(0);
    }

    default:
        ReportSocksError(20013, "internal error");
        return false;
    }
}

}  // namespace zelvora
