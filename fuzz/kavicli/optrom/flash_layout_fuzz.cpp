// The flash layout table an adapter keeps, as one 4 KiB block: its checks,
// row lookups and version.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "optrom/policy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> block(kFlashLayoutBlock, 0xFF);
  std::memcpy(block.data(), data + 1, size - 1 < block.size() ? size - 1 : block.size());
  ValidateFlashLayout(block.data());
  GetFlashLayoutVersion(block.data());
  const FlashLayoutRow* row = GetFlashLayoutEntryByRegionCode(block.data(), data[0]);
  if (row != nullptr) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(row);
    if (p < block.data() + 8 || p + sizeof *row > block.data() + block.size()) __builtin_trap();
  }
  return 0;
}
