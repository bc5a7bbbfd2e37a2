// Records a socket's events as short texts ("connected 0", "closed 10054", ...) so a test
// can compare the whole sequence at once.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "zelvora/net/wsocket.h"

namespace zelvora::test {

struct SocketLog {
    std::vector<std::string> events;
    std::string received;

    void Attach(TWSocket& s) {
        s.OnSessionConnected = [this](TCustomWSocket*, uint16_t e) { Add("connected", e); };
        s.OnSessionClosed = [this](TCustomWSocket*, uint16_t e) { Add("closed", e); };
        s.OnDataSent = [this](TCustomWSocket*, uint16_t e) { Add("sent", e); };
        s.OnDnsLookupDone = [this](TCustomWSocket*, uint16_t e) { Add("lookup", e); };
        s.OnSocksConnected = [this](TCustomWSocket*, uint16_t e) { Add("socks connected", e); };
        s.OnSocksError = [this](TCustomWSocket*, int e, const std::string& m) {
            events.push_back("socks error " + std::to_string(e) + " " + m);
        };
        s.OnSocksAuthState = [this](TCustomWSocket*, TSocksAuthState st) {
            static const char* names[] = {"starting", "succeeded", "failed", "not needed"};
            events.push_back(std::string("auth ") + names[st]);
        };
        // "data" stands for one or more reads in a row that got bytes.
        s.OnDataAvailable = [this](TCustomWSocket* sock, uint16_t e) {
            char buf[8192];
            int n = sock->Receive(buf, sizeof buf);
            if (n <= 0) return;
            received.append(buf, size_t(n));
            if (events.empty() || events.back() != "data") events.push_back("data");
        };
    }
    void Add(const char* what, int error) { events.push_back(std::string(what) + " " + std::to_string(error)); }
    bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

}  // namespace zelvora::test
