/*
 * Checks each accepted style name and builds a form from two rectangles. Verifies its client size,
 * its applied window region, caption hit-testing and closing on a key, then rejects an unknown
 * style name.
 */
#include <gtest/gtest.h>

#include "qt_test_support.h"
#include "shape_demo.h"

using namespace zelvora;

namespace {

std::vector<uint8_t> Bytes(const Region& r) {
    return r.ToBytes();
}

}  // namespace

TEST(ShapeDemo, ClientAreaReachesTheBoundingRectangleAndTheShapeIsApplied) {
    zelvora::testing::App();
    Region picture = Region::FromRects({{10, 5, 40, 25}, {50, 30, 90, 60}});
    for (auto [name, style] : {std::pair{"none", bsNone}, std::pair{"dialog", bsDialog}, std::pair{"tool", bsToolWindow}}) {
        TFormBorderStyle parsed;
        ASSERT_TRUE(ParseDemoStyle(name, parsed));
        EXPECT_EQ(parsed, style);
        TShapeDemoForm form(nullptr, Bytes(picture), parsed);
        // The rectangles reach right to 90 and down to 60, so the client area is 90 by 60.
        EXPECT_EQ(form.ClientWidth(), 90);
        EXPECT_EQ(form.ClientHeight(), 60);
        EXPECT_TRUE(form.RegionInline().Active());
        form.Show();
        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(GetWindowRgn(form.Handle(), shape), RGN_ERROR);
        // The picture sits in the client area; the frame stays around it.
        TFrameRect client = form.Layout().Client();
        // Window region points are relative to the window, so client points are offset by the
        // client rectangle's corner.
        EXPECT_TRUE(PtInRegion(shape, client.Left + 10, client.Top + 5));
        // At y 10, x 45 falls in the gap between the first rectangle (ending at 40) and the second
        // (starting at 50).
        EXPECT_FALSE(PtInRegion(shape, client.Left + 45, client.Top + 10));
        DeleteObject(shape);
        // Any point of the shape is a caption; a key closes the window.
        RECT outer;
        GetWindowRect(form.Handle(), &outer);
        // Hit-testing takes screen coordinates, and client point (60, 40) lies inside the second
        // rectangle.
        EXPECT_EQ(SendMessage(form.Handle(), WM_NCHITTEST, 0,
                              MAKELPARAM(outer.left + client.Left + 60, outer.top + client.Top + 40)),
                  HTCAPTION);
        int key = 'Q';
        form.OnKeyDown(&form, key, 0);
        EXPECT_FALSE(form.Visible());
    }
    TFormBorderStyle unused;
    EXPECT_FALSE(ParseDemoStyle("sizeable", unused));
}
