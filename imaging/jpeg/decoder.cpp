// The boundary to libjpeg: the only file that includes its headers and holds its objects.
//
// libjpeg is C. Its fatal errors end in our error_exit, which must not return and must not
// throw a C++ exception through the library's frames, so it longjmps back to Run(), the one
// function that calls setjmp. Run() destroys the decompression object and only then throws
// (EJPEG with the library's message code, or the C++ exception a callback caught and parked).
// Rules for the code between setjmp and a possible longjmp (Run's body, the callbacks): no
// local with a destructor may be alive across a libjpeg call or a longjmp; state that must
// survive a jump lives in the Session, which outlives it.
#include "decoder.h"

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <jerror.h>
#include <jpeglib.h>

static_assert(JPEG_LIB_VERSION == 62, "the reader drives the libjpeg 6.2 interface");

namespace zelvora::jpeg {

namespace {

constexpr size_t kBufferSize = 4096;  // bytes handed to libjpeg at a time
constexpr int kQuantisedColours = 236;
// Progressive display shows at most this many coarse passes; later scans go straight into
// the final pass. Every displayed pass costs a full decode of the picture.
constexpr int kMaxCoarsePasses = 16;
// Each scan of a multi-scan file visits every block of its components, so a file of many tiny
// scans can keep the decoder busy for hours. A file may have as many scans as keep the block
// visits within kScanBudget, but never fewer than kMinScans nor more than kMaxScans (ordinary
// encoders write about ten).
constexpr uint64_t kScanBudget = uint64_t(1) << 30;
constexpr uint64_t kMinScans = 100;
constexpr uint64_t kMaxScans = 1000;
// The largest row group libjpeg asks for is small (1 or 2 rows); more is never needed.
constexpr int kMaxRowGroup = 16;

struct Session;

// libjpeg's managers, each with a way back to the session that owns it.
struct ErrorManager {
    jpeg_error_mgr pub;
    Session* session;
};
struct SourceManager {
    jpeg_source_mgr pub;
    Session* session;
};
struct ProgressManager {
    jpeg_progress_mgr pub;
    Session* session;
};

// Everything one header read or one decoding needs; lives in the frame of the caller of
// Run(), so a longjmp never skips it.
struct Session {
    Session(const uint8_t* bytes, size_t count) : data(bytes), size(count) {
        error.session = this;
        source.session = this;
        progress.session = this;
    }

    jpeg_decompress_struct cinfo{};
    ErrorManager error{};
    SourceManager source{};
    ProgressManager progress{};
    std::jmp_buf jump;
    bool finished = false;         // the body ran to its end
    std::exception_ptr pending;    // a C++ exception to rethrow once the object is gone

    // Data source.
    const uint8_t* data;
    size_t size;
    size_t position = 0;  // of the next window

