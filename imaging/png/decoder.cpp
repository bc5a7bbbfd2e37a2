// The boundary to libpng: the only file that includes its header and holds its objects.
//
// libpng is C. Its errors end in our error function, which must not return and must not throw
// a C++ exception through the library's frames, so it keeps the message and longjmps back to
// Decode, the one function that calls setjmp. Decode destroys the read structures and only
// then throws. Between setjmp and a possible longjmp no local with a destructor may be alive
// across a libpng call: whatever must survive a jump lives in the Session, which outlives it.
#include "decoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace zelvora::png {

namespace {

struct Session {
    Session(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}

    const uint8_t* data;
    size_t size;
    size_t position = 0;

    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump;
    char message[256] = {};   // the library's (or our) error text
    bool outOfMemory = false;  // an allocation of ours failed
    bool finished = false;     // the body ran to its end

    std::shared_ptr<TPNGData> result;
    std::unique_ptr<png_bytep[]> rows;
};

Session& SessionOf(png_structp png) { return *static_cast<Session*>(png_get_io_ptr(png)); }

[[noreturn]] void Fail(Session& s, const char* text) {
    std::snprintf(s.message, sizeof s.message, "%s", text ? text : "");
    std::longjmp(s.jump, 1);
}

void OnError(png_structp png, png_const_charp text) { Fail(*static_cast<Session*>(png_get_error_ptr(png)), text); }

// Warnings (a damaged ancillary chunk, extra image data) never stop reading.
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    Session& s = SessionOf(png);
    if (count > s.size - s.position) png_error(png, "unexpected end of file");
    std::memcpy(out, s.data + s.position, count);
    s.position += count;
}

// Everything between the signature and the last chunk. Runs between setjmp and the end of
// Decode: no locals with destructors.
void ReadBody(Session& s) {
    png_structp png = s.png;
    png_infop info = s.info;
    png_set_read_fn(png, &s, ReadBytes);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info);
    int type = png_get_color_type(png, info);
    int sampleBytes = depth == 16 ? 2 : 1;
    uint64_t stride = uint64_t(width) * 4 * uint64_t(sampleBytes);
    if (stride * height > kMaxPixelBytes) {
        char text[128];
        std::snprintf(text, sizeof text, "picture of %u x %u pixels needs more than 1 GiB", unsigned(width),
                      unsigned(height));
        png_error(png, text);
    }

    bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (!alpha) png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row layout after the transformations");

    TPNGData* d = s.result.get();
    d->Width = int(width);
    d->Height = int(height);
    d->BitDepth = 8 * sampleBytes;
    d->HasAlpha = alpha;
    d->Stride = size_t(stride);
    d->Pixels.reset(new (std::nothrow) uint8_t[size_t(stride * height)]);
    s.rows.reset(new (std::nothrow) png_bytep[height]);
    if (!d->Pixels || !s.rows) {
        s.outOfMemory = true;
        png_error(png, "out of memory");
    }
    for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = d->Pixels.get() + size_t(y) * d->Stride;
    png_read_image(png, s.rows.get());
    png_read_end(png, nullptr);  // the chunks after the image data up to IEND: a cut file fails here
}

}  // namespace

std::shared_ptr<TPNGData> Decode(const uint8_t* data, size_t size) {
    // Bytes that cannot begin a PNG file are named as such, even when there are fewer than
    // the signature's eight (libpng would only see the file end).
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size > 0 && std::memcmp(data, kSignature, std::min(size, sizeof kSignature)) != 0)
        throw EInvalidGraphic("PNG error: Not a PNG file");
    Session s(data, size);
    s.result = std::make_shared<TPNGData>();
    if (setjmp(s.jump) == 0) {
        s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
        if (s.png) s.info = png_create_info_struct(s.png);
        if (!s.png || !s.info) {
            s.outOfMemory = true;
        } else {
            ReadBody(s);
            s.finished = true;
        }
    }
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    if (s.outOfMemory) throw EOutOfResources();
    if (!s.finished) throw EInvalidGraphic(Format("PNG error: %s", {std::string(s.message)}));
    return std::move(s.result);
}

}  // namespace zelvora::png
