// Flash layout table blocks: a usable header's entries lie inside the block,
// and a region found lies in the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "flash/zv_api_flash.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  std::optional<zv_flt_header> h = zv::fcdrv::usable_flt_header(in);
  if (!h) return 0;
  if (h->length == 0 || sizeof(zv_flt_header) + h->length > size) std::abort();
  std::vector<zv_flash_region> flt(h->length / 16);
  if (zv::fcdrv::read_flt_entries(in, flt) != flt.size()) std::abort();
  for (std::uint32_t region = 0; region <= 0x100; ++region) {
    std::uint64_t start = 0, len = 0;
    if (zv::fcdrv::map_region(flt, region, start, len) == 0 && (len == 0 || region > 0xff)) std::abort();
    zv::fcdrv::is_readonly_region(flt, region);
    zv::fcdrv::is_region_reset_needed(flt, region);
  }
  return 0;
}
