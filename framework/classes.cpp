/*
 * Calls RegisterClass for each of the framework's 24 component types listed here, passing each
 * type's own name. One call to RegisterFrameworkClasses therefore makes all of them known under
 * those names, and a type left out of this list is not registered by it.
 */
#include "zelvora/framework/classes.h"

#include "zelvora/framework/comctrls.h"
#include "zelvora/framework/extctrls.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/framework/image.h"
#include "zelvora/framework/menus.h"
#include "zelvora/framework/richedit.h"
#include "zelvora/framework/spin.h"
#include "zelvora/framework/stdctrls.h"
#include "zelvora/framework/timer.h"

namespace zelvora {

void RegisterFrameworkClasses() {
    // Each string matches the type it registers; keep the two in step when adding a class here.
    RegisterClass<TTimer>("TTimer");
    RegisterClass<TImage>("TImage");
    RegisterClass<TPanel>("TPanel");
    RegisterClass<TMainMenu>("TMainMenu");
    RegisterClass<TPopupMenu>("TPopupMenu");
    RegisterClass<TMenuItem>("TMenuItem");
    RegisterClass<TLabel>("TLabel");
    RegisterClass<TButton>("TButton");
    RegisterClass<TBitBtn>("TBitBtn");
    RegisterClass<TSpeedButton>("TSpeedButton");
    RegisterClass<TCheckBox>("TCheckBox");
    RegisterClass<TGroupBox>("TGroupBox");
    RegisterClass<TRadioGroup>("TRadioGroup");
    RegisterClass<TSpinEdit>("TSpinEdit");
    RegisterClass<TPageControl>("TPageControl");
    RegisterClass<TTabSheet>("TTabSheet");
    RegisterClass<TStatusBar>("TStatusBar");
    RegisterClass<TStatusPanel>("TStatusPanel");
    RegisterClass<TScrollBox>("TScrollBox");
    RegisterClass<TEdit>("TEdit");
    RegisterClass<TBevel>("TBevel");
    RegisterClass<TSplitter>("TSplitter");
    RegisterClass<TPaintBox>("TPaintBox");
    RegisterClass<TRichEdit>("TRichEdit");
}

}  // namespace zelvora
