/*
 * Gives the owning form, or a chosen windowed control, a window shape built from region data kept
 * in the inherited resource stream. The property setters, Loaded, the owner-window hook and the
 * timer all call ApplyRegion. ApplyRegion rebuilds the region from the stream bytes and hands it
 * to the window, and RemoveRegion takes the shape back. When the target is the form, ApplyRegion
 * subclasses the form's window procedure, so that resizing rebuilds the shape. A one-tick timer
 * puts the shape back after the form's native window is destroyed while the component lives on.
 */
#include "zelvora/components/region_inline.h"

#include "zelvora/framework/application.h"
#include "zelvora/framework/properties.h"
#include "zelvora/region/region.h"

namespace zelvora {

namespace {

// Runs before the base constructor, so a non-form owner is rejected before any part of the
// component is built.
TComponent* RequireForm(TComponent* owner) {
    if (!dynamic_cast<TForm*>(owner)) throw Exception(TqlxRegionInline::kAttachError);
    return owner;
}

}  // namespace

TqlxRegionInline::TqlxRegionInline(TComponent* owner) : TqlxResourceInline(RequireForm(owner)) {
    // The region covers the frame too, so the form draws its own.
    Form()->SetOwnFrame(true);
    // The timer has no owner and lives only through the unique_ptr. It starts disabled and is
    // turned on only by WM_DESTROY in the hooked procedure.
    reapplyTimer_ = std::make_unique<TTimer>(nullptr);
    reapplyTimer_->SetEnabled(false);
    reapplyTimer_->SetInterval(1);
    reapplyTimer_->SetOnTimer([this](TComponent*) { ReapplyTimerTick(); });
}

// The window procedure is restored before the region is cleared and the timer freed. After that,
// no message can reach this object or start its timer.
TqlxRegionInline::~TqlxRegionInline() {
    BeginDestruction();
    UnhookOwnerWindow();
    if (active_) SetActive(false);
    reapplyTimer_.reset();
}

TForm* TqlxRegionInline::Form() const {
    return dynamic_cast<TForm*>(Owner());
}

// --- properties --------------------------------------------------------------------------

void TqlxRegionInline::SetActive(bool value) {
    // While streaming, only the flag is stored, and Loaded applies it once every property is in.
    // An empty stream is not checked here.
    if (Loading()) {
        active_ = value;
        return;
    }
    // Activating with no region bytes is refused. Deactivating is always allowed.
    if (value && Stream().Size() == 0) throw EResourceEmpty();
    active_ = value;
    if (value) ApplyRegion();
    else RemoveRegion();
}

void TqlxRegionInline::SetLeftIndent(int32_t value) {
    if (value == leftIndent_) return;
    leftIndent_ = value;
    if (active_) ApplyRegion();
}

void TqlxRegionInline::SetTopIndent(int32_t value) {
    if (value == topIndent_) return;
    topIndent_ = value;
    if (active_) ApplyRegion();
}

// This flag and the next one only shape the form path of ApplyRegion, so a set RegionControl makes
// reapplying pointless.
void TqlxRegionInline::SetIncludeBorderIndent(bool value) {
    if (value == includeBorderIndent_) return;
    includeBorderIndent_ = value;
    if (active_ && !regionControl_) ApplyRegion();
}

void TqlxRegionInline::SetAutoCreateRegionBorder(bool value) {
    if (value == autoCreateRegionBorder_) return;
    autoCreateRegionBorder_ = value;
    if (active_ && !regionControl_) ApplyRegion();
}

void TqlxRegionInline::SetRegionControl(TWinControl* value) {
    if (value == regionControl_) return;
    // The shape is cleared on the old target, the control or the form, before regionControl_
    // changes and that target can no longer be reached.
    RemoveRegion();
    if (regionControl_) RemoveFreeNotification(regionControl_);
    regionControl_ = value;
    if (value) value->FreeNotification(this);
    if (active_) ApplyRegion();
}

void TqlxRegionInline::PublishProperties(TPropertyList& p) {
    TqlxResourceInline::PublishProperties(p);
    p.Boolean("Active", [this] { return Active(); }, [this](bool v) { SetActive(v); });
    p.Integer("LeftIndent", [this] { return LeftIndent(); }, [this](int32_t v) { SetLeftIndent(v); });
    p.Integer("TopIndent", [this] { return TopIndent(); }, [this](int32_t v) { SetTopIndent(v); });
    p.Boolean("IncludeBorderIndent", [this] { return IncludeBorderIndent(); },
              [this](bool v) { SetIncludeBorderIndent(v); });
    p.Boolean("AutoCreateRegionBorder", [this] { return AutoCreateRegionBorder(); },
              [this](bool v) { SetAutoCreateRegionBorder(v); });
    p.Component("RegionControl", [this] { return RegionControl(); }, [this](TComponent* c) {
        auto* control = dynamic_cast<TWinControl*>(c);
        // A component that is not a windowed control is rejected, and null still clears the
        // control.
        if (c && !control) throw Exception("Invalid property value (RegionControl)");
        SetRegionControl(control);
    });
}

void TqlxRegionInline::Loaded() {
    TqlxResourceInline::Loaded();
    if (active_) ApplyRegion();
}

void TqlxRegionInline::Notification(TComponent* component, TOperation operation) {
    TqlxResourceInline::Notification(component, operation);
    if (operation == TOperation::opRemove && component == regionControl_) {
        // The control is going away: no region calls on it.
        regionControl_ = nullptr;
        // Only the flag is reset. The region is not removed, because its window is going away.
        active_ = false;
    }
}

// --- applying ----------------------------------------------------------------------------

bool TqlxRegionInline::ApplyRegion() {
    if (Loading()) return false;
    TMemoryStream& stream = Stream();
    if (stream.Size() == 0) return false;

    // Bytes that are no region data give no region; the hand-over then clears the shape.
    HRGN region = stream.Size() <= int64_t(UINT32_MAX)
                      ? ExtCreateRegion(nullptr, uint32_t(stream.Size()), stream.Memory())
                      : nullptr;
    // The stream's region data is shifted by the indents before anything is clipped or added.
    OffsetRgn(region, leftIndent_, topIndent_);

    if (regionControl_) {
        HRGN bounds = CreateRectRgn(0, 0, regionControl_->Width(), regionControl_->Height());
        // The shape is clipped to the control's own rectangle, for example 0..80 by 0..24 for an
        // 80×24 control. The window gets no hook in this case.
        CombineRgn(region, region, bounds, RGN_AND);
        DeleteObject(bounds);
        // When SetWindowRgn succeeds, the system owns the region, so it is not deleted here.
        return SetWindowRgn(regionControl_->Handle(), region, true) != 0;
    }

    TForm* form = Form();
    if (!form) {
        DeleteObject(region);
        return false;
    }
    HWND window = form->Handle();
    RECT outer;
    GetWindowRect(window, &outer);
    POINT corner{outer.left, outer.top};
    ScreenToClient(window, &corner);
    // This is the window's top-left corner in client coordinates. With an 8-pixel border and a
    // 31-pixel caption it is (-8,-31), so px=-8 and py=-31.
    const int32_t px = corner.x, py = corner.y;

    // Moves region data drawn for the client area by (8,31) in that example, into window
    // coordinates.
    if (includeBorderIndent_) OffsetRgn(region, -px, -py);
    if (autoCreateRegionBorder_) {
        HRGN frame = CreateRectRgn(0, 0, form->Width(), form->Height());
        HRGN client = CreateRectRgn(-px, -py, form->ClientWidth() - px, form->ClientHeight() - py);
        // The whole window minus the client rectangle, (8,31) to (ClientWidth+8, ClientHeight+31),
        // leaves the frame ring. The OR then keeps the frame visible around any shape.
        CombineRgn(frame, frame, client, RGN_DIFF);
        CombineRgn(region, region, frame, RGN_OR);
        DeleteObject(frame);
        DeleteObject(client);
    }
    bool applied = SetWindowRgn(window, region, true) != 0;
    // Hooking after each apply is repeated on every call, and HookOwnerWindow returns early once a
    // hook is in place.
    HookOwnerWindow();
    return applied;
}

bool TqlxRegionInline::RemoveRegion() {
    if (regionControl_) return SetWindowRgn(regionControl_->Handle(), nullptr, true) != 0;
    TForm* form = Form();
    if (!form) return false;
    // A form without a native window has no shape to take back.
    if (!form->HandleAllocated()) return false;
    return SetWindowRgn(form->Handle(), nullptr, true) != 0;
}

// --- the window procedure hook -----------------------------------------------------------

void TqlxRegionInline::HookOwnerWindow() {
    TForm* form = Form();
    if (!form) throw Exception(kAttachError);
    if (Hooked()) return;
    hookedWindow_ = form->Handle();
    callable_ = [this](HWND, uint32_t msg, WPARAM wParam, LPARAM lParam) {
        return OwnerWindowProc(msg, wParam, lParam);
    };
    // The previous procedure is saved before the new one is installed, so that every message can
    // be passed on and the hook can be undone.
    previousProc_ = GetWindowProc(hookedWindow_);
    SetWindowProc(hookedWindow_, callable_);
}

void TqlxRegionInline::UnhookOwnerWindow() {
    if (!Hooked()) return;
    SetWindowProc(hookedWindow_, previousProc_);
    callable_ = nullptr;
    hookedWindow_ = nullptr;
}

LRESULT TqlxRegionInline::OwnerWindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    // The fields are copied first because UnhookOwnerWindow clears hookedWindow_ before the
    // previous procedure is called.
    HWND window = hookedWindow_;
    TWndProc previous = previousProc_;
    switch (msg) {
    case WM_DESTROY: {
        UnhookOwnerWindow();
        LRESULT result = CallWindowProc(previous, window, msg, wParam, lParam);
        bool terminating = Application() && Application()->Terminated();
        // Reapplying is deferred to the timer, so that it happens after destruction finishes and a
        // new handle can take the shape. It is skipped while this component is being destroyed, at
        // design time and when the application is ending.
        if (!IsDestroying() && !Designing() && !terminating) {
            reapplyPending_ = true;
            reapplyTimer_->SetEnabled(true);
        }
        return result;
    }
    case WM_SIZE: {
        // The default handling runs first, so ApplyRegion reads the new size and client area.
        LRESULT result = CallWindowProc(previous, window, msg, wParam, lParam);
        ApplyRegion();
        return result;
    }
    default:
        return CallWindowProc(previous, window, msg, wParam, lParam);
    }
}

void TqlxRegionInline::ReapplyTimerTick() {
    // The timer fires once per scheduling. If the stream was emptied meanwhile, the component
    // deactivates instead of applying nothing.
    reapplyTimer_->SetEnabled(false);
    if (!reapplyPending_) return;
    reapplyPending_ = false;
    if (!active_) return;
    if (Stream().Size() != 0) ApplyRegion();
    else SetActive(false);
}

}  // namespace zelvora
