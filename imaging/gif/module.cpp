// Registers the GIF reader with the picture layer.
#include "zelvora/imaging/gifimage.h"
#include "zelvora/imaging/picture.h"

namespace zelvora {

void RegisterGIFImageModule() {
    const TGraphicClass kind = GraphicClassOf<TGIFImage>("TGIFImage");
    RegisterPictureFormat("GIF", "GIF Image", kind);
    RegisterClipboardFormat(RegisterClipboardFormatName("GIF Image"), kind);
    // Our display is always true-colour: frames are never dithered unless asked for.
    PaletteDisplay = false;
}

}  // namespace zelvora
