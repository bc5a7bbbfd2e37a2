// TForm: a top-level window with a caption bar and borders of its own (border.h).
//
// The native window is frameless; the form draws its frame and answers the question which part
// of the window a point is in (WM_NCHITTEST, through the window procedure, so a descendant or a
// hook may change the answer). A press where the answer is HTCAPTION moves the window (the
// window manager's move where one is offered, else the form follows the pointer), HTCLOSE is the
// close box, the sizing answers resize it, HTCLIENT goes to the controls. Points outside the
// window's shape are not the window's: they reach whatever lies beneath.
//
// A press with the right button never moves or sizes the window: on the caption it opens the
// form's popup menu, in the client area (even where the window procedure answers HTCAPTION) it
// goes to the controls, and its release opens the popup menu of the control under the pointer.
//
// Left, Top, Width and Height are the outer rectangle on the screen; ClientWidth and
// ClientHeight the client area (below the menu bar when the form has a main menu). Changing the
// border style keeps the client size and the outer top-left corner, and re-creates the native
// window (WM_DESTROY on the old handle, a new handle with the form's own procedure and no
// shape); changing FormStyle re-creates it the same way. A form with Position poScreenCenter
// is centred on the screen at every showing, with the size it has then.
//
// With SystemFrame the form draws no frame of its own: the window manager frames it (caption,
// borders, moving and sizing are the window manager's), and the whole window is the client
// area. For windows that never carry a region (dialogs, the New Version window).
//
// Modality: ShowModal blocks every other window of the program while it runs, except the forms
// whose PopupParent is the modal form: they stay usable beside it. A form's native window is
// transient for its PopupParent's (kept so across re-creation of either window).
#pragma once

#include <QSize>
#include <memory>
#include <string>

#include "zelvora/framework/border.h"
#include "zelvora/framework/control.h"

class QEventLoop;

namespace zelvora {

class TFormWindow;
class TFormInput;
class TMainMenu;

enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };
enum TCloseAction { caNone, caHide, caFree };
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7;

using TCloseEvent = std::function<void(TComponent* Sender, TCloseAction& Action)>;
// Key is the key's code (Qt::Key values; Shift alone is a key too); set it to 0 to swallow it.
using TKeyEvent = std::function<void(TComponent* Sender, int& Key, TShiftState Shift)>;

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    // The native window's handle; the window is made when it does not exist yet.
    HWND Handle() override;

    QWidget& ClientWidget() const override;
    void SetClientWidth(int value);
    void SetClientHeight(int value);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle value);
    bool SystemFrame() const { return systemFrame_; }
    void SetSystemFrame(bool value);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool value) { keyPreview_ = value; }
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* value);
    TForm* PopupParent() const { return popupParent_; }
    void SetPopupParent(TForm* value);
    // The frame's geometry for the current size and style.
    TFrameLayout Layout() const;

    void SetVisible(bool value) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Shows the form and runs a nested event loop until ModalResult becomes non-zero (Close
    // sets mrCancel); then hides it and returns the result. Raises EInvalidOperation for a form
    // that is visible already.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value);
    bool Modal() const { return modalLoop_ != nullptr; }
    // Asks OnClose what to do (hide by default; a modal form ends its modal run instead).
    void Close();
    // Destroys the native window and makes a new one, keeping position, size and visibility.
    void RecreateWnd();

    void PublishProperties(TPropertyList& properties) override;
    void Loaded() override;

    TSenderEvent OnShow;
    TSenderEvent OnHide;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;

protected:
    // The form's window procedure (the one a new handle starts with). Answers WM_NCHITTEST from
    // the frame and WM_CLOSE with Close; override it to answer differently, calling this first.
    void WndProc(TMessage& message) override;
    virtual void KeyDown(int& key, TShiftState shift);
    void UpdateWidgetGeometry() override;
    void ClientMouseEvent(QMouseEvent& event) override;
    void Notification(TComponent* component, TOperation operation) override;
    void ColorChanged() override;

private:
    friend class TFormWindow;
    friend class TFormInput;

    TForm(TComponent* owner, TFormWindow* window);
    void NativeWindowCreated();
    void NativeWindowDestroying();
    void NativeWindowResized();
    // A key reached the form (before its controls with KeyPreview); true when it was swallowed.
    bool PreviewKey(int key, TShiftState shift);
    void PlaceOnScreen();
    int MenuHeight() const;
    void UpdateTransientParent();

    TFormWindow* window_;  // owned by TControl as the widget
    std::unique_ptr<TFormInput> input_;
    std::string caption_;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    bool keyPreview_ = false;
    bool systemFrame_ = false;
    // The metrics of the frame the form draws for a style (none with SystemFrame).
    TBorderMetrics FrameMetrics(TFormBorderStyle style) const;
    TMainMenu* menu_ = nullptr;
    TForm* popupParent_ = nullptr;
    std::vector<TForm*> popupChildren_;  // the forms whose PopupParent this one is
    QSize sizeSent_;  // the window size the window procedure last heard of
    TModalResult modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
};

const TEnumNames& FormStyleNames();
const TEnumNames& PositionNames();

}  // namespace zelvora
