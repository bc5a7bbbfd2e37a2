// THttpCli against curl, measured in the same run on the same machine.
//
//   - A 256 MiB file from a local nginx: THttpCli's Get into a file and into a memory stream,
//     against `curl --http1.0 -o` of the same file; directly and through tinyproxy. The sides
//     take turns (one of each per round), so a change of load touches both; each round gives
//     a ratio of speeds (ours / curl) and the median with the spread over the rounds is printed.
//   - A server that sends a body without end as fast as it can: `zelvora-fetch --timeout 2`
//     must still end within 2.2 seconds (median of the runs, the command's start included);
//     `curl --max-time 2` is shown beside it.
//
// The servers are started here on 127.0.0.1 and stopped by process id. ZELVORA_BENCH_ROUNDS
// sets the number of rounds (default 5).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "zelvora/net/httpprot.h"
#include "zelvora/stream.h"

namespace {

constexpr int64_t kSize = 256ll << 20;
const std::string kWork = ZELVORA_BENCH_WORK;
std::string nginxPort, proxyPort;

bool Server(const char* action, const char* name) {
    std::string cmd = std::string("python3 ") + ZELVORA_SERVERS_SCRIPT + " " + action + " " + name + " " + kWork;
    return std::system(cmd.c_str()) == 0;
}

std::string ReadPort(const char* name) {
    std::ifstream in(kWork + "/" + name + ".port");
    std::string p;
    in >> p;
    return p;
}

std::string BigUrl() { return "http://127.0.0.1:" + nginxPort + "/big.bin"; }
std::string OutFile() { return kWork + "/out.bin"; }

double Seconds(const std::function<bool()>& run, bool& ok) {
    auto start = std::chrono::steady_clock::now();
    ok = run() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Curl(bool proxy) {
    std::string cmd = "curl --http1.0 -s -o " + OutFile() + (proxy ? " -x 127.0.0.1:" + proxyPort : "") + " " + BigUrl();
    return std::system(cmd.c_str()) == 0;
}

bool Get(bool proxy, bool toFile) {
    zelvora::THttpCli cli;
    cli.URL = BigUrl();
    if (proxy) cli.Proxy = "127.0.0.1:" + proxyPort;
    std::unique_ptr<zelvora::TStream> out;
    if (toFile) out = std::make_unique<zelvora::TFileStream>(OutFile(), zelvora::fmCreate);
    else out = std::make_unique<zelvora::TMemoryStream>();
    cli.ReceiveStream = out.get();
    try {
        cli.Get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Get failed: %s\n", e.what());
        return false;
    }
    return out->Size() == kSize;
}

struct Spread {
    double median, low, high;
};

Spread Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

// One download case: curl and our two ways, taking turns; speed ratios per round.
void Download(const char* label, bool proxy, int rounds) {
    std::vector<double> curl, file, memory, fileRatio, memoryRatio;
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        double c = Seconds([&] { return Curl(proxy); }, ok);
        double f = Seconds([&] { return Get(proxy, true); }, ok);
        double m = Seconds([&] { return Get(proxy, false); }, ok);
        curl.push_back(c);
        file.push_back(f);
        memory.push_back(m);
        fileRatio.push_back(c / f);
        memoryRatio.push_back(c / m);
        std::printf("  %s round %d: curl %.0f MB/s, Get to a file %.0f MB/s, Get to memory %.0f MB/s\n", label, i + 1,
                    kSize / c / 1e6, kSize / f / 1e6, kSize / m / 1e6);
        std::fflush(stdout);
    }
    std::remove(OutFile().c_str());
    if (!ok) {
        std::printf("%s: a download failed\n", label);
        return;
    }
    Spread fr = Of(fileRatio), mr = Of(memoryRatio);
    std::printf("ratio http_get_file_%s: %.2f (%.2f..%.2f over %d rounds; curl median %.0f MB/s)%s\n", label, fr.median,
                fr.low, fr.high, rounds, kSize / Of(curl).median / 1e6, proxy ? "" : " goal >= 0.90");
    std::printf("ratio http_get_memory_%s: %.2f (%.2f..%.2f over %d rounds)\n", label, mr.median, mr.low, mr.high,
                rounds);
}

// A server that answers every request with a header and then a body without end, as fast as
// the connection takes it, until the client goes away.
class EndlessServer {
public:
    EndlessServer() {
        listener_ = zelvora::bench::ListenOnLoopback(4, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~EndlessServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/endless"; }

private:
    void Serve() {
        std::string block(1 << 16, 'e');
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request;
            char c;
            while (request.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) request += c;
            std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!stop_ && std::chrono::steady_clock::now() < end)
                if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
            ::close(fd);
        }
    }
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void EndlessBody(int rounds) {
    EndlessServer server;
    std::vector<double> ours, curl;
    for (int i = 0; i < rounds; ++i) {
        bool ok = true;
        ours.push_back(Seconds(
            [&] {
                std::string cmd = std::string(ZELVORA_FETCH) + " --timeout 2 " + server.Url() + " >/dev/null 2>&1";
                return std::system(cmd.c_str()) != -1;
            },
            ok));
        curl.push_back(Seconds(
            [&] {
                std::string cmd = "curl --http1.0 -s --max-time 2 -o /dev/null " + server.Url();
                return std::system(cmd.c_str()) != -1;
            },
            ok));
    }
    Spread o = Of(ours), c = Of(curl);
    std::printf("endless fast body, zelvora-fetch --timeout 2: ends after %.2f s (%.2f..%.2f over %d runs) goal <= 2.20 s%s\n",
                o.median, o.low, o.high, rounds, o.median <= 2.2 ? "" : ", MISSED");
    std::printf("endless fast body, curl --max-time 2: ends after %.2f s (%.2f..%.2f)\n", c.median, c.low, c.high);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = std::getenv("ZELVORA_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("ZELVORA_BENCH_ROUNDS"))) : 5;
    if (!Server("start", "nginx") || !Server("start", "tinyproxy")) return 1;
    nginxPort = ReadPort("nginx");
    proxyPort = ReadPort("tinyproxy");
    {
        std::ofstream big(kWork + "/nginx/www/big.bin", std::ios::binary);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 7);
        for (int i = 0; i < 256; ++i) big.write(block.data(), std::streamsize(block.size()));
    }
    std::printf("load average at the start: ");
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    Download("direct", false, rounds);
    Download("proxy", true, rounds);
    EndlessBody(std::min(rounds, 3));
    std::printf("load average at the end: ");
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    Server("stop", "tinyproxy");
    Server("stop", "nginx");
    std::remove((kWork + "/nginx/www/big.bin").c_str());
    return 0;
}
