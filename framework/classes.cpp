#include "zelvora/framework/classes.h"

#include "zelvora/framework/form.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/framework/image.h"
#include "zelvora/framework/timer.h"

namespace zelvora {

void RegisterFrameworkClasses() {
    RegisterClass<TTimer>("TTimer");
    RegisterClass<TImage>("TImage");
    RegisterClass<TPanel>("TPanel");
}

}  // namespace zelvora
