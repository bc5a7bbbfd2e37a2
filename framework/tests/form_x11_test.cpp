// Forms on a real X server (Xvfb, no window manager): the server's own view of the shape,
// and real pointer input for hit testing and dragging.
#include <gtest/gtest.h>

#include <QPalette>

#include <QAbstractButton>
#include <QTimer>

#include "x11_test_support.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/stdctrls.h"

using namespace zelvora;
using namespace zelvora::testing;

namespace {

class FormX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
};

// A frameless window that counts the presses it gets, painted in one colour.
class Beneath : public QWidget {
public:
    Beneath() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(255, 0, 0));
        setPalette(p);
        setAutoFillBackground(true);
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The shape: a 60 x 40 block with a 20 x 20 hole at (20, 10).
Region HoledShape() {
    return Region::Subtract(Region(0, 0, 60, 40), Region(20, 10, 40, 30));
}

HRGN ToHandle(const Region& r) {
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    *h = r;
    return h;
}

}  // namespace

TEST_F(FormX11Test, TheServerHasTheShapeAfterEveryCall) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(100, 100, 60, 40);
    ASSERT_TRUE(ShowAndActivate(form.Widget()));
    EXPECT_FALSE(HasBoundingShape(form.Widget()));

    ASSERT_NE(SetWindowRgn(form.Handle(), ToHandle(HoledShape()), true), 0);
    EXPECT_EQ(BoundingShape(form.Widget()), HoledShape());

    // Someone else takes the shape away behind our back; the same region given again must
    // reach the server again.
    xcb_shape_mask(XConnection(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(form.Widget().winId()), 0, 0,
                   XCB_NONE);
    EXPECT_FALSE(HasBoundingShape(form.Widget()));
    SetWindowRgn(form.Handle(), ToHandle(HoledShape()), true);
    EXPECT_EQ(BoundingShape(form.Widget()), HoledShape());

    // No region: the plain rectangle again.
    SetWindowRgn(form.Handle(), nullptr, true);
    EXPECT_FALSE(HasBoundingShape(form.Widget()));

    // An empty region: nothing of the window is left.
    SetWindowRgn(form.Handle(), CreateRectRgn(0, 0, 0, 0), true);
    EXPECT_TRUE(HasBoundingShape(form.Widget()));
    EXPECT_TRUE(BoundingShape(form.Widget()).Empty());

    // Coordinates beyond the server's 16 bits are cut off, not wrapped around.
    SetWindowRgn(form.Handle(), CreateRectRgn(-100000, 0, 30, 70000), true);
    EXPECT_EQ(BoundingShape(form.Widget()), Region(-32768, 0, 30, 32767));

    // A re-created window comes up without a shape; a shape set then is on the new window.
    SetWindowRgn(form.Handle(), ToHandle(HoledShape()), true);
    form.SetBorderStyle(bsToolWindow);
    ASSERT_TRUE(WaitUntil([&] { return form.Widget().windowHandle() && form.Widget().windowHandle()->isExposed(); }));
    EXPECT_FALSE(HasBoundingShape(form.Widget()));
    SetWindowRgn(form.Handle(), ToHandle(HoledShape()), true);
    EXPECT_EQ(BoundingShape(form.Widget()), HoledShape());
}

TEST_F(FormX11Test, CaptionDragMovesAndAHoleLetsThePressThrough) {
    Beneath beneath;
    beneath.setGeometry(300, 300, 200, 200);
    ASSERT_TRUE(ShowAndActivate(beneath));

    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.SetBounds(320, 320, 108, 82);  // client area from (324, 348)
    int clientPresses = 0;
    form.OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, int, int) { ++clientPresses; };
    ASSERT_TRUE(ShowAndActivate(form.Widget()));
    // Frame and client area, with a hole in the client area at window (40, 40) - (60, 60).
    Region shape = Region::Subtract(Region(0, 0, 108, 82), Region(40, 40, 60, 60));
    SetWindowRgn(form.Handle(), ToHandle(shape), true);
    Pump(100);

    // A press in the hole reaches the window beneath, not the form.
    ASSERT_TRUE(Click({320 + 50, 320 + 50}));
    EXPECT_TRUE(WaitUntil([&] { return beneath.presses == 1; }));
    EXPECT_EQ(clientPresses, 0);
    // The screen shows the window beneath through the hole, the form around it.
    EXPECT_EQ(ScreenPixel({320 + 50, 320 + 50}), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_NE(ScreenPixel({320 + 30, 320 + 50}), qRgb(255, 0, 0) & 0xFFFFFF);

    // A press in the client area is the controls'.
    ASSERT_TRUE(Click({320 + 20, 320 + 70}));
    EXPECT_TRUE(WaitUntil([&] { return clientPresses == 1; }));

    // A drag by the caption moves the window with the pointer.
    form.Widget().activateWindow();
    ASSERT_TRUE(Drag({320 + 30, 320 + 10}, {{320 + 40, 320 + 20}, {320 + 80, 320 + 60}}));
    EXPECT_TRUE(WaitUntil([&] { return form.Left() == 370 && form.Top() == 370; }))
        << form.Left() << "," << form.Top();
    EXPECT_EQ(beneath.presses, 1);
}

