// Registers the components of this layer with the form reader.
#pragma once

namespace zelvora {

void RegisterQlxComponents();

}  // namespace zelvora
