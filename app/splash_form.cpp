/*
 * A borderless splash window whose picture, label, timer and shape region come from a form
 * resource. The constructor throws if any of the four is missing and makes the timer close the
 * window. WndProc lets the window be dragged from anywhere on its shape.
 */
#include "zelvora/app/splash_form.h"

#include "zelvora/components/classes.h"
#include "zelvora/components/region_inline.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/framework/image.h"
#include "zelvora/framework/stdctrls.h"
#include "zelvora/framework/timer.h"

extern const zelvora::TFormResource kSplashFormResource;

namespace zelvora {

TSplashScreenForm::TSplashScreenForm(TComponent* owner) : TForm(owner) {
    // The components are registered before the resource that names them is read.
    RegisterQlxComponents();
    ReadComponentResource(*this, kSplashFormResource);
    image_ = dynamic_cast<TImage*>(FindComponent("Image1"));
    label_ = dynamic_cast<TLabel*>(FindComponent("Label4"));
    timer_ = dynamic_cast<TTimer*>(FindComponent("Timer1"));
    region_ = dynamic_cast<TqlxRegionInline*>(FindComponent("qlxRegionInline1"));
    if (!image_ || !label_ || !timer_ || !region_) throw Exception("The splash window's layout lacks a component");
    // The interval comes from the resource.
    timer_->SetOnTimer([this](TComponent*) { Close(); });
}

void TSplashScreenForm::WndProc(TMessage& message) {
    // The base handler runs first, so its hit-test result exists to be rewritten.
    TForm::WndProc(message);
    // Every point of the shape acts like a title bar.
    if (message.Msg == WM_NCHITTEST && message.Result == HTCLIENT) message.Result = HTCAPTION;
}

}  // namespace zelvora
