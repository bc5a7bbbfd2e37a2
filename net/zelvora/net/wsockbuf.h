// One block of a socket's send queue: bytes are written behind WrCount and handed to the
// system from RdCount on; the unsent bytes are [RdCount, WrCount).
#pragma once

#include <cstdint>
#include <vector>

namespace zelvora {

class TBuffer {
public:
    static constexpr int kDefaultSize = 1514;

    explicit TBuffer(int size);
    // 0 or less means 1514. Unsent bytes survive a change of size; a size smaller than what
    // is stored keeps the first `size` bytes.
    void SetBufSize(int size);
    int BufSize() const { return int(data_.size()); }
    // Copies what fits behind WrCount; returns the count (0 when full).
    int Write(const void* data, int len);
    // The unsent bytes and their number (nullptr and 0 when there are none).
    const uint8_t* Peek(int& len) const;
    // Marks up to n unsent bytes as sent; both counts return to 0 once everything is sent.
    int Remove(int n);

    int WrCount = 0;
    int RdCount = 0;

private:
    std::vector<uint8_t> data_;
};

}  // namespace zelvora
