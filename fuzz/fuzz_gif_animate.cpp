// Animating hostile GIFs: whatever the reader accepts is composed frame by frame (offsets
// beyond the screen, frames without pixels, every disposal value, missing colour maps) and
// played by a stepped painter through two passes.
#include "zelvora/imaging/gifanimate.h"
#include "zelvora/imaging/gifimage.h"
#include "zelvora/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelvora::TGIFImage gif;
    gif.PixelLimit = 16 << 20;  // frames together, and the composed screen
    gif.OnWarning = [](zelvora::TGIFImage&, zelvora::TGIFSeverity, const std::string&) {};
    try {
        zelvora::TBytesStream stream(data, int64_t(size));
        gif.LoadFromStream(stream);
        zelvora::TGIFAnimator probe(gif);
    } catch (const zelvora::Exception&) {
        return 0;
    }
    zelvora::TGIFAnimator animator(gif, size % 2 == 0);
    for (int i = 0; i < 2 * animator.FrameCount() && i < 256; ++i) animator.Advance();
    auto painter = std::make_shared<zelvora::TGIFPainter>(gif, true, [](std::shared_ptr<const zelvora::TGIFFrame>) {});
    gif.Painters().Add(painter);
    painter->Start(false);
    for (int i = 0; i < 16 && painter->StepDue() >= 0; ++i) painter->Step();
    return 0;
}
