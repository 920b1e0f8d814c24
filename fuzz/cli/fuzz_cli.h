#pragma once
// Shared by the command-line fuzz targets: a scratch directory, the console
// sent nowhere, and the test for words that would make the parse write a
// file the input names.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/utils.h"

namespace clifuzz {

inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* root = std::getenv("ZV_SYSROOT");
    std::string base = root != nullptr && *root != '\0' ? root : "/tmp";
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string templ = base + "/clifuzz-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
  }();
  return dir;
}

inline void quiet() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// The output-file option opens for appending whatever file its next word
// names: inputs that hold it are left out.
inline bool writes_a_file(const char* word) { return striscmp(word, "-o") == 0 || striscmp(word, "/o") == 0; }

}  // namespace clifuzz
