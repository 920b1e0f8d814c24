#pragma once
// Shared inside the core library.
#include <string>

namespace tcix {

// A relative name placed in the engine's configuration directory; an absolute
// one as given. Empty when the path does not fit.
std::string in_config_dir(const char* name);

// Tests: the allocator answers null once this many more allocations have
// succeeded; -1 (the default) never.
void fail_allocations_after(int count);

}  // namespace tcix
