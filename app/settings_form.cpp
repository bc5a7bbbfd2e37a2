#include "zelvora/app/settings_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace zelvora {

namespace {

QColor ToQColor(TColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A group box with a column of radio buttons (a radio group).
QGroupBox* RadioGroup(QWidget* page, const char* name, const char* caption, QRect at,
                      std::initializer_list<const char*> items, QRadioButton** buttons) {
    auto* box = new QGroupBox(caption, page);
    box->setObjectName(name);
    box->setGeometry(at);
    auto* group = new QButtonGroup(box);
    int y = 16, i = 0;
    for (const char* item : items) {
        buttons[i] = new QRadioButton(item, box);
        buttons[i]->setGeometry(8, y, at.width() - 16, 17);
        group->addButton(buttons[i], i);
        y += 18;
        ++i;
    }
    return box;
}

}  // namespace

TSettingsForm::TSettingsForm(TComponent* owner) : TForm(owner) {
    SetName("SettingsForm");
    SetBorderStyle(bsDialog);
    SetCaption("Settings");
    SetPosition(poScreenCenter);
    SetClientWidth(183);
    SetClientHeight(143);
    QWidget& client = ClientWidget();
    QFont font = client.font();
    font.setPointSize(8);
    client.setFont(font);

    pages_ = new QTabWidget(&client);
    pages_->setObjectName("PageControl1");
    pages_->setGeometry(0, 0, 183, 105);
    auto* color = new QWidget;
    auto* region = new QWidget;
    auto* preview = new QWidget;
    pages_->addTab(color, "Color");
    pages_->addTab(region, "Region");
    pages_->addTab(preview, "Preview");

    RadioGroup(color, "RadioGroup1", " Transparent Color ", QRect(4, 0, 165, 57),
               {"Pixel at left-top corner ", "User defined"}, transparent_);
    transparent_[0]->setChecked(true);
    transparent_[1]->resize(86, 17);  // ends before Panel1
    panel1_ = new QPushButton("Select...", color);
    panel1_->setObjectName("Panel1");
    panel1_->setGeometry(100, 36, 59, 13);
    panel1_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(panel1_, &QPushButton::clicked, [this] { Panel1Click(); });
    panel1_->raise();
    SetPanel1Color(clWhite);

    RadioGroup(region, "RadioGroup3", " Filter ", QRect(4, 0, 165, 75), {"Dilate", "Normal", "Erode"}, filter_);
    filter_[1]->setChecked(true);

    auto* options = new QGroupBox(" Options ", preview);
    options->setObjectName("GroupBox1");
    options->setGeometry(4, 0, 165, 57);
    hideMain_ = new QCheckBox("Hide main window", options);
    hideMain_->setObjectName("CheckBoxAutoHideMainForm");
    hideMain_->setGeometry(8, 14, 150, 17);
    hideMain_->setChecked(true);
    closeAfterKey_ = new QCheckBox("Close after key pressed.", options);
    closeAfterKey_->setObjectName("CheckBoxCloseAfterKeyPressed");
    closeAfterKey_->setGeometry(8, 32, 150, 17);
    closeAfterKey_->setChecked(true);

    ok_ = new QPushButton("OK", &client);
    ok_->setObjectName("BitBtn1");
    ok_->setGeometry(20, 112, 75, 25);
    ok_->setDefault(true);
    QObject::connect(ok_, &QPushButton::clicked, [this] { SetModalResult(mrOk); });
    auto* cancel = new QPushButton("Cancel", &client);
    cancel->setObjectName("BitBtn2");
    cancel->setGeometry(104, 112, 75, 25);
    QObject::connect(cancel, &QPushButton::clicked, [this] { SetModalResult(mrCancel); });
    // Enter presses OK wherever the focus is, Escape presses Cancel.
    OnKeyDown = [this](TComponent*, int& key, TShiftState) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            key = 0;
            SetModalResult(mrOk);
        } else if (key == Qt::Key_Escape) {
            key = 0;
            SetModalResult(mrCancel);
        }
    };
    SetKeyPreview(true);
    OnShow = [this](TComponent*) { ok_->setFocus(); };

    ShowDialog = [this] { return ShowModal(); };
    ChooseColor = [this](TColor initial) -> std::optional<TColor> {
        QColorDialog dialog(ToQColor(initial), &Widget());
        dialog.setObjectName("ColorDialog1");
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        QColor c = dialog.selectedColor();
        return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    };
}

TModalResult TSettingsForm::Execute(const TValues& v) {
    SetRadioGroup1Index(v.UseCornerPixel ? 0 : 1);
    SetPanel1Color(v.TransparentColor);
    TModalResult result = ShowDialog();
    if (result != mrOk) return result;
    v.UseCornerPixel = RadioGroup1Index() == 0;
    v.TransparentColor = Panel1Color();
    v.CloseAfterKey = CloseAfterKeyPressed();
    v.HideMainForm = AutoHideMainForm();
    v.FilterIndex = RadioGroup3Index();
    return result;
}

void TSettingsForm::Panel1Click() {
    std::optional<TColor> chosen = ChooseColor(panel1Color_);
    if (!chosen) return;
    SetPanel1Color(*chosen);
    SetRadioGroup1Index(1);
}

int TSettingsForm::RadioGroup1Index() const {
    return transparent_[1]->isChecked() ? 1 : 0;
}
void TSettingsForm::SetRadioGroup1Index(int index) {
    transparent_[index == 1 ? 1 : 0]->setChecked(true);
}
void TSettingsForm::SetPanel1Color(TColor color) {
    panel1Color_ = color;
    QColor c = ToQColor(color);
    panel1_->setStyleSheet(QString("QPushButton { background-color: %1; color: %2; border: 1px solid gray; }")
                               .arg(c.name(), c.lightness() < 128 ? "white" : "black"));
}
int TSettingsForm::RadioGroup3Index() const {
    for (int i = 0; i < 3; ++i)
        if (filter_[i]->isChecked()) return i;
    return -1;
}
void TSettingsForm::SetRadioGroup3Index(int index) {
    if (index >= 0 && index < 3) filter_[index]->setChecked(true);
}
bool TSettingsForm::AutoHideMainForm() const {
    return hideMain_->isChecked();
}
void TSettingsForm::SetAutoHideMainForm(bool value) {
    hideMain_->setChecked(value);
}
bool TSettingsForm::CloseAfterKeyPressed() const {
    return closeAfterKey_->isChecked();
}
void TSettingsForm::SetCloseAfterKeyPressed(bool value) {
    closeAfterKey_->setChecked(value);
}
int TSettingsForm::ActivePage() const {
    return pages_->currentIndex();
}
void TSettingsForm::SetActivePage(int index) {
    pages_->setCurrentIndex(index);
}

}  // namespace zelvora
