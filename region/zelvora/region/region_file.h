// Region files (".rgn"): the region data of a region, byte for byte, and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zelvora/region/region.h"
#include "zelvora/stream.h"

namespace zelvora {

// Raised when a region file could not be written completely (a full disk, say). A file that
// was being replaced through a temporary is then as it was before; one written in place (see
// WriteRegionFile) may be left shorter.
class ERegionWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// The region data of a region as a block the caller owns; the region stays the caller's.
std::vector<uint8_t> RegionToBytes(HRGN rgn);

// Writes the region data to path, replacing any file of that name as a whole. A regular file
// with one name is replaced safely: the bytes go to a temporary file in the same folder, which
// takes the old file's owner, mode and extended attributes where the process may set them and
// replaces the target only once it is complete and on disk. A symbolic link is followed and
// the file it names is saved; devices, FIFOs, files with several names, and files beside
// which no temporary can be made are written in place. Raises EFCreateError "Cannot create
// file %s" when the file cannot be created or opened, and ERegionWriteError "Cannot write file
// %s (reason)" when the bytes cannot all be stored; both carry the system's error code. A
// temporary is never left behind, not even by SIGINT or SIGTERM. The region stays the
// caller's.
void WriteRegionFile(HRGN rgn, const std::string& path);
void WriteRegionFile(const std::vector<uint8_t>& bytes, const std::string& path);

// What a region file written band by band holds.
struct RegionFileSummary {
    size_t rects = 0;
    RECT bounds{};  // all zero for the empty region
};

// Writes the region data of the bands that produce hands, in order, to the receiver it is
// given (the scanner's bands, say), saving by the rules above; the bytes are those of the
// region the bands make. Where the file is replaced through a temporary, each band's
// rectangles go to the temporary as the band arrives and the header is completed at the end,
// so the region is never held whole. Where the file is written in place (a FIFO, a device, a
// file with several names, no room for a temporary), the bytes are built first and written
// as a whole. Whatever produce raises is raised, and the target is then as it was.
RegionFileSummary WriteRegionFile(const std::function<void(BandReceiver&)>& produce, const std::string& path);

// The region file name suggested for a picture: the same path with the extension of the
// file name (from its last dot) replaced by ".rgn", or ".rgn" added when it has none.
std::string SuggestedRegionFileName(const std::string& picturePath);

}  // namespace zelvora
