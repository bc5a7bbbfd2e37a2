// A one-line edit, a bevel (a sunken or raised frame drawn around an area), a splitter (a
// bar the user drags to resize the control aligned on its far side) and a paint box (an area
// its owner paints).
#pragma once

#include <string>

#include "zelvora/framework/control.h"

class QLineEdit;

namespace zelvora {

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);
    const char* ClassName() const override { return "TEdit"; }

    std::string Text() const;
    void SetText(const std::string& value);
    // At most this many characters can be typed or set (0: no limit).
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    QLineEdit& Editor() const;

    TSenderEvent OnChange;

    void PublishProperties(TPropertyList& properties) override;

protected:
    void FontChanged() override;

private:
    int maxLength_ = 0;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine };
enum TBevelStyle { bsLowered, bsRaised };
const TEnumNames& BevelShapeNames();
const TEnumNames& BevelStyleNames();

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* owner);
    const char* ClassName() const override { return "TBevel"; }

    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape value);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle value);

    void PublishProperties(TPropertyList& properties) override;

protected:
    void Paint(QPainter& painter) override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// Aligned left (or right, top, bottom), the splitter resizes the sibling aligned to the same
// side whose edge touches it, keeping it at least MinSize; without such a sibling it does
// nothing.
class TSplitter : public TGraphicControl {
public:
    explicit TSplitter(TComponent* owner);
    const char* ClassName() const override { return "TSplitter"; }

    int MinSize() const { return minSize_; }
    void SetMinSize(int value) { minSize_ = value; }
    // The control the splitter resizes, or nullptr.
    TControl* ResizedControl() const;

    void PublishProperties(TPropertyList& properties) override;

protected:
    void Paint(QPainter& painter) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    int minSize_ = 30;
    bool dragging_ = false;
    int grab_ = 0;
};

// A windowless area that OnPaint draws: the painter comes with the box's font, its pen in the
// font's colour and its brush in the box's colour (clBtnFace unless set), and
// nothing is drawn before. A double click runs OnDblClick.
class TPaintBox : public TGraphicControl {
public:
    using TPaintEvent = std::function<void(TComponent* Sender, QPainter& Canvas)>;

    explicit TPaintBox(TComponent* owner);
    const char* ClassName() const override { return "TPaintBox"; }

    TPaintEvent OnPaint;
    TSenderEvent OnDblClick;

    void PublishProperties(TPropertyList& properties) override;

protected:
    void Paint(QPainter& painter) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
};

}  // namespace zelvora
