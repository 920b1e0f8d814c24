// Random flash regions through the port-setting decoders: the FC board
// configuration's BB-credit bytes (read or written, any port selector, the
// region padded to the layout's size or taken as it came) and the EDC status
// of the global NVRAM region.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../core/fuzz_support.h"
#include "fcmodel/devicedb.h"
#include "settings/edc.h"
#include "settings/fecbbcr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t flags = data[0], selector = data[1];
  data += 2;
  size -= 2;

  AdapterEDCSettings edc{};
  zvportset::decode_edc_region(data, size, &edc);

  static SDMDevice port{};
  port.DeviceChipProperty.DeviceID = 0x2261;  // a 32 Gb chip
  std::vector<std::uint8_t> region(data, data + size);
  if ((flags & 1) != 0 && region.size() < 0xEE00) region.resize(0xEE00, 0);
  AdapterBBCreditsInfo info{};
  info.CmdType = (flags >> 1) & 1;
  info.PortNumber = selector;
  for (int n = 0; n < 4; ++n) {
    info.Port[n].Enable = static_cast<std::uint8_t>(flags >> (2 + n) & 1);
    info.Port[n].ConfiguredBBSCN = selector;
  }
  AccessAdapterBBCRConfigData(&port, &info, region.data(), static_cast<std::uint32_t>(region.size()), 0xBA);
  return 0;
}
