// The LZW decoder.
//
// Codes are read least-significant bit first from the concatenated data sub-blocks through a
// 64-bit bit buffer that takes bytes straight from the reader's window. The table holds for
// each code its prefix code and its last pixel; a code's pixels are found by walking the
// prefixes, which yields them last first. The walk writes them from the end of a stack area
// backwards, so the finished string lies in order in memory and is copied into the frame's rows
// in one piece.
//
// The decoder is defensive where data is corrupt: codes at or above the next free code are
// taken as "previous string plus its first pixel" whatever their value; after a clear code the
// first code is output as it stands (its low 8 bits); a table entry whose prefix is itself
// raises; any longer cycle is caught when the walk would outgrow the stack, and then the frame
// is treated as corrupt.
#include "gif/lzw.h"

#include <algorithm>
#include <cstring>

#include "gif/reader.h"
#include "zelvora/imaging/gifimage.h"

namespace zelvora {

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kStackSize = 8192;
constexpr uint32_t kUnused = uint32_t(2) << 20;  // prefix 0, pixel 0, two pixels long

inline uint64_t LoadLE64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Supplies codes from the data sub-blocks.
class BitSource {
public:
    BitSource(TGIFReader& reader, const TGIFItem& frame) : reader_(reader), frame_(frame) {}

    // The next code of size bits, or -1 at the end of the data.
    int Read(int size) {
        if (count_ < size && !Refill(size)) return -1;
        int code = int(bits_ & ((uint64_t(1) << size) - 1));
        bits_ >>= size;
        count_ -= size;
        return code;
    }
    bool ZeroLengthSeen() const { return zeroLengthSeen_; }
    bool Ended() const { return ended_; }

private:
    bool Refill(int size) {
        while (count_ < size) {
            if (left_ >= 8) {  // whole bytes up to 63 bits in one load
                size_t take = size_t(63 - count_) >> 3;
                bits_ |= (LoadLE64(next_) & ((uint64_t(1) << (8 * take)) - 1)) << count_;
                next_ += take;
                left_ -= take;
                count_ += int(8 * take);
                continue;
            }
            if (left_ > 0) {
                while (count_ <= 56 && left_ > 0) {
                    bits_ |= uint64_t(*next_++) << count_;
                    count_ += 8;
                    --left_;
                }
                continue;
            }
            if (ended_) return false;
            if (zeroLengthSeen_) {
                ended_ = true;
                if (count_ == 0) frame_.Warning(gsWarning, "Decoder bit buffer under-run");
                return false;
            }
            int length = reader_.ReadByte();
            if (length < 0) {
                ended_ = true;
                return false;
            }
            if (length == 0) {
                zeroLengthSeen_ = true;
                continue;
            }
            size_t got = reader_.Ensure(size_t(length));
            if (got < size_t(length)) frame_.Warning(gsWarning, "Premature end of data");
            next_ = reader_.Cursor();
            left_ = got;
            reader_.Advance(got);
        }
        return true;
    }

    TGIFReader& reader_;
    const TGIFItem& frame_;
    uint64_t bits_ = 0;
    int count_ = 0;
    const uint8_t* next_ = nullptr;
    size_t left_ = 0;
    bool ended_ = false;
    bool zeroLengthSeen_ = false;
};

// Puts pixels into the frame's rows: one run over the whole frame, or row by row in the four
// interlace passes.
class PixelSink {
public:
    PixelSink(uint8_t* pixels, uint32_t width, uint32_t height, bool interlaced)
        : pixels_(pixels), width_(width), height_(height), interlaced_(interlaced) {
        if (width == 0 || height == 0) return;
        if (interlaced) {
            pass_ = 0;
            row_ = 0;
            dst_ = pixels;
            left_ = width;
        } else {
            dst_ = pixels;
            left_ = size_t(width) * height;
        }
    }
    bool Full() const { return left_ == 0; }
    // Room left in the current row (interlaced) or in the frame, and where it starts.
    size_t RunLeft() const { return left_; }
    uint8_t* Cursor() const { return dst_; }
    // Takes count bytes written at Cursor(); count < RunLeft().
    void Advance(size_t count) {
        dst_ += count;
        left_ -= count;
    }
    // Bytes from the start of the frame that may have been written.
    size_t Touched() const {
        if (dst_ == nullptr) return 0;
        size_t all = size_t(width_) * height_;
        return interlaced_ ? all : std::min(all, size_t(dst_ - pixels_) + kCopy);
    }

    // Strings come from the stack area, which is readable kCopy bytes past its end: a short
    // string is moved with one fixed-size copy while the run has room for it, leaving up to
    // kCopy - 1 stray bytes after the string, which the next string overwrites (Finish
    // restores them if none comes).
    void Put(const uint8_t* src, size_t count) {
        if (count <= kCopy && left_ > kCopy) {
            std::memcpy(dst_, src, kCopy);
            dst_ += count;
            left_ -= count;
            return;
        }
        while (count > 0 && left_ > 0) {
            size_t n = count < left_ ? count : left_;
            std::memcpy(dst_, src, n);
            dst_ += n;
            left_ -= n;
            src += n;
            count -= n;
            if (left_ == 0) NextRow();
        }
    }
    void Put(uint8_t pixel) {
        if (left_ == 0) return;
        *dst_++ = pixel;
        if (--left_ == 0) NextRow();
    }
    // Puts the fill value back where a short copy ran past the last string.
    void Finish(uint8_t fill) {
        if (left_ > 0) std::memset(dst_, fill, left_ < kCopy ? left_ : kCopy);
    }

