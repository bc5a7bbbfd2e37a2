// The framework's controls on the offscreen platform: the spin edit's rules, menus, radio
// groups, buttons, alignment, and every control restored from a text form.
#include <gtest/gtest.h>

#include <QAction>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <string>
#include <vector>

#include "qt_test_support.h"
#include "zelvora/framework/classes.h"
#include "zelvora/framework/comctrls.h"
#include "zelvora/framework/dialogs.h"
#include "zelvora/framework/extctrls.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/framework/image.h"
#include "zelvora/framework/menus.h"
#include "zelvora/framework/spin.h"
#include "zelvora/framework/stdctrls.h"
#include "zelvora/framework/textform.h"

using namespace zelvora;
using zelvora::testing::App;
using zelvora::testing::WaitUntil;

namespace {

// SetUp makes sure the application object exists and registers the framework's classes before any
// form is read. It routes beeps into the counter. TearDown clears the handler so the lambda, which
// captures this fixture, is not called after the fixture is gone.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        RegisterFrameworkClasses();
        SetMessageBeepHandler([this] { ++beeps; });
    }
    void TearDown() override { SetMessageBeepHandler({}); }
    // Counts refused keystrokes; the spin edit test resets it for each row.
    int beeps = 0;
};

// Reads a text form by first converting it to the binary stream, so the text tests go through the
// same reader as binary forms.
void ReadTextForm(TComponent& root, const std::string& text) {
    std::vector<uint8_t> bytes = TextFormToBinary(text);
    ReadComponentFromBytes(root, bytes.data(), bytes.size());
}

}  // namespace

TEST_F(ControlsTest, SpinEditRules) {
    struct Row {
        const char* story;
        const char* start;
        // Any step that is not one of the tags is typed one character at a time, so each accepted
        // character is a separate change.
        std::vector<std::string> steps;  // typed text, or <up> <down> <exit> <enter> <bs> <btnup> <btndown>
        const char* text;
        int value;
        int changes;
        int beeps;
    };
    // Typing "-99999" gives six changes, one per character. Leaving then clamps to -9999 and
    // writes it back, a seventh change. With "-999999" the seventh character is over the length
    // limit of 6, so the count stays at six. An empty field, a lone minus and an unparsable "1.5"
    // all read as the minimum.
    const Row rows[] = {
        {"a lone minus reads as the minimum", "", {"-"}, "-", -9999, 1, 0},
        {"reading does not clamp", "", {"-99999"}, "-99999", -99999, 6, 0},
        {"at most 6 characters", "", {"-999999"}, "-99999", -99999, 6, 0},
        {"leaving clamps and writes back", "", {"-99999", "<exit>"}, "-9999", -9999, 7, 0},
        {"leaving an empty field keeps it", "", {"<exit>"}, "", -9999, 0, 0},
        {"leaving a value in range keeps it", "12", {"<exit>"}, "12", 12, 0, 0},
        {"letters are refused with a beep", "", {"a", "Z", " "}, "", -9999, 0, 3},
        {"Enter is refused with a beep", "5", {"<enter>"}, "5", 5, 0, 1},
        {"other control characters pass", "12", {"<bs>"}, "1", 1, 1, 0},
        {"the decimal separator may be typed", "", {"1.5"}, "1.5", -9999, 3, 0},
        {"a plus sign", "", {"+7"}, "+7", 7, 2, 0},
        {"up adds one", "12", {"<up>"}, "13", 13, 1, 0},
        {"down subtracts one", "12", {"<down>", "<down>"}, "10", 10, 2, 0},
        {"up from a lone minus", "-", {"<up>"}, "-9998", -9998, 1, 0},
        {"up at the maximum stays", "9999", {"<up>"}, "9999", 9999, 0, 0},
        {"down beyond the range clamps", "10001", {"<down>"}, "9999", 9999, 1, 0},
        {"the up button", "0", {"<btnup>", "<btnup>"}, "2", 2, 2, 0},
        {"the down button at the minimum", "-9999", {"<btndown>"}, "-9999", -9999, 0, 0},
        {"a typed minus before a digit", "", {"-", "5"}, "-5", -5, 2, 0},
    };
    // Each row gets a fresh form and spin edit with range ±9999 and at most 6 characters. The
    // start text is set before OnChange is attached, so setting it is never counted as a change.
    for (const Row& row : rows) {
        TForm form(nullptr);
        auto* spin = new TSpinEdit(&form);
        spin->SetParent(&form);
        spin->SetMinValue(-9999);
        spin->SetMaxValue(9999);
        spin->SetMaxLength(6);
        spin->SetText(row.start);
        int changes = 0;
        spin->OnChange = [&](TComponent* sender) {
            EXPECT_EQ(sender, spin);
            ++changes;
        };
        beeps = 0;
        QLineEdit& editor = spin->Editor();
        for (const std::string& step : row.steps) {
            if (step == "<up>") QTest::keyClick(&editor, Qt::Key_Up);
            else if (step == "<down>") QTest::keyClick(&editor, Qt::Key_Down);
            else if (step == "<enter>") QTest::keyClick(&editor, Qt::Key_Return);
            else if (step == "<bs>") QTest::keyClick(&editor, Qt::Key_Backspace);
            else if (step == "<btnup>") spin->UpButton().click();
            else if (step == "<btndown>") spin->DownButton().click();
            else if (step == "<exit>") {
                // The focus-out event is sent straight to the editor, so leaving the field does
                // not need the window to actually hold focus.
                QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
                QApplication::sendEvent(&editor, &out);
            } else QTest::keyClicks(&editor, QString::fromStdString(step));
        }
        EXPECT_EQ(spin->Text(), row.text) << row.story;
        EXPECT_EQ(spin->Value(), row.value) << row.story;
        EXPECT_EQ(changes, row.changes) << row.story;
        EXPECT_EQ(beeps, row.beeps) << row.story;
    }

    // Held buttons repeat after 400 ms, then every 100 ms.
    TSpinEdit spin(nullptr);
    // Both arrow buttons must auto-repeat, starting after 400 ms and repeating every 100 ms.
    for (QToolButton* button : {&spin.UpButton(), &spin.DownButton()}) {
        EXPECT_TRUE(button->autoRepeat());
        EXPECT_EQ(button->autoRepeatDelay(), 400);
        EXPECT_EQ(button->autoRepeatInterval(), 100);
    }
}

