// The converged chips' firmware header: a version only under the signature.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zv/bytes.h"
#include "flash/zv_api_flash_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  std::uint8_t version[3] = {};
  std::uint32_t sig = 0;
  const bool ok = zv::fcdrv::firmware_header_version(in, version);
  // The expected result is worked out from the raw input: at least 8 bytes, with the signature
  // little-endian in the first four. Acceptance therefore also guarantees that data[4] to data[6]
  // exist for the comparison below.
  if (ok != (size >= 8 && zv::read_u32_le(in, 0, sig) && sig == ZV_FW_HEADER_SIGNATURE)) std::abort();
  if (ok && (version[0] != data[4] || version[1] != data[5] || version[2] != data[6])) std::abort();
  return 0;
}
