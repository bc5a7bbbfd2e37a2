// The settings dialog's copy-in and copy-back: the five edge cases as one table, each a few
// showings of the dialog with what the user does in each.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "qt_test_support.h"
#include "zelvora/app/settings_form.h"

using namespace zelvora;

namespace {

// The values of the main window and of the preview window.
struct Owner {
    // The defaults are the starting values that the main window test expects of a new form: corner
    // pixel on, white, filter 1, main form hidden.
    bool useCornerPixel = true;
    TColor transparentColor = clWhite;
    int filterIndex = 1;
    bool hideMainForm = true;
    bool closeAfterKey = true;
    // Defaulted equality lets one EXPECT_EQ compare all five values with Case::expected.
    bool operator==(const Owner&) const = default;
};

// One showing: what the dialog showed when it opened, then what the user did.
struct Showing {
    // Runs while the dialog counts as shown. It checks what the dialog displays and changes
    // controls as the user would; result is what that showing hands back to Execute.
    std::function<void(TSettingsForm&)> user;
    TModalResult result;
};

// Every showing of a case goes to the same dialog and the same Owner, so what the dialog keeps
// between showings, such as a cancelled filter choice, reaches the next one.
struct Case {
    const char* story;
    std::function<void(Owner&)> before;  // what happened in the main window first
    std::vector<Showing> showings;
    // The Owner after the last showing.
    Owner expected;
    // What the next showing opens with: radio group 1, Panel1's colour, the filter.
    int nextRadio1;
    TColor nextPanel1;
    int nextFilter;
};

// Two colours that differ from each other and from clWhite, so each expectation tells which one
// the dialog holds.
const TColor kGrabbed = RGB(10, 200, 30), kPicked = RGB(1, 2, 3);

}  // namespace

TEST(SettingsForm, CopyInAndCopyBack) {
    zelvora::testing::App();
    auto nothing = [](TSettingsForm&) {};
    std::vector<Case> cases = {
        {"after Grab Color the dialog shows User defined and the grabbed colour",
         [](Owner& o) { o.useCornerPixel = false, o.transparentColor = kGrabbed; },
         {{[](TSettingsForm& d) {
               EXPECT_EQ(d.RadioGroup1Index(), 1);
               EXPECT_EQ(d.Panel1Color(), kGrabbed);
           },
           mrCancel}},
         {false, kGrabbed, 1, true, true}, 1, kGrabbed, 1},
        {"corner pixel with OK still copies Panel1's colour back",
         [](Owner& o) { o.useCornerPixel = false, o.transparentColor = kGrabbed; },
         {{[](TSettingsForm& d) { d.SetRadioGroup1Index(0); }, mrOk}},
         {true, kGrabbed, 1, true, true}, 0, kGrabbed, 1},
        {"a picked colour switches to User defined; Cancel discards both, the next showing re-reads",
         [](Owner&) {},
         {{[](TSettingsForm& d) {
               // The replaced chooser returns kPicked, and taking a colour moves radio group 1 to
               // index 1, User defined.
               d.Panel1Click();
               EXPECT_EQ(d.RadioGroup1Index(), 1);
               EXPECT_EQ(d.Panel1Color(), kPicked);
           },
           mrCancel}},
         {true, clWhite, 1, true, true}, 0, clWhite, 1},
        {"Erode cancelled is kept by the dialog and applied by a later OK",
         [](Owner&) {},
         {{[](TSettingsForm& d) { d.SetRadioGroup3Index(2); }, mrCancel},
          {[](TSettingsForm& d) { EXPECT_EQ(d.RadioGroup3Index(), 2); }, mrOk}},
         {true, clWhite, 2, true, true}, 0, clWhite, 2},
        {"OK without touching anything copies the check boxes' states",
         [](Owner& o) { o.hideMainForm = false, o.closeAfterKey = false; },
         {{nothing, mrOk}},
         {true, clWhite, 1, true, true}, 0, clWhite, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        TSettingsForm dialog(nullptr);
        // The chooser is replaced so Panel1Click opens no real colour dialog and always gets
        // kPicked.
        dialog.ChooseColor = [](TColor) { return std::optional<TColor>(kPicked); };
        Owner owner;
        c.before(owner);
        size_t next = 0;
        // ShowDialog stands in for the modal loop; next advances on each call, so the n-th Execute
        // plays the n-th Showing.
        dialog.ShowDialog = [&] {
            const Showing& s = c.showings[next++];
            s.user(dialog);
            return s.result;
        };
        // OK must reach owner's fields through this list, since owner is compared afterwards. In
        // case two, corner pixel is off and the colour is kGrabbed; the user picks index 0 and OK,
        // which gives corner pixel on with kGrabbed still copied back from Panel1.
        for (size_t i = 0; i < c.showings.size(); ++i)
            dialog.Execute({owner.useCornerPixel, owner.transparentColor, owner.filterIndex, owner.hideMainForm,
                            owner.closeAfterKey});
        EXPECT_EQ(owner, c.expected);
        // The next showing.
        Owner copy = owner;
        // A last showing, always cancelled, only reads what the dialog opens with after the case;
        // a copy keeps owner untouched by it.
        dialog.ShowDialog = [&] {
            EXPECT_EQ(dialog.RadioGroup1Index(), c.nextRadio1);
            EXPECT_EQ(dialog.Panel1Color(), c.nextPanel1);
            EXPECT_EQ(dialog.RadioGroup3Index(), c.nextFilter);
            return mrCancel;
        };
        dialog.Execute({copy.useCornerPixel, copy.transparentColor, copy.filterIndex, copy.hideMainForm,
                        copy.closeAfterKey});
    }
}

// With the chooser returning no colour, Panel1Click leaves Panel1's colour and radio group 1 as
// they were; the chooser is handed Panel1's current colour.
TEST(SettingsForm, ColourDialogCancelledChangesNothingAndPagesAreRemembered) {
    zelvora::testing::App();
    TSettingsForm dialog(nullptr);
    EXPECT_EQ(dialog.ActivePage(), 0);
    EXPECT_EQ(dialog.ClientWidth(), 183);
    EXPECT_EQ(dialog.ClientHeight(), 143);
    dialog.SetPanel1Color(kGrabbed);
    dialog.ChooseColor = [](TColor initial) {
        EXPECT_EQ(initial, kGrabbed);
        return std::optional<TColor>();
    };
    dialog.Panel1Click();
    EXPECT_EQ(dialog.Panel1Color(), kGrabbed);
    EXPECT_EQ(dialog.RadioGroup1Index(), 0);

    // A real modal showing closed with Escape on the "Region" page opens there again.
    dialog.SetActivePage(1);
    // Execute blocks in a real modal loop, so Escape is queued beforehand on a timer. It goes to
    // the focused widget, or to the dialog's own widget when nothing has focus.
    QTimer::singleShot(50, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog.Widget(), &escape);
    });
    bool hide = true, close = true, corner = true;
    int filter = 1;
    TColor color = clWhite;
    // Escape ends the showing with mrCancel, yet the dialog keeps page 1 and is hidden again.
    EXPECT_EQ(dialog.Execute({corner, color, filter, hide, close}), mrCancel);
    EXPECT_EQ(dialog.ActivePage(), 1);
    EXPECT_FALSE(dialog.Visible());
}
