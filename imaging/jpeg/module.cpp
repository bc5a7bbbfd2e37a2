namespace zelvora {

// The JPEG module registers its formats here.
void RegisterJPEGImageModule() {}

}  // namespace zelvora
