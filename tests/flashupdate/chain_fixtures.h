#pragma once
// ROM chains for the chain and boot-image tests.
#include <cstdint>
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

}  // namespace zvfutest
