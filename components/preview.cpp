/*
 * Shows a bitmap modally in a form whose region component is loaded from a generated region, and
 * links it to a companion tool window whose controls change the preview's border style, region
 * indents, region options and image position. SetToolWindow keeps the two back pointers
 * consistent, so a tool window belongs to at most one preview. Free notifications, together with
 * the tool window's destructor, clear whichever pointer would be left dangling when either form is
 * destroyed.
 */
#include "zelvora/components/preview.h"

#include <QWidget>

#include "zelvora/components/classes.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/region/region_file.h"

extern const zelvora::TFormResource kRegionPreviewForm;
extern const zelvora::TFormResource kPreviewToolWindowForm;

namespace zelvora {

// --- the preview window ------------------------------------------------------------------

TRegionPreviewForm::TRegionPreviewForm(TComponent* owner) : TForm(owner) {
    RegisterQlxComponents();
    ReadComponentResource(*this, kRegionPreviewForm);
    Image1 = &FindFormComponent<TImage>(*this, "Image1");
    PopupMenu1 = &FindFormComponent<TPopupMenu>(*this, "PopupMenu1");
    PreviewTools1 = &FindFormComponent<TMenuItem>(*this, "PreviewTools1");
    N1 = &FindFormComponent<TMenuItem>(*this, "N1");
    Close1 = &FindFormComponent<TMenuItem>(*this, "Close1");
    qlxRegionInline1 = &FindFormComponent<TqlxRegionInline>(*this, "qlxRegionInline1");

    OnShow = [this](TComponent* sender) { FormShow(sender); };
    OnHide = [this](TComponent* sender) { FormHide(sender); };
    OnKeyDown = [this](TComponent* sender, int& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    PreviewTools1->OnClick = [this](TComponent* sender) { PreviewTools1Click(sender); };
    Close1->OnClick = [this](TComponent* sender) { Close1Click(sender); };
}

TRegionPreviewForm::~TRegionPreviewForm() {
    BeginDestruction();
    SetToolWindow(nullptr);
}

// An old tool window is fully detached first: its back pointer, its popup parent and the free
// notification. A new one that belonged to another preview is taken from that preview before being
// linked here, and passing the current window again changes nothing.
void TRegionPreviewForm::SetToolWindow(TPreviewToolWindowForm* value) {
    if (value == toolWindow_) return;
    if (toolWindow_) {
        toolWindow_->preview_ = nullptr;
        toolWindow_->SetPopupParent(nullptr);
        toolWindow_->RemoveFreeNotification(this);
    }
    toolWindow_ = value;
    if (!value) return;
    if (value->preview_) value->preview_->SetToolWindow(nullptr);
    value->preview_ = this;
    value->SetPopupParent(this);
    value->FreeNotification(this);
}

void TRegionPreviewForm::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    // When the linked tool window is freed, the pointer is dropped so that later handlers never
    // reach a destroyed form.
    if (operation == TOperation::opRemove && component == toolWindow_) toolWindow_ = nullptr;
}

void TRegionPreviewForm::Preview(const TBitmap& picture, const std::function<HRGN()>& generateRegion,
                                 TForm* mainForm, bool hideMainForm) {
    // Does nothing while the form is already showing.
    if (Visible()) return;
    SetClientWidth(picture.Width());
    SetClientHeight(picture.Height());
    Image1->SetPicture(picture);

    // The region handle from generateRegion is owned here and is deleted after RegionToBytes,
    // whether that call returns or throws.
    HRGN region = generateRegion();
    std::vector<uint8_t> bytes;
    try {
        bytes = RegionToBytes(region);
    } catch (...) {
        DeleteObject(region);
        throw;
    }
    DeleteObject(region);
    // The region component is deactivated while its stream is emptied and refilled with the region
    // bytes, then reactivated.
    qlxRegionInline1->SetActive(false);
    qlxRegionInline1->Stream().SetSize(0);
    qlxRegionInline1->Stream().WriteBuffer(bytes.data(), int64_t(bytes.size()));
    qlxRegionInline1->SetActive(true);
    // Releases the byte copy before the modal loop starts.
    bytes = {};

    // After the modal loop the main form is shown again whether or not it was hidden, and this
    // also happens when ShowModal throws.
    if (hideMainForm && mainForm) mainForm->Hide();
    try {
        ShowModal();
    } catch (...) {
        if (mainForm) mainForm->Show();
        throw;
    }
    if (mainForm) mainForm->Show();
}

void TRegionPreviewForm::WndProc(TMessage& message) {
    TForm::WndProc(message);
    // While the tool window is visible, clicks in the client area are reported as caption hits, so
    // the preview can be dragged from any point.
    if (message.Msg == WM_NCHITTEST && message.Result == HTCLIENT && toolWindow_ && toolWindow_->Visible())
        message.Result = HTCAPTION;
}

void TRegionPreviewForm::FormShow(TComponent*) {
    // The tool window is shown first so that raising the preview afterwards leaves the preview on
    // top.
    if (toolWindow_) toolWindow_->Show();
    // To the foreground, above the tool window that was just shown.
    Widget().raise();
    Widget().activateWindow();
}

void TRegionPreviewForm::FormHide(TComponent*) {
    if (toolWindow_) toolWindow_->Hide();
}

void TRegionPreviewForm::FormKeyDown(TComponent*, int&, TShiftState) {
    // When CloseAfterKey is set, any key closes the form.
    if (CloseAfterKey) Close();
}

void TRegionPreviewForm::PreviewTools1Click(TComponent*) {
    // Toggles the menu check and shows or hides the tool window to match it.
    PreviewTools1->SetChecked(!PreviewTools1->Checked());
    if (toolWindow_) toolWindow_->SetVisible(PreviewTools1->Checked());
}

void TRegionPreviewForm::Close1Click(TComponent*) {
    Close();
}

// --- the tool window ---------------------------------------------------------------------

TPreviewToolWindowForm::TPreviewToolWindowForm(TComponent* owner) : TForm(owner) {
    RegisterQlxComponents();
    ReadComponentResource(*this, kPreviewToolWindowForm);
    RadioGroup1 = &FindFormComponent<TRadioGroup>(*this, "RadioGroup1");
    GroupBox1 = &FindFormComponent<TGroupBox>(*this, "GroupBox1");
    SpinEdit1 = &FindFormComponent<TSpinEdit>(*this, "SpinEdit1");
    SpinEdit2 = &FindFormComponent<TSpinEdit>(*this, "SpinEdit2");
    cbAutoCreateBorderRegion = &FindFormComponent<TCheckBox>(*this, "cbAutoCreateBorderRegion");
    cbIncludeBorderIndent = &FindFormComponent<TCheckBox>(*this, "cbIncludeBorderIndent");
    GroupBox2 = &FindFormComponent<TGroupBox>(*this, "GroupBox2");
    SpinEdit3 = &FindFormComponent<TSpinEdit>(*this, "SpinEdit3");
    SpinEdit4 = &FindFormComponent<TSpinEdit>(*this, "SpinEdit4");
    Button1 = &FindFormComponent<TButton>(*this, "Button1");

    RadioGroup1->OnClick = [this](TComponent* sender) { RadioGroup1Click(sender); };
    SpinEdit1->OnChange = [this](TComponent* sender) { SpinEdit1Change(sender); };
    SpinEdit2->OnChange = [this](TComponent* sender) { SpinEdit2Change(sender); };
    cbAutoCreateBorderRegion->OnClick = [this](TComponent* sender) { cbAutoCreateBorderRegionClick(sender); };
    cbIncludeBorderIndent->OnClick = [this](TComponent* sender) { cbIncludeBorderIndentClick(sender); };
    SpinEdit3->OnChange = [this](TComponent* sender) { SpinEdit3Change(sender); };
    SpinEdit4->OnChange = [this](TComponent* sender) { SpinEdit4Change(sender); };
    Button1->OnClick = [this](TComponent* sender) { Button1Click(sender); };
    OnClose = [this](TComponent* sender, TCloseAction& action) { FormClose(sender, action); };
}

TPreviewToolWindowForm::~TPreviewToolWindowForm() {
    BeginDestruction();
    // Detaches from the preview so that it keeps no pointer to this form.
    if (preview_) preview_->SetToolWindow(nullptr);
}

void TPreviewToolWindowForm::RadioGroup1Click(TComponent*) {
    if (!preview_) return;
    // Item 0 maps to bsNone, 1 to bsDialog and 2 to bsToolWindow; -1 (nothing selected) or any
    // other index changes nothing.
    static const TFormBorderStyle styles[] = {bsNone, bsDialog, bsToolWindow};
    int index = RadioGroup1->ItemIndex();
    if (index >= 0 && index < 3) preview_->SetBorderStyle(styles[index]);
}

// Each control handler does nothing while no preview is attached.
void TPreviewToolWindowForm::SpinEdit1Change(TComponent*) {
    if (preview_) preview_->qlxRegionInline1->SetLeftIndent(SpinEdit1->Value());
}

void TPreviewToolWindowForm::SpinEdit2Change(TComponent*) {
    if (preview_) preview_->qlxRegionInline1->SetTopIndent(SpinEdit2->Value());
}

void TPreviewToolWindowForm::cbAutoCreateBorderRegionClick(TComponent*) {
    if (preview_) preview_->qlxRegionInline1->SetAutoCreateRegionBorder(cbAutoCreateBorderRegion->Checked());
}

void TPreviewToolWindowForm::cbIncludeBorderIndentClick(TComponent*) {
    if (preview_) preview_->qlxRegionInline1->SetIncludeBorderIndent(cbIncludeBorderIndent->Checked());
}

void TPreviewToolWindowForm::SpinEdit3Change(TComponent*) {
    if (preview_) preview_->Image1->SetLeft(SpinEdit3->Value());
}

void TPreviewToolWindowForm::SpinEdit4Change(TComponent*) {
    if (preview_) preview_->Image1->SetTop(SpinEdit4->Value());
}

void TPreviewToolWindowForm::Button1Click(TComponent*) {
    if (preview_) preview_->Close();
}

void TPreviewToolWindowForm::FormClose(TComponent*, TCloseAction&) {
    // Unchecks the preview's menu item so that it matches the closed tool window, and leaves the
    // close action as it is.
    if (preview_) preview_->PreviewTools1->SetChecked(false);
}

}  // namespace zelvora