    static constexpr size_t kCopy = 16;

private:
    void NextRow() {
        if (!interlaced_) return;
        static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
        static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
        uint64_t row = uint64_t(row_) + kStep[pass_];
        while (row >= height_) {
            if (++pass_ == 4) return;
            row = kStart[pass_];
        }
        row_ = uint32_t(row);
        dst_ = pixels_ + size_t(row_) * width_;
        left_ = width_;
    }

    uint8_t* pixels_;
    uint32_t width_, height_;
    bool interlaced_;
    int pass_ = 0;
    uint32_t row_ = 0;
    uint8_t* dst_ = nullptr;
    size_t left_ = 0;
};

struct CorruptFrame {};

}  // namespace

void DecodeFrameData(TGIFReader& reader, uint8_t* pixels, uint32_t width, uint32_t height, bool interlaced,
                     uint8_t fill, const TGIFItem& frame) {
    int minimumSize = reader.ReadByte();
    if (minimumSize < 0) return;
    if (minimumSize > 11) {  // the table cannot hold the roots: corrupt
        reader.SkipSubBlocks();
        return;
    }
    const int clear = 1 << minimumSize;
    const int end = clear + 1;

    // Entry: last pixel in bits 0-7, prefix code in bits 8-19, and in bits 20-31 the number of
    // pixels the code stands for as far as the table knows (an unused entry above the roots
    // walks to two: 0 and root 0).
    uint32_t table[kMaxCodes];
    for (int i = 0; i < kMaxCodes; ++i) table[i] = i < clear ? (uint32_t(1) << 20) | uint32_t(i & 0xFF) : kUnused;
    uint8_t stack[kStackSize + PixelSink::kCopy] = {};
    uint8_t* const stackEnd = stack + kStackSize;

    BitSource source(reader, frame);
    PixelSink sink(pixels, width, height, interlaced);
    int codeSize = minimumSize + 1;
    int limit = 2 * clear;
    int nextFree = clear + 2;
    int previous = 0;
    uint8_t firstPixel = 0;

    auto resetTable = [&] {
        for (int i = clear + 2; i < nextFree; ++i) table[i] = kUnused;
        codeSize = minimumSize + 1;
        limit = 2 * clear;
        nextFree = clear + 2;
    };

    try {
        int code = clear;  // decoding starts as after a clear code, without reading any bits
        bool ended = false;
        while (!sink.Full()) {
            if (code == clear) {
                resetTable();
                do code = source.Read(codeSize);
                while (code == clear);
                if (code < 0) {
                    ended = true;
                    break;
                }
                firstPixel = uint8_t(code);
                previous = code;
                sink.Put(firstPixel);
            } else if (code == end) {
                if (!source.ZeroLengthSeen()) reader.SkipSubBlocks();
                ended = true;
                break;
            } else {
                const int read = code;
                const bool repeat = code >= nextFree;  // "previous string + its first pixel"
                if (repeat) code = previous;
                // Most strings fit in the current run: walk the chain straight into the frame,
                // back to front, trusting the length table. Corrupt tables can make that
                // length wrong; then the stack walk below decides.
                const size_t length = size_t(table[code] >> 20) + (repeat ? 1 : 0);
                bool placed = false;
                if (length < sink.RunLeft()) {
                    uint8_t* const dst = sink.Cursor();
                    uint8_t* p = dst + length;
                    if (repeat) *--p = firstPixel;
                    int c = code;
                    // An entry that refers to itself runs out the length here and is
                    // reported by the stack walk.
                    while (c >= clear && p > dst + 1) {
                        uint32_t entry = table[c];
                        *--p = uint8_t(entry);
                        c = int((entry >> 8) & 0xFFF);
                    }
                    if (c < clear && p == dst + 1) {
                        firstPixel = uint8_t(table[c]);
                        *dst = firstPixel;
                        sink.Advance(length);
                        placed = true;
                    } else {
                        std::memset(dst, fill, length);
                    }
                }
                if (!placed) {
                    uint8_t* top = stackEnd;
                    if (repeat) *--top = firstPixel;
                    while (code >= clear) {
                        uint32_t entry = table[code];
                        int prefix = int((entry >> 8) & 0xFFF);
                        if (prefix == code) throw GIFException("Circular decoder table entry");
                        if (top == stack) throw CorruptFrame{};
                        *--top = uint8_t(entry);
                        code = prefix;
                    }
                    firstPixel = uint8_t(table[code]);
                    if (top == stack) throw CorruptFrame{};
                    *--top = firstPixel;
                    sink.Put(top, size_t(stackEnd - top));
                }
                if (nextFree < kMaxCodes) {
                    uint32_t length = std::min<uint32_t>((table[previous] >> 20) + 1, 0xFFF);
                    table[nextFree] = (length << 20) | (uint32_t(previous) << 8) | firstPixel;
                    if (++nextFree >= limit && limit < kMaxCodes) {
                        limit *= 2;
                        ++codeSize;
                    }
                }
                previous = read;
            }
            if (sink.Full()) break;
            code = source.Read(codeSize);
            if (code < 0) {
                ended = true;
                break;
            }
        }
        sink.Finish(fill);
        // One more code after the pixels: an end code here skips the rest of the data.
        if (!ended && !source.Ended()) {
            code = source.Read(codeSize);
            if (code == end && !source.ZeroLengthSeen()) reader.SkipSubBlocks();
        }
    } catch (const CorruptFrame&) {
        if (size_t touched = sink.Touched()) std::memset(pixels, fill, touched);
        if (!source.ZeroLengthSeen()) reader.SkipSubBlocks();
    }
}

}  // namespace zelvora
