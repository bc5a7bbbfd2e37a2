// Decoding speed of TGIFImage against giflib's DGifSlurp: both read the same file from memory
// and decode every frame into index rows, warmed up and measured in alternating rounds.
// Prints "ratio gif_decode/<name> zelvora/giflib: X" (below 1.0 we are faster).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "zelvora/imaging/gifimage.h"

using namespace zelvora;

namespace {

// Both decoders work on the same inputs held in memory. Inputs loads each file once. Ours decodes
// it through a TGIFImage over a byte stream, while Giflib hands DGifOpen a MemoryCursor that
// ReadMemory advances. main pairs the two sides under one name per input and prints their ratios.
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
    // The files are read at the first call, in main's registration loop, so file reading never
    // falls inside a timed round.
    static std::vector<Input> inputs = {{"photo_4000x3000", ReadFile("gif_photo.gif")},
                                        {"anim_200x320x240", ReadFile("gif_anim.gif")}};
    return inputs;
}

void Ours(const Input& input) {
    TGIFImage image;
    TBytesStream stream(input.bytes.data(), int64_t(input.bytes.size()));
    image.LoadFromStream(stream);
    benchmark::DoNotOptimize(image.Images().back()->Data());
}

struct MemoryCursor {
    const uint8_t* data;
    size_t size, pos;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* cursor = static_cast<MemoryCursor*>(gif->UserData);
    // The count is clipped to the bytes left. With size 100, pos 90 and count 16, it copies 10; at
    // the end it returns 0.
    size_t n = std::min(size_t(count), cursor->size - cursor->pos);
    std::memcpy(out, cursor->data + cursor->pos, n);
    cursor->pos += n;
    return int(n);
}

void Giflib(const Input& input) {
    MemoryCursor cursor{input.bytes.data(), input.bytes.size(), 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, ReadMemory, &error);
    // A failure ends the whole run, as no ratio can be formed without this side.
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "giflib could not read the input\n");
        std::exit(1);
    }
    // Touching the last frame's rows keeps the decode from being optimised away.
    benchmark::DoNotOptimize(gif->SavedImages[gif->ImageCount - 1].RasterBits);
    DGifCloseFile(gif, &error);
}

}  // namespace

int main(int argc, char** argv) {
    zelvora::bench::PairedRunner runner(argc, argv);
    for (const Input& input : Inputs()) {
        std::string name = std::string("gif_decode/") + input.label;
        // The lambdas capture input by reference. That is valid because Inputs returns a static
        // vector that lives through Run.
        runner.Add(name, "zelvora", [&input] { Ours(input); });
        runner.Add(name, "giflib", [&input] { Giflib(input); });
    }
    runner.Run();
    runner.PrintRatios({{"zelvora", "giflib", 0}});
    return 0;
}
