// The PNG reader's boundary to libpng. decoder.cpp is the only file that includes libpng's
// header and owns its objects; everything here is plain C++ and throws EInvalidGraphic
// "PNG error: %s" for every libpng failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zelvora/imaging/png.h"

namespace zelvora::png {

// Decodes a whole PNG file held in memory into red, green, blue, alpha samples.
std::shared_ptr<TPNGData> Decode(const uint8_t* data, size_t size);

}  // namespace zelvora::png