TEST_F(FormX11Test, AFormBesideAModalFormStaysUsableAndEveryOtherIsBlocked) {
    // The program's main window, a modal form, and a tool form that belongs to the modal one.
    auto makeForm = [](TFormBorderStyle style, int left, int top) {
        auto form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(style);
        form->SetBounds(left, top, 160, 90);
        auto* button = new TButton(form.get());
        button->SetParent(form.get());
        button->SetBounds(20, 20, 100, 30);
        return std::make_pair(std::move(form), button);
    };
    auto [main, mainButton] = makeForm(bsDialog, 40, 40);
    auto [modal, modalButton] = makeForm(bsDialog, 300, 40);
    auto [tool, toolButton] = makeForm(bsToolWindow, 560, 40);
    tool->SetPopupParent(modal.get());
    int mainClicks = 0, toolClicks = 0;
    mainButton->OnClick = [&](TComponent*) { ++mainClicks; };
    toolButton->OnClick = [&](TComponent*) { ++toolClicks; };
    modalButton->SetModalResult(mrOk);
    modal->OnShow = [&](TComponent*) { tool->Show(); };  // shown once the modal run has begun
    ASSERT_TRUE(ShowAndActivate(main->Widget()));
    auto centre = [](TButton* b) { return b->Widget().mapToGlobal(QPoint(50, 15)); };

    bool toolUsable = false, toolUsableAfterRecreation = false, mainBlocked = false;
    QTimer::singleShot(200, [&] {
        EXPECT_EQ(tool->Widget().windowHandle()->transientParent(), modal->Widget().windowHandle());
        Click(centre(toolButton));
        toolUsable = WaitUntil([&] { return toolClicks == 1; }, 3000);
        Click(centre(mainButton));
        Pump(300);
        mainBlocked = mainClicks == 0;
        // A new native window for the modal form: the tool form follows it.
        modal->SetBorderStyle(bsToolWindow);
        Pump(200);
        EXPECT_EQ(tool->Widget().windowHandle()->transientParent(), modal->Widget().windowHandle());
        Click(centre(toolButton));
        toolUsableAfterRecreation = WaitUntil([&] { return toolClicks == 2; }, 3000);
        Click(centre(modalButton));  // ends the modal run
    });
    EXPECT_EQ(modal->ShowModal(), mrOk);
    EXPECT_TRUE(toolUsable);
    EXPECT_TRUE(mainBlocked);
    EXPECT_TRUE(toolUsableAfterRecreation);
    // After the run the main window takes clicks again.
    Click(centre(mainButton));
    EXPECT_TRUE(WaitUntil([&] { return mainClicks == 1; }, 3000));
}

// A request holds at most 32 765 rectangles (without big requests); a longer one is taken by
// the server as an empty shape, without an error. A region of a million rectangles must
// reach the server whole.
TEST_F(FormX11Test, AMillionRectanglesReachTheServerWhole) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(100, 100, 200, 100);
    ASSERT_TRUE(ShowAndActivate(form.Widget()));
    // 1000 one-pixel rows of 1000 one-pixel rectangles, each row shifted against the next.
    Region::Builder builder;
    std::vector<int32_t> spans(2000);
    for (int32_t y = 0; y < 1000; ++y) {
        for (int32_t k = 0; k < 1000; ++k) {
            spans[size_t(2 * k)] = 2 * k + (y & 1);
            spans[size_t(2 * k + 1)] = 2 * k + (y & 1) + 1;
        }
        builder.AddRows(y, y + 1, spans.data(), 1000);
    }
    const Region many = builder.Finish();
    ASSERT_EQ(many.RectCount(), 1000000u);
    ASSERT_NE(SetWindowRgn(form.Handle(), ToHandle(many), true), 0);
    const Region back = BoundingShape(form.Widget());
    EXPECT_EQ(back.RectCount(), many.RectCount());
    EXPECT_TRUE(back == many);
    // And one piece past the first request's end: exactly 32 766 rectangles.
    Region::Builder edge;
    for (int32_t y = 0; y < 32; ++y) edge.AddRows(2 * y, 2 * y + 1, spans.data(), 1000);  // rows apart
    for (int32_t k = 0; k < 766; ++k) spans[size_t(2 * k)] = 2 * k, spans[size_t(2 * k + 1)] = 2 * k + 1;
    edge.AddRows(70, 71, spans.data(), 766);
    const Region justOver = edge.Finish();
    ASSERT_EQ(justOver.RectCount(), 32766u);
    SetWindowRgn(form.Handle(), ToHandle(justOver), true);
    EXPECT_TRUE(BoundingShape(form.Widget()) == justOver);
}
