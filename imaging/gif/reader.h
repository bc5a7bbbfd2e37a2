// TGIFReader: a buffered, seekable byte source over a TStream for the GIF items.
//
// The GIF reader works byte by byte and sub-block by sub-block; going through TStream for
// every byte would cost a virtual call each. The reader keeps a window of the stream in memory
// and hands out pointers into it, so a data sub-block is read without copying. When it is
// destroyed the stream is left right after the last byte consumed, as if it had been read
// directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zelvora/stream.h"

namespace zelvora {

class TGIFReader {
public:
    explicit TGIFReader(TStream& stream);
    ~TGIFReader();
    TGIFReader(const TGIFReader&) = delete;
    TGIFReader& operator=(const TGIFReader&) = delete;

    int64_t Position() const { return base_ + int64_t(pos_); }
    void Seek(int64_t position);

    // The next byte without consuming it, or -1 at the end of the stream.
    int Peek() {
        if (pos_ == end_ && !Fill()) return -1;
        return buffer_[pos_];
    }
    // The next byte, or -1 at the end of the stream.
    int ReadByte() {
        if (pos_ == end_ && !Fill()) return -1;
        return buffer_[pos_++];
    }
    // Reads up to count bytes; returns how many were there.
    size_t Read(uint8_t* out, size_t count);
    // Reads exactly count bytes or raises GIFException "Premature end of data".
    void ReadFixed(uint8_t* out, size_t count);
    // Makes up to count bytes (at most kWindow) readable at Cursor(); returns how many are
    // there (fewer only at the end of the stream). Pointers from Cursor() stay valid until the
    // next call of Ensure, Read, ReadByte, Peek or Seek.
    size_t Ensure(size_t count);
    const uint8_t* Cursor() const { return buffer_.get() + pos_; }
    void Advance(size_t count) { pos_ += count; }
    // Skips data sub-blocks (length byte and data) up to a zero length or the end of the stream.
    void SkipSubBlocks();

    static constexpr size_t kWindow = 64 * 1024;

private:
    // Keeps the unread bytes and appends what the stream has; false when nothing was added.
    bool Fill();

    TStream& stream_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    int64_t base_ = 0;  // stream position of buffer_[0]
    bool atEnd_ = false;
};

}  // namespace zelvora
