// Forms on the offscreen platform: geometry per border style, re-creation, window procedure
// hooks, shapes and coordinates, hit testing and dragging, closing, modal runs, key preview,
// timers and form files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <string>
#include <vector>

#include "drag_anywhere_form.h"
#include "qt_test_support.h"
#include "zelvora/framework/application.h"
#include "zelvora/framework/classes.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/framework/image.h"
#include "zelvora/framework/menus.h"
#include "zelvora/framework/timer.h"

using namespace zelvora;
using zelvora::testing::App;
using zelvora::testing::TDragAnywhereForm;
using zelvora::testing::WaitUntil;

namespace {

class FormTest : public ::testing::Test {
protected:
    // Every form test needs the shared application object to exist before any widget is made.
    void SetUp() override { App(); }
};

// Sends a pointer event with explicit positions (the window may move between events).
void SendMouse(QWidget& widget, QEvent::Type type, QPoint local, QPoint global,
               Qt::MouseButtons buttons = Qt::LeftButton) {
    // Moves carry no triggering button. The held buttons come from the caller, so releases pass
    // Qt::NoButton while the button stays Left.
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A window procedure hook that records what it sees and passes everything on.
struct Hook {
    // SetWindowProc returns the procedure it replaces, and the lambda chains to it. Because the
    // lambda captures this, a Hook must stay where it was built. The newest hook runs first, so a
    // later hook logs before an earlier one. WM_SIZE is logged as LOWORD by HIWORD of lParam, i.e.
    // client width x height.
    explicit Hook(HWND window, std::vector<std::string>* log, std::string tag) : window(window), log(log), tag(tag) {
        previous = SetWindowProc(window, [this](HWND h, uint32_t msg, WPARAM w, LPARAM l) {
            if (msg == WM_SIZE) this->log->push_back(this->tag + " size " + std::to_string(LOWORD(l)) + "x" + std::to_string(HIWORD(l)));
            if (msg == WM_DESTROY) this->log->push_back(this->tag + " destroy");
            if (msg == WM_NCHITTEST) this->log->push_back(this->tag + " hittest");
            return CallWindowProc(previous, h, msg, w, l);
        });
    }
    // Hooks are taken off in the reverse order they were put on (as locals go).
    ~Hook() {
        // After re-creation the old handle is no longer a window, so there is nothing to restore
        // and the hook is simply dropped.
        if (!unhooked && IsWindow(window)) Unhook();
    }
    void Unhook() {
        // This puts back the procedure seen at hook time. It is only right when this hook is still
        // the top of the chain, which is why the order matters.
        SetWindowProc(window, previous);
        unhooked = true;
    }
    bool unhooked = false;
    HWND window;
    std::vector<std::string>* log;
    std::string tag;
    TWndProc previous;
};

}  // namespace

// For bsDialog, a 100x50 client gives a 108x82 outer size: 4 pixels on each side, 28 above
// (caption and border) and 4 below.
TEST_F(FormTest, ClientSizeAndOuterSizeFollowTheBorderStyle) {
    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.SetClientWidth(100);
    form.SetClientHeight(50);
    EXPECT_EQ(form.Width(), 108);
    EXPECT_EQ(form.Height(), 82);
    EXPECT_EQ(form.ClientWidth(), 100);
    EXPECT_EQ(form.ClientHeight(), 50);
    // A style change keeps the client size.
    for (auto [style, width, height] : {std::tuple{bsToolWindow, 104, 72}, std::tuple{bsNone, 100, 50},
                                        std::tuple{bsSizeable, 108, 80}, std::tuple{bsSingle, 106, 78}}) {
        form.SetBorderStyle(style);
        EXPECT_EQ(form.Width(), width) << style;
        EXPECT_EQ(form.Height(), height) << style;
        EXPECT_EQ(form.ClientWidth(), 100) << style;
        EXPECT_EQ(form.ClientHeight(), 50) << style;
    }
}

TEST_F(FormTest, CoordinatesCountFromTheOuterCornerAndTheClientArea) {
    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.SetBounds(200, 100, 108, 82);
    form.Show();
    RECT outer;
    ASSERT_TRUE(GetWindowRect(form.Handle(), &outer));
    EXPECT_EQ(outer, (RECT{200, 100, 308, 182}));
    POINT p{0, 0};
    ClientToScreen(form.Handle(), &p);
    // The client origin is the outer corner plus the 4-pixel border and the 28-pixel caption band:
    // (200+4, 100+28).
    EXPECT_EQ(p, (POINT{204, 128}));
    // The outer top-left in client coordinates: minus the border, minus caption and border.
    POINT corner{outer.left, outer.top};
    ScreenToClient(form.Handle(), &corner);
    EXPECT_EQ(corner, (POINT{-4, -28}));
    RECT client;
    GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client, (RECT{0, 0, 100, 50}));
}

