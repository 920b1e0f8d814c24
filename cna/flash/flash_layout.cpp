/*
 * Checks a raw flash layout block, turns its entries into a list of regions, and looks regions up
 * in that list by code.
 */
#include "flash_layout.h"

#include "zv/bytes.h"

namespace cna {

std::optional<std::vector<FlashRegion>> parse_flash_layout(std::span<const std::uint8_t> block) {
  std::uint16_t version = 0, length = 0;
  if (!zv::read_u16_le(block, 0, version) || !zv::read_u16_le(block, 2, length)) return std::nullopt;
  if (version != 1 || length == 0 || length == 0xFFFF || !zv::in_bounds(block.size(), 8, length)) return std::nullopt;
  std::uint16_t sum = 0;
  // Header and entries are summed together as 16-bit words; a length of 32 covers the words at
  // offsets 0 to 38.
  for (std::size_t off = 0; off + 1 < 8u + length; off += 2) {
    std::uint16_t w = 0;
    zv::read_u16_le(block, off, w);
    sum = static_cast<std::uint16_t>(sum + w);
  }
  if (sum != 0) return std::nullopt;
  std::vector<FlashRegion> out;
  // Only whole entries count.
  for (std::size_t at = 8; at + 16 <= 8u + length; at += 16) {
    std::uint32_t code = 0, size = 0, start = 0;
    zv::read_u32_le(block, at, code);
    zv::read_u32_le(block, at + 4, size);
    zv::read_u32_le(block, at + 8, start);
    out.push_back(FlashRegion{code & 0xFFu, (code >> 16) & 0xFFu, start, size});
  }
  return out;
}

const FlashRegion* find_region(const std::vector<FlashRegion>& table, std::uint32_t code) {
  for (const FlashRegion& r : table) {
    // An entry of size zero is passed over and the first match wins; the pointer lives no longer
    // than the table's contents.
    if (r.code == (code & 0xFFu) && r.size != 0) return &r;
  }
  return nullptr;
}

}  // namespace cna