TEST_F(ControlsTest, MenuItemsTickOnlyWhenTheirHandlerSaysSo) {
    TPopupMenu menu(nullptr);
    TMenuItem tools(nullptr), line(nullptr), close(nullptr);
    tools.SetCaption("&Preview Tools");
    tools.SetChecked(true);
    line.SetCaption("-");
    close.SetCaption("&Close");
    // The caption "-" turns into a separator action, so index 1 is checked for isSeparator.
    for (TMenuItem* item : {&tools, &line, &close}) menu.Items().Add(item);
    EXPECT_EQ(menu.Menu().actions().size(), 3);
    EXPECT_TRUE(menu.Menu().actions()[1]->isSeparator());

    // Without a handler a click leaves the tick where it was.
    tools.Action().trigger();
    EXPECT_TRUE(tools.Checked());
    EXPECT_TRUE(tools.Action().isChecked());
    // The handler flips it.
    int clicks = 0;
    // The handler flips the tick through SetChecked. The checks that follow show the action's
    // state follows the item each time, over two toggles.
    tools.OnClick = [&](TComponent* sender) {
        EXPECT_EQ(sender, &tools);
        ++clicks;
        tools.SetChecked(!tools.Checked());
    };
    tools.Action().trigger();
    EXPECT_FALSE(tools.Checked());
    EXPECT_FALSE(tools.Action().isChecked());
    tools.Action().trigger();
    EXPECT_TRUE(tools.Checked());
    EXPECT_TRUE(tools.Action().isChecked());
    EXPECT_EQ(clicks, 2);

    // The shortcut is given as text and must become the matching key sequence on the action.
    close.SetShortCut("F5");
    EXPECT_EQ(close.Action().shortcut(), QKeySequence(Qt::Key_F5));
    // Items that go leave the menu.
    menu.Items().Remove(&line);
    EXPECT_EQ(menu.Menu().actions().size(), 2);
}

