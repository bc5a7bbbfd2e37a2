// The metafile reader: enhanced metafiles (a 100-byte header, type 1, " EMF" at offset 40,
// total size at offset 48) and placeable Windows metafiles (a 22-byte header with key
// 0x9AC6CDD7, bounding box, units per inch and a checksum, then the metafile body).
#include "zelvora/imaging/metafile.h"

#include <algorithm>
#include <cmath>

#include "zelvora/bytes.h"

namespace zelvora {

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("Metafile is not valid"); }

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// right - left of a frame, kept to the int range.
int Span(int32_t left, int32_t right) {
    int64_t d = int64_t(right) - left;
    return int(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

}  // namespace

void TMetafile::LoadFromStream(TStream& stream) {
    int64_t remaining = stream.Remaining();
    if (remaining > 100) {
        uint8_t header[100];
        int64_t start = stream.Position();
        stream.ReadBuffer(header, 100);
        if (GetLE32(header) == 1 && GetLE32(header + 40) == kEmfSignature) {
            uint32_t headerSize = GetLE32(header + 4);
            uint32_t total = GetLE32(header + 48);
            // The system takes only a header of sensible size inside the stated size.
            if (total < 100 || headerSize < 88 || headerSize > total) Invalid();
            if (int64_t(total) - 100 > stream.Remaining()) throw EReadError();
            std::vector<uint8_t> data(total);
            std::copy(header, header + 100, data.begin());
            stream.ReadBuffer(data.data() + 100, int64_t(total) - 100);
            data_ = std::move(data);
            enhanced_ = true;
            mmWidth_ = Span(GetLE32s(header + 24), GetLE32s(header + 32));
            mmHeight_ = Span(GetLE32s(header + 28), GetLE32s(header + 36));
            Changed();
            return;
        }
        stream.SetPosition(start);
    }

    uint8_t header[22];
    if (stream.Read(header, 22) != 22) Invalid();
    if (GetLE32(header) != kPlaceableKey) Invalid();
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= GetLE16(header + 2 * i);
    if (sum != GetLE16(header + 20)) Invalid();
    int64_t bodySize = stream.Remaining();
    // The body must at least hold a metafile header (type 1 or 2, header size 9 words).
    if (bodySize < 18) Invalid();
    std::vector<uint8_t> body(static_cast<size_t>(bodySize));
    stream.ReadBuffer(body.data(), bodySize);
    uint16_t type = GetLE16(&body[0]), headerWords = GetLE16(&body[2]);
    if ((type != 1 && type != 2) || headerWords != 9) Invalid();
    int16_t left = int16_t(GetLE16(header + 6)), top = int16_t(GetLE16(header + 8));
    int16_t right = int16_t(GetLE16(header + 10)), bottom = int16_t(GetLE16(header + 12));
    int inch = GetLE16(header + 14);
    if (inch == 0) inch = 96;
    data_ = std::move(body);
    enhanced_ = false;
    bounds_ = TRect{left, top, right, bottom};
    mmWidth_ = int(int64_t(right - left) * 2540 / inch);
    mmHeight_ = int(int64_t(bottom - top) * 2540 / inch);
    Changed();
}

int TMetafile::Width() const { return int(std::lround(mmWidth_ * 96.0 / 2540.0)); }
int TMetafile::Height() const { return int(std::lround(mmHeight_ * 96.0 / 2540.0)); }
void TMetafile::SetWidth(int value) { mmWidth_ = int(std::clamp(std::lround(value * 2540.0 / 96.0), long(INT32_MIN), long(INT32_MAX))); }
void TMetafile::SetHeight(int value) { mmHeight_ = int(std::clamp(std::lround(value * 2540.0 / 96.0), long(INT32_MIN), long(INT32_MAX))); }

void TMetafile::Draw(TCanvas&, const TRect&) const {
    // Playing metafile records is not needed: no metafile ever becomes a working bitmap.
}

}  // namespace zelvora
