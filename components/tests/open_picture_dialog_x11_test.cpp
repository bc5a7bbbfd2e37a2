// The open-picture dialog on a real X server, driven by xdotool as a person would: typing a
// GIF's name selects it and the pane animates (two screenshots of the pane differ); typing a
// broken file's name shows "Picture:" and the dialog stays open.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include "qt_test_support.h"
#include "zelvora/imaging/gifimage.h"
#include "zelvora/picture/draw.h"
#include "zelvora/picture/open_picture_dialog.h"

using namespace zelvora;
using zelvora::testing::App;
using zelvora::testing::WaitUntil;

namespace {

const QString kPicture = QString(ZELVORA_SOURCE_DIR) + "/components/tests/data/picture/";

// Runs a command while the event loop goes on; returns its exit code.
int RunCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A screenshot of part of the screen, as the X server has it.
QImage Screenshot(const QRect& area, const QString& file) {
    const QString crop = QString("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    if (RunCommand("import", {"-window", "root", "-crop", crop, file}) != 0) return QImage();
    return QImage(file);
}

}  // namespace

TEST(OpenPictureDialogX11, TypingNamesPreviewsThemAndTheDialogStays) {
    App();
    QTemporaryDir shots;
    const TGIFRenderFlags saved = DefaultRenderFlags;
    DefaultRenderFlags &= ~rfPaintDirect;
    TOpenPictureDialog dialog;
    dialog.setDirectory(kPicture);
    dialog.resize(760, 420);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return dialog.isActiveWindow(); })) << "the dialog never got the focus";
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return edit->hasFocus(); }));

    ASSERT_EQ(RunCommand("xdotool", {"type", "--delay", "20", "anim_dispose_background.gif"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return dynamic_cast<const TGIFImage*>(dialog.Picture().Graphic()) != nullptr; }))
        << "typed: " << edit->text().toStdString() << ", label " << dialog.PictureLabel->Caption();
    EXPECT_EQ(dialog.PictureLabel->Caption(), " (40x30)");
    EXPECT_TRUE(dialog.PreviewButton->Enabled());
    ASSERT_TRUE(WaitUntil([&] { return dialog.Drawer().FramesShown() >= 2; }));
    const QRect pane(dialog.PaintBox->Widget().mapToGlobal(QPoint(0, 0)), dialog.PaintBox->Widget().size());
    QImage first = Screenshot(pane, shots.filePath("first.png"));
    ASSERT_FALSE(first.isNull()) << "ImageMagick's import must be installed";
    // The frames change every 100 ms; within two seconds some screenshot shows another one.
    bool differs = false;
    for (int i = 0; i < 10 && !differs; ++i) {
        WaitUntil([] { return false; }, 150);
        differs = Screenshot(pane, shots.filePath("next.png")) != first;
    }
    EXPECT_TRUE(differs) << "the pane did not animate on the screen";

    // Select the typed name and type a broken file's name over it.
    ASSERT_EQ(RunCommand("xdotool", {"key", "ctrl+a"}), 0);
    ASSERT_EQ(RunCommand("xdotool", {"type", "--delay", "20", "broken.gif"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return edit->text() == "broken.gif"; }));
    EXPECT_TRUE(WaitUntil([&] { return dialog.PictureLabel->Caption() == "Picture:"; }));
    EXPECT_FALSE(dialog.PreviewButton->Enabled());
    EXPECT_FALSE(dialog.Drawer().Animating());
    EXPECT_EQ(dialog.Picture().Graphic(), nullptr);
    WaitUntil([] { return false; }, 200);
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    DefaultRenderFlags = saved;
}
