// TSplashScreenForm: the product picture in the shape of its stored region, always on top,
// centred, without a border. Any point of its shape drags it; clicks outside the shape reach the
// windows beneath. Its timer closes it 4000 ms after it is made: the start-up splash hides, an
// About box ends its modal showing.
#pragma once

#include "zelvora/framework/form.h"

class QLabel;

namespace zelvora {

class TImage;
class TTimer;
class TqlxRegionInline;

class TSplashScreenForm : public TForm {
public:
    explicit TSplashScreenForm(TComponent* owner);
    const char* ClassName() const override { return "TSplashScreenForm"; }

    TImage& Image1() const { return *image_; }
    TqlxRegionInline& RegionInline() const { return *region_; }
    TTimer& Timer1() const { return *timer_; }
    QLabel& Label4() const { return *label_; }

protected:
    void WndProc(TMessage& message) override;

private:
    TImage* image_;
    QLabel* label_;
    TTimer* timer_;
    TqlxRegionInline* region_;
};

// The stored picture and region data (made at build time by app/splash/make_splash.cpp).
const unsigned char* SplashBitmapBytes(unsigned long& size);
const unsigned char* SplashRegionBytes(unsigned long& size);

}  // namespace zelvora
