// The region component on a real X server (Xvfb, no window manager): the server's bounding
// shape equals the component's region in outer coordinates, it comes back after a border-style
// change, and a form that answers "caption" for its client area is dragged by any point of its
// shape.
#include <gtest/gtest.h>

#include "drag_anywhere_form.h"
#include "x11_test_support.h"
#include "zelvora/components/extended_image.h"
#include "zelvora/components/region_inline.h"

using namespace zelvora;
using namespace zelvora::testing;

namespace {

// A picture-shaped area: two blocks joined by a bar, in client coordinates.
Region Picture() {
    return Region::FromRects({{0, 0, 30, 30}, {30, 10, 70, 20}, {70, 0, 100, 30}});
}

void Store(TqlxRegionInline& c, const Region& r) {
    std::vector<uint8_t> bytes = r.ToBytes();
    c.Stream().SetSize(0);
    c.Stream().WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

Region FrameAround(const TForm& form) {
    TFrameRect client = form.Layout().Client();
    return Region::Subtract(Region(0, 0, form.Width(), form.Height()),
                            Region(client.Left, client.Top, client.Right, client.Bottom));
}

class RegionInlineX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
};

}  // namespace

TEST_F(RegionInlineX11Test, ServerShapeIsTheRegionInOuterCoordinatesAndComesBackAfterAStyleChange) {
    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.SetBounds(100, 100, 0, 0);
    form.SetClientWidth(100);
    form.SetClientHeight(30);
    auto* region = new TqlxRegionInline(&form);
    Store(*region, Picture());
    ASSERT_TRUE(ShowAndActivate(form.Widget()));
    region->SetActive(true);

    Region bare = Picture();
    bare.Offset(4, 28);  // the border, then the caption and the border
    EXPECT_EQ(BoundingShape(form.Widget()), Region::Union(bare, FrameAround(form)));

    region->SetAutoCreateRegionBorder(false);
    EXPECT_EQ(BoundingShape(form.Widget()), bare);

    // Tool window: the new native window comes without a shape, the timer brings it back.
    form.SetBorderStyle(bsToolWindow);
    ASSERT_TRUE(WaitUntil([&] { return !region->ReapplyPending() && form.Widget().windowHandle()->isExposed(); }));
    Region tool = Picture();
    tool.Offset(2, 20);
    EXPECT_EQ(BoundingShape(form.Widget()), tool);
}

TEST_F(RegionInlineX11Test, ShapedFormIsDraggedByAnyPointOfItsShape) {
    TDragAnywhereForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(200, 200, 100, 30);
    auto* region = new TqlxRegionInline(&form);
    Store(*region, Picture());
    region->SetActive(true);
    ASSERT_TRUE(ShowAndActivate(form.Widget()));
    EXPECT_EQ(BoundingShape(form.Widget()), Picture());

    // Press on the right block, drag 50 to the right and 40 down.
    ASSERT_TRUE(Drag({200 + 85, 200 + 15}, {{200 + 95, 200 + 25}, {200 + 135, 200 + 55}}));
    EXPECT_TRUE(WaitUntil([&] { return form.Left() == 250 && form.Top() == 240; }))
        << form.Left() << "," << form.Top();
    // Moving keeps the shape.
    EXPECT_EQ(BoundingShape(form.Widget()), Picture());
}

TEST_F(RegionInlineX11Test, HoverImageHearsTheRealPointerComeAndGo) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(400, 400, 200, 100);
    auto* image = new TqlxExtendedImage(&form);
    image->SetParent(&form);
    image->SetBounds(20, 20, 60, 40);
    std::vector<std::string> log;
    image->OnMouseEnter = [&](TComponent*) { log.push_back("enter"); };
    image->OnMouseLeave = [&](TComponent*) { log.push_back("leave"); };
    ASSERT_TRUE(ShowAndActivate(form.Widget()));

    ASSERT_TRUE(Xdotool({"mousemove", "410", "410", "sleep", "0.1", "mousemove", "440", "440", "sleep", "0.1",
                         "mousemove", "450", "445", "sleep", "0.1", "mousemove", "500", "480", "sleep", "0.1"}));
    EXPECT_TRUE(WaitUntil([&] { return log.size() >= 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(image->MouseState(), msOutside);

    // Held button: out of the image and back while it has the pointer.
    log.clear();
    ASSERT_TRUE(Drag({440, 440}, {{500, 480}, {445, 445}}));
    EXPECT_TRUE(WaitUntil([&] { return log.size() >= 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave", "enter"}));
}