TEST_F(FormTest, HooksChainSeeSizeHitTestAndDestructionAndAreLostWithTheWindow) {
    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.Show();
    std::vector<std::string> log;
    HWND first = form.Handle();
    Hook a(first, &log, "a");
    Hook b(first, &log, "b");

    form.SetClientWidth(120);
    // b was installed last, so it sees WM_SIZE before a.
    EXPECT_EQ(log, (std::vector<std::string>{"b size 120x240", "a size 120x240"}));

    // Hit testing goes through the chain; the form's own procedure answers at the end.
    log.clear();
    RECT outer;
    GetWindowRect(first, &outer);
    // (10, 10) from the outer corner lies inside the 28-pixel caption band, so the form's
    // procedure at the end of the chain answers HTCAPTION.
    EXPECT_EQ(SendMessage(first, WM_NCHITTEST, 0, MAKELPARAM(outer.left + 10, outer.top + 10)), HTCAPTION);
    EXPECT_EQ(log, (std::vector<std::string>{"b hittest", "a hittest"}));

    // Re-creation: the old window's hooks see its destruction (while it still exists) and do
    // not follow to the new window.
    log.clear();
    bool firstAliveAtDestroy = false;
    // An extra top hook checks at WM_DESTROY that the handle and its Qt window still exist. This
    // proves the message arrives before teardown.
    TWndProc beforeDestroy = SetWindowProc(first, [&](HWND h, uint32_t msg, WPARAM w, LPARAM l) {
        if (msg == WM_DESTROY) firstAliveAtDestroy = IsWindow(h) && h->Window().windowHandle() != nullptr;
        return CallWindowProc(beforeDestroy, h, msg, w, l);
    });
    // A border style change re-creates the window, which gives it a new handle.
    form.SetBorderStyle(bsToolWindow);
    EXPECT_TRUE(firstAliveAtDestroy);
    EXPECT_EQ(log, (std::vector<std::string>{"b destroy", "a destroy"}));
    EXPECT_FALSE(IsWindow(first));
    HWND second = form.Handle();
    EXPECT_TRUE(IsWindow(second));
    EXPECT_TRUE(form.Widget().isVisible());
    log.clear();
    form.SetClientWidth(130);
    // The hooks stayed with the first handle, so size changes on the second window log nothing.
    EXPECT_TRUE(log.empty());

    // Unhooking puts the replaced procedure back: the chain shrinks from the top.
    Hook c(second, &log, "c");
    Hook d(second, &log, "d");
    // d is the top hook, so unhooking it restores c's procedure. At scope end, c unhooks itself,
    // while a and b skip because their window is gone.
    d.Unhook();
    form.SetClientWidth(140);
    EXPECT_EQ(log, (std::vector<std::string>{"c size 140x240"}));
}

// WindowProc belongs to the form object rather than the window handle. A replacement installed
// there keeps working across re-creation, seeing the old window's WM_DESTROY, the new one's
// WM_CREATE, and then the WM_SIZE from SetClientWidth.
TEST_F(FormTest, TheFormsOwnHandlerHookSurvivesReCreation) {
    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.Show();
    std::vector<uint32_t> seen;
    TWndMethod previous = form.WindowProc;
    form.WindowProc = [&](TMessage& m) {
        if (m.Msg == WM_CREATE || m.Msg == WM_DESTROY || m.Msg == WM_SIZE) seen.push_back(m.Msg);
        previous(m);
    };
    form.SetBorderStyle(bsNone);
    form.SetClientWidth(60);
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_DESTROY, WM_CREATE, WM_SIZE}));
    // It passes on: the form still answers the hit test.
    RECT outer;
    GetWindowRect(form.Handle(), &outer);
    // With bsNone the outer corner is client area. Getting HTCLIENT shows the replacement really
    // forwarded the message to the saved procedure.
    EXPECT_EQ(SendMessage(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(outer.left, outer.top)), HTCLIENT);
    // This must be restored before seen and previous, which the lambda captures by reference, go
    // out of scope.
    form.WindowProc = previous;
}

