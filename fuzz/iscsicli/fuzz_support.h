#pragma once
// Shared by the iSCSI command-line fuzz targets: a private system root and
// scratch directory, and console output kept in a buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tcix/tcix_core.h"

namespace tcixfuzz {

// Below $ZV_SYSROOT, which is made private first when the run gives none, so
// no built-in system path is ever written.
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* root = std::getenv("ZV_SYSROOT");
    if (root == nullptr || *root == '\0') {
      static std::string made = "/tmp/tcixfuzz-root-XXXXXX";
      if (mkdtemp(made.data()) == nullptr) std::abort();
      setenv("ZV_SYSROOT", made.c_str(), 1);
      root = made.c_str();
    }
    std::string templ = std::string(root) + "/tcixfuzz-XXXXXX";
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
  }();
  return dir;
}

inline std::string write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

// Everything the engine would print lands in a buffer, so the formatting
// runs without filling the fuzzer's log.
inline void capture_console() {
  static char buffer[4096];
  trace_init_glob_vars();
  trace_set_output_buffer__info(buffer, sizeof buffer, 0);
}

}  // namespace tcixfuzz
