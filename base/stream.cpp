/*
 * Implements the stream hierarchy: TStream builds Size, Remaining, the all-or-raise ReadBuffer and
 * WriteBuffer loops and CopyFrom on each subclass's Read, Write and Seek. Memory streams keep one
 * realloc'd block whose capacity runs ahead of its size. File streams sit on a POSIX descriptor
 * with a 64 KiB write buffer, so the logical position is the descriptor's offset plus the bytes
 * still buffered, and every read, real seek and size change writes the buffer out first.
 */
#include "zelvora/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zelvora {

EFOpenError::EFOpenError(const std::string& fileName, int systemError)
    : EStreamError(Format("Cannot open file %s", {fileName}), systemError) {}
EFCreateError::EFCreateError(const std::string& fileName, int systemError)
    : EStreamError(Format("Cannot create file %s", {fileName}), systemError) {}

// --- TStream -----------------------------------------------------------------------------

int64_t TStream::Size() {
    // Measures by seeking to the end and back, so the caller's position is the same afterwards;
    // memory and file streams override this with direct answers.
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return end;
}

int64_t TStream::Remaining() {
    int64_t rest = Size() - Position();
    return rest > 0 ? rest : 0;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count < 0) throw EReadError();
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        int64_t got = Read(p, count);
        // A Read of 0 means end of data or failure, so any shortfall raises; e.g. asking 3 bytes
        // at position 1 of a 3-byte memory stream reads 2, then 0, then raises.
        if (got <= 0) throw EReadError();
        p += got;
        count -= got;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count < 0) throw EWriteError();
    auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        int64_t put = Write(p, count);
        // TBytesStream::Write always returns 0, so any WriteBuffer of one or more bytes to it
        // raises here.
        if (put <= 0) throw EWriteError();
        p += put;
        count -= put;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A count of 0 means the whole source from its first byte, so zero bytes cannot be asked for;
    // the source is rewound even if it was positioned elsewhere.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    if (auto* mem = dynamic_cast<TMemoryStream*>(&source)) {
        int64_t pos = mem->Position();
        // The bound is checked before anything is written, so a short memory source raises with
        // the target untouched; e.g. position 5, count 4, size 7 gives 9 > 7.
        if (pos + count > mem->Size()) throw EReadError();
        WriteBuffer(mem->Memory() + pos, count);
        mem->SetPosition(pos + count);
        return count;
    }
    // Other sources go through one 64 KiB chunk at a time; a failing read raises after the earlier
    // chunks have already been written.
    constexpr int64_t kChunk = 64 * 1024;
    auto buffer = std::make_unique<uint8_t[]>(kChunk);
    int64_t done = 0;
    while (done < count) {
        int64_t n = std::min(kChunk, count - done);
        source.ReadBuffer(buffer.get(), n);
        WriteBuffer(buffer.get(), n);
        done += n;
    }
    return done;
}

// --- memory streams ----------------------------------------------------------------------

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ >= size_) return 0;
    int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, memory_ + position_, size_t(n));
    position_ += n;
    return n;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    // soEnd counts from size_; a negative result clamps to 0, while a position beyond size_ is
    // kept and only acted on by the next write.
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : size_;
    int64_t p = base + offset;
    position_ = p < 0 ? 0 : p;
    return position_;
}

TMemoryStream::~TMemoryStream() { std::free(memory_); }

void TMemoryStream::Reserve(int64_t capacity) {
    if (capacity <= capacity_) return;
    // Grow by half again so a stream written in small pieces is copied a bounded number of
    // times; round to 8 KiB like the block sizes the stream is mostly fed with.
    int64_t grown = std::max(capacity, capacity_ + capacity_ / 2);
    // Example: capacity 8192 asked for 8193 gives max(8193, 12288) = 12288, rounded up to 16384; a
    // first request of 1 byte gives 8192.
    grown = (grown + 8191) & ~int64_t(8191);
    // A negative value catches the rounding add overflowing near the int64 limit; the size_t bound
    // matters where size_t is narrower than 64 bits.
    if (grown < 0 || uint64_t(grown) > std::numeric_limits<size_t>::max()) throw EOutOfMemory();
    void* p = std::realloc(memory_, size_t(grown));
    if (!p) throw EOutOfMemory();
    memory_ = static_cast<uint8_t*>(p);
    capacity_ = grown;
}

void TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EWriteError();
    // Zero frees the block instead of keeping its capacity, leaving memory_ null.
    if (newSize == 0) {
        Clear();
        return;
    }
    Reserve(newSize);
    // realloc leaves the new bytes undefined, so the part the size now exposes is zeroed.
    if (newSize > size_) std::memset(memory_ + size_, 0, size_t(newSize - size_));
    size_ = newSize;
    // Shrinking pulls the position back to the new end; Seek alone never does this.
    if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
    std::free(memory_);
    memory_ = nullptr;
    size_ = capacity_ = position_ = 0;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Rejects a position plus count that would pass the int64 limit before end is computed.
    if (position_ > std::numeric_limits<int64_t>::max() - count) throw EWriteError();
    int64_t end = position_ + count;
    if (end > size_) {
        Reserve(end);
        // Fills the gap between the old end and a position set past it; e.g. size 2, position 5:
        // bytes 2 to 4 become zero before the write lands at 5.
        if (position_ > size_) std::memset(memory_ + size_, 0, size_t(position_ - size_));
        size_ = end;
    }
    std::memcpy(memory_ + position_, buffer, size_t(count));
    position_ = end;
    return count;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    // Always loads the whole source from its first byte, whatever its position was, and leaves
    // this stream positioned at 0.
    source.SetPosition(0);
    int64_t n = source.Size();
    SetSize(n);
    if (n > 0) source.ReadBuffer(memory_, n);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& target) {
    // Saves the whole content from byte 0; the stream's own position plays no part.
    if (size_ > 0) target.WriteBuffer(memory_, size_);
}

// --- TFileStream ---------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
    if (mode == fmCreate) {
        // fmCreate opens read-write, so a created file can be read back through the same stream.
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw EFCreateError(fileName, errno);
    } else {
        fd_ = ::open(fileName.c_str(), (mode == fmOpenRead ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (fd_ < 0) throw EFOpenError(fileName, errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
            // Opening a directory read-only succeeds on POSIX, so fstat is what rejects it; the
            // reason is reported as EISDIR.
            int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd_);
            fd_ = -1;
            throw EFOpenError(fileName, error);
        }
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) {
        // Any buffered bytes are written out here, but the outcome cannot be reported.
        if (buffered_) WriteOut(buffer_.get(), buffered_);
        ::close(fd_);
    }
}

namespace {
constexpr size_t kFileBuffer = 64 * 1024;
}

bool TFileStream::WriteOut(const uint8_t* data, size_t count) {
    while (count > 0) {
        // Each write is capped at 1 GiB; partial writes advance and loop, an EINTR retries, and
        // any other failure or a zero-byte write returns false.
        ssize_t n = ::write(fd_, data, std::min<size_t>(count, size_t(1) << 30));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= size_t(n);
    }
    return true;
}

void TFileStream::Flush() {
    if (buffered_ == 0) return;
    size_t n = buffered_;
    // The count is cleared before writing, so bytes that fail to go out are dropped and a later
    // Flush does not write them again.
    buffered_ = 0;
    if (!WriteOut(buffer_.get(), n)) throw EWriteError();
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Flushing first puts buffered bytes into the file and makes the descriptor's offset the
    // logical position before reading.
    Flush();
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size_t(std::min<int64_t>(count, 1 << 30)));
        if (n >= 0) return n;
        // Errors other than EINTR come back as 0, which ReadBuffer turns into EReadError.
        if (errno != EINTR) return 0;
    }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    // Example with 5000-byte writes: 13 fill 65000 bytes; the 14th would make 70000 > 65536, so
    // the 13 go out and it starts a new buffer. A write of at least 64 KiB skips the buffer
    // altogether.
    if (buffered_ + size_t(count) > kFileBuffer) {
        Flush();
        if (size_t(count) >= kFileBuffer) return WriteOut(p, size_t(count)) ? count : 0;
    }
    // Allocated on the first buffered write, so a stream that is only read never allocates it.
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kFileBuffer);
    std::memcpy(buffer_.get() + buffered_, p, size_t(count));
    buffered_ += size_t(count);
    return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    // A position query adds the buffered bytes to the descriptor's offset without writing them
    // out.
    if (origin == TSeekOrigin::soCurrent && offset == 0) {
        // Asking for the position keeps the buffer.
        off_t p = ::lseek(fd_, 0, SEEK_CUR);
        if (p < 0) throw EStreamError("Stream seek error");
        return int64_t(p) + int64_t(buffered_);
    }
    Flush();
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t p = ::lseek(fd_, off_t(offset), whence);
    if (p < 0) throw EStreamError("Stream seek error");
    return int64_t(p);
}

int64_t TFileStream::Size() {
    // Flushing first makes fstat count the buffered bytes.
    Flush();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return int64_t(st.st_size);
}

void TFileStream::SetSize(int64_t newSize) {
    Flush();
    if (::ftruncate(fd_, off_t(newSize)) != 0) throw EWriteError();
    // The position is pulled back only when the file was shortened below it.
    if (Position() > newSize) SetPosition(newSize);
}

// Turns a refused write-out into false instead of raising, then asks the device to store the data.
bool TFileStream::Sync() {
    try {
        Flush();
    } catch (const EWriteError&) {
        return false;
    }
    return ::fsync(fd_) == 0;
}

}  // namespace zelvora
