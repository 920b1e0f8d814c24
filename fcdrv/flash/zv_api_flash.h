#pragma once
// Flash access through the driver: its flash record, chunked reads and
// writes, and a function's layout table with the region lookups on it (the
// table itself: zv_api_flash_layout.h). Everything read from flash or from
// a caller's image goes through the bounded readers of zv/bytes.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sdmapi.h"
#include "flash/zv_api_flash_layout.h"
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
