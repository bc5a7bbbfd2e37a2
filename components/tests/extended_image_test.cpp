// The hover-aware image on the offscreen platform, driven through its form's client area the
// way the pointer reaches it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "qt_test_support.h"
#include "zelvora/components/extended_image.h"
#include "zelvora/framework/form.h"

using namespace zelvora;
using zelvora::testing::App;

namespace {

class ExtendedImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetClientWidth(200);
        form->SetClientHeight(100);
        image = new TqlxExtendedImage(form.get());
        image->SetParent(form.get());
        image->SetBounds(10, 10, 50, 40);
        image->OnMouseEnter = [this](TComponent* s) { Log("enter", s); };
        image->OnMouseLeave = [this](TComponent* s) { Log("leave", s); };
        image->OnMouseMove = [this](TComponent*, TShiftState, int x, int y) {
            log.push_back("move " + std::to_string(x) + " " + State());
        };
        image->OnMouseUp = [this](TComponent*, TMouseButton, TShiftState, int, int) { log.push_back("up " + State()); };
        form->Show();
    }
    void Log(const char* what, TComponent* sender) {
        EXPECT_EQ(sender, image);
        log.push_back(what);
    }
    std::string State() { return std::to_string(int(image->MouseState())); }
    // Pointer events arrive at the client area in client coordinates.
    void Send(QEvent::Type type, int x, int y, Qt::MouseButtons buttons = Qt::NoButton) {
        QWidget& client = form->ClientWidget();
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(x, y), QPointF(client.mapToGlobal(QPoint(x, y))), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&client, &event);
    }
    void Move(int x, int y, Qt::MouseButtons buttons = Qt::NoButton) { Send(QEvent::MouseMove, x, y, buttons); }

    std::unique_ptr<TForm> form;
    TqlxExtendedImage* image = nullptr;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(ExtendedImageTest, EnterOnceStayQuietLeaveOnce) {
    EXPECT_EQ(image->MouseState(), msNone);
    Move(5, 5);  // beside the image
    EXPECT_TRUE(log.empty());
    Move(20, 20);
    Move(25, 22);
    Move(300, 300);  // beyond the client area: the form still routes it (no capture needed)
    Move(70, 20);
    // The notification comes first, then the move handler (which sees the state of the last
    // event), then the state update.
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "move 10 1", "move 15 1", "leave"}));
    EXPECT_EQ(image->MouseState(), msOutside);
}

TEST_F(ExtendedImageTest, DragOutAndBackWhileCapturedReportsLeaveAndEnter) {
    Move(20, 20);
    Send(QEvent::MouseButtonPress, 20, 20, Qt::LeftButton);
    log.clear();
    Move(100, 80, Qt::LeftButton);  // outside, still captured: moves keep coming
    Move(30, 30, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, 30, 30);
    EXPECT_EQ(log, (std::vector<std::string>{"move 90 1", "leave", "move 20 2", "enter", "up 1"}));
}

TEST_F(ExtendedImageTest, RightAndBottomEdgesAreOutside) {
    Move(20, 20);
    Send(QEvent::MouseButtonPress, 20, 20, Qt::LeftButton);
    struct Row {
        int x, y;  // client coordinates; the image spans (10, 10) to (60, 50)
        TMouseState state;
    };
    for (Row r : {Row{59, 49, msInside}, Row{60, 20, msOutside}, Row{20, 50, msOutside}, Row{10, 10, msInside},
                  Row{9, 10, msOutside}}) {
        Move(r.x, r.y, Qt::LeftButton);
        EXPECT_EQ(image->MouseState(), r.state) << r.x << "," << r.y;
    }
    Send(QEvent::MouseButtonRelease, 9, 10);
}

TEST_F(ExtendedImageTest, LeavingTheClientAreaAndDestroyingWhileInside) {
    Move(20, 20);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&form->ClientWidget(), &leave);
    EXPECT_EQ(image->MouseState(), msOutside);
    Move(20, 20);
    EXPECT_EQ(image->MouseState(), msInside);
    log.clear();
    delete image;
    EXPECT_TRUE(log.empty());
}

TEST_F(ExtendedImageTest, SizesItselfToANonEmptyPicture) {
    TBitmap empty;
    image->SetPicture(empty);
    EXPECT_EQ(image->Width(), 50);
    TBitmap picture;
    picture.SetSize(30, 20);
    picture.SetPixel(0, 0, RGB(255, 0, 0));
    image->SetPicture(picture);
    EXPECT_EQ(image->Width(), 30);
    EXPECT_EQ(image->Height(), 20);
    QImage shown = image->Widget().grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(5, 5), qRgb(255, 255, 255));
}

// The pointer moves from the image straight onto a windowed sibling that touches it: the
// form's client area has no leave event of its own then, and the image must still hear that
// the pointer left it.
TEST_F(ExtendedImageTest, MovingStraightOntoAWindowedSiblingIsLeaving) {
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(60, 10, 40, 40);  // right beside the image
    Move(59, 20);
    ASSERT_EQ(image->MouseState(), msInside);
    log.clear();
    // What the window system sends as the pointer crosses onto the panel: an enter event to the
    // panel's widget, and the moves then go to the panel.
    QWidget& target = panel->Widget();
    QEnterEvent enter(QPointF(0, 10), QPointF(0, 10), QPointF(target.mapToGlobal(QPoint(0, 10))));
    QApplication::sendEvent(&target, &enter);
    EXPECT_EQ(image->MouseState(), msOutside);
    EXPECT_EQ(log, (std::vector<std::string>{"leave"}));
    // Coming back from the panel is entering again.
    Move(58, 20);
    EXPECT_EQ(image->MouseState(), msInside);
}
