// Firmware files and version texts as the checks read them: the RISC
// checksum and banner, the engine chip's firmware, the header's attribute
// words, the multi-boot version of a file's bytes and the VPD keyword
// readers, each on a heap copy of its own length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "optrom/crbpep.h"
#include "optrom/fwcheck.h"
#include "optrom/versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  const auto n = static_cast<std::uint32_t>(size);
  const int rc = validateFirmware(file.data(), "KXC2532", n, 0x01);
  if (rc != 25 && rc != 27 && rc != 28 && rc != 29) __builtin_trap();
  computeFirmwareChecksum(file.data(), n);
  if (validateAlderFirmware(file.data(), "KXC8432", n, 1) == 0) {
    char text[16];
    GetAlderFirmwareVersionFromImage(file.data(), nullptr, text);
  }
  // The attribute words need the whole 120-byte header.
  if (size >= 120) {
    std::uint32_t attributes[2] = {};
    GetFirmwareAttribute(file.data(), 0x40, attributes);
  }
  MultibootVersions v{};
  zv::optrom::image_versions_of(file.data(), n, &v);
  const std::string text(data, data + size);
  std::uint8_t a = 0, b = 0, c = 0;
  zv::optrom::parse_firmware_text(text.c_str(), a, b, c);
  zv::optrom::parse_package_version(text.c_str(), a, b, c);
  zv::optrom::parse_two_fields(text.c_str(), a, b);
  return 0;
}
