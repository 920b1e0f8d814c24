// VPD images: the keyword lookup fills at most its buffer and leaves it
// zeroed when it finds nothing; the version rewrite from an image stays
// inside the VPD and, done twice, gives the same bytes. The input is a
// region selector (1 byte), the VPD (512 bytes, zero-padded) and the image
// the versions come from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sdmapi.h"
#include "nvram/zv_api_vpd.h"
#include "nvram/zv_api_vpd_versions.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::uint32_t kRegions[] = {SDM_OPT_ROM_REGION_FW, SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI,
                                      SDM_OPT_ROM_REGION_ALL};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t region = kRegions[data[0] % std::size(kRegions)];
  const std::size_t vpd_bytes = std::min<std::size_t>(size - 1, SDM_VPD_SIZE);
  std::vector<std::uint8_t> vpd(SDM_VPD_SIZE, 0);
  std::copy_n(data + 1, vpd_bytes, vpd.begin());
  const std::span<const std::uint8_t> image(data + 1 + vpd_bytes, size - 1 - vpd_bytes);

  const std::uint8_t tags[][2] = {{'S', 'N'}, {'V', '3'}, {'P', 'N'}, {ZV_VPD_TAG_ID, 0}};
  for (const auto& tag : tags) {
    for (std::size_t bufsz : {0, 1, 16, 255}) {
      std::vector<std::uint8_t> out(bufsz + 1, 0xEE);
      const std::size_t tag_sz = tag[0] == ZV_VPD_TAG_ID ? 1 : 2;
      const std::uint32_t rc =
          zv::fcdrv::field_from_vpd(vpd, {tag, tag_sz}, std::span<std::uint8_t>(out).first(bufsz));
      check(out[bufsz] == 0xEE);
      check(rc == 0 || std::all_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bufsz),
                                   [](std::uint8_t c) { return c == 0; }));
      check(rc == 1 || bufsz > 0);
    }
  }

  std::vector<std::uint8_t> once = vpd;
  if (zv::fcdrv::rewrite_vpd_versions(once, image, region)) {
    std::vector<std::uint8_t> twice = once;
    check(zv::fcdrv::rewrite_vpd_versions(twice, image, region) && twice == once);
  }
  return 0;
}
