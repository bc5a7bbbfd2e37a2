// The main window's status bar: three panels (17 pixels, 200 pixels, the rest); panel 1 shows
// a text, panels 0 and 2 are drawn by the owner.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "zelvora/app/main_rules.h"

namespace zelvora {

class TStatusBarWidget : public QWidget {
public:
    static constexpr int kHeight = 19;
    explicit TStatusBarWidget(QWidget* parent = nullptr);

    void SetPanelText(const std::string& text);
    const std::string& PanelText() const { return text_; }
    // Panel index's rectangle in the bar.
    TPanelRect PanelRect(int index) const;
    std::function<void(QPainter& painter, int panel, const TPanelRect& r)> OnDrawPanel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
};

}  // namespace zelvora
