// A 256 MiB release downloaded by the New Version check (Fetch streams it into a temporary
// file beside the target and renames it) against `curl --http1.0 -o` of the same file from
// the same nginx, in the same run. Prints the speed ratio (goal: at least 0.7 of curl's) and
// how much the peak resident memory grew while ours ran (goal: at most 64 MiB).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "ratio_reporter.h"
#include "zelvora/net/newversion.h"

namespace {

constexpr int64_t kSize = 256ll << 20;
const std::string kWork = ZELVORA_BENCH_WORK;
std::string nginxPort;

bool Server(const char* action, const char* name) {
    const std::string cmd = std::string("python3 ") + ZELVORA_SERVERS_SCRIPT + " " + action + " " + name + " " + kWork;
    return std::system(cmd.c_str()) == 0;
}

std::string Url() { return "http://127.0.0.1:" + nginxPort + "/release.bin"; }
std::string Target() { return kWork + "/release.bin"; }

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class TQuietView : public zelvora::TNewVersionView {
public:
    std::string error;
    void SetStatusText(const std::string&) override {}
    void SetGetEnabled(bool) override {}
    void SetAbortEnabled(bool) override {}
    void ShowButtons(const zelvora::TProductInfoButtons&) override {}
    void ShowRichText(const zelvora::TRichTextBlock&) override {}
    void ShowError(const std::string& text) override { error = text; }
    bool Confirm(const std::string&) override { return true; }
    void OpenURL(const std::string&) override {}
    void OpenFile(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!Server("start", "nginx")) return 1;
    {
        std::ifstream in(kWork + "/nginx.port");
        in >> nginxPort;
        std::ofstream big(kWork + "/nginx/www/release.bin", std::ios::binary);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 13);
        for (int i = 0; i < 256; ++i) big.write(block.data(), std::streamsize(block.size()));
    }
    TQuietView view;
    zelvora::TNewVersionChecker checker(view, kWork + "/zvnewversion.dat", kWork);
    const long peakBefore = PeakKiB();
    bool failed = false;
    // Curl runs as a child process the body waits for: both sides are timed by the wall clock.
    zelvora::bench::PairedRunner runner(argc, argv, zelvora::bench::PairedRunner::Clock::Wall);
    runner.Add("download256", "fetch", [&] {
        if (!checker.Fetch(Url(), Target())) failed = true;
    });
    runner.Add("download256", "curl", [&] {
        if (std::system(("curl --http1.0 -s -o " + Target() + " " + Url()).c_str()) != 0) failed = true;
    });
    runner.Run();
    const long peakAfter = PeakKiB();
    Server("stop", "nginx");
    std::remove((kWork + "/nginx/www/release.bin").c_str());
    std::remove(Target().c_str());
    if (failed) std::printf("a download failed: %s\n", view.error.c_str());
    // Time ratio fetch/curl at most 1/0.7: at least 0.7 of curl's speed.
    const int missed = runner.PrintRatios({{"fetch", "curl", 1 / 0.7}});
    const double growthMiB = (peakAfter - peakBefore) / 1024.0;
    std::printf("peak resident memory growth during the downloads: %.1f MiB (goal <= 64)\n", growthMiB);
    return !failed && missed == 0 && growthMiB <= 64 ? 0 : 1;
}
