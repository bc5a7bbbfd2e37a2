// TSettingsForm: the settings dialog (layout in settings_form.zfm). It holds no settings of its
// own: the Settings command copies the "Color" page in from the main window, shows the dialog
// modally and copies every value back only on OK. The "Region" and "Preview" pages are never
// filled in, so they show what the dialog was last left with (also after a cancelled showing).
#pragma once

#include <functional>
#include <optional>

#include "zelvora/framework/form.h"
#include "zelvora/region/scanner.h"

namespace zelvora {

class TPageControl;
class TRadioGroup;
class TCheckBox;
class TBitBtn;

class TSettingsForm : public TForm {
public:
    explicit TSettingsForm(TComponent* owner);
    const char* ClassName() const override { return "TSettingsForm"; }

    // The values the main window and the preview window own, as the Settings command passes them.
    struct TValues {
        bool& UseCornerPixel;
        TColor& TransparentColor;
        int& FilterIndex;
        bool& HideMainForm;
        bool& CloseAfterKey;
    };
    // The Settings command after cancelling Grab Color: copy in, show, copy back on OK.
    TModalResult Execute(const TValues& values);

    // The controls' states.
    int RadioGroup1Index() const;
    void SetRadioGroup1Index(int index);
    TColor Panel1Color() const;
    void SetPanel1Color(TColor color);
    int RadioGroup3Index() const;
    void SetRadioGroup3Index(int index);
    bool AutoHideMainForm() const;
    void SetAutoHideMainForm(bool value);
    bool CloseAfterKeyPressed() const;
    void SetCloseAfterKeyPressed(bool value);
    int ActivePage() const;
    void SetActivePage(int index);

    // Panel1's click: the colour dialog, and on its OK the colour and "User defined".
    void Panel1Click();

    // How the dialog is shown and how a colour is chosen; tests replace them.
    std::function<TModalResult()> ShowDialog;
    std::function<std::optional<TColor>(TColor initial)> ChooseColor;

private:
    template <class T>
    T& Find(const char* name) const;
};

}  // namespace zelvora
