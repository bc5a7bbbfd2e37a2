// Reading a GIF: the header, the block loop, frames with their extensions, and the trailer.
#include "zelvora/imaging/gifimage.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "gif/lzw.h"
#include "gif/reader.h"
#include "zelvora/bytes.h"

namespace zelvora {

TGIFRenderFlags DefaultRenderFlags = 0x060F;
bool PaletteDisplay = false;

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;  // '!'
constexpr uint8_t kImageSeparator = 0x2C;       // ','
constexpr uint8_t kTrailer = 0x3B;              // ';'

[[noreturn]] void PrematureEnd() { throw GIFException("Premature end of data"); }

// Reads data sub-blocks as text lines up to a zero length or the end of the stream.
// What the memory allocator spends on each block it hands out, besides the bytes asked for.
constexpr uint64_t kAllocationOverhead = 32;

// Each sub-block is a length byte followed by that many bytes. A zero length or the end of the
// stream (a negative value) ends the text.
void ReadTextBlocks(TGIFImage& image, TGIFReader& reader, std::vector<std::string>& lines) {
    for (;;) {
        int length = reader.ReadByte();
        if (length <= 0) return;
        // Memory is charged before the string is allocated. Lines of up to 15 bytes cost only the
        // string object; longer ones also cost their bytes plus the allocator overhead, so a
        // 40-byte line costs sizeof(std::string) + 72.
        image.ReserveMemory(sizeof(std::string) + (length > 15 ? uint64_t(length) + kAllocationOverhead : 0));
        std::string line(size_t(length), '\0');
        reader.ReadFixed(reinterpret_cast<uint8_t*>(line.data()), size_t(length));
        lines.push_back(std::move(line));
    }
}

// The extension kinds by label. Application extensions are refined by their block size and
// identifier, peeked from the stream (the reader's position is kept).
std::unique_ptr<TGIFExtension> CreateExtension(uint8_t label, TGIFReader& reader, TGIFSubImage& frame) {
    // The graphic control, comment and text labels map directly to a type, the application label
    // goes on to the identifier check below, and any other label ends the load with an exception.
    switch (label) {
        case TGIFGraphicControlExtension::kLabel: return std::make_unique<TGIFGraphicControlExtension>(frame);
        case TGIFCommentExtension::kLabel: return std::make_unique<TGIFCommentExtension>(frame);
        case TGIFTextExtension::kLabel: return std::make_unique<TGIFTextExtension>(frame);
        case TGIFApplicationExtension::kLabel: break;
        default: throw GIFException("Unknown extension type");
    }
    // reader stands on the block-size byte. Only an 11-byte identifier can name the loop
    // extension; every other block (short ones fail when they are read) is kept raw.
    int64_t start = reader.Position();
    uint8_t block[12];
    bool loop = false;
    // The 12 bytes peeked are the block-size byte and an 11-byte identifier. A shorter read leaves
    // loop false.
    if (reader.Read(block, 12) == 12 && block[0] == 11) {
        loop = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0;
    }
    // The position goes back to the block-size byte, so the chosen extension reads the whole block
    // itself.
    reader.Seek(start);
    if (loop) return std::make_unique<TGIFAppExtNSLoop>(frame);
    return std::make_unique<TGIFUnknownAppExtension>(frame);
}

}  // namespace

// --- items -------------------------------------------------------------------------------

void TGIFItem::Warning(TGIFSeverity severity, const std::string& message) const {
    image_->Warning(severity, message);
}

TColor TGIFColorMap::Color(int index) const {
    // Indices outside the table give black instead of failing.
    if (index < 0 || index >= Count()) return clBlack;
    const TGIFColor& c = colors_[size_t(index)];
    return RGB(c.Red, c.Green, c.Blue);
}

TPalette TGIFColorMap::ExportPalette() const {
    constexpr uint8_t kNoCollapse = 0x04;
    TPalette palette;
    palette.reserve(colors_.size());
    for (const TGIFColor& c : colors_) palette.push_back(TPaletteEntry{c.Red, c.Green, c.Blue, kNoCollapse});
    return palette;
}

