// A read/write buffer request as the unified API's host sends it: the input
// is the 144-byte record (excluded port IDs, sizes, counts, an increment of
// 0 ...), run once over a port with three targets, one of them on the
// exclusion list. The port's handle is none the library gave out, so every
// request to a target fails as a removed device would.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/ossimpl.h"
#include "diag/diagstate.h"
#include "diag/params/exclusion.h"
#include "diag/tests/rwbuffer.h"
#include "fcmodel/devicedb.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(DiagTestParams)) return 0;
  DiagTestParams p;
  std::memcpy(&p, data, sizeof p);
  SDMTarget targets[3] = {};
  SDMDevice device{};
  device.DeviceHandle = 0x7F00;
  for (int i = 0; i < 3; ++i) {
    SDMTarget& t = targets[i];
    t.DiscTargetProperty.PortWWN[7] = static_cast<std::uint8_t>(i + 1);
    t.DiscTargetProperty.PortID[0] = 1;
    t.DiscTargetProperty.PortID[1] = static_cast<std::uint8_t>(i + 3);
    t.TargetAgentFlags = i == 2 ? 0 : 0x0002;
    t.TargetFlags = 1;
    t.TargetAbilityFlags = 0x80000000u;
    t.TargetLoopID = 0xFFFF;
    if (i < 2) t.next = &targets[i + 1];
  }
  device.TargetList.count = 3;
  device.TargetList.firstTarget = &targets[0];
  AddDeviceToDisableList(targets[1].DiscTargetProperty.PortWWN, 0, 0);
  g_DiagState = kDiagRunning;
  DiagnosticsReadWriteBufferTest(&device, &p);
  DeleteReadWriteBufferTestResultList();
  DeleteAllDeviceFromDisableDiagList();
  return 0;
}
