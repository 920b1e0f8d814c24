// Driver target and LUN records as the device list holds them, filled from
// random bytes (inquiry texts without an end, sizes beyond their fields),
// through the target block in both views, the target header and the LUN
// block. The records sit between guard bytes that must come out untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../core/fuzz_support.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "targets/luninfo.h"
#include "targets/targetinfo.h"

namespace {

template <typename Record>
struct Guarded {
  std::uint8_t before[16];
  Record record;
  std::uint8_t after[16];
};

template <typename Record>
void fill(Guarded<Record>& g, const std::uint8_t* data, std::size_t size) {
  std::memset(&g, 0xA5, sizeof g);
  std::memcpy(&g.record, data, size < sizeof g.record ? size : sizeof g.record);
}

template <typename Record>
void check(const Guarded<Record>& g) {
  for (std::size_t i = 0; i < 16; ++i)
    if (g.before[i] != 0xA5 || g.after[i] != 0xA5) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static Guarded<SDMTarget> target;
  static Guarded<SDMLun> lun;
  fill(target, data + 1, size - 1);
  target.record.LunList = SDMLunList{};
  target.record.next = target.record.prev = nullptr;
  const std::size_t lunAt = 1 + sizeof(SDMTarget);
  fill(lun, size > lunAt ? data + lunAt : data, size > lunAt ? size - lunAt : 0);
  lun.record.next = lun.record.prev = nullptr;
  // No handle the library gave out: the device takes only its chip from the
  // input, so both views and the link-speed checks are reached.
  static SDMDevice device{};
  device.DeviceHandle = 0x7FFF;
  device.DeviceChipProperty.DeviceID = (data[0] & 1) != 0 ? 0x2532 : 0x2422;
  PrintSingleTargetInformation(&device, &target.record, data[0] & 2 ? 1 : 0);
  PrintTargetHeader(nullptr, &target.record);
  DisplayLunInfo(&lun.record, data[0] & 4);
  DisplayTargetLUNHeader(&target.record);
  char type[16];
  GetDeviceTypeStr(&target.record, type, sizeof type);
  getLUNTypeString(lun.record.LunInquiryHeader[0]);
  check(target);
  check(lun);
  return 0;
}
