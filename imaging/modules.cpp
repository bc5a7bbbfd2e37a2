// The picture modules that register their formats after the built-in ones, in this order.
namespace zelvora {

void RegisterGIFImageModule();   // gif/module.cpp
void RegisterJPEGImageModule();  // jpeg/module.cpp
void RegisterPNGImageModule();   // png/module.cpp

void RegisterPictureModules() {
    RegisterGIFImageModule();
    RegisterJPEGImageModule();
    RegisterPNGImageModule();
}

}  // namespace zelvora
