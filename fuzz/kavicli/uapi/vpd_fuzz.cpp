// The VPD walk over any bytes, and the version texts of an adapter entry
// from any node property. The first byte picks a chip whose versions are
// formed without reading the board again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ossimpl.h"
#include "uapi/fchelper.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the input, so a read past it is reported.
  std::vector<std::uint8_t> vpd(data, data + size);
  PrintVPD(vpd.data(), static_cast<std::uint32_t>(vpd.size()));
  if (g_multibootVersion[sizeof g_multibootVersion - 1] != '\0') __builtin_trap();

  if (size < 1) return 0;
  static const std::uint16_t kChips[] = {0x2312, 0x6312, 0x6322, 0x2432, 0x5432, 0x2532};
  SDMDevice device{};
  device.DeviceChipProperty.DeviceID = kChips[data[0] % (sizeof kChips / sizeof kChips[0])];
  std::memcpy(&device.DeviceNodeProperty, data + 1, std::min(size - 1, sizeof device.DeviceNodeProperty));
  ZUAPI_AdapterEntry entry{};
  PopulateAdapterEntryInfo(&entry, &device);
  for (const char* text : {entry.FlashBIOSVersion, entry.FCodeVersion, entry.EFIVersion, entry.FlashFirmwareVersion,
                           entry.FirmwareVersion, entry.FlashMultiBootVersion})
    if (strnlen(text, 32) == 32) __builtin_trap();
  return 0;
}
