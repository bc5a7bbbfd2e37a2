namespace zelvora {

// The GIF module registers its format here.
void RegisterGIFImageModule() {}

}  // namespace zelvora