TEST_F(FormTest, ShapeBelongsToTheWindowAndGoesWithIt) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetClientWidth(50);
    form.SetClientHeight(40);
    form.Show();
    // A 20x10 rectangle minus a 5x5 hole at (5,5) to (10,10). The mask becomes three rectangles: a
    // 20x5 top strip, a 5x5 block left of the hole and a 10x5 block right of it.
    HRGN shape = CreateRectRgn(0, 0, 20, 10);
    HRGN hole = CreateRectRgn(5, 5, 10, 10);
    CombineRgn(shape, shape, hole, RGN_DIFF);
    DeleteObject(hole);
    ASSERT_NE(SetWindowRgn(form.Handle(), shape, true), 0);
    EXPECT_EQ(form.Handle()->Window().windowHandle()->mask(), QRegion(0, 0, 20, 5) + QRegion(0, 5, 5, 5) + QRegion(10, 5, 10, 5));

    // GetWindowRgn copies into an existing region, so a placeholder is made first. COMPLEXREGION
    // means the shape is more than one rectangle.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(form.Handle(), copy), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(copy, 0, 0));
    EXPECT_FALSE(PtInRegion(copy, 6, 6));

    // Replacing a shape deletes the old one; none gives the rectangle back.
    SetWindowRgn(form.Handle(), CreateRectRgn(0, 0, 5, 5), true);
    // SetWindowRgn takes the region it is given, and the test never deletes those regions. Passing
    // nullptr removes the shape: the window reports no region and the mask is cleared.
    EXPECT_EQ(SetWindowRgn(form.Handle(), nullptr, true), 1);
    EXPECT_EQ(GetWindowRgn(form.Handle(), copy), RGN_ERROR);
    EXPECT_TRUE(form.Handle()->Window().windowHandle()->mask().isEmpty());

    // An empty shape hides everything (Qt would read an empty mask as "no shape").
    SetWindowRgn(form.Handle(), CreateRectRgn(0, 0, 0, 0), true);
    // An empty shape is stored as a non-empty mask so that Qt does not read it as "unshaped". Even
    // (0,0) is then outside the shape.
    EXPECT_FALSE(form.Handle()->Window().windowHandle()->mask().isEmpty());
    EXPECT_FALSE(form.Handle()->InShape(0, 0));

    // A re-created window starts without a shape.
    SetWindowRgn(form.Handle(), CreateRectRgn(0, 0, 5, 5), true);
    // Re-creation makes a new window that carries no shape.
    form.RecreateWnd();
    EXPECT_EQ(GetWindowRgn(form.Handle(), copy), RGN_ERROR);
    EXPECT_TRUE(form.Handle()->Window().windowHandle()->mask().isEmpty());
    // Only copy was made for the test's own use, so it is the only region the test deletes.
    DeleteObject(copy);

    // A window that is gone takes nothing: the region is released all the same.
    EXPECT_EQ(SetWindowRgn(nullptr, CreateRectRgn(0, 0, 1, 1), true), 0);
}

TEST_F(FormTest, CaptionPressDragsTheWindowAndClientPressesGoToTheControls) {
    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.SetBounds(100, 100, 208, 132);
    form.Show();
    QWidget& window = form.Handle()->Window();
    QWidget& client = form.ClientWidget();
    int clientDowns = 0;
    form.OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, int, int) { ++clientDowns; };

    // Caption at window (50, 10): follows the pointer (no window manager move offscreen).
    SendMouse(window, QEvent::MouseButtonPress, {50, 10}, {150, 110});
    SendMouse(window, QEvent::MouseMove, {50, 10}, {180, 150});
    SendMouse(window, QEvent::MouseMove, {50, 10}, {190, 170});
    SendMouse(window, QEvent::MouseButtonRelease, {50, 10}, {190, 170}, Qt::NoButton);
    EXPECT_EQ(window.pos(), QPoint(140, 160));
    EXPECT_EQ(form.Left(), 140);
    EXPECT_EQ(form.Top(), 160);
    EXPECT_EQ(clientDowns, 0);

    // A client press is the controls'.
    SendMouse(client, QEvent::MouseButtonPress, {10, 10}, {154, 198});
    SendMouse(client, QEvent::MouseButtonRelease, {10, 10}, {154, 198}, Qt::NoButton);
    EXPECT_EQ(clientDowns, 1);
    EXPECT_EQ(window.pos(), QPoint(140, 160));

    // Outside the shape a press is not the window's at all.
    SetWindowRgn(form.Handle(), CreateRectRgn(0, 0, 30, 30), true);
    SendMouse(client, QEvent::MouseButtonPress, {100, 50}, {244, 238});
    SendMouse(client, QEvent::MouseButtonRelease, {100, 50}, {244, 238}, Qt::NoButton);
    EXPECT_EQ(clientDowns, 1);
}

