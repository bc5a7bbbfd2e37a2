/*
 * Encodes pictures whose rows a callback supplies into an in-memory JPEG with libjpeg. The input
 * colour space is set before the library defaults and the four-component options after them, then
 * quality and progression, and only then does compression start.
 */
#include "jpeg_encode.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace zelvora::testing {

std::vector<uint8_t> EncodeJpeg(const JpegEncodeOptions& options, const JpegRowSource& rows) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);  // test inputs are ours: the default handler may exit
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(options.Width);
    cinfo.image_height = JDIMENSION(options.Height);
    cinfo.input_components = options.Components;
    cinfo.in_color_space = options.Components == 4 ? JCS_CMYK : JCS_RGB;
    // This must follow in_color_space, because libjpeg picks its defaults from it; for four
    // components the stored colour space is then overridden.
    jpeg_set_defaults(&cinfo);
    if (options.Components == 4) {
        jpeg_set_colorspace(&cinfo, options.Ycck ? JCS_YCCK : JCS_CMYK);
        cinfo.write_Adobe_marker = options.AdobeMarker;
    }
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&cinfo, options.Quality, TRUE);
    if (options.Progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(options.Width) * size_t(options.Components));
    while (cinfo.next_scanline < cinfo.image_height) {
        // One row buffer is reused, and the callback refills it for each scanline.
        rows(int(cinfo.next_scanline), row.data());
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer belongs to jpeg_mem_dest's allocation, so it is copied out before the compressor
    // is destroyed and the memory freed.
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

}  // namespace zelvora::testing
