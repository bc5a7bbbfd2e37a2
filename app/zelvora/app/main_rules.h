// The main window's rules that need no window: titles and save names, the colour readout, and
// the arithmetic of the status bar's owner-drawn panels.
#pragma once

#include <string>
#include <vector>

#include "zelvora/imaging/graphic.h"

namespace zelvora {

inline constexpr const char* kProductTitle = "Zelvora 1.0Beta";
inline constexpr const char* kInitialTitle = "Zelvora 1.0Beta [Quenbrooke]";
inline constexpr const char* kInitialSaveName = "Quenbrooke.rgn";

// "Zelvora 1.0Beta [" + the picture's full path + "]".
std::string TitleForPicture(const std::string& fullPath);
// The picture's name without its folder, its extension replaced by ".rgn" (logo.gif: logo.rgn).
std::string SaveNameForPicture(const std::string& path);

// A colour value as plain 0x00BBGGRR: a system colour (top bit set) becomes its current colour,
// a palette-relative one (high byte 0x02) its RGB.
TColor PlainColor(TColor color);
// "RGB (r,g,b)" for a colour value.
std::string ColorReadout(TColor color);

struct TPanelRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TPanelRect&) const = default;
};

// Panel 0: the black frame along the panel shrunk by 2, and the swatch inside it (shrunk by 1
// more), outlined and filled in the transparent colour.
struct TSwatchLayout {
    TPanelRect Frame;
    TPanelRect Fill;
};
TSwatchLayout SwatchLayout(const TPanelRect& panel);

// Panel 2: the navy blocks of a scan's progress (none while max is 0). Each block's rectangle
// covers columns Left to Right - 1 and rows Top to Bottom - 1.
std::vector<TPanelRect> ProgressBlocks(const TPanelRect& panel, int position, int max);

}  // namespace zelvora
