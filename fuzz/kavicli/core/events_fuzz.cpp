// Driver answers into the core's event handlers: event batches with any
// count, port properties, and failover path answers for LUNs of any number.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/core.h"
#include "fcmodel/devicedb.h"
#include "fuzz_support.h"
#include "zv/bytes.h"

namespace {

// Turns each input into canned driver answers plus one device with one target and eight LUNs, then
// runs the core's event, port, path and parameter handlers over them. The handlers reach the
// answers through the call table installed at start-up, whose functions copy from one shared
// record, so that record must be filled before a handler runs.
struct Answers {
  ASYNCEVENT events[64];
  std::uint32_t event_count;
  DEVICEPORTPROPERTY port;
  FOPATHSINFO paths;
  FOPARAMS params;
};
Answers g_answers;

SDMGT_STATUS get_aen(std::int32_t, ASYNCEVENT* events, std::uint32_t size, std::uint32_t* count) {
  // The size is a byte count, capped at the 64 stored events. The count reported is the raw input
  // value, so it can exceed what was copied.
  std::memcpy(events, g_answers.events, size < sizeof g_answers.events ? size : sizeof g_answers.events);
  *count = g_answers.event_count;
  return SDMGT_NONE;
}

SDMGT_STATUS get_port(std::int32_t, std::uint16_t, DEVICEPORTPROPERTY* port) {
  *port = g_answers.port;
  return SDMGT_NONE;
}

std::uint32_t get_paths(std::uint32_t, FOGETPATHS*, FOPATHSINFO* answer, std::uint16_t) {
  *answer = g_answers.paths;
  return 0;
}

std::uint32_t get_params(std::uint32_t, FOPARAMS* params, std::uint16_t) {
  *params = g_answers.params;
  return 0;
}

std::uint32_t set_params(std::uint32_t, FOPARAMS*, std::uint16_t) { return 0; }
int nothing() { return 0; }
int rebuild(int) { return 0; }
int notify(int, int, int, const char*) { return 0; }

// Entries match the struct's members by position, so their order matters.
const zvcore::CoreEventCalls kCalls = {get_aen, get_port, get_paths, get_params, set_params,
                                       nothing, rebuild,  nothing,   notify};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  zvcore::set_core_event_calls(&kCalls);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv::Reader in({data, size});
  // Clears the previous input's answers, so a run depends on its own bytes alone.
  g_answers = Answers{};
  SDMDevice device{};
  device.DeviceStatus = in.u32le();
  device.DeviceControlFlags = in.u32le();
  device.DeviceNumber = in.u16le();
  g_answers.event_count = in.u32le();
  for (ASYNCEVENT& e : g_answers.events) e.EventCode = in.u8();
  g_answers.port.PortState = in.u8();
  g_answers.port.LinkState1 = in.u16le();
  g_answers.port.LinkState2 = in.u16le();
  g_answers.port.LinkState3 = in.u16le();
  g_answers.params.Flags = in.u32le();
  const int mode = in.u8();
  SDMTarget target{};
  target.TargetAgentFlags = 0x2;
  target.TargetFlags = 0x1;
  target.TargetMultipathControl = in.u8();
  SDMLun luns[8]{};
  for (SDMLun& lun : luns) {
    lun.LunID = in.u16le();
    lun.LunIsCurrentPath = in.u8();
  }
  // The fixed fields take 115 bytes: 14 up to the event count, 64 event codes, 13 up to the
  // multipath byte and 24 for the LUNs. Shorter inputs stop here.
  if (!in.ok()) return 0;
  // The rest is the path answer as the driver would lay it out.
  std::span<const std::uint8_t> rest = in.bytes(in.left() < sizeof(FOPATHSINFO) ? in.left() : sizeof(FOPATHSINFO));
  // A short remainder leaves the tail of the path answer zero from the reset above.
  std::memcpy(&g_answers.paths, rest.data(), rest.size());

  InitDeviceList();
  AddDeviceToDeviceList(&device);
  AddTargetToTargetList(&device, &target);
  for (SDMLun& lun : luns) AddLunToLunList(&target, &lun);
  CoreHandleAEN();
  CoreHandlePortStateChange();
  CoreHandleLunPathChange();
  CoreFOSetParameters(mode);
  // The device, target and LUNs are locals, so the list is initialised again before they go out of
  // scope.
  InitDeviceList();
  return 0;
}
