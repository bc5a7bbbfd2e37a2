/*
 * A settings dialog built from a form resource whose controls are looked up by name on each access
 * instead of being held. Execute loads the corner-pixel choice and colour into the controls, shows
 * the dialog, and only on OK copies five values back into v. ShowDialog and ChooseColor are
 * assignable function members set up here, so the modal show and the colour picker can be
 * replaced. The checkboxes and the filter group are not reset by Execute and keep their state
 * between calls unless their setters are used.
 */
#include "zelvora/app/settings_form.h"

#include <QColorDialog>

#include "zelvora/framework/classes.h"
#include "zelvora/framework/comctrls.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/framework/stdctrls.h"

extern const zelvora::TFormResource kSettingsFormResource;

namespace zelvora {

template <class T>
T& TSettingsForm::Find(const char* name) const {
    return FindFormComponent<T>(*this, name);
}

TSettingsForm::TSettingsForm(TComponent* owner) : TForm(owner) {
    // Registration comes before reading the resource, whose components it names.
    RegisterFrameworkClasses();
    ReadComponentResource(*this, kSettingsFormResource);
    QFont font = ClientWidget().font();
    font.setPixelSize(11);  // 8 points on the usual screen
    ClientWidget().setFont(font);

    Find<TPanel>("Panel1").OnClick = [this](TComponent*) { Panel1Click(); };
    // Each time the form is shown, the focus goes back to BitBtn1.
    OnShow = [this](TComponent*) { Find<TBitBtn>("BitBtn1").Widget().setFocus(); };

    ShowDialog = [this] { return ShowModal(); };
    ChooseColor = [this](TColor initial) -> std::optional<TColor> {
        // TColor keeps red in its low byte, and the parent keeps the dialog over this form.
        QColorDialog dialog(QColor(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF)),
                            &Widget());
        dialog.setObjectName("ColorDialog1");
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        // Cancel returns no value, and Panel1Click then changes nothing.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        QColor c = dialog.selectedColor();
        return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    };
}

TModalResult TSettingsForm::Execute(const TValues& v) {
    SetRadioGroup1Index(v.UseCornerPixel ? 0 : 1);
    SetPanel1Color(v.TransparentColor);
    TModalResult result = ShowDialog();
    // Any result other than mrOk leaves v as it was.
    if (result != mrOk) return result;
    v.UseCornerPixel = RadioGroup1Index() == 0;
    v.TransparentColor = Panel1Color();
    v.CloseAfterKey = CloseAfterKeyPressed();
    v.HideMainForm = AutoHideMainForm();
    v.FilterIndex = RadioGroup3Index();
    return result;
}

void TSettingsForm::Panel1Click() {
    std::optional<TColor> chosen = ChooseColor(Panel1Color());
    if (!chosen) return;
    SetPanel1Color(*chosen);
    // Picking a colour selects index 1, which Execute reads as not using the corner pixel.
    SetRadioGroup1Index(1);
}

int TSettingsForm::RadioGroup1Index() const {
    return Find<TRadioGroup>("RadioGroup1").ItemIndex();
}
void TSettingsForm::SetRadioGroup1Index(int index) {
    Find<TRadioGroup>("RadioGroup1").SetItemIndex(index);
}
TColor TSettingsForm::Panel1Color() const {
    return Find<TPanel>("Panel1").Color();
}
void TSettingsForm::SetPanel1Color(TColor color) {
    Find<TPanel>("Panel1").SetColor(color);
}
int TSettingsForm::RadioGroup3Index() const {
    return Find<TRadioGroup>("RadioGroup3").ItemIndex();
}
void TSettingsForm::SetRadioGroup3Index(int index) {
    Find<TRadioGroup>("RadioGroup3").SetItemIndex(index);
}
bool TSettingsForm::AutoHideMainForm() const {
    return Find<TCheckBox>("CheckBoxAutoHideMainForm").Checked();
}
void TSettingsForm::SetAutoHideMainForm(bool value) {
    Find<TCheckBox>("CheckBoxAutoHideMainForm").SetChecked(value);
}
bool TSettingsForm::CloseAfterKeyPressed() const {
    return Find<TCheckBox>("CheckBoxCloseAfterKeyPressed").Checked();
}
void TSettingsForm::SetCloseAfterKeyPressed(bool value) {
    Find<TCheckBox>("CheckBoxCloseAfterKeyPressed").SetChecked(value);
}
int TSettingsForm::ActivePage() const {
    return Find<TPageControl>("PageControl1").ActivePageIndex();
}
void TSettingsForm::SetActivePage(int index) {
    Find<TPageControl>("PageControl1").SetActivePageIndex(index);
}

}  // namespace zelvora
