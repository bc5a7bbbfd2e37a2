// The open-picture dialog offscreen: what the label, the button and the picture show for a
// table of selections; the paint box's arithmetic; the full-size preview's size; animation
// in the pane; errors while painting reaching the error handler.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "qt_test_support.h"
#include "zelvora/imaging/gifimage.h"
#include "zelvora/picture/draw.h"
#include "zelvora/picture/open_picture_dialog.h"

using namespace zelvora;
using zelvora::testing::App;
using zelvora::testing::WaitUntil;

namespace {

const std::string kImaging = std::string(ZELVORA_SOURCE_DIR) + "/imaging/tests/data/";
const std::string kPicture = std::string(ZELVORA_SOURCE_DIR) + "/components/tests/data/picture/";
const std::string kMetafile = std::string(ZELVORA_SOURCE_DIR) + "/components/tests/data/metafile/";

struct Selection {
    const char* what;
    std::string file;
    const char* label;  // what PictureLabel shows
    const char* kind;   // the previewed graphic's class, or nullptr for none
    bool paints = true;  // the paint box shows a picture or "(None)"
};

// Whether the paint box shows anything but its background.
bool PaintsSomething(QWidget& box) {
    QImage image = box.grab().toImage();
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) return true;
    return false;
}

}  // namespace

TEST(OpenPictureDialog, SelectionTable) {
    App();
    TOpenPictureDialog dialog;
    const Selection table[] = {
        {"BMP", kPicture + "picture.bmp", " (24x16)", "TBitmap"},
        {"ICO (standard icon size)", kImaging + "ico/icon16.ico", " (32x32)", "TIcon"},
        {"GIF", kPicture + "anim_dispose_none.gif", " (40x30)", "TGIFImage"},
        {"JPEG", kImaging + "jpeg/baseline.jpg", " (67x45)", "TJPEGImage"},
        {"PNG (composed on white)", kImaging + "png/im-palette8-trns.png", nullptr, "TPNGImage"},
        {"WMF (Inkscape)", kMetafile + "scene_inkscape.wmf", nullptr, "TMetafile"},
        {"EMF (fig2dev)", kMetafile + "shapes_fig2dev.emf", nullptr, "TMetafile"},
        {"WMF (header only: draws nothing)", kImaging + "metafile/placeable.wmf", nullptr, "TMetafile", false},
        {"EMF (header only: draws nothing)", kImaging + "metafile/enhanced.emf", nullptr, "TMetafile", false},
        {"folder", kPicture, "Picture:", nullptr},
        {"unknown extension", kPicture + "notes.xyz", "Picture:", nullptr},
        {"broken file", kPicture + "broken.gif", "Picture:", nullptr},
        {"missing file", kPicture + "missing.bmp", "Picture:", nullptr},
        {"no file", "", "Picture:", nullptr},
    };
    dialog.show();
    for (const Selection& s : table) {
        // Each selection starts from a previewed picture, so a failure must clear it.
        dialog.SelectionChanged(QString::fromStdString(kPicture + "picture.bmp"));
        ASSERT_TRUE(dialog.PreviewButton->Enabled());
        dialog.SelectionChanged(QString::fromStdString(s.file));
        const TGraphic* graphic = dialog.Picture().Graphic();
        if (s.kind) {
            ASSERT_NE(graphic, nullptr) << s.what;
            EXPECT_STREQ(graphic->ClassName(), s.kind) << s.what;
            const std::string size = " (" + std::to_string(graphic->Width()) + "x" + std::to_string(graphic->Height()) + ")";
            EXPECT_EQ(dialog.PictureLabel->Caption(), s.label ? s.label : size) << s.what;
            EXPECT_TRUE(dialog.PreviewButton->Enabled()) << s.what;
            EXPECT_EQ(dialog.Drawer().Graphic(), graphic) << s.what;
        } else {
            EXPECT_EQ(graphic, nullptr) << s.what;
            EXPECT_EQ(dialog.PictureLabel->Caption(), s.label) << s.what;
            EXPECT_FALSE(dialog.PreviewButton->Enabled()) << s.what;
            EXPECT_EQ(dialog.Drawer().Graphic(), nullptr) << s.what;
        }
        EXPECT_EQ(PaintsSomething(dialog.PaintBox->Widget()), s.paints) << s.what << ": a picture or \"(None)\"";
    }
    // A metafile has a size of its own.
    dialog.SelectionChanged(QString::fromStdString(kImaging + "metafile/enhanced.emf"));
    EXPECT_NE(dialog.PictureLabel->Caption(), "Picture:");
}

