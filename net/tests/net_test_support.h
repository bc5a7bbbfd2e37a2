// Helpers of the network tests: an event loop that can be pumped until something happened,
// scripted peers on 127.0.0.1 that run in a thread of their own, and the ports of the real
// servers the test fixtures started.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace zelvora::test {

// Pumps the event loop until pred() holds; false if it still does not after 20 seconds.
bool PumpUntil(const std::function<bool()>& pred);
// Pumps for a while (for "nothing more happens" checks).
void PumpFor(int milliseconds);

// The port of a server started by a test fixture (ZELVORA_NET_SERVERS/<name>.port).
std::string ServerPort(const std::string& name);

// One accepted connection, seen from the peer's side with blocking calls.
class PeerConn {
public:
    explicit PeerConn(int fd) : fd_(fd) {}
    ~PeerConn();
    // Exactly n bytes, or fewer when the connection ends first.
    std::string Read(size_t n);
    // Everything up to and including the delimiter (or to the end of the connection).
    std::string ReadUntil(const std::string& delimiter);
    // Everything until the other side closes.
    std::string ReadAll();
    void Write(const std::string& bytes);
    void Close();
    // Ends the connection with a reset.
    void Reset();
    int fd() const { return fd_; }

private:
    int fd_;
};

// A listener on 127.0.0.1 that runs a script on each accepted connection, one at a time, in a
// thread of its own, until it is destroyed.
class ScriptedPeer {
public:
    using Script = std::function<void(PeerConn&)>;
    explicit ScriptedPeer(Script script, int backlog = 5, bool accept = true);
    ~ScriptedPeer();
    int Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }
    int Accepted() const { return accepted_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

// The message of the ESocketException that f raises, or "(no error)".
std::string ErrorOf(const std::function<void()>& f);

}  // namespace zelvora::test
