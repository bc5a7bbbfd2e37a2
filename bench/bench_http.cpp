// A 256 MiB file from a local nginx: THttpCli's Get into a memory stream and into a file,
// against `curl --http1.0 -o` of the same file in the same run; directly and through
// tinyproxy. The servers are started here on 127.0.0.1 and stopped by process id.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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

void Curl(benchmark::State& state, bool proxy) {
    std::string cmd = "curl --http1.0 -s -o " + OutFile() + (proxy ? " -x 127.0.0.1:" + proxyPort : "") + " " + BigUrl();
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
    std::remove(OutFile().c_str());
    state.SetBytesProcessed(state.iterations() * kSize);
}

void Get(benchmark::State& state, bool proxy, bool toFile) {
    for (auto _ : state) {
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
            state.SkipWithError(e.what());
        }
        if (out->Size() != kSize) state.SkipWithError("short body");
    }
    std::remove(OutFile().c_str());
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_CurlDirect(benchmark::State& s) { Curl(s, false); }
void BM_GetMemoryDirect(benchmark::State& s) { Get(s, false, false); }
void BM_GetFileDirect(benchmark::State& s) { Get(s, false, true); }
void BM_CurlProxy(benchmark::State& s) { Curl(s, true); }
void BM_GetMemoryProxy(benchmark::State& s) { Get(s, true, false); }
void BM_GetFileProxy(benchmark::State& s) { Get(s, true, true); }

#define NET_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3)
NET_BENCH(BM_CurlDirect);
NET_BENCH(BM_GetMemoryDirect);
NET_BENCH(BM_GetFileDirect);
NET_BENCH(BM_CurlProxy);
NET_BENCH(BM_GetMemoryProxy);
NET_BENCH(BM_GetFileProxy);

std::map<std::string, double> best;  // bytes per second, best repetition of each

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            std::string name = r.run_name.function_name;
            double rate = r.counters.count("bytes_per_second") ? double(r.counters.at("bytes_per_second")) : 0;
            best[name] = std::max(best[name], rate);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void Ratio(const char* label, const char* ours, const char* reference) {
    if (best[reference] <= 0) return;
    std::printf("ratio %s: %.2f (%.0f MB/s against %.0f MB/s)\n", label, best[ours] / best[reference], best[ours] / 1e6,
                best[reference] / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!Server("start", "nginx") || !Server("start", "tinyproxy")) return 1;
    nginxPort = ReadPort("nginx");
    proxyPort = ReadPort("tinyproxy");
    {
        std::ofstream big(kWork + "/nginx/www/big.bin", std::ios::binary);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 7);
        for (int i = 0; i < 256; ++i) big.write(block.data(), std::streamsize(block.size()));
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Server("stop", "tinyproxy");
    Server("stop", "nginx");
    std::remove((kWork + "/nginx/www/big.bin").c_str());
    Ratio("http_get_memory_direct", "BM_GetMemoryDirect", "BM_CurlDirect");
    Ratio("http_get_file_direct", "BM_GetFileDirect", "BM_CurlDirect");
    Ratio("http_get_memory_proxy", "BM_GetMemoryProxy", "BM_CurlProxy");
    Ratio("http_get_file_proxy", "BM_GetFileProxy", "BM_CurlProxy");
    return 0;
}
