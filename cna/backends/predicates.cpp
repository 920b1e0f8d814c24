// Board predicates: which boards are the OEM 8 Gb mezzanine adapters, and
// which take EDC PHY firmware updates.
#include "cna/board_predicates.h"

#include <cstdint>

#include "fcmodel/devicedb.h"
#include "zv/export.h"
#include "zv/maker.h"

namespace {

// Where the NVRAM keeps the subsystem vendor and device IDs.
constexpr std::size_t kNvramSubVendor = 0x1F8;
constexpr std::size_t kNvramSubDevice = 0x1FA;
constexpr std::uint16_t kOemVendor = 0x1014;

std::uint16_t nvram_u16(const SDMDevice& d, std::size_t at) {
  return static_cast<std::uint16_t>(d.DeviceCurrentNVRAM[at] | (d.DeviceCurrentNVRAM[at + 1] << 8));
}

struct MezzKind {
  std::uint16_t sub_device;
  int kind;
};
// Kinds that need the maker's subsystem vendor ID.
constexpr MezzKind kMakerMezz[] = {{0x0166, 2}, {0x0168, 3}, {0x0176, 4}, {0x017F, 5}, {0x0175, 7}};

bool edc_sub_device(std::uint16_t id) {
  return (id >= 0x017B && id <= 0x017E) || (id >= 0x0189 && id <= 0x018C) || id == 0x020D || id == 0x020E;
}

}  // namespace

ZV_API int isIBM8GMezzHBA(const SDMDevice* device) {
  if (device == nullptr) return 0;
  const std::uint16_t vendor = nvram_u16(*device, kNvramSubVendor);
  const std::uint16_t sub = nvram_u16(*device, kNvramSubDevice);
  if (sub == 0x0165) return 1;  // whatever the vendor
  if (sub == 0x03AF) return vendor == kOemVendor ? 6 : 0;
  if (vendor != zv::kMakerPciVendorId) return 0;
  for (const MezzKind& k : kMakerMezz) {
    if (k.sub_device == sub) return k.kind;
  }
  return 0;
}

ZV_API int isEDCUpdateSupported(const SDMDevice* device) {
  if (device == nullptr) return 0;
  const CHIPPROPERTY& chip = device->DeviceChipProperty;
  // The EDC chips: chip types 14 and 15, found as devices 0x8000 and 0x8001.
  const bool edc_chip =
      chip.ChipType == 14 || chip.ChipType == 15 || chip.DeviceID == 0x8000 || chip.DeviceID == 0x8001;
  return edc_chip && chip.SubVendorID == zv::kMakerPciVendorId && edc_sub_device(chip.SubSystemID) ? 1 : 0;
}
