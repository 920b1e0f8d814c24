#pragma once
// ROM chains for the chain and boot-image tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zv/maker.h"
#include "zvsim/ilt.h"

namespace zvfutest {

using Image = zvsim::fixtures::Bytes;
using zvsim::fixtures::RomImage;

inline RomImage rom(std::uint8_t code_type, std::uint16_t device_id, std::uint16_t blocks = 1,
                    std::uint16_t pcir_offset = 0x40) {
  RomImage im = RomImage::of(code_type, 0x0102, blocks);
  im.vendor_id = zv::kMakerPciVendorId;
  im.device_id = device_id;
  im.pcir_offset = pcir_offset;
  return im;
}

// An x86 BIOS image of two blocks whose data structure leaves room for the
// adapter identity.
inline RomImage bios(std::uint16_t device_id = 0x2432) { return rom(0, device_id, 2, 0x80); }

// An EFI image of one block, last of its chain, whose PCI data structure
// starts at 0x12: its device ID field is the header's pointer to it, so a
// rewrite of the device ID moves the pointer and the chain no longer walks.
inline Image efi_on_its_own_pointer() {
  constexpr std::size_t kAt = 0x12;
  Image im(512, 0);
  im[0] = 0x55, im[1] = 0xAA, im[2] = 1;
  im[kAt] = 'P', im[kAt + 1] = 'C', im[kAt + 2] = 'I', im[kAt + 3] = 'R';
  im[kAt + 4] = static_cast<std::uint8_t>(zv::kMakerPciVendorId);
  im[kAt + 5] = static_cast<std::uint8_t>(zv::kMakerPciVendorId >> 8);
  im[0x18] = kAt;       // the pointer, read as the device ID too
  im[kAt + 10] = 24;    // the structure's length
  im[kAt + 16] = 1;     // image length in blocks
  im[kAt + 20] = 3;     // EFI
  im[kAt + 21] = 0x80;  // the last image
  return im;
}

// A multi-image file's boot chains that an update rewrites for the board
// (FCoE and iSCSI boot code; NIC boot code is written as it is), each with
// two other images in place of its own: a BIOS image whose data structure
// leaves room for the identity, then efi_on_its_own_pointer(). The chains
// walk as the file holds them and no longer once rewritten. What followed a
// chain (a table locator) follows it still.
inline void chains_the_rewrite_breaks(zvsim::fixtures::IltFile& file) {
  for (zvsim::fixtures::IltComponent& c : file.components) {
    if (c.region_type != 0x07 && c.region_type != 0x4F && c.region_type != 0xA2) continue;
    const std::optional<std::vector<RomImage>> images = zvsim::fixtures::parse_rom_chain(c.data);
    if (!images || images->empty()) continue;
    std::size_t chain = 0;
    for (const RomImage& im : *images) chain += 512u * im.blocks;
    Image broken = zvsim::fixtures::rom_chain({rom(0, images->front().device_id, 2, 0x80)});
    broken[0x80 + 21] = 0;  // the EFI image follows
    const Image efi = efi_on_its_own_pointer();
    broken.insert(broken.end(), efi.begin(), efi.end());
    broken.insert(broken.end(), c.data.begin() + static_cast<std::ptrdiff_t>(chain), c.data.end());
    c.data = broken;
  }
}

// A multi-image file's boot chains (as chains_the_rewrite_breaks picks them)
// whose BIOS image carries the BIOS settings mark at 0x60, past the adapter
// identity: its settings block then covers the image's own PCI data
// structure at 0x80. The chains walk, also once rewritten, until an
// adapter's settings kept elsewhere in its current boot code are carried
// into that block.
inline void settings_over_data_structure(zvsim::fixtures::IltFile& file) {
  constexpr std::size_t kMarkAt = 0x60;
  constexpr char kMark[] = "MEKXC ";
  for (zvsim::fixtures::IltComponent& c : file.components) {
    if (c.region_type != 0x07 && c.region_type != 0x4F && c.region_type != 0xA2) continue;
    const std::optional<std::vector<RomImage>> images = zvsim::fixtures::parse_rom_chain(c.data);
    if (!images || images->empty() || images->front().code_type != zvsim::fixtures::kCodeBios) continue;
    const std::size_t length = 512u * images->front().blocks;
    std::copy_n(kMark, 6, c.data.begin() + kMarkAt);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; ++i) sum = static_cast<std::uint8_t>(sum + c.data[i]);
    c.data[length - 1] = static_cast<std::uint8_t>(0u - sum);
  }
}

// A BIOS settings block as an adapter's current boot code keeps it: the
// mark, then 512 bytes of settings, to be carried into new boot code.
inline Image current_settings_block() {
  Image block{'M', 'E', 'K', 'X', 'C', ' '};
  block.resize(6 + 512, 0x3C);
  return block;
}

}  // namespace zvfutest
