// The preview window and its tool window on the offscreen platform: the stored designs, the
// Preview command, the menu tick and tool-window visibility rules, the hit test, keys, the
// tools' effects and the state carried from one preview to the next.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "qt_test_support.h"
#include "zelvora/components/preview.h"
#include "zelvora/framework/application.h"

using namespace zelvora;
using zelvora::testing::App;
using zelvora::testing::WaitUntil;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        preview = std::make_unique<TRegionPreviewForm>(nullptr);
        tools = std::make_unique<TPreviewToolWindowForm>(nullptr);
        preview->SetToolWindow(tools.get());
        picture.SetSize(100, 50);
    }
    void TearDown() override {
        tools.reset();
        preview.reset();
    }

    // Runs a preview of the picture; during its modal run, step runs (later steps may be queued
    // from it), and the preview is closed afterwards if the step left it open.
    void RunPreview(const std::function<void()>& step, TForm* mainForm = nullptr, bool hideMainForm = false) {
        QTimer::singleShot(0, [&, step] {
            step();
            preview->Close();
        });
        preview->Preview(picture, [&] { ++regionsMade; return CreateRectRgn(0, 0, 100, 50); }, mainForm,
                         hideMainForm);
    }

    // The hit test answer for a point of the client area.
    LRESULT HitTestClient(int x, int y) {
        POINT p{x, y};
        ClientToScreen(preview->Handle(), &p);
        return SendMessage(preview->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    }

    std::unique_ptr<TRegionPreviewForm> preview;
    std::unique_ptr<TPreviewToolWindowForm> tools;
    TBitmap picture;
    int regionsMade = 0;
};

}  // namespace

