// The picture layer's figures, each against a reference measured in the same run:
//   jpeg_pane_24mp[_progressive]
//                    ours/full_decode: a 24-megapixel JPEG (baseline, and progressive) previewed
//                    in the dialog's pane (decoded scaled by libjpeg, drawn into the box) against
//                    decoding it at full size, as the main window's Open does (goal <= 0.3).
//                    libjpeg_eighth/full_decode is what libjpeg alone takes for the same bytes at
//                    1/8 (it still Huffman-decodes every coefficient of a baseline file, so no
//                    preview through libjpeg gets below it); libjpeg_full is libjpeg's plain full
//                    decode. CPU time, paired rounds (PairedRunner).
//   gif_compose_500  ours/imagemagick: composing every frame of a 500 x 500, 200-frame GIF with
//                    disposal against ImageMagick's coalescing of the same frames (goal <= 1.5)
//   pane_cpu         cpu/wall: an animating pane at the file's own frame rate, offscreen, in
//                    the share of one core it uses (goal <= 0.05)
#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "jpeg_photo.h"
#include "ratio_reporter.h"
#include "zelvora/imaging/gifanimate.h"
#include "zelvora/imaging/gifimage.h"
#include "zelvora/imaging/jpeg.h"
#include "zelvora/picture/draw.h"
#include "zelvora/picture/open_picture_dialog.h"

using namespace zelvora;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
const QSize kPane(172, 343);  // the paint box of the dialog at its usual size

const std::vector<uint8_t>& Jpeg(bool progressive) {
    static const std::vector<uint8_t> baseline = bench::EncodePhotoJpeg(kWidth, kHeight, false);
    static const std::vector<uint8_t> prog = bench::EncodePhotoJpeg(kWidth, kHeight, true);
    return progressive ? prog : baseline;
}

void JpegPane(const std::vector<uint8_t>& bytes) {
    static QImage pane(kPane, QImage::Format_RGB32);
    TJPEGImage jpeg;
    TBytesStream stream(bytes.data(), int64_t(bytes.size()));
    jpeg.LoadFromStream(stream);
    QPainter painter(&pane);
    DrawGraphic(painter, PreviewPictureRect(kPane, QSize(jpeg.Width(), jpeg.Height())), jpeg);
}

const TGIFImage& Gif() {
    static TGIFImage* gif = [] {
        auto* image = new TGIFImage;
        image->LoadFromFile(PICTURE_BENCH_ANIMATION);
        return image;
    }();
    return *gif;
}

void ComposeOurs(benchmark::State& state) {
    for (auto _ : state) {
        TGIFAnimator animator(Gif());
        for (int i = 0; i < animator.FrameCount(); ++i) animator.Advance();
        benchmark::DoNotOptimize(animator.Canvas().Pixels.data());
    }
}

void ComposeMagick(benchmark::State& state) {
    static std::list<Magick::Image> frames = [] {
        std::list<Magick::Image> list;
        Magick::readImages(&list, PICTURE_BENCH_ANIMATION);
        return list;
    }();
    for (auto _ : state) {
        std::list<Magick::Image> coalesced;
        Magick::coalesceImages(&coalesced, frames.begin(), frames.end());
        benchmark::DoNotOptimize(coalesced.size());
    }
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);  // every thread of the process
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// An offscreen pane animating the 500 x 500 GIF for a few seconds: the process's CPU time
// over the wall time.
double PaneCpuShare(double seconds, int& frames) {
    TGIFImage gif;
    gif.LoadFromFile(PICTURE_BENCH_ANIMATION);
    gif.SetRenderFlags(gif.RenderFlags() & ~rfPaintDirect);  // through the image's buffer, as in the dialog
    TPanel host(nullptr);  // the paint box on its panel, as in the dialog
    host.SetBounds(0, 0, kPane.width(), kPane.height());
    host.SetBevelOuter(bvNone);
    auto* paintBox = new TPaintBox(&host);
    paintBox->SetParent(&host);
    paintBox->SetAlign(alClient);
    TPictureBox box(*paintBox);
    box.SetGraphic(&gif);
    host.Widget().show();
    QElapsedTimer wall;
    const double start = CpuSeconds();
    wall.start();
    QEventLoop loop;  // sleeps between events, as the dialog's own loop does
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = CpuSeconds() - start;
    frames = box.Drawer().FramesShown();
    box.SetGraphic(nullptr);
    return cpu / (double(wall.elapsed()) / 1000);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Magick::InitializeMagick(*argv);

    zelvora::bench::PairedRunner runner(argc, argv);
    for (bool progressive : {false, true}) {
        const std::string name = progressive ? "jpeg_pane_24mp_progressive" : "jpeg_pane_24mp";
        runner.Add(name, "ours", [progressive] { JpegPane(Jpeg(progressive)); });
        runner.Add(name, "full_decode", [progressive] { bench::DecodeOurs(Jpeg(progressive)); });
        runner.Add(name, "libjpeg_eighth", [progressive] { bench::DecodePlain(Jpeg(progressive), true); });
        runner.Add(name, "libjpeg_full", [progressive] { bench::DecodePlain(Jpeg(progressive)); });
    }
    Jpeg(false);  // encode before timing
    Jpeg(true);
    runner.Run();
    int missed = runner.PrintRatios({{"ours", "full_decode", 0.3},
                                     {"libjpeg_eighth", "full_decode", 0},
                                     {"ours", "libjpeg_full", 0},
                                     {"libjpeg_eighth", "libjpeg_full", 0}});
    std::printf("\n");

    benchmark::RegisterBenchmark("gif_compose_500/ours", ComposeOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);
    benchmark::RegisterBenchmark("gif_compose_500/imagemagick", ComposeMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);
    benchmark::Initialize(&argc, argv);
    Gif();
    zelvora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    missed += reporter.PrintRatios({{"ours", "imagemagick", 1.5}});
    std::printf("frames per composition: %d of %d x %d\n", int(Gif().Images().size()), Gif().Width(), Gif().Height());
    int frames = 0;
    const double share = PaneCpuShare(5.0, frames);
    const bool ok = share <= 0.05;
    std::printf("ratio pane_cpu cpu/wall: %.3f over %d frames shown (goal <= 0.05%s)\n", share, frames, ok ? "" : ", MISSED");
    return missed + (ok ? 0 : 1) ? 1 : 0;
}
