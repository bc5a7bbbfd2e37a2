// Draws the splash picture (a turtle seen from above, 200 x 289, 8 bits per pixel) and makes
// its region with our own scanner (the top-left pixel's colour is transparent). Writes the
// splash window's text form with both: the picture as a bitmap file's bytes (Image1's
// "Picture.Data") and the region as region data after the storage signature
// (qlxRegionInline1's "Data").
//
//   zelvora-make-splash app/splash_form.zfm [--bmp OUT.bmp] [--rgn OUT.rgn]
//
// Change the drawing here, run it, and commit the form it wrote; a test checks that the
// committed form is what this program writes.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "zelvora/components/resource_inline.h"
#include "zelvora/imaging/bitmap.h"
#include "zelvora/region/region_file.h"
#include "zelvora/region/scanner.h"
#include "zelvora/stream.h"

namespace {

constexpr int kWidth = 200, kHeight = 289;

QImage Draw() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));  // transparent: the corner's colour
    QPainter p(&image);
    // No antialiasing: the picture keeps a handful of colours and exact edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor outline(20, 60, 30), skin(120, 150, 60), skinDark(80, 110, 40), shell(40, 110, 60),
        plate(70, 150, 80), cream(245, 240, 210);
    p.setPen(QPen(outline, 3));
    p.setBrush(skin);
    // Legs, head and tail under the shell.
    for (QPoint leg : {QPoint(28, 92), QPoint(172, 92), QPoint(32, 222), QPoint(168, 222)}) p.drawEllipse(leg, 20, 16);
    p.drawEllipse(QPoint(100, 34), 24, 28);
    QPainterPath tail;
    tail.moveTo(88, 250);
    tail.lineTo(100, 276);
    tail.lineTo(112, 250);
    tail.closeSubpath();
    p.drawPath(tail);
    p.setBrush(skinDark);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(90, 26), 4, 4);
    p.drawEllipse(QPoint(110, 26), 4, 4);
    // The shell with its plates.
    p.setPen(QPen(outline, 3));
    p.setBrush(shell);
    p.drawEllipse(QPoint(100, 156), 80, 100);
    p.setPen(QPen(outline, 2));
    p.setBrush(plate);
    auto hexagon = [&](QPoint c, int r) {
        QPolygon poly;
        for (auto [dx, dy] : {std::pair{-r, 0}, {-r / 2, -r}, {r / 2, -r}, {r, 0}, {r / 2, r}, {-r / 2, r}})
            poly << c + QPoint(dx, dy);
        p.drawPolygon(poly);
    };
    hexagon(QPoint(100, 100), 26);
    hexagon(QPoint(58, 130), 20);
    hexagon(QPoint(142, 130), 20);
    hexagon(QPoint(100, 222), 24);
    hexagon(QPoint(60, 214), 16);
    hexagon(QPoint(140, 214), 16);
    // The name plate the label sits on.
    p.setBrush(cream);
    p.drawRoundedRect(QRect(28, 166, 144, 28), 6, 6);
    p.end();
    return image;
}

// The picture as an 8-bit bitmap file: its colours become the palette.
std::vector<uint8_t> EightBitBitmapFile(const QImage& image) {
    QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> colors = indexed.colorTable();
    const uint32_t stride = (kWidth + 3) & ~3u, palette = 256 * 4, offset = 14 + 40 + palette;
    const uint32_t size = offset + stride * kHeight;
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    out.push_back('B');
    out.push_back('M');
    u32(size);
    u32(0);
    u32(offset);
    u32(40);
    u32(kWidth);
    u32(kHeight);  // bottom-up rows
    u16(1);
    u16(8);
    u32(0);
    u32(stride * kHeight);
    u32(3780);
    u32(3780);
    u32(256);
    u32(0);
    for (int i = 0; i < 256; ++i) {
        QRgb c = i < colors.size() ? colors[i] : 0;
        out.push_back(uint8_t(qBlue(c)));
        out.push_back(uint8_t(qGreen(c)));
        out.push_back(uint8_t(qRed(c)));
        out.push_back(0);
    }
    for (int y = kHeight - 1; y >= 0; --y) {
        const uchar* row = indexed.constScanLine(y);
        out.insert(out.end(), row, row + kWidth);
        out.insert(out.end(), stride - kWidth, 0);
    }
    return out;
}

