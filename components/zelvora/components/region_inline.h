// TqlxRegionInline: turns the region data in its stream into the shape of its form's window
// (or of one windowed control of it) and keeps the shape there while the form is resized and
// when the form's native window is re-created.
//
// Applying builds the region from the stored bytes every time: offset by (LeftIndent,
// TopIndent); for a control target clipped to the control; for the form shifted by the border
// indent (IncludeBorderIndent) and joined with the caption bar and borders
// (AutoCreateRegionBorder); then handed to the window, which owns it from then on. The form's
// window procedure is hooked: WM_SIZE applies again, WM_DESTROY unhooks and, unless the form
// itself is going, schedules a re-application on the new window 1 ms later.
//
// The owner must be a form: any other owner is refused at construction. The form draws its own
// frame from then on (TForm::OwnFrame), since the region's coordinates include it.
#pragma once

#include <memory>

#include "zelvora/components/resource_inline.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/timer.h"

namespace zelvora {

class EResourceEmpty : public Exception {
public:
    EResourceEmpty() : Exception("No Resource Loaded.") {}
};

class TqlxRegionInline : public TqlxResourceInline {
public:
    static constexpr const char* kAttachError = "TqlxRegionInline can only be attached to a form (TForm)";

    explicit TqlxRegionInline(TComponent* owner);
    ~TqlxRegionInline() override;
    const char* ClassName() const override { return "TqlxRegionInline"; }

    bool Active() const { return active_; }
    // Raises EResourceEmpty "No Resource Loaded." when activated with an empty stream.
    void SetActive(bool value);
    int32_t LeftIndent() const { return leftIndent_; }
    void SetLeftIndent(int32_t value);
    int32_t TopIndent() const { return topIndent_; }
    void SetTopIndent(int32_t value);
    bool IncludeBorderIndent() const { return includeBorderIndent_; }
    void SetIncludeBorderIndent(bool value);
    bool AutoCreateRegionBorder() const { return autoCreateRegionBorder_; }
    void SetAutoCreateRegionBorder(bool value);
    TWinControl* RegionControl() const { return regionControl_; }
    void SetRegionControl(TWinControl* value);

    // Builds the region and hands it to the target; true when the window took it.
    bool ApplyRegion();
    // Gives the target back its rectangular shape; false without a target.
    bool RemoveRegion();

    bool Hooked() const { return static_cast<bool>(callable_); }
    // Whether a re-application waits for the timer.
    bool ReapplyPending() const { return reapplyPending_; }

    void PublishProperties(TPropertyList& properties) override;
    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void HookOwnerWindow();
    void UnhookOwnerWindow();
    LRESULT OwnerWindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam);

private:
    TForm* Form() const;
    void ReapplyTimerTick();

    bool active_ = false;
    int32_t leftIndent_ = 0;
    int32_t topIndent_ = 0;
    bool includeBorderIndent_ = true;
    bool autoCreateRegionBorder_ = true;
    TWinControl* regionControl_ = nullptr;

    std::unique_ptr<TTimer> reapplyTimer_;
    bool reapplyPending_ = false;
    // The hooked window, the procedure it had, and the procedure bound to this component.
    HWND hookedWindow_ = nullptr;
    TWndProc previousProc_;
    TWndProc callable_;
};

}  // namespace zelvora
