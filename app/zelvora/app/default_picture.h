// The picture the main window starts with: 15 grey outlines, the two words "ZEL" and "VORA"
// in 64 coloured layers, a silver bar and the engraved web address, on a 310 x 240 bitmap.
//
// The drawing goes through TPictureSurface, so a test can record every call; TQtPictureSurface
// draws onto a bitmap with QPainter.
#pragma once

#include <memory>
#include <string>

#include "zelvora/imaging/bitmap.h"

class QImage;
class QPainter;

namespace zelvora {

inline constexpr const char* kDefaultPictureFont = "Comic Neue";
inline constexpr const char* kWebAddress = "www.zelvora.invalid";
inline constexpr int kDefaultPictureWidth = 310;
inline constexpr int kDefaultPictureHeight = 240;

// The drawing operations the default picture uses. Colours arrive as given (palette-relative
// values keep their high byte 0x02). Text is drawn with a transparent background, x and y being
// the top-left corner of the text cell.
class TPictureSurface {
public:
    virtual ~TPictureSurface() = default;
    // One-pixel outline in pen on columns l and r - 1 and rows t and b - 1, the inside in brush.
    virtual void Rectangle(int l, int t, int r, int b, TColor pen, TColor brush) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    virtual void TextOut(int x, int y, const std::string& text, TColor color) = 0;
};

// The colour of layer n of the words: (255 - 2n, 50, (60 - n) mod 256), palette-relative.
TColor LayerColor(int n);
// R(v): the nearest integer, a half going to the even neighbour.
int RoundHalfEven(double v);

void DrawDefaultPicture(TPictureSurface& surface);

// Draws on a new white 32-bit image of the default picture's size.
class TQtPictureSurface : public TPictureSurface {
public:
    TQtPictureSurface();
    ~TQtPictureSurface() override;
    void Rectangle(int l, int t, int r, int b, TColor pen, TColor brush) override;
    void SetFontSize(int points) override;
    int TextWidth(const std::string& text) override;
    void TextOut(int x, int y, const std::string& text, TColor color) override;
    // The picture as a 24-bit bitmap; ends the drawing.
    TBitmap ToBitmap();

private:
    std::unique_ptr<QImage> image_;
    std::unique_ptr<QPainter> painter_;
};

// The default picture, drawn.
TBitmap MakeDefaultPicture();

// A Qt image's colours as a 24-bit bitmap (pictures from Qt: drawn ones, pasted ones).
TBitmap BitmapFromQImage(const QImage& image);

}  // namespace zelvora
