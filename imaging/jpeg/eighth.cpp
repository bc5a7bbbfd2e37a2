// The 1/8 picture of a baseline JPEG scan with a skip-only entropy decoder.
//
// Every block's DC difference is decoded exactly. The AC codes of a block whose output is its DC
// alone are skipped, not decoded: one look-up of the next kRunBits bits gives the bits of the
// whole codes they hold (with their extra bits) and how far those move in the block, or that
// the block ends, so a few codes cost one shift; longer codes go one at a time. Blocks that libjpeg scales to 2 x 2 samples (the chroma of 4:2:0 files at 1/8) are
// decoded whole and go through the same 2 x 2 inverse DCT libjpeg uses, so that the pictures are
// equal. Anything unusual returns false and libjpeg decodes the file instead.
#include "eighth.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zelvora::jpeg {

namespace {

constexpr int kLookBits = 10;
// Blocks that are skipped look up this many bits at a time, for as many whole codes (with their
// extra bits) as they hold.
constexpr int kRunBits = 12;

// Position in the block (natural order) of each coefficient in the order they are coded.
constexpr uint8_t kNaturalOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// One look-up entry: Length 0 means the code is longer than kLookBits (decoded slowly).
struct Entry {
    uint8_t Length = 0;  // of the code
    uint8_t Extra = 0;   // bits of the value after it (the symbol's size)
    uint8_t Total = 0;   // Length + Extra
    uint8_t Step = 0;    // AC: positions the code moves (run + 1, 16 for sixteen zeros), 0 = end of block
};

struct Table {
    std::array<Entry, 1 << kLookBits> Fast{};
    // For skipping: the codes that wholly fit in the next kRunBits bits, taken together: bits
    // 0-3 their bits, 4-10 the positions they move, bit 11 that the last ends the block; 0 when
    // not even one fits.
    std::array<uint16_t, 1 << kRunBits> Runs{};
    std::array<int32_t, 17> MaxCode{};    // largest code of each length, -1 for none
    std::array<int32_t, 17> Offset{};     // index in Values of a length's first code, minus that code
    const uint8_t* Values = nullptr;
};

Entry EntryFor(uint8_t symbol, int length, bool dc) {
    Entry e;
    e.Length = uint8_t(length);
    if (dc) {
        e.Extra = symbol;
    } else {
        int run = symbol >> 4, size = symbol & 15;
        e.Extra = uint8_t(size);
        e.Step = size ? uint8_t(run + 1) : run == 15 ? 16 : 0;
    }
    e.Total = uint8_t(e.Length + e.Extra);
    return e;
}

// The canonical codes of a table as libjpeg accepts them: at most 256 symbols, no length
// overfull (the all-ones code of a length stays unused) and DC sizes of at most 15 bits.
bool Build(const EighthScan::HuffmanTable& in, bool dc, Table& out) {
    if (!in.Present) return false;
    int count = 0;
    for (int l = 1; l <= 16; ++l) count += in.Bits[l];
    if (count > 256) return false;
    out.Values = in.Values.data();
    int32_t code = 0;
    int index = 0;
    for (int l = 1; l <= 16; ++l) {
        out.Offset[l] = index - code;
        for (int i = 0; i < in.Bits[l]; ++i, ++code, ++index) {
            if (code >= (int32_t(1) << l)) return false;  // more codes than the length has
            uint8_t symbol = in.Values[size_t(index)];
            if (dc && symbol > 15) return false;
            if (l <= kLookBits) {
                int shift = kLookBits - l;
                Entry e = EntryFor(symbol, l, dc);
                for (int s = 0; s < (1 << shift); ++s) out.Fast[size_t((code << shift) | s)] = e;
            }
        }
        out.MaxCode[l] = in.Bits[l] ? code - 1 : -1;
        if (code >= (int32_t(1) << l)) return false;
        code <<= 1;
    }
    if (!dc) {
        for (uint32_t i = 0; i < (1u << kRunBits); ++i) {
            int used = 0, step = 0;
            bool end = false;
            while (!end) {
                uint32_t next = (i << used) & ((1u << kRunBits) - 1);
                const Entry& e = out.Fast[next >> (kRunBits - kLookBits)];
                if (e.Length == 0 || used + e.Total > kRunBits || step + e.Step > 64) break;
                used += e.Total;
                step += e.Step;
                end = e.Step == 0;
            }
            out.Runs[i] = uint16_t(used | step << 4 | (end ? 1 << 11 : 0));
        }
    }
    return true;
}

// The entropy-coded bytes as a bit stream: stuffed 0xFF 0x00 pairs read as 0xFF; a marker (or
// the end of the data) stops the reading and zero bits follow, counted in Padding, so that using
// any of them shows the data was too short.
struct BitReader {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t bits = 0;  // the next Count bits, from the top
    int count = 0;
    int padding = 0;
    bool atMarker = false;  // p is at the marker's 0xFF

