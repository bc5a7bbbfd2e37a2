// TMetafile: Windows and enhanced metafiles. They load (the headers are checked) but never
// become a bitmap.
#pragma once

#include <vector>

#include "zelvora/imaging/graphic.h"

namespace zelvora {

class TMetafile : public TGraphic {
public:
    const char* ClassName() const override { return "TMetafile"; }
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    bool Empty() const override { return data_.empty(); }
    // Size in pixels at 96 per inch (from the header's size in 0.01 mm).
    int Width() const override;
    int Height() const override;
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    void LoadFromStream(TStream& stream) override;

    bool Enhanced() const { return enhanced_; }
    // Size in 0.01 mm.
    int MMWidth() const { return mmWidth_; }
    int MMHeight() const { return mmHeight_; }
    const std::vector<uint8_t>& Data() const { return data_; }
    // A placeable Windows metafile's bounding box, in the metafile's own units.
    const TRect& Bounds() const { return bounds_; }

private:
    std::vector<uint8_t> data_;
    bool enhanced_ = false;
    int mmWidth_ = 0, mmHeight_ = 0;
    TRect bounds_;
};

}  // namespace zelvora