// With bsNone the client area is the whole window. Because the press hit-tests as caption, the
// windowless image never sees it.
TEST_F(FormTest, AnOverriddenHitTestDragsByTheClientArea) {
    TDragAnywhereForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(10, 20, 100, 100);
    auto* image = new TImage(&form);  // a windowless child must not swallow the press
    image->SetParent(&form);
    image->SetBounds(0, 0, 100, 100);
    int imageDowns = 0;
    image->OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, int, int) { ++imageDowns; };
    form.Show();
    QWidget& client = form.ClientWidget();
    SendMouse(client, QEvent::MouseButtonPress, {50, 50}, {60, 70});
    SendMouse(client, QEvent::MouseMove, {50, 50}, {65, 90});
    SendMouse(client, QEvent::MouseButtonRelease, {50, 50}, {65, 90}, Qt::NoButton);
    // The pointer moved from (60,70) to (65,90), so the form moves by (5,20) from (10,20).
    EXPECT_EQ(form.Left(), 15);
    EXPECT_EQ(form.Top(), 40);
    EXPECT_EQ(imageDowns, 0);
}

TEST_F(FormTest, TheRightButtonNeverMovesAndOpensThePopupMenu) {
    // A release holds no buttons and a move names no button; presses and releases name the given
    // button.
    auto send = [](QWidget& widget, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button) {
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(local), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    };
    TDragAnywhereForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.SetBounds(10, 20, 108, 132);
    auto* image = new TImage(&form);
    image->SetParent(&form);
    image->SetBounds(0, 0, 100, 100);
    auto* imageMenu = new TPopupMenu(&form);
    auto* formMenu = new TPopupMenu(&form);
    imageMenu->Items().Add(new TMenuItem(&form));
    formMenu->Items().Add(new TMenuItem(&form));
    image->SetPopupMenu(imageMenu);
    form.SetPopupMenu(formMenu);
    std::vector<TMouseButton> imageDowns;
    image->OnMouseDown = [&](TComponent*, TMouseButton button, TShiftState, int, int) { imageDowns.push_back(button); };
    form.Show();

    // In the client area, which answers HTCAPTION: the right button goes to the image and its
    // release opens the image's menu; the window stays where it is.
    QWidget& client = form.ClientWidget();
    // Even where the hit test says caption, a right press goes to the control under it, and the
    // release opens that control's own popup menu.
    send(client, QEvent::MouseButtonPress, {50, 50}, {64, 94}, Qt::RightButton);
    send(client, QEvent::MouseMove, {50, 50}, {90, 120}, Qt::RightButton);
    send(client, QEvent::MouseButtonRelease, {50, 50}, {90, 120}, Qt::RightButton);
    EXPECT_EQ(form.Left(), 10);
    EXPECT_EQ(form.Top(), 20);
    EXPECT_EQ(imageDowns, (std::vector<TMouseButton>{mbRight}));
    EXPECT_TRUE(imageMenu->Menu().isVisible());
    imageMenu->Menu().hide();

    // On the real caption: the form's menu, no move.
    QWidget& window = form.Widget();
    // Window (50,10) lies in the dialog's real caption band. A right click there opens the form's
    // menu, and the form stays at (10,20).
    send(window, QEvent::MouseButtonPress, {50, 10}, {60, 30}, Qt::RightButton);
    send(window, QEvent::MouseMove, {50, 10}, {90, 60}, Qt::RightButton);
    send(window, QEvent::MouseButtonRelease, {50, 10}, {90, 60}, Qt::RightButton);
    EXPECT_EQ(form.Left(), 10);
    EXPECT_EQ(form.Top(), 20);
    EXPECT_TRUE(formMenu->Menu().isVisible());
    formMenu->Menu().hide();

    // The left button still drags by the client area.
    send(client, QEvent::MouseButtonPress, {50, 50}, {64, 94}, Qt::LeftButton);
    send(client, QEvent::MouseMove, {50, 50}, {74, 104}, Qt::LeftButton);
    send(client, QEvent::MouseButtonRelease, {50, 50}, {74, 104}, Qt::LeftButton);
    EXPECT_EQ(form.Left(), 20);
    EXPECT_EQ(form.Top(), 30);
}

