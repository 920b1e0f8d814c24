// A NIC adapter's flash layout table block as its driver reads it back:
// an accepted table's entries lie within the length its header states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "flash_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto table = cna::parse_flash_layout(std::span<const std::uint8_t>(data, size));
  if (!table) return 0;
  std::uint16_t length = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
  if (table->size() * 16 > length || 8u + length > size) std::abort();
  for (const cna::FlashRegion& r : *table) {
    if (r.code > 0xFF || r.attributes > 0xFF) std::abort();
    cna::find_region(*table, r.code);
  }
  return 0;
}
