// Board-configuration texts: the parse stays inside the text, lays every
// field out in order, and a merge into a card's region never writes outside
// it. Input: the region's size in 4-byte words (1 byte), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_log.h"

using namespace zv::fu;

namespace {

std::vector<std::uint8_t> g_region;

ZVFU_STATUS read_region(void*, std::uint32_t region, std::uint32_t len, std::uint8_t* buf) {
  if (region != 0x71 || len != g_region.size()) return ZVFU_STATUS_ERROR_READ_FLASH;
  std::memcpy(buf, g_region.data(), len);
  return ZVFU_STATUS_SUCCESS;
}

ZVFU_STATUS write_region(void*, std::uint32_t region, std::uint32_t len, std::uint8_t* buf) {
  if (region != 0x71 || len != g_region.size()) std::abort();
  std::memcpy(g_region.data(), buf, len);
  return ZVFU_STATUS_SUCCESS;
}

ZVFU_STATUS layout(void*, ZVFU_FLASH_LAYOUT_TABLE** table, std::uint32_t* size) {
  auto* t = static_cast<std::uint32_t*>(std::calloc(4, 4));
  t[0] = 16, t[1] = 1, t[2] = 0x71, t[3] = static_cast<std::uint32_t>(g_region.size());
  *table = reinterpret_cast<ZVFU_FLASH_LAYOUT_TABLE*>(t);
  *size = 16;
  return ZVFU_STATUS_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zvfuRegisterDevice(DEVICE_UPDATE_FUNCTIONS{0x8031, read_region, write_region, layout, fufuzz::discard, nullptr});
  zvfuLookupDevice(0x8031);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Exactly the text and its spare byte, so a scan past it is caught.
  std::vector<char> text(data + 1, data + size);
  text.push_back('\0');
  const auto n = static_cast<std::uint32_t>(text.size());
  DATFILE_ENTRY_T* entries = nullptr;
  std::uint32_t count = 0;
  if (parseBoardConfigBuffer(n, text.data(), &entries, &count) == ZVFU_STATUS_SUCCESS) {
    std::uint64_t bit = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      const DATFILE_ENTRY_T& e = entries[i];
      if (std::memchr(e.ID, 0, sizeof e.ID) == nullptr || std::memchr(e.range, 0, sizeof e.range) == nullptr ||
          e.bitOffset > 7 || std::uint64_t{e.byteOffset} * 8 + e.bitOffset < bit)
        std::abort();
      bit = std::uint64_t{e.byteOffset} * 8 + e.bitOffset;
    }
    std::free(entries);
  } else if (entries != nullptr || count != 0) {
    std::abort();
  }
  int card = 0;
  g_region.assign(std::size_t{data[0]} * 4, 0x5A);
  std::vector<char> again(data + 1, data + size);
  again.push_back('\0');
  zvfuUpdateBoardConfigData(&card, 0x8031, 0x1234, 0xABCD, n, again.data());
  again.assign(data + 1, data + size);
  again.push_back('\0');
  zvfuReplaceBoardConfigData(&card, 0x8031, n, again.data());
  return 0;
}
