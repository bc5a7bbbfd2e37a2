// TWait: a 192 x 32 countdown. While it runs modally it counts the seconds of its Caption
// down (0 means 15), raises OnWait each second, swallows key presses and mouse clicks with a
// beep, and ends with ModalResult 1 when stopped or 2 ("Timeout", OnTimeout) when time ran out.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "zelvora/net/wait_ctrl.h"

class QEventLoop;
class QLabel;
class QTimer;

namespace zelvora {

class TWait : public QWidget, public TWaitCtrl {
public:
    explicit TWait(QWidget* parent = nullptr);
    ~TWait() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) override;
    int ShowModal() override;
    void Stop() override;
    int ModalResult() const { return modalResult_; }

    std::function<void(TWait* Sender, int Count)> OnWait;
    std::function<void(TWait* Sender)> OnTimeout;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tick();
    void Finish(int result);

    std::string caption_ = "60";
    int count_ = 0;
    int modalResult_ = 0;
    QLabel* label_;
    QTimer* timer_;
    QEventLoop* loop_ = nullptr;
};

}  // namespace zelvora
