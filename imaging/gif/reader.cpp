/*
 * Implements the windowed reader: Fill slides the unread bytes to the front of the buffer and
 * appends stream data, Ensure repeats Fill until enough bytes are readable, and Read, ReadFixed
 * and SkipSubBlocks consume through Cursor and Advance. base_ holds the stream position of
 * buffer_[0], so Position and Seek work in stream offsets.
 */
#include "gif/reader.h"

#include <algorithm>
#include <cstring>

#include "zelvora/imaging/gifimage.h"

namespace zelvora {

TGIFReader::TGIFReader(TStream& stream)
    : stream_(stream), buffer_(new uint8_t[kWindow]), base_(stream.Position()) {}

TGIFReader::~TGIFReader() { stream_.SetPosition(Position()); }

void TGIFReader::Seek(int64_t position) {
    // A target inside the window, its end included, only moves pos_; any other target repositions
    // the stream, empties the window and clears atEnd_ so reading can resume.
    if (position >= base_ && position <= base_ + int64_t(end_)) {
        pos_ = size_t(position - base_);
        return;
    }
    stream_.SetPosition(position);
    base_ = position;
    pos_ = end_ = 0;
    atEnd_ = false;
}

bool TGIFReader::Fill() {
    if (atEnd_) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
        base_ += int64_t(pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    // The window already holds kWindow unread bytes, so nothing more fits.
    if (end_ == kWindow) return false;
    int64_t got = stream_.Read(buffer_.get() + end_, int64_t(kWindow - end_));
    if (got <= 0) {
        atEnd_ = true;
        return false;
    }
    end_ += size_t(got);
    return true;
}

size_t TGIFReader::Ensure(size_t count) {
    count = std::min(count, kWindow);
    while (end_ - pos_ < count)
        if (!Fill()) break;
    return std::min(count, end_ - pos_);
}

size_t TGIFReader::Read(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        size_t got = Ensure(count - done);
        if (got == 0) break;
        std::memcpy(out + done, Cursor(), got);
        Advance(got);
        done += got;
    }
    return done;
}

void TGIFReader::ReadFixed(uint8_t* out, size_t count) {
    if (Read(out, count) != count) throw GIFException("Premature end of data");
}

void TGIFReader::SkipSubBlocks() {
    for (;;) {
        int length = ReadByte();
        if (length <= 0) return;
        size_t got = Ensure(size_t(length));
        Advance(got);
        if (got < size_t(length)) return;
    }
}

}  // namespace zelvora
