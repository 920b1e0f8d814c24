#pragma once
// Shared inside the core library.
#include <string>

namespace tcix {

// A relative name placed in the engine's configuration directory; an absolute
// one as given. Empty when the path does not fit.
std::string in_config_dir(const char* name);

}  // namespace tcix
