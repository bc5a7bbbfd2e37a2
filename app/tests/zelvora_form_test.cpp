// The main window offscreen: Grab Color's state changes, opening pictures (title, save name,
// failures that leave everything as it was), Paste, and the status bar's swatch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qt_test_support.h"
#include "zelvora/framework/comctrls.h"
#include "zelvora/framework/menus.h"
#include "zelvora/app/zelvora_form.h"
#include "zelvora/components/newversion_form.h"
#include "zelvora/components/preview.h"
#include "zelvora/imaging/icon.h"
#include "zelvora/net/productinfo.h"
#include "zelvora/region/region_file.h"

using namespace zelvora;

namespace {

// Test pictures come from the source tree; the build's directory literal and the subpath join by
// string-literal concatenation.
const std::string kData = ZELVORA_SOURCE_DIR "/imaging/tests/data/";

class ZelvoraFormTest : public ::testing::Test {
protected:
    // Each test builds a new form after the application helper has run, so every test starts from
    // the form's initial state.
    void SetUp() override {
        zelvora::testing::App();
        form = std::make_unique<TZelvoraForm>(nullptr);
    }
    // Moves the pointer over the picture as the image control reports it.
    void Enter() { form->Image().Perform(CM_MOUSEENTER); }
    std::unique_ptr<TZelvoraForm> form;
};

// Renders the status bar into an image and reads the colour at the centre of panel 0's rectangle,
// converted from Qt's RGB to a TColor. For example, a panel from Left 0 to Right 20 and Top 0 to
// Bottom 19 is sampled at (10, 9).
TColor SwatchPixel(TZelvoraForm& form) {
    TStatusBar& bar = form.StatusBar();
    // Fixed bounds give the bar a known size, so the render and PanelRect agree whatever the
    // form's own layout is.
    bar.SetBounds(0, 0, 300, 19);
    QImage image(bar.Widget().size(), QImage::Format_RGB32);
    bar.Widget().render(&image);
    TRect r = bar.PanelRect(0);
    QRgb c = image.pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    return RGB(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

}  // namespace

// The default picture is named Quenbrooke and measures 310 x 240; the title and the save name both
// derive from that name.
TEST_F(ZelvoraFormTest, StartsWithTheDefaultPictureAndTheInitialValues) {
    EXPECT_EQ(form->Caption(), "Zelvora 1.0Beta [Quenbrooke]");
    EXPECT_EQ(form->SaveName(), "Quenbrooke.rgn");
    EXPECT_EQ(form->Image().Width(), 310);
    EXPECT_EQ(form->Image().Height(), 240);
    EXPECT_TRUE(form->Scanner().UseCornerPixel);
    EXPECT_EQ(form->Scanner().TransparentColor, clWhite);
    EXPECT_EQ(form->Scanner().FilterIndex, 1);
    EXPECT_TRUE(form->HideMainForm);
    EXPECT_FALSE(form->GrabbingColor());
    EXPECT_EQ(form->ClientWidth(), 462);
    EXPECT_EQ(form->ClientHeight(), 336);
    EXPECT_FALSE(form->OwnFrame());
    // The menu as the layout has it.
    EXPECT_EQ(form->MenuItem("Open1").ShortCut(), "Ctrl+O");
    EXPECT_EQ(form->MenuItem("Settings1").ShortCut(), "F4");
    EXPECT_EQ(form->MenuItem("Preview1").ShortCut(), "F5");
    EXPECT_TRUE(form->MenuItem("NewVersion1").Enabled());
}

// The cached file is first missing, then written with an expiry at the end of 9999. For each
// state, draws 0 to 9 are tried, and only draw 1 with no file may show the New Version window
// modally.
TEST_F(ZelvoraFormTest, EveryShowingDrawsAndOffersNewVersionOnOneWithoutACachedDocument) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string dat = folder.filePath("zvnewversion.dat").toStdString();
    TNewVersionForm newVersion(nullptr, dat);
    form->NewVersionForm = &newVersion;
    TProductInfoRecord valid;
    valid.Expiry = EncodeDateTime(9999, 12, 31);
    for (bool cached : {false, true}) {
        // The record is written through WriteProductInfo, so the form finds a cached document on
        // the next showings.
        if (cached) std::ofstream(dat, std::ios::binary) << WriteProductInfo(valid, {});
        for (int draw = 0; draw < 10; ++draw) {
            int draws = 0;
            // The comma operator counts the call and then returns the current draw; draws must end
            // at exactly 1 per Show.
            form->DrawNumber = [&] { return ++draws, draw; };
            bool shownModally = false;
            // The timer fires inside the modal loop if Show opens one, or in processEvents
            // otherwise. It records whether the window was modal and visible and closes it so Show
            // can return.
            QTimer::singleShot(0, [&] {
                shownModally = newVersion.Modal() && newVersion.Visible();
                if (newVersion.Modal()) newVersion.Close();
            });
            form->Show();  // shows, and comes back once the offered window is closed
            QCoreApplication::processEvents();
            EXPECT_EQ(draws, 1) << draw;
            EXPECT_EQ(shownModally, draw == 1 && !cached) << "draw " << draw << (cached ? ", cached" : ", no file");
            EXPECT_FALSE(newVersion.Visible());
            form->Hide();
        }
    }
    // The pointer is cleared before newVersion goes out of scope, since the form still outlives
    // it.
    form->NewVersionForm = nullptr;
}

// Grab Color stays on while Help, New Version shows its window modally; the timer closes that
// window so Click returns.
TEST_F(ZelvoraFormTest, HelpNewVersionShowsTheWindowModallyWithoutEndingGrabColor) {
    QTemporaryDir folder;
    TNewVersionForm newVersion(nullptr, folder.filePath("zvnewversion.dat").toStdString());
    form->NewVersionForm = &newVersion;
    form->GrabColorCommand();
    bool shownModally = false;
    QTimer::singleShot(0, [&] {
        shownModally = newVersion.Modal();
        newVersion.Close();
    });
    form->MenuItem("NewVersion1").Click();
    EXPECT_TRUE(shownModally);
    EXPECT_TRUE(form->GrabbingColor());
    form->NewVersionForm = nullptr;
}

TEST_F(ZelvoraFormTest, GrabColorFollowsTheMouseAndTheReleaseTakesTheColour) {
    const TBitmap& picture = form->Image().Picture();
    // Outline 1 is grey (16, 16, 16) at (11, 100); outline 15 (240, ...) at (25, 100).
    Enter();
    // Before Grab Color, a move only writes the panel text; the transparent colour stays white.
    form->ImageMouseMove(11, 100);
    EXPECT_EQ(form->PanelText(), "RGB (16,16,16)");
    EXPECT_EQ(form->Scanner().TransparentColor, clWhite);  // readout only

    form->GrabColorCommand();
    EXPECT_TRUE(form->GrabbingColor());
    // Starting the mode turns the corner-pixel setting off, so the grabbed colour is what the
    // scanner uses.
    EXPECT_FALSE(form->Scanner().UseCornerPixel);
    form->ImageMouseMove(11, 100);
    EXPECT_EQ(form->Scanner().TransparentColor, RGB(16, 16, 16));
    // The swatch follows each move in the mode and shows the same colour as TransparentColor.
    EXPECT_EQ(SwatchPixel(*form), RGB(16, 16, 16));
    form->ImageMouseMove(25, 100);
    EXPECT_EQ(form->Scanner().TransparentColor, RGB(240, 240, 240));
    // Leaving clears the readout; the swatch and the mode stay.
    form->ImageMouseLeave();
    EXPECT_EQ(form->PanelText(), "");
    EXPECT_TRUE(form->GrabbingColor());
    EXPECT_EQ(form->Scanner().TransparentColor, RGB(240, 240, 240));

    // The pointer re-enters before the release, since ImageMouseLeave left it outside the picture.
    Enter();
    form->ImageMouseUp(11, 100);
    EXPECT_FALSE(form->GrabbingColor());
    // The release at (11, 100) takes that pixel, (16, 16, 16), which the check after the next move
    // relies on.
    EXPECT_EQ(form->Scanner().TransparentColor, picture.Pixel(11, 100));
    // Out of the mode, moves read out and grab nothing.
    form->ImageMouseMove(25, 100);
    EXPECT_EQ(form->Scanner().TransparentColor, RGB(16, 16, 16));
    EXPECT_FALSE(form->Scanner().UseCornerPixel);  // stays off until the settings say so
}

// Open, Save As and Settings end Grab Color even when their file choices are cancelled; Copy and
// Paste keep it.
TEST_F(ZelvoraFormTest, CommandsThatCancelGrabColorAndThoseThatDoNot) {
    // Empty optionals stand for a cancelled file choice, so Open and Save As stop there.
    form->ChooseOpenFile = [] { return std::optional<std::string>(); };
    form->ChooseSaveFile = [] { return std::optional<std::string>(); };
    struct Case {
        const char* command;
        void (TZelvoraForm::*run)();
        bool cancels;
    };
    for (Case c : {Case{"Open", &TZelvoraForm::OpenCommand, true}, Case{"Save As", &TZelvoraForm::SaveAsCommand, true},
                   Case{"Settings", &TZelvoraForm::SettingsCommand, true},
                   Case{"Copy", &TZelvoraForm::CopyCommand, false}, Case{"Paste", &TZelvoraForm::PasteCommand, false}}) {
        // CancelGrabColor at the end of each round makes every command start from the mode
        // switched on.
        form->GrabColorCommand();
        (form.get()->*c.run)();
        EXPECT_EQ(form->GrabbingColor(), !c.cancels) << c.command;
        form->CancelGrabColor();
    }
}

TEST_F(ZelvoraFormTest, SaveAsOffersTheRegionFiltersByTheirDescriptionsAndTheInitialName) {
    QStringList shown;
    QString name, suffix;
    bool asksBeforeOverwriting = false;
    QTimer poll;
    // SaveAsCommand blocks in the file dialog, so a 10 ms poll finds the modal QFileDialog. It
    // reads the filter texts, the preselected name, the default suffix and the overwrite option,
    // then rejects the dialog.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        // Without a child of that name, shown stays empty and the filter expectation below fails.
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
            for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
        name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        suffix = dialog->defaultSuffix();
        asksBeforeOverwriting = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->reject();
    });
    poll.start(10);
    form->SaveAsCommand();  // cancelled: nothing is scanned or written
    EXPECT_EQ(shown, (QStringList{"Region Files (*.rgn)", "All Files (*.*)"}));
    EXPECT_EQ(name, "Quenbrooke.rgn");
    EXPECT_EQ(suffix, "");
    EXPECT_TRUE(asksBeforeOverwriting);
}

