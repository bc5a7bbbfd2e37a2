// Applying a region of 100 000 rectangles to a form, from the stored bytes to the shape on the
// X server (TqlxRegionInline::ApplyRegion on a dialog-style form: parse, offsets, frame, hand-over),
// against building the same QRegion from a rectangle list and giving it to a window with
// setMask directly. Both wait for the server to have taken the shape (a round trip).
//
// Runs on $DISPLAY, or starts an Xvfb of its own when there is none.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "x11_bench_support.h"
#include "zelvora/components/region_inline.h"

using namespace zelvora;

namespace {

using bench::RoundTrip;

struct Fixture {
    Fixture() : form(nullptr) {
        form.SetBorderStyle(bsDialog);
        form.SetBounds(0, 0, 0, 0);
        form.SetClientWidth(800);
        form.SetClientHeight(1000);
        region = new TqlxRegionInline(&form);
        std::vector<uint8_t> bytes = bench::ManyRectangles().ToBytes();
        region->Stream().WriteBuffer(bytes.data(), int64_t(bytes.size()));
        form.Show();
        region->SetActive(true);
        RoundTrip();

        // The reference gives the very same shape to a plain window.
        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        GetWindowRgn(form.Handle(), shape);
        rectCount = shape->RectCount();
        const auto& spans = shape->Spans();
        for (const Region::Band& b : shape->Bands())
            for (uint32_t k = b.begin; k < b.end; k += 2)
                rects.emplace_back(spans[k], b.top, spans[k + 1] - spans[k], b.bottom - b.top);
        DeleteObject(shape);
        plain.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        plain.setGeometry(0, 0, form.Width(), form.Height());
        plain.show();
        plain.windowHandle()->setMask(QRegion(0, 0, 1, 1));
        RoundTrip();
    }
    TForm form;
    TqlxRegionInline* region;
    QWidget plain;
    std::vector<QRect> rects;
    size_t rectCount = 0;
};

Fixture* fixture = nullptr;

void BM_ApplyRegion(benchmark::State& state) {
    for (auto _ : state) {
        fixture->region->ApplyRegion();
        RoundTrip();
    }
    state.counters["rects"] = double(fixture->rectCount);
}

void BM_QRegionSetMask(benchmark::State& state) {
    for (auto _ : state) {
        QRegion region;
        region.setRects(fixture->rects.data(), int(fixture->rects.size()));
        fixture->plain.windowHandle()->setMask(region);
        RoundTrip();
    }
    state.counters["rects"] = double(fixture->rects.size());
}

BENCHMARK(BM_ApplyRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QRegionSetMask)->Unit(benchmark::kMillisecond);

// Keeps the real time per iteration of every run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
    }
    std::map<std::string, double> times, cpuTimes;
};

}  // namespace

int main(int argc, char** argv) {
    return bench::WithX11Application(argc, argv, "bench_shape_apply", [] {
        Fixture f;
        fixture = &f;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        double ours = reporter.times["BM_ApplyRegion"], reference = reporter.times["BM_QRegionSetMask"];
        if (ours > 0 && reference > 0) std::printf("ratio shape_apply: %.2f\n", ours / reference);
        // Our process's own time alone (the X server's share of the wall time is the same for both).
        double oursCpu = reporter.cpuTimes["BM_ApplyRegion"], referenceCpu = reporter.cpuTimes["BM_QRegionSetMask"];
        if (oursCpu > 0 && referenceCpu > 0) std::printf("ratio shape_apply_cpu: %.2f\n", oursCpu / referenceCpu);
        fixture = nullptr;
        return 0;
    });
}
