#include "net_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <QCoreApplication>

#include "zelvora/net/wsocket.h"
#include <QElapsedTimer>
#include <QTimer>

namespace zelvora::test {

bool PumpUntil(const std::function<bool()>& pred) {
    QTimer tick;  // wakes the loop up now and then so the deadline is seen
    tick.start(20);
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void PumpFor(int milliseconds) {
    QElapsedTimer t;
    t.start();
    PumpUntil([&] { return t.elapsed() >= milliseconds; });
}

std::string ServerPort(const std::string& name) {
    const char* dir = std::getenv("ZELVORA_NET_SERVERS");
    if (!dir) throw std::runtime_error("ZELVORA_NET_SERVERS is not set");
    std::ifstream in(std::string(dir) + "/" + name + ".port");
    std::string port;
    if (!(in >> port)) throw std::runtime_error("server " + name + " was not started");
    return port;
}

PeerConn::~PeerConn() { Close(); }

std::string PeerConn::Read(size_t n) {
    std::string out;
    while (out.size() < n) {
        char buf[4096];
        ssize_t r = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0) break;
        out.append(buf, size_t(r));
    }
    return out;
}

std::string PeerConn::ReadUntil(const std::string& delimiter) {
    std::string out;
    while (out.size() < delimiter.size() || out.compare(out.size() - delimiter.size(), delimiter.size(), delimiter) != 0) {
        char c;
        if (::recv(fd_, &c, 1, 0) <= 0) break;
        out += c;
    }
    return out;
}

std::string PeerConn::ReadAll() {
    std::string out;
    char buf[65536];
    ssize_t r;
    while ((r = ::recv(fd_, buf, sizeof buf, 0)) > 0) out.append(buf, size_t(r));
    return out;
}

void PeerConn::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t r = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (r <= 0) return;
        done += size_t(r);
    }
}

void PeerConn::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PeerConn::Reset() {
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
}

namespace {
int ListenOn(int backlog, int& port) {
    int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, backlog) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof a;
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return l;
}
}  // namespace

ScriptedPeer::ScriptedPeer(Script script, int backlog, bool accept) {
    listener_ = ListenOn(backlog, port_);
    if (!accept) return;
    thread_ = std::thread([this, script] {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            ++accepted_;
            PeerConn conn(fd);
            script(conn);
        }
    });
}

ScriptedPeer::~ScriptedPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

int ClosedPort() {
    int port = 0;
    int l = ListenOn(1, port);
    ::close(l);
    return port;
}

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ESocketException& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace zelvora::test
