// A whole update on a fake card: validation, combine, the region writes and
// the VPD step run on random files, and whatever an update wrote, the
// post-update validation finds it on the card. Input: the family (1 byte), then the file;
// the card has a region for every component the file's table names.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_log.h"
#include "mem_card.h"

using namespace zv::fu;

namespace {

constexpr std::uint32_t kDevices[] = {0x8022, 0x8020, 0x8032, 0x8042};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("ZV_SLEEP_SCALE", "0", 1);
  for (std::uint32_t d : kDevices) zvfuRegisterDevice(zvfutest::mem_card_device(d, fufuzz::discard));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t device = kDevices[data[0] % 4];
  std::vector<std::uint8_t> file(data + 1, data + size);
  const Bytes in(file);
  zvfutest::MemCard card;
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
  if (s != ZVFU_STATUS_SUCCESS) return 0;
  const ZVFU_STATUS check = zvfuPostValidateFirmwareImage(&card, device, 1, 0x1E5A, chip, "FUZZ MODEL",
                                                          static_cast<std::uint32_t>(file.size()), file.data());
  // An update that answered success wrote nothing its own check refuses.
  if (check != ZVFU_STATUS_SUCCESS) std::abort();
  return 0;
}