TEST_F(FormTest, FormStyleChangeRecreatesTheWindowAsABorderStyleChangeDoes) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(10, 20, 60, 40);
    form.Show();
    std::vector<std::string> log;
    // This hooks the window that the style change will replace.
    Hook hook(form.Handle(), &log, "old");
    SetWindowRgn(form.Handle(), CreateRectRgn(0, 0, 30, 30), true);
    WId before = form.Widget().winId();
    form.SetFormStyle(fsStayOnTop);
    // The old window is destroyed once, and the hook does not follow to the new one.
    EXPECT_EQ(log, (std::vector<std::string>{"old destroy"}));
    EXPECT_TRUE(form.Widget().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NE(form.Widget().winId(), before);
    EXPECT_TRUE(form.Widget().isVisible());
    // Position and size survive re-creation. With bsNone the outer size equals the client size.
    EXPECT_EQ((std::vector<int>{form.Left(), form.Top(), form.Width(), form.Height()}),
              (std::vector<int>{10, 20, 60, 40}));
    // The new window starts without a shape, ready for whoever shapes it again.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(form.Handle(), shape), RGN_ERROR);
    DeleteObject(shape);
}

TEST_F(FormTest, SizingBordersResizeAndTheCloseBoxCloses) {
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(100, 100, 200, 100);
    form.Show();
    std::vector<std::string> log;
    Hook hook(form.Handle(), &log, "h");
    QWidget& window = form.Handle()->Window();
    // Right edge (x = 198) dragged 30 pixels right.
    SendMouse(window, QEvent::MouseButtonPress, {198, 50}, {298, 150});
    SendMouse(window, QEvent::MouseMove, {198, 50}, {328, 150});
    SendMouse(window, QEvent::MouseButtonRelease, {198, 50}, {328, 150}, Qt::NoButton);
    // Dragging 30 pixels right gives a width of 230. The client is 230 - 8 = 222 wide and 100 - 30
    // = 70 high, as the WM_SIZE the hook logged shows.
    EXPECT_EQ(form.Width(), 230);
    EXPECT_EQ(form.ClientWidth(), 222);
    EXPECT_NE(std::find(log.begin(), log.end(), "h size 222x70"), log.end()) << ::testing::PrintToString(log);

    // Close box: press and release inside it. OnClose may refuse.
    TFrameRect box = form.Layout().CloseBox();
    // The point is 2 pixels inside the close box. Its global position adds the window's outer
    // position.
    QPoint inBox(box.Left + 2, box.Top + 2);
    QPoint global = inBox + window.pos();
    int asked = 0;
    // The first close is refused with caNone; later calls keep the default action and the form
    // closes.
    form.OnClose = [&](TComponent*, TCloseAction& action) {
        if (++asked == 1) action = caNone;
    };
    SendMouse(window, QEvent::MouseButtonPress, inBox, global);
    SendMouse(window, QEvent::MouseButtonRelease, inBox, global, Qt::NoButton);
    EXPECT_TRUE(form.Visible());
    // Released elsewhere: no close.
    SendMouse(window, QEvent::MouseButtonPress, inBox, global);
    // A release outside the box cancels the click without asking OnClose.
    SendMouse(window, QEvent::MouseButtonRelease, {20, 50}, window.pos() + QPoint(20, 50), Qt::NoButton);
    EXPECT_EQ(asked, 1);
    SendMouse(window, QEvent::MouseButtonPress, inBox, global);
    SendMouse(window, QEvent::MouseButtonRelease, inBox, global, Qt::NoButton);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(FormTest, ModalRunEndsWithItsResult) {
    TForm form(nullptr);
    // ShowModal runs its own loop until a modal result is set; here a timer sets it after 20 ms.
    QTimer::singleShot(20, [&] { form.SetModalResult(mrOk); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.Visible());

    // Closing during the modal run ends it with mrCancel.
    QTimer::singleShot(20, [&] { form.Close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_FALSE(form.Widget().isVisible());

    form.Show();
    // A form that is already showing cannot be made modal.
    EXPECT_THROW(form.ShowModal(), EInvalidOperation);
}

TEST_F(FormTest, KeyPreviewSeesEachKeyOnceBeforeTheControls) {
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 50, 50);
    form.Show();
    std::vector<int> keys;
    form.OnKeyDown = [&](TComponent*, int& key, TShiftState shift) {
        keys.push_back(key);
        // Setting key to 0 is the form's way of consuming the key; it does not stop the Escape
        // entry from being logged.
        if (key == Qt::Key_Escape) key = 0;  // swallowed
    };
    auto press = [](QWidget& target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    };
    form.SetKeyPreview(true);
    // With key preview on, the form still logs each key exactly once, even though Qt passes the
    // ignored key up through the parents.
    press(panel->Widget(), Qt::Key_A);  // the panel ignores it and Qt hands it to the parents
    press(panel->Widget(), Qt::Key_Shift);
    press(panel->Widget(), Qt::Key_Escape);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_A, Qt::Key_Shift, Qt::Key_Escape}));

    // Keys that reach the window first (no control has the focus), one after the other, made
    // at the same address: each is a new key.
    keys.clear();
    // Two identical presses sent straight to the window, one after the other, must each be counted
    // as a separate key.
    press(form.Widget(), Qt::Key_Shift);
    press(form.Widget(), Qt::Key_Shift);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Shift, Qt::Key_Shift}));

    // Without key preview the form gets the keys nobody else took, once.
    keys.clear();
    form.SetKeyPreview(false);
    press(panel->Widget(), Qt::Key_B);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_B}));
}

