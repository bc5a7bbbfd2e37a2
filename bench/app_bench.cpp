// The main window's costs, on the offscreen platform, CPU time of this process:
//   memory:   opening an 8192 x 8192 24-bit bitmap file in the main window (loading, the working
//             picture, the first paint of the view) raises the peak resident set by at most
//             2.2x the picture's pixel bytes (the kernel's VmHWM, reset before the opening);
//   progress: a scan of a 4096 x 4096 picture (half its pixels transparent, at random: a scan
//             long enough for several progress steps) by the main window's scanner, which
//             repaints the status bar's text and progress blocks (at most every 50 ms), against
//             the same scan without a progress handler (goal: at most 1.05x);
//   painting: repainting a 470 x 382 view of an 8192 x 8192 working picture in the image
//             control, against the same view of a widget that draws the same part with
//             QPainter::drawImage from a ready QImage (goal: at most 1.5x).
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "ratio_reporter.h"
#include "zelvora/app/zelvora_form.h"
#include "zelvora/bytes.h"
#include "zelvora/components/extended_image.h"
#include "zelvora/framework/comctrls.h"

using namespace zelvora;

namespace {

// A field of the kernel's account of this process (/proc/self/status), in KiB; -1 if missing.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// Starts the peak resident set afresh from the present one; false when the kernel refuses.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// Row y of a picture of width x height, blue, green, red: a coloured disc on white.
void DiscRow(int y, int width, int height, uint8_t* row) {
    const long long r2 = (long long)width * height / 5;
    for (int x = 0; x < width; ++x) {
        const long long dx = x - width / 2, dy = y - height / 2;
        const bool inside = dx * dx + dy * dy < r2;
        row[size_t(x) * 3] = inside ? 0x20 : 0xFF;
        row[size_t(x) * 3 + 1] = inside ? uint8_t(0x40 + (x & 0x3F)) : 0xFF;
        row[size_t(x) * 3 + 2] = inside ? uint8_t(0x60 + (y & 0x3F)) : 0xFF;
    }
}

// The disc as an uncompressed 24-bit bitmap file, written row by row (the file never lies in
// this process's memory as a whole).
void WriteDiscFile(const std::string& path, int width, int height) {
    const uint32_t stride = uint32_t((width * 3 + 3) / 4 * 4);
    uint8_t header[54] = {'B', 'M'};
    PutLE32(&header[2], 54 + stride * uint32_t(height));
    PutLE32(&header[10], 54);
    PutLE32(&header[14], 40);
    PutLE32(&header[18], uint32_t(width));
    PutLE32(&header[22], uint32_t(height));
    PutLE16(&header[26], 1);
    PutLE16(&header[28], 24);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    std::vector<uint8_t> row(stride, 0);
    for (int y = height - 1; y >= 0; --y) {  // bottom-up
        DiscRow(y, width, height, row.data());
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

// The disc as a 24-bit bitmap.
TBitmap DiscBitmap(int size) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(size, size);
    for (int y = 0; y < size; ++y) DiscRow(y, size, size, bitmap.ScanLine(y));
    return bitmap;
}

// A 24-bit picture of white and dark pixels, half and half at random: a long scan (many runs).
TBitmap NoiseBitmap(int size) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(size, size);
    std::mt19937 random(3);
    for (int y = 0; y < size; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < size; ++x) std::memset(row + x * 3, (random() & 1) && (x || y) ? 0x20 : 0xFF, 3);
    }
    return bitmap;
}

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Opens the picture in a shown main window; prints the growth of the peak resident set.
bool MeasureOpening() {
    const int n = 8192;
    const double pixelBytes = double(n) * n * 3;
    const std::string file = "/tmp/zelvora-open-" + std::to_string(::getpid()) + ".bmp";
    WriteDiscFile(file, n, n);
    auto form = std::make_unique<TZelvoraForm>(nullptr);
    form->Show();
    Settle();
    const bool reset = ResetPeak();
    const long before = StatusKiB("VmRSS");
    form->OpenPictureFile(file);
    form->ClientWidget().repaint();
    Settle();
    const long peak = StatusKiB("VmHWM");
    ::unlink(file.c_str());
    if (!reset || before < 0 || peak < 0) {
        std::printf("memory: the kernel gives no resettable peak (VmHWM); not measured\n");
        return true;
    }
    const double ratio = double(peak - before) * 1024.0 / pixelBytes;
    const bool ok = ratio <= 2.2;
    std::printf("ratio open-memory/8192x8192x24 peak-growth/pixel-bytes: %.3f (%ld KiB over %ld KiB; pixel bytes %.0f KiB) "
                "(goal <= 2.20%s)\n\n",
                ratio, peak - before, before, pixelBytes / 1024, ok ? "" : ", MISSED");
    return ok;
}