    static bool HasFF(uint64_t w) {
        uint64_t x = ~w;  // a 0xFF byte becomes a zero byte
        return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
    }

    void Refill() {
        if (!atMarker && end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            w = __builtin_bswap64(w);
            if (!HasFF(w)) {
                bits |= w >> count;
                p += (63 - count) >> 3;
                count |= 56;
                return;
            }
        }
        SlowRefill();
    }

    void SlowRefill() {
        bits &= count ? ~(~uint64_t(0) >> count) : 0;  // drop what the fast refill read ahead
        while (count <= 56) {
            uint8_t byte = 0;
            if (!atMarker && p < end && *p != 0xFF) {
                byte = *p++;
            } else if (!atMarker && end - p >= 2 && p[1] == 0) {
                byte = 0xFF;
                p += 2;
            } else {
                atMarker = true;  // a marker, or the end of the data
                padding += 8;
            }
            bits |= uint64_t(byte) << (56 - count);
            count += 8;
        }
    }

    uint32_t Peek(int n) const { return uint32_t(bits >> (64 - n)); }
    void Skip(int n) {
        bits <<= n;
        count -= n;
    }
    // The value of n (1..16) bits with its sign, as JPEG codes a coefficient of size n.
    int Value(int n) {
        int v = int(bits >> (64 - n));
        Skip(n);
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }
    bool Overrun() const { return count < padding; }
};

// A code longer than kLookBits: the canonical search, length by length.
bool SlowEntry(const Table& t, const BitReader& r, bool dc, Entry& e) {
    for (int l = kLookBits + 1; l <= 16; ++l) {
        int32_t code = int32_t(r.Peek(l));
        if (code <= t.MaxCode[l]) {
            e = EntryFor(t.Values[size_t(t.Offset[l] + code)], l, dc);  // < 256 by construction
            return true;
        }
    }
    return false;  // no such code
}

inline bool NextEntry(const Table& t, BitReader& r, bool dc, Entry& e) {
    if (r.count < 32) r.Refill();
    e = t.Fast[r.Peek(kLookBits)];
    return e.Length != 0 || SlowEntry(t, r, dc, e);
}

inline bool DecodeDc(const Table& t, BitReader& r, int& diff) {
    Entry e;
    if (!NextEntry(t, r, true, e)) return false;
    r.Skip(e.Length);
    diff = e.Extra ? r.Value(e.Extra) : 0;
    return true;
}

// Passes over a block's AC codes; false on a bad code or a run past the block's end.
inline bool SkipAc(const Table& t, BitReader& r) {
    for (int k = 1; k < 64;) {
        if (r.count < 32) r.Refill();
        const uint32_t run = t.Runs[r.Peek(kRunBits)];
        const int step = int(run >> 4) & 127;
        // Whole when they stay inside the block: an end-of-block code may not follow the
        // block's last position.
        const bool end = run & (1u << 11);
        if ((run & 15) != 0 && (k + step < 64 || (k + step == 64 && !end))) {
            r.Skip(int(run & 15));
            k += step;
            if (end) return true;
            continue;
        }
        Entry e;  // one code at a time near the block's end and for long codes
        if (!NextEntry(t, r, false, e)) return false;
        r.Skip(e.Total);
        if (e.Step == 0) return true;
        k += e.Step;
        if (k > 64) return false;
    }
    return true;
}

inline bool DecodeAc(const Table& t, BitReader& r, int16_t* block) {
    for (int k = 1; k < 64;) {
        Entry e;
        if (!NextEntry(t, r, false, e)) return false;
        r.Skip(e.Length);
        if (e.Step == 0) return true;
        k += e.Step;
        if (k > 64) return false;
        if (e.Extra) block[kNaturalOrder[k - 1]] = int16_t(r.Value(e.Extra));
    }
    return true;
}

// An inverse DCT's output: the low ten bits as a signed value around the centre, clamped, as
// libjpeg's range limiting after its inverse DCTs does.
inline uint8_t IdctSample(int64_t v) {
    int m = int(v & 1023);
    if (m >= 512) m -= 1024;
    return uint8_t(std::clamp(m + 128, 0, 255));
}

inline int64_t Descale(int64_t v, int n) { return (v + (int64_t(1) << (n - 1))) >> n; }

// Dequantisation with libjpeg's 16-bit multipliers.
inline int64_t Dequantise(int16_t coef, uint16_t q) { return int64_t(coef) * int16_t(q); }

// The 1 x 1 inverse DCT: the block's average.
inline uint8_t DcSample(int16_t dc, uint16_t q) { return IdctSample(Descale(Dequantise(dc, q), 3)); }

// The 2 x 2 inverse DCT of a whole block (columns, then rows; fixed point with 13 fraction
// bits and 2 extra bits between the passes): samples top-left, top-right, bottom-left,
// bottom-right. Only rows and columns 0, 1, 3, 5 and 7 contribute.
void Idct2x2(const int16_t* in, const uint16_t* q, uint8_t* out) {
    constexpr int64_t k7 = -5906, k5 = 6967, k3 = -10426, k1 = 29692;
    int64_t ws[16] = {};
    for (int col : {0, 1, 3, 5, 7}) {
        auto z = [&](int row) { return Dequantise(in[row * 8 + col], q[row * 8 + col]); };
        int64_t tmp10 = z(0) * 32768;
        int64_t tmp0 = z(7) * k7 + z(5) * k5 + z(3) * k3 + z(1) * k1;
        ws[col] = int32_t(Descale(tmp10 + tmp0, 13));
        ws[8 + col] = int32_t(Descale(tmp10 - tmp0, 13));
    }
    for (int row = 0; row < 2; ++row) {
        const int64_t* w = ws + 8 * row;
        int64_t tmp10 = w[0] * 32768;
        int64_t tmp0 = w[7] * k7 + w[5] * k5 + w[3] * k3 + w[1] * k1;
        out[2 * row] = IdctSample(Descale(tmp10 + tmp0, 20));
        out[2 * row + 1] = IdctSample(Descale(tmp10 - tmp0, 20));
    }
}

// YCbCr to red, green and blue in 16-bit fixed point, as libjpeg converts.
struct YccTables {
    int CrR[256], CbB[256], CrG[256], CbG[256];
};

const YccTables& Ycc() {
    static const YccTables tables = [] {
        YccTables t{};
        auto fix = [](double x) { return int64_t(x * 65536 + 0.5); };
        constexpr int64_t half = 1 << 15;
        for (int i = 0; i < 256; ++i) {
            int64_t x = i - 128;
            t.CrR[i] = int((fix(1.40200) * x + half) >> 16);
            t.CbB[i] = int((fix(1.77200) * x + half) >> 16);
            t.CrG[i] = int(-fix(0.71414) * x);
            t.CbG[i] = int(-fix(0.34414) * x + half);
        }
        return t;
    }();
    return tables;
}

inline uint8_t Clamp255(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Moves to the restart marker that ends an interval (skipping what is left of it, as libjpeg
// does) and past it; false unless it is the expected RSTn.
bool Restart(BitReader& r, int expected) {
    if (r.Overrun()) return false;
    const uint8_t* p = r.p;
    for (;;) {
        p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, size_t(r.end - p)));
        if (!p) return false;
        while (p < r.end && *p == 0xFF) ++p;
        if (p == r.end) return false;
        if (*p++ != 0) break;  // a marker; 0xFF 0x00 is data
    }
    if (p[-1] != 0xD0 + expected) return false;
    r.p = p;
    r.bits = 0;
    r.count = 0;
    r.padding = 0;
    r.atMarker = false;
    return true;
}

}  // namespace

