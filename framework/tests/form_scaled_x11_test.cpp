// Window shapes on a real X server with a display scale of 2 (QT_SCALE_FACTOR, as a HiDPI
// desktop sets it): the region is in the window's own pixels, the server's shape in device
// pixels, twice as many each way.
#include <gtest/gtest.h>

#include <cstdlib>

#include "x11_test_support.h"
#include "zelvora/framework/form.h"

using namespace zelvora;
using namespace zelvora::testing;

TEST(ScaledFormX11, TheShapeFollowsTheDevicePixelRatio) {
    ::setenv("QT_SCALE_FACTOR", "2", 1);  // before the application is made
    App();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(100, 100, 60, 40);
    ASSERT_TRUE(ShowAndActivate(form.Widget()));
    ASSERT_EQ(form.Widget().windowHandle()->devicePixelRatio(), 2.0);

    HRGN holed = CreateRectRgn(0, 0, 60, 40);
    HRGN hole = CreateRectRgn(20, 10, 40, 30);
    CombineRgn(holed, holed, hole, RGN_DIFF);
    DeleteObject(hole);
    ASSERT_NE(SetWindowRgn(form.Handle(), holed, true), 0);
    EXPECT_TRUE(BoundingShape(form.Widget()) == Region::Subtract(Region(0, 0, 120, 80), Region(40, 20, 80, 60)));
    // The window's own view stays in its pixels: the hole is at (25, 15).
    EXPECT_FALSE(form.Handle()->InShape(25, 15));
    EXPECT_TRUE(form.Handle()->InShape(5, 5));
}
