// The flash layout table: the built-in tables, reading a table block from
// flash, and the lookups on a table. Nothing here calls the driver.
#include "flash/zv_api_flash_layout.h"

#include "sdmapi.h"
#include "zv/bytes.h"

namespace {

// Picks where a chip's layout table lives, checks and decodes the block read from there, and
// answers region questions by scanning the entries. A block must pass usable_flt_header before
// read_flt_entries decodes it, because the decoder looks at neither version, length nor sum. The
// lookups take any span of entries, built-in or decoded, and keep no state between calls. Ends are
// inclusive: size 0x8000 at 0x40000 gives end 0x47fff.
constexpr zv_flash_region entry(std::uint32_t code, std::uint32_t size, std::uint32_t start) {
  return {code, size, start, start + size - 1};
}

}  // namespace

const zv_flash_region zv_2422_layout[ZV_2422_LAYOUT_ENTRIES] = {
    entry(SDM_OPT_ROM_REGION_ALL, 0x100000, 0x0),
    entry(SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI, 0x40000, 0x0),
    entry(SDM_OPT_ROM_REGION_HP_QOS_0, 0x8000, 0x40000),
    entry(SDM_OPT_ROM_REGION_HP_QOS_1, 0x8000, 0x48000),
    entry(SDM_OPT_ROM_REGION_NPIV_CONFIG_0, 0x4000, 0x58000),
    entry(SDM_OPT_ROM_REGION_NPIV_CONFIG_1, 0x4000, 0x5c000),
    entry(SDM_OPT_ROM_REGION_FW, 0x80000, 0x80000),
};

// Entries may overlap: the 0x10000 bytes at 0x120000 also contain the four 0x200-byte VPD and
// NVRAM entries, so an address does not identify a single region.
const zv_flash_region zv_25xx_layout[ZV_25XX_LAYOUT_ENTRIES] = {
    entry(SDM_OPT_ROM_REGION_ALL, 0x200000, 0x0),
    entry(SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI, 0x40000, 0x0),
    entry(SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI_EXP, 0x40000, 0x0),
    entry(SDM_OPT_ROM_REGION_FW, 0x40000, 0x80000),
    entry(SDM_OPT_ROM_REGION_FW_EXP, 0x20000, 0xc0000),
    entry(SDM_OPT_ROM_REGION_FRU_THERMAL, 0x400, 0xe0000),
    entry(SDM_OPT_ROM_REGION_HP_QOS_0, 0x8000, 0xf0000),
    entry(SDM_OPT_ROM_REGION_HP_QOS_1, 0x8000, 0xf8000),
    entry(SDM_OPT_ROM_REGION_FW_DATA, 0x10000, 0x100000),
    entry(SDM_OPT_ROM_REGION_VPD_HBAPARAM, 0x10000, 0x120000),
    entry(SDM_OPT_ROM_REGION_VPD_0, 0x200, 0x120000),
    entry(SDM_OPT_ROM_REGION_NVRAM_0, 0x200, 0x120200),
    entry(SDM_OPT_ROM_REGION_VPD_1, 0x200, 0x120400),
    entry(SDM_OPT_ROM_REGION_NVRAM_1, 0x200, 0x120600),
    entry(SDM_OPT_ROM_REGION_FEATURE_KEY_MASK, 0x10000, 0x130000),
    entry(SDM_OPT_ROM_REGION_SERDES, 0x8000, 0x148000),
    entry(SDM_OPT_ROM_REGION_NPIV_CONFIG_0, 0x4000, 0x170000),
    entry(SDM_OPT_ROM_REGION_NPIV_CONFIG_1, 0x4000, 0x174000),
};

