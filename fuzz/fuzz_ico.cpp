// Icon files: load, then make the working bitmap (the icon's image is decoded then).
#include "zelvora/imaging/icon.h"
#include "zelvora/imaging/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelvora::TBytesStream stream(data, int64_t(size));
    zelvora::TIcon icon;
    try {
        icon.LoadFromStream(stream);
        zelvora::TBitmap working;
        zelvora::ConvertToWorkingBitmap(icon, working);
        volatile zelvora::TColor c = working.Pixel(31, 31);
        (void)c;
    } catch (const zelvora::Exception&) {
    }
    return 0;
}
