// Whole-file validation of each family against a random flash layout table
// as a callback would hand it over (its reported size cut anywhere), the
// file also random. Input: the family (1 byte), the table's reported size
// (1 byte), the table's bytes (that many), then the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_log.h"

using namespace zv::fu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fufuzz::register_logger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr std::uint32_t kDevices[] = {0x8000, 0x8022, 0x8032, 0x8042};
  const std::uint32_t device = kDevices[data[0] % 4];
  const std::size_t flt_size = std::min<std::size_t>(data[1], size - 2);
  const std::vector<std::uint8_t> flt(data + 2, data + 2 + flt_size);
  const std::vector<std::uint8_t> file(data + 2 + flt_size, data + size);
  const auto* table = flt.empty() ? nullptr : reinterpret_cast<const ZVFU_FLASH_LAYOUT_TABLE*>(flt.data());
  for (std::uint16_t chip : {0x01, 0x54, 0x58}) {
    MultibootVersions v;
    std::memset(&v, 0xEE, sizeof v);
    std::int16_t card = 77;
    const ZVFU_STATUS s = zvfuValidateFlash(device, 0xFFFF, 0xFFFF, chip, static_cast<std::uint32_t>(file.size()),
                                            file.data(), &v, &card, table, static_cast<std::uint32_t>(flt.size()));
    // The outputs are written on success only.
    if (s != ZVFU_STATUS_SUCCESS && card != 77) std::abort();
  }
  return 0;
}
