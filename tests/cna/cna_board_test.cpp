// The board predicates over the main library's device record: the OEM
// mezzanine kinds by the NVRAM's subsystem IDs, and the boards that take
// EDC firmware updates.
#include <gtest/gtest.h>

#include <cstring>

#include "cna/board_predicates.h"
#include "fcmodel/devicedb.h"
#include "zv/maker.h"

namespace {

// Checks two predicates over SDMDevice: isIBM8GMezzHBA, which answers a kind from 0 to 7, and
// isEDCUpdateSupported, which answers 0 or 1. Each test walks a table of ID sets, builds a zeroed
// record per row and compares the answer, with neighbours of the accepted IDs listed as refusals.
// The first predicate is fed through the NVRAM bytes, the second through the chip properties, so
// the tests fill different parts of the record. Both answer 0 for a null record.
constexpr std::uint16_t kMaker = zv::kMakerPciVendorId;

// Stores both IDs low byte first at 0x1F8 to 0x1FB and leaves the rest of the record zero: device
// 0x0165 puts 0x65 at 0x1FA and 0x01 at 0x1FB.
SDMDevice with_nvram_ids(std::uint16_t vendor, std::uint16_t device) {
  SDMDevice d{};
  d.DeviceCurrentNVRAM[0x1F8] = static_cast<std::uint8_t>(vendor);
  d.DeviceCurrentNVRAM[0x1F9] = static_cast<std::uint8_t>(vendor >> 8);
  d.DeviceCurrentNVRAM[0x1FA] = static_cast<std::uint8_t>(device);
  d.DeviceCurrentNVRAM[0x1FB] = static_cast<std::uint8_t>(device >> 8);
  return d;
}

TEST(BoardPredicates, MezzanineKinds) {
  struct Case {
    std::uint16_t vendor, device;
    int kind;
  } cases[] = {
      {kMaker, 0x0165, 1}, {0x1234, 0x0165, 1},  // whatever the vendor
      {kMaker, 0x0166, 2}, {kMaker, 0x0168, 3}, {kMaker, 0x0176, 4},
      {kMaker, 0x017F, 5}, {kMaker, 0x0175, 7}, {0x1014, 0x03AF, 6},
      {kMaker, 0x03AF, 0},  // only with the OEM's vendor
      {0x1014, 0x0166, 0},  // only with the maker's vendor
      {kMaker, 0x0164, 0}, {kMaker, 0x0167, 0}, {kMaker, 0x0169, 0},
      {kMaker, 0x0174, 0}, {kMaker, 0x0177, 0}, {kMaker, 0x017E, 0},
      {kMaker, 0x0180, 0}, {0x1014, 0x03AE, 0}, {0x1014, 0x03B0, 0},
  };
  for (const Case& c : cases) {
    const SDMDevice d = with_nvram_ids(c.vendor, c.device);
    EXPECT_EQ(isIBM8GMezzHBA(&d), c.kind) << std::hex << c.vendor << " " << c.device;
  }
  EXPECT_EQ(isIBM8GMezzHBA(nullptr), 0);
  // The same ID pair gives kind 2 when it stands in the NVRAM, which is all zero here.
  SDMDevice chip_only{};
  chip_only.DeviceChipProperty.SubVendorID = kMaker;
  chip_only.DeviceChipProperty.SubSystemID = 0x0166;
  EXPECT_EQ(isIBM8GMezzHBA(&chip_only), 0) << "the NVRAM decides, not the chip's IDs";
}

TEST(BoardPredicates, EdcUpdates) {
  // Accepted subsystem IDs are tried at the ends of their runs, 0x017B to 0x017E, 0x0189 to 0x018C
  // and 0x020D to 0x020E, and one step outside each.
  struct Case {
    std::uint16_t chip_type, device_id, sub_vendor, sub_system;
    int supported;
  } cases[] = {
      {14, 0x8000, kMaker, 0x017B, 1}, {15, 0x8001, kMaker, 0x017E, 1}, {14, 0x8000, kMaker, 0x0189, 1},
      {15, 0x8001, kMaker, 0x018C, 1}, {14, 0x8000, kMaker, 0x020D, 1}, {14, 0x8000, kMaker, 0x020E, 1},
      {0, 0x8001, kMaker, 0x017C, 1},  // known by its device ID
      {14, 0x8000, kMaker, 0x017A, 0}, {14, 0x8000, kMaker, 0x017F, 0}, {14, 0x8000, kMaker, 0x0188, 0},
      {14, 0x8000, kMaker, 0x018D, 0}, {14, 0x8000, kMaker, 0x020C, 0}, {14, 0x8000, kMaker, 0x020F, 0},
      {14, 0x8000, 0x1014, 0x017B, 0},  // another subsystem vendor
      {13, 0x2532, kMaker, 0x017B, 0},  // another chip
  };
  for (const Case& c : cases) {
    SDMDevice d{};
    d.DeviceChipProperty.ChipType = c.chip_type;
    d.DeviceChipProperty.DeviceID = c.device_id;
    d.DeviceChipProperty.SubVendorID = c.sub_vendor;
    d.DeviceChipProperty.SubSystemID = c.sub_system;
    EXPECT_EQ(isEDCUpdateSupported(&d), c.supported) << c.chip_type << " " << std::hex << c.sub_system;
  }
  EXPECT_EQ(isEDCUpdateSupported(nullptr), 0);
}

}  // namespace
