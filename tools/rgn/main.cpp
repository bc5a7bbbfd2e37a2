// zelvora-rgn: turns pictures into region files, the way the main window's Open and Save As
// do (load by extension, make the working bitmap, scan, write), exports regions for today's
// toolkits (SVG, CSS, C), and shows what a region file holds. Many pictures convert as a
// batch on all cores; each result is the file a single run writes.
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QtGlobal>
#include <QSaveFile>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zelvora/imaging/picture.h"
#include "zelvora/region/region_export.h"
#include "zelvora/region/region_file.h"
#include "zelvora/region/scanner.h"
#include "zelvora/tools/standard_options.h"

using namespace zelvora;

namespace {

const char kUsage[] =
    "usage: zelvora-rgn [--filter dilate|normal|erode] [--transparent corner|RRGGBB]\n"
    "                   [--export svg|css|c] [--mask OUT.png] [--bitmap OUT.png]\n"
    "                   [-j N] PICTURE... [-o OUT | -o FOLDER/]\n"
    "       zelvora-rgn --info FILE.rgn\n"
    "       zelvora-rgn --help | --version\n"
    "A PICTURE named *.rgn is read as a region file (to export it). Several pictures, or -o\n"
    "naming a folder, write one file per picture; -j N converts N at a time (default: one\n"
    "per core).\n";

struct Options {
    int filter = sfNormal;
    std::optional<TColor> color;  // none: the corner pixel
    std::string mask, bitmap, output, info;
    std::string format = "rgn";  // rgn, or the --export format: svg, css, c
    bool outputFolder = false;   // -o names a folder
    unsigned jobs = 0;           // 0: one per core
    std::vector<std::string> pictures;
};

// The file extension of each output format.
std::string ExtensionOf(const std::string& format) { return format == "c" ? ".h" : "." + format; }

bool IsRegionFile(const std::string& path) {
    std::string ext = ExtractPictureExtension(path);
    for (char& c : ext) c = char(std::tolower(uint8_t(c)));
    return ext == "rgn";
}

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

// The file a picture's region goes to: -o, or the picture's name with the format's extension,
// beside the picture or in the -o folder.
std::string RegionFileFor(const Options& o, const std::string& picture) {
    if (!o.output.empty() && !o.outputFolder) return o.output;
    std::string name = SuggestedRegionFileName(picture);
    name = name.substr(0, name.size() - 4) + ExtensionOf(o.format);
    if (!o.outputFolder) return name;
    std::string folder = o.output;
    if (folder.back() != '/') folder += '/';
    return folder + name.substr(name.find_last_of('/') + 1);
}

// What a name leads to, looked up once: two names lead to one file when both exist as the same
// file (links followed), or, when either does not exist, when their paths are the same once
// made absolute and normal (as given, where that fails).
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;

    explicit FileIdentity(const std::string& name) {
        struct stat st {};
        exists = ::stat(name.c_str(), &st) == 0;
        device = st.st_dev;
        inode = st.st_ino;
        std::error_code error;
        std::filesystem::path normal = std::filesystem::absolute(name, error);
        if (!error) normal = std::filesystem::weakly_canonical(normal, error);
        path = error ? "as given: " + name : "normal: " + normal.string();
    }
    bool SameAs(const FileIdentity& other) const {
        if (exists && other.exists) return device == other.device && inode == other.inode;
        return path == other.path;
    }
};

