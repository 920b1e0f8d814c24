// Whole option-ROM images with the current content of their region: the
// preserving edits never reach outside the new image, leave it alone when
// the region holds no BIOS, and find NVRAM defaults only where the whole
// block fits. The input is the length of the current content (4 bytes), the
// current content and the new image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zv/bytes.h"
#include "flash/zv_api_flash_versions.h"
#include "flash/zv_api_optrom.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool starts_with_bios(std::span<const std::uint8_t> b) {
  std::uint16_t pcir = 0;
  std::uint8_t type = 0xff;
  return zv::read_u16_le(b, 0x18, pcir) && zv::read_u8(b, std::size_t{pcir} + 0x14, type) && type == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  std::uint32_t split = 0;
  if (!zv::read_u32_le(in, 0, split)) return 0;
  const std::span<const std::uint8_t> rest = in.subspan(4);
  split %= static_cast<std::uint32_t>(rest.size() + 1);
  const std::span<const std::uint8_t> current = rest.first(split);
  const std::vector<std::uint8_t> given(rest.begin() + split, rest.end());

  for (std::span<const std::uint8_t> b : {current, std::span<const std::uint8_t>(given)}) {
    const std::optional<std::size_t> at = zv::fcdrv::nvram_defaults_at(b);
    check(!at || (*at >= 2 && zv::in_bounds(b.size(), *at, ZV_NVRAM_DEFAULTS_SIZE)));
  }
  std::vector<std::uint8_t> image = given;
  const bool ok = zv::fcdrv::preserve_boot_images(current, image);
  check(image.size() == given.size());
  if (!starts_with_bios(current)) check(ok && image == given);
  return 0;
}