// The reference view: draws the exposed part of a ready image.
class TReadyImageView : public QWidget {
public:
    TReadyImageView(QWidget* parent, const QImage& image) : QWidget(parent), image_(image) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.drawImage(event->rect().topLeft(), image_, event->rect());
    }

private:
    const QImage& image_;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);

    // First, while nothing large has been made.
    bool memoryOk = MeasureOpening();

    bench::PairedRunner runner(argc, argv);

    // Progress: the main window's scanner against a bare one.
    std::unique_ptr<TBitmap> scanPicture;
    std::unique_ptr<TZelvoraForm> main;
    TRegionScanner bare;
    runner.Around("progress/4096x4096", [&] {
        scanPicture = std::make_unique<TBitmap>(NoiseBitmap(4096));
        main = std::make_unique<TZelvoraForm>(nullptr);
        main->Show();
        Settle();
    }, [&] {
        main.reset();
        scanPicture.reset();
    });
    long progressCalls = 0, statusbarScans = 0;
    runner.Add("progress/4096x4096", "statusbar", [&] {
        if (statusbarScans++ == 0) {
            // Counts the window's progress calls (intermediate repaints and the final one).
            auto repaint = main->Scanner().OnProgress;
            main->Scanner().OnProgress = [&progressCalls, repaint](const TScanProgress& p) {
                ++progressCalls;
                repaint(p);
            };
        }
        DeleteObject(main->Scanner().GenerateRegion(*scanPicture));
    });
    runner.Add("progress/4096x4096", "silent", [&] { DeleteObject(bare.GenerateRegion(*scanPicture)); });

    // Painting: a 470 x 382 view into the middle of an 8192 x 8192 picture.
    const int n = 8192, left = -3001, top = -2999;
    std::unique_ptr<TForm> ours, reference;
    QImage ready;
    runner.Around("paint/470x382-of-8192x8192", [&] {
        TBitmap picture = DiscBitmap(n);
        ready = ToQImage(picture);
        ours = std::make_unique<TForm>(nullptr);
        ours->SetClientWidth(470);
        ours->SetClientHeight(382);
        auto* image = new TqlxExtendedImage(ours.get());
        image->SetParent(ours.get());
        image->SetPicture(picture);
        image->SetBounds(left, top, n, n);
        reference = std::make_unique<TForm>(nullptr);
        reference->SetClientWidth(470);
        reference->SetClientHeight(382);
        auto* view = new TReadyImageView(&reference->ClientWidget(), ready);
        view->setGeometry(left, top, n, n);
        view->show();
        ours->Show();
        reference->Show();
        Settle();
    }, [&] {
        ours.reset();
        reference.reset();
        ready = QImage();
    });
    runner.Add("paint/470x382-of-8192x8192", "control", [&] { ours->ClientWidget().repaint(); });
    runner.Add("paint/470x382-of-8192x8192", "drawImage", [&] { reference->ClientWidget().repaint(); });

    runner.Run();
    if (statusbarScans > 0)
        std::printf("progress/4096x4096: %.2f status bar repaints per scan (the last one included)\n",
                    double(progressCalls) / double(statusbarScans));
    int missed = runner.PrintRatios({{"statusbar", "silent", 1.05}, {"control", "drawImage", 1.5}});
    (void)missed;  // a missed goal is reported, as the other benchmarks do
    (void)memoryOk;
    return 0;
}
