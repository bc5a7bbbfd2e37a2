// Receiving 256 MiB over loopback from a local sender: through TWSocket, reading in its
// OnDataAvailable handler, against a plain blocking read() loop on the same kind of
// connection. Both read 64 KiB at a time.
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "loopback.h"
#include "zelvora/net/wsocket.h"

namespace {

// Each Google Benchmark iteration builds a fresh Sender and receives kTotal bytes from it.
// BM_PlainRead reads them with a blocking read() loop. BM_TWSocketReceive reads them through
// TWSocket's OnDataAvailable handler, pumping the Qt event loop until OnSessionClosed fires.
// RatioReporter records the best bytes_per_second of each benchmark in bestPlain and bestSocket as
// runs are reported. main reads those two globals only after RunSpecifiedBenchmarks returns.
constexpr int64_t kTotal = 256ll << 20;
constexpr int kChunk = 65536;

// A listener whose one connection gets kTotal bytes and is then closed.
struct Sender {
    int listener = -1;
    int port = 0;
    std::thread thread;

    // The backlog is 1 and the thread accepts a single connection, so the destructor's join waits
    // until a client has connected and the send loop has finished or failed.
    Sender() {
        listener = zelvora::bench::ListenOnLoopback(1, port);
        thread = std::thread([this] {
            int fd = ::accept(listener, nullptr, nullptr);
            std::vector<char> block(1 << 20, 'x');
            for (int64_t sent = 0; sent < kTotal;) {
                // Each send carries at most 1 MiB, clipped to what is left. With 256 MiB that is
                // 256 full blocks, and short counts from send are simply added to sent.
                ssize_t n = ::send(fd, block.data(), size_t(std::min<int64_t>(kTotal - sent, int64_t(block.size()))), 0);
                if (n <= 0) break;
                sent += n;
            }
            ::close(fd);
        });
    }
    // Join before closing, so the listener stays open while the thread may still be in accept.
    ~Sender() {
        thread.join();
        ::close(listener);
    }
};

// Best rate over the repetitions, and 0 until a run without error is reported.
double bestPlain = 0, bestSocket = 0;

void BM_PlainRead(benchmark::State& state) {
    // Allocated once, outside the per-iteration loop, so the allocation is not timed.
    std::vector<char> buf(kChunk);
    for (auto _ : state) {
        Sender sender;
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(sender.port));
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int64_t got = 0;
        ssize_t n;
        while ((n = ::read(fd, buf.data(), buf.size())) > 0) got += n;
        ::close(fd);
        if (got != kTotal) state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

void BM_TWSocketReceive(benchmark::State& state) {
    std::vector<char> buf(kChunk);
    for (auto _ : state) {
        Sender sender;
        zelvora::TWSocket s;
        int64_t got = 0;
        bool closed = false;
        s.OnDataAvailable = [&](zelvora::TCustomWSocket* sock, uint16_t) {
            // One chunk per notification. Non-positive results are ignored, so got counts only
            // bytes actually received.
            int n = sock->Receive(buf.data(), kChunk);
            if (n > 0) got += n;
        };
        s.OnSessionClosed = [&](zelvora::TCustomWSocket*, uint16_t) { closed = true; };
        s.SetAddr("127.0.0.1");
        s.SetPort(std::to_string(sender.port));
        s.Connect();
        while (!closed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (got != kTotal) state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_TWSocketReceive)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Keeps the best throughput of each benchmark to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Aggregate rows and errored runs are skipped, so only real repetitions compete for
            // the best rate.
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // The counter exists because the benchmarks call SetBytesProcessed; a run without it
            // counts as 0.
            double rate = r.counters.count("bytes_per_second") ? double(r.counters.at("bytes_per_second")) : 0;
            std::string name = r.benchmark_name();
            if (name.find("PlainRead") != std::string::npos) bestPlain = std::max(bestPlain, rate);
            if (name.find("TWSocket") != std::string::npos) bestSocket = std::max(bestSocket, rate);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // BM_TWSocketReceive calls processEvents, so the application object must exist before any
    // benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The ratio is printed only when the plain read produced a rate, so the division never uses 0.
    // For example, 2000 MB/s for TWSocket against 2500 MB/s for the plain read prints 0.80.
    if (bestPlain > 0)
        std::printf("ratio wsocket_receive: %.2f (TWSocket %.0f MB/s, plain read %.0f MB/s)\n", bestSocket / bestPlain,
                    bestSocket / 1e6, bestPlain / 1e6);
    return 0;
}
