// Writes an installation's NVRAM templates from the defaults the flash
// composer lays into every Fibre Channel function's NVRAM, so a template a
// host loads gives back the composed image (the build makes the installed
// tree with it).
// Usage: zvsim-nvramdefs OUT_DIR FILE:SSVID:SSDID...
//   FILE is relative to OUT_DIR; SSVID and SSDID (hexadecimal) are the
//   subsystem IDs the template carries.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "zv/safefile.h"
#include "zvsim/composer.h"

namespace {

bool hex16(const std::string& text, std::uint16_t* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (text.empty() || *end != '\0' || v > 0xffff) return false;
  *out = static_cast<std::uint16_t>(v);
  return true;
}

int write_one(const std::filesystem::path& root, const std::string& entry) {
  const std::size_t second = entry.rfind(':');
  const std::size_t first = second == std::string::npos || second == 0 ? std::string::npos : entry.rfind(':', second - 1);
  std::uint16_t vendor = 0, device = 0;
  if (first == std::string::npos || !hex16(entry.substr(first + 1, second - first - 1), &vendor) ||
      !hex16(entry.substr(second + 1), &device)) {
    std::fprintf(stderr, "zvsim-nvramdefs: %s: expected FILE:SSVID:SSDID\n", entry.c_str());
    return 2;
  }
  const std::filesystem::path path = root / entry.substr(0, first);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  char title[96];
  std::snprintf(title, sizeof title, "NVRAM defaults of the adapters with subsystem vendor 0x%04X and device 0x%04X",
                vendor, device);
  const std::string text = zvsim::default_nvram_image(vendor, device).template_text(title);
  if (const zv::FileStatus s = zv::write_file(path.c_str(), text); s != zv::FileStatus::ok) {
    std::fprintf(stderr, "zvsim-nvramdefs: %s: %s\n", path.c_str(), zv::file_status_text(s));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zvsim-nvramdefs OUT_DIR FILE:SSVID:SSDID...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i)
    if (const int rc = write_one(argv[1], argv[i]); rc != 0) return rc;
  return 0;
}
