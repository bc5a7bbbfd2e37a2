// Decoding speed of TGIFImage against giflib's DGifSlurp: both read the same file from memory
// and decode every frame into index rows. Prints "ratio <name>: X" (ours / giflib's time per
// file; below 1.0 we are faster).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zelvora/imaging/gifimage.h"

using namespace zelvora;

namespace {

std::vector<uint8_t> ReadFile(const std::string& name) {
    TFileStream file(std::string(GIF_BENCH_INPUTS) + "/" + name, fmOpenRead);
    std::vector<uint8_t> bytes(size_t(file.Size()));
    file.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    return bytes;
}

struct Input {
    const char* label;
    std::vector<uint8_t> bytes;
};

std::vector<Input>& Inputs() {
    static std::vector<Input> inputs = {{"photo_4000x3000", ReadFile("gif_photo.gif")},
                                        {"anim_200x320x240", ReadFile("gif_anim.gif")}};
    return inputs;
}

void Ours(benchmark::State& state, const Input* input) {
    for (auto _ : state) {
        TGIFImage image;
        TBytesStream stream(input->bytes.data(), int64_t(input->bytes.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.Images().back()->Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->bytes.size()));
}

struct MemoryCursor {
    const uint8_t* data;
    size_t size, pos;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* cursor = static_cast<MemoryCursor*>(gif->UserData);
    size_t n = std::min(size_t(count), cursor->size - cursor->pos);
    std::memcpy(out, cursor->data + cursor->pos, n);
    cursor->pos += n;
    return int(n);
}

void Giflib(benchmark::State& state, const Input* input) {
    for (auto _ : state) {
        MemoryCursor cursor{input->bytes.data(), input->bytes.size(), 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&cursor, ReadMemory, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("giflib could not read the input");
            if (gif) DGifCloseFile(gif, &error);
            break;
        }
        benchmark::DoNotOptimize(gif->SavedImages[gif->ImageCount - 1].RasterBits);
        DGifCloseFile(gif, &error);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->bytes.size()));
}

// Collects the time per iteration of every run while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Input& input : Inputs()) {
        benchmark::RegisterBenchmark((std::string("gif_decode/zelvora/") + input.label).c_str(), Ours, &input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("gif_decode/giflib/") + input.label).c_str(), Giflib, &input)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Input& input : Inputs()) {
        auto ours = reporter.times.find(std::string("gif_decode/zelvora/") + input.label);
        auto theirs = reporter.times.find(std::string("gif_decode/giflib/") + input.label);
        if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0)
            std::printf("ratio gif_decode_%s: %.3f\n", input.label, ours->second / theirs->second);
    }
    benchmark::Shutdown();
    return 0;
}
