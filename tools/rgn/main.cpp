// zelvora-rgn: turns pictures into region files, the way the main window's Open and Save As
// do (load by extension, make the working bitmap, scan, write), and shows what a region file
// holds.
#include <unistd.h>

#include <QImage>
#include <QSaveFile>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zelvora/imaging/picture.h"
#include "zelvora/region/region_file.h"
#include "zelvora/region/scanner.h"

using namespace zelvora;

namespace {

const char kUsage[] =
    "usage: zelvora-rgn [--filter dilate|normal|erode] [--transparent corner|RRGGBB]\n"
    "                   [--mask OUT.png] [--bitmap OUT.png] PICTURE... [-o OUT.rgn]\n"
    "       zelvora-rgn --info FILE.rgn\n";

struct Options {
    int filter = sfNormal;
    std::optional<TColor> color;  // none: the corner pixel
    std::string mask, bitmap, output, info;
    std::vector<std::string> pictures;
};

[[noreturn]] void Usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "zelvora-rgn: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    std::exit(2);
}

std::optional<TColor> ParseColor(std::string text) {
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
    unsigned long v = std::stoul(text, nullptr, 16);
    return RGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
}

Options Parse(int argc, char** argv) {
    Options o;
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc) Usage(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--filter") {
            std::string f = value(i);
            if (f == "dilate") o.filter = sfDilate;
            else if (f == "normal") o.filter = sfNormal;
            else if (f == "erode") o.filter = sfErode;
            else Usage("unknown filter " + f);
        } else if (a == "--transparent") {
            std::string t = value(i);
            if (t == "corner") o.color.reset();
            else if (!(o.color = ParseColor(t))) Usage("colour must be corner or RRGGBB: " + t);
        } else if (a == "--mask") {
            o.mask = value(i);
        } else if (a == "--bitmap") {
            o.bitmap = value(i);
        } else if (a == "-o") {
            o.output = value(i);
        } else if (a == "--info") {
            o.info = value(i);
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a.size() > 1 && a[0] == '-' ) {
            Usage("unknown option " + a);
        } else {
            o.pictures.push_back(a);
        }
    }
    if (!o.info.empty()) {
        if (!o.pictures.empty()) Usage("--info takes one region file and no pictures");
        return o;
    }
    if (o.pictures.empty()) Usage("no picture given");
    if (o.pictures.size() > 1 && (!o.output.empty() || !o.mask.empty() || !o.bitmap.empty()))
        Usage("-o, --mask and --bitmap are for a single picture");
    return o;
}

// Shows scan progress on a terminal once a scan has run for half a second.
class TerminalProgress {
public:
    TerminalProgress() : enabled_(::isatty(STDERR_FILENO)) {}
    void Start() {
        start_ = std::chrono::steady_clock::now();
        shown_ = false;
    }
    void Report(const TScanProgress& p) {
        if (!enabled_) return;
        if (p.Text.empty()) {
            if (shown_) std::fputs("\r\033[K", stderr);
            shown_ = false;
            return;
        }
        if (std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(500)) return;
        int percent = p.Max > 0 ? int(int64_t(p.Position) * 100 / p.Max) : 0;
        std::fprintf(stderr, "\r%s %d%%", p.Text.c_str(), percent);
        std::fflush(stderr);
        shown_ = true;
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
};

// The region as a black-on-white picture of the picture's size.
QImage MaskImage(const Region& region, int w, int h) {
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(255);
    const auto& spans = region.Spans();
    for (const auto& band : region.Bands()) {
        for (int y = std::max(band.top, 0); y < std::min(band.bottom, h); ++y) {
            uchar* row = image.scanLine(y);
            for (uint32_t k = band.begin; k < band.end; k += 2) {
                int l = std::max(spans[k], 0), r = std::min(spans[k + 1], w);
                if (l < r) std::memset(row + l, 0, size_t(r - l));
            }
        }
    }
    return image;
}

QImage BitmapImage(const TBitmap& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB888);
    std::vector<TColor> colors(size_t(bitmap.Width()));
    for (int y = 0; y < bitmap.Height(); ++y) {
        bitmap.ReadRow(y, 0, bitmap.Width(), colors.data());
        uchar* row = image.scanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            row[3 * x] = GetRValue(colors[size_t(x)]);
            row[3 * x + 1] = GetGValue(colors[size_t(x)]);
            row[3 * x + 2] = GetBValue(colors[size_t(x)]);
        }
    }
    return image;
}

