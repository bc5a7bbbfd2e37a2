/*
 * Implements four controls on the framework's control classes: a single-line edit wrapping a
 * QLineEdit, a bevel and a splitter drawn as graphic controls, and a paint box that hands its
 * painting to a callback. Each constructor sets default bounds, and PublishProperties exposes
 * settings as getter and setter lambdas. The Integer, String and Enumeration entries add a third
 * lambda that says whether the value differs from a fixed one. The splitter keeps drag state from
 * mouse down through moves to mouse up, and on each move it resizes the sibling it touches.
 */
#include "zelvora/framework/extctrls.h"

#include <QLineEdit>
#include <QPainter>
#include <QPalette>

#include "zelvora/framework/application.h"
#include "zelvora/framework/graphics.h"
#include "zelvora/framework/properties.h"

namespace zelvora {

// --- TEdit -------------------------------------------------------------------------------

TEdit::TEdit(TComponent* owner) : TWinControl(owner, new QLineEdit) {
    SetBounds(0, 0, 121, 21);
    // Text changes made while loading raise no OnChange, so restoring Text from stored properties
    // stays silent.
    QObject::connect(&Editor(), &QLineEdit::textChanged, [this] {
        if (!Loading() && OnChange) Guarded([&] { OnChange(this); });
    });
}

// The widget handed to the base constructor is a QLineEdit, which is why this static_cast holds.
QLineEdit& TEdit::Editor() const { return static_cast<QLineEdit&>(Widget()); }

std::string TEdit::Text() const { return Editor().text().toStdString(); }

void TEdit::SetText(const std::string& value) { Editor().setText(QString::fromStdString(value)); }

void TEdit::SetMaxLength(int value) {
    // Negative values become zero. MaxLength then reports zero while the editor receives 32767;
    // for example, SetMaxLength(-5) stores 0.
    maxLength_ = std::max(0, value);
    Editor().setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TEdit::FontChanged() { Editor().setFont(ToQFont(Font())); }

void TEdit::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    PublishFont(p, EditFont(), [this] { FontChanged(); });
    // MaxLength is flagged for storing only when it is non-zero, and Text only when it is
    // non-empty.
    p.Integer("MaxLength", [this] { return MaxLength(); }, [this](int v) { SetMaxLength(v); },
              [this] { return MaxLength() != 0; });
    p.String("Text", [this] { return Text(); }, [this](const std::string& v) { SetText(v); },
             [this] { return !Text().empty(); });
}

// --- TBevel ------------------------------------------------------------------------------

const TEnumNames& BevelShapeNames() {
    static const TEnumNames names{"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine"};
    return names;
}

const TEnumNames& BevelStyleNames() {
    static const TEnumNames names{"bsLowered", "bsRaised"};
    return names;
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape value) {
    shape_ = value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle value) {
    style_ = value;
    Invalidate();
}

// The first colour draws the top and left edges and the second colour draws the bottom and right
// ones. Lowered uses Dark then Light; raised swaps them, so the light edge sits top-left.
void TBevel::Paint(QPainter& painter) {
    const QPalette& pal = Widget().palette();
    QColor first = pal.color(QPalette::Dark), second = pal.color(QPalette::Light);
    if (style_ == bsRaised) std::swap(first, second);
    const int w = Width(), h = Height();
    auto line = [&](const QColor& c, int x1, int y1, int x2, int y2) {
        painter.setPen(c);
        painter.drawLine(x1, y1, x2, y2);
    };
    switch (shape_) {
        case bsBox:
            // Outer lines stop at w - 1 and h - 1, the last pixel inside the control.
            line(first, 0, 0, w - 1, 0);
            line(first, 0, 0, 0, h - 1);
            line(second, w - 1, 0, w - 1, h - 1);
            line(second, 0, h - 1, w - 1, h - 1);
            break;
        case bsFrame:
            // There are two outlines one pixel apart, each w - 2 by h - 2 in size. For a width of
            // 50, the first spans x 0 to 48 and the second x 1 to 49.
            painter.setPen(first);
            painter.drawRect(0, 0, w - 2, h - 2);
            painter.setPen(second);
            painter.drawRect(1, 1, w - 2, h - 2);
            break;
        // Each line shape is two adjacent one-pixel lines along the named edge. For example, a
        // bottom line at height 50 fills rows 48 and 49.
        case bsTopLine: line(first, 0, 0, w, 0); line(second, 0, 1, w, 1); break;
        case bsBottomLine: line(first, 0, h - 2, w, h - 2); line(second, 0, h - 1, w, h - 1); break;
        case bsLeftLine: line(first, 0, 0, 0, h); line(second, 1, 0, 1, h); break;
        case bsRightLine: line(first, w - 2, 0, w - 2, h); line(second, w - 1, 0, w - 1, h); break;
    }
}

void TBevel::PublishProperties(TPropertyList& p) {
    TGraphicControl::PublishProperties(p);
    p.Enumeration<TBevelShape>("Shape", BevelShapeNames(), [this] { return Shape(); },
                               [this](TBevelShape v) { SetShape(v); }, [this] { return shape_ != bsBox; });
    p.Enumeration<TBevelStyle>("Style", BevelStyleNames(), [this] { return Style(); },
                               [this](TBevelStyle v) { SetStyle(v); }, [this] { return style_ != bsLowered; });
}

// --- TSplitter ---------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    Widget().setCursor(Qt::SplitHCursor);
}

