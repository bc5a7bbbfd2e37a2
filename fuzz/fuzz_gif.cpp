// Feeds arbitrary bytes to the GIF reader and, when it accepts them, converts and draws the
// result. Failures must be exceptions of our own, never a crash, a leak or a hang.
#include <cstddef>
#include <cstdint>

#include "zelvora/imaging/gifimage.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Alternate the dithered and the plain rendering by the input's last byte.
    PaletteDisplay = size > 0 && (data[size - 1] & 1);
    TGIFImage image;
    // Filling frames of up to 1 GiB only costs time; the refusal is reached either way.
    image.PixelLimit = 64 << 20;
    image.MemoryLimit = 256 << 20;
    image.OnWarning = [](TGIFImage&, TGIFSeverity, const std::string&) {};
    try {
        TBytesStream stream(data, int64_t(size));
        image.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    // Rendering copies every frame once more; keep the fuzzer within its memory limit.
    constexpr int64_t kRenderPixels = 1 << 16;
    if (int64_t(image.Width()) * image.Height() > kRenderPixels) return 0;
    try {
        for (const auto& frame : image.Images()) {
            if (int64_t(frame->Width) * frame->Height > kRenderPixels) return 0;
            frame->Bitmap();
            frame->Mask();
        }
        TBitmap bitmap;
        image.AssignToBitmap(bitmap);
        TBitmap target;
        target.SetSize(37, 23);
        image.Draw(target.Canvas(), TRect{-3, 2, 40, 19});
        image.SetRenderFlags(image.RenderFlags() | rfTile);
        image.Draw(target.Canvas(), TRect{0, 0, 37, 23});
    } catch (const Exception&) {
    }
    return 0;
}
