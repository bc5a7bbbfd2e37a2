// Registers the framework's own component classes with the form reader.
#pragma once

namespace zelvora {

void RegisterFrameworkClasses();

}  // namespace zelvora
