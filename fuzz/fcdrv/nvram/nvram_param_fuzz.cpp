// One setting read and stored in an NVRAM image of any length. The input is
// the setting's number (4 bytes), the value (4 bytes) and the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zv/bytes.h"
#include "debug/zv_err.h"
#include "nvram/zv_nvram.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  std::uint32_t nvar = 0;
  std::uint32_t value = 0;
  if (!zv::read_u32_le(in, 0, nvar) || !zv::read_u32_le(in, 4, value)) return 0;
  // Mostly numbers near the table; the top bit keeps the wild ones.
  if ((nvar & 0x80000000u) == 0) nvar %= NVRAMVarEnd + 8;
  const std::vector<std::uint8_t> original(in.begin() + 8, in.end());

  std::vector<std::uint8_t> img = original;
  const std::uint32_t old_value = zvfcapi_get_nvram_param(img, nvar);
  const std::uint32_t status = zvfcapi_set_nvram_param(img, nvar, value);
  check(status == EXT_STATUS_OK || status == EXT_STATUS_INVALID_PARAM);

  // The range test comes first because it guards the table index. A number in range but without a
  // location reads as 0 and stores nothing, yet still returns OK.
  if (nvar >= NVRAMVarEnd || zv_nvram_offset_24xx[nvar] == ZV_NVRAM_NO_LOCATION) {
    check(old_value == 0 && img == original);
    check(status == (nvar >= NVRAMVarEnd ? EXT_STATUS_INVALID_PARAM : EXT_STATUS_OK));
    return 0;
  }
  const std::size_t offset = zv_nvram_offset_24xx[nvar];
  // All four bytes must fit, however narrow the setting: offset 8 needs an image of at least 12
  // bytes.
  const bool fits = offset + 4 <= original.size();
  check(status == (fits ? EXT_STATUS_OK : EXT_STATUS_INVALID_PARAM));
  for (std::size_t i = 0; i < img.size(); ++i) {
    // A store may touch only its own four bytes, and a refused one nothing.
    if (i < offset || i >= offset + 4 || !fits) check(img[i] == original[i]);
  }
  if (fits && nvar != NVRAMVarId) {
    // Bits beyond the setting's width are dropped: under a mask of 0xFF, 0x1FF reads back as 0xFF.
    const std::uint32_t mask = zv_nvram_bitmask[zv_nvram_bit_len_24xx[nvar]];
    check(zvfcapi_get_nvram_param(img, nvar) == (value & mask));
  }

  // Starts from the untouched input, so the store above has no influence here.
  std::vector<std::uint8_t> summed = original;
  if (zv::fcdrv::set_nvram_checksum(summed)) {
    std::uint32_t sum = 0;
    // The sum wraps at 32 bits and skips a trailing partial word: 10 bytes give words at 0 and 4
    // only.
    for (std::size_t off = 0; off + 4 <= summed.size(); off += 4) {
      std::uint32_t word = 0;
      check(zv::read_u32_le(summed, off, word));
      sum += word;
    }
    check(sum == 0);
  } else {
    check(summed.size() < 4 && summed == original);
  }
  return 0;
}