// A PNG written beside its target and put in place only by Commit.
class PendingPng {
public:
    PendingPng(const std::string& path, const QImage& image) : file_(QString::fromStdString(path)) {
        if (!file_.open(QIODevice::WriteOnly)) throw EFCreateError(path);
        if (!image.save(&file_, "PNG")) throw EWriteError();
        path_ = path;
    }
    void Commit() {
        if (!file_.commit()) throw EFCreateError(path_);
    }

private:
    QSaveFile file_;
    std::string path_;
};

std::string Describe(const Region& region) {
    RECT b = region.Bounds();
    return std::to_string(region.RectCount()) + " rectangles, bounds (" + std::to_string(b.left) + ", " +
           std::to_string(b.top) + ", " + std::to_string(b.right) + ", " + std::to_string(b.bottom) + ")";
}

void Convert(const Options& o, const std::string& picturePath, TerminalProgress& progress) {
    TPicture picture;
    picture.LoadFromFile(picturePath);
    TBitmap working;
    ConvertToWorkingBitmap(*picture.Graphic(), working);

    TRegionScanner scanner;
    scanner.FilterIndex = o.filter;
    scanner.UseCornerPixel = !o.color.has_value();
    if (o.color) scanner.TransparentColor = *o.color;
    scanner.OnProgress = [&](const TScanProgress& p) { progress.Report(p); };
    progress.Start();
    Region region = scanner.Scan(working);

    std::optional<PendingPng> mask, bitmap;
    if (!o.mask.empty()) mask.emplace(o.mask, MaskImage(region, working.Width(), working.Height()));
    if (!o.bitmap.empty()) bitmap.emplace(o.bitmap, BitmapImage(working));
    std::string output = o.output.empty() ? SuggestedRegionFileName(picturePath) : o.output;
    WriteRegionFile(region.ToBytes(), output);
    if (mask) mask->Commit();
    if (bitmap) bitmap->Commit();

    std::printf("%s: %dx%d picture -> %s (%s)\n", picturePath.c_str(), working.Width(), working.Height(),
                output.c_str(), Describe(region).c_str());
    if (!o.mask.empty()) std::printf("  mask: %s\n", o.mask.c_str());
    if (!o.bitmap.empty()) std::printf("  working bitmap: %s\n", o.bitmap.c_str());
}

int Info(const std::string& path) {
    TMemoryStream data;
    data.LoadFromFile(path);
    if (data.Size() > UINT32_MAX) throw Exception("Region data is not valid: " + path);
    HRGN rgn = ExtCreateRegion(nullptr, uint32_t(data.Size()), data.Memory());
    if (!rgn) throw Exception("Region data is not valid: " + path);
    Region region = *rgn;
    DeleteObject(rgn);
    std::printf("%s: %lld bytes, %s\n", path.c_str(), (long long)data.Size(), Describe(region).c_str());
    if (uint64_t(data.Size()) != region.DataSize() || region.ToBytes() != std::vector<uint8_t>(data.Memory(), data.Memory() + data.Size()))
        std::printf("  (not in canonical form; the rectangles below are the region's own)\n");
    size_t shown = 0;
    const auto& spans = region.Spans();
    for (const auto& band : region.Bands()) {
        for (uint32_t k = band.begin; k < band.end && shown < 10; k += 2, ++shown)
            std::printf("  (%d, %d, %d, %d)\n", spans[k], band.top, spans[k + 1], band.bottom);
    }
    if (region.RectCount() > shown) std::printf("  ... %zu more\n", region.RectCount() - shown);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    if (!o.info.empty()) {
        try {
            return Info(o.info);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    TerminalProgress progress;
    int status = 0;
    for (const std::string& picture : o.pictures) {
        try {
            Convert(o, picture, progress);
        } catch (const std::exception& e) {
            if (o.pictures.size() > 1) std::fprintf(stderr, "%s: %s\n", picture.c_str(), e.what());
            else std::fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
    }
    return status;
}
