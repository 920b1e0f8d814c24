#pragma once
// The flash layout table: where each chip family keeps it, the built-in
// tables, reading a table block and the lookups on a table. Header and
// entries are laid out in zv_api_records.h. Nothing here calls the driver.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ports/zv_api_records.h"

static_assert(offsetof(zv_flt_header, checksum) == 4 && offsetof(zv_flash_region, end) == 12);

// Where the table lives in flash, by chip family.
inline constexpr std::uint64_t INT_OPT_ROM_FLT_ADDR_H141T = 0x141000;
inline constexpr std::uint64_t INT_OPT_ROM_FLT_ADDR_H361T = 0x361000;
inline constexpr std::uint64_t INT_OPT_ROM_FLT_ADDR_H3F1T = 0x3f1000;
// The block read at that address; a header whose entries run past it is
// refused.
inline constexpr std::size_t ZV_FLT_BLOCK_SIZE = 4096;

// Attribute bits of a region, as they sit in its code word.
inline constexpr std::uint32_t ZV_FLT_ATTR_READ_ONLY = 0x10000;
inline constexpr std::uint32_t ZV_FLT_ATTR_RESET_NEEDED = 0x20000 | 0x40000;

// The built-in tables, for chips whose flash holds none.
inline constexpr std::size_t ZV_2422_LAYOUT_ENTRIES = 7;
inline constexpr std::size_t ZV_25XX_LAYOUT_ENTRIES = 18;
extern const zv_flash_region zv_2422_layout[ZV_2422_LAYOUT_ENTRIES];
extern const zv_flash_region zv_25xx_layout[ZV_25XX_LAYOUT_ENTRIES];

// Results of the internal yes/no tests: 0 means yes.
inline constexpr std::uint32_t ZVFCAPI_SUCCESS = 0;
inline constexpr std::uint32_t ZVFCAPI_FAILED = 1;

namespace zv::fcdrv {

// What the chip family keeps as its layout.
struct LayoutSource {
  bool from_flash = false;
  std::uint64_t flt_addr = 0;
  bool fallback_25xx = false;  // a table that cannot be used gives the built-in 25xx one
};
LayoutSource layout_source(std::uint16_t device_id);

// The header of a table block when the block can be used: version 1, a
// length that is not 0 or 0xffff and fits the block, and a zero 16-bit sum.
std::optional<zv_flt_header> usable_flt_header(std::span<const std::uint8_t> block);
// The 16-bit sum of the little-endian words of bytes (a last odd byte is
// not counted): flash records are checked and sealed with it.
std::uint16_t word_sum16(std::span<const std::uint8_t> bytes);

// The entries after a usable header, read little-endian.
std::size_t read_flt_entries(std::span<const std::uint8_t> block, std::span<zv_flash_region> out);

// The lookups on a table in memory; results as the functions above.
std::uint32_t map_region(std::span<const zv_flash_region> flt, std::uint32_t region, std::uint64_t& start_addr,
                         std::uint64_t& region_size);
std::uint32_t is_readonly_region(std::span<const zv_flash_region> flt, std::uint32_t region);
std::uint32_t is_region_reset_needed(std::span<const zv_flash_region> flt, std::uint32_t region);

// The window of whole blocks around [start, start + size): false when the
// block size is 0 or not a power of two, or the window would not fit 64 bits.
struct BlockWindow {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  bool aligned = false;  // the request itself covers whole blocks
};
bool block_window(std::uint64_t start, std::uint64_t size, std::uint32_t block_size, BlockWindow& out);

}  // namespace zv::fcdrv
