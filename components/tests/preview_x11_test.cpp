// The preview window on a real X server, driven with xdotool: the shape the server holds for
// each border style and offset, the picture's shift, dragging by the client area, and keys.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <memory>

#include "x11_test_support.h"
#include "zelvora/components/preview.h"
#include "zelvora/region/scanner.h"

using namespace zelvora;
using namespace zelvora::testing;

namespace {

// A blue ellipse filling a 100 x 50 white picture.
void DrawEllipse(TBitmap& picture) {
    picture.SetSize(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            double dx = (x + 0.5 - 50) / 50, dy = (y + 0.5 - 25) / 25;
            picture.SetPixel(x, y, dx * dx + dy * dy <= 1 ? RGB(0, 0, 255) : clWhite);
        }
}

Region Moved(Region r, int dx, int dy) {
    r.Offset(dx, dy);
    return r;
}

class PreviewX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        preview = std::make_unique<TRegionPreviewForm>(nullptr);
        tools = std::make_unique<TPreviewToolWindowForm>(nullptr);
        preview->SetToolWindow(tools.get());
        DrawEllipse(picture);
        TRegionScanner scanner;
        region = scanner.Scan(picture);
    }

    // The shape the component must give the preview now: the region moved by the offsets and
    // to the client area, with the frame; clipped to the window as the server shows it.
    Region Expected(int left = 0, int top = 0) {
        TFrameRect client = preview->Layout().Client();
        Region r = Moved(region, left + client.Left, top + client.Top);
        Region window(0, 0, preview->Width(), preview->Height());
        r = Region::Union(r, Region::Subtract(window, Region(client.Left, client.Top, client.Right, client.Bottom)));
        return Region::Intersect(r, window);
    }
    Region ServerShape() {
        return Region::Intersect(BoundingShape(preview->Widget()), Region(0, 0, preview->Width(), preview->Height()));
    }
    // Waits until the server has the expected shape (a re-created window gets it 1 ms later).
    bool ShapeBecomes(const Region& expected) {
        return WaitUntil([&] { return !preview->qlxRegionInline1->ReapplyPending() && ServerShape() == expected; },
                         3000);
    }
    QPoint ClientPoint(int x, int y) {
        POINT p{x, y};
        ClientToScreen(preview->Handle(), &p);
        return QPoint(p.x, p.y);
    }
    // Gives the form the keyboard, as the server sees it. A window re-created just before may
    // still take the focus when it maps (late on a slow build), so the request is repeated
    // until the focus stays.
    bool Activate(TForm& form) {
        auto has = [&] { return form.Widget().isActiveWindow() && HasInputFocus(form.Widget()); };
        bool active = false;
        for (int attempt = 0; attempt < 10 && !active; ++attempt) {
            form.Widget().activateWindow();
            active = WaitUntil(has, 1000);
            Pump(100);  // the focus events that follow, and a late map's
            active = active && has();
        }
        return active;
    }
    // Runs a preview with step inside its modal run; closes it afterwards if still open.
    void RunPreview(const std::function<void()>& step) {
        QTimer::singleShot(0, [&, step] {
            WaitUntil([&] { return preview->Widget().windowHandle() && preview->Widget().windowHandle()->isExposed(); });
            Pump(100);
            step();
            preview->Close();
        });
        preview->Preview(picture, [&] { return TRegionScanner().GenerateRegion(picture); }, nullptr, false);
    }

    std::unique_ptr<TRegionPreviewForm> preview;
    std::unique_ptr<TPreviewToolWindowForm> tools;
    TBitmap picture;
    Region region;
};

}  // namespace

