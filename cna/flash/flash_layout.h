#pragma once
// The flash layout table of a NIC adapter's flash, as its driver reads it
// back: a block of 4096 bytes with a header (version 1, the bytes of its
// entries, a 16-bit sum of zero) and 16-byte entries. Outside input: read
// through bounded readers only.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace cna {

inline constexpr std::uint32_t kFltAddress = 0x3F1000;
inline constexpr std::size_t kFltBlock = 4096;

struct FlashRegion {
  std::uint32_t code;        // the bare region code (byte 0 of the entry)
  std::uint32_t attributes;  // byte 2 of the entry
  std::uint32_t start;
  std::uint32_t size;
};

// The regions of a usable table block; nothing for one that is not.
std::optional<std::vector<FlashRegion>> parse_flash_layout(std::span<const std::uint8_t> block);
// The region of a code; the attribute byte of the caller's code is ignored.
const FlashRegion* find_region(const std::vector<FlashRegion>& table, std::uint32_t code);

}  // namespace cna
