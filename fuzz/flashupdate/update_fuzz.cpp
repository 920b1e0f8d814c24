// A whole update on a fake card: validation, combine, the region writes and
// the VPD step run on random files, and whatever an update wrote, the
// post-update validation accepts. Input: the family (1 byte), then the file;
// the card has a region for every component the file's table names.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "fuzz_log.h"

using namespace zv::fu;

namespace {

using Card = std::map<std::uint32_t, std::vector<std::uint8_t>>;

Card& card_of(void* p) { return *static_cast<Card*>(p); }

ZVFU_STATUS read_region(void* p, std::uint32_t region, std::uint32_t len, std::uint8_t* buf) {
  auto it = card_of(p).find(region);
  if (it == card_of(p).end() || it->second.size() != len) return ZVFU_STATUS_ERROR_READ_FLASH;
  std::memcpy(buf, it->second.data(), len);
  return ZVFU_STATUS_SUCCESS;
}

ZVFU_STATUS write_region(void* p, std::uint32_t region, std::uint32_t len, std::uint8_t* buf) {
  auto it = card_of(p).find(region);
  if (it == card_of(p).end() || it->second.size() != len) return ZVFU_STATUS_FAIL;
  std::memcpy(it->second.data(), buf, len);
  return ZVFU_STATUS_SUCCESS;
}

ZVFU_STATUS layout(void* p, ZVFU_FLASH_LAYOUT_TABLE** table, std::uint32_t* size) {
  const Card& c = card_of(p);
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

ZVFU_STATUS running(void*, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) {
  *a = 5, *b = 4, *c = 3;  // a version that takes every region
  return ZVFU_STATUS_SUCCESS;
}

constexpr std::uint32_t kDevices[] = {0x8022, 0x8020, 0x8032, 0x8042};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("ZV_SLEEP_SCALE", "0", 1);
  for (std::uint32_t d : kDevices)
    zvfuRegisterDevice(DEVICE_UPDATE_FUNCTIONS{d, read_region, write_region, layout, fufuzz::discard, running});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t device = kDevices[data[0] % 4];
  std::vector<std::uint8_t> file(data + 1, data + size);
  const Bytes in(file);
  Card card;
  const std::size_t table = zvfuILT_Header_GetTableLength(in);
  const int entries = zvfuILT_Header_GetNumOfRegionEntries(in);
  for (int i = 0; i + 1 < entries && i < 64; ++i) {
    auto r = zvfuILT_Region_GetRegionByIndex(in, i);
    if (!r) continue;
    const std::size_t len = zvfuHLPR_GetDoubleWord(r->sizeLo, r->sizeHi);
    if (len > (1u << 20)) continue;
    card[r->regionType].assign(len + table + 64, 0xFF);
  }
  card[0x81].assign(64, 0xFF);
  const std::uint16_t chip = device == 0x8022 || device == 0x8020 ? 0x58 : 1;
  const ZVFU_STATUS s = zvfuUpdateFirmwareImage2(&card, device, chip, 1, 0x1E5A, "FUZZ MODEL",
                                                 static_cast<std::uint32_t>(file.size()), file.data(), nullptr);
  if (s == ZVFU_STATUS_SUCCESS &&
      zvfuPostValidateFirmwareImage(&card, device, 1, 0x1E5A, chip, "FUZZ MODEL",
                                    static_cast<std::uint32_t>(file.size()), file.data()) != ZVFU_STATUS_SUCCESS)
    std::abort();
  return 0;
}
