// Byte streams: the seekable stream abstraction pictures, form data and network bodies are
// read from and written to, with an in-memory and a file implementation.
//
// Positions and sizes are 64-bit. Read and Write move as many bytes as they can and say how
// many; ReadBuffer and WriteBuffer move all or raise EReadError "Stream read error" /
// EWriteError "Stream write error". The position may be set past the end; a write there grows
// the stream (memory streams fill the gap with zero bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zelvora/exception.h"

namespace zelvora {

class EStreamError : public Exception {
public:
    explicit EStreamError(const std::string& message, int systemError = 0)
        : Exception(message), systemError_(systemError) {}
    // The errno value of the system call that failed, or 0 when there was none. Not part of
    // the message: a caller that shows its own text (the command-line tools) adds the reason.
    int SystemError() const { return systemError_; }

private:
    int systemError_;
};
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream read error") {}
};
class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream write error") {}
};
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName, int systemError = 0);
};
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& fileName, int systemError = 0);
};
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    // Bytes from the position to the end (0 when the position is past the end).
    int64_t Remaining();

    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source's position; count 0 copies the whole source from its
    // first byte. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// Reading and seeking over one contiguous block of memory.
class TCustomMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return size_; }

protected:
    uint8_t* memory_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// One contiguous growable block: Memory() stays valid until the next size change.
class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;

    int64_t Write(const void* buffer, int64_t count) override;
    void SetSize(int64_t newSize) override;

    uint8_t* Memory() { return memory_; }
    const uint8_t* Memory() const { return memory_; }
    void Clear();
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& target);

private:
    void Reserve(int64_t capacity);

    int64_t capacity_ = 0;
};

// A read-only view of bytes owned by someone else.
class TBytesStream : public TCustomMemoryStream {
public:
    TBytesStream(const void* data, int64_t size) {
        memory_ = static_cast<uint8_t*>(const_cast<void*>(data));
        size_ = size;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    void SetSize(int64_t) override { throw EWriteError(); }
};

enum TFileMode { fmOpenRead, fmOpenReadWrite, fmCreate };

// Writes are gathered in a 64 KiB buffer and go to the file when it is full, before any
// read, seek or size change, and at Flush, Sync or destruction. Flush and Sync raise (or
// report) a write the system refused; the destructor cannot, so a writer that must know
// calls one of them last.
class TFileStream : public TStream {
public:
    // fmOpenRead / fmOpenReadWrite raise EFOpenError "Cannot open file %s"; fmCreate creates
    // or truncates and raises EFCreateError "Cannot create file %s".
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;
    // Writes what is buffered; raises EWriteError when the system stores less.
    void Flush();

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;
    const std::string& FileName() const { return fileName_; }
    // Writes what is buffered and flushes it to the device; false when the system reports
    // an error.
    bool Sync();

private:
    bool WriteOut(const uint8_t* data, size_t count);

    std::string fileName_;
    int fd_ = -1;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffered_ = 0;
};

}  // namespace zelvora
