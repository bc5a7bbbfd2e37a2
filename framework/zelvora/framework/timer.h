// TTimer: calls OnTimer every Interval milliseconds while it is enabled, from the event loop.
#pragma once

#include <memory>

#include "zelvora/framework/control.h"

class QTimer;

namespace zelvora {

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    const char* ClassName() const override { return "TTimer"; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    int Interval() const { return interval_; }
    // 0 stops the timer.
    void SetInterval(int value);
    // The timer runs only with a handler.
    void SetOnTimer(TSenderEvent handler);
    // Whether ticks are under way.
    bool Running() const;

    void PublishProperties(TPropertyList& properties) override;
    void Loaded() override;

private:
    void Update();

    std::unique_ptr<QTimer> timer_;
    TSenderEvent onTimer_;
    bool enabled_ = true;
    int interval_ = 1000;
};

}  // namespace zelvora
