/*
 * Pure helpers for the main window: a title and a suggested save name from a picture path, the
 * flattening of TColor values to plain RGB, and the rectangle arithmetic for the status bar's
 * swatch and progress blocks.
 */
#include "zelvora/app/main_rules.h"

#include <cstdio>

#include "zelvora/region/region_file.h"

namespace zelvora {

std::string TitleForPicture(const std::string& fullPath) {
    return std::string(kProductTitle) + " [" + fullPath + "]";
}

std::string SaveNameForPicture(const std::string& path) {
    // Only '/' separates; "/x/archive.tar.jpeg" passes "archive.tar.jpeg" on.
    size_t slash = path.find_last_of('/');
    return SuggestedRegionFileName(slash == std::string::npos ? path : path.substr(slash + 1));
}

TColor PlainColor(TColor color) {
    // The high bit marks a system colour, indexed by the low byte; unknown indexes read as mid
    // grey.
    if (color & 0x80000000u) {
        // The system colours the program meets: the window background and text.
        switch (color & 0xFF) {
        case 5: return RGB(255, 255, 255);   // window
        case 8: return RGB(0, 0, 0);         // window text
        case 15: return RGB(212, 208, 200);  // button face
        default: return RGB(128, 128, 128);
        }
    }
    // This drops the top byte, such as the palette-relative flag.
    return color & 0x00FFFFFFu;
}

std::string ColorReadout(TColor color) {
    TColor c = PlainColor(color);
    char text[32];
    std::snprintf(text, sizeof text, "RGB (%u,%u,%u)", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
}

TSwatchLayout SwatchLayout(const TPanelRect& panel) {
    TPanelRect frame{panel.Left + 2, panel.Top + 2, panel.Right - 2, panel.Bottom - 2};
    TPanelRect fill{frame.Left + 1, frame.Top + 1, frame.Right - 1, frame.Bottom - 1};
    return {frame, fill};
}

std::vector<TPanelRect> ProgressBlocks(const TPanelRect& panel, int position, int max) {
    std::vector<TPanelRect> blocks;
    if (max <= 0) return blocks;
    TPanelRect r{panel.Left + 2, panel.Top + 2, panel.Right - 2, panel.Bottom - 2};
    // The 64-bit product cannot overflow and truncates; a width of 300 at 50 of 100 fills 150.
    long long filled = (long long)(r.Right - r.Left) * position / max;
    // Blocks are 8 wide every 10, each kept only if its end stays below filled; 150 gives k = 0 to
    // 14.
    for (int k = 0; 10LL * k + 8 < filled; ++k) blocks.push_back({r.Left + 10 * k, r.Top, r.Left + 10 * k + 8, r.Bottom});
    return blocks;
}

}  // namespace zelvora
