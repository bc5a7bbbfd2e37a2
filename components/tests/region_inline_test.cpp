// The region component on the offscreen platform: the region it gives the window for every
// border style and flag, offsets, resizing, re-creation, the control target, notifications,
// form files and errors. The shape is read back from the window handle (GetWindowRgn).
#include <gtest/gtest.h>

#include <QWindow>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "qt_test_support.h"
#include "zelvora/components/classes.h"
#include "zelvora/components/region_inline.h"
#include "zelvora/framework/application.h"
#include "zelvora/framework/control.h"
#include "zelvora/framework/window.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/region/region.h"

using namespace zelvora;
using zelvora::testing::App;
using zelvora::testing::WaitUntil;

namespace {

Region Rects(std::vector<RECT> rects) {
    return Region::FromRects(rects);
}

// The two-rectangle picture region the tests store: client coordinates.
Region Picture() {
    return Rects({{10, 10, 30, 20}, {40, 5, 60, 45}});
}

void Store(TqlxRegionInline& c, const Region& region) {
    std::vector<uint8_t> bytes = region.ToBytes();
    c.Stream().SetSize(0);
    c.Stream().WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

Region Moved(Region r, int dx, int dy) {
    r.Offset(dx, dy);
    return r;
}

// The window's shape, or nullopt for none.
std::optional<Region> Shape(HWND window) {
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    std::optional<Region> result;
    if (GetWindowRgn(window, copy) != RGN_ERROR) result = *copy;
    DeleteObject(copy);
    return result;
}

// What the component must give a form: the picture moved by the indents and (with
// IncludeBorderIndent) to the client origin, joined (with AutoCreateRegionBorder) with the frame.
Region Expected(TForm& form, int left, int top, bool include, bool border) {
    TFrameRect client = form.Layout().Client();
    Region r = Moved(Picture(), left, top);
    if (include) r.Offset(client.Left, client.Top);
    if (border) {
        Region frame = Region::Subtract(Region(0, 0, form.Width(), form.Height()),
                                        Region(client.Left, client.Top, client.Right, client.Bottom));
        r = Region::Union(r, frame);
    }
    return r;
}

class RegionInlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(bsDialog);
        form->SetClientWidth(100);
        form->SetClientHeight(50);
        form->Show();
        region = new TqlxRegionInline(form.get());
        Store(*region, Picture());
    }
    std::unique_ptr<TForm> form;
    TqlxRegionInline* region = nullptr;
};

}  // namespace

TEST_F(RegionInlineTest, StartsInactiveWithTheInitialValues) {
    EXPECT_FALSE(region->Active());
    EXPECT_EQ(region->LeftIndent(), 0);
    EXPECT_EQ(region->TopIndent(), 0);
    EXPECT_TRUE(region->IncludeBorderIndent());
    EXPECT_TRUE(region->AutoCreateRegionBorder());
    EXPECT_EQ(region->RegionControl(), nullptr);
    EXPECT_FALSE(Shape(form->Handle()));
}

TEST_F(RegionInlineTest, RegionForEveryBorderStyleAndFlag) {
    region->SetActive(true);
    for (TFormBorderStyle style : {bsNone, bsDialog, bsToolWindow, bsSingle, bsSizeable}) {
        form->SetBorderStyle(style);
        region->SetActive(true);  // the new window gets the region at once
        for (bool include : {true, false}) {
            for (bool border : {true, false}) {
                region->SetIncludeBorderIndent(include);
                region->SetAutoCreateRegionBorder(border);
                auto shape = Shape(form->Handle());
                ASSERT_TRUE(shape) << style;
                EXPECT_EQ(*shape, Expected(*form, 0, 0, include, border))
                    << "style " << style << " include " << include << " border " << border;
            }
        }
    }
    // Without border and caption the flags change nothing: (px, py) = (0, 0).
    form->SetBorderStyle(bsNone);
    region->SetActive(true);
    region->SetIncludeBorderIndent(true);
    region->SetAutoCreateRegionBorder(true);
    EXPECT_EQ(*Shape(form->Handle()), Picture());
}

TEST_F(RegionInlineTest, IndentsMoveTheShapeAtOnceOnlyWhenActive) {
    region->SetLeftIndent(10);
    EXPECT_FALSE(Shape(form->Handle()));  // inactive: kept for the next apply
    region->SetActive(true);
    EXPECT_EQ(*Shape(form->Handle()), Expected(*form, 10, 0, true, true));
    region->SetTopIndent(-3);
    EXPECT_EQ(*Shape(form->Handle()), Expected(*form, 10, -3, true, true));
    region->SetLeftIndent(-9999);
    EXPECT_EQ(*Shape(form->Handle()), Expected(*form, -9999, -3, true, true));
    region->SetActive(false);
    EXPECT_FALSE(Shape(form->Handle()));
}

