/*
 * Checks raw region bytes, sizes a teal form to their bounding box and hands the bytes to a
 * TqlxRegionInline that shapes it. WndProc reports client hits as caption hits, so dragging any
 * point of the shape moves the window.
 */
#include "shape_demo.h"

#include <QPalette>
#include <algorithm>

namespace zelvora {

bool ParseDemoStyle(const std::string& text, TFormBorderStyle& style) {
    if (text == "none") style = bsNone;
    else if (text == "dialog") style = bsDialog;
    else if (text == "tool") style = bsToolWindow;
    else return false;
    return true;
}

TShapeDemoForm::TShapeDemoForm(TComponent* owner, const std::vector<uint8_t>& regionData, TFormBorderStyle style)
    : TForm(owner) {
    // This probe only checks the bytes and reads their bounding box. The byte count is clamped
    // because ExtCreateRegion takes a 32-bit size.
    HRGN probe = ExtCreateRegion(nullptr, uint32_t(std::min<size_t>(regionData.size(), UINT32_MAX)), regionData.data());
    if (!probe) throw Exception("The file holds no region data.");
    RECT box;
    GetRgnBox(probe, &box);
    DeleteObject(probe);

    SetBorderStyle(style);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    // The right edge is used, not the width, so a box spanning 10 to 90 gives 90.
    SetClientWidth(std::max(box.right, 1));
    SetClientHeight(std::max(box.bottom, 1));
    QPalette palette = ClientWidget().palette();
    palette.setColor(QPalette::Window, QColor(0x2E, 0x8B, 0x8B));
    ClientWidget().setPalette(palette);
    OnKeyDown = [this](TComponent*, int&, TShiftState) { Close(); };

    region_ = new TqlxRegionInline(this);
    region_->Stream().WriteBuffer(regionData.data(), int64_t(regionData.size()));
    region_->SetActive(true);
}

void TShapeDemoForm::WndProc(TMessage& message) {
    TForm::WndProc(message);
    if (message.Msg == WM_NCHITTEST && message.Result == HTCLIENT) message.Result = HTCAPTION;
}

}  // namespace zelvora
