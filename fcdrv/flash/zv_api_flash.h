#pragma once
// Flash access of the library: the driver's flash record, the flash layout
// table (read from flash or built in), region lookups, and the parts of the
// library that read image versions, reset regions and keep flash-update
// tokens. Everything read from flash or from a caller's image goes through
// the bounded readers of zv/bytes.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sdmapi.h"
#include "ports/zv_api_chips.h"
#include "ports/zv_api_records.h"

// ---- Driver record of the flash callbacks (21 read, 22 write) -------------

inline constexpr std::uint64_t EXT_DEF_FLASH_SIZE = 0x200000;  // bytes per chunk

#pragma pack(push, 1)
struct zv_flash_data {
  std::uint64_t region_len;  // the whole transfer, not this chunk
  std::uint64_t start_addr;  // where the whole transfer begins
  std::uint64_t offset;      // of this chunk from start_addr
  std::uint64_t len;         // of this chunk
  std::uint8_t data[EXT_DEF_FLASH_SIZE];
};

struct zv_flash_cb {
  std::uint64_t host_no;
  zv_flash_data flash;
  std::uint32_t status;
};

#pragma pack(pop)

static_assert(sizeof(zv_flash_cb) == 2097196);
static_assert(offsetof(zv_flash_cb, flash) == 8);
static_assert(offsetof(zv_flash_cb, flash) + offsetof(zv_flash_data, start_addr) == 16);
static_assert(offsetof(zv_flash_cb, flash) + offsetof(zv_flash_data, offset) == 24);
static_assert(offsetof(zv_flash_cb, flash) + offsetof(zv_flash_data, len) == 32);
static_assert(offsetof(zv_flash_cb, flash) + offsetof(zv_flash_data, data) == 40);
static_assert(offsetof(zv_flash_cb, status) == 2097192);
static_assert(offsetof(zv_flt_header, checksum) == 4 && offsetof(zv_flash_region, end) == 12);

// ---- Flash layout table (header and entries: zv_api_records.h) ------------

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

// ---- Flash access through the driver ------------------------------------------

// Both take and give back the flash semaphore; a transfer larger than a
// record moves in chunks of EXT_DEF_FLASH_SIZE. Results are driver statuses.
std::uint64_t zvfcapi_read_flash(zv_priv_db* pdb, std::uint8_t* pbuffer, std::uint64_t size, std::uint64_t start_addr);
// A write that does not cover whole flash blocks reads the blocks around it
// and writes them back whole, all under one hold of the flash semaphore.
std::uint64_t zvfcapi_write_flash(zv_priv_db* pdb, const std::uint8_t* pbuffer, std::uint64_t size,
                                  std::uint64_t start_addr);

// Reads the function's table into its hardware record at load: 0, or 1 when
// the function has none.
std::uint32_t zvfcapi_set_flash_layout(zv_priv_db* pdb);
// 0 and the region's place, or 1 (both outputs 0) when the layout lacks it
// or its first entry is empty.
std::uint32_t zvfcapi_map_region(zv_priv_db* pdb, std::uint32_t region, std::uint64_t* start_addr,
                                 std::uint64_t* region_size);
std::uint32_t zvfcapi_is_readonly_region(zv_priv_db* pdb, std::uint32_t region);
std::uint32_t zvfcapi_is_region_reset_needed(zv_priv_db* pdb, std::uint32_t region);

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
