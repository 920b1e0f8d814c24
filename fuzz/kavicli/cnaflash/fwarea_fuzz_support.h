#pragma once
// Shared by the firmware-area fuzz targets: quiet messages, fixed subsystem
// IDs and a port record of the chip type an input byte picks.
#include "../core/fuzz_support.h"
#include "fcmodel/devicedb.h"
#include "mfgcfg/mpi/template.h"

namespace fwareafuzz {

inline zvmpi::SubsystemIds ids(SDMDevice*) { return {0x1E5A, 0x0242}; }

inline void init() {
  corefuzz::quiet();
  zvmpi::set_subsystem_ids_reader(ids);
}

// The 8 Gb, Ebbard, Birch, 16 Gb Birch-generation and Dorrit chips, and one
// without a firmware area; the chip revision from the same byte.
inline SDMDevice* port(std::uint8_t pick) {
  static SDMDevice device{};
  static constexpr std::uint16_t kDevices[] = {0x2532, 0x8001, 0x8031, 0x2031, 0x2261, 0x2432, 0x8001, 0x2261};
  device = SDMDevice{};
  device.DeviceChipProperty.DeviceID = kDevices[pick & 7];
  device.DeviceChipProperty.ChipType = static_cast<decltype(device.DeviceChipProperty.ChipType)>((pick >> 3) & 3);
  return &device;
}

}  // namespace fwareafuzz
