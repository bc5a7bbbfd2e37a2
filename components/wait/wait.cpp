/*
 * Shows a countdown label and, in ShowModal, runs a nested event loop until Tick reaches zero or
 * Stop is called. ShowModal takes the start count from the caption, installs an application-wide
 * event filter and starts a one-second timer. Finish keeps only the first non-zero result and
 * exits the loop through loop_, which points at the loop only while ShowModal is inside it.
 */
#include "zelvora/components/wait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

TWait::TWait(QWidget* parent) : QWidget(parent), label_(new QLabel(this)), timer_(new QTimer(this)) {
    setFixedSize(192, 32);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);
    label_->setText(QString::fromStdString(caption_));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

TWait::~TWait() {
    if (loop_) loop_->exit(mrStopped);
}

void TWait::SetCaption(const std::string& caption) {
    caption_ = caption;
    label_->setText(QString::fromStdString(caption_));
}

int TWait::ShowModal() {
    // atoi gives 0 for text that is not a number, so "0", "", "Timeout" or a negative count all
    // start at 15.
    count_ = std::atoi(caption_.c_str());
    if (count_ <= 0) count_ = 15;
    SetCaption(std::to_string(count_));
    modalResult_ = 0;
    show();
    qApp->installEventFilter(this);
    timer_->start();
    QEventLoop loop;
    loop_ = &loop;
    if (modalResult_ == 0) loop.exec();
    loop_ = nullptr;
    timer_->stop();
    qApp->removeEventFilter(this);
    hide();
    return modalResult_;
}

void TWait::Stop() { Finish(mrStopped); }

void TWait::Finish(int result) {
    if (modalResult_ != 0) return;
    modalResult_ = result;
    timer_->stop();
    if (loop_) loop_->exit(result);
}

void TWait::Tick() {
    --count_;
    SetCaption(std::to_string(count_));
    if (OnWait) OnWait(this, count_);
    // With caption "2", the first tick reaches 1 and returns, and the second reaches 0 and times
    // out.
    if (count_ > 0 || modalResult_ != 0) return;
    SetCaption("Timeout");
    Finish(mrTimeout);
    if (OnTimeout) OnTimeout(this);
}

bool TWait::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        QApplication::beep();
        // Returning true drops the event for every object in the application while the filter is
        // installed.
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

}  // namespace zelvora
