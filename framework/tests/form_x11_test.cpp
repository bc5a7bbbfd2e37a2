// Forms on a real X server (Xvfb, no window manager): the server's own view of the shape,
// and real pointer input for hit testing and dragging.
#include <gtest/gtest.h>

#include <QPalette>
#include <cstring>
#include <string>
#include <vector>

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
    form.SetOwnFrame(true);  // the frame tested is ours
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

    form.SetOwnFrame(true);  // the frame tested is ours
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

namespace {

// A property of the window as the X server has it.
std::vector<uint8_t> XProperty(QWidget& window, xcb_atom_t property, xcb_atom_t type) {
    xcb_connection_t* c = XConnection();
    xcb_flush(c);
    auto cookie = xcb_get_property(c, 0, xcb_window_t(window.winId()), property, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                           &std::free);
    if (!reply) return {};
    auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
    int bytes = xcb_get_property_value_length(reply.get());
    return std::vector<uint8_t>(data, data + bytes);
}

xcb_atom_t Atom(const char* name) {
    xcb_connection_t* c = XConnection();
    auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The decorations a window asks the window manager for (_MOTIF_WM_HINTS: flags, functions,
// decorations, ...; decorations count when flag bit 1 is set). -1: the window leaves it to the
// window manager (every decoration).
long Decorations(QWidget& window) {
    xcb_atom_t hints = Atom("_MOTIF_WM_HINTS");
    std::vector<uint8_t> bytes = XProperty(window, hints, hints);
    if (bytes.size() < 12) return -1;
    uint32_t words[3];
    memcpy(words, bytes.data(), sizeof words);
    return (words[0] & 2) ? long(words[2]) : -1;
}

}  // namespace

TEST_F(FormX11Test, EveryFormHasItsCaptionAsTitleAndClassZelvora) {
    TForm framed(nullptr);
    framed.SetBorderStyle(bsDialog);
    framed.SetCaption("Settings");
    framed.SetBounds(50, 50, 120, 80);
    TForm own(nullptr);
    own.SetOwnFrame(true);
    own.SetBorderStyle(bsNone);
    own.SetCaption("Shaped");
    own.SetBounds(200, 50, 120, 80);
    for (TForm* form : {&framed, &own}) {
        ASSERT_TRUE(ShowAndActivate(form->Widget()));
        std::vector<uint8_t> wmClass = XProperty(form->Widget(), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        EXPECT_EQ(std::string(wmClass.begin(), wmClass.end()), std::string("zelvora\0zelvora\0", 16));
        std::vector<uint8_t> title = XProperty(form->Widget(), Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
        EXPECT_EQ(std::string(title.begin(), title.end()), form->Caption());
    }
    framed.SetCaption("Zelvora 1.0Beta [/tmp/a b.bmp]");
    Pump(50);
    std::vector<uint8_t> title = XProperty(framed.Widget(), Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
    EXPECT_EQ(std::string(title.begin(), title.end()), "Zelvora 1.0Beta [/tmp/a b.bmp]");
    // A re-created window keeps both.
    framed.SetBorderStyle(bsSingle);
    ASSERT_TRUE(ShowAndActivate(framed.Widget()));
    std::vector<uint8_t> wmClass = XProperty(framed.Widget(), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    EXPECT_EQ(std::string(wmClass.begin(), wmClass.end()), std::string("zelvora\0zelvora\0", 16));
}

TEST_F(FormX11Test, TheWindowManagerFramesFormsWithoutARegionWithTheButtonsOfTheirStyle) {
    // Motif decoration bits: 1 all, 2 border, 4 resize handles, 8 title, 16 menu, 32 minimise,
    // 64 maximise.
    TForm form(nullptr);
    form.SetBounds(60, 60, 200, 120);
    form.SetBorderStyle(bsDialog);
    ASSERT_TRUE(ShowAndActivate(form.Widget()));
    long dialog = Decorations(form.Widget());
    EXPECT_TRUE((dialog & 8) && !(dialog & (32 | 64))) << dialog;
    // Fixed size: the size hints give the same minimum and maximum.
    std::vector<uint8_t> hints = XProperty(form.Widget(), XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    ASSERT_GE(hints.size(), 4u * 9);
    int32_t h[9];
    memcpy(h, hints.data(), sizeof h);
    EXPECT_EQ((h[5] & 0xffff), 200);  // min width
    EXPECT_EQ((h[7] & 0xffff), 200);  // max width
    EXPECT_EQ(form.ClientWidth(), 200);  // no frame of ours around the client area
    EXPECT_EQ(form.Layout().HitTest(5, 5), HTCLIENT);

    form.SetBorderStyle(bsSizeable);
    ASSERT_TRUE(ShowAndActivate(form.Widget()));
    long sizeable = Decorations(form.Widget());
    EXPECT_TRUE(sizeable == -1 || ((sizeable & 8) && (sizeable & 32) && (sizeable & 64))) << sizeable;  // -1: all

    // A form with its own frame asks for no decoration at all.
    form.SetOwnFrame(true);
    ASSERT_TRUE(ShowAndActivate(form.Widget()));
    EXPECT_EQ(Decorations(form.Widget()), 0);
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
    // Plain names, not structured bindings: clang 14 (the sanitized build) cannot capture
    // those in the lambdas below.
    auto mainForm = makeForm(bsDialog, 40, 40), modalForm = makeForm(bsDialog, 300, 40),
         toolForm = makeForm(bsToolWindow, 560, 40);
    auto &main = mainForm.first, &modal = modalForm.first, &tool = toolForm.first;
    TButton *mainButton = mainForm.second, *modalButton = modalForm.second, *toolButton = toolForm.second;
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
