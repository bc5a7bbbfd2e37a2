// Region files (".rgn"): the region data of a region, byte for byte, and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelvora/region/region.h"
#include "zelvora/stream.h"

namespace zelvora {

// Raised when a region file could not be written completely (a full disk, say). The file of
// that name is then as it was before.
class ERegionWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// The region data of a region as a block the caller owns; the region stays the caller's.
std::vector<uint8_t> RegionToBytes(HRGN rgn);

// Writes the region data to path, replacing any file of that name as a whole: the bytes go
// to a new file in the same folder, which replaces the target only once it is complete and
// on disk. Raises EFCreateError "Cannot create file %s" when the file cannot be created, and
// ERegionWriteError when the bytes cannot all be stored; the target is then untouched and no
// partial file is left. The region stays the caller's.
void WriteRegionFile(HRGN rgn, const std::string& path);
void WriteRegionFile(const std::vector<uint8_t>& bytes, const std::string& path);

// The region file name suggested for a picture: the same path with the extension of the
// file name (from its last dot) replaced by ".rgn", or ".rgn" added when it has none.
std::string SuggestedRegionFileName(const std::string& picturePath);

}  // namespace zelvora
