// Versions and boot settings read from a card whose regions hold random
// bytes: every text comes back terminated and no read leaves its region.
// Input: the device (1 byte), then regions as (code index, 2-byte length,
// bytes), as long as the input lasts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_log.h"
#include "mem_card.h"

using namespace zv::fu;

namespace {

using zvfutest::MemCard;

// The queries only read: a write is a fault.
ZVFU_STATUS write_region(void*, std::uint32_t, std::uint32_t, std::uint8_t*) { std::abort(); }

constexpr std::uint32_t kDevices[] = {0x8021, 0x8031, 0x8042, 0x2031};
constexpr std::uint32_t kRegions[] = {0x81, 0x74, 0x97, 0xA4, 0x01, 0x2E, 0x07, 0xA2,
                                      0x4F, 0x73, 0x70, 0x72, 0x65, 0x15, 0x17};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (std::uint32_t d : kDevices) {
    DEVICE_UPDATE_FUNCTIONS row = zvfutest::mem_card_device(d, fufuzz::discard);
    row.zvfuWriteFlashRegion = write_region;
    row.zvfuGetRunningFirmwareVersion = nullptr;
    zvfuRegisterDevice(row);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t device = kDevices[data[0] % 4];
  MemCard card;
  std::size_t at = 1;
  while (at + 3 <= size) {
    const std::uint32_t code = kRegions[data[at] % (sizeof kRegions / sizeof kRegions[0])];
    std::size_t len = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    if (len > size - at) len = size - at;
    card[code].assign(data + at, data + at + len);
    at += len;
  }
  ZVFU_FW_IMAGE_VERSIONS v;
  zvfuGetFlashVersions(&card, device, 0, &v);
  const char* p = reinterpret_cast<const char*>(&v);
  for (std::size_t i = 0; i < sizeof v; i += ZVFU_VERSION_TEXT)
    if (std::memchr(p + i, 0, ZVFU_VERSION_TEXT) == nullptr) std::abort();
  ZVFU_BOOTINFO_T boot;
  for (std::uint32_t port = 0; port < 5; ++port) {
    zvfuGetPortBootInfo(&card, device, port, &boot);
    if (boot.ISCSIMode > 4) std::abort();
  }
  return 0;
}
