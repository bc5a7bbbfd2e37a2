// The preview window and its tool window.
//
// TRegionPreviewForm shows the working picture in a window shaped by the region made from it,
// through its TqlxRegionInline, exactly as the component shapes a window in a user's program.
// TPreviewToolWindowForm tries the component's settings live on it: the border style, the
// region offsets, the two border flags and a shift of the picture. Both are made once and kept
// for the program's run, so whatever the tools set carries over to the next preview; nothing is
// saved. Their layouts are the text forms region_preview.zfm and preview_tool_window.zfm.
//
// Linked with SetToolWindow, the tool window belongs to the preview: it is shown when the
// preview is shown (whatever the tick of "&Preview Tools"), hidden when it hides, and stays
// usable beside the preview's modal run. While it is visible the preview answers HTCAPTION for
// its client area, so the shaped window can be dragged by any point; while it is hidden the
// client area behaves normally.
#pragma once

#include <functional>

#include "zelvora/components/region_inline.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/image.h"
#include "zelvora/framework/menus.h"
#include "zelvora/framework/spin.h"
#include "zelvora/framework/stdctrls.h"
#include "zelvora/imaging/bitmap.h"

namespace zelvora {

class TPreviewToolWindowForm;

class TRegionPreviewForm : public TForm {
public:
    explicit TRegionPreviewForm(TComponent* owner);
    ~TRegionPreviewForm() override;
    const char* ClassName() const override { return "TRegionPreviewForm"; }

    // The components of the stored layout.
    TImage* Image1;
    TPopupMenu* PopupMenu1;
    TMenuItem* PreviewTools1;
    TMenuItem* N1;
    TMenuItem* Close1;
    TqlxRegionInline* qlxRegionInline1;

    // Close the preview on any key (the settings dialog's "Close after key pressed.").
    bool CloseAfterKey = false;

    TPreviewToolWindowForm* ToolWindow() const { return toolWindow_; }
    // Links the tool window (both ways); none unlinks.
    void SetToolWindow(TPreviewToolWindowForm* value);

    // The Preview command: when the preview is not visible already, sizes its client area to
    // the picture, shows the picture, puts the region that generateRegion makes (a new region,
    // deleted here) into the region component, which shapes the window at once, hides mainForm
    // when hideMainForm is set, runs the preview modally and shows mainForm again.
    void Preview(const TBitmap& picture, const std::function<HRGN()>& generateRegion, TForm* mainForm,
                 bool hideMainForm);

protected:
    // The hit test: HTCLIENT becomes HTCAPTION while the tool window is visible.
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void FormShow(TComponent* sender);
    void FormHide(TComponent* sender);
    void FormKeyDown(TComponent* sender, int& key, TShiftState shift);
    void PreviewTools1Click(TComponent* sender);
    void Close1Click(TComponent* sender);

    TPreviewToolWindowForm* toolWindow_ = nullptr;
};

class TPreviewToolWindowForm : public TForm {
public:
    explicit TPreviewToolWindowForm(TComponent* owner);
    ~TPreviewToolWindowForm() override;
    const char* ClassName() const override { return "TPreviewToolWindowForm"; }

    TRadioGroup* RadioGroup1;
    TGroupBox* GroupBox1;
    TSpinEdit* SpinEdit1;
    TSpinEdit* SpinEdit2;
    TCheckBox* cbAutoCreateBorderRegion;
    TCheckBox* cbIncludeBorderIndent;
    TGroupBox* GroupBox2;
    TSpinEdit* SpinEdit3;
    TSpinEdit* SpinEdit4;
    TButton* Button1;

    TRegionPreviewForm* Preview() const { return preview_; }

private:
    friend class TRegionPreviewForm;
    void RadioGroup1Click(TComponent* sender);
    void SpinEdit1Change(TComponent* sender);
    void SpinEdit2Change(TComponent* sender);
    void cbAutoCreateBorderRegionClick(TComponent* sender);
    void cbIncludeBorderIndentClick(TComponent* sender);
    void SpinEdit3Change(TComponent* sender);
    void SpinEdit4Change(TComponent* sender);
    void Button1Click(TComponent* sender);
    void FormClose(TComponent* sender, TCloseAction& action);

    TRegionPreviewForm* preview_ = nullptr;
};

}  // namespace zelvora