bool DecodeEighth(const EighthScan& scan, TBitmapImage& image) {
    if (scan.ComponentCount != 3 || scan.Width <= 0 || scan.Height <= 0 || !scan.Data) return false;
    if (scan.OutWidth != (scan.Width + 7) / 8 || scan.OutHeight != (scan.Height + 7) / 8) return false;
    int maxH = 1, maxV = 1;
    for (const auto& c : scan.Components) {
        if (c.H < 1 || c.H > 2 || c.V < 1 || c.V > 2 || c.Scaled < 1 || c.Scaled > 2) return false;
        if (c.DcTable < 0 || c.DcTable > 3 || c.AcTable < 0 || c.AcTable > 3) return false;
        maxH = std::max(maxH, c.H);
        maxV = std::max(maxV, c.V);
    }
    // Each component's samples (per block Scaled x Scaled) are replicated 1 or 2 times per axis.
    struct Plane {
        int ShiftX, ShiftY, Width;
        std::vector<uint8_t> Samples;  // one MCU row
    };
    std::array<Plane, 3> planes;
    const int mcusX = (scan.Width + 8 * maxH - 1) / (8 * maxH);
    const int mcusY = (scan.Height + 8 * maxV - 1) / (8 * maxV);
    for (int i = 0; i < 3; ++i) {
        const auto& c = scan.Components[size_t(i)];
        int rx = maxH / (c.H * c.Scaled), ry = maxV / (c.V * c.Scaled);
        if (rx * c.H * c.Scaled != maxH || ry * c.V * c.Scaled != maxV) return false;
        planes[size_t(i)].ShiftX = rx - 1;
        planes[size_t(i)].ShiftY = ry - 1;
        planes[size_t(i)].Width = mcusX * c.H * c.Scaled;
        planes[size_t(i)].Samples.assign(size_t(planes[size_t(i)].Width) * size_t(c.V * c.Scaled), 0);
    }
    std::array<Table, 4> dc, ac;
    for (const auto& c : scan.Components) {
        if (!dc[size_t(c.DcTable)].Values && !Build(scan.Dc[size_t(c.DcTable)], true, dc[size_t(c.DcTable)])) return false;
        if (!ac[size_t(c.AcTable)].Values && !Build(scan.Ac[size_t(c.AcTable)], false, ac[size_t(c.AcTable)])) return false;
    }

    image.Width = scan.OutWidth;
    image.Height = scan.OutHeight;
    image.BitCount = 24;
    image.Masks = kMasks888;
    image.Allocate();

    const YccTables& ycc = Ycc();
    BitReader r{scan.Data, scan.Data + scan.Size};
    int32_t predictor[3] = {};
    unsigned toGo = scan.RestartInterval;
    int nextRestart = 0;
    int16_t block[64];
    for (int my = 0; my < mcusY; ++my) {
        for (int mx = 0; mx < mcusX; ++mx) {
            if (scan.RestartInterval) {
                if (toGo == 0) {
                    if (!Restart(r, nextRestart)) return false;
                    nextRestart = (nextRestart + 1) & 7;
                    toGo = scan.RestartInterval;
                    predictor[0] = predictor[1] = predictor[2] = 0;
                }
                --toGo;
            }
            for (int i = 0; i < 3; ++i) {
                const auto& c = scan.Components[size_t(i)];
                const Table& dcTable = dc[size_t(c.DcTable)];
                const Table& acTable = ac[size_t(c.AcTable)];
                Plane& plane = planes[size_t(i)];
                for (int by = 0; by < c.V; ++by) {
                    for (int bx = 0; bx < c.H; ++bx) {
                        int diff;
                        if (!DecodeDc(dcTable, r, diff)) return false;
                        int64_t sum = int64_t(predictor[i]) + diff;
                        if (sum != int32_t(sum)) return false;  // beyond any real picture
                        predictor[i] = int32_t(sum);
                        const int16_t coef = int16_t(predictor[i]);  // libjpeg keeps 16 bits
                        uint8_t* at = plane.Samples.data() + size_t(by * c.Scaled) * size_t(plane.Width) +
                                      size_t((mx * c.H + bx) * c.Scaled);
                        if (c.Scaled == 1) {
                            if (!SkipAc(acTable, r)) return false;
                            *at = DcSample(coef, c.Quant[0]);
                        } else {
                            std::memset(block, 0, sizeof block);
                            block[0] = coef;
                            if (!DecodeAc(acTable, r, block)) return false;
                            uint8_t out[4];
                            Idct2x2(block, c.Quant.data(), out);
                            at[0] = out[0];
                            at[1] = out[1];
                            at[plane.Width] = out[2];
                            at[plane.Width + 1] = out[3];
                        }
                    }
                }
            }
        }
        if (r.Overrun()) return false;
        for (int row = 0; row < maxV; ++row) {
            const int y = my * maxV + row;
            if (y >= scan.OutHeight) break;
            const uint8_t* yRow = planes[0].Samples.data() + size_t(row >> planes[0].ShiftY) * size_t(planes[0].Width);
            const uint8_t* cbRow = planes[1].Samples.data() + size_t(row >> planes[1].ShiftY) * size_t(planes[1].Width);
            const uint8_t* crRow = planes[2].Samples.data() + size_t(row >> planes[2].ShiftY) * size_t(planes[2].Width);
            uint8_t* out = image.Bits.get() + size_t(y) * size_t(image.Stride);
            for (int x = 0; x < scan.OutWidth; ++x, out += 3) {
                int l = yRow[x >> planes[0].ShiftX];
                int cb = cbRow[x >> planes[1].ShiftX];
                int cr = crRow[x >> planes[2].ShiftX];
                out[0] = Clamp255(l + ycc.CbB[cb]);
                out[1] = Clamp255(l + ((ycc.CbG[cb] + ycc.CrG[cr]) >> 16));
                out[2] = Clamp255(l + ycc.CrR[cr]);
            }
        }
    }
    return true;
}

}  // namespace zelvora::jpeg
