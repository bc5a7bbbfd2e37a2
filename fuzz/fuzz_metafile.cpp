// Metafile headers: load or fail with an error.
#include "zelvora/imaging/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelvora::TBytesStream stream(data, int64_t(size));
    zelvora::TMetafile metafile;
    try {
        metafile.LoadFromStream(stream);
        volatile int w = metafile.Width() + metafile.Height();
        (void)w;
    } catch (const zelvora::Exception&) {
    }
    return 0;
}