// A command line that would write one file twice, or write over a picture it reads, loses
// data: it is refused before anything is read or written. Each name is looked up once and
// only names with the same path or file are compared, so a long batch costs no more than
// its length in look-ups.
void RefuseCollisions(const Options& o) {
    struct Name {
        std::string path, role;
        bool output;
    };
    std::vector<Name> names;
    for (const std::string& picture : o.pictures) names.push_back({picture, "the picture " + picture, false});
    for (const std::string& picture : o.pictures) {
        if (o.output.empty() || o.outputFolder)
            names.push_back({RegionFileFor(o, picture),
                             (o.format == "rgn" ? "the region file " : "the output ") + RegionFileFor(o, picture) + " of " + picture,
                             true});
        else
            names.push_back({o.output, "-o " + o.output, true});
    }
    if (!o.mask.empty()) names.push_back({o.mask, "--mask " + o.mask, true});
    if (!o.bitmap.empty()) names.push_back({o.bitmap, "--bitmap " + o.bitmap, true});

    std::vector<FileIdentity> identities;
    std::map<std::pair<dev_t, ino_t>, std::vector<size_t>> byFile;
    std::map<std::string, std::vector<size_t>> byPath;
    for (size_t i = 0; i < names.size(); ++i) {
        identities.emplace_back(names[i].path);
        if (identities[i].exists) byFile[{identities[i].device, identities[i].inode}].push_back(i);
        byPath[identities[i].path].push_back(i);
    }
    // The first colliding pair in the order the names were given.
    std::optional<std::pair<size_t, size_t>> first;
    auto consider = [&](const std::vector<size_t>& same) {
        for (size_t a = 0; a < same.size(); ++a)
            for (size_t b = a + 1; b < same.size(); ++b) {
                const size_t i = same[a], j = same[b];
                if ((names[i].output || names[j].output) && identities[i].SameAs(identities[j]) &&
                    (!first || std::make_pair(i, j) < *first))
                    first = std::make_pair(i, j);
            }
    };
    for (const auto& entry : byFile) consider(entry.second);
    for (const auto& entry : byPath) consider(entry.second);
    if (first) Usage(names[first->first].role + " and " + names[first->second].role + " are the same file");
}