// Finds a visible sibling with the same alignment whose edge meets the splitter's facing edge. For
// example, a left-aligned splitter at Left 100 matches a sibling with Left 0 and Width 100. It
// returns the first match, or null when there is no parent or no match. It is called on every
// move, so the target follows layout changes.
TControl* TSplitter::ResizedControl() const {
    TWinControl* parent = Parent();
    if (!parent) return nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        const bool touches = (Align() == alLeft && c->Left() + c->Width() == Left()) ||
                             (Align() == alRight && c->Left() == Left() + Width()) ||
                             (Align() == alTop && c->Top() + c->Height() == Top()) ||
                             (Align() == alBottom && c->Top() == Top() + Height());
        if (touches) return c;
    }
    return nullptr;
}

void TSplitter::Paint(QPainter& painter) { painter.fillRect(0, 0, Width(), Height(), Widget().palette().window()); }

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    dragging_ = true;
    // Remembers where inside the splitter the drag began: x for left and right alignment, y
    // otherwise.
    grab_ = Align() == alLeft || Align() == alRight ? x : y;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    TControl* target = dragging_ ? ResizedControl() : nullptr;
    if (!target) return;
    // If the grab was at x 1 and the pointer is now at x 11, delta is 10. A left-aligned target
    // widens from 100 to 110, and a right-aligned one narrows to 90. Neither goes below minSize_.
    const int delta = (Align() == alLeft || Align() == alRight ? x : y) - grab_;
    switch (Align()) {
        case alLeft: target->SetWidth(std::max(minSize_, target->Width() + delta)); break;
        case alRight: target->SetWidth(std::max(minSize_, target->Width() - delta)); break;
        case alTop: target->SetHeight(std::max(minSize_, target->Height() + delta)); break;
        case alBottom: target->SetHeight(std::max(minSize_, target->Height() - delta)); break;
        default: break;
    }
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    // Any button release ends the drag.
    dragging_ = false;
}

void TSplitter::PublishProperties(TPropertyList& p) {
    TGraphicControl::PublishProperties(p);
    // MinSize is flagged for storing only when it differs from 30.
    p.Integer("MinSize", [this] { return MinSize(); }, [this](int v) { SetMinSize(v); }, [this] { return minSize_ != 30; });
}

// --- TPaintBox ---------------------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 105, 105); }

// With no OnPaint handler nothing is drawn, not even the background. Otherwise the painter gets
// the font, a pen in the font colour and a brush in Color before the handler runs.
void TPaintBox::Paint(QPainter& painter) {
    if (!OnPaint) return;
    painter.setFont(ToQFont(Font()));
    painter.setPen(ToQColor(Font().Color));
    painter.setBrush(ToQColor(Color()));
    OnPaint(this, painter);
}

void TPaintBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    // A double click is recognised from ssDouble on a left-button press.
    if (button == mbLeft && (shift & ssDouble) && OnDblClick) OnDblClick(this);
}

void TPaintBox::PublishProperties(TPropertyList& p) {
    TGraphicControl::PublishProperties(p);
    PublishColor(p);
    // A font change also repaints, because the handler draws with that font.
    PublishFont(p, EditFont(), [this] { FontChanged(); Invalidate(); });
}

}  // namespace zelvora