// Every real change of ItemIndex raises OnClick: setting index 1, a user click on button 2, and an
// out-of-range index. Setting the same index again does not. An index of 7 becomes -1 and clears
// every button, so the events seen are 1, 2, -1.
TEST_F(ControlsTest, RadioGroupRaisesItsEventOnEveryChangeOfIndex) {
    TForm form(nullptr);
    auto* group = new TRadioGroup(&form);
    group->SetParent(&form);
    group->SetBounds(0, 0, 150, 80);
    group->SetItems({"None", "Dialog", "ToolWindow"});
    std::vector<int> seen;
    group->OnClick = [&](TComponent*) { seen.push_back(group->ItemIndex()); };
    group->SetItemIndex(1);
    group->SetItemIndex(1);  // no change, no event
    EXPECT_TRUE(group->Button(1)->isChecked());
    group->Button(2)->click();  // the user picks an item
    EXPECT_EQ(group->ItemIndex(), 2);
    group->SetItemIndex(7);  // out of range: none
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_FALSE(group->Button(2)->isChecked());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, -1}));
}

TEST_F(ControlsTest, ButtonModalResultEndsTheModalRun) {
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetModalResult(mrOk);
    int clicks = 0;
    button->OnClick = [&](TComponent*) { ++clicks; };
    // The click is queued for 20 ms later because ShowModal does not return until its modal run
    // ends. The button's ModalResult is what ends it.
    QTimer::singleShot(20, [&] { static_cast<QAbstractButton&>(button->Widget()).click(); });
    // ShowModal returns the clicked button's result, and the OnClick handler still runs exactly
    // once.
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(clicks, 1);

    // Kinds set up caption, result and keys.
    auto* cancel = new TBitBtn(&form);
    cancel->SetParent(&form);
    // Setting the kind bkCancel fills in the caption, the modal result mrCancel and the Cancel key
    // role in one step.
    cancel->SetKind(bkCancel);
    EXPECT_EQ(cancel->Caption(), "Cancel");
    EXPECT_EQ(cancel->ModalResult(), mrCancel);
    EXPECT_TRUE(cancel->Cancel());
}

namespace {

// A 2 x 2 BMP: white, red above; green, blue below (bottom-up rows).
const char* kGlyph =
    "{424D 46000000 00000000 36000000"                     // file header: size 70, pixels at 54
    " 28000000 02000000 02000000 0100 1800 00000000"        // 40-byte header, 2 x 2, 24 bits
    " 10000000 00000000 00000000 00000000 00000000"        // 16 bytes of pixels
    " 00FF00 FF0000 0000"                                   // bottom row: green, blue
    " FFFFFF 0000FF 0000}";                                 // top row: white, red

}  // namespace

namespace {

std::string ControlsForm() {
    // The raw text is split so the bitmap bytes in kGlyph can be spliced in as the value of
    // Glyph.Data. The form nests menus, status panels, a scroll box, a group box and panels, so
    // one read covers parents, owners and collections.
    return std::string(R"(object Form1: TForm
  Caption = 'Controls'
  ClientWidth = 300
  ClientHeight = 200
  Menu = MainMenu1
  PopupMenu = PopupMenu1
  object MainMenu1: TMainMenu
    object File1: TMenuItem
      Caption = '&File'
      object Open1: TMenuItem
        Caption = '&Open...'
        ShortCut = 'Ctrl+O'
      end
      object N1: TMenuItem
        Caption = '-'
      end
    end
  end
  object PopupMenu1: TPopupMenu
    object Tools1: TMenuItem
      Caption = '&Preview Tools'
      Checked = True
    end
  end
  object StatusBar1: TStatusBar
    Height = 19
    object TStatusPanel
      Style = psOwnerDraw
      Width = 17
    end
    object TStatusPanel
      Text = 'RGB (255,0,0)'
      Width = 200
    end
  end
  object ScrollBox1: TScrollBox
    Align = alClient
    object Image1: TImage
      Left = 10
      Width = 500
      Height = 400
      AutoSize = False
    end
  end
  object RadioGroup1: TRadioGroup
    Left = 4
    Width = 150
    Height = 80
    Items = (
      'None'
      'Dialog'
      'ToolWindow')
    ItemIndex = 1
    Caption = ' Window BorderStyle '
  end
  object GroupBox1: TGroupBox
    Left = 160
    Caption = ' Region '
    object Label1: TLabel
      Left = 8
      Top = 20
      Caption = 'X offset'
      Font.Color = clTeal
      Font.Style = [fsBold]
      Transparent = True
    end
    object SpinEdit1: TSpinEdit
      Left = 60
      Top = 16
      MaxLength = 6
      MaxValue = 9999
      MinValue = -9999
      Value = -5
    end
    object CheckBox1: TCheckBox
      Top = 50
      Caption = 'AutoCreate Border'
      Checked = True
    end
  end
  object Button1: TButton
    Caption = 'Close Preview'
    Default = True
    ModalResult = 1
  end
  object BitBtn1: TBitBtn
    Kind = bkCancel
  end
  object SpeedButton1: TSpeedButton
    Enabled = False
    Hint = 'Abort'
    Glyph.Data = )") + kGlyph + R"(
  end
  object PageControl1: TPageControl
    ActivePage = TabSheet2
    object TabSheet1: TTabSheet
      Caption = 'Color'
    end
    object TabSheet2: TTabSheet
      Caption = 'Region'
    end
  end
  object Panel1: TPanel
    BevelOuter = bvNone
    Caption = 'Select...'
    Color = clRed
  end
  object Panel2: TPanel
    BevelInner = bvRaised
    BevelOuter = bvLowered
    BorderWidth = 6
    BorderStyle = bsSingle
    object PaintBox1: TPaintBox
      Align = alClient
      Color = clWindow
    end
  end
end
)";
}

}  // namespace