namespace zv::fcdrv {
namespace {

constexpr std::uint16_t kFltVersion = 1;

// The table compares the code byte with the whole argument, so a code above
// 0xff never matches.
bool has_code(const zv_flash_region& r, std::uint32_t region) { return (r.code & 0xffu) == region; }

}  // namespace

LayoutSource layout_source(std::uint16_t device_id) {
  switch (device_id) {
    case 0x2532:
    case 0x2533:
      // Only these two ids permit the built-in 25xx table when the one in flash is unusable.
      return {true, INT_OPT_ROM_FLT_ADDR_H141T, true};
    case 0x8001:
      return {true, INT_OPT_ROM_FLT_ADDR_H361T, false};
    case 0x2031:
    case 0x2071:
    case 0x2271:
    case 0x2261:
    case 0x0101:
    case 0x8021:
    case 0x8031:
    case 0x8044:
      return {true, INT_OPT_ROM_FLT_ADDR_H3F1T, false};
    default:
      // from_flash stays false for an unlisted id, and the address of 0 then means nothing.
      return {};
  }
}

std::optional<zv_flt_header> usable_flt_header(std::span<const std::uint8_t> block) {
  zv::Reader r(block);
  zv_flt_header h{};
  h.version = r.u16le();
  h.length = r.u16le();
  h.checksum = r.u16le();
  h.reserved = r.u16le();
  // The reader's state is tested first, so a block too short for the header is refused whatever
  // the fields hold.
  if (!r.ok() || h.version != kFltVersion || h.length == 0 || h.length == 0xffff) return std::nullopt;
  // Entries must lie inside the block that was read. A length that ends
  // inside an entry is kept as it is: only whole entries are looked at.
  if (h.length > r.left()) return std::nullopt;
  // The stored checksum is part of the sum, so a good table totals 0 modulo 0x10000: if the other
  // words add up to 0x1234, the checksum is 0xedcc. The length test above must come first, since
  // first() may not be asked for more bytes than the block has.
  if (word_sum16(block.first(sizeof(zv_flt_header) + h.length)) != 0) return std::nullopt;
  return h;
}

std::uint16_t word_sum16(std::span<const std::uint8_t> bytes) {
  std::uint16_t sum = 0;
  // Comparing off + 1 with the size, rather than off with size - 1, keeps an empty span from
  // wrapping around.
  for (std::size_t off = 0; off + 1 < bytes.size(); off += 2) {
    std::uint16_t w = 0;
    zv::read_u16_le(bytes, off, w);
    sum = static_cast<std::uint16_t>(sum + w);
  }
  return sum;
}

// The header's length is not consulted here, so the caller limits the count through the size of
// out: a length of 40 holds two whole 16-byte entries.
std::size_t read_flt_entries(std::span<const std::uint8_t> block, std::span<zv_flash_region> out) {
  zv::Reader r(block);
  r.skip(sizeof(zv_flt_header));
  std::size_t n = 0;
  for (; n < out.size(); ++n) {
    zv_flash_region e{};
    e.code = r.u32le();
    e.size = r.u32le();
    e.start = r.u32le();
    e.end = r.u32le();
    // Checked before storing, so an entry cut off by the end of the block is neither written nor
    // counted.
    if (!r.ok()) break;
    out[n] = e;
  }
  return n;
}

std::uint32_t map_region(std::span<const zv_flash_region> flt, std::uint32_t region, std::uint64_t& start_addr,
                         std::uint64_t& region_size) {
  // Cleared before the search, so every failure leaves both outputs at 0.
  start_addr = 0;
  region_size = 0;
  for (const zv_flash_region& r : flt) {
    if (!has_code(r, region)) continue;
    // Only the first entry of a code counts, even when it is empty.
    if (r.size == 0) return ZVFCAPI_FAILED;
    start_addr = r.start;
    region_size = r.size;
    return ZVFCAPI_SUCCESS;
  }
  return ZVFCAPI_FAILED;
}

// Unlike map_region, the scan goes on past a matching entry that lacks the attribute, so any
// duplicate of the code can supply it.
std::uint32_t is_readonly_region(std::span<const zv_flash_region> flt, std::uint32_t region) {
  for (const zv_flash_region& r : flt)
    if (has_code(r, region) && (r.code & ZV_FLT_ATTR_READ_ONLY) != 0) return ZVFCAPI_SUCCESS;
  return ZVFCAPI_FAILED;
}

// Either of the two reset bits is enough.
std::uint32_t is_region_reset_needed(std::span<const zv_flash_region> flt, std::uint32_t region) {
  for (const zv_flash_region& r : flt)
    if (has_code(r, region) && (r.code & ZV_FLT_ATTR_RESET_NEEDED) != 0) return ZVFCAPI_SUCCESS;
  return ZVFCAPI_FAILED;
}

bool block_window(std::uint64_t start, std::uint64_t size, std::uint32_t block_size, BlockWindow& out) {
  // Zero needs its own test, because 0 & (0 - 1) is also 0 and would pass as a power of two.
  if (block_size == 0 || (block_size & (block_size - 1)) != 0) return false;
  const std::uint64_t mask = std::uint64_t{block_size} - 1;
  if (size > UINT64_MAX - start) return false;
  const std::uint64_t end = start + size;
  // Rounding the end up adds as much as mask, so that sum must fit too. Until here out is
  // untouched.
  if (end > UINT64_MAX - mask) return false;
  out.start = start & ~mask;
  // With 0x1000-byte blocks, start 0x1200 and size 0x2000 end at 0x3200, giving a window from
  // 0x1000 of size 0x3000. A size of 0 at 0x1200 still yields one block.
  out.size = ((end + mask) & ~mask) - out.start;
  out.aligned = (start & mask) == 0 && (size & mask) == 0;
  return true;
}

}  // namespace zv::fcdrv
