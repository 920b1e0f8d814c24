#pragma once
// The system root a benchmark writes under: $ZV_SYSROOT when set (scripts/bench
// sets one per benchmark), otherwise a fresh temporary directory, which the
// benchmark removes at its end and names in $ZV_SYSROOT for the code it calls.
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace zvbench {

struct Root {
  std::string path;
  bool owned = false;
};

inline Root take_root() {
  if (const char* root = std::getenv("ZV_SYSROOT"); root != nullptr && *root != '\0') return {root, false};
  char tmpl[] = "/tmp/zvbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) std::abort();
  ::setenv("ZV_SYSROOT", tmpl, 1);
  return {tmpl, true};
}

}  // namespace zvbench