// One text form holds every kind of control. The test checks that each property read in lands on
// the control, and that alignment, parent links and menus are wired up. It then checks that the
// form survives a write and read round trip unchanged.
TEST_F(ControlsTest, EveryControlComesBackFromItsTextForm) {
    TForm form(nullptr);
    ReadTextForm(form, ControlsForm());

    auto* mainMenu = dynamic_cast<TMainMenu*>(form.FindComponent("MainMenu1"));
    auto* open = dynamic_cast<TMenuItem*>(form.FindComponent("Open1"));
    // ASSERT stops the test before a missing component would be dereferenced below.
    ASSERT_TRUE(mainMenu && open);
    EXPECT_EQ(form.Menu(), mainMenu);
    EXPECT_EQ(open->Parent(), form.FindComponent("File1"));
    EXPECT_EQ(open->Action().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // Only File1 sits at the top level of the main menu; Open1 and N1 are its children.
    EXPECT_EQ(mainMenu->MenuBar().actions().size(), 1);
    EXPECT_EQ(mainMenu->MenuBar().parentWidget(), &form.Widget());
    // The menu bar sits above the client area, which keeps its size.
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 200);
    // The menu bar ends one pixel above where the client widget starts, so adding the menu leaves
    // ClientHeight at 200.
    EXPECT_EQ(mainMenu->MenuBar().geometry().bottom() + 1, form.ClientWidget().geometry().top());

    auto* tools = dynamic_cast<TMenuItem*>(form.FindComponent("Tools1"));
    ASSERT_TRUE(tools);
    EXPECT_TRUE(tools->Checked());
    EXPECT_EQ(form.PopupMenu(), form.FindComponent("PopupMenu1"));

    // Alignment: the status bar along the bottom, the scroll box over the rest.
    auto* bar = dynamic_cast<TStatusBar*>(form.FindComponent("StatusBar1"));
    auto* box = dynamic_cast<TScrollBox*>(form.FindComponent("ScrollBox1"));
    ASSERT_TRUE(bar && box);
    EXPECT_EQ(bar->Align(), alBottom);
    // The bar is 19 high in a client 200 high, so it sits at top 181. The alClient scroll box then
    // gets the remaining 300 x 181 from (0, 0).
    EXPECT_EQ((std::vector<int>{bar->Left(), bar->Top(), bar->Width()}), (std::vector<int>{0, 181, 300}));
    EXPECT_EQ((std::vector<int>{box->Left(), box->Top(), box->Width(), box->Height()}),
              (std::vector<int>{0, 0, 300, 181}));
    ASSERT_EQ(bar->PanelCount(), 2);
    EXPECT_EQ(bar->Panels(0)->Style(), psOwnerDraw);
    EXPECT_EQ(bar->Panels(1)->Text(), "RGB (255,0,0)");
    EXPECT_EQ(bar->PanelRect(1).Left, 19);
    EXPECT_EQ(bar->PanelRect(1).Right, 300);  // the last panel reaches to the end
    // The scroll box's content reaches to its furthest child.
    EXPECT_EQ(box->ClientWidget().width(), 510);
    EXPECT_EQ(box->ClientWidget().height(), 400);

    auto* group = dynamic_cast<TRadioGroup*>(form.FindComponent("RadioGroup1"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Items(), (std::vector<std::string>{"None", "Dialog", "ToolWindow"}));
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_TRUE(group->Button(1)->isChecked());

    auto* label = dynamic_cast<TLabel*>(form.FindComponent("Label1"));
    auto* spin = dynamic_cast<TSpinEdit*>(form.FindComponent("SpinEdit1"));
    auto* check = dynamic_cast<TCheckBox*>(form.FindComponent("CheckBox1"));
    ASSERT_TRUE(label && spin && check);
    EXPECT_EQ(label->Parent(), form.FindComponent("GroupBox1"));
    EXPECT_EQ(label->Font().Color, clTeal);
    // Font.Style is a bit set, so [fsBold] reads back as the single bit for fsBold.
    EXPECT_EQ(label->Font().Style, 1u << fsBold);
    EXPECT_TRUE(label->Transparent());
    EXPECT_GT(label->Width(), 0);  // sized to its text
    EXPECT_EQ(spin->Value(), -5);
    EXPECT_EQ(spin->MaxLength(), 6);
    EXPECT_TRUE(check->Checked());

    auto* button = dynamic_cast<TButton*>(form.FindComponent("Button1"));
    auto* bitBtn = dynamic_cast<TBitBtn*>(form.FindComponent("BitBtn1"));
    auto* speed = dynamic_cast<TSpeedButton*>(form.FindComponent("SpeedButton1"));
    ASSERT_TRUE(button && bitBtn && speed);
    EXPECT_TRUE(button->Default());
    EXPECT_EQ(button->ModalResult(), mrOk);
    EXPECT_EQ(bitBtn->Caption(), "Cancel");
    EXPECT_FALSE(speed->Widget().isEnabled());
    EXPECT_EQ(speed->Widget().toolTip(), "Abort");
    EXPECT_EQ(speed->Glyph().Pixmap().size(), QSize(2, 2));
    // In the 2 x 2 glyph, pixel (0, 1) is the bottom-left one, green in the stream. Reading it as
    // 0 means it came out fully transparent.
    EXPECT_EQ(speed->Glyph().Pixmap().toImage().pixel(0, 1), 0u);  // the bottom-left colour is transparent

    auto* pages = dynamic_cast<TPageControl*>(form.FindComponent("PageControl1"));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->ActivePage(), form.FindComponent("TabSheet2"));
    // Tabs follow the order of the tab sheets in the form, so tab 0 is TabSheet1's caption.
    EXPECT_EQ(static_cast<QTabWidget&>(pages->Widget()).tabText(0), "Color");

    auto* panel = dynamic_cast<TPanel*>(form.FindComponent("Panel1"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->Color(), clRed);
    EXPECT_EQ(panel->BevelOuter(), bvNone);
    auto* framed = dynamic_cast<TPanel*>(form.FindComponent("Panel2"));
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->BevelInner(), bvRaised);
    EXPECT_EQ(framed->BevelOuter(), bvLowered);
    EXPECT_EQ(framed->BorderWidth(), 6);
    EXPECT_EQ(framed->BorderStyle(), bsSingle);
    auto* paintBox = dynamic_cast<TPaintBox*>(form.FindComponent("PaintBox1"));
    ASSERT_TRUE(paintBox);
    EXPECT_EQ(paintBox->Parent(), framed);
    EXPECT_EQ(paintBox->Color(), clWindow);

    // Written again, read again and written once more: the same bytes, and the same through
    // the text form.
    std::vector<uint8_t> bytes = WriteComponentToBytes(form);
    TForm copy(nullptr);
    ReadComponentFromBytes(copy, bytes.data(), bytes.size());
    EXPECT_EQ(WriteComponentToBytes(copy), bytes);
    EXPECT_EQ(TextFormToBinary(BinaryFormToText(bytes.data(), bytes.size())), bytes);
}