void TGIFColorMap::LoadFromStream(TGIFReader& reader, int count) {
    // The buffer holds the largest possible table: callers pass 2 << (Packed & 7), which is at
    // most 2 << 7 = 256 entries.
    uint8_t bytes[256 * 3];
    reader.ReadFixed(bytes, size_t(count) * 3);
    colors_.resize(size_t(count));
    for (int i = 0; i < count; ++i) colors_[size_t(i)] = TGIFColor{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    sorted_ = false;
}

void TGIFHeader::Clear() {
    Version.clear();
    Width = Height = 0;
    Packed = BackgroundColorIndex = AspectRatio = 0;
    ColorMap.Clear();
}

void TGIFHeader::LoadFromStream(TGIFReader& reader) {
    auto isSignature = [](const uint8_t* b) {
        return std::toupper(b[0]) == 'G' && std::toupper(b[1]) == 'I' && std::toupper(b[2]) == 'F';
    };
    int64_t start = reader.Position();
    uint8_t signature[6];
    reader.ReadFixed(signature, 6);
    // When the signature is not found at the start, it is looked for once more 4 bytes further on.
    if (!isSignature(signature)) {
        reader.Seek(start + 4);
        reader.ReadFixed(signature, 6);
        if (!isSignature(signature)) throw GIFException("Invalid GIF signature");
    }
    // The version is the three bytes after "GIF".
    Version.assign(reinterpret_cast<const char*>(signature) + 3, 3);
    uint8_t screen[7];
    reader.ReadFixed(screen, 7);
    Width = GetLE16(screen);
    Height = GetLE16(screen + 2);
    Packed = screen[4];
    BackgroundColorIndex = screen[5];
    AspectRatio = screen[6];
    // The global table is present only when the top bit is set. Its size is 2 << n, so n = 0 gives
    // 2 entries and n = 7 gives 256.
    if (Packed & 0x80) ColorMap.LoadFromStream(reader, 2 << (Packed & 0x07));
}

TGIFExtension::TGIFExtension(TGIFSubImage& subImage) : TGIFItem(subImage.Image()), subImage_(&subImage) {}

void TGIFExtension::ReadIntroducer(TGIFReader& reader) {
    uint8_t head[2];
    reader.ReadFixed(head, 2);
    if (head[0] != kExtensionIntroducer) throw GIFException("Invalid extension introducer");
    // A label mismatch means the wrong extension object was created for this block, not that the
    // file is bad.
    if (head[1] != Label()) throw GIFException("Internal error: Extension Instance does not match Extension Label");
}

void TGIFGraphicControlExtension::LoadFromStream(TGIFReader& reader) {
    ReadIntroducer(reader);
    // The body is zeroed so that a short read gives zero fields and a warning instead of an
    // exception.
    uint8_t body[6] = {};
    if (reader.Read(body, 6) < 6) Warning(gsWarning, "Premature end of data");
    BlockSize = body[0];
    Packed = body[1];
    Delay = GetLE16(body + 2);
    TransparentColorIndex = body[4];
    Terminator = body[5];
    // This must happen before the frame descriptor is read, because TGIFSubImage::LoadFromStream
    // uses transparent_ to pick the fill byte.
    if (Transparent()) SubImage().transparent_ = true;
}

void TGIFCommentExtension::LoadFromStream(TGIFReader& reader) {
    ReadIntroducer(reader);
    ReadTextBlocks(Image(), reader, Text);
}

void TGIFTextExtension::LoadFromStream(TGIFReader& reader) {
    ReadIntroducer(reader);
    uint8_t head[13];
    reader.ReadFixed(head, 13);
    BlockSize = head[0];
    Left = GetLE16(head + 1);
    Top = GetLE16(head + 3);
    GridWidth = GetLE16(head + 5);
    GridHeight = GetLE16(head + 7);
    CellWidth = head[9];
    CellHeight = head[10];
    ForegroundColorIndex = head[11];
    BackgroundColorIndex = head[12];
    ReadTextBlocks(Image(), reader, Text);
}

void TGIFApplicationExtension::LoadFromStream(TGIFReader& reader) {
    ReadIntroducer(reader);
    int size = reader.ReadByte();
    if (size < 0) PrematureEnd();
    // A size of 10 reads 8 identifier bytes and 2 authentication bytes; any larger size reads 8 +
    // 3, and bytes beyond 11 are skipped. For example, a size of 14 reads 11 bytes and skips 3.
    if (size < 10) throw GIFException("Unsupported Application Extension block size");
    uint8_t id[11];
    size_t idLength = size == 10 ? 10 : 11;
    reader.ReadFixed(id, idLength);
    Identifier.assign(reinterpret_cast<const char*>(id), 8);
    Authentication.assign(reinterpret_cast<const char*>(id) + 8, idLength - 8);
    for (int surplus = size - 11; surplus > 0; --surplus)
        if (reader.ReadByte() < 0) PrematureEnd();
    LoadData(reader);
}

void TGIFAppExtNSLoop::LoadData(TGIFReader& reader) {
    int size = reader.ReadByte();
    if (size < 0) PrematureEnd();
    if (size != 3) throw GIFException("Invalid GIF data");
    uint8_t body[4];
    reader.ReadFixed(body, 4);
    // The sub-block must hold 1, then a little-endian loop count, then a zero terminator.
    if (body[0] != 1 || body[3] != 0) throw GIFException("Invalid GIF data");
    Loops = GetLE16(body + 1);
}

void TGIFUnknownAppExtension::LoadData(TGIFReader& reader) {
    for (;;) {
        int length = reader.ReadByte();
        if (length <= 0) return;
        // Memory is charged before each block is allocated, so an oversized file fails before it
        // uses the memory.
        Image().ReserveMemory(sizeof(TGIFBlock) + uint64_t(length) + kAllocationOverhead);
        TGIFBlock block;
        block.Data.resize(size_t(length));
        reader.ReadFixed(block.Data.data(), size_t(length));
        Blocks.push_back(std::move(block));
    }
}

void TGIFTrailer::LoadFromStream(TGIFReader& reader) {
    int b = reader.ReadByte();
    // The end of the stream in place of the trailer is accepted silently; any other byte only
    // gives a warning.
    if (b >= 0 && b != kTrailer) Warning(gsWarning, "Invalid Image trailer");
}

// --- frames ------------------------------------------------------------------------------

void TGIFSubImage::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

TGIFSubImage::~TGIFSubImage() = default;

const TGIFColorMap& TGIFSubImage::ActiveColorMap() const {
    // A frame without its own table uses the global one from the header.
    return ColorMap.Empty() ? Image().Header().ColorMap : ColorMap;
}

int TGIFSubImage::TransparentColorIndex() const {
    // Without a graphic control extension, the index is 0, the delay 0 and the disposal dmNone.
    return graphicControl_ ? graphicControl_->TransparentColorIndex : 0;
}

uint16_t TGIFSubImage::Delay() const { return graphicControl_ ? graphicControl_->Delay : 0; }

int TGIFSubImage::Disposal() const { return graphicControl_ ? graphicControl_->Disposal() : dmNone; }

void TGIFSubImage::AddExtension(std::unique_ptr<TGIFExtension> extension) {
    // Only the first graphic control extension of a frame decides its transparency, delay and
    // disposal.
    if (!graphicControl_)
        if (auto* gce = dynamic_cast<const TGIFGraphicControlExtension*>(extension.get())) graphicControl_ = gce;
    Extensions.push_back(std::move(extension));
}

// Leaves the reader on the byte after the extensions (not consumed).
void TGIFSubImage::ReadExtensions(TGIFReader& reader) {
    for (;;) {
        int b = reader.Peek();
        if (b < 0 || b == kImageSeparator || b == kTrailer) return;
        if (b != kExtensionIntroducer) {
            Warning(gsWarning, "Invalid extension introducer");
            return;
        }
        // The start is kept so the extension can reread the introducer and label that
        // ReadIntroducer checks.
        int64_t start = reader.Position();
        reader.Advance(1);
        int label = reader.ReadByte();
        if (label < 0) PrematureEnd();
        auto extension = CreateExtension(uint8_t(label), reader, *this);
        // The same fixed amount is charged for every extension, whatever its kind.
        Image().ReserveMemory(sizeof(TGIFApplicationExtension) + sizeof(void*) + kAllocationOverhead);
        reader.Seek(start);
        extension->LoadFromStream(reader);
        AddExtension(std::move(extension));
    }
}

void TGIFSubImage::LoadFromStream(TGIFReader& reader) {
    ReadExtensions(reader);
    int next = reader.Peek();
    // A zero byte counts as the end of the frame as well, leaving a frame that holds only
    // extensions.
    if (next < 0 || next == kTrailer || next == 0) return;  // a frame of extensions only

    uint8_t descriptor[10];
    reader.ReadFixed(descriptor, 10);
    hasDescriptor_ = true;
    Left = GetLE16(descriptor + 1);
    Top = GetLE16(descriptor + 3);
    Width = GetLE16(descriptor + 5);
    Height = GetLE16(descriptor + 7);
    Packed = descriptor[9];
    // A zero width or height is replaced by the screen's size, with a warning.
    if (Width == 0 || Height == 0) {
        Width = Image().Header().Width;
        Height = Image().Header().Height;
        Warning(gsWarning, "Image exceeds Logical Screen size");
    }
    if (Packed & 0x80) ColorMap.LoadFromStream(reader, 2 << (Packed & 0x07));

    // Both sizes are 16-bit, so the product can reach about 4.29 billion and is computed in
    // size_t.
    size_t size = size_t(Width) * Height;
    if (size == 0) {  // a zero-sized frame on a zero-sized screen: its data is still read
        DecodeFrameData(reader, nullptr, 0, 0, Interlaced(), 0, *this);
        return;
    }
    // The frame's pixels are charged against both limits before any allocation, which throws early
    // for oversized frames.
    Image().ReservePixels(*this);
    // Filling with the transparent index makes pixels that the data never reaches show as
    // transparent.
    uint8_t fill = transparent_ ? uint8_t(TransparentColorIndex()) : 0;
    // Zero-filled memory comes from calloc: the system hands out untouched pages lazily.
    data_.reset(static_cast<uint8_t*>(fill == 0 ? std::calloc(size, 1) : std::malloc(size)));
    if (!data_) throw EOutOfResources();
    if (fill != 0) std::memset(data_.get(), fill, size);
    DecodeFrameData(reader, data_.get(), Width, Height, Interlaced(), fill, *this);
}

// --- the image ---------------------------------------------------------------------------

TGIFImage::TGIFImage() : header_(*this), renderFlags_(DefaultRenderFlags) {}

TGIFImage::~TGIFImage() = default;

void TGIFImage::Warning(TGIFSeverity severity, const std::string& message) {
    if (OnWarning) OnWarning(*this, severity, message);
}

void TGIFImage::Clear() {
    images_.clear();
    header_.Clear();
    // The memory count starts again from zero for each load, because every frame it covered is
    // gone.
    memoryBytes_ = 0;
    DropCaches();
}

std::string TGIFImage::LimitText(uint64_t limit) {
    constexpr uint64_t kMiB = uint64_t(1) << 20, kGiB = uint64_t(1) << 30;
    // For example, 2^31 gives "2 GiB", and 3 MiB plus 1 byte gives a plain byte count.
    if (limit % kGiB == 0) return std::to_string(limit / kGiB) + " GiB";
    if (limit % kMiB == 0) return std::to_string(limit / kMiB) + " MiB";
    return std::to_string(limit) + " bytes";
}

uint64_t TGIFImage::DefaultMemoryLimit() {
    long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // Half of physical memory is used, but never less than kMaxPixelBytes; if sysconf fails, the
    // floor applies.
    uint64_t half = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 2 : 0;
    return std::max(half, kMaxPixelBytes);
}

void TGIFImage::ReserveMemory(uint64_t bytes) {
    // The check compares memoryBytes_ with MemoryLimit - bytes so the sum cannot overflow. With a
    // limit of 100, 90 used and 20 asked for, 90 > 80 throws.
    if (bytes > MemoryLimit || memoryBytes_ > MemoryLimit - bytes)
        throw GIFException(Format("GIF data needs more than %s of memory", {LimitText(MemoryLimit)}));
    memoryBytes_ += bytes;
}

void TGIFImage::ReservePixels(const TGIFSubImage& frame) {
    // The frame's bitmap rows are padded to 4 bytes; count what that bitmap will need.
    uint64_t bytes = RowStride(frame.Width, 8) * frame.Height;
    if (bytes > PixelLimit)
        throw GIFException(Format("GIF frame of %d x %d pixels needs more than %s",
                                  {std::to_string(frame.Width), std::to_string(frame.Height), LimitText(PixelLimit)}));
    ReserveMemory(bytes);
}

void TGIFImage::LoadFromStream(TStream& stream) {
    Clear();
    {
        TGIFReader reader(stream);
        header_.LoadFromStream(reader);
        for (;;) {
            int b = reader.Peek();
            // Zero bytes between blocks are skipped.
            while (b == 0) {
                reader.Advance(1);
                b = reader.Peek();
            }
            if (b < 0 || b == kTrailer) break;
            // An unknown block ends the read with a warning; the frames read so far are kept.
            if (b != kExtensionIntroducer && b != kImageSeparator) {
                Warning(gsWarning, "Unknown GIF block type");
                break;
            }
            ReserveMemory(sizeof(TGIFSubImage) + kAllocationOverhead);
            auto frame = std::make_unique<TGIFSubImage>(*this);
            frame->LoadFromStream(reader);
            images_.push_back(std::move(frame));
        }
        // The trailer is checked after the block loop stops, whether it stopped at a trailer, at
        // the end or at an unknown block.
        TGIFTrailer(*this).LoadFromStream(reader);
    }
    Changed();
}

std::optional<uint16_t> TGIFImage::LoopCount() const {
    // The first loop extension found in any frame decides the count.
    for (const auto& frame : images_)
        for (const auto& extension : frame->Extensions)
            if (auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(extension.get())) return loop->Loops;
    return std::nullopt;
}

}  // namespace zelvora
