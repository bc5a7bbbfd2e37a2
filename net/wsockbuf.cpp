/*
 * A fixed-size byte queue. Write appends at WrCount until the capacity is full, Peek exposes the
 * bytes between RdCount and WrCount, and Remove advances RdCount. Space freed by Remove is reused
 * only after everything written has been removed, because both counts then go back to zero.
 */
#include "zelvora/net/wsockbuf.h"

#include <algorithm>
#include <cstring>

namespace zelvora {

TBuffer::TBuffer(int size) { SetBufSize(size); }

void TBuffer::SetBufSize(int size) {
    if (size <= 0) size = kDefaultSize;
    if (size == BufSize()) return;
    if (WrCount == RdCount) {
        data_.assign(size_t(size), 0);
        WrCount = RdCount = 0;
        return;
    }
    std::vector<uint8_t> bigger(size_t(size), 0);
    // Shrinking below WrCount drops the bytes past the new size. For example, with 100 bytes
    // written and a new size of 64, the first 64 are kept and WrCount becomes 64.
    int keep = std::min(WrCount, size);
    std::memcpy(bigger.data(), data_.data(), size_t(keep));
    data_.swap(bigger);
    WrCount = keep;
    RdCount = std::min(RdCount, keep);
}

int TBuffer::Write(const void* data, int len) {
    int n = std::min(len, BufSize() - WrCount);
    if (n <= 0) return 0;
    std::memcpy(data_.data() + WrCount, data, size_t(n));
    WrCount += n;
    return n;
}

const uint8_t* TBuffer::Peek(int& len) const {
    len = WrCount - RdCount;
    if (len <= 0) {
        len = 0;
        return nullptr;
    }
    return data_.data() + RdCount;
}

int TBuffer::Remove(int n) {
    int unsent = WrCount - RdCount;
    if (unsent <= 0 || n <= 0) return 0;
    n = std::min(n, unsent);
    RdCount += n;
    if (RdCount >= WrCount) RdCount = WrCount = 0;
    return n;
}

}  // namespace zelvora
