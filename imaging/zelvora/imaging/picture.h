// The picture holder and the registries that map a file extension or a clipboard format to
// a graphic kind.
//
// The format registry is made on first use with the built-in rows (metafiles, icons,
// bitmaps), then the picture modules append theirs in a fixed order (GIF, then JPEG; see
// modules.cpp). A later registration of an extension wins over an earlier one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zelvora/imaging/graphic.h"

namespace zelvora {

// A graphic kind: its class name and how to construct one.
struct TGraphicClass {
    const char* ClassName;
    std::unique_ptr<TGraphic> (*Create)();
};

template <class T>
TGraphicClass GraphicClassOf(const char* name) {
    return TGraphicClass{name, []() -> std::unique_ptr<TGraphic> { return std::make_unique<T>(); }};
}

struct TFileFormat {
    std::string Extension;  // lower-case, without the dot
    std::string Description;
    TGraphicClass GraphicClass;
    int DescriptionResource = 0;
};

class TFileFormatsList {
public:
    void Add(const std::string& extension, const std::string& description, const TGraphicClass& graphicClass);
    const TGraphicClass* Find(const std::string& extension) const;
    const std::vector<TFileFormat>& Rows() const { return rows_; }

private:
    std::vector<TFileFormat> rows_;
};

// The process's format list, built on first use.
TFileFormatsList& FileFormats();
void RegisterPictureFormat(const std::string& extension, const std::string& description,
                           const TGraphicClass& graphicClass);
const TGraphicClass* FindPictureFormat(const std::string& extension);

// Clipboard formats and the kinds that take them.
constexpr unsigned CF_BITMAP = 2;
constexpr unsigned CF_METAFILEPICT = 3;
constexpr unsigned CF_PALETTE = 9;
constexpr unsigned CF_ENHMETAFILE = 14;
struct TClipboardFormat {
    unsigned Format;
    TGraphicClass GraphicClass;
};
const std::vector<TClipboardFormat>& ClipboardFormats();
void RegisterClipboardFormat(unsigned format, const TGraphicClass& graphicClass);
// Registers a named clipboard format with the "system" and returns its number (0xC000 up,
// one number per distinct name).
unsigned RegisterClipboardFormatName(const std::string& name);

// The extension of a file name: the text after the last '.', unless a '\' or ':' (or, on
// this platform, a '/') follows that dot; empty otherwise. Without the dot.
std::string ExtractPictureExtension(const std::string& fileName);

// Makes bitmap the working bitmap of a loaded graphic: an icon is drawn onto a new white
// bitmap of its size; any other kind is assigned (a metafile raises the conversion error).
void ConvertToWorkingBitmap(const TGraphic& graphic, TBitmap& bitmap);

class TPicture {
public:
    TPicture() = default;
    ~TPicture();

    // Loads the file into a new graphic of the kind registered for its extension and makes
    // it this picture's graphic. On any error the previous graphic stays.
    void LoadFromFile(const std::string& fileName);
    void LoadPictureFile(const std::string& fileName) { LoadFromFile(fileName); }
    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

private:
    void Changed();

    std::unique_ptr<TGraphic> graphic_;
};

}  // namespace zelvora
