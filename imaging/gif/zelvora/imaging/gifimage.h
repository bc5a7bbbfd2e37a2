// GIFImage: TGIFImage reads a GIF87a/GIF89a file completely (header, every frame with its
// extensions, all pixel data decoded at once) and becomes a bitmap on request.
//
// The object tree follows the file: a header with the logical screen and the global colour
// map, then the frames (TGIFSubImage), each with the extensions that preceded it. Every frame
// keeps its pixel indices, one byte per pixel, rows top-down; its bitmap (8 bits per pixel with
// the frame's palette) and transparency mask are made on first request and kept.
//
// Conversion to a bitmap uses the first frame only. An animator finds everything it needs on
// the frames: offsets, size, delay, disposal method, transparency mask, and the image's loop
// count.
//
// Limits: a frame whose pixels would need more than PixelLimit (1 GiB) is refused with a
// GIFException before anything is allocated; so is a logical screen whose display-depth bitmap
// would exceed it when that bitmap is needed. Everything a file makes the reader keep (frame
// pixels, extension data, and the bookkeeping of each frame, extension and data block) counts
// against MemoryLimit, half the machine's physical memory: a long animation reads, a file
// that only grows memory is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/graphic.h"

namespace zelvora {

class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

// --- module-wide settings ----------------------------------------------------------------

using TGIFRenderFlags = uint16_t;
constexpr TGIFRenderFlags rfAsync = 1 << 0;        // an animation painter runs in its own thread
constexpr TGIFRenderFlags rfTransparent = 1 << 1;  // drawing leaves transparent pixels unpainted
constexpr TGIFRenderFlags rfAnimate = 1 << 2;      // several frames are animated when drawn
constexpr TGIFRenderFlags rfPaintDirect = 1 << 6;  // a painter draws straight onto the destination
constexpr TGIFRenderFlags rfTile = 1 << 8;         // drawing tiles instead of stretching
constexpr TGIFRenderFlags rfDither = 1 << 9;       // frames are dithered to the 216-colour cube
constexpr TGIFRenderFlags rfAutoDither = 1 << 10;  // ... but only on a palette display
// Bits 3, 4, 5 and 7 belong to the animation painter.

// Copied into every new image's RenderFlags.
extern TGIFRenderFlags DefaultRenderFlags;  // 0x060F at start-up
// True when the display shows 8 bits per pixel or fewer; set when the module registers
// (false here: the display is true-colour). Tests may set it.
extern bool PaletteDisplay;

// The fixed palette used for dithering: entry 36*r + 6*g + b is (51*r, 51*g, 51*b).
const TPalette& GIFCubePalette();

// --- items -------------------------------------------------------------------------------

class TGIFImage;
class TGIFSubImage;
class TGIFReader;  // the buffered byte source the items read from (gif/reader.h)

enum TGIFSeverity { gsInfo, gsWarning, gsError };
using TGIFWarningEvent =
    std::function<void(TGIFImage& sender, TGIFSeverity severity, const std::string& message)>;

// Everything read from a GIF knows the image it belongs to and reports non-fatal problems to it.
class TGIFItem {
public:
    explicit TGIFItem(TGIFImage& image) : image_(&image) {}
    virtual ~TGIFItem() = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    TGIFImage& Image() const { return *image_; }
    virtual void LoadFromStream(TGIFReader& reader) = 0;
    void Warning(TGIFSeverity severity, const std::string& message) const;

private:
    TGIFImage* image_;
};

struct TGIFColor {
    uint8_t Red = 0, Green = 0, Blue = 0;
    bool operator==(const TGIFColor&) const = default;
};

// A colour table as stored: red, green, blue triplets in file order.
class TGIFColorMap {
public:
    int Count() const { return int(colors_.size()); }
    bool Empty() const { return colors_.empty(); }
    const TGIFColor& operator[](int index) const { return colors_[size_t(index)]; }
    // Colour of an index as a TColor; indices beyond the table are black.
    TColor Color(int index) const;
    bool Sorted() const { return sorted_; }
    // The table as a palette (entries flagged not to be collapsed).
    TPalette ExportPalette() const;
    // Reads count entries ("Premature end of data" when the stream has fewer).
    void LoadFromStream(TGIFReader& reader, int count);
    void Clear() { colors_.clear(); sorted_ = false; }

private:
    std::vector<TGIFColor> colors_;
    bool sorted_ = false;
};

// The header and logical screen descriptor, with the global colour map.
class TGIFHeader : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    void LoadFromStream(TGIFReader& reader) override;
    void Clear();