TEST_F(ControlsTest, StatusBarDrawsOwnerDrawnPanelsThroughItsEvent) {
    TForm form(nullptr);
    auto* bar = new TStatusBar(&form);
    bar->SetParent(&form);
    // Panel 0 is 17 wide and owner-drawn; panel 1 is drawn from its text.
    bar->AddPanel()->SetWidth(17);
    bar->Panels(0)->SetStyle(psOwnerDraw);
    bar->AddPanel()->SetText("text");
    std::vector<std::pair<TStatusPanel*, TRect>> drawn;
    bar->OnDrawPanel = [&](TStatusBar* sender, TStatusPanel* panel, QPainter&, const TRect& rect) {
        EXPECT_EQ(sender, bar);
        drawn.emplace_back(panel, rect);
    };
    // The status bar is painted straight into an image 19 high, without showing the form.
    QImage image(form.ClientWidth(), 19, QImage::Format_RGB32);
    QPainter painter(&image);
    bar->Paint(painter);
    // Only panels styled psOwnerDraw reach OnDrawPanel, and the rectangle passed is that panel's
    // PanelRect.
    ASSERT_EQ(drawn.size(), 1u);  // only the owner-drawn panel
    EXPECT_EQ(drawn[0].first, bar->Panels(0));
    EXPECT_EQ(drawn[0].second, bar->PanelRect(0));
}

