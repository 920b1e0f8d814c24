// Flash memo regions as the reader finds them on an adapter: the signature
// and sum test, the display of a block and its rewrite, on a heap copy of
// the region's own length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "optrom/memo.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x10000) return 0;
  std::vector<std::uint8_t> region(data, data + size);
  const int n = static_cast<int>(size);
  const int valid = isCorrectFlashMemoBlockSignature(region.data(), n);
  VerifyChecksum32Bit(region.data(), n, 12);
  if (valid == 1 && size >= sizeof(SFlashMemoBlock)) {
    SFlashMemoBlock b{};
    std::memcpy(&b, region.data(), sizeof b);
    for (int mode = 0; mode < 3; ++mode) zv::optrom::print_memo_block(b, mode);
  }
  SDMDevice device{};
  if (UpdateFlashMemoBlockData(&device, region.data(), static_cast<std::uint32_t>(size), nullptr) == 0 &&
      VerifyChecksum32Bit(region.data(), n, 12) != 0)
    __builtin_trap();
  return 0;
}
