#pragma once
// Shared by the core fuzz targets: a scratch file for readers that take a
// path, and quiet core messages.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/ossimpl.h"

namespace corefuzz {

// A private directory below $ZV_SYSROOT (or /tmp), made once per process.
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* root = std::getenv("ZV_SYSROOT");
    std::string base = root != nullptr && *root != '\0' ? root : "/tmp";
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string templ = base + "/corefuzz-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
  }();
  return dir;
}

// Writes the bytes to the named scratch file and returns its path.
inline std::string write_input(const char* name, const std::uint8_t* data, std::size_t size) {
  std::string path = scratch_dir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

inline void quiet() { g_bOperateInQuietMode = 1; }

}  // namespace corefuzz