std::vector<uint8_t> RegionOf(const std::vector<uint8_t>& bitmapFile) {
    zelvora::TMemoryStream stream;
    stream.Write(bitmapFile.data(), int64_t(bitmapFile.size()));
    stream.SetPosition(0);
    zelvora::TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    zelvora::TRegionScanner scanner;  // corner pixel, normal filter
    zelvora::HRGN region = scanner.GenerateRegion(bitmap);
    std::vector<uint8_t> bytes = zelvora::RegionToBytes(region);
    zelvora::DeleteObject(region);
    return bytes;
}

// A binary block of a text form: hex digits, 64 to a line.
void WriteBlock(std::ofstream& out, const std::vector<uint8_t>& bytes, const char* indent) {
    static const char digits[] = "0123456789ABCDEF";
    out << "{";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 32 == 0) out << "\n" << indent;
        out << digits[bytes[i] >> 4] << digits[bytes[i] & 15];
    }
    out << "}\n";
}

void WriteForm(std::ofstream& out, const std::vector<uint8_t>& bitmap, const std::vector<uint8_t>& region) {
    out << "// The splash and About window: the product picture in the shape of its region, on top, and\n"
           "// closed by its timer. Written by app/splash/make_splash.cpp (see the README): change the\n"
           "// drawing there and run it again rather than editing the picture or the region here.\n"
           "object SplashScreenForm: TSplashScreenForm\n"
           "  BorderStyle = bsNone\n"
           "  Caption = 'Zelvora 1.0Beta'\n"
           "  ClientWidth = 200\n"
           "  ClientHeight = 289\n"
           "  FormStyle = fsStayOnTop\n"
           "  Position = poScreenCenter\n"
           "  object Image1: TImage\n"
           "    Left = 0\n"
           "    Top = 0\n"
           "    AutoSize = True\n"
           "    Picture.Data = ";
    WriteBlock(out, bitmap, "      ");
    out << "  end\n"
           "  // A fixed box, room for the name in any substitute font: measuring the text would set up\n"
           "  // the fonts before the splash is on the screen.\n"
           "  object Label4: TLabel\n"
           "    Left = 35\n"
           "    Top = 173\n"
           "    Width = 130\n"
           "    Height = 16\n"
           "    AutoSize = False\n"
           "    Caption = 'Zelvora 1.0Beta'\n"
           "    Font.Color = clTeal\n"
           "    Font.Size = 8\n"
           "    Font.Style = [fsBold]\n"
           "    Transparent = True\n"
           "  end\n"
           "  object Timer1: TTimer\n"
           "    Enabled = True\n"
           "    Interval = 4000\n"
           "  end\n"
           "  object qlxRegionInline1: TqlxRegionInline\n"
           "    Active = True\n"
           "    LeftIndent = 0\n"
           "    TopIndent = 0\n"
           "    IncludeBorderIndent = True\n"
           "    AutoCreateRegionBorder = True\n"
           "    Data = ";
    // The storage signature as a short string (its length byte first), then the region data.
    const std::string_view signature = zelvora::TqlxResourceInline::kSignature;
    std::vector<uint8_t> data{uint8_t(signature.size())};
    data.insert(data.end(), signature.begin(), signature.end());
    data.insert(data.end(), region.begin(), region.end());
    WriteBlock(out, data, "      ");
    out << "  end\n"
           "end\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelvora-make-splash FORM.zfm [--bmp OUT.bmp] [--rgn OUT.rgn]\n");
        return 2;
    }
    std::vector<uint8_t> bitmap = EightBitBitmapFile(Draw());
    std::vector<uint8_t> region = RegionOf(bitmap);
    std::ofstream out(argv[1], std::ios::binary);
    WriteForm(out, bitmap, region);
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        const std::vector<uint8_t>& bytes = option == "--bmp" ? bitmap : region;
        std::ofstream file(argv[i + 1], std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return out ? 0 : 1;
}
