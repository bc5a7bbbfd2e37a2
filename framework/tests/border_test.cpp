/*
 * Checks the frame geometry for each form border style. The metrics for a style give the outer
 * size needed for a wanted client size. A layout built from those metrics and that outer size must
 * give back the expected client rectangle and hit-test answers.
 */
#include <gtest/gtest.h>

#include "zelvora/framework/border.h"

using namespace zelvora;

TEST(Border, MetricsGiveTheClientOrigin) {
    struct Row {
        TFormBorderStyle style;
        int left, top;  // client origin in window coordinates
    };
    // For bsSingle, the outer width for a 100-wide client is 106 and the client starts at (3, 25).
    // The last check says the left and right frames are equally thick.
    for (Row r : {Row{bsNone, 0, 0}, Row{bsSingle, 3, 25}, Row{bsSizeable, 4, 26}, Row{bsDialog, 4, 28},
                  Row{bsToolWindow, 2, 20}, Row{bsSizeToolWin, 4, 22}}) {
        TBorderMetrics m = TBorderMetrics::For(r.style);
        int w, h;
        TFrameLayout::OuterSizeFor(m, 100, 50, w, h);
        TFrameLayout layout(m, w, h);
        EXPECT_EQ(layout.Client(), (TFrameRect{r.left, r.top, r.left + 100, r.top + 50})) << r.style;
        EXPECT_EQ(w - 100, 2 * r.left) << r.style;
    }
}

TEST(Border, HitTestAnswersEveryPartOfTheFrame) {
    // Dialog 108 x 82: border 4, caption 24 from y 4 to 28, close box 18 x 18 at (83, 7).
    TFrameLayout dialog(TBorderMetrics::For(bsDialog), 108, 82);
    EXPECT_EQ(dialog.CloseBox(), (TFrameRect{83, 7, 101, 25}));
    struct Row {
        int x, y;
        LRESULT hit;
    };
    // The client covers (4, 28) to (103, 77) inclusive. (82, 15) is one pixel left of the close
    // box, so it is still caption. (108, 10) is just past the right edge.
    for (Row r : {Row{50, 50, HTCLIENT}, Row{4, 28, HTCLIENT}, Row{103, 77, HTCLIENT}, Row{10, 10, HTCAPTION},
                  Row{90, 15, HTCLOSE}, Row{82, 15, HTCAPTION}, Row{0, 0, HTBORDER}, Row{3, 50, HTBORDER},
                  Row{107, 81, HTBORDER}, Row{108, 10, HTNOWHERE}, Row{-1, 10, HTNOWHERE}}) {
        EXPECT_EQ(dialog.HitTest(r.x, r.y), r.hit) << r.x << "," << r.y;
    }

    // Sizeable 200 x 100: edges and 16-pixel corners.
    TFrameLayout sizeable(TBorderMetrics::For(bsSizeable), 200, 100);
    // (10, 0) and (0, 15) are within 16 pixels of the top-left corner, so they hit the corner
    // rather than the top or left edge.
    for (Row r : {Row{0, 50, HTLEFT}, Row{199, 50, HTRIGHT}, Row{100, 0, HTTOP}, Row{100, 99, HTBOTTOM},
                  Row{0, 0, HTTOPLEFT}, Row{10, 0, HTTOPLEFT}, Row{0, 15, HTTOPLEFT}, Row{199, 0, HTTOPRIGHT},
                  Row{0, 99, HTBOTTOMLEFT}, Row{199, 90, HTBOTTOMRIGHT}, Row{100, 10, HTCAPTION}}) {
        EXPECT_EQ(sizeable.HitTest(r.x, r.y), r.hit) << r.x << "," << r.y;
    }

    // No border: every point of the window is client area.
    TFrameLayout none(TBorderMetrics::For(bsNone), 10, 10);
    EXPECT_EQ(none.HitTest(0, 0), HTCLIENT);
    EXPECT_EQ(none.CloseBox(), TFrameRect{});
}
