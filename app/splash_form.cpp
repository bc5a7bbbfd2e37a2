#include "zelvora/app/splash_form.h"

#include <QLabel>

#include "zelvora/components/region_inline.h"
#include "zelvora/framework/image.h"
#include "zelvora/framework/timer.h"
#include "zelvora/stream.h"

extern const unsigned char kSplashBitmap[];
extern const unsigned long kSplashBitmapSize;
extern const unsigned char kSplashRegion[];
extern const unsigned long kSplashRegionSize;

namespace zelvora {

const unsigned char* SplashBitmapBytes(unsigned long& size) {
    size = kSplashBitmapSize;
    return kSplashBitmap;
}

const unsigned char* SplashRegionBytes(unsigned long& size) {
    size = kSplashRegionSize;
    return kSplashRegion;
}

TSplashScreenForm::TSplashScreenForm(TComponent* owner) : TForm(owner) {
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetCaption("Zelvora 1.0Beta");  // never shown; names the window for the desktop
    SetClientWidth(200);
    SetClientHeight(289);

    image_ = new TImage(this);
    image_->SetName("Image1");
    image_->SetParent(this);
    image_->SetBounds(0, 0, 200, 289);
    TMemoryStream picture;
    picture.Write(kSplashBitmap, int64_t(kSplashBitmapSize));
    picture.SetPosition(0);
    image_->EditPicture().LoadFromStream(picture);
    image_->PictureChanged();

    label_ = new QLabel("Zelvora 1.0Beta", &ClientWidget());
    label_->setObjectName("Label4");
    QFont font = label_->font();
    font.setPointSize(8);
    font.setBold(true);
    label_->setFont(font);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 128, 128));
    label_->setPalette(palette);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->adjustSize();
    label_->move(35, 173);
    label_->raise();

    timer_ = new TTimer(this);
    timer_->SetName("Timer1");
    timer_->SetInterval(4000);
    timer_->SetOnTimer([this](TComponent*) { Close(); });
    timer_->SetEnabled(true);

    region_ = new TqlxRegionInline(this);
    region_->SetName("qlxRegionInline1");
    region_->SetLeftIndent(0);
    region_->SetTopIndent(0);
    region_->SetIncludeBorderIndent(true);
    region_->SetAutoCreateRegionBorder(true);
    region_->Stream().Write(kSplashRegion, int64_t(kSplashRegionSize));
    region_->SetActive(true);
}

void TSplashScreenForm::WndProc(TMessage& message) {
    TForm::WndProc(message);
    // Every point of the shape acts like a title bar.
    if (message.Msg == WM_NCHITTEST && message.Result == HTCLIENT) message.Result = HTCAPTION;
}

}  // namespace zelvora
