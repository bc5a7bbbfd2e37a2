/*
 * A component that runs its OnTimer handler repeatedly through a QTimer it owns. The QTimer runs
 * only while Enabled is set, Interval is positive, a handler is set and the component is not
 * loading. Every setter, and Loaded, calls Update again so the QTimer follows those conditions. An
 * exception from the handler goes through Guarded instead of into Qt.
 */
#include "zelvora/framework/timer.h"

#include <QTimer>

#include "zelvora/framework/application.h"
#include "zelvora/framework/properties.h"

namespace zelvora {

TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        if (onTimer_) Guarded([&] { onTimer_(this); });
    });
}

TTimer::~TTimer() {
    BeginDestruction();
}

void TTimer::SetEnabled(bool value) {
    enabled_ = value;
    Update();
}

void TTimer::SetInterval(int value) {
    interval_ = value;
    Update();
}

void TTimer::SetOnTimer(TSenderEvent handler) {
    onTimer_ = std::move(handler);
    Update();
}

bool TTimer::Running() const {
    return timer_->isActive();
}

void TTimer::Update() {
    // While a form is read, properties arrive one by one, so the timer stays stopped until Loaded
    // calls Update again.
    if (enabled_ && interval_ > 0 && onTimer_ && !Loading()) timer_->start(interval_);
    else timer_->stop();
}

void TTimer::Loaded() {
    TComponent::Loaded();
    Update();
}

void TTimer::PublishProperties(TPropertyList& p) {
    TComponent::PublishProperties(p);
    p.Boolean("Enabled", [this] { return Enabled(); }, [this](bool v) { SetEnabled(v); });
    p.Integer("Interval", [this] { return Interval(); }, [this](int32_t v) { SetInterval(v); });
}

}  // namespace zelvora
