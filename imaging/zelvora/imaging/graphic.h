// Graphic kinds: the abstract TGraphic every picture kind derives from, colours, rectangles,
// a drawing surface over a 32-bit bitmap, and the picture errors.
//
// Colours are 32-bit values 0x00BBGGRR (red in the low byte) and compare for exact equality.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zelvora/exception.h"
#include "zelvora/stream.h"

namespace zelvora {

using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
inline constexpr uint8_t GetRValue(TColor c) { return uint8_t(c); }
inline constexpr uint8_t GetGValue(TColor c) { return uint8_t(c >> 8); }
inline constexpr uint8_t GetBValue(TColor c) { return uint8_t(c >> 16); }

// A colour value with the top bit set names a system colour by its index (low byte); a value
// with high byte 0x02 is a palette-relative RGB colour.
constexpr TColor kSystemColorFlag = 0x80000000u;
constexpr TColor kPaletteRelativeFlag = 0x02000000u;

// The 0x00BBGGRR colour of a system colour value in the platform's standard scheme (black for
// an index the platform does not have); any other value as it is. Libraries without a user
// interface compare with these; the windows draw with the desktop's own (framework).
TColor StandardSystemColor(TColor color);

// The value a colour compares as against pixel colours (which are always 0x00BBGGRR): a
// system colour resolved, a palette-relative colour as its RGB, any other value whole (so a
// value with another high byte equals no pixel). Every comparison with a pixel uses this.
inline TColor ComparableColor(TColor color) {
    if (color & kSystemColorFlag) return StandardSystemColor(color);
    if ((color & 0xFF000000u) == kPaletteRelativeFlag) return color & 0x00FFFFFFu;
    return color;
}

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// --- errors ------------------------------------------------------------------------------

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
// An operation a graphic kind does not support (such as resizing a JPEG image).
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};
class EOutOfResources : public Exception {
public:
    EOutOfResources() : Exception("Out of system resources") {}
};
class EWin32Error : public Exception {
public:
    EWin32Error(int code, const std::string& text);
    int ErrorCode;
};

// "Cannot assign a %s to a %s"
[[noreturn]] void RaiseAssignError(const std::string& sourceClass, const std::string& targetClass);

// Pixel buffers larger than this are refused before they are allocated ("Out of system
// resources" for plain bitmaps; the GIF and JPEG readers raise their own errors).
constexpr uint64_t kMaxPixelBytes = uint64_t(1) << 30;

// --- palettes ----------------------------------------------------------------------------

struct TPaletteEntry {
    uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
    bool operator==(const TPaletteEntry&) const = default;
    TColor Color() const { return RGB(peRed, peGreen, peBlue); }
};
// A logical palette: at most 256 entries in practice (colour tables may be shorter).
using TPalette = std::vector<TPaletteEntry>;

// --- notifications -----------------------------------------------------------------------

class TGraphic;
enum class TProgressStage { psStarting, psRunning, psEnding };
using TNotifyEvent = std::function<void(TGraphic& sender)>;
using TProgressEvent = std::function<void(TGraphic& sender, TProgressStage stage, int percentDone,
                                          bool redrawNow, const TRect& rect, const std::string& message)>;

class TCanvas;
class TBitmap;

// --- TGraphic ----------------------------------------------------------------------------

class TGraphic {
public:
    virtual ~TGraphic() = default;
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    // The kind's class name as the messages print it ("TBitmap", "TMetafile", ...).
    virtual const char* ClassName() const = 0;

    // Makes this graphic equal to source. The base knows no conversion: it asks the source to
    // assign itself (AssignTo) and that raises "Cannot assign a <source> to a <this>".
    virtual void Assign(const TGraphic& source);
    // The source side of Assign: the base raises the conversion error.
    virtual void AssignTo(TGraphic& target) const;
    // Makes bitmap equal to this picture (TBitmap, TGIFImage, TJPEGImage can; the others raise
    // "Cannot assign a <kind> to a TBitmap").
    virtual void AssignToBitmap(TBitmap& bitmap) const;

    virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    virtual const TPalette* Palette() const { return nullptr; }
    virtual bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value) { transparent_ = value; }

    // Reads the graphic from the stream's position to its end.
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const;
    // Opens the file read-only and hands the stream to LoadFromStream.
    void LoadFromFile(const std::string& fileName);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    TGraphic(TGraphic&&) = default;  // for kinds that can be returned by value
    virtual void Changed();
    void Progress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& rect,
                  const std::string& message);

private:
    bool transparent_ = false;
};

}  // namespace zelvora
