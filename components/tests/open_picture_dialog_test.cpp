// The open-picture dialog offscreen: what the label, the button and the picture show for a
// table of selections; the paint box's arithmetic; the full-size preview's size; animation
// in the pane; errors while painting reaching the error handler.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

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
        ASSERT_TRUE(dialog.PreviewButton->isEnabled());
        dialog.SelectionChanged(QString::fromStdString(s.file));
        const TGraphic* graphic = dialog.Picture().Graphic();
        if (s.kind) {
            ASSERT_NE(graphic, nullptr) << s.what;
            EXPECT_STREQ(graphic->ClassName(), s.kind) << s.what;
            const std::string size = " (" + std::to_string(graphic->Width()) + "x" + std::to_string(graphic->Height()) + ")";
            EXPECT_EQ(dialog.PictureLabel->text().toStdString(), s.label ? s.label : size) << s.what;
            EXPECT_TRUE(dialog.PreviewButton->isEnabled()) << s.what;
            EXPECT_EQ(dialog.PaintBox->Drawer().Graphic(), graphic) << s.what;
        } else {
            EXPECT_EQ(graphic, nullptr) << s.what;
            EXPECT_EQ(dialog.PictureLabel->text().toStdString(), s.label) << s.what;
            EXPECT_FALSE(dialog.PreviewButton->isEnabled()) << s.what;
            EXPECT_EQ(dialog.PaintBox->Drawer().Graphic(), nullptr) << s.what;
        }
        EXPECT_EQ(PaintsSomething(*dialog.PaintBox), s.paints) << s.what << ": a picture or \"(None)\"";
    }
    // A metafile has a size of its own.
    dialog.SelectionChanged(QString::fromStdString(kImaging + "metafile/enhanced.emf"));
    EXPECT_NE(dialog.PictureLabel->text(), "Picture:");
}

TEST(OpenPictureDialog, PanelParts) {
    App();
    TOpenPictureDialog dialog;
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.findChild<QWidget*>("PicturePanel"), dialog.PicturePanel);
    EXPECT_EQ(dialog.findChild<QLabel*>("PictureLabel")->text(), "Picture:");
    QToolButton* button = dialog.findChild<QToolButton*>("PreviewButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Preview");
    EXPECT_EQ(button->size(), QSize(23, 22));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_NE(dialog.findChild<QWidget*>("PaintPanel"), nullptr);
    EXPECT_EQ(dialog.findChild<QWidget*>("PaintBox"), dialog.PaintBox);
    // The panel lies beside the file list, to its right.
    dialog.show();
    QWidget* list = dialog.findChild<QWidget*>("splitter");  // the side bar and the file list
    ASSERT_NE(list, nullptr);
    EXPECT_GT(dialog.PicturePanel->mapTo(&dialog, QPoint(0, 0)).x(), list->mapTo(&dialog, QPoint(0, 0)).x() + list->width() - 1);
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
    TPreviewForm form(dialog.Picture().Graphic(), &dialog);
    EXPECT_EQ(form.objectName(), "PreviewForm");
    EXPECT_EQ(form.windowTitle(), "Preview");
    EXPECT_TRUE(form.windowFlags() & Qt::Tool);
    EXPECT_EQ(form.Panel->objectName(), "Panel");
    EXPECT_EQ(form.Image->objectName(), "Image");
    form.show();
    EXPECT_TRUE(WaitUntil([&] { return form.Image->size() == QSize(67, 45); })) << form.Image->width() << "x" << form.Image->height();
    // The picture lies inside a 5-pixel border of the panel's client area.
    EXPECT_EQ(form.Panel->contentsRect().size(), QSize(77, 55));
    form.close();
    EXPECT_FALSE(form.isVisible());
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
    dialog.PaintBox->grab();  // paints now
    EXPECT_TRUE(dialog.PaintBox->Drawer().Animating());
    EXPECT_EQ(gif->Painters().Count(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return dialog.PaintBox->Drawer().FramesShown() >= 3; }));
    EXPECT_NE(gif->Painters().Buffer(), nullptr);  // drawn through the image's buffer
    dialog.SelectionChanged(QString::fromStdString(kPicture + "picture.bmp"));
    EXPECT_FALSE(dialog.PaintBox->Drawer().Animating());
    // Closing stops it too.
    dialog.SelectionChanged(QString::fromStdString(kPicture + "anim_dispose_none.gif"));
    dialog.PaintBox->grab();  // paints now
    EXPECT_TRUE(dialog.PaintBox->Drawer().Animating());
    dialog.reject();
    EXPECT_FALSE(dialog.PaintBox->Drawer().Animating());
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
    EXPECT_NE(dialog.PictureLabel->text(), "Picture:");
    dialog.PaintBox->grab();  // paints now
    dialog.PaintBox->grab();  // paints now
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
