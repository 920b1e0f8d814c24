// Writes an installation's NVRAM templates from the defaults the flash
// composer lays into every Fibre Channel function's NVRAM, so a template a
// host loads gives back the composed image (the build makes the installed
// tree with it).
// Usage: zvsim-nvramdefs OUT_DIR ENTRY...
//   ENTRY is FILE:SSVID:SSDID, an NVRAM template with the subsystem IDs
//   (hexadecimal) it carries, or FILE alone, a firmware-area template known
//   by its name (fbc27xx.dat: the Dorrit boards' FC board configuration, as
//   the composer lays it). FILE is relative to OUT_DIR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "zv/safefile.h"
#include "zvsim/composer.h"
#include "zvsim/images.h"

namespace {

bool hex16(const std::string& text, std::uint16_t* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (text.empty() || *end != '\0' || v > 0xffff) return false;
  *out = static_cast<std::uint16_t>(v);
  return true;
}

int write_text(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (const zv::FileStatus s = zv::write_file(path.c_str(), text); s != zv::FileStatus::ok) {
    std::fprintf(stderr, "zvsim-nvramdefs: %s: %s\n", path.c_str(), zv::file_status_text(s));
    return 1;
  }
  return 0;
}

int write_one(const std::filesystem::path& root, const std::string& entry) {
  if (entry.find(':') == std::string::npos) {
    if (std::filesystem::path(entry).filename() == "fbc27xx.dat")
      return write_text(root / entry, zvsim::fixtures::dorrit_board_template(
                                           "FC board configuration of the Dorrit boards with its serdes part"));
    std::fprintf(stderr, "zvsim-nvramdefs: %s: no firmware-area template of that name\n", entry.c_str());
    return 2;
  }
  const std::size_t second = entry.rfind(':');
  const std::size_t first = second == std::string::npos || second == 0 ? std::string::npos : entry.rfind(':', second - 1);
  std::uint16_t vendor = 0, device = 0;
  if (first == std::string::npos || !hex16(entry.substr(first + 1, second - first - 1), &vendor) ||
      !hex16(entry.substr(second + 1), &device)) {
    std::fprintf(stderr, "zvsim-nvramdefs: %s: expected FILE:SSVID:SSDID\n", entry.c_str());
    return 2;
  }
  char title[96];
  std::snprintf(title, sizeof title, "NVRAM defaults of the adapters with subsystem vendor 0x%04X and device 0x%04X",
                vendor, device);
  return write_text(root / entry.substr(0, first), zvsim::default_nvram_image(vendor, device).template_text(title));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zvsim-nvramdefs OUT_DIR FILE:SSVID:SSDID|FILE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i)
    if (const int rc = write_one(argv[1], argv[i]); rc != 0) return rc;
  return 0;
}