TEST_F(PreviewX11Test, ShapeFollowsBorderStyleOffsetsAndFlags) {
    RunPreview([&] {
        // A 100 x 50 client area inside the dialog frame; the outline is the region moved by
        // the frame, with the caption bar and borders.
        EXPECT_EQ(preview->ClientWidth(), 100);
        EXPECT_EQ(preview->ClientHeight(), 50);
        EXPECT_EQ(ServerWindowSize(preview->Widget()), QSize(preview->Width(), preview->Height()));
        EXPECT_GT(preview->Width(), 100);
        EXPECT_TRUE(ShapeBecomes(Expected())) << ::testing::PrintToString(ServerShape());

        // "None": exactly the region.
        tools->RadioGroup1->Button(0)->click();
        EXPECT_EQ(preview->BorderStyle(), bsNone);
        EXPECT_EQ(ServerWindowSize(preview->Widget()), QSize(100, 50));
        EXPECT_TRUE(ShapeBecomes(region)) << ::testing::PrintToString(ServerShape());

        // "ToolWindow": the thin caption, and the region in place again.
        tools->RadioGroup1->Button(2)->click();
        EXPECT_EQ(preview->BorderStyle(), bsToolWindow);
        EXPECT_LT(preview->Layout().Client().Top, TFrameLayout(TBorderMetrics::For(bsDialog), 200, 200).Client().Top);
        EXPECT_TRUE(ShapeBecomes(Expected())) << ::testing::PrintToString(ServerShape());

        // A FormStyle change makes a new native window too: the shape comes back on it.
        WId before = preview->Widget().winId();
        preview->SetFormStyle(fsStayOnTop);
        EXPECT_NE(preview->Widget().winId(), before);
        EXPECT_TRUE(ShapeBecomes(Expected())) << ::testing::PrintToString(ServerShape());
        preview->SetFormStyle(fsNormal);
        EXPECT_TRUE(ShapeBecomes(Expected())) << ::testing::PrintToString(ServerShape());

        // Typing "-" into the Region X offset field moves the shape by -9999 until a digit follows.
        ASSERT_TRUE(Activate(*tools));
        QLineEdit& editor = tools->SpinEdit1->Editor();
        editor.setFocus();
        editor.selectAll();
        ASSERT_TRUE(Xdotool({"key", "minus"}));
        EXPECT_EQ(editor.text(), "-");
        EXPECT_TRUE(ShapeBecomes(Expected(-9999, 0))) << ::testing::PrintToString(ServerShape());
        ASSERT_TRUE(Xdotool({"key", "5"}));
        EXPECT_EQ(editor.text(), "-5");
        EXPECT_TRUE(ShapeBecomes(Expected(-5, 0))) << ::testing::PrintToString(ServerShape());
        ASSERT_TRUE(Xdotool({"key", "BackSpace", "BackSpace", "0"}));
        EXPECT_TRUE(ShapeBecomes(Expected())) << ::testing::PrintToString(ServerShape());

        // Picture X offset 20 moves the picture, not the region: where the ellipse's left end
        // was painted, the background shows now.
        QPoint leftEnd = ClientPoint(3, 25);
        EXPECT_EQ(ScreenPixel(leftEnd), qRgb(0, 0, 255) & 0xFFFFFF);
        tools->SpinEdit3->SetText("20");
        EXPECT_EQ(preview->Image1->Left(), 20);
        Pump(100);
        EXPECT_NE(ScreenPixel(leftEnd), qRgb(0, 0, 255) & 0xFFFFFF);
        EXPECT_EQ(ScreenPixel(ClientPoint(23, 25)), qRgb(0, 0, 255) & 0xFFFFFF);
        EXPECT_EQ(ServerShape(), Expected());
        tools->SpinEdit3->SetText("0");
    });
}

TEST_F(PreviewX11Test, DragByTheClientAreaOnlyWhileTheToolWindowIsShown) {
    RunPreview([&] {
        ASSERT_TRUE(Activate(*preview));
        int left = preview->Left(), top = preview->Top();
        QPoint from = ClientPoint(50, 25);
        ASSERT_TRUE(Drag(from, {from + QPoint(10, 5), from + QPoint(30, 20)}));
        EXPECT_TRUE(WaitUntil([&] { return preview->Left() == left + 30 && preview->Top() == top + 20; }, 3000))
            << preview->Left() - left << "," << preview->Top() - top;

        preview->PreviewTools1->Action().trigger();  // hides the tool window
        ASSERT_FALSE(tools->Visible());
        left = preview->Left();
        top = preview->Top();
        from = ClientPoint(50, 25);
        ASSERT_TRUE(Drag(from, {from + QPoint(10, 5), from + QPoint(30, 20)}));
        Pump(200);
        EXPECT_EQ(preview->Left(), left);
        EXPECT_EQ(preview->Top(), top);
    });
}

TEST_F(PreviewX11Test, AKeyClosesThePreviewOnlyWithCloseAfterKey) {
    bool openAfterKey = false;
    RunPreview([&] {
        ASSERT_TRUE(Activate(*preview));
        ASSERT_TRUE(Xdotool({"key", "a"}));
        Pump(200);
        openAfterKey = preview->ModalResult() == mrNone;
    });
    EXPECT_TRUE(openAfterKey);

    preview->CloseAfterKey = true;
    bool closedByShift = false;
    RunPreview([&] {
        ASSERT_TRUE(Activate(*preview));
        ASSERT_TRUE(Xdotool({"key", "Shift_L"}));
        closedByShift = WaitUntil([&] { return preview->ModalResult() == mrCancel; }, 3000);
    });
    EXPECT_TRUE(closedByShift);
}