TEST_F(ZelvoraFormTest, OpeningAnIconGivesItsPictureOnWhiteTitleAndSaveName) {
    std::string icon = kData + "ico/icon16.ico";
    form->ChooseOpenFile = [&] { return std::optional<std::string>(icon); };
    form->GrabColorCommand();
    // Set after GrabColorCommand, so the check below shows that Open kept it.
    form->Scanner().TransparentColor = RGB(1, 2, 3);
    form->OpenCommand();
    // Icons come at the standard icon size; where the icon is transparent the bitmap is white.
    EXPECT_EQ(form->Image().Width(), kStandardIconSize);
    EXPECT_EQ(form->Image().Height(), kStandardIconSize);
    EXPECT_EQ(form->Caption(), "Zelvora 1.0Beta [" + icon + "]");
    // The save name is the file's base name with .rgn: icon16.ico gives icon16.rgn.
    EXPECT_EQ(form->SaveName(), "icon16.rgn");
    // Open touches neither the corner setting nor the transparent colour.
    EXPECT_FALSE(form->Scanner().UseCornerPixel);
    EXPECT_EQ(form->Scanner().TransparentColor, RGB(1, 2, 3));
    EXPECT_FALSE(form->GrabbingColor());
}

TEST_F(ZelvoraFormTest, AFailedOpenLeavesPictureTitleAndSaveNameAsTheyWere) {
    // Two files that cannot load: a bitmap tag with no bitmap after it, and an extension that
    // names no picture format.
    std::ofstream(::testing::TempDir() + "broken.bmp") << "BM this is no bitmap";
    std::ofstream(::testing::TempDir() + "picture.xyz") << "whatever";
    struct Case {
        std::string file;
        const char* message;  // a part of the error's text
    };
    for (const Case& c : {Case{kData + "metafile/enhanced.emf", "Cannot assign a TMetafile to a TBitmap"},
                          Case{::testing::TempDir() + "broken.bmp", ""},
                          Case{::testing::TempDir() + "picture.xyz", ""},
                          Case{::testing::TempDir() + "missing.bmp", ""}}) {
        form->ChooseOpenFile = [&] { return std::optional<std::string>(c.file); };
        try {
            form->OpenCommand();
            // Reached only when OpenCommand returned normally.
            ADD_FAILURE() << c.file << " opened";
        } catch (const std::exception& e) {
            // find of an empty string returns 0, not npos, so an empty message accepts any error
            // text.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(form->Caption(), "Zelvora 1.0Beta [Quenbrooke]") << c.file;
        EXPECT_EQ(form->SaveName(), "Quenbrooke.rgn");
        EXPECT_EQ(form->Image().Width(), 310);
        // The default picture's outermost outline is still at (11, 100), so the picture itself was
        // not replaced.
        EXPECT_EQ(form->Image().Picture().Pixel(11, 100), RGB(16, 16, 16));
    }
}

TEST_F(ZelvoraFormTest, SaveAsWritesTheScannersRegionOverAnOlderFile) {
    const std::string file = ::testing::TempDir() + "saved.rgn";
    // The older file is longer than any region saved here, so a save that did not truncate would
    // leave trailing x bytes and fail the comparison.
    std::ofstream(file) << std::string(100000, 'x');  // longer than any region saved here
    form->ChooseSaveFile = [&] { return std::optional<std::string>(file); };
    for (int filter : {sfDilate, sfNormal, sfErode}) {
        form->Scanner().FilterIndex = filter;
        form->SaveAsCommand();
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The expected bytes are generated again from the same picture with the FilterIndex just
        // set.
        HRGN region = form->Scanner().GenerateRegion(form->Image().Picture());
        EXPECT_EQ(saved, RegionToBytes(region)) << "filter " << filter;
        EXPECT_GT(saved.size(), 32u + 16u) << "filter " << filter;
        // Each generated region is freed here.
        DeleteObject(region);
    }
    std::remove(file.c_str());
}

// The failing write throws, and the status text and progress position stay at their starting
// values.
TEST_F(ZelvoraFormTest, SaveAsToAFolderThatIsNotThereFailsAndWritesNothing) {
    form->ChooseSaveFile = [] { return std::optional<std::string>("/nonexistent-folder/x.rgn"); };
    EXPECT_THROW(form->SaveAsCommand(), std::exception);
    EXPECT_EQ(form->PanelText(), "");
    EXPECT_EQ(form->Scanner().ProgressPosition, 0);
}

// Paste replaces the picture but keeps the title and save name of the icon opened before.
TEST_F(ZelvoraFormTest, PasteTakesTheClipboardsPictureAndKeepsTitleAndSaveName) {
    std::string icon = kData + "ico/icon16.ico";
    form->ChooseOpenFile = [&] { return std::optional<std::string>(icon); };
    form->OpenCommand();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QApplication::clipboard()->setImage(image);
    ASSERT_TRUE(TZelvoraForm::ClipboardHasPicture());
    form->PasteCommand();
    EXPECT_EQ(form->Image().Width(), 40);
    // The red fill shows the pasted pixels, not just the pasted size.
    EXPECT_EQ(form->Image().Picture().Pixel(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(form->SaveName(), "icon16.rgn");
    EXPECT_EQ(form->Caption(), "Zelvora 1.0Beta [" + icon + "]");

    // Copy offers the working picture.
    form->CopyCommand();
    QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(40, 30));
    // With the clipboard cleared, Paste leaves the 40-pixel picture in place.
    QApplication::clipboard()->clear();
    form->PasteCommand();  // nothing there: nothing happens
    EXPECT_EQ(form->Image().Width(), 40);
}

// A drag of a picture file's URL is accepted, and the drop gives the same title, save name and
// size as Open.
TEST_F(ZelvoraFormTest, ADroppedPictureFileOpensAsOpenWould) {
    std::string icon = kData + "ico/icon16.ico";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(icon))});
    QWidget& client = form->ClientWidget();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&client, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&client, &drop);
    EXPECT_EQ(form->Caption(), "Zelvora 1.0Beta [" + icon + "]");
    EXPECT_EQ(form->SaveName(), "icon16.rgn");
    EXPECT_EQ(form->Image().Width(), kStandardIconSize);

    // Text is no picture file: refused. A file that fails to load fails as Open does.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent refuse(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // A QEvent starts out accepted, so ignore() first makes isAccepted report only what the form's
    // handler did.
    refuse.ignore();
    QApplication::sendEvent(&client, &refuse);
    EXPECT_FALSE(refuse.isAccepted());
    QMimeData metafile;
    metafile.setUrls({QUrl::fromLocalFile(QString::fromStdString(kData + "metafile/enhanced.emf"))});
    QDragEnterEvent enterBad(QPoint(10, 10), Qt::CopyAction, &metafile, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&client, &enterBad);
    QDropEvent bad(QPointF(10, 10), Qt::CopyAction, &metafile, Qt::LeftButton, Qt::NoModifier);
    // The load error leaves sendEvent as an exception, and the save name stays that of the icon.
    EXPECT_THROW(QApplication::sendEvent(&client, &bad), std::exception);
    EXPECT_EQ(form->SaveName(), "icon16.rgn");
}

// PreviewCommand blocks while the preview shows. The timer records that the main window is hidden
// and copies the region stream given to the preview, then closes it.
TEST_F(ZelvoraFormTest, PreviewShapesThePreviewWithTheScannersRegionAndHidesTheMainWindow) {
    TRegionPreviewForm preview(nullptr);
    form->PreviewForm = &preview;
    form->Show();
    form->GrabColorCommand();
    // Set after GrabColorCommand turned it off, so the region compared below is built with the
    // corner setting on.
    form->Scanner().UseCornerPixel = true;
    bool mainHidden = false;
    std::vector<uint8_t> shaped;
    QTimer::singleShot(50, [&] {
        mainHidden = !form->Visible();
        TMemoryStream& data = preview.qlxRegionInline1->Stream();
        shaped.assign(data.Memory(), data.Memory() + data.Size());
        preview.Close();
    });
    form->PreviewCommand();
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(form->Visible());
    // Preview ends Grab Color, and the main window is visible again once the preview closes.
    EXPECT_FALSE(form->GrabbingColor());
    HRGN region = form->Scanner().GenerateRegion(form->Image().Picture());
    EXPECT_EQ(shaped, RegionToBytes(region));
    DeleteObject(region);
    form->PreviewForm = nullptr;
}
