/*
 * Converts the framework's colour and font values to Qt ones and publishes a font's fields as
 * editable properties. A TColor is either an RGB value in its low 24 bits or, with the
 * clSystemColor flag, an index into the application palette resolved at call time through
 * SystemColor. ColorToRGB turns both kinds into RGB, and ToQColor builds on it. ColorIdents and
 * FontStyleNames hold the names the property list uses for colour values and style bits, and
 * PublishFont registers accessors that write straight into a TFont.
 */
#include "zelvora/framework/graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace zelvora {

// Built once on first call and returned by reference, so property entries can keep its address, as
// NamedInteger does.
const TIdentMap& ColorIdents() {
    static const TIdentMap names{
        {"clBlack", int32_t(clBlack)}, {"clMaroon", int32_t(clMaroon)}, {"clGreen", int32_t(clGreen)},
        {"clOlive", int32_t(clOlive)}, {"clNavy", int32_t(clNavy)}, {"clPurple", int32_t(clPurple)},
        {"clTeal", int32_t(clTeal)}, {"clGray", int32_t(clGray)}, {"clSilver", int32_t(clSilver)},
        {"clRed", int32_t(clRed)}, {"clLime", int32_t(clLime)}, {"clYellow", int32_t(clYellow)},
        {"clBlue", int32_t(clBlue)}, {"clFuchsia", int32_t(clFuchsia)}, {"clAqua", int32_t(clAqua)},
        {"clWhite", int32_t(clWhite)}, {"clScrollBar", int32_t(clScrollBar)},
        {"clBackground", int32_t(clBackground)}, {"clActiveCaption", int32_t(clActiveCaption)},
        {"clInactiveCaption", int32_t(clInactiveCaption)}, {"clMenu", int32_t(clMenu)},
        {"clWindow", int32_t(clWindow)}, {"clWindowFrame", int32_t(clWindowFrame)},
        {"clMenuText", int32_t(clMenuText)}, {"clWindowText", int32_t(clWindowText)},
        {"clCaptionText", int32_t(clCaptionText)}, {"clActiveBorder", int32_t(clActiveBorder)},
        {"clInactiveBorder", int32_t(clInactiveBorder)}, {"clAppWorkSpace", int32_t(clAppWorkSpace)},
        {"clHighlight", int32_t(clHighlight)}, {"clHighlightText", int32_t(clHighlightText)},
        {"clBtnFace", int32_t(clBtnFace)}, {"clBtnShadow", int32_t(clBtnShadow)},
        {"clGrayText", int32_t(clGrayText)}, {"clBtnText", int32_t(clBtnText)},
        {"clInactiveCaptionText", int32_t(clInactiveCaptionText)}, {"clBtnHighlight", int32_t(clBtnHighlight)},
        {"cl3DDkShadow", int32_t(cl3DDkShadow)}, {"cl3DLight", int32_t(cl3DLight)},
        {"clInfoText", int32_t(clInfoText)}, {"clInfoBk", int32_t(clInfoBk)},
    };
    return names;
}

namespace {

// Maps a system colour index to a role of the application palette. Several indices share one role,
// and any index outside the cases gives black. Without a QApplication a default QPalette is used,
// so conversion still works before the application exists.
QColor SystemColor(unsigned index) {
    QPalette p = qApp ? QApplication::palette() : QPalette();
    using R = QPalette::ColorRole;
    switch (index) {
    case 1: case 12: return p.color(QPalette::Dark);
    case 2: case 13: return p.color(R::Highlight);
    case 3: case 11: return p.color(R::Mid);
    case 4: case 5: return p.color(R::Base);
    case 6: case 21: return p.color(R::Shadow);
    case 9: case 14: return p.color(R::HighlightedText);
    case 7: case 8: return p.color(R::Text);
    case 10: case 0: case 15: return p.color(R::Button);
    case 16: return p.color(R::Dark);
    case 17: return p.color(QPalette::Disabled, R::Text);
    case 18: return p.color(R::ButtonText);
    case 19: return p.color(QPalette::Disabled, R::WindowText);
    case 20: return p.color(R::Light);
    case 22: return p.color(R::Midlight);
    case 23: return p.color(R::ToolTipText);
    case 24: return p.color(R::ToolTipBase);
    default: return QColor(Qt::black);
    }
}

}  // namespace

TColor ColorToRGB(TColor color) {
    if (color & clSystemColor) {
        // Only the low byte selects the palette entry; any other bits besides the flag are
        // ignored.
        QColor c = SystemColor(color & 0xFF);
        return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    }
    // Plain colours keep their red, green and blue bytes; the top byte is cleared.
    return color & 0xFFFFFF;
}

QColor ToQColor(TColor color) {
    TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

const TEnumNames& FontStyleNames() {
    static const TEnumNames names{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
    return names;
}

QFont ToQFont(const TFont& font) {
    // Starting from the platform's general font lets unset fields keep the system family and size.
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // "Comic Sans MS" gets a family list so Qt can fall back to the next family when one is
    // missing; "MS Sans Serif" and an empty name keep the system family.
    if (font.Name == "Comic Sans MS") {
        f.setFamilies({"Comic Neue", "Comic Sans MS", "cursive"});
    } else if (font.Name != "MS Sans Serif" && !font.Name.empty()) {
        f.setFamily(QString::fromStdString(font.Name));
    }
    // A size of zero or less keeps the system point size.
    if (font.Size > 0) f.setPointSize(font.Size);
    // Style is a bit set with one bit per TFontStyle value, matching the order of FontStyleNames.
    f.setBold(font.Style & (1u << fsBold));
    f.setItalic(font.Style & (1u << fsItalic));
    f.setUnderline(font.Style & (1u << fsUnderline));
    f.setStrikeOut(font.Style & (1u << fsStrikeOut));
    return f;
}

// Each accessor captures a pointer to font, so the TFont must outlive the property list. Each
// setter calls changed after writing, so the owner can reapply the font. A property counts as
// stored only when it differs from a default-constructed TFont.
void PublishFont(TPropertyList& p, TFont& font, std::function<void()> changed) {
    static const TFont kDefault;
    TFont* f = &font;
    p.NamedInteger("Font.Color", ColorIdents(), [f] { return int32_t(f->Color); },
                   [f, changed](int32_t v) { f->Color = TColor(v); changed(); },
                   [f] { return f->Color != kDefault.Color; });
    p.String("Font.Name", [f] { return f->Name; }, [f, changed](const std::string& v) { f->Name = v; changed(); },
             [f] { return f->Name != kDefault.Name; });
    p.Integer("Font.Size", [f] { return f->Size; }, [f, changed](int32_t v) { f->Size = v; changed(); },
              [f] { return f->Size != kDefault.Size; });
    p.Set("Font.Style", FontStyleNames(), [f] { return f->Style; },
          [f, changed](uint32_t v) { f->Style = v; changed(); }, [f] { return f->Style != kDefault.Style; });
}

}  // namespace zelvora