TEST_F(RegionInlineTest, ResizingAppliesAgainWithTheNewFrame) {
    region->SetActive(true);
    form->SetClientWidth(150);
    form->SetClientHeight(70);
    EXPECT_EQ(*Shape(form->Handle()), Expected(*form, 0, 0, true, true));
    EXPECT_EQ(form->Width(), 158);
}

TEST_F(RegionInlineTest, BorderStyleChangeBringsTheRegionBackAfterTheTimer) {
    region->SetActive(true);
    EXPECT_TRUE(region->Hooked());
    form->SetBorderStyle(bsToolWindow);
    // The old window took its region and the hook with it.
    EXPECT_FALSE(Shape(form->Handle()));
    EXPECT_FALSE(region->Hooked());
    EXPECT_TRUE(region->ReapplyPending());
    ASSERT_TRUE(WaitUntil([&] { return Shape(form->Handle()).has_value(); }));
    EXPECT_EQ(*Shape(form->Handle()), Expected(*form, 0, 0, true, true));
    EXPECT_TRUE(region->Hooked());
    EXPECT_FALSE(region->ReapplyPending());
    // And it keeps working on the new window.
    form->SetClientWidth(120);
    EXPECT_EQ(*Shape(form->Handle()), Expected(*form, 0, 0, true, true));
}

TEST_F(RegionInlineTest, EmptiedStreamDeactivatesAtTheReapplication) {
    region->SetActive(true);
    form->SetBorderStyle(bsNone);
    region->Stream().SetSize(0);
    ASSERT_TRUE(WaitUntil([&] { return !region->ReapplyPending(); }));
    EXPECT_FALSE(region->Active());
    EXPECT_FALSE(Shape(form->Handle()));
}

TEST_F(RegionInlineTest, ControlTargetGetsTheRegionClippedToIt) {
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(5, 5, 50, 30);
    region->SetActive(true);
    ASSERT_TRUE(Shape(form->Handle()));
    region->SetRegionControl(panel);
    EXPECT_FALSE(Shape(form->Handle()));  // taken off the form
    EXPECT_EQ(*Shape(panel->Handle()), Region::Intersect(Picture(), Region(0, 0, 50, 30)));
    EXPECT_FALSE(panel->Widget().mask().isEmpty());

    // The border flags do not re-apply to a control: a marker shape stays.
    SetWindowRgn(panel->Handle(), CreateRectRgn(0, 0, 1, 1), true);
    region->SetIncludeBorderIndent(false);
    region->SetAutoCreateRegionBorder(false);
    EXPECT_EQ(*Shape(panel->Handle()), Region(0, 0, 1, 1));
    region->SetLeftIndent(2);  // the indents do
    EXPECT_EQ(*Shape(panel->Handle()), Region::Intersect(Moved(Picture(), 2, 0), Region(0, 0, 50, 30)));

    // Freeing the control deactivates the component and forgets the control.
    delete panel;
    EXPECT_EQ(region->RegionControl(), nullptr);
    EXPECT_FALSE(region->Active());
}

TEST_F(RegionInlineTest, FreeNotificationCoversAControlOfAnotherOwner) {
    TForm other(nullptr);
    auto* panel = new TPanel(&other);
    panel->SetBounds(0, 0, 20, 20);
    region->SetRegionControl(panel);
    region->SetActive(true);
    delete panel;
    EXPECT_EQ(region->RegionControl(), nullptr);
    EXPECT_FALSE(region->Active());
}

TEST_F(RegionInlineTest, ActivatingTwiceAppliesTwiceAndHooksOnce) {
    std::vector<uint32_t> seen;
    TWndProc previous = SetWindowProc(form->Handle(), [&](HWND h, uint32_t msg, WPARAM w, LPARAM l) {
        seen.push_back(msg);
        return CallWindowProc(previous, h, msg, w, l);
    });
    region->SetActive(true);
    SetWindowRgn(form->Handle(), nullptr, true);
    region->SetActive(true);
    EXPECT_TRUE(Shape(form->Handle()));
    // One hook in the chain: a message passes through ours once (a double hook would call
    // itself without end).
    seen.clear();
    RECT outer;
    GetWindowRect(form->Handle(), &outer);
    EXPECT_EQ(SendMessage(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(outer.left + 1, outer.top + 1)), HTBORDER);
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_NCHITTEST}));
    // Destroying the component takes the hook off and the region away.
    delete region;
    EXPECT_FALSE(Shape(form->Handle()));
    form->SetClientWidth(90);  // no call into the deleted component
    SetWindowProc(form->Handle(), previous);
}