TEST(OpenPictureDialog, PanelParts) {
    App();
    TOpenPictureDialog dialog;
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.PicturePanel->Name(), "PicturePanel");
    EXPECT_EQ(dialog.PicturePanel->BevelOuter(), bvNone);
    EXPECT_EQ(dialog.PicturePanel->BorderWidth(), 6);
    EXPECT_EQ(dialog.PictureLabel->Name(), "PictureLabel");
    EXPECT_EQ(dialog.PictureLabel->Caption(), "Picture:");
    EXPECT_FALSE(dialog.PictureLabel->AutoSize());
    EXPECT_EQ(dialog.PictureLabel->Align(), alTop);
    EXPECT_EQ(dialog.PictureLabel->Height(), 23);
    TSpeedButton* button = dialog.PreviewButton;
    EXPECT_EQ(button->Name(), "PreviewButton");
    EXPECT_EQ(button->Hint(), "Preview");
    EXPECT_EQ(button->Widget().toolTip(), "Preview");
    EXPECT_EQ(QSize(button->Width(), button->Height()), QSize(23, 22));
    EXPECT_FALSE(button->Enabled());
    EXPECT_FALSE(button->Widget().isEnabled());
    EXPECT_FALSE(button->Glyph().Empty());
    EXPECT_EQ(dialog.PaintPanel->Name(), "PaintPanel");
    EXPECT_EQ(dialog.PaintPanel->BevelInner(), bvRaised);
    EXPECT_EQ(dialog.PaintPanel->BevelOuter(), bvLowered);
    EXPECT_EQ(dialog.PaintBox->Name(), "PaintBox");
    EXPECT_EQ(dialog.PaintBox->Parent(), dialog.PaintPanel);
    EXPECT_EQ(dialog.PaintPanel->Parent(), dialog.PicturePanel);
    // The panel lies beside the file list, to its right.
    dialog.show();
    QWidget* list = dialog.findChild<QWidget*>("splitter");  // the side bar and the file list
    ASSERT_NE(list, nullptr);
    QWidget& panel = dialog.PicturePanel->Widget();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_GT(panel.mapTo(&dialog, QPoint(0, 0)).x(), list->mapTo(&dialog, QPoint(0, 0)).x() + list->width() - 1);
    // Laid out within the panel: the label on top, the paint panel filling the rest inside the
    // 6-pixel border, the button 2 pixels inside the paint panel's right edge, the paint box
    // inside the two bevels; and so again when the dialog grows.
    for (int grow : {0, 120}) {
        dialog.resize(dialog.width() + grow, dialog.height() + grow);
        WaitUntil([] { return false; }, 50);
        const int w = dialog.PicturePanel->Width(), h = dialog.PicturePanel->Height();
        EXPECT_EQ(w, panel.parentWidget()->width()) << grow;
        EXPECT_EQ(QRect(dialog.PictureLabel->Left(), dialog.PictureLabel->Top(), dialog.PictureLabel->Width(),
                        dialog.PictureLabel->Height()), QRect(6, 6, w - 12, 23)) << grow;
        EXPECT_EQ(QRect(dialog.PaintPanel->Left(), dialog.PaintPanel->Top(), dialog.PaintPanel->Width(),
                        dialog.PaintPanel->Height()), QRect(6, 29, w - 12, h - 35)) << grow;
        EXPECT_EQ(button->Left() + button->Width(), dialog.PaintPanel->Left() + dialog.PaintPanel->Width() - 2) << grow;
        EXPECT_EQ(QRect(dialog.PaintBox->Left(), dialog.PaintBox->Top(), dialog.PaintBox->Width(), dialog.PaintBox->Height()),
                  QRect(2, 2, w - 16, h - 39)) << grow;
        EXPECT_EQ(dialog.PaintBox->Widget().size(), QSize(w - 16, h - 39)) << grow;
    }
}

