#include "zelvora/imaging/picture.h"
#include "zelvora/imaging/png.h"

namespace zelvora {

// Registers the PNG extension after the JPEG module's; no clipboard format.
void RegisterPNGImageModule() { RegisterPictureFormat("png", "PNG Image", GraphicClassOf<TPNGImage>("TPNGImage")); }

}  // namespace zelvora
