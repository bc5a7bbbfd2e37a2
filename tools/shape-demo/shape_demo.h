// The shape demo's window: a form shaped by region data through TqlxRegionInline, the road the
// preview window takes. Its client area reaches as far right and down as the region's bounding
// rectangle, any point of the shape drags it, and a key or the close box ends it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelvora/components/region_inline.h"

namespace zelvora {

class TShapeDemoForm : public TForm {
public:
    // Raises Exception when the bytes are no region data.
    TShapeDemoForm(TComponent* owner, const std::vector<uint8_t>& regionData, TFormBorderStyle style);
    const char* ClassName() const override { return "TShapeDemoForm"; }

    TqlxRegionInline& RegionInline() const { return *region_; }

protected:
    void WndProc(TMessage& message) override;

private:
    TqlxRegionInline* region_;
};

// "none", "dialog" or "tool"; false for anything else.
bool ParseDemoStyle(const std::string& text, TFormBorderStyle& style);

}  // namespace zelvora
