/*
 * Gives graphics their shared default behaviour: Assign asks the source to convert itself, which
 * only bitmap targets accept, and then only through an overridden AssignToBitmap; other pairs
 * raise EConvertError naming both classes. Saving raises EInvalidGraphic, loading a file opens it
 * for reading and hands the stream to LoadFromStream, and change and progress notices go to
 * handlers only when set.
 */
#include "zelvora/imaging/graphic.h"

#include "zelvora/imaging/bitmap.h"

#include <iterator>

namespace zelvora {

// Colours without the system flag pass through unchanged.
TColor StandardSystemColor(TColor color) {
    if (!(color & kSystemColorFlag)) return color;
    // The platform's standard scheme, by system colour index (scroll bar, desktop, active
    // caption, ..., menu bar); index 25 is unused.
    static constexpr TColor kSystemColors[] = {
        RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
        RGB(0, 0, 0),       RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(10, 36, 106),
        RGB(212, 208, 200),
    };
    // Only the low byte picks the entry, and the table has 31 entries (indices 0 to 30), so a
    // flagged colour with index 40 gives clBlack.
    const unsigned index = color & 0xFF;
    return index < std::size(kSystemColors) ? kSystemColors[index] : clBlack;
}

EWin32Error::EWin32Error(int code, const std::string& text)
    : Exception(Format("Win32 Error.  Code: %d.\n%s", {std::to_string(code), text})), ErrorCode(code) {}

void RaiseAssignError(const std::string& sourceClass, const std::string& targetClass) {
    throw EConvertError(Format("Cannot assign a %s to a %s", {sourceClass, targetClass}));
}

// The source's class decides the conversion, not the target's.
void TGraphic::Assign(const TGraphic& source) { source.AssignTo(*this); }

void TGraphic::AssignTo(TGraphic& target) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&target)) {
        AssignToBitmap(*bitmap);
        return;
    }
    RaiseAssignError(ClassName(), target.ClassName());
}

// A graphic that does not override this cannot be assigned to a bitmap.
void TGraphic::AssignToBitmap(TBitmap& bitmap) const { RaiseAssignError(ClassName(), bitmap.ClassName()); }

void TGraphic::SaveToStream(TStream&) const { throw EInvalidGraphic(Format("Cannot save a %s", {ClassName()})); }

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::Changed() {
    if (OnChange) OnChange(*this);
}

void TGraphic::Progress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& rect,
                        const std::string& message) {
    if (OnProgress) OnProgress(*this, stage, percentDone, redrawNow, rect, message);
}

}  // namespace zelvora