TEST_F(PreviewTest, InitialDesigns) {
    EXPECT_EQ(preview->Caption(), "Preview");
    EXPECT_EQ(preview->BorderStyle(), bsDialog);
    EXPECT_EQ(preview->Position(), poScreenCenter);
    EXPECT_TRUE(preview->KeyPreview());
    EXPECT_FALSE(preview->CloseAfterKey);
    EXPECT_EQ(preview->Image1->Left(), 0);
    EXPECT_EQ(preview->Image1->Top(), 0);
    EXPECT_TRUE(preview->Image1->AutoSize());
    EXPECT_EQ(preview->Image1->PopupMenu(), preview->PopupMenu1);
    ASSERT_EQ(preview->PopupMenu1->Items().Count(), 3);
    EXPECT_EQ(preview->PopupMenu1->Items().Items(0), preview->PreviewTools1);
    EXPECT_EQ(preview->PreviewTools1->Caption(), "&Preview Tools");
    EXPECT_TRUE(preview->PreviewTools1->Checked());
    EXPECT_TRUE(preview->N1->IsLine());
    EXPECT_EQ(preview->Close1->Caption(), "&Close");
    TqlxRegionInline& region = *preview->qlxRegionInline1;
    EXPECT_FALSE(region.Active());
    EXPECT_EQ(region.Stream().Size(), 0);  // the stored block held the signature alone
    EXPECT_EQ((std::vector<int>{region.LeftIndent(), region.TopIndent()}), (std::vector<int>{0, 0}));
    EXPECT_TRUE(region.IncludeBorderIndent());
    EXPECT_TRUE(region.AutoCreateRegionBorder());

    EXPECT_EQ(tools->Caption(), "Preview Tools");
    EXPECT_EQ(tools->BorderStyle(), bsToolWindow);
    EXPECT_EQ((std::vector<int>{tools->Left(), tools->Top()}), (std::vector<int>{104, 156}));
    EXPECT_EQ(tools->RadioGroup1->Caption(), " Window BorderStyle ");
    EXPECT_EQ(tools->RadioGroup1->Items(), (std::vector<std::string>{"None", "Dialog", "ToolWindow"}));
    EXPECT_EQ(tools->RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(tools->GroupBox1->Caption(), " Region ");
    EXPECT_EQ(tools->GroupBox2->Caption(), " Picture ");
    for (TSpinEdit* spin : {tools->SpinEdit1, tools->SpinEdit2, tools->SpinEdit3, tools->SpinEdit4}) {
        EXPECT_EQ(spin->Value(), 0);
        EXPECT_EQ(spin->MinValue(), -9999);
        EXPECT_EQ(spin->MaxValue(), 9999);
        EXPECT_EQ(spin->MaxLength(), 6);
        EXPECT_EQ(spin->Increment(), 1);
    }
    EXPECT_EQ(tools->SpinEdit1->Parent(), tools->GroupBox1);
    EXPECT_EQ(tools->SpinEdit3->Parent(), tools->GroupBox2);
    EXPECT_EQ(tools->cbAutoCreateBorderRegion->Caption(), "AutoCreate Border");
    EXPECT_EQ(tools->cbIncludeBorderIndent->Caption(), "Include BorderIndent");
    EXPECT_TRUE(tools->cbAutoCreateBorderRegion->Checked());
    EXPECT_TRUE(tools->cbIncludeBorderIndent->Checked());
    EXPECT_EQ(tools->Button1->Caption(), "Close Preview");
    EXPECT_EQ(tools->PopupParent(), preview.get());
    EXPECT_FALSE(preview->Visible());
    EXPECT_FALSE(tools->Visible());
}

TEST_F(PreviewTest, PreviewSizesShapesAndRunsModally) {
    TForm mainForm(nullptr);
    mainForm.Show();
    bool mainHidden = false, toolsShown = false;
    int clientWidth = 0, clientHeight = 0;
    RunPreview(
        [&] {
            mainHidden = !mainForm.Visible();
            toolsShown = tools->Visible();
            clientWidth = preview->ClientWidth();
            clientHeight = preview->ClientHeight();
            // A second Preview while this one runs does nothing.
            preview->Preview(picture, [&] { ++regionsMade; return CreateRectRgn(0, 0, 1, 1); }, &mainForm, true);
        },
        &mainForm, true);
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(toolsShown);
    EXPECT_EQ(clientWidth, 100);
    EXPECT_EQ(clientHeight, 50);
    EXPECT_EQ(regionsMade, 1);
    EXPECT_TRUE(mainForm.Visible());  // shown again
    EXPECT_FALSE(preview->Visible());
    EXPECT_FALSE(tools->Visible());
    EXPECT_EQ(preview->Image1->Width(), 100);
    // The component is active with the region's bytes, and stays so until the next preview.
    EXPECT_TRUE(preview->qlxRegionInline1->Active());
    std::vector<uint8_t> bytes = Region(0, 0, 100, 50).ToBytes();
    EXPECT_EQ(preview->qlxRegionInline1->Stream().Size(), int64_t(bytes.size()));

    // Without HideMainForm the main window stays.
    RunPreview([&] { mainHidden = !mainForm.Visible(); }, &mainForm, false);
    EXPECT_FALSE(mainHidden);
}

TEST_F(PreviewTest, MenuTickAndToolWindowVisibility) {
    struct Seen {
        bool ticked, toolsVisible;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    auto look = [&] { seen.push_back({preview->PreviewTools1->Checked(), tools->Visible()}); };

    RunPreview([&] {
        look();                                  // shown with the preview, ticked
        preview->PreviewTools1->Action().trigger();
        look();                                  // unticked, hidden
        preview->PreviewTools1->Action().trigger();
        look();                                  // ticked, shown
        tools->Close();                          // the user's close box
        look();                                  // unticked, hidden
    });
    look();  // the preview closed: the tool window hides, the tick stays off
    RunPreview([&] {
        look();  // shown again although the item is unticked
        preview->PreviewTools1->Action().trigger();
        look();  // ticked, still shown
    });
    EXPECT_EQ(seen, (std::vector<Seen>{{true, true},
                                       {false, false},
                                       {true, true},
                                       {false, false},
                                       {false, false},
                                       {false, true},
                                       {true, true}}));
}

TEST_F(PreviewTest, ClientAreaAnswersCaptionOnlyWhileTheToolWindowIsVisible) {
    std::vector<LRESULT> answers;
    RunPreview([&] {
        answers.push_back(HitTestClient(50, 25));
        tools->Hide();
        answers.push_back(HitTestClient(50, 25));
        answers.push_back(HitTestClient(50, -10));  // the real caption
        tools->Show();
        answers.push_back(HitTestClient(50, 25));
    });
    EXPECT_EQ(answers, (std::vector<LRESULT>{HTCAPTION, HTCLIENT, HTCAPTION, HTCAPTION}));
}

TEST_F(PreviewTest, KeysCloseThePreviewOnlyWhenAsked) {
    bool openAfterKeys = false;
    RunPreview([&] {
        QTest::keyClick(&preview->Widget(), Qt::Key_A);
        QTest::keyClick(&preview->Widget(), Qt::Key_Escape);
        openAfterKeys = preview->ModalResult() == mrNone;
    });
    EXPECT_TRUE(openAfterKeys);

    // Closing ends the modal run: the window hides once the run is over.
    preview->CloseAfterKey = true;
    TModalResult afterShift = mrNone;
    RunPreview([&] {
        QTest::keyPress(&preview->Widget(), Qt::Key_Shift);  // Shift alone
        afterShift = preview->ModalResult();
    });
    EXPECT_EQ(afterShift, mrCancel);
}

TEST_F(PreviewTest, ToolsActOnThePreviewAndTheirStateCarriesOver) {
    TqlxRegionInline& region = *preview->qlxRegionInline1;
    RunPreview([&] {
        tools->RadioGroup1->Button(2)->click();
        EXPECT_EQ(preview->BorderStyle(), bsToolWindow);
        tools->RadioGroup1->Button(0)->click();
        EXPECT_EQ(preview->BorderStyle(), bsNone);
        QTest::keyClicks(&tools->SpinEdit1->Editor(), "-");
        EXPECT_EQ(region.LeftIndent(), -9999);  // a lone sign reads as the minimum
        tools->SpinEdit1->SetText("7");
        tools->SpinEdit2->SetText("-3");
        EXPECT_EQ((std::vector<int>{region.LeftIndent(), region.TopIndent()}), (std::vector<int>{7, -3}));
        tools->cbAutoCreateBorderRegion->SetChecked(false);
        tools->cbIncludeBorderIndent->SetChecked(false);
        EXPECT_FALSE(region.AutoCreateRegionBorder());
        EXPECT_FALSE(region.IncludeBorderIndent());
        tools->SpinEdit3->SetText("20");
        tools->SpinEdit4->SetText("5");
        EXPECT_EQ((std::vector<int>{preview->Image1->Left(), preview->Image1->Top()}), (std::vector<int>{20, 5}));
        tools->Button1->Click();  // "Close Preview"
        EXPECT_EQ(preview->ModalResult(), mrCancel);
    });
    // The next preview starts with everything the last one left.
    RunPreview([&] {
        EXPECT_EQ(preview->BorderStyle(), bsNone);
        EXPECT_EQ((std::vector<int>{region.LeftIndent(), region.TopIndent()}), (std::vector<int>{7, -3}));
        EXPECT_FALSE(region.AutoCreateRegionBorder());
        EXPECT_EQ(preview->Image1->Left(), 20);
        EXPECT_EQ(preview->ClientWidth(), 100);
    });
}