    // Decoding.
    const ProgressFunc* onProgress = nullptr;
    std::chrono::steady_clock::time_point lastReport;
    int lastPercent = -1;
    uint64_t maxScans = kMaxScans;
    std::shared_ptr<TBitmapImage> image;
    bool quantise = false;  // 8-bit output through libjpeg's colour quantiser
    bool cmyk = false;      // four-component output that we convert to blue, green, red
    bool buffered = false;  // progressive display: coarse passes before the final one
    JSAMPARRAY cmykRows = nullptr;
    J_DCT_METHOD finalDct = JDCT_ISLOW;
    J_DITHER_MODE finalDither = JDITHER_FS;
    boolean finalTwoPass = TRUE;
};

// --- error manager -------------------------------------------------------------------------

void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->session->jump, 1);
}
// Warnings and traces are ignored, so damage the library only warns about never stops
// decoding.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char* buffer) { buffer[0] = '\0'; }
void ResetErrorManager(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

// --- data source ---------------------------------------------------------------------------

Session& SessionOf(j_decompress_ptr cinfo) { return *reinterpret_cast<SourceManager*>(cinfo->src)->session; }

void InitSource(j_decompress_ptr) {}

// Hands the data to libjpeg in windows of at most kBufferSize bytes, straight from the
// in-memory copy (no bytes are copied).
boolean FillInputBuffer(j_decompress_ptr cinfo) {
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    Session& s = SessionOf(cinfo);
    if (s.size == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    size_t count = std::min(kBufferSize, s.size - s.position);
    if (count == 0) {
        // The data ends early: pretend the image ends here, so what there is still decodes.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        s.source.pub.next_input_byte = kEndOfImage;
        s.source.pub.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    s.source.pub.next_input_byte = s.data + s.position;
    s.source.pub.bytes_in_buffer = count;
    s.position += count;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    Session& s = SessionOf(cinfo);
    jpeg_source_mgr& src = s.source.pub;
    size_t skip = size_t(count);
    if (skip <= src.bytes_in_buffer) {
        src.next_input_byte += skip;
        src.bytes_in_buffer -= skip;
        return;
    }
    // Past the buffer: move on in the data; the next read refills the buffer from there.
    skip -= src.bytes_in_buffer;
    src.bytes_in_buffer = 0;
    s.position += std::min(skip, s.size - s.position);
}

void TermSource(j_decompress_ptr) {}

// --- limits and progress -------------------------------------------------------------------

// Refuses output or work beyond what any real picture needs (the message code is the
// library's "image too big").
[[noreturn]] void RefuseTooBig(j_decompress_ptr cinfo) {
    ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
    std::abort();  // error_exit never returns
}

void CheckScanCount(Session& s) {
    if (uint64_t(std::max(s.cinfo.input_scan_number, 0)) > s.maxScans) RefuseTooBig(&s.cinfo);
}

void ProgressMonitor(j_common_ptr common) {
    Session& s = *reinterpret_cast<ProgressManager*>(common->progress)->session;
    CheckScanCount(s);
    if (!s.onProgress || !*s.onProgress) return;
    const jpeg_progress_mgr& p = s.progress.pub;
    double passDone = p.pass_limit > 0 ? double(p.pass_counter) / double(p.pass_limit) : 0.0;
    int percent = int((passDone + p.completed_passes) * 100.0 / std::max(p.total_passes, 1));
    auto now = std::chrono::steady_clock::now();
    if (percent == s.lastPercent || now - s.lastReport < ProgressInterval) return;
    s.lastReport = now;
    s.lastPercent = percent;
    bool failed = false;
    try {
        (*s.onProgress)(percent);
    } catch (...) {
        s.pending = std::current_exception();
        failed = true;
    }
    if (failed) std::longjmp(s.jump, 1);  // outside the handler: the exception is parked
}

// --- the boundary --------------------------------------------------------------------------

// Makes the decompression object, runs body on it and destroys it whatever happens. Every
// libjpeg call of this reader happens inside a body.
template <class Body>
void Run(Session& s, Body&& body) {
    s.cinfo.err = jpeg_std_error(&s.error.pub);
    s.error.pub.error_exit = ErrorExit;
    s.error.pub.emit_message = EmitMessage;
    s.error.pub.output_message = OutputMessage;
    s.error.pub.format_message = FormatMessage;
    s.error.pub.reset_error_mgr = ResetErrorManager;
    if (setjmp(s.jump) == 0) {
        jpeg_create_decompress(&s.cinfo);  // the library's own version number and object size
        // libjpeg's working memory (whole-image coefficient and sample buffers) is bounded
        // like our pixels; beyond it the library fails instead of allocating.
        s.cinfo.mem->max_memory_to_use = long(kMaxPixelBytes);
        s.source.pub.init_source = InitSource;
        s.source.pub.fill_input_buffer = FillInputBuffer;
        s.source.pub.skip_input_data = SkipInputData;
        s.source.pub.resync_to_restart = jpeg_resync_to_restart;
        s.source.pub.term_source = TermSource;
        s.cinfo.src = &s.source.pub;
        try {
            body(&s.cinfo);
            s.finished = true;
        } catch (...) {
            s.pending = std::current_exception();
        }
    }
    jpeg_destroy_decompress(&s.cinfo);
    if (s.pending) std::rethrow_exception(s.pending);
    if (!s.finished) throw EJPEG(s.error.pub.msg_code);
}

// --- decoding ------------------------------------------------------------------------------

inline uint8_t Scale255(unsigned a, unsigned b) { return uint8_t((a * b + 127) / 255); }

// One row of CMYK samples to blue, green, red. Samples are 255 - ink, as Adobe writes them;
// files without Adobe's marker are read the same way (as other readers do), since the
// programs that write four-channel JPEG files write them so, marker or not.
void CmykToBgr(const JSAMPLE* in, uint8_t* out, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        out[0] = Scale255(y, k);
        out[1] = Scale255(m, k);
        out[2] = Scale255(c, k);
    }
}

// The palette of quantised output, from the library's colour map (one row per component:
// red, green, blue, or a single grey row).
void InstallPalette(Session& s) {
    if (!s.quantise) return;
    const jpeg_decompress_struct& c = s.cinfo;
    TPalette palette(size_t(std::clamp(c.actual_number_of_colors, 0, 256)));
    for (size_t i = 0; i < palette.size(); ++i) {
        uint8_t r = c.colormap[0][i];
        bool grey = c.out_color_components == 1;
        uint8_t g = grey ? r : c.colormap[1][i];
        uint8_t b = grey ? r : c.colormap[2][i];
        palette[i] = TPaletteEntry{r, g, b, 0};
    }
    s.image->Palette = std::move(palette);
    s.image->HasPalette = true;
}

// Sets the decompression up from the settings and checks that the output fits.
void SetUp(Session& s, const TJPEGSettings& settings) {
    j_decompress_ptr c = &s.cinfo;
    c->progress = &s.progress.pub;
    s.progress.pub.progress_monitor = ProgressMonitor;
    jpeg_read_header(c, TRUE);

    c->scale_num = 1;
    c->scale_denom = 1u << std::min<unsigned>(settings.Scale, jsEighth);  // 1/8 is the library's least
    c->do_block_smoothing = settings.Smoothing;
    // CMYK and YCCK files come out as CMYK; we convert those rows ourselves, so the
    // greyscale and 8-bit settings (which need libjpeg's own colour output) do not apply.
    s.cmyk = c->out_color_space == JCS_CMYK;
    if (!s.cmyk) {
        if (settings.Grayscale) c->out_color_space = JCS_GRAYSCALE;
        s.quantise = settings.PixelFormat == jf8Bit || c->out_color_space == JCS_GRAYSCALE;
        if (s.quantise) {
            c->quantize_colors = TRUE;
            c->desired_number_of_colors = kQuantisedColours;
        } else if (c->out_color_space == JCS_RGB) {
            c->out_color_space = JCS_EXT_BGR;  // the bitmap's byte order
        }
    }
    if (settings.Performance == jpBestSpeed) {
        c->dct_method = JDCT_IFAST;
        c->two_pass_quantize = FALSE;
        c->dither_mode = JDITHER_ORDERED;
    }
    s.buffered = settings.ProgressiveDisplay && jpeg_has_multiple_scans(c);
    if (s.buffered) {
        // Fast coarse passes; the final pass goes back to the chosen quality.
        s.finalDct = c->dct_method;
        s.finalDither = c->dither_mode;
        s.finalTwoPass = c->two_pass_quantize;
        c->enable_2pass_quant = c->two_pass_quantize;
        c->dct_method = JDCT_IFAST;
        c->two_pass_quantize = FALSE;
        c->dither_mode = JDITHER_ORDERED;
        c->buffered_image = TRUE;
    }
    jpeg_calc_output_dimensions(c);

    bool fits = s.cmyk       ? c->out_color_components == 4
                : s.quantise ? c->out_color_space == JCS_GRAYSCALE || c->out_color_space == JCS_RGB
                             : c->out_color_space == JCS_EXT_BGR;
    if (!fits) ERREXIT(c, JERR_CONVERSION_NOTIMPL);  // e.g. two-component files
    uint64_t bytes = RowStride(c->output_width, s.quantise ? 8 : 24) * uint64_t(c->output_height);
    if (bytes > kMaxPixelBytes) RefuseTooBig(c);
    uint64_t blocks = uint64_t((c->image_width + 7) / 8) * ((c->image_height + 7) / 8) * uint64_t(c->num_components);
    s.maxScans = std::clamp(kScanBudget / std::max<uint64_t>(blocks, 1), kMinScans, kMaxScans);
}

// Reads one output pass straight into the bitmap's rows (top-down, stride a multiple of 4,
// so whole row groups at a time); CMYK rows go through a row buffer and are converted.
void ReadPass(Session& s) {
    j_decompress_ptr c = &s.cinfo;
    uint8_t* bits = s.image->Bits.get();
    size_t stride = size_t(s.image->Stride);
    int group = std::clamp(c->rec_outbuf_height, 1, kMaxRowGroup);
    JSAMPROW rows[kMaxRowGroup];
    while (c->output_scanline < c->output_height) {
        JDIMENSION first = c->output_scanline;
        int count = int(std::min<JDIMENSION>(JDIMENSION(group), c->output_height - first));
        for (int i = 0; i < count; ++i) rows[i] = s.cmyk ? s.cmykRows[i] : bits + (first + i) * stride;
        JDIMENSION got = jpeg_read_scanlines(c, rows, JDIMENSION(count));
        if (got == 0) ERREXIT(c, JERR_INPUT_EOF);  // our source never suspends; never loop
        if (s.cmyk)
            for (JDIMENSION i = 0; i < got; ++i) CmykToBgr(s.cmykRows[i], bits + (first + i) * stride, c->output_width);
    }
}

// The bitmap's image for the output dimensions (after jpeg_start_decompress), and the row
// buffer CMYK output goes through.
void MakeImage(Session& s) {
    j_decompress_ptr c = &s.cinfo;
    s.image = std::make_shared<TBitmapImage>();
    s.image->Width = int(c->output_width);
    s.image->Height = int(c->output_height);
    s.image->BitCount = s.quantise ? 8 : 24;
    s.image->Masks = {0xFF0000, 0x00FF00, 0x0000FF};
    s.image->Allocate();
    if (s.cmyk)
        s.cmykRows = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE, c->output_width * 4,
                                             JDIMENSION(kMaxRowGroup));
}

void DecodeBody(Session& s, const TJPEGSettings& settings, TBitmap& bitmap) {
    j_decompress_ptr c = &s.cinfo;
    SetUp(s, settings);
    jpeg_start_decompress(c);
    MakeImage(s);

    if (!s.buffered) {
        InstallPalette(s);
        bitmap.SetImage(s.image);
        ReadPass(s);
    } else {
        bitmap.SetImage(s.image);
        for (int pass = 0; pass < kMaxCoarsePasses && !jpeg_input_complete(c); ++pass) {
            jpeg_start_output(c, c->input_scan_number);
            InstallPalette(s);
            ReadPass(s);
            jpeg_finish_output(c);
            CheckScanCount(s);
        }
        // The final pass: all of the input, at the chosen quality.
        int status;
        do {
            status = jpeg_consume_input(c);
            CheckScanCount(s);
        } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED);
        c->dct_method = s.finalDct;
        c->dither_mode = s.finalDither;
        if (s.quantise && s.finalTwoPass) {
            c->two_pass_quantize = TRUE;
            c->colormap = nullptr;  // have the two-pass quantiser choose a new map
        }
        jpeg_start_output(c, c->input_scan_number);
        InstallPalette(s);  // each pass may bring its own colour map
        ReadPass(s);
        jpeg_finish_output(c);
        bitmap.SetImage(s.image);  // report the final palette and pixels
    }
    jpeg_finish_decompress(c);
}