Options Parse(int argc, char** argv) {
    Options o;
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc) Usage(std::string(argv[i]) + " needs a value");
        std::string v = argv[++i];
        if (v.empty()) Usage(std::string(argv[i - 1]) + " needs a file name, not an empty one");
        return v;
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
        } else if (a == "--export") {
            o.format = value(i);
            if (o.format != "svg" && o.format != "css" && o.format != "c") Usage("--export takes svg, css or c, not " + o.format);
        } else if (a == "-j") {
            std::string n = value(i);
            if (n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) < 1)
                Usage("-j takes a number of pictures to convert at a time, not " + n);
            o.jobs = unsigned(std::stoi(n));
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
    struct stat st {};
    o.outputFolder = !o.output.empty() && (o.output.back() == '/' || (::stat(o.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
    if (o.pictures.size() > 1 && !o.output.empty() && !o.outputFolder)
        Usage("-o names one file; for several pictures give a folder (ending in /)");
    if (o.pictures.size() > 1 && (!o.mask.empty() || !o.bitmap.empty())) Usage("--mask and --bitmap are for a single picture");
    if (o.outputFolder && ::stat(o.output.c_str(), &st) != 0) Usage("no folder " + o.output);
    for (const std::string& picture : o.pictures)
        if (IsRegionFile(picture) && (!o.mask.empty() || !o.bitmap.empty()))
            Usage("--mask and --bitmap need a picture, not the region file " + picture);
    RefuseCollisions(o);
    return o;
}

// Shows scan progress on a terminal once a scan has run for half a second.
class TerminalProgress {
public:
    explicit TerminalProgress(bool wanted = true) : enabled_(wanted && ::isatty(STDERR_FILENO)) {}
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
    if (image.isNull()) throw EOutOfResources();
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
    if (image.isNull()) throw EOutOfResources();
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

// A failure, with the file it concerns.
struct FileError {
    std::string file, message;
};

// The message of a failure for the file it concerns, in the form "FILE: message": the
// system's own texts name the file at their end ("Cannot create file FILE") or before a reason
// in brackets, and the tool names it in front instead and adds the system's reason.
FileError Failure(const std::string& file, const std::exception& e) {
    std::string text = e.what();
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return {file, "Out of system resources"};
    int error = 0;
    if (auto* stream = dynamic_cast<const EStreamError*>(&e)) error = stream->SystemError();
    auto dropSuffix = [&](const std::string& suffix) {
        if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            text.erase(text.size() - suffix.size());
    };
    if (error) dropSuffix(std::string(" (") + std::strerror(error) + ")");
    dropSuffix(" " + file);
    if (error) text += std::string(": ") + std::strerror(error);
    return {file, text};
}

// A PNG written beside its target and put in place only by Commit.
class PendingPng {
public:
    PendingPng(const std::string& path, const QImage& image) : file_(QString::fromStdString(path)), path_(path) {
        if (!file_.open(QIODevice::WriteOnly))
            throw FileError{path, "Cannot create file: " + file_.errorString().toStdString()};
        if (!image.save(&file_, "PNG")) throw FileError{path, "Cannot write file: " + file_.errorString().toStdString()};
    }
    void Commit() {
        if (!file_.commit()) throw FileError{path_, "Cannot write file: " + file_.errorString().toStdString()};
    }

private:
    QSaveFile file_;
    std::string path_;
};

std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

std::string Describe(size_t rects, const RECT& bounds) {
    return std::to_string(rects) + " rectangles, bounds " + RectText(bounds);
}

std::string Describe(const Region& region) { return Describe(region.RectCount(), region.Bounds()); }

// The region of a region file given in place of a picture.
Region ReadRegionFile(const std::string& path) {
    TMemoryStream data;
    data.LoadFromFile(path);
    HRGN rgn = data.Size() <= UINT32_MAX ? ExtCreateRegion(nullptr, uint32_t(data.Size()), data.Memory()) : nullptr;
    if (!rgn) throw FileError{path, "Region data is not valid (zelvora-rgn --info " + path + " says why)"};
    Region region = std::move(*rgn);
    DeleteObject(rgn);
    return region;
}

std::vector<uint8_t> OutputBytes(const Options& o, const Region& region, const std::string& picturePath) {
    std::string name = picturePath.substr(picturePath.find_last_of('/') + 1);
    std::string text;
    if (o.format == "rgn") return region.ToBytes();
    if (o.format == "svg") text = RegionToSvg(region, name);
    else if (o.format == "css") text = RegionToCss(region, "." + CIdentifierFor(picturePath), name);
    else text = RegionToCHeader(region, CIdentifierFor(picturePath) + "_region", name);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A picture converted: the lines that report it and, in a batch, its file's save while the
// batch still puts it in place.
struct Converted {
    std::string report;
    std::string file;
    std::future<void> saved;  // not valid once the file is saved
};

// Converts one picture: into files of its own when batch is null, else its region file or
// export through the batch. scanHelper: whether a large picture's scan may read its pixels on
// a helper thread (not when several pictures are converted at once, which keeps every
// processor busy already).
Converted Convert(const Options& o, const std::string& picturePath, TerminalProgress& progress, RegionFileBatch* batch,
                  bool scanHelper) {
    std::string concerning = picturePath;  // the file a failure is about
    try {
        Region region;
        TBitmap working;
        std::string size = "region file";
        const bool picture = !IsRegionFile(picturePath);
        TRegionScanner scanner;
        if (picture) {
            TPicture loaded;
            loaded.LoadFromFile(picturePath);
            ConvertToWorkingBitmap(*loaded.Graphic(), working);
            size = std::to_string(working.Width()) + "x" + std::to_string(working.Height()) + " picture";
            scanner.FilterIndex = o.filter;
            scanner.UseHelperThread = scanHelper;
            scanner.UseCornerPixel = !o.color.has_value();
            if (o.color) scanner.TransparentColor = *o.color;
            scanner.OnProgress = [&](const TScanProgress& p) { progress.Report(p); };
        }

        if (picture && o.format == "rgn" && o.mask.empty() && o.bitmap.empty()) {
            // Only the region file needs the region: it is written band by band as the scanner
            // makes them. A failing scan is about the picture, a failing write about the file.
            concerning = RegionFileFor(o, picturePath);
            progress.Start();
            auto produce = [&](BandReceiver& out) {
                try {
                    scanner.Scan(working, out);
                } catch (const ERegionWriteError&) {
                    throw;
                } catch (const std::exception& e) {
                    throw Failure(picturePath, e);
                }
            };
            Converted done;
            RegionFileSummary written;
            if (batch) {
                RegionFileBatch::Pending pending = batch->Save(produce, concerning);
                written = pending.summary;
                done.saved = std::move(pending.saved);
            } else {
                written = WriteRegionFile(produce, concerning);
            }
            done.report = picturePath + ": " + size + " -> " + concerning + " (" + Describe(written.rects, written.bounds) + ")\n";
            done.file = concerning;
            return done;
        }

        if (picture) {
            progress.Start();
            region = scanner.Scan(working);
        } else {
            region = ReadRegionFile(picturePath);
        }
        // A PNG has at least one pixel: an empty picture gives none, and then nothing is written.
        for (const std::string* png : {&o.mask, &o.bitmap})
            if (!png->empty() && working.Empty()) throw FileError{*png, "An empty picture gives no PNG"};
        std::optional<PendingPng> mask, bitmap;
        if (!o.mask.empty()) mask.emplace(o.mask, MaskImage(region, working.Width(), working.Height()));
        if (!o.bitmap.empty()) bitmap.emplace(o.bitmap, BitmapImage(working));
        std::vector<uint8_t> bytes = OutputBytes(o, region, picturePath);
        concerning = RegionFileFor(o, picturePath);
        Converted done;
        if (batch) done.saved = batch->Save(bytes, concerning).saved;  // a batch writes no PNGs
        else WriteRegionFile(bytes, concerning);
        if (mask) mask->Commit();
        if (bitmap) bitmap->Commit();

        done.report = picturePath + ": " + size + " -> " + concerning + " (" + Describe(region) + ")\n";
        if (!o.mask.empty()) done.report += "  mask: " + o.mask + "\n";
        if (!o.bitmap.empty()) done.report += "  working bitmap: " + o.bitmap + "\n";
        done.file = concerning;
        return done;
    } catch (const FileError&) {
        throw;
    } catch (const std::exception& e) {
        throw Failure(concerning, e);
    }
}

uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Shows a region file: its header as stored, what is wrong with it or not canonical about
// it, and the rectangles of the region it holds.
int Info(const std::string& path) {
    auto invalid = [&](const std::string& why) { return FileError{path, "Region data is not valid: " + why}; };
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > UINT32_MAX)
        throw invalid(std::to_string(st.st_size) + " bytes, more than region data can hold (4 GiB)");
    TMemoryStream data;
    try {
        data.LoadFromFile(path);
    } catch (const std::exception& e) {
        throw Failure(path, e);
    }
    const uint64_t size = uint64_t(data.Size());
    if (size > UINT32_MAX) throw invalid(std::to_string(size) + " bytes, more than region data can hold (4 GiB)");
    const uint8_t* p = data.Memory();
    std::printf("%s: %llu bytes\n", path.c_str(), (unsigned long long)size);
    if (size < kRegionHeaderSize) throw invalid(std::to_string(size) + " bytes, fewer than the 32 of the header");

    const uint32_t dwSize = LE32(p), iType = LE32(p + 4), nCount = LE32(p + 8), nRgnSize = LE32(p + 12);
    const RECT rcBound{int32_t(LE32(p + 16)), int32_t(LE32(p + 20)), int32_t(LE32(p + 24)), int32_t(LE32(p + 28))};
    std::printf("  header: dwSize %u, iType %u, nCount %u, nRgnSize %u, rcBound %s\n", dwSize, iType, nCount, nRgnSize,
                RectText(rcBound).c_str());
    std::fflush(stdout);
    if (dwSize != kRegionHeaderSize) throw invalid("dwSize is " + std::to_string(dwSize) + ", not 32");
    if (iType != RDH_RECTANGLES) throw invalid("iType is " + std::to_string(iType) + ", not 1 (RDH_RECTANGLES)");
    const uint64_t needed = kRegionHeaderSize + 16 * uint64_t(nCount);
    if (needed > size)
        throw invalid("nCount " + std::to_string(nCount) + " needs " + std::to_string(needed) + " bytes, the file holds " +
                      std::to_string(size));
    HRGN rgn = ExtCreateRegion(nullptr, uint32_t(size), p);
    if (!rgn) throw invalid("the rectangles unite into a region larger than this system builds");
    Region region = std::move(*rgn);
    DeleteObject(rgn);

    std::printf("  %s\n", Describe(region).c_str());
    // What differs from the canonical form the region itself would be written in.
    if (nRgnSize != 16 * uint64_t(nCount))
        std::printf("  not canonical: nRgnSize is %u, not 16 x nCount = %llu\n", nRgnSize,
                    (unsigned long long)(16 * uint64_t(nCount)));
    if (!(rcBound == region.Bounds()))
        std::printf("  not canonical: rcBound is %s, the region's bounds are %s\n", RectText(rcBound).c_str(),
                    RectText(region.Bounds()).c_str());
    if (size > needed) std::printf("  not canonical: %llu bytes follow the rectangles\n", (unsigned long long)(size - needed));
    std::vector<uint8_t> own = region.ToBytes();
    if (nCount != region.RectCount() || std::memcmp(own.data() + kRegionHeaderSize, p + kRegionHeaderSize, own.size() - kRegionHeaderSize) != 0)
        std::printf("  not canonical: the %u rectangles stored are not the region's own %zu (listed below)\n", nCount,
                    region.RectCount());
    size_t shown = 0;
    const auto& spans = region.Spans();
    for (const auto& band : region.Bands()) {
        for (uint32_t k = band.begin; k < band.end && shown < 10; k += 2, ++shown)
            std::printf("  (%d, %d, %d, %d)\n", spans[k], band.top, spans[k + 1], band.bottom);
    }
    if (region.RectCount() > shown) std::printf("  ... %zu more\n", region.RectCount() - shown);
    return 0;
}

void PrintError(const FileError& e) { std::fprintf(stderr, "zelvora-rgn: %s: %s\n", e.file.c_str(), e.message.c_str()); }

// A command whose report cannot be written has failed, too (stdout on a full disk).
int FinishOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        int error = errno;
        std::fprintf(stderr, "zelvora-rgn: standard output: %s\n", std::strerror(error ? error : EIO));
        return 1;
    }
    return status;
}

// On a terminal, a batch shows how many pictures are done on stderr; nothing otherwise.
class BatchProgress {
public:
    explicit BatchProgress(size_t total) : enabled_(total > 1 && ::isatty(STDERR_FILENO)), total_(total) {}
    void Clear() {
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
    void Show(size_t done) {
        if (!enabled_ || done == total_) return;
        std::fprintf(stderr, "\r%zu of %zu pictures", done, total_);
        std::fflush(stderr);
        shown_ = true;
    }

private:
    bool enabled_;
    bool shown_ = false;
    size_t total_;
};

// Converts every picture, N at a time, and reports them in the order given. Several pictures
// are saved as a batch, whose files are synced in groups; a picture is reported once its file
// is on disk.
int ConvertAll(const Options& o) {
    size_t count = o.pictures.size();
    unsigned jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = unsigned(std::min<size_t>(jobs, count));
    std::optional<RegionFileBatch> batch;
    if (count > 1) batch.emplace();
    struct Outcome {
        bool done = false;
        Converted converted;
        std::optional<FileError> error;
    };
    std::vector<Outcome> outcomes(count);
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<size_t> next{0};
    std::atomic<unsigned> working{std::max(jobs, 1u)};
    auto work = [&] {
        // Scan progress is shown for a single picture only; a batch shows pictures done.
        TerminalProgress progress(count == 1);
        for (size_t i; (i = next++) < count;) {
            Outcome outcome;
            try {
                outcome.converted = Convert(o, o.pictures[i], progress, batch ? &*batch : nullptr, jobs == 1);
            } catch (const FileError& e) {
                outcome.error = e;
            }
            outcome.done = true;
            std::lock_guard<std::mutex> guard(lock);
            outcomes[i] = std::move(outcome);
            changed.notify_all();
        }
        if (--working == 0 && batch) batch->NoMoreFiles();
    };
    std::vector<std::thread> workers;
    if (jobs > 1)
        for (unsigned k = 0; k < jobs; ++k) workers.emplace_back(work);
    else
        work();

    int status = 0;
    BatchProgress shown(count);
    for (size_t i = 0; i < count; ++i) {
        Outcome outcome;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return outcomes[i].done; });
            outcome = std::move(outcomes[i]);
        }
        if (outcome.converted.saved.valid()) {
            try {
                outcome.converted.saved.get();
            } catch (const std::exception& e) {
                outcome.error = Failure(outcome.converted.file, e);
                outcome.converted.report.clear();
            }
        }
        shown.Clear();
        std::fputs(outcome.converted.report.c_str(), stdout);
        if (outcome.error) {
            std::fflush(stdout);
            PrintError(*outcome.error);
            status = 1;
        }
        std::fflush(stdout);
        shown.Show(i + 1);
    }
    shown.Clear();
    for (auto& worker : workers) worker.join();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    tools::AnswerHelpOrVersion(argc, argv, "zelvora-rgn", kUsage);
    // Qt's own warnings ("QImage: out of memory, ...") are not for the user: every failure is
    // reported below in this tool's words.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Options o = Parse(argc, argv);
    if (!o.info.empty()) {
        int status = 1;
        try {
            status = Info(o.info);
        } catch (const FileError& e) {
            std::fflush(stdout);
            PrintError(e);
        } catch (const std::exception& e) {
            std::fflush(stdout);
            PrintError(Failure(o.info, e));
        }
        return FinishOutput(status);
    }
    return FinishOutput(ConvertAll(o));
}
