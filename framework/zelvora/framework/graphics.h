// Colours and fonts of controls.
//
// Colours are 0x00BBGGRR values (imaging/graphic.h). A value with the top bit set names a
// system colour by index (clBtnFace is 0x8000000F); ColorToRGB turns it into the current plain
// colour, taken from the application's palette. A value with high byte 0x02 is palette-relative
// RGB and stands for its plain RGB colour. Form files store colours by name where they have one
// (ColorIdents), else as numbers.
//
// A font is a face name, a size in points, a colour and a style. The faces of the original
// platform map to what Linux has: "MS Sans Serif" is the system's user-interface font, "Comic
// Sans MS" is Comic Neue where installed, else the system's substitute.
#pragma once

#include <QColor>
#include <QFont>
#include <functional>
#include <string>

#include "zelvora/framework/properties.h"
#include "zelvora/imaging/graphic.h"

namespace zelvora {

constexpr TColor clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
                 clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
                 clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF,
                 clAqua = 0xFFFF00;
constexpr TColor clSystemColor = 0x80000000;
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3,
                 clMenu = clSystemColor | 4, clWindow = clSystemColor | 5, clWindowFrame = clSystemColor | 6,
                 clMenuText = clSystemColor | 7, clWindowText = clSystemColor | 8,
                 clCaptionText = clSystemColor | 9, clActiveBorder = clSystemColor | 10,
                 clInactiveBorder = clSystemColor | 11, clAppWorkSpace = clSystemColor | 12,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16, clGrayText = clSystemColor | 17,
                 clBtnText = clSystemColor | 18, clInactiveCaptionText = clSystemColor | 19,
                 clBtnHighlight = clSystemColor | 20, cl3DDkShadow = clSystemColor | 21,
                 cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23, clInfoBk = clSystemColor | 24;

// Names of the colours above, for form files.
const TIdentMap& ColorIdents();
// The plain 0x00BBGGRR colour a colour value stands for now.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = uint32_t;  // bit i for TFontStyle i
const TEnumNames& FontStyleNames();

struct TFont {
    std::string Name = "MS Sans Serif";
    int32_t Size = 8;  // points
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    bool operator==(const TFont&) const = default;
};

QFont ToQFont(const TFont& font);

// Publishes the font as "Font.Name", "Font.Size", "Font.Color" and "Font.Style", each stored
// when it differs from the default; changed runs after every change.
void PublishFont(TPropertyList& properties, TFont& font, std::function<void()> changed);

}  // namespace zelvora