    std::string Version;  // three characters as stored, not checked
    uint16_t Width = 0, Height = 0;
    uint8_t Packed = 0;  // bit 7 global map, bits 4-6 colour resolution, bit 3 sorted, bits 0-2 size
    uint8_t BackgroundColorIndex = 0;
    uint8_t AspectRatio = 0;
    TGIFColorMap ColorMap;
};

class TGIFExtension : public TGIFItem {
public:
    TGIFExtension(TGIFSubImage& subImage);
    virtual uint8_t Label() const = 0;
    TGIFSubImage& SubImage() const { return *subImage_; }

protected:
    // Reads the introducer and label and checks them against this kind.
    void ReadIntroducer(TGIFReader& reader);

private:
    TGIFSubImage* subImage_;
};

enum TGIFDisposal { dmNone = 0, dmNoDisposal = 1, dmBackground = 2, dmPrevious = 3 };

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static constexpr uint8_t kLabel = 0xF9;
    uint8_t Label() const override { return kLabel; }
    void LoadFromStream(TGIFReader& reader) override;

    bool Transparent() const { return (Packed & 0x01) != 0; }
    // Disposal method, bits 2-4 of the packed byte (values above 3 are kept as stored).
    int Disposal() const { return (Packed >> 2) & 0x07; }

    uint8_t BlockSize = 0;
    uint8_t Packed = 0;
    uint16_t Delay = 0;  // in 1/100 s
    uint8_t TransparentColorIndex = 0;
    uint8_t Terminator = 0;
};

class TGIFCommentExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static constexpr uint8_t kLabel = 0xFE;
    uint8_t Label() const override { return kLabel; }
    void LoadFromStream(TGIFReader& reader) override;
    std::vector<std::string> Text;  // one line per data sub-block
};

class TGIFTextExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static constexpr uint8_t kLabel = 0x01;
    uint8_t Label() const override { return kLabel; }
    void LoadFromStream(TGIFReader& reader) override;

    uint8_t BlockSize = 0;
    uint16_t Left = 0, Top = 0, GridWidth = 0, GridHeight = 0;
    uint8_t CellWidth = 0, CellHeight = 0;
    uint8_t ForegroundColorIndex = 0, BackgroundColorIndex = 0;
    std::vector<std::string> Text;  // one line per data sub-block
};

class TGIFApplicationExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static constexpr uint8_t kLabel = 0xFF;
    uint8_t Label() const override { return kLabel; }
    // Introducer, label, block size and identifier, then the kind's data.
    void LoadFromStream(TGIFReader& reader) override;

    std::string Identifier;      // 8 characters
    std::string Authentication;  // 3 bytes (2 with a 10-byte block)

protected:
    virtual void LoadData(TGIFReader& reader) = 0;
};

// "NETSCAPE2.0" / "ANIMEXTS1.0": how often an animation repeats (0: for ever).
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    uint16_t Loops = 0;

protected:
    void LoadData(TGIFReader& reader) override;
};

// One data sub-block as stored.
struct TGIFBlock {
    std::vector<uint8_t> Data;
    uint8_t Size() const { return uint8_t(Data.size()); }
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    std::vector<TGIFBlock> Blocks;

protected:
    void LoadData(TGIFReader& reader) override;
};

using TGIFExtensionList = std::vector<std::unique_ptr<TGIFExtension>>;