TEST_F(FormTest, PositionAndStayOnTop) {
    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poScreenCenter);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    form.SetFormStyle(fsStayOnTop);
    EXPECT_TRUE(form.Widget().windowFlags() & Qt::WindowStaysOnTopHint);
    form.Show();
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A dialog with a 200x100 client is 208x132 outside, and it is centred on the primary screen.
    EXPECT_EQ(form.Left(), screen.left() + (screen.width() - 208) / 2);
    EXPECT_EQ(form.Top(), screen.top() + (screen.height() - 132) / 2);

    // Centred again at the next showing, with the size it has then.
    form.Hide();
    // While hidden, the form is moved to the corner and widened to 408 outside. The next Show
    // centres it again using the new width.
    form.SetBounds(0, 0, form.Width(), form.Height());
    form.SetClientWidth(400);
    form.Show();
    EXPECT_EQ(form.Left(), screen.left() + (screen.width() - 408) / 2);
    EXPECT_EQ(form.Top(), screen.top() + (screen.height() - 132) / 2);
}

TEST_F(FormTest, TimerTicksWhileEnabledWithAHandler) {
    TTimer timer(nullptr);
    timer.SetInterval(5);
    // Running needs an enabled timer, a positive interval and a handler; there is no handler yet.
    EXPECT_FALSE(timer.Running());  // no handler yet
    int ticks = 0;
    timer.SetOnTimer([&](TComponent* sender) {
        EXPECT_EQ(sender, &timer);
        // The third tick disables the timer from inside its own handler, so WaitUntil sees it stop
        // with ticks at 3.
        if (++ticks == 3) timer.SetEnabled(false);
    });
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(WaitUntil([&] { return !timer.Running(); }));
    EXPECT_EQ(ticks, 3);
    timer.SetEnabled(true);
    // An interval of 0 stops the timer even though it is enabled.
    timer.SetInterval(0);
    EXPECT_FALSE(timer.Running());
}

