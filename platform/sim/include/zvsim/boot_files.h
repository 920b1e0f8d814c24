#pragma once
// Boot-code and whole-flash files of the Fibre Channel chips with region
// flash, and the version-control text of version-driven updates. A BIOS image
// carries the adapter identity a boot-image check reads; its checksum covers
// all but the byte before the checksum byte, which stays 0. Offsets are the
// simulator's own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zvsim/images.h"

namespace zvsim::fixtures {

// One image of a boot-code chain. A BIOS image's identity: the hardware
// type at 9, the adapter type code at 0x14, "MODL" at 0x40 for a common
// image (one built for several chips); its PCI data structure lies past
// the model text.
struct BootImage {
  std::uint8_t code_type = kCodeBios;
  std::uint16_t device_id = 0;  // of the PCI data structure
  std::uint16_t blocks = 4;
  std::string hw_type = "2532";
  std::uint8_t type_code = 0x2F;
  bool common = true;
  bool bad_checksum = false;
  static BootImage bios(const std::string& hw_type, std::uint8_t type_code, bool common = true) {
    BootImage b;
    b.hw_type = hw_type;
    b.type_code = type_code;
    b.common = common;
    return b;
  }
  static BootImage of(std::uint8_t code_type, std::uint16_t device_id) {
    BootImage b;
    b.code_type = code_type;
    b.device_id = device_id;
    return b;
  }
};

inline constexpr std::size_t kBiosHwTypeAt = 9;
inline constexpr std::size_t kBiosTypeCodeAt = 0x14;
inline constexpr std::size_t kBiosSvidAt = 0x20;
inline constexpr std::size_t kBiosDeviceIdAt = 0x2A;
inline constexpr std::size_t kBiosModelAt = 0x44;
inline constexpr std::uint16_t kBootPcirAt = 0x60;

Bytes boot_chain(const std::vector<BootImage>& images);
// The sum the image's last byte must make.
std::uint8_t bios_checksum(const Bytes& image, std::size_t offset);

// A single BIOS image, then zeros up to size bytes (cut when shorter).
Bytes bios_file(const BootImage& image, std::size_t size);

// A whole-flash file of 0x100000 bytes: the chain from 0, the firmware from
// 0x80000, "ZEDC" at 0xC0000 when asked, the rest 0xFF.
Bytes whole_flash_file(const Bytes& chain, const Bytes& firmware, bool edc_mark);

// A line of the version-control file; empty fields stay empty.
struct VersionRow {
  std::string ssdid, ssvid, model, bios, efi, fcode, firmware, image, multiboot;
  std::string line() const;
};
std::string version_file(const std::vector<VersionRow>& rows);

}  // namespace zvsim::fixtures