// Whether every component's DC coefficients have arrived (progressive files only).
bool DcComplete(j_decompress_ptr c) {
    for (int i = 0; i < c->num_components; ++i)
        if (c->coef_bits[i][0] < 0) return false;
    return true;
}

void PreviewBody(Session& s, TJPEGSettings settings, TJPEGScale scale, TBitmap& bitmap) {
    j_decompress_ptr c = &s.cinfo;
    settings.Scale = scale;
    settings.Performance = jpBestSpeed;
    settings.Smoothing = false;
    settings.ProgressiveDisplay = false;
    SetUp(s, settings);
    c->do_fancy_upsampling = FALSE;
    // At 1/8 each output pixel is one block's DC coefficient: a progressive file needs only its
    // first scans. The rest of the file is never decoded.
    const bool dcOnly = scale >= jsEighth && c->progressive_mode;
    c->buffered_image = dcOnly;
    jpeg_start_decompress(c);
    MakeImage(s);
    if (dcOnly) {
        for (;;) {
            int status = jpeg_consume_input(c);
            CheckScanCount(s);
            if (status == JPEG_REACHED_EOI || status == JPEG_SUSPENDED) break;
            if (status == JPEG_SCAN_COMPLETED && DcComplete(c)) break;
        }
        jpeg_start_output(c, c->input_scan_number);
    }
    InstallPalette(s);
    bitmap.SetImage(s.image);
    ReadPass(s);
    if (dcOnly) jpeg_finish_output(c);  // and stop: destroying the object abandons the rest
    else jpeg_finish_decompress(c);
}

}  // namespace