TEST_F(RegionInlineTest, ErrorsAndBadData) {
    // Activation with an empty stream.
    region->Stream().SetSize(0);
    try {
        region->SetActive(true);
        FAIL();
    } catch (const EResourceEmpty& e) {
        EXPECT_STREQ(e.what(), "No Resource Loaded.");
    }
    EXPECT_FALSE(region->Active());

    // Bytes that are no region: no error, no shape (an earlier one is taken away).
    Store(*region, Picture());
    region->SetActive(true);
    ASSERT_TRUE(Shape(form->Handle()));
    region->Stream().SetSize(0);
    region->Stream().WriteBuffer("Corrupt resource data.", 22);
    EXPECT_TRUE(region->ApplyRegion());  // the window took "no region"
    EXPECT_FALSE(Shape(form->Handle()));
    std::vector<uint8_t> truncated = Picture().ToBytes();
    truncated.pop_back();
    region->Stream().SetSize(0);
    region->Stream().WriteBuffer(truncated.data(), int64_t(truncated.size()));
    region->SetLeftIndent(1);
    EXPECT_FALSE(Shape(form->Handle()));
    EXPECT_TRUE(region->Active());

    // Owners that are not forms are refused at construction.
    TComponent notAForm(nullptr);
    for (TComponent* owner : {&notAForm, static_cast<TComponent*>(nullptr)}) {
        try {
            new TqlxRegionInline(owner);
            FAIL();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "TqlxRegionInline can only be attached to a form (TForm)");
        }
    }
    EXPECT_EQ(notAForm.ComponentCount(), 0);
}

TEST_F(RegionInlineTest, DestroyingTheFormSchedulesNothing) {
    region->SetActive(true);
    form.reset();  // WM_DESTROY arrives while the component is marked as being destroyed
    SUCCEED();
}

TEST_F(RegionInlineTest, TerminatingApplicationSchedulesNothing) {
    TApplication application;
    region->SetActive(true);
    application.Terminate();
    form->SetBorderStyle(bsNone);
    EXPECT_FALSE(region->ReapplyPending());
}

TEST(RegionInlineForm, FormFileAppliesTheRegionOnceLoaded) {
    App();
    RegisterQlxComponents();
    std::vector<uint8_t> bytes;
    {
        TForm form(nullptr);
        form.SetBorderStyle(bsNone);
        form.SetClientWidth(200);
        form.SetClientHeight(289);
        auto* c = new TqlxRegionInline(&form);
        c->SetName("qlxRegionInline1");
        // A splash-like outline whose bounding box is (1, 7, 199, 278).
        Store(*c, Rects({{1, 100, 199, 200}, {50, 7, 150, 100}, {60, 200, 140, 278}}));
        c->SetActive(true);
        bytes = WriteComponentToBytes(form);
    }
    TForm form(nullptr);
    ReadComponentFromBytes(form, bytes.data(), bytes.size());
    auto* c = dynamic_cast<TqlxRegionInline*>(form.FindComponent("qlxRegionInline1"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Active());
    auto shape = Shape(form.Handle());
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->Bounds(), (RECT{1, 7, 199, 278}));

    // Active stored with an empty payload: no check while loading, no region.
    TForm emptyForm(nullptr);
    auto* e = new TqlxRegionInline(&emptyForm);
    e->SetName("qlxRegionInline1");
    Store(*e, Picture());
    e->SetActive(true);
    e->Stream().SetSize(0);
    std::vector<uint8_t> emptyBytes = WriteComponentToBytes(emptyForm);
    TForm loaded(nullptr);
    ReadComponentFromBytes(loaded, emptyBytes.data(), emptyBytes.size());
    auto* le = dynamic_cast<TqlxRegionInline*>(loaded.FindComponent("qlxRegionInline1"));
    EXPECT_TRUE(le->Active());
    EXPECT_FALSE(Shape(loaded.Handle()));
}

// Stored region data may hold rectangles wider than 2^31 pixels (found by fuzzing the form
// reader): the window's shape keeps what lies near the screen, and the width of such a
// rectangle is never computed in 32 bits. (The old overflow wrapped twice and happened to give
// the right shape; it shows under the undefined-behaviour sanitizer, where fuzz_form_reader
// runs this file as a seed.)
TEST(RegionInlineForm, ARegionWiderThanTheIntRangeStillShapesTheWindow) {
    App();
    RegisterQlxComponents();
    std::ifstream in(std::string(ZELVORA_TEST_DATA) + "/region_wider_than_int.zlf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    TForm form(nullptr);
    ReadComponentFromBytes(form, bytes.data(), bytes.size());
    auto shape = Shape(form.Handle());
    ASSERT_TRUE(shape);
    QWindow* native = form.Widget().windowHandle();
    ASSERT_NE(native, nullptr);
    const int top = shape->Bounds().top;
    EXPECT_TRUE(native->mask().contains(QPoint(0, top)));
    EXPECT_TRUE(native->mask().contains(QPoint(100000, top)));

    const QRegion wide = ToQRegion(Region(INT32_MIN + 1, 0, INT32_MAX, 5));
    EXPECT_TRUE(wide.contains(QPoint(0, 2)));
    EXPECT_TRUE(wide.contains(QPoint(1000000, 4)));
    EXPECT_TRUE(wide.contains(QPoint(-1000000, 0)));
}
