/*
 * Registers the framework's classes first, then the three component classes, each under its own
 * class name given as a string.
 */
#include "zelvora/components/classes.h"

#include "zelvora/components/extended_image.h"
#include "zelvora/components/region_inline.h"
#include "zelvora/components/resource_inline.h"
#include "zelvora/framework/classes.h"
#include "zelvora/framework/formstream.h"

namespace zelvora {

void RegisterQlxComponents() {
    RegisterFrameworkClasses();
    RegisterClass<TqlxResourceInline>("TqlxResourceInline");
    RegisterClass<TqlxRegionInline>("TqlxRegionInline");
    RegisterClass<TqlxExtendedImage>("TqlxExtendedImage");
}

}  // namespace zelvora
