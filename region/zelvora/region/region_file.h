// Region files (".rgn"): the region data of a region, byte for byte, and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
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

// Saves many region files with fewer syncs than one save each, by the same rules and with the
// same guarantee for every file: a reader sees the old content or the new, never a mixture.
// Save writes the bytes into a temporary beside the target, as WriteRegionFile does, and
// returns; the batch's own threads then sync each temporary, rename it over its target, and
// sync the folders of a group of renamed files once for the whole group (a group waits a
// moment for more files until NoMoreFiles says none are coming). A file's `saved`
// becomes ready once the file is on disk, or holds the error that stopped it (EFCreateError
// or ERegionWriteError for the file, as WriteRegionFile raises); the target is then as it
// was, or, when only the folder's sync failed, holds the new bytes that may not be on disk.
// A file written in place (see WriteRegionFile) is saved before Save returns. While files
// wait, their temporaries exist, and SIGINT and SIGTERM remove them all. Errors before the
// temporary is complete (it cannot be created, the disk is full, produce raises) are raised by
// Save itself. Destroying the batch waits for every file given to it.
class RegionFileBatch {
public:
    struct Pending {
        RegionFileSummary summary;  // of the bands written (Save with produce only)
        std::future<void> saved;
    };

    RegionFileBatch();
    ~RegionFileBatch();
    RegionFileBatch(const RegionFileBatch&) = delete;
    RegionFileBatch& operator=(const RegionFileBatch&) = delete;

    // Safe to call from several threads at once.
    Pending Save(const std::function<void(BandReceiver&)>& produce, const std::string& path);
    Pending Save(const std::vector<uint8_t>& bytes, const std::string& path);

    // No more files are coming: the last ones are synced without waiting for others to group
    // with (files saved afterwards are still saved, without that wait).
    void NoMoreFiles();

private:
    struct Committer;
    std::unique_ptr<Committer> committer_;
};

// The region file name suggested for a picture: the same path with the extension of the
// file name (from its last dot) replaced by ".rgn", or ".rgn" added when it has none.
std::string SuggestedRegionFileName(const std::string& picturePath);

}  // namespace zelvora
