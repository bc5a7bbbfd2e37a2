// TSplashScreenForm: the product picture in the shape of its stored region, always on top,
// centred, without a border (layout, picture and region in splash_form.zfm). Any point of its
// shape drags it; clicks outside the shape reach the windows beneath. Its timer closes it 4000 ms
// after it is made: the start-up splash hides, an About box ends its modal showing.
#pragma once

#include "zelvora/framework/form.h"

namespace zelvora {

class TImage;
class TLabel;
class TTimer;
class TqlxRegionInline;

class TSplashScreenForm : public TForm {
public:
    explicit TSplashScreenForm(TComponent* owner);
    const char* ClassName() const override { return "TSplashScreenForm"; }

    TImage& Image1() const { return *image_; }
    TLabel& Label4() const { return *label_; }
    TTimer& Timer1() const { return *timer_; }
    TqlxRegionInline& RegionInline() const { return *region_; }

protected:
    void WndProc(TMessage& message) override;

private:
    TImage* image_ = nullptr;
    TLabel* label_ = nullptr;
    TTimer* timer_ = nullptr;
    TqlxRegionInline* region_ = nullptr;
};

}  // namespace zelvora