// A panel's frame, from the outside in: single border, outer bevel, border width, inner bevel.
// Aligned children share what lies within; the client size leaves out only the single border.
TEST_F(ControlsTest, PanelFrameKeepsAlignedChildrenInside) {
    // The inset adds up as 1 per bevel that is not bvNone, plus the border width, plus 1 for
    // bsSingle. The last case is 1 + 1 + 3 + 1 = 6. clientWidth drops to 98 only under bsSingle,
    // because the client size leaves out just that border.
    struct {
        TBevelCut outer, inner;
        int borderWidth;
        TFormBorderStyle style;
        int inset;        // of the aligned child from each edge
        int clientWidth;  // of the 100 x 60 panel
    } cases[] = {
        {bvNone, bvNone, 0, bsNone, 0, 100},
        {bvRaised, bvNone, 0, bsNone, 1, 100},
        {bvLowered, bvRaised, 0, bsNone, 2, 100},  // the open dialog's paint panel
        {bvNone, bvNone, 6, bsNone, 6, 100},       // its picture panel
        {bvNone, bvNone, 5, bsSingle, 6, 98},      // the full-size preview's panel
        {bvLowered, bvRaised, 3, bsSingle, 6, 98},
    };
    for (const auto& c : cases) {
        TForm form(nullptr);
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        panel->SetBounds(0, 0, 100, 60);
        auto* top = new TLabel(&form);
        top->SetAutoSize(false);
        top->SetParent(panel);
        top->SetHeight(10);
        top->SetAlign(alTop);
        auto* box = new TPaintBox(&form);
        box->SetParent(panel);
        box->SetAlign(alClient);
        panel->SetBevelOuter(c.outer);
        panel->SetBevelInner(c.inner);
        panel->SetBorderWidth(c.borderWidth);
        panel->SetBorderStyle(c.style);
        const std::string what = "inset " + std::to_string(c.inset);
        EXPECT_EQ(panel->ClientWidth(), c.clientWidth) << what;
        // The panel is 40 wider than it is high, so the expected client height is clientWidth -
        // 40: 60 without a single border, 58 with one.
        EXPECT_EQ(panel->ClientHeight(), c.clientWidth - 40) << what;
        // The alTop label is 10 high, so the alClient box starts 10 below the inset. With an inset
        // of 6, the label spans 88, and the box is at top 16, 88 wide and 38 high.
        EXPECT_EQ(top->Left(), c.inset) << what;
        EXPECT_EQ(top->Top(), c.inset) << what;
        EXPECT_EQ(top->Width(), 100 - 2 * c.inset) << what;
        EXPECT_EQ(box->Top(), c.inset + 10) << what;
        EXPECT_EQ(box->Width(), 100 - 2 * c.inset) << what;
        EXPECT_EQ(box->Height(), 60 - 2 * c.inset - 10) << what;
        // The frame is drawn where the children are not: the panel's corner pixel is the single
        // border's black, or a bevel's shade, or the panel's own colour.
        const QImage image = panel->Widget().grab().toImage();
        const QRgb corner = image.pixel(0, 0);
        // The single border's corner must be black. With no outer bevel and no single border, the
        // corner is the panel's window colour. Other combinations are not checked here.
        if (c.style == bsSingle) EXPECT_EQ(qGray(corner), 0) << what;
        else if (c.outer == bvNone) EXPECT_EQ(QColor(corner), panel->Widget().palette().color(QPalette::Window)) << what;
    }
}

