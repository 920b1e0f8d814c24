#pragma once
// A card held in memory, for the programs that drive the flash-update library
// over and over (fuzz targets, benchmarks): one buffer per region code, read
// and written only whole, and a layout table that lists them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "zvfu.h"

namespace zvfutest {

using MemCard = std::map<std::uint32_t, std::vector<std::uint8_t>>;

inline MemCard& mem_card_of(void* portID) { return *static_cast<MemCard*>(portID); }

inline ZVFU_STATUS mem_card_read(void* portID, std::uint32_t region, std::uint32_t len, std::uint8_t* buf) {
  auto it = mem_card_of(portID).find(region);
  if (it == mem_card_of(portID).end() || it->second.size() != len) return ZVFU_STATUS_ERROR_READ_FLASH;
  if (len != 0) std::memcpy(buf, it->second.data(), len);  // an empty region may come with no buffer
  return ZVFU_STATUS_SUCCESS;
}

inline ZVFU_STATUS mem_card_write(void* portID, std::uint32_t region, std::uint32_t len, std::uint8_t* buf) {
  auto it = mem_card_of(portID).find(region);
  if (it == mem_card_of(portID).end() || it->second.size() != len) return ZVFU_STATUS_FAIL;
  std::memcpy(it->second.data(), buf, len);
  return ZVFU_STATUS_SUCCESS;
}

// The table the library frees; never under the 16 bytes of its record, even
// for a card of no regions.
inline ZVFU_STATUS mem_card_layout(void* portID, ZVFU_FLASH_LAYOUT_TABLE** table, std::uint32_t* size) {
  const MemCard& c = mem_card_of(portID);
  const std::uint32_t n = static_cast<std::uint32_t>(c.size());
  const std::uint32_t bytes = 8 + 8 * n;
  auto* t = static_cast<std::uint8_t*>(std::calloc(bytes < 16 ? 16 : bytes, 1));
  std::memcpy(t, &bytes, 4);
  std::memcpy(t + 4, &n, 4);
  std::size_t at = 8;
  for (const auto& [code, data] : c) {
    const std::uint32_t len = static_cast<std::uint32_t>(data.size());
    std::memcpy(t + at, &code, 4);
    std::memcpy(t + at + 4, &len, 4);
    at += 8;
  }
  *table = reinterpret_cast<ZVFU_FLASH_LAYOUT_TABLE*>(t);
  *size = bytes;
  return ZVFU_STATUS_SUCCESS;
}

// A running firmware version recent enough for every region to be written.
inline ZVFU_STATUS mem_card_running(void*, std::uint32_t* major, std::uint32_t* minor, std::uint32_t* sub) {
  *major = 5, *minor = 4, *sub = 3;
  return ZVFU_STATUS_SUCCESS;
}

// The callbacks of a device whose every port is a MemCard.
inline DEVICE_UPDATE_FUNCTIONS mem_card_device(std::uint32_t deviceID, zvfuLogMsg_t log) {
  return DEVICE_UPDATE_FUNCTIONS{deviceID, mem_card_read, mem_card_write, mem_card_layout, log, mem_card_running};
}

}  // namespace zvfutest