std::chrono::steady_clock::duration ProgressInterval = std::chrono::milliseconds(500);

Header ReadHeader(const uint8_t* data, size_t size) {
    Session s(data, size);
    Header h;
    Run(s, [&](j_decompress_ptr c) {
        jpeg_read_header(c, TRUE);
        h.Width = int(c->image_width);
        h.Height = int(c->image_height);
        h.Grayscale = c->jpeg_color_space == JCS_GRAYSCALE;
        h.Progressive = jpeg_has_multiple_scans(c);
        for (unsigned scale = jsFullSize; scale <= jsEighth; ++scale) {
            c->scale_num = 1;
            c->scale_denom = 1u << scale;
            jpeg_calc_output_dimensions(c);
            h.ScaledSizes[scale] = {int(c->output_width), int(c->output_height)};
        }
    });
    return h;
}

void Decode(const uint8_t* data, size_t size, const TJPEGSettings& settings, TBitmap& bitmap,
            const ProgressFunc& progress) {
    Session s(data, size);
    s.onProgress = &progress;
    s.lastReport = std::chrono::steady_clock::now();
    Run(s, [&](j_decompress_ptr) { DecodeBody(s, settings, bitmap); });
}

void DecodePreview(const uint8_t* data, size_t size, const TJPEGSettings& settings, TJPEGScale scale,
                   TBitmap& bitmap) {
    Session s(data, size);
    Run(s, [&](j_decompress_ptr) { PreviewBody(s, settings, scale, bitmap); });
}

}  // namespace zelvora::jpeg