TEST(OpenPictureDialog, PaintBoxArithmetic) {
    struct {
        QSize box, picture;
        QRect expected;
    } cases[] = {
        {{140, 140}, {400, 100}, {0, 0, 140, 35}},    // wider than high: the box's width, a quarter of it high, at the top
        {{140, 140}, {100, 400}, {0, 0, 35, 140}},    // higher than wide: the box's height
        {{140, 100}, {100, 400}, {0, 0, 25, 100}},    // MulDiv(100, 100, 400)
        {{150, 150}, {32, 32}, {59, 59, 32, 32}},     // fits: centred, leftover halved
        {{150, 151}, {33, 32}, {58, 59, 33, 32}},     // halves round toward zero
        {{150, 150}, {150, 150}, {0, 0, 150, 150}},   // exactly fits
        {{150, 150}, {300, 300}, {0, 0, 150, 150}},   // square: takes the height
        {{100, 100}, {300, 200}, {0, 0, 100, 67}},    // 66.67 rounds to nearest
        {{100, 50}, {300, 200}, {0, 0, 100, 67}},     // the other side is not checked against the box
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewPictureRect(c.box, c.picture), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.box.width() << "x" << c.box.height();
    EXPECT_EQ(MulDiv(1, 1, 2), 1);
    EXPECT_EQ(MulDiv(-1, 1, 2), -1);
    EXPECT_EQ(MulDiv(5, 3, 0), -1);
    EXPECT_EQ(MulDiv(100000, 100000, 100000), 100000);  // no overflow in between
}

TEST(OpenPictureDialog, FullSizePreviewShowsThePictureAtItsOwnSize) {
    App();
    TOpenPictureDialog dialog;
    dialog.SelectionChanged(QString::fromStdString(kImaging + "jpeg/baseline.jpg"));
    ASSERT_NE(dialog.Picture().Graphic(), nullptr);
    TPreviewForm form(dialog.Picture().Graphic());
    EXPECT_EQ(form.Name(), "PreviewForm");
    EXPECT_EQ(form.Caption(), "Preview");
    EXPECT_EQ(form.BorderStyle(), bsSizeToolWin);
    EXPECT_FALSE(form.OwnFrame());  // no region: the window manager's frame
    EXPECT_TRUE(form.Widget().windowFlags() & Qt::Tool);
    EXPECT_TRUE(form.KeyPreview());
    EXPECT_EQ(form.Position(), poScreenCenter);
    EXPECT_EQ(form.Panel->Name(), "Panel");
    EXPECT_EQ(form.Panel->BorderStyle(), bsSingle);
    EXPECT_EQ(form.Panel->BorderWidth(), 5);
    EXPECT_EQ(form.Panel->Color(), clWindow);
    EXPECT_EQ(form.Image->Name(), "Image");
    EXPECT_EQ(form.Image->Parent(), form.Panel);
    // The picture lies inside a 5-pixel border of the panel's client area.
    EXPECT_EQ(QSize(form.Panel->ClientWidth(), form.Panel->ClientHeight()), QSize(77, 55));
    EXPECT_EQ(QSize(form.Image->Width(), form.Image->Height()), QSize(67, 45));
    EXPECT_EQ(QSize(form.ClientWidth(), form.ClientHeight()), QSize(79, 57));  // and the panel's single border
    form.Show();
    EXPECT_TRUE(WaitUntil([&] { return form.Image->Widget().size() == QSize(67, 45); }))
        << form.Image->Widget().width() << "x" << form.Image->Widget().height();
    // The image shows the picture stretched over the whole box: no background at its corners.
    const QImage shown = form.Image->Widget().grab().toImage();
    const QColor window = form.Panel->Widget().palette().color(QPalette::Window);
    EXPECT_NE(QColor(shown.pixel(0, 0)), window);
    EXPECT_NE(QColor(shown.pixel(66, 44)), window);
    // Esc closes it.
    QTest::keyClick(&form.Widget(), Qt::Key_Escape);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.Widget().isVisible());
}