TEST_F(ControlsTest, PaintBoxPaintsThroughItsEventAndReportsDoubleClicks) {
    TForm form(nullptr);
    form.SetClientWidth(80);
    form.SetClientHeight(50);
    auto* box = new TPaintBox(&form);
    box->SetParent(&form);
    // The box covers x 10 to 49 and y 5 to 34 of the client area; the pixel checks below test its
    // first and last pixels and the column just left of it.
    box->SetBounds(10, 5, 40, 30);
    box->SetColor(clRed);
    int paints = 0;
    // The painter reaches the handler with its brush already set to the box's colour, so filling
    // with that brush gives red.
    box->OnPaint = [&](TComponent* sender, QPainter& canvas) {
        EXPECT_EQ(sender, box);
        EXPECT_EQ(canvas.brush().color(), QColor(Qt::red));  // the box's colour
        canvas.fillRect(0, 0, box->Width(), box->Height(), canvas.brush());
        ++paints;
    };
    // Grabbing the client widget is what triggers the paint that runs OnPaint.
    const QImage image = form.ClientWidget().grab().toImage();
    EXPECT_GE(paints, 1);
    EXPECT_EQ(QColor(image.pixel(10, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(49, 34)), QColor(Qt::red));
    EXPECT_NE(QColor(image.pixel(9, 5)), QColor(Qt::red));  // nothing outside the box

    int doubleClicks = 0, presses = 0;
    box->OnDblClick = [&](TComponent* sender) {
        EXPECT_EQ(sender, box);
        ++doubleClicks;
    };
    // The click at client (15, 11) arrives in the box's own coordinates: (15 - 10, 11 - 5) = (5,
    // 6).
    box->OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, int x, int y) {
        EXPECT_EQ(x, 5);  // the box's own coordinates
        EXPECT_EQ(y, 6);
        ++presses;
    };
    form.Show();
    // A single click does not count as a double click.
    QTest::mouseClick(&form.ClientWidget(), Qt::LeftButton, {}, QPoint(15, 11));
    EXPECT_EQ(doubleClicks, 0);
    QTest::mouseDClick(&form.ClientWidget(), Qt::LeftButton, {}, QPoint(15, 11));
    EXPECT_EQ(doubleClicks, 1);
    // A right-button double click raises no OnDblClick, but OnMouseDown ignores the button. So the
    // three simulated clicks give at least 3 presses.
    QTest::mouseDClick(&form.ClientWidget(), Qt::RightButton, {}, QPoint(15, 11));
    EXPECT_EQ(doubleClicks, 1);  // only the left button
    EXPECT_GE(presses, 3);
}

