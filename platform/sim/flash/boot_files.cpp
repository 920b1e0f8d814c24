// Boot-code and whole-flash files and version-control texts for tests.
#include "zvsim/boot_files.h"

#include <algorithm>
#include <stdexcept>

namespace zvsim::fixtures {

namespace {

// Makes boot-code chains, whole-flash images and version tables as in-memory test data. A chain is
// laid out first and its BIOS headers are patched afterwards, with the checksum last;
// whole_flash_file then puts a finished chain and a firmware image at fixed offsets.
constexpr std::size_t kBlock = 512;
constexpr std::size_t kWholeFlash = 0x100000;
constexpr std::size_t kFirmwareAt = 0x80000;
constexpr std::size_t kEdcAt = 0xC0000;

}  // namespace

// The byte at offset + 2 gives the length in 512-byte blocks. The last two bytes are left out of
// the sum: a sum of 0x2A returns 0xD6, which brings the total to 0 modulo 256.
std::uint8_t bios_checksum(const Bytes& image, std::size_t offset) {
  const std::size_t size = std::size_t{image.at(offset + 2)} * kBlock;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 2 < size; ++i) sum = static_cast<std::uint8_t>(sum + image.at(offset + i));
  return static_cast<std::uint8_t>(0u - sum);
}

Bytes boot_chain(const std::vector<BootImage>& images) {
  std::vector<RomImage> roms;
  for (const BootImage& b : images) {
    RomImage r = RomImage::of(b.code_type, 0x0100, b.blocks);
    r.vendor_id = 0x1E5A;
    r.device_id = b.device_id;
    r.pcir_offset = kBootPcirAt;
    roms.push_back(r);
  }
  Bytes chain = rom_chain(roms);
  // This walk relies on rom_chain laying the images back to back in the same order, each blocks *
  // 512 bytes long.
  std::size_t at = 0;
  for (const BootImage& b : images) {
    const std::size_t size = std::size_t{b.blocks} * kBlock;
    if (b.code_type == kCodeBios) {
      // Blanks go in first so that a type shorter than four characters is padded.
      std::fill_n(chain.begin() + static_cast<std::ptrdiff_t>(at + kBiosHwTypeAt), 4, ' ');
      std::copy_n(b.hw_type.begin(), std::min<std::size_t>(b.hw_type.size(), 4),
                  chain.begin() + static_cast<std::ptrdiff_t>(at + kBiosHwTypeAt));
      chain[at + kBiosTypeCodeAt] = b.type_code;
      if (b.common) std::copy_n("MODL", 4, chain.begin() + static_cast<std::ptrdiff_t>(at + 0x40));
      // The checksum skips this byte, so it must be 0. Any header change has to come before the
      // next line.
      chain[at + size - 2] = 0;
      chain[at + size - 1] = static_cast<std::uint8_t>(bios_checksum(chain, at) + (b.bad_checksum ? 1 : 0));
    }
    at += size;
  }
  return chain;
}

Bytes bios_file(const BootImage& image, std::size_t size) {
  Bytes b = boot_chain({image});
  // A size below the image's cuts it; a larger one adds zeros.
  b.resize(size, 0);
  return b;
}

Bytes whole_flash_file(const Bytes& chain, const Bytes& firmware, bool edc_mark) {
  // These limits keep the chain clear of the firmware and the firmware clear of the mark at
  // 0xC0000.
  if (chain.size() > kFirmwareAt || firmware.size() > kEdcAt - kFirmwareAt)
    throw std::out_of_range("whole-flash file parts too large");
  Bytes b(kWholeFlash, 0xFF);
  std::copy(chain.begin(), chain.end(), b.begin());
  std::copy(firmware.begin(), firmware.end(), b.begin() + kFirmwareAt);
  if (edc_mark) std::copy_n("ZEDC", 4, b.begin() + kEdcAt);
  return b;
}

std::string VersionRow::line() const {
  // The field order must match the heading that version_file writes.
  return ssdid + "," + ssvid + "," + model + "," + bios + "," + efi + "," + fcode + "," + firmware + "," + image +
         "," + multiboot;
}

std::string version_file(const std::vector<VersionRow>& rows) {
  std::string text = "# SSDID,SSVID,model,BIOS,EFI,FCode,firmware,image,multi-boot\n";
  for (const VersionRow& r : rows) text += r.line() + "\n";
  return text;
}

}  // namespace zvsim::fixtures
