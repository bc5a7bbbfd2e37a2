// Changing the border style of a preview shaped by a 100 000-rectangle region: from the change
// until the new native window carries the shape on the X server (the window is re-created and
// the region component applies the region again on its 1 ms timer), against one SetWindowRgn of
// the same region on the same window (followed by the same round trip). Goal: at most 2x.
//
// Runs on $DISPLAY, or starts an Xvfb of its own when there is none.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

#include "ratio_reporter.h"
#include "x11_bench_support.h"
#include "zelvora/components/preview.h"

using namespace zelvora;

namespace {

struct Fixture {
    Fixture() {
        preview = std::make_unique<TRegionPreviewForm>(nullptr);
        Region region = bench::ManyRectangles();
        std::vector<uint8_t> bytes = region.ToBytes();
        preview->SetClientWidth(800);
        preview->SetClientHeight(1000);
        preview->qlxRegionInline1->Stream().WriteBuffer(bytes.data(), int64_t(bytes.size()));
        preview->Show();
        preview->qlxRegionInline1->SetActive(true);
        bench::RoundTrip();
        shape = CreateRectRgn(0, 0, 0, 0);
        GetWindowRgn(preview->Handle(), shape);
    }
    ~Fixture() { DeleteObject(shape); }
    std::unique_ptr<TRegionPreviewForm> preview;
    HRGN shape;  // the shape the component gave the window
};

}  // namespace

int main(int argc, char** argv) {
    return bench::WithX11Application(argc, argv, "bench_preview_border", [&] {
        Fixture f;
        TRegionPreviewForm& preview = *f.preview;
        std::printf("preview of %d rectangles (frame joined), 800 x 1000 client area; wall time (the X server's "
                    "work counts)\n",
                    f.shape->RectCount());
        bench::PairedRunner runner(argc, argv, bench::PairedRunner::Clock::Wall);
        runner.Add("preview_border", "border_style", [&] {
            preview.SetBorderStyle(preview.BorderStyle() == bsDialog ? bsToolWindow : bsDialog);
            while (preview.qlxRegionInline1->ReapplyPending())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
            bench::RoundTrip();
        });
        runner.Add("preview_border", "set_window_rgn", [&] {
            HRGN copy = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(copy, f.shape, nullptr, RGN_COPY);
            SetWindowRgn(preview.Handle(), copy, true);
            bench::RoundTrip();
        });
        runner.Run();
        runner.PrintRatios({{"border_style", "set_window_rgn", 2.0}});  // a missed goal is reported
        return 0;
    });
}
