#pragma once
// Shared by the command-line fuzz targets: the core targets' scratch
// directory, the console sent nowhere, and the test for words that would make
// the parse write a file the input names.
#include <cstdio>
#include <cstdlib>

#include "../core/fuzz_support.h"
#include "core/utils.h"

namespace clifuzz {

using corefuzz::scratch_dir;

inline void quiet() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// The output-file option opens for appending whatever file its next word
// names: inputs that hold it are left out.
inline bool writes_a_file(const char* word) { return striscmp(word, "-o") == 0 || striscmp(word, "/o") == 0; }

}  // namespace clifuzz