TEST_F(FormTest, FormFileRestoresTheFormAndItsControls) {
    // Registration lets the reader create panels, images and timers from the class names stored in
    // the file.
    RegisterFrameworkClasses();
    TForm form(nullptr);
    form.SetName("Form1");
    form.SetCaption("Preview");
    form.SetBorderStyle(bsToolWindow);
    form.SetClientWidth(150);
    form.SetClientHeight(90);
    form.SetKeyPreview(true);
    form.SetPosition(poScreenCenter);
    auto* panel = new TPanel(&form);
    panel->SetName("Panel1");
    panel->SetParent(&form);
    panel->SetBounds(5, 6, 70, 40);
    auto* image = new TImage(&form);
    image->SetName("Image1");
    image->SetParent(panel);
    image->SetBounds(1, 2, 30, 20);
    auto* timer = new TTimer(&form);
    timer->SetName("Timer1");
    timer->SetInterval(4000);
    std::vector<uint8_t> bytes = WriteComponentToBytes(form);

    TForm copy(nullptr);
    // The copy restores the form's properties and children by name. It is not shown even though
    // the original had a screen-centre position.
    ReadComponentFromBytes(copy, bytes.data(), bytes.size());
    EXPECT_EQ(copy.Caption(), "Preview");
    EXPECT_EQ(copy.BorderStyle(), bsToolWindow);
    EXPECT_EQ(copy.ClientWidth(), 150);
    EXPECT_EQ(copy.ClientHeight(), 90);
    EXPECT_TRUE(copy.KeyPreview());
    EXPECT_EQ(copy.Position(), poScreenCenter);
    EXPECT_FALSE(copy.Visible());
    auto* panel2 = dynamic_cast<TPanel*>(copy.FindComponent("Panel1"));
    auto* image2 = dynamic_cast<TImage*>(copy.FindComponent("Image1"));
    auto* timer2 = dynamic_cast<TTimer*>(copy.FindComponent("Timer1"));
    ASSERT_TRUE(panel2 && image2 && timer2);
    EXPECT_EQ(panel2->Parent(), &copy);
    EXPECT_EQ(image2->Parent(), panel2);
    // Restoring parents also rebuilds the Qt widget tree, not only the Parent links.
    EXPECT_EQ(&image2->Widget().parentWidget()[0], &panel2->Widget());
    EXPECT_EQ(image2->Left(), 1);
    EXPECT_EQ(image2->Width(), 30);
    EXPECT_EQ(timer2->Interval(), 4000);
    // Writing the copy again gives byte-for-byte the same file, so a read followed by a write
    // loses nothing.
    EXPECT_EQ(WriteComponentToBytes(copy), bytes);
}

// This resource is the form file stored in the program's data.
extern const TFormResource kGoldenForm;

TEST_F(FormTest, FormResourceCompiledIntoTheProgram) {
    RegisterFrameworkClasses();
    // The resource is a form file written by hand from the layout: the writer must give the
    // same bytes for the same form.
    TForm form(nullptr);
    ReadComponentResource(form, kGoldenForm);
    EXPECT_EQ(form.Name(), "Form1");
    EXPECT_EQ(form.Caption(), "Golden");
    EXPECT_EQ(form.BorderStyle(), bsToolWindow);
    EXPECT_EQ(form.ClientWidth(), 150);
    EXPECT_EQ(form.ClientHeight(), 90);
    auto* timer = dynamic_cast<TTimer*>(form.FindComponent("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), 4000);
    // Writing the loaded form reproduces the resource exactly, so the writer's output is fixed.
    EXPECT_EQ(WriteComponentToBytes(form), std::vector<uint8_t>(kGoldenForm.Data, kGoldenForm.Data + kGoldenForm.Size));

    TComponent other(nullptr);
    // The resource's root is a form, so reading it into a plain component fails with EFilerError.
    EXPECT_THROW(ReadComponentResource(other, kGoldenForm), EFilerError);
}

TEST_F(FormTest, ApplicationMainFormEndsTheRun) {
    TApplication application;
    auto* main = application.CreateForm<TForm>();
    auto* second = application.CreateForm<TForm>();
    // The first form created becomes the main form.
    EXPECT_EQ(application.MainForm(), main);
    // Closing the second form does not end Run; closing the main form does, leaving the
    // application terminated.
    QTimer::singleShot(10, [&] { second->Close(); });
    QTimer::singleShot(30, [&] { main->Close(); });
    application.Run();
    EXPECT_TRUE(application.Terminated());
    delete main;
    // Deleting the main form clears the application's reference to it.
    EXPECT_EQ(application.MainForm(), nullptr);
}