// The preview button and a double click on the paint box open the full-size preview, modal
// over the dialog and showing the picture at its own size; Esc closes it and the click returns.
TEST(OpenPictureDialog, ButtonAndDoubleClickOpenTheFullSizePreview) {
    App();
    TOpenPictureDialog dialog;
    dialog.show();
    dialog.SelectionChanged(QString::fromStdString(kImaging + "jpeg/baseline.jpg"));
    ASSERT_TRUE(dialog.PreviewButton->Enabled());
    for (const char* how : {"button", "double click"}) {
        QString title;
        QSize size;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == &dialog || !modal->isVisible()) return;
            watch.stop();
            title = modal->windowTitle();
            size = modal->size();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        watch.start(10);
        if (std::string(how) == "button") {
            QTest::mouseClick(&dialog.PreviewButton->Widget(), Qt::LeftButton);
        } else {
            const QPoint inBox(dialog.PaintBox->Left() + 5, dialog.PaintBox->Top() + 5);
            QTest::mouseDClick(&dialog.PaintPanel->Widget(), Qt::LeftButton, {}, inBox);
        }
        EXPECT_EQ(title, "Preview") << how;
        EXPECT_EQ(size, QSize(67 + 12, 45 + 12)) << how;  // the picture, the 5-pixel border and the single border
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << how;  // closed again
    }
}

TEST(OpenPictureDialog, AnimatedGIFAnimatesInThePaneUntilAnotherFileIsSelected) {
    App();
    const TGIFRenderFlags saved = DefaultRenderFlags;
    DefaultRenderFlags &= ~rfPaintDirect;  // as the main window sets it while the dialog is open
    TOpenPictureDialog dialog;
    dialog.show();
    dialog.SelectionChanged(QString::fromStdString(kPicture + "anim_dispose_previous.gif"));
    auto* gif = dynamic_cast<const TGIFImage*>(dialog.Picture().Graphic());
    ASSERT_NE(gif, nullptr);
    dialog.PaintBox->Widget().grab();  // paints now
    EXPECT_TRUE(dialog.Drawer().Animating());
    EXPECT_EQ(gif->Painters().Count(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return dialog.Drawer().FramesShown() >= 3; }));
    EXPECT_NE(gif->Painters().Buffer(), nullptr);  // drawn through the image's buffer
    dialog.SelectionChanged(QString::fromStdString(kPicture + "picture.bmp"));
    EXPECT_FALSE(dialog.Drawer().Animating());
    // Closing stops it too.
    dialog.SelectionChanged(QString::fromStdString(kPicture + "anim_dispose_none.gif"));
    dialog.PaintBox->Widget().grab();  // paints now
    EXPECT_TRUE(dialog.Drawer().Animating());
    dialog.reject();
    EXPECT_FALSE(dialog.Drawer().Animating());
    EXPECT_EQ(dialog.Picture().Graphic(), nullptr);
    DefaultRenderFlags = saved;
}

// A JPEG whose header reads but whose data cannot be decoded loads (" (WxH)") and fails only
// when the pane paints: the error goes to the handler, the dialog stays.
TEST(OpenPictureDialog, ErrorsWhilePaintingReachTheErrorHandler) {
    App();
    std::vector<std::string> errors;
    auto saved = PreviewErrorHandler;
    PreviewErrorHandler = [&](const std::exception& e) { errors.push_back(e.what()); };
    TOpenPictureDialog dialog;
    dialog.show();
    dialog.SelectionChanged(QString::fromStdString(kImaging + "jpeg/bad_scan.jpg"));
    EXPECT_NE(dialog.PictureLabel->Caption(), "Picture:");
    dialog.PaintBox->Widget().grab();  // paints now
    dialog.PaintBox->Widget().grab();  // paints now
    EXPECT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    WaitUntil([] { return false; }, 100);
    ASSERT_EQ(errors.size(), 1u);  // once, not at every repaint
    EXPECT_EQ(errors[0].rfind("JPEG error #", 0), 0u) << errors[0];
    EXPECT_TRUE(dialog.isVisible());
    PreviewErrorHandler = saved;
}

TEST(OpenPictureDialog, FilterBecomesNameFilters) {
    const QStringList filters = NameFilters(
        "All (*.gif;*.jpg;*.jpeg;*.bmp;*.ico)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp");
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0], "All (*.gif;*.jpg;*.jpeg;*.bmp;*.ico) (*.gif *.jpg *.jpeg *.bmp *.ico *.emf *.wmf)");
    EXPECT_EQ(filters[2], "Bitmaps (*.bmp) (*.bmp)");
}
