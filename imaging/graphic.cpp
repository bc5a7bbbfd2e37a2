#include "zelvora/imaging/graphic.h"

#include "zelvora/imaging/bitmap.h"

namespace zelvora {

EWin32Error::EWin32Error(int code, const std::string& text)
    : Exception(Format("Win32 Error.  Code: %d.\n%s", {std::to_string(code), text})), ErrorCode(code) {}

void RaiseAssignError(const std::string& sourceClass, const std::string& targetClass) {
    throw EConvertError(Format("Cannot assign a %s to a %s", {sourceClass, targetClass}));
}

void TGraphic::Assign(const TGraphic& source) { source.AssignTo(*this); }

void TGraphic::AssignTo(TGraphic& target) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&target)) {
        AssignToBitmap(*bitmap);
        return;
    }
    RaiseAssignError(ClassName(), target.ClassName());
}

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
