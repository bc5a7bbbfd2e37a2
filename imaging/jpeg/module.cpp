#include "zelvora/imaging/jpeg.h"
#include "zelvora/imaging/picture.h"

namespace zelvora {

// Registers the JPEG extensions (after the GIF module's); no clipboard format.
void RegisterJPEGImageModule() {
    RegisterPictureFormat("jpeg", "JPEG Image File", GraphicClassOf<TJPEGImage>("TJPEGImage"));
    RegisterPictureFormat("jpg", "JPEG Image File", GraphicClassOf<TJPEGImage>("TJPEGImage"));
}

}  // namespace zelvora
