// Board configuration regions of any length through the checksum rules and
// MAC slot reads, and adapter layout answers of any count and rows through
// the binary region update (the first bytes pick the lengths and positions;
// the rest is the region, then the layout answer).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fcmodel/devicedb.h"
#include "mfgcfg/board/boardcfg.h"
#include "mfgcfg/board/feature.h"
#include "mfgcfg/zmfg.h"
#include "mfgcfg_fuzz_support.h"
#include "optrom/regionio.h"

namespace {

std::vector<std::uint8_t> g_layout;

SDMGT_STATUS layout_answer(int, std::uint16_t, SDM_OPT_ROM_LAYOUT* layout) {
  // The first call has room for one row; later ones for the count it set.
  const std::size_t rows = layout->NoOfRegions == 0 ? 1 : layout->NoOfRegions;
  const std::size_t room = 8 + 8 * rows;
  const std::size_t n = std::min(room, g_layout.size());
  // An empty answer has no bytes to copy (and no buffer to name).
  if (n != 0) std::memcpy(layout, g_layout.data(), n);
  if (g_layout.size() < 8) layout->NoOfRegions = 0;
  // Region sizes up to 1 MiB: what matters is how a row is read, not how
  // long a huge buffer takes to fill.
  auto* bytes = reinterpret_cast<std::uint8_t*>(layout);
  for (std::size_t at = 8 + 4; at + 4 <= n; at += 8) {
    bytes[at + 2] &= 0x0F;
    bytes[at + 3] = 0;
  }
  return SDMGT_NONE;
}
SDMGT_STATUS region_answer(int, std::uint16_t, std::uint8_t* buffer, std::uint32_t size, std::uint32_t) {
  std::memset(buffer, 0xA5, size);
  return SDMGT_NONE;
}
SDMGT_STATUS update_answer(int, std::uint16_t, std::uint8_t*, std::uint32_t, std::uint32_t) { return SDMGT_NONE; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mfgcfgfuzz::init();
  static zv::optrom::SdFlashCalls calls;
  calls = zv::optrom::sd_flash_calls();
  calls.get_layout = layout_answer;
  calls.get_region = region_answer;
  calls.update_ex2 = update_answer;
  zv::optrom::set_sd_flash_calls(&calls);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t split = std::min<std::size_t>(size - 4, (std::size_t{data[0]} << 8 | data[1]) * 4);
  std::vector<std::uint8_t> region(data + 4, data + 4 + split);
  const auto length = static_cast<std::uint32_t>(region.size());
  const std::uint32_t position = std::uint32_t{data[2]} * 4 % (length + 8);
  // The checksum rules over the region as its length says.
  ComputeBrdConfigChecksum(region.data(), length);
  ValidateBrdConfigChecksum(region.data(), length);
  ComputeFeatureConfigAreaChecksum(region.data(), length, position);
  ValidateBirchBrdConfigChecksum(region.data(), length, position);
  std::uint8_t mac[6];
  for (std::uint32_t table : {zvboard::kK7xMacTable, zvboard::kBirchMacTable})
    for (std::uint32_t slot = 0; slot < 16; ++slot)
      if (table + (slot + 1) * zvboard::kMacSlot <= length) zvboard::mac_of_slot(region.data(), table, slot, mac);

  // The rest as the adapter's layout answer under a binary update.
  g_layout.assign(data + 4 + split, data + size);
  static SDMDevice device{};
  device = SDMDevice{};
  device.DeviceChipProperty.DeviceID = 0x8031;
  const std::string file = corefuzz::write_input("binary.bin", data, 4);
  ZMFGUpdateFromBinaryFileToHBAPort(&device, file.c_str(), data[3], 3);
  return 0;
}