// One frame: image descriptor, local colour map, pixel indices and the extensions before it.
class TGIFSubImage : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    ~TGIFSubImage() override;
    void LoadFromStream(TGIFReader& reader) override;

    // Image descriptor.
    uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    uint8_t Packed = 0;  // bit 7 local map, bit 6 interlaced, bit 5 sorted, bits 0-2 size
    bool Interlaced() const { return (Packed & 0x40) != 0; }
    // False for a frame made only of extensions.
    bool HasDescriptor() const { return hasDescriptor_; }

    TGIFColorMap ColorMap;  // local map; empty when the frame has none
    // The local map when it is not empty, else the global map.
    const TGIFColorMap& ActiveColorMap() const;
    TGIFExtensionList Extensions;
    // The first graphic control extension among the frame's extensions, or none.
    const TGIFGraphicControlExtension* GraphicControlExtension() const { return graphicControl_; }
    // Set when any graphic control extension of the frame has its transparent flag.
    bool Transparent() const { return transparent_; }
    int TransparentColorIndex() const;
    uint16_t Delay() const;  // 1/100 s, 0 without a graphic control extension
    int Disposal() const;    // dmNone without a graphic control extension

    // Pixel indices, Width x Height bytes, rows top-down (null for an empty frame).
    const uint8_t* Data() const { return data_.get(); }
    bool Empty() const { return Width == 0 || Height == 0 || !data_; }

    // The frame's palette: the fixed cube when dithering, else the local map, else the
    // image's palette. May raise "No global or local color table defined".
    TPalette Palette() const;
    // The frame as an 8-bit bitmap with the frame's palette (made on first request).
    const TBitmap& Bitmap() const;
    // 1-bit mask, bit set at transparent pixels; null when nothing is transparent.
    const TBitmap* Mask() const;

private:
    friend class TGIFImage;
    friend class TGIFGraphicControlExtension;
    void AddExtension(std::unique_ptr<TGIFExtension> extension);
    void ReadExtensions(TGIFReader& reader);
    void Render() const;

    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], FreeDeleter> data_;
    bool hasDescriptor_ = false;
    bool transparent_ = false;
    const TGIFGraphicControlExtension* graphicControl_ = nullptr;
    mutable std::unique_ptr<TBitmap> bitmap_;
    mutable std::unique_ptr<TBitmap> mask_;
};

// Checks the byte after the last block.
class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    void LoadFromStream(TGIFReader& reader) override;
};

using TGIFImageList = std::vector<std::unique_ptr<TGIFSubImage>>;

// --- the image ---------------------------------------------------------------------------

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    const char* ClassName() const override { return "TGIFImage"; }

    void LoadFromStream(TStream& stream) override;
    void Clear();

    void AssignToBitmap(TBitmap& bitmap) const override;
    // Draws the first frame stretched into rect (or tiled with rfTile); with rfTransparent
    // transparent pixels are left unpainted.
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    bool Empty() const override { return images_.empty(); }
    int Width() const override { return header_.Width; }
    int Height() const override { return header_.Height; }
    // The size is the file's logical screen; it cannot be changed.
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    // The image's palette: the cube when dithering, else the global map, else the first
    // frame's palette; null without frames. May raise "No global or local color table defined".
    const TPalette* Palette() const override;

    const TGIFHeader& Header() const { return header_; }
    const TGIFImageList& Images() const { return images_; }
    // The loop extension's count, if the file has one.
    std::optional<uint16_t> LoopCount() const;

    // The converted picture (first frame on a white logical screen, or the first frame itself
    // when it covers the screen); null for an empty image. Made on first request.
    const TBitmap* Bitmap() const;

    TGIFRenderFlags RenderFlags() const { return renderFlags_; }
    // Changing the flags drops the cached bitmaps and palettes.
    void SetRenderFlags(TGIFRenderFlags flags);
    bool NeedsDither() const;

    TGIFWarningEvent OnWarning;
    void Warning(TGIFSeverity severity, const std::string& message);

    // Bytes of pixel memory one frame may use, and the bitmap of the logical screen. The
    // fuzz target lowers it to spend its time elsewhere than in filling huge frames.
    uint64_t PixelLimit = kMaxPixelBytes;
    // Bytes all that is read may take together (see the top of this file).
    uint64_t MemoryLimit = DefaultMemoryLimit();
    static uint64_t DefaultMemoryLimit();
    // Counts memory that reading keeps against MemoryLimit; raises GIFException beyond it.
    void ReserveMemory(uint64_t bytes);

private:
    friend class TGIFSubImage;
    void DropCaches();
    // "1 GiB", "64 MiB" or a number of bytes, for the messages.
    static std::string LimitText(uint64_t limit);
    // Counts a frame's pixel memory against PixelLimit.
    void ReservePixels(const TGIFSubImage& frame);

    TGIFHeader header_;
    TGIFImageList images_;
    TGIFRenderFlags renderFlags_;
    uint64_t memoryBytes_ = 0;
    mutable std::unique_ptr<TBitmap> bitmap_;
    mutable std::optional<TPalette> palette_;
    mutable bool paletteBusy_ = false;
};

}  // namespace zelvora
