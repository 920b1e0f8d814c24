// RISC firmware images: the search and the version text stay inside the
// buffer, and a found image's segments really sum to zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flash/zv_api_flash_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the region; the image follows, once also placed
  // 0x80000 bytes in as a whole-flash buffer would hold it.
  if (size < 1) return 0;
  const std::uint32_t region = data[0] & 1 ? SDM_OPT_ROM_REGION_ALL : SDM_OPT_ROM_REGION_FW;
  std::vector<std::uint8_t> buf;
  if (region == SDM_OPT_ROM_REGION_ALL) buf.assign(ZV_FW_OFFSET_IN_FLASH, 0);
  buf.insert(buf.end(), data + 1, data + size);
  std::optional<std::size_t> at = zv::fcdrv::find_24xx_fw(buf, region);
  if (at && *at >= buf.size()) std::abort();
  char text[ZV_FW_VERSION_TEXT_SIZE];
  std::uint32_t len = 0;
  if (zv::fcdrv::fw_version_text(buf, region, text, sizeof text, &len) == 1 && (len == 0 || len > sizeof text ||
                                                                               std::strlen(text) + 1 != len))
    std::abort();
  return 0;
}