// The image control paints only what is exposed, straight from the bitmap: every pixel format
// and part (odd offsets, widths around the sixteen-pixel steps, several bands, parts reaching
// outside), onto 32-bit images (written directly) and others (drawn through a band), gives the
// colours the bitmap reads as, and nothing outside the part and the painter's clip is touched.
TEST_F(ControlsTest, ImagePartsArePaintedAsTheBitmapReadsThem) {
    struct Format {
        TPixelFormat format;
        int width, height;
    };
    struct Part {
        int x, y, w, h;
    };
    // The formats include odd widths, an 8-bit one, a 1-bit one and a 16-bit one. 613 and 301 wide
    // give several sixteen-pixel steps, and the tallest pictures need more than one band.
    for (Format f : {Format{pf24bit, 613, 230}, Format{pf24bit, 17, 5}, Format{pf32bit, 301, 240},
                     Format{pf8bit, 40, 30}, Format{pf1bit, 37, 9}, Format{pf16bit, 33, 7}}) {
        TBitmap bitmap;
        bitmap.SetSize(f.width, f.height);
        // Each bitmap is filled at 32 bits and then converted. ToQImage of the converted bitmap
        // then gives the colours that format actually holds, which is what painting must
        // reproduce.
        bitmap.SetPixelFormat(pf32bit);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) bitmap.SetPixel(x, y, RGB(uint8_t(x * 7 + y), uint8_t(y * 13 ^ x), uint8_t(x * y)));
        bitmap.SetPixelFormat(f.format);
        const QImage expected = ToQImage(bitmap);
        // A clip of two rectangles (logical coordinates), or none.
        const QRegion twoRects = QRegion(1, 0, 4, f.height) + QRegion(0, 2, f.width, 2);
        for (QImage::Format targetFormat : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888})
            for (bool clipped : {false, true})
                for (Part p : {Part{0, 0, f.width, f.height}, Part{1, 1, f.width - 2, f.height - 2}, Part{3, 2, 1, 1},
                               Part{5, 0, 16, 3}, Part{-4, -3, 20, 200}, Part{f.width - 3, f.height - 2, 50, 50}}) {
                    SCOPED_TRACE(std::to_string(bitmap.BitCount()) + " bits onto format " + std::to_string(targetFormat) +
                                 (clipped ? ", clipped" : "") + ", part " + std::to_string(p.x) + "," + std::to_string(p.y) +
                                 " " + std::to_string(p.w) + "x" + std::to_string(p.h));
                    // The target has a 4-pixel margin on every side, filled with a marker colour.
                    // The painter is shifted by 4, so bitmap (0, 0) lands at (4, 4), and any
                    // drawing outside the bitmap shows in the margin.
                    QImage target(f.width + 8, f.height + 8, targetFormat);
                    target.fill(QColor(1, 2, 3));
                    QImage band;
                    {
                        QPainter painter(&target);
                        painter.translate(4, 4);
                        if (clipped) painter.setClipRegion(twoRects);
                        DrawBitmapPart(painter, bitmap, QRect(p.x, p.y, p.w, p.h), band);
                    }
                    // Only the part clipped to the bitmap may change. A pixel is expected to be
                    // drawn only if it is in that overlap and, when clipping, also in the clip
                    // region.
                    const QRect inside = QRect(p.x, p.y, p.w, p.h) & QRect(0, 0, f.width, f.height);
                    int wrong = 0;
                    for (int y = -4; y < f.height + 4; ++y)
                        for (int x = -4; x < f.width + 4; ++x) {
                            const bool drawn = inside.contains(x, y) && (!clipped || twoRects.contains(QPoint(x, y)));
                            const QRgb want = drawn ? expected.pixel(x, y) : qRgb(1, 2, 3);
                            // Every wrong pixel is counted, but only the first three are reported,
                            // which keeps a broken case from flooding the log.
                            if (target.pixel(x + 4, y + 4) != want && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
                        }
                    EXPECT_EQ(wrong, 0);
                    // The band buffer must stay within 65536 * 4 bytes plus one row at 4 bytes per
                    // pixel, so a large picture is never copied whole.
                    EXPECT_LE(qsizetype(band.sizeInBytes()), qsizetype(65536 * 4 + f.width * 4));  // a band, not the picture
                }
    }
}

// Through a form: the control, placed inside the client area, repaints only the region asked for
// (the widget's exposed region, handed to the painter as the system clip).
TEST_F(ControlsTest, ImageRepaintsOnlyTheExposedRegion) {
    TForm form(nullptr);
    form.SetClientWidth(120);
    form.SetClientHeight(90);
    auto* image = new TImage(&form);
    image->SetParent(&form);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(100, 70);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) bitmap.SetPixel(x, y, RGB(uint8_t(200 - x), uint8_t(3 * y), 77));
    image->SetPicture(bitmap);
    image->SetBounds(9, 7, 100, 70);
    // The shot starts in a marker colour, so any pixel the render touches outside the exposed
    // region shows up.
    QImage shot(120, 90, QImage::Format_RGB32);
    shot.fill(QColor(1, 2, 3));
    const QRegion exposed = QRegion(20, 10, 30, 5) + QRegion(60, 40, 7, 20);  // client coordinates
    // The region's top-left goes to the target offset: the shot keeps client coordinates.
    form.ClientWidget().render(&shot, exposed.boundingRect().topLeft(), exposed, QWidget::DrawChildren);
    int wrong = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const QPoint at(x, y);
            const bool picture = exposed.contains(at) && QRect(9, 7, 100, 70).contains(at);
            const QRgb want = picture ? qRgb(200 - (x - 9), 3 * (y - 7), 77) : qRgb(1, 2, 3);
            // Exposed pixels outside the picture would show the client area's own background,
            // whose colour is not fixed here, so they are skipped. Every pixel outside the exposed
            // region must keep the marker colour.
            if (exposed.contains(at) && !picture) continue;  // the client area's own background
            if (shot.pixel(x, y) != want && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}
